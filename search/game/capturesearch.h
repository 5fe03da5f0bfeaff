// A small capture search over the static evaluation (evaluation.h): the
// side to move may stand pat or take (captures and queen promotions, the
// most valuable victim first, moves that leave its own king attacked
// skipped), and so on until nothing is taken. Standalone: the data
// generator and the tuner call it to tell a quiet position, where the
// evaluation can be trusted, from one in the middle of an exchange.
#pragma once

#include "searchposition.h"

// The value from the side to move within (alpha, beta); the position is
// left as it was found.
int captureSearch(searchPosition &pos, bool whiteToMove, int alpha, int beta);

// Whether the side to move's king is attacked.
bool sideInCheck(const searchPosition &pos, bool whiteToMove);

// Quiet: the side to move is not in check and no capture changes the value
// (the capture search's value equals the static evaluation).
bool isQuietPosition(const searchPosition &pos, bool whiteToMove);
