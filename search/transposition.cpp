#include "transposition.h"

#include <algorithm>
#include <cstring>

#include "cachememory.h"

namespace {
constexpr size_t BYTES_PER_MEGABYTE = size_t{1} << 20;
constexpr size_t PERMILLE_SAMPLE = 1000;
} // namespace

bool transpositionTable::resize(size_t megabytes) {
    megabytes = std::clamp<size_t>(megabytes, 1, MAX_MEGABYTES);
    const size_t count = std::max<size_t>(1, megabytes * BYTES_PER_MEGABYTE / (ENTRY_BYTES * BUCKET));
    // The old table goes first: held beside the new one while it fills,
    // the process would need both sizes at once.
    const size_t oldBuckets = buckets;
    const size_t oldMegabytes = sizeMegabytes;
    release();
    if (allocate(count)) {
        sizeMegabytes = megabytes;
        return true;
    }
    // Not there: the old size again, or the least table there is.
    if (oldBuckets == 0 || !allocate(oldBuckets)) {
        allocate(1);
        sizeMegabytes = 1;
        return false;
    }
    sizeMegabytes = oldMegabytes;
    return false;
}

void transpositionTable::release() {
    releaseCacheMemory(words, buckets * BUCKET * ENTRY_BYTES);
    words = nullptr;
    buckets = 0;
}

bool transpositionTable::allocate(size_t count) {
    // Zeroed pages from the system, which an empty entry is: nothing is
    // written now, and a page costs memory once a search stores into it,
    // so a large table costs nothing at start.
    words = static_cast<uint64_t *>(allocateCacheMemory(count * BUCKET * ENTRY_BYTES));
    if (words == nullptr) return false;
    buckets = count;
    return true;
}

void transpositionTable::clear() { std::memset(static_cast<void *>(words), 0, buckets * BUCKET * ENTRY_BYTES); }

void transpositionTable::store(uint64_t key, int value, bound kind, unsigned depth, unsigned scale,
                               packedSquares move) {
    uint64_t *bucket = bucketFor(key);
    // 1. The entry of the same position, else the one worth least: an
    //    empty one, then one of an older search, then the shallowest.
    tableEntry entries[BUCKET];
    size_t slot = 0;
    for (size_t i = 0; i < BUCKET; ++i) {
        tableEntry &e = entries[i];
        read(bucket + i * WORDS, e);
        if (e.key == key || e.kind == bound::none) {
            slot = i;
            break;
        }
        const tableEntry &chosen = entries[slot];
        const bool older = e.age != age && chosen.age == age;
        const bool shallower = (e.age != age) == (chosen.age != age) && e.depth < chosen.depth;
        if (older || shallower) slot = i;
    }
    tableEntry e = entries[slot];
    // 2. A shallower result of the same position keeps the deeper one's
    //    value, unless it is exact; its move is the newer word.
    if (e.key == key && e.kind != bound::none && depth < e.depth && kind != bound::exact) {
        if (move != NO_TABLE_MOVE) e.move = move;
        e.age = age;
        write(bucket + slot * WORDS, e);
        return;
    }
    if (move == NO_TABLE_MOVE && e.key == key) move = e.move;
    e.key = key;
    e.value = value;
    e.move = move;
    e.depth = static_cast<uint8_t>(depth);
    e.scale = static_cast<uint8_t>(scale);
    e.kind = kind;
    e.age = age;
    write(bucket + slot * WORDS, e);
}

unsigned transpositionTable::permilleUsed() const {
    const size_t sample = std::min(PERMILLE_SAMPLE, buckets * BUCKET);
    size_t used = 0;
    for (size_t i = 0; i < sample; ++i) {
        tableEntry e;
        read(words + i * WORDS, e);
        used += e.kind != bound::none && e.age == age;
    }
    return sample == 0 ? 0 : static_cast<unsigned>(used * PERMILLE_SAMPLE / sample);
}
