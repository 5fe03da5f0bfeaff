// The game search's valuations: Exact's depth terms of a line's plies and
// its mated side; the default's mate values and static value (shared with
// the plain reference it is checked against, gamereference.h), with the
// push of a bare king to the edge.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "evaluation.h"
#include "matescore.h"
#include "searchposition.h"

namespace gameValues {

// Values never reach this; windows are clamped to it.
constexpr int VALUE_INFINITE = 1'000'000'000;
// Plies the main search may reach (beyond the nominal depth only by
// extensions), and plies a line may reach with its capture search.
constexpr int MAX_SEARCH_PLY = 100;
constexpr int MAX_PLY = 128;
// Under Exact a side mated at ply p is worth the loss of its king on the
// search's depth less p plies, as in the full-width search.
static_assert(static_cast<long long>(MAX_SEARCH_PLY) * MATE_PLY_LOSS + MAX_MATERIAL_SUM < VALUE_INFINITE);

constexpr int PROMOTION_GAIN = (QUEEN_VALUE - PAWN_VALUE) * CENTIPAWNS;

inline int clampValue(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -VALUE_INFINITE, VALUE_INFINITE));
}

// Sums of the depth term: sum[n] = the sum of j / 2 for j < n.
struct plyTerms {
    int sum[2 * MAX_PLY + 2];
};
constexpr plyTerms buildPlyTerms() {
    plyTerms t{};
    for (int n = 1; n < 2 * MAX_PLY + 2; ++n) t.sum[n] = t.sum[n - 1] + (n - 1) / 2;
    return t;
}
inline constexpr plyTerms PLY_TERMS = buildPlyTerms();
// The depth terms of w plies from nominal ply k on.
constexpr int depthTerms(int k, int w) { return PLY_TERMS.sum[k + w] - PLY_TERMS.sum[k]; }

// The side to move mated at this ply, from its own side.
constexpr int matedValue(int ply, int horizon) { return -MATE_PLY_LOSS * (horizon - ply); }

// The bare king's side is driven to the edge and to the other king: per
// step from the centre and per step the kings come closer. Only with a
// real advantage: the side with pieces is then trying to mate.
constexpr int EDGE_BONUS = 10;
constexpr int CLOSER_BONUS = 4;
constexpr int MOST_KING_DISTANCE = 14;
constexpr int MOP_UP_MOST = 6 * EDGE_BONUS + CLOSER_BONUS * MOST_KING_DISTANCE;
constexpr int MOP_UP_MIN_ADVANTAGE = ROOK_VALUE * CENTIPAWNS;

// From White's side: the bonus of the side with pieces against a bare
// king; piecesLeft counts each side's pieces other than its king.
inline int mopUp(const searchPosition &pos, const int piecesLeft[2], int whiteKing, int blackKing) {
    if ((piecesLeft[0] == 0) == (piecesLeft[1] == 0)) return 0;
    const bool whiteStrong = piecesLeft[1] == 0;
    if ((whiteStrong ? pos.material : -pos.material) < MOP_UP_MIN_ADVANTAGE) return 0;
    if (whiteKing == NO_SQUARE || blackKing == NO_SQUARE) return 0;
    const int bare = whiteStrong ? blackKing : whiteKing;
    auto fromCentre = [](int s) {
        const int f = s % BOARD_EDGE, r = s / BOARD_EDGE;
        return std::max(3 - f, f - 4) + std::max(3 - r, r - 4);
    };
    const int apart = std::abs(whiteKing % BOARD_EDGE - blackKing % BOARD_EDGE) +
                      std::abs(whiteKing / BOARD_EDGE - blackKing / BOARD_EDGE);
    const int bonus = EDGE_BONUS * fromCentre(bare) + CLOSER_BONUS * (MOST_KING_DISTANCE - apart);
    return whiteStrong ? bonus : -bonus;
}

// By default a side mated at ply p is worth -(CHECKMATE_VALUE - p) from
// its own side; values beyond CHECKMATE_BOUND in magnitude are mates.
constexpr int CHECKMATE_VALUE = 1'000'000;
constexpr int CHECKMATE_BOUND = CHECKMATE_VALUE - 2 * MAX_PLY;
static_assert(CHECKMATE_VALUE < VALUE_INFINITE);

// The plies from the root to the mate a default value holds: > 0 when the
// side to move mates, < 0 when it is mated, 0 for no mate.
constexpr int checkmatePlies(int v) {
    return v >= CHECKMATE_BOUND ? CHECKMATE_VALUE - v : v <= -CHECKMATE_BOUND ? -(CHECKMATE_VALUE + v) : 0;
}

// The table keeps a mate as seen from the node that stores it (plies from
// that node, not from the root), so that a node met at another ply, or in
// another search, reads back the right distance.
constexpr int valueToTable(int v, int ply) {
    return v >= CHECKMATE_BOUND ? v + ply : v <= -CHECKMATE_BOUND ? v - ply : v;
}
constexpr int valueFromTable(int v, int ply) {
    return v >= CHECKMATE_BOUND ? v - ply : v <= -CHECKMATE_BOUND ? v + ply : v;
}

// The default valuation's static value from one side: the evaluation, and
// the push of a bare king to the edge.
inline int staticValue(const searchPosition &pos, const int piecesLeft[2], int whiteKing, int blackKing, bool white) {
    const int push = mopUp(pos, piecesLeft, whiteKing, blackKing);
    return evaluate(pos, white) + (white ? push : -push);
}

} // namespace gameValues
