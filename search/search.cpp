// The fast search. It does what searchReference does, node for node, in
// the same order, with the same count of generated moves and the same
// random draws, and leaves the same line and best-lines table. It is fast
// because:
// - it works on a compact copy of the board (searchPosition), whose make
//   skips forwardMove's generator call (the move came from the generator)
//   and keeps the material balance up to date instead of summing pieces;
// - at the last ply it makes no move at all: a move's static score is the
//   material now plus what it takes and what it promotes to, and whether
//   it takes a king is all the parent's legality test needs;
// - there, a piece whose moves all gain nothing is counted from occupancy
//   bitboards instead of being listed: its moves are ties or worse, and
//   the one that wins, if any, is listed once at the end;
// - a node just above the last ply looks at the opponent's pieces once
//   (counts, or lists for pieces whose moves may gain) together with the
//   squares each depends on; each child looks again only at the pieces its
//   move can have changed, and takes the rest from prefix sums;
// - with the engine's own generator behind the seam, draws run inline,
//   and a last-ply node's draws are taken together once it is done, by
//   jumping the generator ahead: the same numbers, in the same order.

// The population count instruction: every x86-64 machine this engine is
// built for has it, and without it each count is a library call.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("popcnt")
#endif

#include "chessboard.h"
#include "enginerandom.h"
#include "searchposition.h"
#include "searchrules.h"

namespace {

constexpr unsigned NO_JAIL_SLOT = JAIL_NONE;
constexpr int KING_GAIN = CENTIPAWNS * KING_VALUE;

// A last-ply move, packed: the entry, its source square, the piece it
// takes (0xFF for none) and whether it promotes.
using packedMove = uint32_t;
constexpr unsigned PACKED_SRC_SHIFT = 8, PACKED_VICTIM_SHIFT = 16, PACKED_PROMOTED_SHIFT = 24;
constexpr uint32_t PACKED_FIELD = 0xFF;

packedMove pack(int entry, int src, int victim, bool promoted) {
    return static_cast<uint32_t>(entry) | static_cast<uint32_t>(src) << PACKED_SRC_SHIFT |
           (static_cast<uint32_t>(victim) & PACKED_FIELD) << PACKED_VICTIM_SHIFT |
           static_cast<uint32_t>(promoted) << PACKED_PROMOTED_SHIFT;
}

// Most moves a node can list: every piece with a full buffer.
constexpr int MAX_NODE_MOVES = PIECES_PER_SIDE * MAX_GEN_MOVES;
static_assert(MAX_NODE_MOVES <= engineRandom::MAX_JUMP);

// Draws through whatever generator the seam holds, one by one.
struct seamDraws {
    static constexpr bool DEFERRED = false;
    int (*next)();
    bool laterMoveWins() { return laterMoveWinsTie(next()); }
    void finish() {}
};

// The engine's generator, its state held here while the search runs and
// handed back afterwards, so the sequence is the seam's own. The later move
// wins when the output, the state's top 31 bits, is at most the limit.
struct inlineDraws {
    uint64_t state = engineRandom::state;
    bool laterMoveWins() {
        state = engineRandom::advance(state);
        return engineRandom::laterMoveWins(state);
    }
    void finish() { engineRandom::state = state; }

