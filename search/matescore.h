// Mates in the mate-aware valuation (searchParameters): what a mated side
// is worth, and how a front end reads a line's value back as a mate.
//
// A line's value is the sum of the static scores after each of its moves.
// A mated node at ply d of a search of N plies is worth the loss of the
// mated side's king on each of the N - d plies the line would still have
// had, the king weighing MATE_PLY_LOSS: from the side searched for, minus
// that for its own mate, plus for the opponent's.
//
// Why it ranks mates soundly: a playable line never holds a king capture
// (the move that allows one is discarded), so each static score lies within
// MAX_STATIC_SCORE and any material sum within MAX_MATERIAL_SUM. From any
// node, a line ending in a mate differs from any line without one by more
// than MATE_PLY_LOSS - 2 * MAX_MATERIAL_SUM > 0, and a mate one ply sooner
// is worth at least MATE_PLY_LOSS more, against material sums that differ
// by less. So the winner prefers any mate to any material and the shorter
// mate to the longer, the loser the longer defence; a stalemate stays 0.
// The ranges of mates and non-mates never meet, so matePlies reads a value
// exactly, at any depth.
#pragma once

#include "chessboard.h"
#include "searchrules.h"

// The largest static score in magnitude on a playable line: fifteen queens
// against a bare king, less the largest depth term.
constexpr int MAX_STATIC_SCORE = (PIECES_PER_SIDE - 1) * QUEEN_VALUE * CENTIPAWNS + static_cast<int>(MAX_DEPTH) / 2;
constexpr int MAX_MATERIAL_SUM = static_cast<int>(MAX_DEPTH) * MAX_STATIC_SCORE;
constexpr int MATE_PLY_LOSS = 1'200'000;
static_assert(MATE_PLY_LOSS > 2 * MAX_MATERIAL_SUM, "a mate must outweigh any material sum");
static_assert(static_cast<long long>(MAX_LINE) * MATE_PLY_LOSS + MAX_MATERIAL_SUM < NO_MOVE_BOUND,
              "mate values stay clear of the no-move bounds");

// The value of a node whose side to move is mated with pliesLeft plies of
// the search still below it, from the side searched for: negative when
// that side is the one mated.
constexpr int mateValue(unsigned pliesLeft, bool searchedSideMated) {
    const int loss = MATE_PLY_LOSS * static_cast<int>(pliesLeft);
    return searchedSideMated ? -loss : loss;
}

// A line's value (from the side searched for, in a search of maxDepth
// plies) read as a mate: the plies from the root to the mated position,
// positive when the side searched for mates, negative when it is mated,
// 0 when the value is no mate.
constexpr int matePlies(int value, unsigned maxDepth) {
    const int magnitude = value < 0 ? -value : value;
    if (magnitude <= MAX_MATERIAL_SUM) return 0;
    const int pliesLeft = (magnitude + MATE_PLY_LOSS / 2) / MATE_PLY_LOSS;
    const int ply = static_cast<int>(maxDepth) - pliesLeft;
    return value > 0 ? ply : -ply;
}

// Mate plies as moves of the side that mates, signed as matePlies: mate
// in 1 is one ply, being mated in 1 two plies.
constexpr int mateMoves(int plies) { return plies > 0 ? (plies + 1) / 2 : -(-plies / 2); }
