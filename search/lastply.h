// The fast search's last ply: the best move of a node whose moves are not
// searched further, found without making any move.
//
// Map of the steps (bestLastPlyMove):
// 1. Look at the side's pieces in set order. A piece whose moves can gain
//    nothing is taken in bulk from its count (searchPosition::
//    quietOnlyCount); any other piece is listed move by move with gains.
//    When the parent has taken the opponent's counts once (quietCounts),
//    the pieces the parent's move cannot have changed come from those; a
//    search that keeps no line also goes on from where the parent stood
//    after the pieces before the first one the move changed.
// 2. Every move is compared by its gain (what it takes plus what its
//    promotion adds); equal gains are ties that go to the draw
//    (lastPlyBest). With the engine's generator the draws are taken
//    together at the end, by jumping the generator ahead.
// 3. The winner, if it came from a bulk piece, is found by listing that
//    piece's moves once; its static score and word are the node's line.
#pragma once

#include <cassert>
#include <cstdint>

#include "chessboard.h"
#include "searchposition.h"

constexpr unsigned NO_JAIL_SLOT = JAIL_NONE;
constexpr int KING_GAIN = CENTIPAWNS * KING_VALUE;

// A last-ply move, packed: the entry, its source square, the piece it
// takes (0xFF for none) and whether it promotes.
using packedMove = uint32_t;
constexpr unsigned PACKED_SRC_SHIFT = 8, PACKED_VICTIM_SHIFT = 16, PACKED_PROMOTED_SHIFT = 24;
constexpr uint32_t PACKED_FIELD = 0xFF;

inline packedMove pack(int entry, int src, int victim, bool promoted) {
    return static_cast<uint32_t>(entry) | static_cast<uint32_t>(src) << PACKED_SRC_SHIFT |
           (static_cast<uint32_t>(victim) & PACKED_FIELD) << PACKED_VICTIM_SHIFT |
           static_cast<uint32_t>(promoted) << PACKED_PROMOTED_SHIFT;
}

// Most moves a node can list: every piece with a full buffer.
constexpr int MAX_NODE_MOVES = PIECES_PER_SIDE * MAX_GEN_MOVES;

// The move word of a move the generator listed: a capture's jail slot is
// the one make fills (searchPosition::jailAfter), except en passant's
// (the board clears it there).
inline chessMove wordOf(const searchPosition &pos, int entry, int src, int victim, bool promoted) {
    const unsigned slot = entry & GEN_EP ? NO_JAIL_SLOT : pos.jailAfter(victim).slot;
    return makeMove(entry, src) | (slot << MOVE_JAIL_SHIFT) | (promoted ? MOVE_PROMOTED : 0u);
}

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

// A piece's listed moves (quietCounts) summed up for a search that keeps
// no line: what its gains do to the best gain met before them and to the
// number of ties, for the two bests a node most often has there (none
// yet, or a move that gains nothing) and for any best at least theirs.
struct listSummary {
    int maxGain; // -1 when the list is empty
    int atMax;   // moves that gain maxGain
    int tiesAfterNone;
    int tiesAfterQuiet;

    // The ties among the gains met after a best of bestGain.
    static int tiesAfter(int bestGain, const int *gains, int n) {
        int ties = 0;
        for (int i = 0; i < n; ++i) {
            if (gains[i] > bestGain)
                bestGain = gains[i];
            else if (gains[i] == bestGain)
                ++ties;
        }
        return ties;
    }
    static listSummary of(const int *gains, int n) {
        listSummary s{-1, 0, tiesAfter(-1, gains, n), tiesAfter(0, gains, n)};
        for (int i = 0; i < n; ++i) {
            if (gains[i] > s.maxGain) {
                s.maxGain = gains[i];
                s.atMax = 0;
            }
            if (gains[i] == s.maxGain) ++s.atMax;
        }
        return s;
    }
};

