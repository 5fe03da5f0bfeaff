// SplitMix64: a small generator whose numbers are the same with every
// compiler and C++ library (the standard distributions are not). The keys
// of positions, the book's weighted choice and the table's context words
// are drawn from it.
#pragma once

#include <cstdint>

namespace splitMix {

constexpr uint64_t STEP = 0x9E3779B97F4A7C15ull;
constexpr uint64_t MULTIPLIER_1 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t MULTIPLIER_2 = 0x94D049BB133111EBull;
constexpr unsigned SHIFTS[] = {30, 27, 31};

// The mixed word of a state.
constexpr uint64_t mix(uint64_t z) {
    z = (z ^ (z >> SHIFTS[0])) * MULTIPLIER_1;
    z = (z ^ (z >> SHIFTS[1])) * MULTIPLIER_2;
    return z ^ (z >> SHIFTS[2]);
}

// Advances the state and returns the next number.
constexpr uint64_t next(uint64_t &state) { return mix(state += STEP); }

} // namespace splitMix
