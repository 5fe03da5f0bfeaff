// One entry of a polyglot book: 16 bytes, every field big-endian. The
// entries are sorted by key; the moves of a position are its entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace polyglot {

constexpr size_t ENTRY_BYTES = 16;

struct entry {
    uint64_t key;
    uint16_t move;   // see bookmove.h
    uint16_t weight; // 0: never played
    uint32_t learn;  // left to the book's makers
};

// The entry in the ENTRY_BYTES bytes given.
entry readEntry(const unsigned char *bytes);

} // namespace polyglot
