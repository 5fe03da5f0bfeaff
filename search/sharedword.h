// A 64-bit word of a table that threads share, read and written whole
// without ordering: a table entry's words are checked against each other,
// so a torn or foreign entry is caught by its check word, not by the
// memory model. The compiler's atomic builtins rather than std::atomic_ref,
// which some standard libraries this engine is built with lack.
#pragma once

#include <cstdint>

inline uint64_t loadSharedWord(const uint64_t &w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }

inline void storeSharedWord(uint64_t &w, uint64_t v) { __atomic_store_n(&w, v, __ATOMIC_RELAXED); }
