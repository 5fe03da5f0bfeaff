// The end of a line: under Exact the full-width search's last ply, by
// default the capture search over the evaluation. Inline, for the nodes
// above call them at every position.
#pragma once

#include "movelists.h"

#include <algorithm>

namespace gameTree {

// Under Exact: the score after the best pseudo-legal capture or promotion,
// nothing made; a side in check without a legal move is mated; a side
// without any move at all is worth 0.
inline int gameWorker::exactLastPly(int ply) {
    const bool white = whiteAt(ply);
    const int gain = white ? bestGain<true>() : bestGain<false>();
    if (kingAttacked(white) && !hasLegalMove(white, ply)) return matedValue(ply);
    if (gain < 0) return 0;
    return materialFor(white) + gain - sideSign(ply) * depthTerms(ply, 1);
}

// By default, where the depth runs out: the capture search, which keeps no line.
inline int gameWorker::horizon(int ply, int alpha, int beta) {
    pvLength[ply] = ply;
    return quiesce(ply, alpha, beta);
}

// The capture search: the evaluation from the side to move, standing pat
// or taking (or promoting to a queen) where that gains; no mate is
// claimed. With pruning on, a capture that could not reach alpha even
// with a margin beyond its gain is not made.
inline int gameWorker::quiesce(int ply, int alpha, int beta) {
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);
    const int standing = evaluation(white);
    if (standing >= beta || ply >= MAX_PLY - 1) return standing;
    alpha = std::max(alpha, standing);
    int best = standing;
    listedMove *list = moveLists[ply];
    const int n = generateTactical(white, list);
    int *scores = moveScores[ply];
    for (int i = 0; i < n; ++i) scores[i] = gainOf(list[i]) * 8 - pos.value[pieceOf(list[i])] / CENTIPAWNS;
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        if (selective && standing + gainOf(m) + DELTA_MARGIN <= alpha) continue;
        undoRecord rec;
        if (!makeLegal(m, rec, white)) continue;
        const int v = -quiesce(ply + 1, -beta, -alpha);
        unmake(rec);
        if (stopped()) return 0;
        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                if (v >= beta) break;
            }
        }
    }
    return best;
}

} // namespace gameTree
