// The straightforward search: full-width minimax over the material
// balance, with legality by king capture, random tie-breaks and the table
// of best root lines, every move made and unmade on the board itself. It is
// the reference the fast search (search.cpp) is checked against and must
// match in every observable effect.
#include "referencesearch.h"

#include "legalmoves.h"
#include "matescore.h"
#include "searchrules.h"

namespace {

bool whiteMovesAt(unsigned depth, int turn) { return ((depth + static_cast<unsigned>(turn)) & 1u) == 0; }

} // namespace

int searchReference(chessBoard &b, bool &kingTaken, const searchParameters &parameters) {
    // 1. Side to move and the kind of node.
    const bool white = whiteMovesAt(b.m_nDepth, b.m_nTurn);
    const bool maximising = white == b.m_bEngineWhite;
    const bool root = b.m_nDepth == 0;
    const bool lastPly = b.m_nDepth + 1 >= b.m_nMaxDepth;
    int best = maximising ? MAXIMISING_START : MINIMISING_START;
    chessMove bestMove = 0;
    int bestStatic = 0;
    chessMove line[MAX_LINE];
    int lineScore[MAX_LINE];
    bool ownKingTaken = false;
    const bool mateAware = parameters.scoring == valuation::mateAware;

    auto takeMove = [&](chessMove move, int e) {
        bestMove = move;
        bestStatic = e;
        for (unsigned k = b.m_nDepth + 1; k < b.m_nMaxDepth; ++k) {
            line[k] = b.m_line[k];
            lineScore[k] = b.m_lineScore[k];
        }
    };

    // 2. Pieces in set order, entries in list order.
    chessPiece *set = white ? b.m_whitePieces : b.m_blackPieces;
    for (int i = 0; set && i < PIECES_PER_SIDE; ++i) {
        chessPiece &piece = set[i];
        if (!piece.m_bAlive) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(b.m_board, entries, b.m_nPly);
        if (n <= 0) continue;
        if (!root || parameters.rootMoves.empty()) b.m_nConsidered += n;
        for (int j = 0; j < n; ++j) {
            // 3. Make the move; a refused entry is passed over, and so is a
            // root move outside the set asked for (not even counted).
            chessMove move = makeMove(entries[j], piece.m_nPos);
            if (root && !parameters.rootMoves.empty()) {
                if (!parameters.rootMoves.allows(move)) continue;
                ++b.m_nConsidered;
            }
            if (b.forwardMove(move, kingTaken) < 0) continue;

            // 4-6. Static score, then the value of the line below.
            ownKingTaken = false;
            const int e = b.evaluate() - static_cast<int>(b.m_nDepth / 2);
            int g = e;
            if (!lastPly) {
                ++b.m_nDepth;
                g = e + searchReference(b, ownKingTaken, parameters);
                --b.m_nDepth;
            } else if (root) {
                // Depth 1: the root is the last ply, yet a move that leaves
                // the king capturable must not be played. The attack test
                // stands for the replies; it generates nothing, so it adds
                // nothing to m_nConsidered and draws no random number.
                ownKingTaken = b.kingAttacked(white);
            }

            // 7. Unmake.
            const int undone = b.reverseMove(move);
            if (isMoveError(undone)) {
                if (b.m_pLog) fprintf(b.m_pLog, "reverseMove has a booboo\n");
                b.printError(undone);
            }

            // 8. A reply took this side's king: the move is illegal.
            if (ownKingTaken) continue;

            // 9. Compare: better, or equal with the later move winning the draw.
            const bool better = maximising ? g > best : g < best;
            if (better) {
                best = g;
                takeMove(move, e);
            } else if (g == best && laterMoveWinsTie(b.m_random.next())) {
                takeMove(move, e);
            }
            if (root) {
                b.m_line[0] = move;
                b.m_lineScore[0] = e;
                b.insertBestLine(g);
            }
            line[b.m_nDepth] = bestMove;
            lineScore[b.m_nDepth] = bestStatic;
        }
    }

    // 10. Nothing playable: 0, or in the mate-aware valuation a mate when
    // the king is attacked. There, a last-ply node in check has its moves
    // tested too (no reply tests them): without a legal one it is mated.
    if (noPlayableMove(best)) {
        if (root) b.m_bNoMove = true;
        if (root || !mateAware || !b.kingAttacked(white)) return 0;
        return mateValue(b.m_nMaxDepth - b.m_nDepth, maximising);
    }
    if (mateAware && lastPly && !root && b.kingAttacked(white) && !hasLegalMove(b, white))
        return mateValue(b.m_nMaxDepth - b.m_nDepth, maximising);

    // 11. The root answers with its move; other nodes publish their line.
    if (root) {
        b.publishRootLine(line, lineScore, best);
        return static_cast<int>(bestMove);
    }
    for (unsigned k = b.m_nDepth; k < b.m_nMaxDepth; ++k) {
        b.m_line[k] = line[k];
        b.m_lineScore[k] = lineScore[k];
    }
    return best;
}
