/*
 * Decodes a book record by slicing its bytes at fixed offsets, each field running up to the next
 * offset and the last one up to ENTRY_BYTES.
 */
#include "bookentry.h"

namespace polyglot {

namespace {

constexpr size_t KEY_AT = 0;
constexpr size_t MOVE_AT = 8;
constexpr size_t WEIGHT_AT = 10;
constexpr size_t LEARN_AT = 12;
constexpr unsigned BYTE_BITS = 8;

// The big-endian number in the given bytes.
uint64_t bigEndian(const unsigned char *bytes, size_t count) {
    uint64_t value = 0;
    // Bytes 0x12 0x34 give 0x12, then 0x1200 | 0x34 = 0x1234, whatever the host's byte order.
    for (size_t i = 0; i < count; ++i) value = (value << BYTE_BITS) | bytes[i];
    return value;
}

} // namespace

entry readEntry(const unsigned char *bytes) {
    return {bigEndian(bytes + KEY_AT, MOVE_AT - KEY_AT),
            static_cast<uint16_t>(bigEndian(bytes + MOVE_AT, WEIGHT_AT - MOVE_AT)),
            static_cast<uint16_t>(bigEndian(bytes + WEIGHT_AT, LEARN_AT - WEIGHT_AT)),
            static_cast<uint32_t>(bigEndian(bytes + LEARN_AT, ENTRY_BYTES - LEARN_AT))};
}

} // namespace polyglot
