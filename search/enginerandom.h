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

inline void seed(unsigned s) { state = advance(s); }
inline int next() {
    state = advance(state);
    return output(state);
}

} // namespace engineRandom
