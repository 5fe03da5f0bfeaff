// Helpers for the search tests: random seams a test controls, and set-up
// of a board for a search. Snapshots and captured logs: board_fixture.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "chessboard.h"

// A seam that returns one fixed number for every draw.
struct fixedDraws {
    static inline int value = 0;
    static inline long long count = 0;
    static void seed(unsigned) { count = 0; }
    static int next() {
        ++count;
        return value;
    }
    static searchRandom seam(int v) {
        value = v;
        count = 0;
        return {seed, next};
    }
};

// A seeded generator with the range 0..2147483647 that records every draw,
// so two searches can be compared draw by draw.
struct recordedDraws {
    static inline uint64_t state = 0;
    static inline std::vector<int> drawn;
    static void seed(unsigned s) {
        state = s * 0x9E3779B97F4A7C15ull + 1;
        drawn.clear();
    }
    static int next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const int r = static_cast<int>(state >> 33);
        drawn.push_back(r);
        return r;
    }
    static searchRandom seam() { return {seed, next}; }
};

// Sets a board up from FEN for a search at the given depth, silent.
inline void setUpSearch(chessBoard &board, const char *fen, unsigned depth) {
    std::string err;
    if (!board.setFen(fen, &err)) fprintf(stderr, "bad FEN in test: %s: %s\n", fen, err.c_str());
    board.setMaxDepth(depth);
    board.setLog(nullptr);
}

// Offers each root move a slot of its own, so a test can read every value.
constexpr unsigned WIDE_TABLE = 64;
