#include "polyglotkey.h"

#include "bookposition.h"

namespace polyglot {

namespace {

// The format pairs the colours of a kind: black pawn 0, white pawn 1, ...
int pieceKind(unsigned type) { return 2 * static_cast<int>(kindOf(type) - WPAWN) + (isWhiteType(type) ? 1 : 0); }

} // namespace

uint64_t bookKey(const chessBoard &board) {
    uint64_t key = 0;
    // A square's number is 8 * rank + file, as in the format.
    for (int square = 0; square < NUM_SQUARES; ++square) {
        const chessPiece *p = board.m_board[square];
        if (p) key ^= RANDOM[PIECE_KIND_WORDS * pieceKind(static_cast<unsigned>(p->m_nType)) + square];
    }
    for (int right = 0; right < CASTLINGS; ++right)
        if (canCastle(board, static_cast<castling>(right))) key ^= RANDOM[CASTLE_OFFSET + right];
    const int file = enPassantFile(board);
    if (file != NO_FILE) key ^= RANDOM[EN_PASSANT_OFFSET + file];
    if (whiteToMove(board)) key ^= RANDOM[TURN_OFFSET];
    return key;
}

} // namespace polyglot