    // A last-ply node's ties, drawn all at once: the node's winner is the
    // last tie since its last strict improvement whose draw lets the later
    // move win, else that improvement. The state then moves past all draws.
    static constexpr bool DEFERRED = true;
    // The number of the last of draws since..count-1 that the later move
    // wins, or -1; the state then moves past all count draws.
    int lastWinningTie(int since, int count) {
        int winner = -1;
        for (int i = count - 1; i >= since; --i) {
            if (engineRandom::laterMoveWins(engineRandom::advance(state, i + 1))) {
                winner = i;
                break;
            }
        }
        state = engineRandom::advance(state, count);
        return winner;
    }
};

// The moves of one piece, kept for making them one by one.
struct moveList {
    int entries[MAX_GEN_MOVES];
    int victims[MAX_GEN_MOVES];
    int n = 0;
    void quiet(int entry, bool) {
        entries[n] = entry;
        victims[n++] = NO_PIECE;
    }
    void capture(int entry, int victim, bool) {
        entries[n] = entry;
        victims[n++] = victim;
    }
};

// A candidate for a last-ply node's best move: a packed move, or the
// index-th move of a piece whose moves were taken in bulk; with counts, of
// a stretch of pieces from that one on, each with counts[its place] moves.
struct leafMove {
    packedMove move;
    int piece; // NO_PIECE when move holds it
    int index;
    const int *counts; // no initializer: buffers of these stay uncleared
};

// Ties recorded for deferred draws: from tie number `first` on, the
// candidate and, for a bulk piece, its following moves.
struct tieRun {
    int first;
    leafMove start;
};

// The best move of a last-ply node, found without making any move. For
// the side moving, a move gains what it takes plus what its promotion
// adds; a maximising node wants the largest score and a minimising node
// the smallest, so both want the largest gain, and equal gains are equal
// scores that go to the draw.
template <class Draws>
struct lastPlyBest {
    // The run buffer is the caller's: a separate array, so that stores into
    // it cannot alias this node's counters, which stay in registers.
    lastPlyBest(Draws &d, const int *values, int promotion, tieRun *buffer)
        : draws(d), value(values), promotionGain(promotion), runs(buffer) {}

    Draws &draws;
    const int *value;
    int promotionGain;
    int src = 0;
    long long count = 0;
    int bestGain = -1;
    leafMove best{0, NO_PIECE, 0, nullptr};
    // Deferred draws: the ties in order, as runs, and the number of the
    // first tie since the last strict improvement.
    tieRun *runs;
    int runCount = 0;
    int ties = 0;
    int tiesSince = 0;

    SEARCH_INLINE void tie(leafMove candidate, int n) {
        if constexpr (Draws::DEFERRED) {
            runs[runCount++] = {ties, candidate};
            ties += n;
        } else {
            for (int i = 0; i < n; ++i)
                if (draws.laterMoveWins())
                    best = {candidate.move, candidate.piece, candidate.index + i, candidate.counts};
        }
    }
    SEARCH_INLINE void consider(packedMove move, int gain) {
        ++count;
        if (gain > bestGain) {
            bestGain = gain;
            best = {move, NO_PIECE, 0, nullptr};
            tiesSince = ties;
        } else if (gain == bestGain) {
            tie({move, NO_PIECE, 0, nullptr}, 1);
        }
    }
    SEARCH_INLINE void quiet(int entry, bool promoted) {
        consider(pack(entry, src, NO_PIECE, promoted), promoted ? promotionGain : 0);
    }
    SEARCH_INLINE void capture(int entry, int victim, bool promoted) {
        consider(pack(entry, src, victim, promoted), value[victim] + (promoted ? promotionGain : 0));
    }
    // n moves of one piece that all gain nothing, in one go: the same
    // comparisons and draws as one by one, without listing the moves.
    SEARCH_INLINE void bulk(int id, int n, const int *counts = nullptr) {
        count += n;
        if (bestGain > 0) return;
        int first = 0;
        if (bestGain < 0) {
            bestGain = 0;
            best = {0, id, 0, counts};
            tiesSince = ties;
            first = 1;
        }
        if (n > first) tie({0, id, first, counts}, n - first);
    }
    // The deferred draws: the winner is the last tie since the last strict
    // improvement whose draw lets the later move win, else that improvement.
    void finish() {
        if constexpr (Draws::DEFERRED) {
            const int winner = draws.lastWinningTie(tiesSince, ties);
            if (winner >= 0) {
                int r = runCount - 1;
                while (runs[r].first > winner) --r;
                best = runs[r].start;
                best.index += winner - runs[r].first;
            }
        }
    }
};

// The opponent's quiet-only counts (searchPosition::quietOnlyCount) taken
// once at a node above the last ply, with the squares each depends on; a
// child reuses a count when its move changed none of those squares.
// Pieces are named by their place k in the set, as bits of a mask. A
// piece whose moves may gain keeps its list (packed moves and gains) in
// place of a count, replayed by a child that cannot have changed it.
struct quietCounts {
    int count[PIECES_PER_SIDE];       // 0 for listed and always-redone pieces
    int before[PIECES_PER_SIDE + 1];  // the sum of count[] below k
    uint32_t always;                  // pieces a child always looks at again
    uint32_t listed;                  // pieces kept as lists
    uint32_t dependents[NUM_SQUARES]; // pieces whose moves depend on the square
    int listLength[PIECES_PER_SIDE];
    packedMove list[PIECES_PER_SIDE][MAX_GEN_MOVES];
    int gain[PIECES_PER_SIDE][MAX_GEN_MOVES];

