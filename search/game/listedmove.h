// A move as the game search lists it: the piece's number, the generator's
// entry and the victim's number packed in one word, and the sinks the
// position's generator fills with them.
#pragma once

#include <cstdint>

#include "searchposition.h"

// A move as the search lists it: piece, generator entry, victim.
using listedMove = uint32_t;
inline listedMove listed(int id, int entry, int victim) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id)) | static_cast<uint32_t>(entry) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(victim)) << 16;
}
inline int pieceOf(listedMove m) { return static_cast<int8_t>(m & 0xFF); }
inline int entryOf(listedMove m) { return static_cast<int>((m >> 8) & 0xFF); }
inline int victimOf(listedMove m) { return static_cast<int8_t>((m >> 16) & 0xFF); }

// Collects the moves of one piece after another (id: the piece listing).
struct listSink {
    listedMove *out;
    int n = 0;
    int id = NO_PIECE;
    void quiet(int e, bool) { out[n++] = listed(id, e, NO_PIECE); }
    void capture(int e, int v, bool) { out[n++] = listed(id, e, v); }
};

// Whether any move is listed.
struct anySink {
    bool found = false;
    void quiet(int, bool) { found = true; }
    void capture(int, int, bool) { found = true; }
};
