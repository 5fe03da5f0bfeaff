// The last ply of a line and the capture search after it: inline, for the
// nodes above call them at every position.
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

// By default: each legal move is valued by the capture search after it,
// that score counting for the r plies left; a move that gives check is
// searched one ply more instead (its reply is a last ply of its own).
inline int gameWorker::lastPly(int ply, int r, int alpha, int beta, bool pvNode) {
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (exact) return exactLastPly(ply);
    if (pollStop()) return 0;
    if (draws && isDraw(ply)) return 0;
    const bool white = whiteAt(ply);
    const int k = static_cast<int>(nominalDepth) - r;
    // The move's score: r * (the mover's material after the capture
    // search) less the depth terms; the capture search is the opponent's.
    const int terms = sideSign(ply) * depthTerms(k, r);
    const bool inCheck = kingAttacked(white);
    const int standing = materialFor(white);
    const int margin = mopUpMargin();
    const checkSquares checks(pos, white);
    const bool extending = mayExtend(ply);
    listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    int best = -VALUE_INFINITE;
    bool haveBest = false;
    int legal = 0;

    // Searches the i-th move of the list; false when the node is done
    // (a cutoff, or the search stopped).
    auto tryMove = [&](listedMove m) {
        bool sure = true;
        bool check = checks.givesCheck(pieceOf(m), entryOf(m), sure);
        // The opponent may stand pat after the move: no move gains more
        // than what it takes and promotes to. Once a legal move is known,
        // a move that cannot reach alpha only bounds the node's value.
        const int most = clampValue(static_cast<long long>(r) * (standing + gainOf(m) + margin) - terms);
        if (haveBest && most <= alpha && sure && !(check && extending)) {
            best = std::max(best, most);
            return true;
        }
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            return true;
        }
        countNode();
        ++legal;
        if (!sure) check = kingAttacked(!white);
        int v;
        if (check && extending) {
            // A check: its reply is a last ply of its own.
            const int w = r > 1 ? 1 : 0;
            const int t = moveScore(ply, k, w);
            keys[ply + 1] = nodeKey(!white);
            quietPlies[ply + 1] = isQuiet(m) && kindOf(pos.type[rec.u.piece]) != WPAWN ? quietPlies[ply] + 1 : 0;
            repetitionSpan[ply + 1] = repetitionSpan[ply] + 1;
            v = childValue(ply, r - w, 1, t, alpha, beta, pvNode, true);
        } else if (most <= alpha && haveBest) {
            v = most;
        } else {
            pvLength[ply + 1] = ply + 1; // the capture search keeps no line
            const int qAlpha = floorDiv(-static_cast<long long>(terms) - beta, r);
            const int qBeta = ceilDiv(-static_cast<long long>(terms) - alpha, r);
            const int qValue = quiesce(ply + 1, qAlpha, qBeta);
            v = clampValue(-static_cast<long long>(r) * qValue - terms);
        }
        unmake(rec);
        if (stopped()) return false;
        if (v > best || !haveBest) {
            best = v;
            haveBest = true;
            if (v > alpha) {
                alpha = v;
                if (pvNode) updatePv(ply, m);
                if (v >= beta) {
                    if (isQuiet(m)) rememberQuietCutoff(ply, m, 1);
                    return false;
                }
            }
        }
        return true;
    };

    // 1. Captures and promotions, by victim and attacker.
    const int tactical = generateTactical(white, list);
    for (int i = 0; i < tactical; ++i) scores[i] = gainOf(list[i]) * 8 - pos.value[pieceOf(list[i])] / CENTIPAWNS;
    for (int i = 0; i < tactical; ++i)
        if (!tryMove(pickMove(ply, i, tactical))) return stopped() ? 0 : best;

    // 2. The quiet moves are all bounded alike. Once a legal move is known
    //    and that bound cannot reach alpha, only the checks among them are
    //    searched; otherwise all of them, by killers, history and hint.
    const int quietMost = clampValue(static_cast<long long>(r) * (standing + margin) - terms);
    if (haveBest && quietMost <= alpha) {
        best = std::max(best, quietMost);
        if (!extending) return best;
        const int n = quietChecks(white, checks, list);
        for (int i = 0; i < n; ++i)
            if (!tryMove(list[i])) return stopped() ? 0 : best;
        return best;
    }
    const int all = generate(white, list);
    int n = 0;
    for (int i = 0; i < all; ++i)
        if (isQuiet(list[i]) && !(entryOf(list[i]) & GEN_EP)) list[n++] = list[i];
    orderMoves(ply, 0, n, NO_TABLE_MOVE);
    for (int i = 0; i < n; ++i)
        if (!tryMove(pickMove(ply, i, n))) return stopped() ? 0 : best;
    if (legal == 0) return inCheck ? matedValue(ply) : 0;
    return best;
}

// --- Quiescence -----------------------------------------------------------------

// The capture search: the material from the side to move, standing pat or
// taking (or promoting to a queen) where that gains; no mate is claimed.
inline int gameWorker::quiesce(int ply, int alpha, int beta) {
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);
    const int standing = materialFor(white);
    if (standing >= beta || ply >= MAX_PLY - 1) return standing;
    alpha = std::max(alpha, standing);
    int best = standing;
    listedMove *list = moveLists[ply];
    const int n = generateTactical(white, list);
    int *scores = moveScores[ply];
    for (int i = 0; i < n; ++i) scores[i] = gainOf(list[i]) * 8 - pos.value[pieceOf(list[i])] / CENTIPAWNS;
    const int margin = mopUpMargin();
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        // What the opponent may stand pat on after it bounds the move: a
        // move that cannot reach alpha only bounds the node's value.
        const int most = standing + gainOf(m) + margin;
        if (most <= alpha) {
            best = std::max(best, most);
            continue;
        }
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            continue;
        }
        countNode();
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
