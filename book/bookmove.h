// The 16-bit move of a book entry, and what it means on a board:
//   bits 0-2   destination file     bits 6-8    source file
//   bits 3-5   destination rank     bits 9-11   source rank
//   bits 12-14 promotion: 0 none, 1 knight, 2 bishop, 3 rook, 4 queen
// Castling is written as the king taking its own rook: e1h1, e1a1, e8h8,
// e8a8.
#pragma once

#include <cstdint>
#include <optional>

#include "chessboard.h"

namespace polyglot {

struct moveSquares {
    int from;
    int to;
    unsigned promotion; // the engine's PROMO_* (chessboard.h), PROMO_NONE for none
};

// The squares and promotion a word names; nothing for a word that names no
// move: source and destination the same (a1a1 is the format's empty move)
// or a promotion code the format does not have.
std::optional<moveSquares> decodeMove(uint16_t word);

// The move as the engine plays it on this board: the king's two-square
// step for the king-takes-rook form, but only when the king stands at home
// with that castling right; anything else as it is. A rook on e1 may go to
// h1, and a king that has moved may not castle.
moveSquares onBoard(const chessBoard &board, const moveSquares &move);

} // namespace polyglot
