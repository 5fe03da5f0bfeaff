// The UCI "go" command: its limits read from the words of the line, and
// the clock they give the side to move.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "timecontrol.h"

struct goLimits {
    // Clocks and increments in milliseconds; a clock < 0 was not given.
    long long whiteMs = -1;
    long long blackMs = -1;
    long long whiteIncrementMs = 0;
    long long blackIncrementMs = 0;
    // Moves to the next time control; 0: the clock covers the game.
    long long movesToGo = 0;
    // Exact time for this move; 0: none.
    long long moveTimeMs = 0;
    // Plies, positions searched, moves to mate; 0: no such limit.
    long long depth = 0;
    long long nodes = 0;
    long long mate = 0;
    bool infinite = false;
    bool ponder = false;
    // Root moves to search, as given; empty: all.
    std::vector<std::string> searchMoves;
};

// Reads the words after "go". Words it does not know are passed over and
// named in ignored (blank-separated). A limit without a whole number after
// it cannot be read: it is named, with what follows it, in unreadable, and
// the line is not to be searched (a guess at the limit could run far longer
// or shorter than asked).
goLimits readGo(const std::vector<std::string_view> &words, std::string &ignored, std::string &unreadable);

// The clock of the side to move; none when the limits name no clock for
// that side and no move time.
clockLimits clockOf(const goLimits &limits, bool whiteToMove);
