// Where pieces usually stand well: a hint for the game search's move
// order, never part of a value. The valuation sees material only, so in a
// quiet position most moves are worth the same; the search keeps the first
// best move it finds, and trying the moves this hint prefers first makes
// that move a developing one (a knight towards the centre, a central pawn
// forward, the king into a castled corner) rather than the first the
// generator lists.
#pragma once

#include <cstdint>

#include "chesspiece.h"

namespace moveHint {

constexpr int EDGE = BOARD_EDGE;

// Per piece kind, from White's side (a1 first); Black's squares mirror.
using table = int8_t[NUM_SQUARES];

// clang-format off
inline constexpr table PAWN = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0, -8, -8,  0,  0,  0,
     1,  1,  3,  6,  6,  0, -2, -1,
     2,  2,  6, 12, 12,  3,  0,  0,
     4,  4,  8, 14, 14,  6,  3,  3,
     8,  8, 10, 16, 16, 10,  8,  8,
    16, 16, 18, 20, 20, 18, 16, 16,
     0,  0,  0,  0,  0,  0,  0,  0,
};
inline constexpr table KNIGHT = {
   -20,-12, -8, -6, -6, -8,-12,-20,
   -12, -4,  0,  2,  2,  0, -4,-12,
    -8,  2,  6,  8,  8,  6,  2, -8,
    -6,  4,  8, 10, 10,  8,  4, -6,
    -6,  4,  8, 10, 10,  8,  4, -6,
    -8,  2,  6,  8,  8,  6,  2, -8,
   -12, -4,  0,  2,  2,  0, -4,-12,
   -20,-12, -8, -6, -6, -8,-12,-20,
};
inline constexpr table BISHOP = {
    -6, -4, -6, -4, -4, -6, -4, -6,
    -4,  4,  2,  2,  2,  2,  4, -4,
    -2,  2,  4,  4,  4,  4,  2, -2,
    -2,  2,  4,  6,  6,  4,  2, -2,
    -2,  4,  4,  6,  6,  4,  4, -2,
    -2,  2,  4,  4,  4,  4,  2, -2,
    -4,  0,  2,  2,  2,  2,  0, -4,
    -6, -4, -4, -4, -4, -4, -4, -6,
};
inline constexpr table ROOK = {
     0,  0,  2,  4,  4,  2,  0,  0,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -2,  0,  0,  0,  0,  0,  0, -2,
     6,  8,  8,  8,  8,  8,  8,  6,
     0,  0,  0,  0,  0,  0,  0,  0,
};
inline constexpr table QUEEN = {
    -6, -4, -2,  0,  0, -2, -4, -6,
    -4,  0,  0,  0,  0,  0,  0, -4,
    -2,  0,  2,  2,  2,  2,  0, -2,
     0,  0,  2,  3,  3,  2,  0,  0,
     0,  0,  2,  3,  3,  2,  0,  0,
    -2,  0,  2,  2,  2,  2,  0, -2,
    -4,  0,  0,  0,  0,  0,  0, -4,
    -6, -4, -2,  0,  0, -2, -4, -6,
};
// The king's in the middlegame: castled corners, never forward.
inline constexpr table KING = {
     4,  8,  6, -2,  0, -2, 10,  4,
    -2, -4, -6, -8, -8, -6, -4, -2,
    -8,-10,-12,-14,-14,-12,-10, -8,
   -12,-14,-16,-18,-18,-16,-14,-12,
   -14,-16,-18,-20,-20,-18,-16,-14,
   -14,-16,-18,-20,-20,-18,-16,-14,
   -14,-16,-18,-20,-20,-18,-16,-14,
   -14,-16,-18,-20,-20,-18,-16,-14,
};
// clang-format on

inline constexpr const int8_t *BY_KIND[] = {nullptr, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};

// How much better the piece of this type stands on `to` than on `from`.
inline int gain(unsigned type, int from, int to) {
    const unsigned kind = kindOf(type);
    if (kind == 0 || kind > WKING) return 0;
    const bool white = type <= WKING;
    // Black's squares seen from White's side: the rank mirrored.
    auto own = [&](int s) { return white ? s : (EDGE - 1 - s / EDGE) * EDGE + s % EDGE; };
    return BY_KIND[kind][own(to)] - BY_KIND[kind][own(from)];
}

} // namespace moveHint
