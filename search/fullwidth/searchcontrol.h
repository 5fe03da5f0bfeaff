// The seam between a front end and a running search: a stop check the
// search polls, and what the search reports while it runs and after.
#pragma once

#include <atomic>

#include "chessboard.h"

struct searchControl {
    // Set by the front end. The search calls stopCheck(context) on the
    // thread that started it, between root moves and about every
    // millisecond inside the tree; once it returns true the search unwinds
    // at once and leaves the position as it was.
    bool (*stopCheck)(void *context) = nullptr;
    void *context = nullptr;

    // Written by the search (cleared when it starts).
    // The search was stopped before it had chosen its move: its move,
    // lines and counts are void. A stop that comes later, while the
    // working line (m_line) is being completed, does not void it.
    std::atomic<bool> stopped{false};
    // Positions searched so far by all of its threads, readable from the
    // stop check: the root, and every position a move leads to from a node
    // that was searched (leaves included); a subtree taken from the cache
    // counts once, as its own root. Updated about every millisecond and
    // exact when the search returns. m_nConsidered, the count of generated
    // moves the log reports, counts cached subtrees in full instead.
    std::atomic<long long> positions{0};
    // The root move being searched on the thread that started the search
    // (its squares; no promotion), for a GUI's current move; 0 before the
    // first.
    std::atomic<chessMove> rootMove{0};
};