    // The pieces a child must look at again: those its move can have
    // changed (the squares it changed, the piece it took) and the rest.
    uint32_t stale(const searchUndo &u, int firstId) const {
        uint32_t mask = always | dependents[u.src] | dependents[u.dst];
        if (u.victim != NO_PIECE) mask |= dependents[u.victimSquare] | 1u << (u.victim - firstId);
        if (u.rook != NO_PIECE) mask |= dependents[u.rookFrom] | dependents[u.rookTo];
        return mask;
    }
};

chessMove wordOf(int entry, int src, unsigned slot, bool promoted) {
    return makeMove(entry, src) | (slot << MOVE_JAIL_SHIFT) | (promoted ? MOVE_PROMOTED : 0u);
}

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws draws) : b(board), draws(draws) {
        pos.load(board);
        maxDepth = board.m_nMaxDepth;
        promotionGain = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);
    }

    int run(bool &kingTaken) {
        b.m_bAborted = false;
        const unsigned depth = b.m_nDepth;
        const int result = depth + 1 < maxDepth ? node(depth, kingTaken) : lastPly(depth, kingTaken);
        b.m_nConsidered += considered;
        draws.finish();
        return result;
    }

private:
    chessBoard &b;
    Draws draws;
    searchPosition pos;
    unsigned maxDepth;
    int promotionGain;
    long long considered = 0;

    // --- Stop check (interruptible search; off when m_stopCheck is null).
    // Asked before every root move, and at inner nodes once per
    // STOP_CHECK_INTERVAL moves made, which is well under a millisecond.
    static constexpr int STOP_CHECK_INTERVAL = 256;
    int stopCountdown = STOP_CHECK_INTERVAL;
    bool stopNow(bool root) {
        if (b.m_stopCheck == nullptr) return false;
        if (!root && --stopCountdown > 0) return false;
        stopCountdown = STOP_CHECK_INTERVAL;
        if (b.m_stopCheck(b.m_stopContext)) b.m_bAborted = true;
        return b.m_bAborted;
    }
    // --- End of the stop check.

    bool whiteAt(unsigned depth) const { return ((depth + static_cast<unsigned>(b.m_nTurn)) & 1u) == 0; }
    int staticScore(unsigned depth) const {
        return (b.m_bEngineWhite ? pos.material : -pos.material) - static_cast<int>(depth / 2);
    }

    // A node with plies below it (or the root at depth 1): every move is
    // made, searched and unmade.
    int node(unsigned depth, bool &kingTaken) {
        // 1. Side to move and the kind of node.
        const bool white = whiteAt(depth);
        const bool maximising = white == b.m_bEngineWhite;
        const bool root = depth == 0;
        const bool last = depth + 1 >= maxDepth;
        const bool childIsLast = depth + 2 >= maxDepth;
        int best = maximising ? MAXIMISING_START : MINIMISING_START;
        chessMove bestMove = 0;
        int bestStatic = 0;
        chessMove line[MAX_LINE];
        int lineScore[MAX_LINE];

        auto takeMove = [&](chessMove move, int e) {
            bestMove = move;
            bestStatic = e;
            for (unsigned k = depth + 1; k < maxDepth; ++k) {
                line[k] = b.m_line[k];
                lineScore[k] = b.m_lineScore[k];
            }
        };

        quietCounts replies;
        if (childIsLast && !last) {
            if (white)
                takeQuietCounts<false>(replies);
            else
                takeQuietCounts<true>(replies);
        }

        // 2. Pieces in set order, entries in list order.
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            moveList list;
            if (white)
                pos.generate<true>(id, list);
            else
                pos.generate<false>(id, list);
            const int n = list.n;
            const int *entries = list.entries;
            const int *victims = list.victims;
            considered += n;
            const int src = pos.pos[id];
            for (int j = 0; j < n; ++j) {
                if (stopNow(root)) return 0; // stop check: unwind at once
                // 3. Make; the jail slot and promotion go into the word.
                const unsigned slot =
                    victims[j] != NO_PIECE && !(entries[j] & GEN_EP) ? pos.freeJailSlot() : NO_JAIL_SLOT;
                const searchUndo undo = pos.make(id, entries[j], victims[j], kingTaken);
                const chessMove move = wordOf(entries[j], src, slot, undo.promoted);

                // 4-6. Static score and the value of the line below.
                bool ownKingTaken = false;
                const int e = staticScore(depth);
                int g = e;
                if (!last)
                    g = e + (childIsLast ? lastPly(depth + 1, ownKingTaken, &replies,
                                                   replies.stale(undo, white ? BLACK_FIRST : 0))
                                         : node(depth + 1, ownKingTaken));
                else
                    ownKingTaken = kingAttacked(white); // depth 1: see searchReference

                // 7. Unmake; 8. discard a move that let the king be taken.
                pos.unmake(undo);
                if (b.m_bAborted) return 0; // stop check: unwind at once
                if (ownKingTaken) continue;

                // 9. Compare.
                if (maximising ? g > best : g < best) {
                    best = g;
                    takeMove(move, e);
                } else if (g == best && draws.laterMoveWins()) {
                    takeMove(move, e);
                }
                if (root) {
                    b.m_line[0] = move;
                    b.m_lineScore[0] = e;
                    b.insertBestLine(g);
                }
                line[depth] = bestMove;
                lineScore[depth] = bestStatic;
            }
        }

        // 10. Nothing playable; 11. the root's move, or the published line.
        if (noPlayableMove(best)) {
            if (root) b.m_bNoMove = true;
            return 0;
        }
        if (root) {
            b.publishRootLine(line, lineScore, best);
            return static_cast<int>(bestMove);
        }
        for (unsigned k = depth; k < maxDepth; ++k) {
            b.m_line[k] = line[k];
            b.m_lineScore[k] = lineScore[k];
        }
        return best;
    }

    // The last ply below the root: no move is made. A move's static score
    // is the score now plus, for the side moving, what it takes and what
    // its promotion adds; both kinds of node prefer the larger gain.
    int lastPly(unsigned depth, bool &kingTaken, const quietCounts *known = nullptr, uint32_t stale = 0) {
        if (depth == 0) return node(depth, kingTaken);
        return whiteAt(depth) ? lastPlyFor<true>(depth, kingTaken, known, stale)
                              : lastPlyFor<false>(depth, kingTaken, known, stale);
    }

    // Lists a piece's moves with their gains, for replaying.
    struct gainList {
        const int *value;
        int promotionGain;
        int src;
        packedMove *moves;
        int *gains;
        int n = 0;
        void quiet(int entry, bool promoted) {
            moves[n] = pack(entry, src, NO_PIECE, promoted);
            gains[n++] = promoted ? promotionGain : 0;
        }
        void capture(int entry, int victim, bool promoted) {
            moves[n] = pack(entry, src, victim, promoted);
            gains[n++] = value[victim] + (promoted ? promotionGain : 0);
        }
    };

    template <bool WHITE>
    void takeQuietCounts(quietCounts &counts) const {
        constexpr int first = WHITE ? 0 : BLACK_FIRST;
        constexpr int enPassantRank = WHITE ? 4 : 3;
        counts.always = 0;
        counts.listed = 0;
        counts.before[0] = 0;
        for (uint32_t &d : counts.dependents) d = 0;
        for (int k = 0; k < PIECES_PER_SIDE; ++k) {
            const int id = first + k;
            int c = 0;
            uint64_t dependsOn = 0;
            if (pos.alive[id] && pos.pos[id] >= 0) c = pos.quietOnlyCount<WHITE>(id, dependsOn);
            // En passant depends on the ply, castling on every square.
            const unsigned t = pos.type[id];
            const bool pawnOnFifth = (t == WPAWN || t == BPAWN) && pos.pos[id] / searchTables::EDGE == enPassantRank;
            const bool kingUnmoved = (t == WKING || t == BKING) && pos.moves[id] == 0;
            if (c < 0 && !pawnOnFifth && !kingUnmoved && dependsOn != ~uint64_t{0}) {
                gainList list{pos.value, promotionGain, pos.pos[id], counts.list[k], counts.gain[k]};
                pos.generate<WHITE>(id, list);
                counts.listLength[k] = list.n;
                counts.listed |= 1u << k;
                c = 0;
                for (uint64_t m = dependsOn; m; m &= m - 1) counts.dependents[__builtin_ctzll(m)] |= 1u << k;
            } else if (c < 0 || dependsOn == ~uint64_t{0}) {
                counts.always |= 1u << k;
                c = 0;
            } else {
                for (uint64_t m = dependsOn; m; m &= m - 1) counts.dependents[__builtin_ctzll(m)] |= 1u << k;
            }
            counts.count[k] = c;
            counts.before[k + 1] = counts.before[k] + c;
        }
    }

    template <bool WHITE>
    int lastPlyFor(unsigned depth, bool &kingTaken, const quietCounts *known, uint32_t stale) {
        const bool maximising = WHITE == b.m_bEngineWhite;
        tieRun runs[Draws::DEFERRED ? MAX_NODE_MOVES : 1];
        lastPlyBest<Draws> best(draws, pos.value, promotionGain, runs);
        constexpr int first = WHITE ? 0 : BLACK_FIRST;
        auto lookAt = [&](int id) {
            if (!pos.alive[id] || pos.pos[id] < 0) return;
            const int quiet = pos.quietOnlyCount<WHITE>(id);
            if (quiet > 0) {
                best.bulk(id, quiet);
            } else if (quiet < 0) {
                best.src = pos.pos[id];
                pos.generate<WHITE>(id, best);
            }
        };
        if (known) {
            // Stretches of pieces the move left alone, between stale ones.
            int a = 0;
            const uint32_t all = (1u << PIECES_PER_SIDE) - 1;
            for (uint32_t left = (stale | known->listed) & all;; left &= left - 1) {
                const int b = left ? __builtin_ctz(left) : PIECES_PER_SIDE;
                const int moves = known->before[b] - known->before[a];
                if (moves > 0) best.bulk(first + a, moves, known->count);
                if (b == PIECES_PER_SIDE) break;
                if ((stale >> b & 1u) || !pos.alive[first + b]) {
                    lookAt(first + b);
                } else {
                    for (int j = 0; j < known->listLength[b]; ++j) best.consider(known->list[b][j], known->gain[b][j]);
                }
                a = b + 1;
            }
        } else {
            for (int id = first; id < first + PIECES_PER_SIDE; ++id) lookAt(id);
        }
        best.finish();
        considered += best.count;
        if (best.bestGain < 0) return 0;
        // Only a king is worth more than any other gain can reach.
        if (best.bestGain >= KING_GAIN) kingTaken = true;

        packedMove chosen = best.best.move;
        if (best.best.piece != NO_PIECE) {
            int piece = best.best.piece, index = best.best.index;
            if (best.best.counts)
                for (int k = piece - first; index >= best.best.counts[k]; ++k, ++piece) index -= best.best.counts[k];
            moveList list;
            pos.generate<WHITE>(piece, list);
            chosen = pack(list.entries[index], pos.pos[piece], NO_PIECE, false);
        }
        const int e = staticScore(depth) + (maximising ? best.bestGain : -best.bestGain);
        const int entry = static_cast<int>(chosen & PACKED_FIELD);
        const int src = static_cast<int>(chosen >> PACKED_SRC_SHIFT & PACKED_FIELD);
        const bool taken = (chosen >> PACKED_VICTIM_SHIFT & PACKED_FIELD) != PACKED_FIELD && !(entry & GEN_EP);
        const bool promoted = chosen >> PACKED_PROMOTED_SHIFT & 1u;
        const unsigned slot = taken ? pos.freeJailSlot() : NO_JAIL_SLOT;
        b.m_line[depth] = wordOf(entry, src, slot, promoted);
        b.m_lineScore[depth] = e;
        return e;
    }

    // The board's kingAttacked: the first living king of the colour.
    bool kingAttacked(bool white) const {
        const unsigned kingType = white ? WKING : BKING;
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id)
            if (pos.alive[id] && pos.type[id] == kingType) return pos.pos[id] >= 0 && pos.attacked(pos.pos[id], !white);
        return false;
    }
};

} // namespace

int chessBoard::search(bool &kingTaken) {
    if (m_random.next == ENGINE_RANDOM.next) return fastSearch<inlineDraws>(*this, inlineDraws{}).run(kingTaken);
    return fastSearch<seamDraws>(*this, seamDraws{m_random.next}).run(kingTaken);
}
