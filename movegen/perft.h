// Counting legal move sequences (perft), with the engine's own legality
// rule (legalmoves.h).
#pragma once

#include <cstdint>

#include "chessboard.h"
#include "legalmoves.h"

// Number of legal move sequences of `depth` plies for the side given.
uint64_t perft(chessBoard &board, int depth, bool whiteToMove);
