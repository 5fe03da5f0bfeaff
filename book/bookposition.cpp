/*
 * Derives the side to move, the castling rights and the en passant file from the turn counter and
 * the pieces' move histories, without changing the board. enPassantFile uses whiteToMove to choose
 * whose pawns to scan, then compares each pawn's move stamp with the board's current ply.
 */
#include "bookposition.h"

namespace polyglot {

namespace {

struct castlingSquares {
    bool white;
    int corner;
};
// Indexed by castling, so the rows must keep that enum's order.
constexpr castlingSquares CASTLING_SQUARES[CASTLINGS] = {
    {true, homeRank(true) + KING_SIDE_CORNER},
    {true, homeRank(true) + QUEEN_SIDE_CORNER},
    {false, homeRank(false) + KING_SIDE_CORNER},
    {false, homeRank(false) + QUEEN_SIDE_CORNER},
};

bool unmovedPiece(const chessBoard &board, int square, unsigned type) {
    const chessPiece *p = board.m_board[square];
    // m_nMoves counts moves made and not unmade, so a right lost by moving returns when the move
    // is taken back.
    return p && static_cast<unsigned>(p->m_nType) == type && p->m_nMoves == 0;
}

// The engine's own test for the victim of en passant (movegen): a pawn
// whose only move was the last one made on the board, here a double step.
bool justDoubleStepped(const chessBoard &board, const chessPiece &pawn, bool white) {
    // Entry 0 of the history is the starting square, so entry 1 belongs to the pawn's single move.
    return pawn.m_bAlive && static_cast<unsigned>(pawn.m_nType) == (white ? WPAWN : BPAWN) && pawn.m_nMoves == 1 &&
           pawn.m_posPly[1] == board.m_nPly && pawn.m_pos[0] / BOARD_EDGE == pawnStartRank(white) &&
           pawn.m_nPos / BOARD_EDGE == doubleStepRank(white);
}

} // namespace

bool whiteToMove(const chessBoard &board) { return (static_cast<unsigned>(board.m_nTurn) & 1u) == 0; }

bool canCastle(const chessBoard &board, castling right) {
    const castlingSquares &c = CASTLING_SQUARES[right];
    return unmovedPiece(board, homeRank(c.white) + KING_HOME, c.white ? WKING : BKING) &&
           unmovedPiece(board, c.corner, c.white ? WROOK : BROOK);
}

int enPassantFile(const chessBoard &board) {
    const bool white = whiteToMove(board);
    const chessPiece *movedSet = white ? board.m_blackPieces : board.m_whitePieces;
    if (!movedSet) return NO_FILE;
    const unsigned capturer = white ? WPAWN : BPAWN;
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        const chessPiece &pawn = movedSet[i];
        if (!justDoubleStepped(board, pawn, !white)) continue;
        const int file = pawn.m_nPos % BOARD_EDGE;
        for (int side = -1; side <= 1; side += 2) {
            const int besideFile = file + side;
            // Without this check a pawn on h5 (square 39) would find square 40, a6, as its
            // neighbour.
            if (besideFile < 0 || besideFile >= BOARD_EDGE) continue;
            const chessPiece *p = board.m_board[pawn.m_nPos + side];
            if (p && static_cast<unsigned>(p->m_nType) == capturer) return file;
        }
    }
    return NO_FILE;
}

} // namespace polyglot