// Where a search that keeps no move stands after some of a last-ply
// node's pieces: all it needs to go on from there.
struct lastPlyState {
    long long count;
    int bestGain;
    int ties;
    int tiesSince;
};

// The best move of a last-ply node, found without making any move. For
// the side moving, a move gains what it takes plus what its promotion
// adds; a maximising node wants the largest score and a minimising node
// the smallest, so both want the largest gain, and equal gains are equal
// scores that go to the draw. A search that keeps no line (Draws::LINES
// false) needs the node's value, count and number of draws, not its move:
// it records neither the best move nor the runs of ties.
template <class Draws>
struct lastPlyBest {
    static constexpr bool KEEPS_MOVE = Draws::LINES;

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
    // first tie since the last strict improvement (both name the winner,
    // so a search that keeps no move keeps them loosely or not at all).
    tieRun *runs;
    int runCount = 0;
    int ties = 0;
    int tiesSince = 0;

    // Deferred draws without a move: a state reached by the same steps.
    static constexpr bool RESUMABLE = Draws::DEFERRED && !KEEPS_MOVE;
    lastPlyState state() const { return {count, bestGain, ties, tiesSince}; }
    void resume(const lastPlyState &s) {
        static_assert(RESUMABLE);
        count = s.count;
        bestGain = s.bestGain;
        ties = s.ties;
        tiesSince = s.tiesSince;
    }

    // n moves none of which gains more than the best so far (which is
    // above nothing), `atBest` of them as much.
    SEARCH_INLINE void noneBetter(int n, int atBest) {
        static_assert(RESUMABLE);
        count += n;
        ties += atBest;
    }

