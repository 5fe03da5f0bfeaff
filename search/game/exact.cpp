// Inner nodes under Exact: the full-width search's summed line, searched
// with alpha-beta but without pruning, draws or extensions (gamesearch.cpp
// tells how a line is valued).
#include "horizon.h"

#include <algorithm>

namespace gameTree {

// The value of the move just made at `ply`, whose score is t, for a child
// with q plies left, in the parent's window (alpha, beta).
int gameWorker::exactChild(int ply, int q, int t, int alpha, int beta, bool pvNode) {
    const int childAlpha = clampValue(static_cast<long long>(t) - beta);
    const int childBeta = clampValue(static_cast<long long>(t) - alpha);
    int v;
    if (q <= 1) {
        pvLength[ply + 1] = ply + 1;
        deepest = std::max(deepest, ply + 1);
        v = exactLastPly(ply + 1);
    } else {
        v = exactSearch(ply + 1, q, childAlpha, childBeta, pvNode);
    }
    return clampValue(static_cast<long long>(t) - v);
}

int gameWorker::exactSearch(int ply, int q, int alpha, int beta, bool pvNode) {
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);

    // 1. The table: a value of the same ply, depth and side ends the node
    //    outside the principal line; its move goes first anyway.
    const int alphaAtStart = alpha;
    const uint64_t key = tableKey(keys[ply], ply);
    packedSquares tableMove = NO_TABLE_MOVE;
    if (tableEntry e; tt.probe(key, e)) {
        tableMove = e.move;
        if (e.depth == q && !pvNode &&
            (e.kind == bound::exact || (e.kind == bound::lower && e.value >= beta) ||
             (e.kind == bound::upper && e.value <= alpha)))
            return e.value;
    }
    const int k = static_cast<int>(nominalDepth) - q; // the node's nominal ply

    // 2. The moves, in order.
    const int n = generate(white, moveLists[ply]);
    orderMoves(ply, 0, n, tableMove);
    int best = -VALUE_INFINITE;
    listedMove bestMove = 0;
    int legal = 0;
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        undoRecord rec;
        if (!makeLegal(m, rec, white)) continue;
        ++legal;
        const int t = moveScore(ply, k, 1);
        enterChild(ply, rec);
        int v;
        if (legal == 1) {
            v = exactChild(ply, q - 1, t, alpha, beta, pvNode);
        } else {
            v = exactChild(ply, q - 1, t, alpha, alpha + 1, false);
            // Inside a window wider than one (a PV node, or a tie proof's
            // window of two) a fail high may still be an exact value.
            if (v > alpha && v < beta && !stopped()) v = exactChild(ply, q - 1, t, alpha, beta, pvNode);
        }
        unmake(rec);
        if (stopped()) return 0;
        if (legal == 1 || v > best) {
            best = v;
            bestMove = m;
            if (v > alpha) {
                alpha = v;
                if (pvNode) updatePv(ply, m);
                if (v >= beta) {
                    if (isQuiet(m)) rememberQuietCutoff(ply, m, q);
                    break;
                }
            }
        }
    }

    // 3. No legal move: mated, or stalemate.
    if (legal == 0) return kingAttacked(white) ? matedValue(ply) : 0;

    // 4. The table learns the node.
    const bound kind = best >= beta ? bound::lower : best > alphaAtStart ? bound::exact : bound::upper;
    tt.store(key, best, kind, static_cast<unsigned>(q), static_cast<unsigned>(q),
             kind == bound::upper ? NO_TABLE_MOVE : squaresOf(bestMove));
    return best;
}

} // namespace gameTree
