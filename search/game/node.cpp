// Inner nodes of the default valuation: negamax over the static evaluation
// of the position a line ends in, in numbered steps (search).
#include "horizon.h"

#include <algorithm>

namespace gameTree {

int gameWorker::search(int ply, int depth, int alpha, int beta, bool pvNode, bool nullAllowed) {
    if (depth <= 0) return horizon(ply, alpha, beta);
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);

    // 1. Draws: a repetition or fifty quiet moves end the line.
    if (draws && isDraw(ply)) return 0;
    if (ply >= MAX_SEARCH_PLY) return evaluation(white);
    // No line from here mates sooner than one found already nearer the root.
    alpha = std::max(alpha, -CHECKMATE_VALUE + ply);
    beta = std::min(beta, CHECKMATE_VALUE - ply - 1);
    if (alpha >= beta) return alpha;

    // 2. The table.
    nodeFrame node{ply, depth, alpha, tableKey(keys[ply], ply), NO_TABLE_MOVE, kingAttacked(white), NO_STATIC_VALUE};
    int v = 0;
    if (probeTable(node, beta, pvNode, v)) return v;
    if (selective && !pvNode && !node.inCheck) node.staticValue = evaluation(white);

    // 3. Near the horizon, a position standing well above beta is cut
    //    (reverse futility); else the null move.
    if (!pvNode && standsAboveBeta(node, beta, v)) return v;
    if (!pvNode && nullAllowed && tryNullMove(node, beta, v)) return v;

    // 4. The moves.
    listedMove bestMove = 0;
    int legal = 0;
    const int best = searchMoves(node, alpha, beta, pvNode, bestMove, legal);
    if (stopped()) return 0;

    // 5. No legal move: mated, or stalemate.
    if (legal == 0) return node.inCheck ? -CHECKMATE_VALUE + ply : 0;

    // 6. The table learns the node.
    storeNode(node, best, beta, bestMove);
    return best;
}

// A value of the table searched at least as deep (with pruning off, as
// deep: then values are the plain search's) ends the node outside the
// principal line; its move goes first anyway.
bool gameWorker::probeTable(nodeFrame &node, int beta, bool pvNode, int &value) {
    tableEntry e;
    if (!tt.probe(node.key, e)) return false;
    node.tableMove = e.move;
    const bool deepEnough = selective ? e.depth >= node.depth : e.depth == node.depth;
    if (!deepEnough || pvNode) return false;
    const int v = fromTable(e.value, node.ply);
    if (e.kind == bound::exact || (e.kind == bound::lower && v >= beta) ||
        (e.kind == bound::upper && v <= node.alpha)) {
        value = v;
        return true;
    }
    return false;
}

// Within a few plies of the horizon, out of check, an evaluation above beta
// by a margin a ply cannot lose ends the node.
bool gameWorker::standsAboveBeta(const nodeFrame &node, int beta, int &value) {
    if (node.staticValue == NO_STATIC_VALUE || node.depth > FUTILITY_DEPTH || beta >= CHECKMATE_BOUND) return false;
    if (node.staticValue - FUTILITY_MARGIN * node.depth < beta) return false;
    value = node.staticValue;
    return true;
}

// If passing still holds beta, a move will. Not in check, nor with only
// pawns (zugzwang).
bool gameWorker::tryNullMove(const nodeFrame &node, int beta, int &value) {
    const int ply = node.ply;
    const bool white = whiteAt(ply);
    if (node.staticValue == NO_STATIC_VALUE || node.depth < NULL_MOVE_MIN_DEPTH || !hasPieces(white)) return false;
    if (node.staticValue < beta) return false;
    const int reduction = NULL_MOVE_REDUCTION + (node.depth >= NULL_MOVE_DEEP ? 1 : 0);
    const int8_t fresh = pos.freshPiece;
    pos.freshPiece = NO_PIECE;
    ++pos.ply;
    keys[ply + 1] = nodeKey(!white);
    quietPlies[ply + 1] = quietPlies[ply] + 1;
    repetitionSpan[ply + 1] = 0;
    const int v = -search(ply + 1, node.depth - 1 - reduction, -beta, -beta + 1, false, false);
    --pos.ply;
    pos.freshPiece = fresh;
    if (stopped() || v < beta) return false;
    value = v >= CHECKMATE_BOUND ? beta : v;
    return true;
}

// The moves in order, checks a ply deeper, late quiet moves a ply or two
// shallower first; the best value, its move and the legal moves' count.
int gameWorker::searchMoves(const nodeFrame &node, int alpha, int beta, bool pvNode, listedMove &bestMove, int &legal) {
    const int ply = node.ply;
    const int q = node.depth;
    const bool white = whiteAt(ply);
    const checkSquares checks(pos, white);
    const bool extending = mayExtend(ply);
    const int n = generate(white, moveLists[ply]);
    orderMoves(ply, 0, n, node.tableMove);
    // Quiet moves near the horizon that cannot matter (late, or too far below alpha).
    const bool pruneQuiet = node.staticValue != NO_STATIC_VALUE && q <= MOVE_PRUNING_DEPTH &&
                            alpha > -CHECKMATE_BOUND && alpha < CHECKMATE_BOUND;
    const bool futile = pruneQuiet && node.staticValue + MOVE_FUTILITY_MARGIN[q] <= alpha;
    int best = -VALUE_INFINITE;
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        const bool quiet = isQuiet(m);
        const packedSquares squares = squaresOf(m);
        bool sure = true;
        bool check = checks.givesCheck(pieceOf(m), entryOf(m), sure);
        if (pruneQuiet && legal > 0 && quiet && sure && !check && (futile || legal >= LATE_MOVE_COUNT[q])) continue;
        undoRecord rec;
        if (!makeLegal(m, rec, white)) continue;
        ++legal;
        if (!sure) check = kingAttacked(!white);
        enterChild(ply, rec);
        const int childDepth = q - 1 + (check && extending ? 1 : 0);
        int v;
        if (legal == 1) {
            v = -search(ply + 1, childDepth, -beta, -alpha, pvNode, true);
        } else {
            int reduction = 0;
            if (selective && quiet && !node.inCheck && !check && q >= LMR_MIN_DEPTH && legal >= LMR_FIRST_MOVE &&
                squares != killers[ply][0] && squares != killers[ply][1]) {
                reduction = 1 + (legal >= LMR_LATE_MOVE && q >= LMR_DEEP ? 1 : 0) - (pvNode ? 1 : 0);
                reduction = std::clamp(reduction, 0, q - 2);
            }
            v = -search(ply + 1, childDepth - reduction, -alpha - 1, -alpha, false, true);
            if (reduction > 0 && v > alpha && !stopped())
                v = -search(ply + 1, childDepth, -alpha - 1, -alpha, false, true);
            // Inside a window wider than one a fail high may be exact.
            if (v > alpha && v < beta && !stopped()) v = -search(ply + 1, childDepth, -beta, -alpha, pvNode, true);
        }
        unmake(rec);
        if (stopped()) return 0;
        if (v > best) {
            best = v;
            bestMove = m;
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
    return best;
}

void gameWorker::storeNode(const nodeFrame &node, int best, int beta, listedMove bestMove) {
    const bound kind = best >= beta ? bound::lower : best > node.alpha ? bound::exact : bound::upper;
    tt.store(node.key, toTable(best, node.ply), kind, static_cast<unsigned>(node.depth), 0,
             kind == bound::upper ? NO_TABLE_MOVE : squaresOf(bestMove));
}

} // namespace gameTree
