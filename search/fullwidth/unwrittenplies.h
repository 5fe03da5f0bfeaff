// The plies of the board's working line (m_line, m_lineScore) that a
// subtree taken from the cache has not written yet.
//
// Searching a subtree whose line is its own (cachedNode::ownLine) leaves in
// the line, from its ply on, exactly its own line, which depends only on
// its position and the random state at its start. A subtree taken from the
// cache is recorded here instead, by that position and state, and its line
// is rebuilt only when someone reads those plies. Each ply of the line is
// either written or owned by the latest record at or above it: a record at
// ply k owns plies k.. until a later write or record takes some of them
// over, so there is at most one record per ply.
#pragma once

#include <cstdint>

#include "chessboard.h"
#include "searchposition.h"

struct unwrittenPlies {
    static constexpr int WRITTEN = -1;

    int owner[MAX_LINE]; // WRITTEN, or the ply of the record owning it
    uint64_t live = 0;   // plies holding a record, as bits
    searchPosition position[MAX_LINE];
    uint64_t state[MAX_LINE];

    unwrittenPlies() {
        for (int &o : owner) o = WRITTEN;
    }

    // A subtree at ply k was taken from the cache: it owns plies k.. .
    void record(unsigned k, unsigned maxDepth, const searchPosition &pos, uint64_t randomState) {
        position[k] = pos;
        state[k] = randomState;
        live = (live & ((uint64_t{1} << k) - 1)) | uint64_t{1} << k;
        for (unsigned i = k; i < maxDepth; ++i) owner[i] = static_cast<int>(k);
    }

    // Plies k.. were written for real.
    void written(unsigned k, unsigned maxDepth) {
        if (!live) return;
        live &= (uint64_t{1} << k) - 1;
        for (unsigned i = k; i < maxDepth; ++i) owner[i] = WRITTEN;
    }

    // The records owning any of plies k.., as bits; each must be rebuilt
    // (in increasing ply order) before those plies are read.
    uint64_t owning(unsigned k, unsigned maxDepth) const {
        if (!live) return 0;
        uint64_t owners = 0;
        for (unsigned i = k; i < maxDepth; ++i)
            if (owner[i] != WRITTEN) owners |= uint64_t{1} << owner[i];
        return owners;
    }

    // A record's line, rebuilt, goes where the record still owns the plies.
    void settle(unsigned k, unsigned maxDepth, const chessMove *line, const int *scores, chessMove *toLine,
                int *toScores) {
        for (unsigned i = k; i < maxDepth; ++i) {
            if (owner[i] != static_cast<int>(k)) continue;
            toLine[i] = line[i];
            toScores[i] = scores[i];
            owner[i] = WRITTEN;
        }
        live &= ~(uint64_t{1} << k);
    }
};
