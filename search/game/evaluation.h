// The game search's static evaluation: what a quiet position is worth, in
// centipawns from the side to move (a pawn about 100). A pure function of
// the search's copy of the position; the game search's default valuation
// (gamevalues.h: staticValue).
//
// Every term is a count or a distance (its coefficient) times one weight of
// the table (evaluationterms.h, evaluationweights.h), summed separately for
// the middlegame and the endgame, then blended by the phase (the pieces
// other than pawns and kings left), and scaled down in endings that are
// drawn on material. The same terms are computed for both sides from each
// side's own point of view, White's minus Black's, so that a position and
// its colour-flipped mirror with the other side to move are worth exactly
// opposite values. The trace form hands back the coefficients instead of
// the sum: the evaluation as a linear function of the weights, for the
// tuner.
#pragma once

#include <array>

#include "evaluationterms.h"
#include "searchposition.h"

// Phase: a knight or bishop 1, a rook 2, a queen 4; 24 with every piece
// (more, after promotions, counts as 24).
constexpr int PHASE_MAX = 24;
// Scale factors are in 64ths.
constexpr int SCALE_NORMAL = 64;

// The evaluation with the table's weights.
int evaluate(const searchPosition &pos, bool whiteToMove);
// The same with other weights (the tuner's tests).
int evaluateWith(const weightPair *weights, const searchPosition &pos, bool whiteToMove);

// The position's terms: coefficient[i] multiplies weight i, counted from
// White's side (White's terms positive, Black's negative, the tempo's sign
// the side to move's). With the phase p and the scale s the value from
// White's side is
//   ((sum c*mg) * p + (sum c*eg) * (24 - p)) / 24 * s / 64,
// each division rounding towards 0; evaluate returns it, or its negation
// with Black to move.
struct evalTrace {
    std::array<int, EVAL_WEIGHT_COUNT> coefficient{};
    int phase = 0;
    int scale = SCALE_NORMAL;
};
evalTrace traceEvaluation(const searchPosition &pos, bool whiteToMove);

// The game phase of the position, 0..24.
int gamePhase(const searchPosition &pos);

// White's chances from the evaluation from White's side and the phase, by
// the fitted model (WDL_MODEL): per mille, win + draw + loss = 1000.
struct wdlChances {
    int win;
    int draw;
    int loss;
};
wdlChances wdlOf(int whiteValue, int phase);
// The same by a model's table of one phase bucket (the tuner's, as it fits one).
wdlChances wdlFrom(const wdlParameters &model, int whiteValue);
