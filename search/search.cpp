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
#include "lastply.h"
#include "searchposition.h"
#include "searchrules.h"

namespace {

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

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws source) : b(board), draws(source) {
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
                takeQuietCounts<false>(pos, promotionGain, replies);
            else
                takeQuietCounts<true>(pos, promotionGain, replies);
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

    template <bool WHITE>
    int lastPlyFor(unsigned depth, bool &kingTaken, const quietCounts *known, uint32_t stale) {
        const bool maximising = WHITE == b.m_bEngineWhite;
        const lastPlyResult r =
            ::lastPlyFor<WHITE>(pos, draws, promotionGain, maximising, staticScore(depth), known, stale);
        considered += r.count;
        if (!r.hasMove) return 0;
        if (r.kingTaken) kingTaken = true;
        b.m_line[depth] = r.word;
        b.m_lineScore[depth] = r.score;
        return r.score;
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
