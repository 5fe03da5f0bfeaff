// perft: counts legal move sequences, for checking the generator.
#include "perft.h"

bool kingCapturable(const chessBoard &board, bool white) {
    const chessPiece *king = board.king(white);
    if (!king) return true;
    const chessPiece *enemies = white ? board.m_blackPieces : board.m_whitePieces;
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        const chessPiece &piece = enemies[i];
        if (!piece.m_bAlive) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(board.m_board, entries, board.m_nPly);
        for (int k = 0; k < n; ++k)
            if ((entries[k] & GEN_SQUARE_MASK) == king->m_nPos) return true;
    }
    return false;
}

uint64_t perft(chessBoard &board, int depth, bool whiteToMove) {
    if (depth <= 0) return 1;
    uint64_t total = 0;
    forEachLegalMove(board, whiteToMove,
                     [&](chessMove) { total += depth == 1 ? 1 : perft(board, depth - 1, !whiteToMove); });
    return total;
}
