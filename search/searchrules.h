// Rules the search shares with anything that must reproduce it exactly:
// the start values of a node's best, the "no playable move" bounds and the
// tie draw.
#pragma once

// A node's best starts just inside the 32-bit limits; a best still within
// NO_MOVE_MARGIN of a limit after all moves means nothing was playable.
constexpr int MAXIMISING_START = -2147483640;
constexpr int MINIMISING_START = 2147483640;
constexpr int NO_MOVE_BOUND = 2147483640;

inline bool noPlayableMove(int best) { return best >= NO_MOVE_BOUND || best <= -NO_MOVE_BOUND; }

// k = r * 10 / 2^31 with the single-precision factor 10 / 2^31, which is
// exact in float, so the product in double is exact too: k is 0 exactly
// when r <= TIE_TAKEOVER_LIMIT, about one draw in ten.
constexpr float TIE_FACTOR = 4.656613e-9f;
constexpr int TIE_TAKEOVER_LIMIT = 214748364;

inline bool laterMoveWinsTie(int r) { return static_cast<int>(r * static_cast<double>(TIE_FACTOR)) == 0; }
