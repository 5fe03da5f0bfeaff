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
// - with the engine's own generator behind the seam, draws run inline.
#include "chessboard.h"
#include "enginerandom.h"
#include "searchposition.h"
#include "searchrules.h"

namespace {

constexpr unsigned NO_JAIL_SLOT = JAIL_NONE;

// Draws through whatever generator the seam holds.
struct seamDraws {
    int (*next)();
    bool laterMoveWins() { return laterMoveWinsTie(next()); }
    void finish() {}
};

// The engine's generator, its state held here while the search runs and
// handed back afterwards, so the sequence is the seam's own.
struct inlineDraws {
    uint64_t state = engineRandom::state;
    bool laterMoveWins() {
        state = engineRandom::advance(state);
        return laterMoveWinsTie(engineRandom::output(state));
    }
    void finish() { engineRandom::state = state; }
};

chessMove wordOf(int entry, int src, unsigned slot, bool promoted) {
    return makeMove(entry, src) | (slot << MOVE_JAIL_SHIFT) | (promoted ? MOVE_PROMOTED : 0u);
}

bool promotes(unsigned type, int dst) { return (type == WPAWN && dst >= 56) || (type == BPAWN && dst <= 7); }

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws draws) : b(board), draws(draws) {
        pos.load(board);
        maxDepth = board.m_nMaxDepth;
        promotionGain = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);
    }

    int run(bool &kingTaken) {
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

        // 2. Pieces in set order, entries in list order.
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            int entries[MAX_GEN_MOVES];
            int victims[MAX_GEN_MOVES];
            int n = 0;
            pos.generate(id, [&](int entry, int victim) {
                entries[n] = entry;
                victims[n++] = victim;
            });
            considered += n;
            const int src = pos.pos[id];
            for (int j = 0; j < n; ++j) {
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
                    g = e + (childIsLast ? lastPly(depth + 1, ownKingTaken) : node(depth + 1, ownKingTaken));
                else
                    ownKingTaken = kingAttacked(white); // depth 1: see searchReference

                // 7. Unmake; 8. discard a move that let the king be taken.
                pos.unmake(undo);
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
        if (root) return static_cast<int>(bestMove);
        for (unsigned k = depth; k < maxDepth; ++k) {
            b.m_line[k] = line[k];
            b.m_lineScore[k] = lineScore[k];
        }
        return best;
    }

    // The last ply below the root: no move is made. A move's static score
    // is the score now plus, for the side moving, what it takes and what
    // its promotion adds; both kinds of node prefer the larger gain.
    int lastPly(unsigned depth, bool &kingTaken) {
        if (depth == 0) return node(depth, kingTaken);
        const bool white = whiteAt(depth);
        const bool maximising = white == b.m_bEngineWhite;
        int bestGain = -1;
        int bestEntry = 0, bestSrc = 0, bestVictim = NO_PIECE;
        bool bestPromoted = false;
        long long count = 0;

        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            const unsigned type = pos.type[id];
            const int src = pos.pos[id];
            pos.generate(id, [&](int entry, int victim) {
                ++count;
                int gain = 0;
                if (victim != NO_PIECE) {
                    gain = pos.value[victim];
                    const unsigned t = pos.type[victim];
                    if (t == WKING || t == BKING) kingTaken = true;
                }
                const bool promoted = promotes(type, entry & GEN_SQUARE_MASK);
                if (promoted) gain += promotionGain;
                if (gain > bestGain || (gain == bestGain && draws.laterMoveWins())) {
                    bestGain = gain;
                    bestEntry = entry;
                    bestSrc = src;
                    bestVictim = victim;
                    bestPromoted = promoted;
                }
            });
        }
        considered += count;
        if (bestGain < 0) return 0;

        const int e = staticScore(depth) + (maximising ? bestGain : -bestGain);
        const unsigned slot = bestVictim != NO_PIECE && !(bestEntry & GEN_EP) ? pos.freeJailSlot() : NO_JAIL_SLOT;
        b.m_line[depth] = wordOf(bestEntry, bestSrc, slot, bestPromoted);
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
