// What the book's key and its castling moves read off the board: the side
// to move, the castling rights and the en passant file, each as the book
// format defines it, which is not how the engine's own keys see them.
#pragma once

#include "chessboard.h"

namespace polyglot {

// The castling rights in the order of the format's castling words.
enum castling : int { WHITE_SHORT, WHITE_LONG, BLACK_SHORT, BLACK_LONG, CASTLINGS };

constexpr int NO_FILE = -1;

// The board's turn counter: even means White.
bool whiteToMove(const chessBoard &board);

// A right as FEN states it: king and that rook both unmoved at home,
// whatever stands between them or attacks them.
bool canCastle(const chessBoard &board, castling right);

// The file of the pawn that has just made a double step when a pawn of the
// side to move stands beside it, legal capture or not; NO_FILE otherwise.
int enPassantFile(const chessBoard &board);

} // namespace polyglot
