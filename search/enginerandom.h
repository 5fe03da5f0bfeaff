// The engine's tie-break generator: a 64-bit linear congruential generator
// whose top 31 bits give the range 0..2147483647 the tie rule assumes. The
// C library's rand() takes a lock on every call; this one is inline, and
// the fast search runs it in a register.
#pragma once

#include <cstdint>

#include "chessboard.h"
#include "searchrules.h"

extern const searchRandom ENGINE_RANDOM;

namespace engineRandom {

constexpr uint64_t MULTIPLIER = 6364136223846793005ull;
constexpr uint64_t INCREMENT = 1442695040888963407ull;
constexpr unsigned OUTPUT_SHIFT = 33;

inline uint64_t state = 0;

inline uint64_t advance(uint64_t s) { return s * MULTIPLIER + INCREMENT; }
inline int output(uint64_t s) { return static_cast<int>(s >> OUTPUT_SHIFT); }

// The tie rule read straight off a state: the output is at most the
// takeover limit exactly when the state is below this.
constexpr uint64_t LATER_WINS_BELOW = static_cast<uint64_t>(TIE_TAKEOVER_LIMIT + 1) << OUTPUT_SHIFT;
inline bool laterMoveWins(uint64_t s) { return s < LATER_WINS_BELOW; }

// Jumping ahead: k steps take a state s to JUMP[k].multiplier * s +
// JUMP[k].increment, so a run of draws can be read in any order.
constexpr int MAX_JUMP = 512;
struct jump {
    uint64_t multiplier;
    uint64_t increment;
};
struct jumpTable {
    jump step[MAX_JUMP + 1];
};
constexpr jumpTable buildJumps() {
    jumpTable t{};
    t.step[0] = {1, 0};
    for (int k = 1; k <= MAX_JUMP; ++k)
        t.step[k] = {t.step[k - 1].multiplier * MULTIPLIER, t.step[k - 1].increment * MULTIPLIER + INCREMENT};
    return t;
}
inline constexpr jumpTable JUMPS = buildJumps();
inline uint64_t advance(uint64_t s, int k) { return JUMPS.step[k].multiplier * s + JUMPS.step[k].increment; }

// Jumps by any count, from the jumps by each power of two: a cached
// subtree's draws are skipped in at most 64 steps.
constexpr int COUNT_BITS = 64;
struct powerJumps {
    jump byPower[COUNT_BITS];
};
constexpr powerJumps buildPowerJumps() {
    powerJumps t{};
    t.byPower[0] = {MULTIPLIER, INCREMENT};
    for (int i = 1; i < COUNT_BITS; ++i) {
        const jump &h = t.byPower[i - 1];
        t.byPower[i] = {h.multiplier * h.multiplier, h.increment * h.multiplier + h.increment};
    }
    return t;
}
inline constexpr powerJumps POWER_JUMPS = buildPowerJumps();
inline uint64_t advanceBy(uint64_t s, uint64_t count) {
    for (int i = 0; count; ++i, count >>= 1)
        if (count & 1u) s = POWER_JUMPS.byPower[i].multiplier * s + POWER_JUMPS.byPower[i].increment;
    return s;
}

inline void seed(unsigned s) { state = advance(s); }
inline int next() {
    state = advance(state);
    return output(state);
}

} // namespace engineRandom
