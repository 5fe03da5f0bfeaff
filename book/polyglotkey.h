// The key under which a polyglot book files a position: the exclusive or
// of the format's fixed random words for each piece on its square, each
// castling right, the en passant file (see bookposition.h) and White to
// move. The words and their layout are the format's own.
#pragma once

#include <cstdint>

#include "chessboard.h"

namespace polyglot {

// Where each part starts in RANDOM. A piece's word is at
// PIECE_KIND_WORDS * kind + square, its kind numbered black pawn 0, white
// pawn 1, black knight 2 and so on to white king 11.
constexpr int PIECE_KIND_WORDS = NUM_SQUARES;
constexpr int CASTLE_OFFSET = 768;
constexpr int EN_PASSANT_OFFSET = 772;
constexpr int TURN_OFFSET = 780;
constexpr int RANDOM_WORDS = 781;

extern const uint64_t RANDOM[RANDOM_WORDS];

uint64_t bookKey(const chessBoard &board);

} // namespace polyglot
