// The lines of a completed depth as the front ends show them. The search's
// line may hold moves of other lines after a mate inside it, so each line
// is replayed move by move by the full rules from the root and cut at the
// first move that is not playable there.
#pragma once

#include <string>
#include <vector>

#include "chessboard.h"

struct lineReport {
    // Move texts (e2e4, e7e8q), playable one after the other from the root.
    std::vector<std::string> moves;
    // The static score after the last move, in centipawns, from the point
    // of view of the side to move at the root.
    int centipawns = 0;
    // N > 0: the line mates in N moves; N < 0: the side to move at the root
    // is mated in -N moves; 0: the line ends in no mate.
    int mateIn = 0;
};

class lineReplayer {
public:
    lineReplayer() { scratch.setLog(nullptr); }

    // The line of length moves (the search's words, the static score after
    // each in scores) from the root position (its FEN, whose side to move
    // moves first).
    lineReport replay(const std::string &rootFen, const chessMove *moves, const int *scores, unsigned length);

private:
    chessBoard scratch;
};
