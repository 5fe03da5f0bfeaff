// The search's transposition cache (searchcache.h).
#include "searchcache.h"

#include <algorithm>
#include <iterator>

#include "cachememory.h"
#include "sharedword.h"

namespace {

// Entry layout: four words, written and read one by one (relaxed atomics):
//
//   word | bits  | holds
//   -----+-------+--------------------------------------------------
//   0    | 0-63  | the key XOR words 1 to 3: a torn or foreign entry
//        |       | reads as a miss
//   1    | 0-63  | moves considered in the subtree
//   2    | 0-63  | tie draws made in the subtree
//   3    | 0-31  | the subtree's value (two's complement)
//        | 32-39 | the generation (search) that stored it
//        | 40    | a move of the subtree's root takes a king
//        | 41    | the subtree's line is its own
//        | 42    | the entry is used
constexpr int WORDS = 4;
constexpr unsigned GENERATION_SHIFT = 32;
constexpr uint64_t GENERATION_MASK = 0xFF;
constexpr uint64_t KING_TAKEN_BIT = uint64_t{1} << 40;
constexpr uint64_t OWN_LINE_BIT = uint64_t{1} << 41;
constexpr uint64_t USED_BIT = uint64_t{1} << 42;

struct entryWords {
    uint64_t check;
    uint64_t considered;
    uint64_t draws;
    uint64_t flags;
};

// The table is shared by threads: each word is read and written whole.
entryWords read(const uint64_t *e) {
    return {loadSharedWord(e[0]), loadSharedWord(e[1]), loadSharedWord(e[2]), loadSharedWord(e[3])};
}
void write(uint64_t *e, const entryWords &w) {
    storeSharedWord(e[0], w.check);
    storeSharedWord(e[1], w.considered);
    storeSharedWord(e[2], w.draws);
    storeSharedWord(e[3], w.flags);
}
bool used(const entryWords &w) { return (w.flags & USED_BIT) != 0; }
bool holds(const entryWords &w, uint64_t key) { return used(w) && (w.check ^ w.considered ^ w.draws ^ w.flags) == key; }
unsigned generationOf(const entryWords &w) {
    return static_cast<unsigned>(w.flags >> GENERATION_SHIFT & GENERATION_MASK);
}

entryWords pack(uint64_t key, const cachedNode &node, uint8_t generation) {
    entryWords w{0, node.considered, node.draws,
                 static_cast<uint32_t>(node.value) | static_cast<uint64_t>(generation) << GENERATION_SHIFT |
                     (node.kingTaken ? KING_TAKEN_BIT : 0) | (node.ownLine ? OWN_LINE_BIT : 0) | USED_BIT};
    w.check = key ^ w.considered ^ w.draws ^ w.flags;
    return w;
}
cachedNode unpack(const entryWords &w) {
    return {static_cast<int>(static_cast<uint32_t>(w.flags)), w.considered, w.draws, (w.flags & KING_TAKEN_BIT) != 0,
            (w.flags & OWN_LINE_BIT) != 0};
}

// Default sizes (32 bytes an entry): 128 KB up to depth 4, then 8 MB,
// 64 MB, 512 MB at depth 7 and 768 MB beyond, so that the whole engine
// stays under 1 GB. The last ply's table has no default size: a lookup
// that misses the processor's caches costs more than searching the node
// again, and a table small enough to stay in them finds too few (Queen's
// Gambit at depth 6 on two cores: 23 % of last-ply nodes found with 64 K
// entries, 35 % with 1 M, and 7 % and 15 % more CPU time than without a
// table; `murtlex-tool --cache-stats --last-ply N think` repeats it).
constexpr unsigned SMALL_DEPTH = 4;
constexpr size_t SMALL_ENTRIES = size_t{1} << 12;
constexpr size_t ENTRIES_BY_DEPTH[] = {size_t{1} << 18, size_t{1} << 21, size_t{1} << 24};
constexpr size_t MAX_ENTRIES = size_t{3} << 23;
constexpr unsigned MEGABYTE_SHIFT = 20;
static_assert(MAX_ENTRIES * WORDS * sizeof(uint64_t) <= size_t{768} << MEGABYTE_SHIFT);

searchCacheSettings settings;

} // namespace

void setSearchCacheSettings(const searchCacheSettings &s) { settings = s; }
const searchCacheSettings &getSearchCacheSettings() { return settings; }

size_t cacheEntriesForDepth(unsigned maxDepth) {
    if (maxDepth <= SMALL_DEPTH) return SMALL_ENTRIES;
    const size_t index = maxDepth - SMALL_DEPTH - 1;
    return index < std::size(ENTRIES_BY_DEPTH) ? ENTRIES_BY_DEPTH[index] : MAX_ENTRIES;
}

size_t cacheMegabytesAtMost() { return MAX_ENTRIES * WORDS * sizeof(uint64_t) >> MEGABYTE_SHIFT; }

searchCache::~searchCache() { release(); }

