#include "transposition.h"

#include <algorithm>

#include "cachememory.h"

namespace {
constexpr size_t BYTES_PER_MEGABYTE = size_t{1} << 20;
constexpr size_t PERMILLE_SAMPLE = 1000;
// Tables up to the default size are left to their first writes (some tens
// of milliseconds in all); larger ones are made present a piece at a time
// (a stop waits for at most one piece).
constexpr size_t PREFAULT_ABOVE_BYTES = transpositionTable::DEFAULT_MEGABYTES * BYTES_PER_MEGABYTE;
constexpr size_t PREFAULT_PIECE_BYTES = 16 * BYTES_PER_MEGABYTE;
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
    stopPrefault();
    releaseCacheMemory(words, buckets * BUCKET * ENTRY_BYTES);
    words = nullptr;
    buckets = 0;
}

bool transpositionTable::allocate(size_t count) {
    // Zeroed pages from the system, which an empty entry is: nothing is
    // written. A page costs memory once a search stores into it, or once
    // the prefault makes a large table's pages present in idle time.
    words = static_cast<uint64_t *>(allocateCacheMemory(count * BUCKET * ENTRY_BYTES));
    if (words == nullptr) return false;
    buckets = count;
    startPrefault();
    return true;
}

void transpositionTable::startPrefault() {
    const size_t bytes = buckets * BUCKET * ENTRY_BYTES;
    if (bytes <= PREFAULT_ABOVE_BYTES) return;
    prefaultStopped.store(false, std::memory_order_relaxed);
    // The thread touches no member but the flag: the block and its size
    // are its own copies, and the memory's contents are never read nor
    // written by it.
    prefaulter = std::thread([this, block = static_cast<void *>(words), bytes] {
        // Idle time only: a search running meanwhile, or another program,
        // goes first.
        yieldToEveryThread();
        for (size_t at = 0; at < bytes && !prefaultStopped.load(std::memory_order_relaxed); at += PREFAULT_PIECE_BYTES)
            if (!prefaultCacheMemory(block, at, std::min(PREFAULT_PIECE_BYTES, bytes - at))) return;
    });
}

void transpositionTable::stopPrefault() {
    if (!prefaulter.joinable()) return;
    prefaultStopped.store(true, std::memory_order_relaxed);
    prefaulter.join();
}

void transpositionTable::clear() {
    // Writing the table empty took as long as the memory is large (half a
    // minute for 16 GB, every page made resident). A new generation costs
    // nothing. Only when the count comes round, so that no entry of 65,536
    // clears ago could count again, is the memory taken anew: fresh zero
    // pages, nothing written either.
    if (++generation != 0) return;
    resize(sizeMegabytes);
}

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
        if (e.key == key || !live(e)) {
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
    if (e.key == key && live(e) && depth < e.depth && kind != bound::exact) {
        if (move != NO_TABLE_MOVE) e.move = move;
        e.age = age;
        write(bucket + slot * WORDS, e);
        return;
    }
    if (move == NO_TABLE_MOVE && e.key == key && live(e)) move = e.move;
    e.key = key;
    e.value = value;
    e.move = move;
    e.depth = static_cast<uint8_t>(depth);
    e.scale = static_cast<uint8_t>(scale);
    e.kind = kind;
    e.age = age;
    e.generation = generation;
    write(bucket + slot * WORDS, e);
}

unsigned transpositionTable::permilleUsed() const {
    const size_t sample = std::min(PERMILLE_SAMPLE, buckets * BUCKET);
    size_t used = 0;
    for (size_t i = 0; i < sample; ++i) {
        tableEntry e;
        read(words + i * WORDS, e);
        used += live(e) && e.age == age;
    }
    return sample == 0 ? 0 : static_cast<unsigned>(used * PERMILLE_SAMPLE / sample);
}
