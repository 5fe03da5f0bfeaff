// The evaluation's weights by name: every number the evaluation adds up is
// one entry of one table (evaluationweights.h, written by the tuner), a
// middlegame and an endgame value each. Ranges (the piece-square tables,
// passed pawns by rank) are a first name and a count.
#pragma once

#include <string>

// A middlegame and an endgame value, in centipawns.
struct weightPair {
    int mg;
    int eg;
};

// Piece-square tables are folded on the middle of the board: a square and
// its mirror across the d/e line share an entry (rank * 4 + file from the
// edge, from the side's own point of view).
constexpr int PST_SQUARES = 32;
// Passed pawns by rank, from the side's second rank to its seventh.
constexpr int PASSED_RANKS = 6;

enum evalWeight : int {
    MATERIAL_PAWN,
    MATERIAL_KNIGHT,
    MATERIAL_BISHOP,
    MATERIAL_ROOK,
    MATERIAL_QUEEN,
    PST_PAWN,
    PST_KNIGHT = PST_PAWN + PST_SQUARES,
    PST_BISHOP = PST_KNIGHT + PST_SQUARES,
    PST_ROOK = PST_BISHOP + PST_SQUARES,
    PST_QUEEN = PST_ROOK + PST_SQUARES,
    PST_KING = PST_QUEEN + PST_SQUARES,
    PASSED_PAWN = PST_KING + PST_SQUARES,
    // The path to the last rank is empty.
    PASSED_FREE = PASSED_PAWN + PASSED_RANKS,
    // Per square of distance from the king to the square before the pawn,
    // times the pawn's rank from its third on (0 before).
    PASSED_OWN_KING = PASSED_FREE + PASSED_RANKS,
    PASSED_ENEMY_KING,
    DOUBLED_PAWN,
    ISOLATED_PAWN,
    BACKWARD_PAWN,
    // Per square a piece reaches: empty or the enemy's, not taken by an
    // enemy pawn.
    MOBILITY_KNIGHT,
    MOBILITY_BISHOP,
    MOBILITY_ROOK,
    MOBILITY_QUEEN,
    // Own pawns one and two squares before the king, on its file and the
    // two beside it.
    SHIELD_NEAR,
    SHIELD_FAR,
    // Of those three files: no own pawn, and no pawn at all.
    KING_FILE_HALF_OPEN,
    KING_FILE_OPEN,
    // Per square of the enemy king's zone (its square and those around)
    // that a piece of this kind attacks.
    KING_ZONE_KNIGHT,
    KING_ZONE_BISHOP,
    KING_ZONE_ROOK,
    KING_ZONE_QUEEN,
    BISHOP_PAIR,
    ROOK_OPEN_FILE,
    ROOK_HALF_OPEN_FILE,
    TEMPO,
    EVAL_WEIGHT_COUNT
};

// "pst.knight[13]", "bishop_pair": the weight's name in the table and the
// tuner's output.
std::string evalWeightName(int index);

// The win, draw and loss model of a phase bucket: White's chances of a win
// and of a loss, per mille, at the evaluations WDL_KNOTS (from White's
// side, in centipawns), straight between two knots and flat beyond the
// last; a draw is the rest. A table rather than a curve: it follows the
// games where they are less decisive than a logistic would say.
constexpr int WDL_KNOT_COUNT = 13;
inline constexpr int WDL_KNOTS[WDL_KNOT_COUNT] = {-1000, -600, -400, -250, -150, -75, 0, 75, 150, 250, 400, 600, 1000};
struct wdlParameters {
    int win[WDL_KNOT_COUNT];
    int loss[WDL_KNOT_COUNT];
};
// The knot a value (within the knots' range) lies on or after, the last
// but one at most: the value is read between it and the next.
constexpr int wdlKnotBelow(double value) {
    int k = 0;
    while (k < WDL_KNOT_COUNT - 2 && value > WDL_KNOTS[k + 1]) ++k;
    return k;
}
// Buckets by the game phase (0: bare kings and pawns .. 24: all pieces).
constexpr int WDL_BUCKETS = 5;
constexpr int wdlBucketOf(int phase) { return phase * WDL_BUCKETS / 25; }