    SEARCH_INLINE void tie(leafMove candidate, int n) {
        if constexpr (Draws::DEFERRED) {
            if constexpr (KEEPS_MOVE) runs[runCount++] = {ties, candidate};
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
            if constexpr (KEEPS_MOVE) best = {move, NO_PIECE, 0, nullptr};
            tiesSince = ties;
        } else if (gain == bestGain) {
            tie({move, NO_PIECE, 0, nullptr}, 1);
        }
    }
    // A piece's moves as the parent listed them (quietCounts).
    SEARCH_INLINE void listed(const packedMove *moves, const int *gains, int n, const listSummary &summary) {
        if constexpr (!KEEPS_MOVE) {
            // Only the best gain and the ties change, as the summary says.
            const int before = bestGain;
            if (before < summary.maxGain && (before == -1 || before == 0)) {
                count += n;
                bestGain = summary.maxGain;
                ties += before == -1 ? summary.tiesAfterNone : summary.tiesAfterQuiet;
                return;
            }
            if (before >= summary.maxGain) {
                count += n;
                if (before == summary.maxGain) ties += summary.atMax;
                return;
            }
        }
        for (int j = 0; j < n; ++j) consider(moves[j], gains[j]);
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
            if constexpr (KEEPS_MOVE) best = {0, id, 0, counts};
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
            if (KEEPS_MOVE && winner >= 0) {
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
    listSummary summary[PIECES_PER_SIDE];
    // The node as the parent's position has it, before each piece k up to
    // the first one always looked at again: a child whose first stale
    // piece is k goes on from prefix[k] (lastPlyBest::RESUMABLE).
    lastPlyState prefix[PIECES_PER_SIDE + 1];

    // The pieces a child must look at again: those its move can have
    // changed (the squares it changed, the piece it took) and the rest.
    uint32_t stale(const searchUndo &u, int firstId) const {
        uint32_t mask = always | dependents[u.src] | dependents[u.dst];
        if (u.victim != NO_PIECE) mask |= dependents[u.victimSquare] | 1u << (u.victim - firstId);
        if (u.rook != NO_PIECE) mask |= dependents[u.rookFrom] | dependents[u.rookTo];
        return mask;
    }
};

// Lists a piece's moves with their gains, for replaying.
struct gainList {
    const int *value;
    int promotionGain;
    int src;
    packedMove *moves;
    int *gains;
    int n = 0;
    bool enPassant = false;
    void quiet(int entry, bool promoted) {
        moves[n] = pack(entry, src, NO_PIECE, promoted);
        gains[n++] = promoted ? promotionGain : 0;
    }
    void capture(int entry, int victim, bool promoted) {
        if (entry & GEN_EP) enPassant = true;
        moves[n] = pack(entry, src, victim, promoted);
        gains[n++] = value[victim] + (promoted ? promotionGain : 0);
    }
};

// The draws of a node that keeps no move, all deferred: none is made.
struct uncountedDraws {
    static constexpr bool DEFERRED = true;
    static constexpr bool LINES = false;
};

// The prefixes of quietCounts, by the steps a child's node takes.
inline void takePrefixes(quietCounts &counts) {
    uncountedDraws none;
    tieRun unused[1];
    lastPlyBest<uncountedDraws> best(none, nullptr, 0, unused);
    for (int k = 0; k < PIECES_PER_SIDE; ++k) {
        counts.prefix[k] = best.state();
        if (counts.always >> k & 1u) return;
        if (counts.listed >> k & 1u)
            best.listed(counts.list[k], counts.gain[k], counts.listLength[k], counts.summary[k]);
        else if (counts.count[k] > 0)
            best.bulk(NO_PIECE, counts.count[k]);
    }
    counts.prefix[PIECES_PER_SIDE] = best.state();
}

// Takes the counts of the side WHITE names (the replies of the children
// of a node just above the last ply).
template <bool WHITE>
void takeQuietCounts(const searchPosition &pos, int promotionGain, quietCounts &counts) {
    constexpr int first = WHITE ? 0 : BLACK_FIRST;
    counts.always = 0;
    counts.listed = 0;
    counts.before[0] = 0;
    for (uint32_t &d : counts.dependents) d = 0;
    for (int k = 0; k < PIECES_PER_SIDE; ++k) {
        const int id = first + k;
        int c = 0;
        uint64_t dependsOn = 0;
        if (pos.alive[id] && pos.squareOf[id] >= 0) c = pos.quietOnlyCount<WHITE>(id, dependsOn);
        bool listed = false;
        if (c < 0) {
            gainList list{pos.value, promotionGain, pos.squareOf[id], counts.list[k], counts.gain[k]};
            pos.generate<WHITE>(id, list);
            // En passant here would depend on the ply as well: a child's
            // own en passant needs its move next to the pawn, which the
            // squares cover, but one listed here could vanish.
            listed = !list.enPassant;
            if (listed) {
                counts.listLength[k] = list.n;
                counts.summary[k] = listSummary::of(counts.gain[k], list.n);
            }
        }
        if (listed) {
            counts.listed |= 1u << k;
            c = 0;
            for (uint64_t m = dependsOn; m; m &= m - 1) counts.dependents[__builtin_ctzll(m)] |= 1u << k;
        } else if (c < 0) {
            counts.always |= 1u << k;
            c = 0;
        } else {
            for (uint64_t m = dependsOn; m; m &= m - 1) counts.dependents[__builtin_ctzll(m)] |= 1u << k;
        }
        counts.count[k] = c;
        counts.before[k + 1] = counts.before[k] + c;
    }
    takePrefixes(counts);
}

// What a last-ply node found: its count, whether it had a move at all,
// whether that move takes a king, and the move with its static score.
struct lastPlyResult {
    long long count;
    bool hasMove;
    bool kingTaken;
    int score;
    chessMove word;
};

// The last-ply node of the side WHITE names, scored from the point of view
// the caller's staticScore (the score now, less the depth term) has.
template <bool WHITE, class Draws>
lastPlyResult bestLastPlyMove(const searchPosition &pos, Draws &draws, int promotionGain, bool maximising,
                              int staticScore, const quietCounts *known, uint32_t stale) {
    tieRun runs[Draws::DEFERRED && lastPlyBest<Draws>::KEEPS_MOVE ? MAX_NODE_MOVES : 1];
    lastPlyBest<Draws> best(draws, pos.value, promotionGain, runs);
    constexpr int first = WHITE ? 0 : BLACK_FIRST;
    // 1. The pieces, in bulk where they can gain nothing.
    auto lookAt = [&](int id) {
        if (!pos.alive[id] || pos.squareOf[id] < 0) return;
        if constexpr (lastPlyBest<Draws>::RESUMABLE) {
            // Once a move gains something, only the moves that gain as
            // much matter, and without a move to keep, only their number.
            if (best.bestGain > 0) {
                int atBest = 0;
                const int n = pos.movesGainingAtMost<WHITE>(id, best.bestGain, atBest);
                if (n >= 0) {
                    best.noneBetter(n, atBest);
                    return;
                }
            }
        }
        const int quiet = pos.quietOnlyCount<WHITE>(id);
        if (quiet > 0) {
            best.bulk(id, quiet);
        } else if (quiet < 0) {
            best.src = pos.squareOf[id];
            pos.generate<WHITE>(id, best);
        }
    };
    if (known) {
        // Stretches of pieces the move left alone, between stale ones.
        int a = 0;
        const uint32_t all = (1u << PIECES_PER_SIDE) - 1;
        uint32_t left = (stale | known->listed) & all;
        if constexpr (lastPlyBest<Draws>::RESUMABLE) {
            // The pieces before the first stale one are as the parent
            // saw them.
            a = stale & all ? __builtin_ctz(stale & all) : PIECES_PER_SIDE;
            best.resume(known->prefix[a]);
            left &= ~((1u << a) - 1);
        }
        for (;; left &= left - 1) {
            const int next = left ? __builtin_ctz(left) : PIECES_PER_SIDE;
            const int moves = known->before[next] - known->before[a];
            if (moves > 0) best.bulk(first + a, moves, known->count);
            if (next == PIECES_PER_SIDE) break;
            if (stale >> next & 1u) {
                lookAt(first + next);
            } else {
                // Listed at the parent, so alive there, and not taken.
                assert(pos.alive[first + next]);
                best.listed(known->list[next], known->gain[next], known->listLength[next], known->summary[next]);
            }
            a = next + 1;
        }
    } else {
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) lookAt(id);
    }
    // 2. The draws, when they were deferred.
    best.finish();
    lastPlyResult result{best.count, best.bestGain >= 0, false, 0, 0};
    if (!result.hasMove) return result;
    // Only a king is worth more than any other gain can reach.
    result.kingTaken = best.bestGain >= KING_GAIN;

    // 3. The winner's static score, and its word when the line is kept.
    result.score = staticScore + (maximising ? best.bestGain : -best.bestGain);
    if constexpr (!lastPlyBest<Draws>::KEEPS_MOVE) return result;
    packedMove chosen = best.best.move;
    if (best.best.piece != NO_PIECE) {
        int piece = best.best.piece, index = best.best.index;
        if (best.best.counts)
            for (int k = piece - first; index >= best.best.counts[k]; ++k, ++piece) index -= best.best.counts[k];
        moveList list;
        pos.generate<WHITE>(piece, list);
        chosen = pack(list.entries[index], pos.squareOf[piece], NO_PIECE, false);
    }
    const int entry = static_cast<int>(chosen & PACKED_FIELD);
    const int src = static_cast<int>(chosen >> PACKED_SRC_SHIFT & PACKED_FIELD);
    const int packedVictim = static_cast<int>(chosen >> PACKED_VICTIM_SHIFT & PACKED_FIELD);
    const int victim = packedVictim == static_cast<int>(PACKED_FIELD) ? NO_PIECE : packedVictim;
    const bool promoted = chosen >> PACKED_PROMOTED_SHIFT & 1u;
    result.word = wordOf(pos, entry, src, victim, promoted);
    return result;
}
