// Full-width minimax over the material balance, with legality by king
// capture, random tie-breaks and the table of best root lines.
#include "chessboard.h"
#include "searchrules.h"

namespace {

bool whiteMovesAt(unsigned depth, int turn) { return ((depth + static_cast<unsigned>(turn)) & 1u) == 0; }

} // namespace

int chessBoard::search(bool &kingTaken) {
    // 1. Side to move and the kind of node.
    const bool white = whiteMovesAt(m_nDepth, m_nTurn);
    const bool maximising = white == m_bEngineWhite;
    const bool root = m_nDepth == 0;
    const bool lastPly = m_nDepth + 1 >= m_nMaxDepth;
    int best = maximising ? MAXIMISING_START : MINIMISING_START;
    chessMove bestMove = 0;
    int bestStatic = 0;
    chessMove line[MAX_LINE];
    int lineScore[MAX_LINE];
    bool ownKingTaken = false;

    auto takeMove = [&](chessMove move, int e) {
        bestMove = move;
        bestStatic = e;
        for (unsigned k = m_nDepth + 1; k < m_nMaxDepth; ++k) {
            line[k] = m_line[k];
            lineScore[k] = m_lineScore[k];
        }
    };

    // 2. Pieces in set order, entries in list order.
    chessPiece *set = white ? m_whitePieces : m_blackPieces;
    for (int i = 0; set && i < PIECES_PER_SIDE; ++i) {
        chessPiece &piece = set[i];
        if (!piece.m_bAlive) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(m_board, entries, m_nPly);
        if (n <= 0) continue;
        m_nConsidered += n;
        for (int j = 0; j < n; ++j) {
            // 3. Make the move; a refused entry is passed over.
            chessMove move = makeMove(entries[j], piece.m_nPos);
            if (forwardMove(move, kingTaken) < 0) continue;

            // 4-6. Static score, then the value of the line below.
            ownKingTaken = false;
            const int e = evaluate() - static_cast<int>(m_nDepth / 2);
            int g = e;
            if (!lastPly) {
                ++m_nDepth;
                g = e + search(ownKingTaken);
                --m_nDepth;
            } else if (root) {
                // Depth 1: the root is the last ply, yet a move that leaves
                // the king capturable must not be played. The attack test
                // stands for the replies; it generates nothing, so it adds
                // nothing to m_nConsidered and draws no random number.
                ownKingTaken = kingAttacked(white);
            }

            // 7. Unmake.
            const int undone = reverseMove(move);
            if (isMoveError(undone)) {
                if (m_pLog) fprintf(m_pLog, "reverseMove has a booboo\n");
                printError(undone);
            }

            // 8. A reply took this side's king: the move is illegal.
            if (ownKingTaken) continue;

            // 9. Compare: better, or equal with the later move winning the draw.
            const bool better = maximising ? g > best : g < best;
            if (better) {
                best = g;
                takeMove(move, e);
            } else if (g == best && laterMoveWinsTie(m_random.next())) {
                takeMove(move, e);
            }
            if (root) {
                m_line[0] = move;
                m_lineScore[0] = e;
                insertBestLine(g);
            }
            line[m_nDepth] = bestMove;
            lineScore[m_nDepth] = bestStatic;
        }
    }

    // 10. Nothing playable.
    if (noPlayableMove(best)) {
        if (root) m_bNoMove = true;
        return 0;
    }

    // 11. The root answers with its move; other nodes publish their line.
    if (root) return static_cast<int>(bestMove);
    for (unsigned k = m_nDepth; k < m_nMaxDepth; ++k) {
        m_line[k] = line[k];
        m_lineScore[k] = lineScore[k];
    }
    return best;
}

// Offers the current line to the table, which stays sorted best first;
// among equal scores the line inserted last stands first.
void chessBoard::insertBestLine(int score) {
    if (m_nBestLines == 0) return;
    // 1. Not better than the worst entry: nothing changes.
    bestLine *worst = m_bestLines[m_nBestLines - 1];
    if (score <= worst->score) return;
    // 2. Overwrite the worst entry.
    worst->score = score;
    worst->length = m_nMaxDepth;
    for (unsigned k = 0; k < m_nMaxDepth; ++k) {
        worst->moves[k] = m_line[k];
        worst->scores[k] = m_lineScore[k];
    }
    // 3. Move it towards the front past every entry that is not better.
    for (unsigned i = m_nBestLines - 1; i > 0 && m_bestLines[i]->score >= m_bestLines[i - 1]->score; --i) {
        bestLine *swap = m_bestLines[i];
        m_bestLines[i] = m_bestLines[i - 1];
        m_bestLines[i - 1] = swap;
    }
}