void searchCache::release() {
    releaseCacheMemory(words, buckets * BUCKET * WORDS * sizeof(uint64_t));
    words = nullptr;
    buckets = 0;
}

void searchCache::allocate(size_t entryCount, bool exact, size_t maxEntries) {
    // A cap (at least one bucket) holds whatever the depth asks for, and a
    // larger table of earlier searches gives way to it.
    const size_t mostBuckets = maxEntries > 0 ? std::max<size_t>(1, maxEntries / BUCKET) : SIZE_MAX;
    const size_t wanted = std::min((entryCount + BUCKET - 1) / BUCKET, mostBuckets);
    if (words && (exact ? wanted == buckets : wanted <= buckets) && exact == exactSize && buckets <= mostBuckets)
        return;
    release();
    words = static_cast<uint64_t *>(allocateCacheMemory(wanted * BUCKET * WORDS * sizeof(uint64_t)));
    if (!words) return; // no table: every probe misses
    buckets = wanted;
    exactSize = exact;
}

void searchCache::prepare(unsigned maxDepth) {
    // 1. The sizes by depth, or as set.
    const bool exact = settings.entries != 0;
    const size_t entryCount = exact ? settings.entries : cacheEntriesForDepth(maxDepth);
    size_t lastPlyCount = settings.lastPlyEntries;
    // 2. A cap shared in proportion to what each would take.
    size_t maxEntries = 0;
    if (settings.maxMegabytes != 0) {
        const double bytes = static_cast<double>(entryCount) * static_cast<double>(WORDS * sizeof(uint64_t));
        const double lastPlyBytes = static_cast<double>(lastPlyCount) * lastPlyTable::ENTRY_BYTES;
        const double share = std::min(1.0, static_cast<double>(settings.maxMegabytes << MEGABYTE_SHIFT) /
                                               std::max(1.0, bytes + lastPlyBytes));
        maxEntries = static_cast<size_t>(static_cast<double>(entryCount) * share);
        lastPlyCount = static_cast<size_t>(static_cast<double>(lastPlyCount) * share);
    }
    allocate(entryCount, exact, maxEntries);
    lastPlies.resize(lastPlyCount);
    ++generation;
    last = {};
}

void searchCache::count(const searchCacheStats &search) {
    const std::lock_guard<std::mutex> lock(counting);
    last.probes += search.probes;
    last.hits += search.hits;
    last.rebuilt += search.rebuilt;
    last.lastPlyProbes += search.lastPlyProbes;
    last.lastPlyHits += search.lastPlyHits;
}

namespace {

size_t bucketOf(uint64_t key, size_t buckets) {
    return static_cast<size_t>((static_cast<unsigned __int128>(key) * buckets) >> 64);
}

} // namespace

void searchCache::prefetch(uint64_t key) const {
    if (!words) return;
    const uint64_t *bucket = words + bucketOf(key, buckets) * BUCKET * WORDS;
    constexpr size_t LINE_WORDS = 64 / sizeof(uint64_t);
    for (size_t w = 0; w < BUCKET * WORDS; w += LINE_WORDS) __builtin_prefetch(bucket + w);
}

bool searchCache::probe(uint64_t key, cachedNode &out) const {
    if (!words) return false;
    const uint64_t *bucket = words + bucketOf(key, buckets) * BUCKET * WORDS;
    for (int i = 0; i < BUCKET; ++i) {
        const entryWords w = read(bucket + i * WORDS);
        if (!holds(w, key)) continue;
        out = unpack(w);
        return true;
    }
    return false;
}

// Replaces, in order of preference: the same key, an entry of an earlier
// search (the smallest), the entry with the smallest subtree.
void searchCache::store(uint64_t key, const cachedNode &node) {
    if (!words) return;
    uint64_t *bucket = words + bucketOf(key, buckets) * BUCKET * WORDS;
    int victim = 0;
    bool victimOld = false;
    uint64_t victimCount = ~uint64_t{0};
    for (int i = 0; i < BUCKET; ++i) {
        const entryWords w = read(bucket + i * WORDS);
        if (holds(w, key)) {
            victim = i;
            break;
        }
        const bool old = !used(w) || generationOf(w) != generation;
        const uint64_t count = used(w) ? w.considered : 0;
        if ((old && !victimOld) || (old == victimOld && count < victimCount)) {
            victim = i;
            victimOld = old;
            victimCount = count;
        }
    }
    write(bucket + victim * WORDS, pack(key, node, generation));
}

unsigned searchCache::permilleUsed() const {
    constexpr size_t SAMPLE = 1000;
    const size_t sampled = std::min(SAMPLE, entries());
    if (sampled == 0) return 0;
    size_t inUse = 0;
    for (size_t i = 0; i < sampled; ++i)
        if (used(read(words + i * WORDS))) ++inUse;
    return static_cast<unsigned>(inUse * SAMPLE / sampled);
}

searchCache &theSearchCache() {
    static searchCache cache;
    return cache;
}
