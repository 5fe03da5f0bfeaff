// The UCI "go" command: its words read straight into the limits of the
// search, the clock of the side to move among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "searchdriver.h"

// Reads the words after "go" into limits, the clock that of the side to
// move (wtime/winc for White, btime/binc for Black, movestogo, movetime).
// Words it does not know are passed over and named in ignored (blank-
// separated). A limit without a whole number after it cannot be read: it
// is named, with what follows it, in unreadable, and the line is not to be
// searched (a guess at the limit could run far longer or shorter than
// asked).
searchLimits readGo(const std::vector<std::string_view> &words, bool whiteToMove, std::string &ignored,
                    std::string &unreadable);
