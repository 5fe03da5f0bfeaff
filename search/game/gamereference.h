// The game search's default valuation searched plainly, as the reference
// the game search is checked against: negamax over every legal move to the
// full depth, each line ending in a plain capture search over the same
// evaluation (no window, no pruning), a mate at ply p worth
// CHECKMATE_VALUE - p, no table, no draws inside the search. With its
// null moves, reductions and draws switched off (gameSearchOptions), the
// game search must find the same root value and the same best moves.
// (Under Exact the full-width search itself is the reference.)
#pragma once

#include <vector>

#include "chessboard.h"

struct gameReferenceResult {
    // False when the search gave up: it would have made more positions
    // than it was allowed.
    bool complete = true;
    bool hasMove = false;
    // From the side to move at the root.
    int value = 0;
    // Every root move of that value, in the generator's order.
    std::vector<chessMove> bestMoves;
};

// The board's position, searched depth plies for its side to move,
// making at most maxPositions moves (0: no limit).
gameReferenceResult searchGameReference(const chessBoard &board, unsigned depth, long long maxPositions = 0);
