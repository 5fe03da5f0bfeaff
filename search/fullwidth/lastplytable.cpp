// The last ply's transpositions (lastplytable.h): the table's memory.
#include "lastplytable.h"

#include "cachememory.h"

// Allocates and frees the table's block, keeping buckets nonzero only while words is set, so
// entries() is 0 after a failed allocation.
static_assert(lastPlyTable::BUCKET * lastPlyTable::ENTRY_BYTES == 64, "a bucket is one cache line");

lastPlyTable::~lastPlyTable() { release(); }

void lastPlyTable::release() {
    releaseCacheMemory(words, buckets * BUCKET * ENTRY_BYTES);
    words = nullptr;
    buckets = 0;
}

void lastPlyTable::resize(size_t entryCount) {
    // Rounds up to whole buckets: 5 entries need 2, so entries() then gives 8.
    const size_t wanted = (entryCount + BUCKET - 1) / BUCKET;
    if (wanted == buckets) return;
    release();
    if (wanted == 0) return;
    words = static_cast<uint64_t *>(allocateCacheMemory(wanted * BUCKET * ENTRY_BYTES));
    if (words) buckets = wanted;
}
