// Inner nodes.
#include "horizon.h"

#include <algorithm>

namespace gameTree {

// The value of the move just made at `ply`, whose score is t, for a child
// of scale r and depth q, in the parent's window (alpha, beta).
int gameWorker::childValue(int ply, int r, int q, int t, int alpha, int beta, bool pvNode, bool nullAllowed) {
    const int childAlpha = clampValue(static_cast<long long>(t) - beta);
    const int childBeta = clampValue(static_cast<long long>(t) - alpha);
    const int v = q <= 1 ? lastPly(ply + 1, r, childAlpha, childBeta, pvNode)
                         : search(ply + 1, r, q, childAlpha, childBeta, pvNode, nullAllowed);
    return clampValue(static_cast<long long>(t) - v);
}

int gameWorker::search(int ply, int r, int q, int alpha, int beta, bool pvNode, bool nullAllowed) {
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);

    // 1. Draws (by default): a repetition or fifty quiet moves end the line.
    if (draws && isDraw(ply)) return 0;
    // Past the deepest ply: the material stands for the rest of the line.
    if (ply >= MAX_SEARCH_PLY)
        return r * materialFor(white) - sideSign(ply) * depthTerms(static_cast<int>(nominalDepth) - r, r);

    // 2. The table: a value of this scale searched at least as deep ends
    //    the node outside the principal line; its move goes first anyway.
    const int alphaAtStart = alpha;
    const uint64_t key = tableKey(keys[ply], ply);
    packedSquares tableMove = NO_TABLE_MOVE;
    if (tableEntry e; tt.probe(key, e)) {
        tableMove = e.move;
        const bool usable = exact ? e.depth == q : e.scale == r && e.depth >= q;
        if (usable && !pvNode) {
            const int v = fromTable(e.value, ply);
            if (e.kind == bound::exact || (e.kind == bound::lower && v >= beta) ||
                (e.kind == bound::upper && v <= alpha))
                return v;
        }
    }
    const bool inCheck = kingAttacked(white);
    const int k = static_cast<int>(nominalDepth) - r; // the node's nominal ply

    // 3. The null move (by default): if passing still holds beta, a move
    //    will. Not in check, nor with only pawns (zugzwang).
    if (selective && !pvNode && nullAllowed && !inCheck && q >= NULL_MOVE_MIN_DEPTH && r > 1 && hasPieces(white)) {
        const int standing = r * materialFor(white) - sideSign(ply) * depthTerms(k, r);
        if (standing >= beta) {
            const int reduction = NULL_MOVE_REDUCTION + (q >= NULL_MOVE_DEEP ? 1 : 0);
            const int t = moveScore(ply, k, 1);
            const int8_t fresh = pos.freshPiece;
            pos.freshPiece = NO_PIECE;
            ++pos.ply;
            keys[ply + 1] = nodeKey(!white);
            quietPlies[ply + 1] = quietPlies[ply] + 1;
            repetitionSpan[ply + 1] = 0;
            const int v = childValue(ply, r - 1, std::max(1, q - 1 - reduction), t, beta - 1, beta, false, false);
            --pos.ply;
            pos.freshPiece = fresh;
            if (stopped()) return 0;
            if (v >= beta) return isMate(v) ? beta : v;
        }
    }

    // 4. The moves, in order; checks go a ply deeper (by default).
    const checkSquares checks(pos, white);
    const bool extending = mayExtend(ply);
    const int n = generate(white, moveLists[ply]);
    orderMoves(ply, 0, n, tableMove);
    int best = -VALUE_INFINITE;
    listedMove bestMove = 0;
    bool haveBest = false;
    int legal = 0;
    const int w = r > 1 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        const bool quiet = isQuiet(m);
        const packedSquares squares = squaresOf(m);
        bool sure = true;
        bool check = checks.givesCheck(pieceOf(m), entryOf(m), sure);
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            continue;
        }
        countNode();
        ++legal;
        if (!sure) check = kingAttacked(!white);
        const int extension = check && extending ? 1 : 0;
        const int t = moveScore(ply, k, w);
        const bool irreversible = rec.u.victim != NO_PIECE || kindOf(pos.type[rec.u.piece]) == WPAWN || rec.u.promoted;
        keys[ply + 1] = nodeKey(!white);
        quietPlies[ply + 1] = irreversible ? 0 : quietPlies[ply] + 1;
        repetitionSpan[ply + 1] = repetitionSpan[ply] + 1;

        const int childDepth = q - 1 + extension;
        int v;
        if (legal == 1) {
            v = childValue(ply, r - w, childDepth, t, alpha, beta, pvNode, true);
        } else {
            // Late quiet moves are searched less deep first (by default).
            int reduction = 0;
            if (selective && quiet && !inCheck && !check && q >= LMR_MIN_DEPTH && legal >= LMR_FIRST_MOVE &&
                squares != killers[ply][0] && squares != killers[ply][1]) {
                reduction = 1 + (legal >= LMR_LATE_MOVE && q >= LMR_DEEP ? 1 : 0) - (pvNode ? 1 : 0);
                reduction = std::clamp(reduction, 0, q - 2);
            }
            v = childValue(ply, r - w, childDepth - reduction, t, alpha, alpha + 1, false, true);
            if (reduction > 0 && v > alpha && !stopped())
                v = childValue(ply, r - w, childDepth, t, alpha, alpha + 1, false, true);
            // Inside a window wider than one (a PV node, or a tie proof's
            // window of two) a fail high may still be an exact value.
            if (v > alpha && v < beta && !stopped())
                v = childValue(ply, r - w, childDepth, t, alpha, beta, pvNode, true);
        }
        unmake(rec);
        if (stopped()) return 0;

        if (v > best || !haveBest) {
            best = v;
            bestMove = m;
            haveBest = true;
            if (v > alpha) {
                alpha = v;
                if (pvNode) updatePv(ply, m);
                if (v >= beta) {
                    if (quiet) rememberQuietCutoff(ply, m, q);
                    break;
                }
            }
        }
    }

    // 5. No legal move: mated, or stalemate.
    if (legal == 0) return inCheck ? matedValue(ply) : 0;

    // 6. The table learns the node.
    const bound kind = best >= beta ? bound::lower : best > alphaAtStart ? bound::exact : bound::upper;
    tt.store(key, toTable(best, ply), kind, static_cast<unsigned>(q), static_cast<unsigned>(r),
             kind == bound::upper ? NO_TABLE_MOVE : squaresOf(bestMove));
    return best;
}

} // namespace gameTree
