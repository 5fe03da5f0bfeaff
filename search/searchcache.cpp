// The search's transposition cache (searchcache.h).
#include "searchcache.h"

#include <algorithm>
#include <iterator>

#include "cachememory.h"

namespace {

// Random words for the key, fixed at compile time.
constexpr uint64_t splitMix(uint64_t &s) {
    // Adding an odd constant steps s through all 64-bit values before it repeats, and the mixing
    // below is reversible, so no two draws give the same word.
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr int PIECE_TYPES = BKING + 1;

// One word for each fact that tells two nodes apart. A key is the XOR of the words that apply, so
// their order does not matter.
struct keyWords {
    uint64_t square[SEARCH_PIECES][NUM_SQUARES];
    uint64_t type[SEARCH_PIECES][PIECE_TYPES];
    uint64_t unmoved[SEARCH_PIECES];
    uint64_t enPassant[NUM_SQUARES];
    uint64_t ply[MAX_LINE];
    uint64_t maxDepth[MAX_LINE];
    uint64_t whiteToMove;
    uint64_t engineWhite;
    uint64_t mateAware;
    uint64_t jail;
};

// The state s runs on from field to field, so every word depends on the order of the draws.
constexpr keyWords buildKeyWords() {
    keyWords k{};
    uint64_t s = 0x4D75727446C6578ull;
    for (auto &piece : k.square)
        for (uint64_t &w : piece) w = splitMix(s);
    for (auto &piece : k.type)
        for (uint64_t &w : piece) w = splitMix(s);
    for (uint64_t &w : k.unmoved) w = splitMix(s);
    for (uint64_t &w : k.enPassant) w = splitMix(s);
    for (uint64_t &w : k.ply) w = splitMix(s);
    for (uint64_t &w : k.maxDepth) w = splitMix(s);
    k.whiteToMove = splitMix(s);
    k.engineWhite = splitMix(s);
    k.jail = splitMix(s);
    k.mateAware = splitMix(s);
    return k;
}

constexpr keyWords KEYS = buildKeyWords();

// A jail mask spread over the whole word.
uint64_t mixJail(uint32_t jail) {
    // The + 1 keeps an empty jail (0) from multiplying to 0: it yields KEYS.jail itself, folded.
    uint64_t z = (jail + 1) * KEYS.jail;
    return z ^ (z >> 29);
}

// Entry layout: the key mixed with the rest, the count, the draws, and the
// value with the generation and flags.
constexpr int WORDS = 4;
// The low 32 bits hold the value, bits 32-39 the generation and bits 40-42 the flags.
constexpr unsigned GENERATION_SHIFT = 32;
constexpr uint64_t KING_TAKEN_BIT = uint64_t{1} << 40;
constexpr uint64_t OWN_LINE_BIT = uint64_t{1} << 41;
constexpr uint64_t USED_BIT = uint64_t{1} << 42;
constexpr uint64_t GENERATION_MASK = 0xFF;
// Default sizes (32 bytes an entry): 128 KB up to depth 4, then 8 MB,
// 64 MB, 512 MB at depth 7 and 768 MB beyond, so that the whole engine
// stays under 1 GB.
constexpr unsigned SMALL_DEPTH = 4;
constexpr size_t SMALL_ENTRIES = size_t{1} << 12;
constexpr size_t ENTRIES_BY_DEPTH[] = {size_t{1} << 18, size_t{1} << 21, size_t{1} << 24};
constexpr size_t MAX_ENTRIES = size_t{3} << 23;
constexpr unsigned MEGABYTE_SHIFT = 20;
static_assert(MAX_ENTRIES * WORDS * sizeof(uint64_t) <= size_t{768} << MEGABYTE_SHIFT);

searchCacheSettings settings;

// Relaxed order makes each word whole but not the entry: four loads may mix words of two stores.
// The XOR test in probe and store catches that.
uint64_t load(const uint64_t &w) { return std::atomic_ref<const uint64_t>(w).load(std::memory_order_relaxed); }
void save(uint64_t &w, uint64_t v) { std::atomic_ref<uint64_t>(w).store(v, std::memory_order_relaxed); }

} // namespace

void setSearchCacheSettings(const searchCacheSettings &s) { settings = s; }
const searchCacheSettings &getSearchCacheSettings() { return settings; }

size_t cacheEntriesForDepth(unsigned maxDepth) {
    if (maxDepth <= SMALL_DEPTH) return SMALL_ENTRIES;
    // Depth 5 gives index 0 and depth 7 index 2; depth 8 gives 3, past the table, and so
    // MAX_ENTRIES.
    const size_t index = maxDepth - SMALL_DEPTH - 1;
    return index < std::size(ENTRIES_BY_DEPTH) ? ENTRIES_BY_DEPTH[index] : MAX_ENTRIES;
}

size_t cacheMegabytesAtMost() { return MAX_ENTRIES * WORDS * sizeof(uint64_t) >> MEGABYTE_SHIFT; }

searchCache::~searchCache() { release(); }

void searchCache::release() {
    // The size is worked out from buckets, so this call must come before buckets is cleared.
    releaseCacheMemory(words, buckets * BUCKET * WORDS * sizeof(uint64_t));
    words = nullptr;
    buckets = 0;
}

void searchCache::allocate(size_t entryCount, bool exact, size_t maxEntries) {
    // A cap (at least one bucket) holds whatever the depth asks for, and a
    // larger table of earlier searches gives way to it.
    const size_t mostBuckets = maxEntries > 0 ? std::max<size_t>(1, maxEntries / BUCKET) : SIZE_MAX;
    // Rounds up to whole buckets, so a request smaller than one bucket still gets one.
    const size_t wanted = std::min((entryCount + BUCKET - 1) / BUCKET, mostBuckets);
    // A depth-sized table is kept when it is larger than needed, which saves its entries for the
    // next search; an exact size must match.
    if (words && (exact ? wanted == buckets : wanted <= buckets) && exact == exactSize && buckets <= mostBuckets)
        return;
    // The old table goes first, so the two are never held at once. If the allocation then fails,
    // buckets stays 0.
    release();
    words = static_cast<uint64_t *>(allocateCacheMemory(wanted * BUCKET * WORDS * sizeof(uint64_t)));
    if (!words) return; // no table: every probe misses
    buckets = wanted;
    exactSize = exact;
}

void searchCache::prepare(unsigned maxDepth) {
    const bool exact = settings.entries != 0;
    // Megabytes to 32-byte entries: 1 MB allows 32768. A setting of 0 gives 0, which allocate
    // takes as no cap.
    const size_t maxEntries = (settings.maxMegabytes << MEGABYTE_SHIFT) / (WORDS * sizeof(uint64_t));
    allocate(exact ? settings.entries : cacheEntriesForDepth(maxDepth), exact, maxEntries);
    // Entries of earlier searches now count as old in store, yet probe ignores the generation and
    // still finds them.
    ++generation;
    last = {};
}

void searchCache::count(const searchCacheStats &main, const searchCacheStats &rebuilding) {
    last.probes += main.probes + rebuilding.probes;
    last.hits += main.hits + rebuilding.hits;
    // Only the main count of rebuilt is added, while probes and hits take both.
    last.rebuilt += main.rebuilt;
}

namespace {

size_t bucketOf(uint64_t key, size_t buckets) {
    // Scales the key to 0..buckets-1 by the high half of the product, so the count need not be a
    // power of two: key 2^63 with 6 buckets gives 3.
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
        const uint64_t *e = bucket + i * WORDS;
        const uint64_t w1 = load(e[1]), w2 = load(e[2]), w3 = load(e[3]);
        // The first word was stored XORed with the other three, so undoing that yields the key
        // only if all four belong together. An entry torn by a concurrent store fails here,
        // barring a chance match, and reads as a miss.
        if (!(w3 & USED_BIT) || (load(e[0]) ^ w1 ^ w2 ^ w3) != key) continue;
        out.value = static_cast<int>(static_cast<uint32_t>(w3));
        out.considered = w1;
        out.draws = w2;
        out.kingTaken = (w3 & KING_TAKEN_BIT) != 0;
        out.ownLine = (w3 & OWN_LINE_BIT) != 0;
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
        uint64_t *e = bucket + i * WORDS;
        const uint64_t w1 = load(e[1]), w2 = load(e[2]), w3 = load(e[3]);
        if ((w3 & USED_BIT) && (load(e[0]) ^ w1 ^ w2 ^ w3) == key) {
            victim = i;
            break;
        }
        // An unused entry counts as old with a count of 0, so no used entry is preferred to it.
        const bool old = !(w3 & USED_BIT) || (w3 >> GENERATION_SHIFT & GENERATION_MASK) != generation;
        const uint64_t count = (w3 & USED_BIT) ? w1 : 0;
        // Any old entry beats a current one, and counts decide only between equals. With 50
        // (current), 900 (old) and 20 (old), the victim moves from the first to the second to the
        // third.
        if ((old && !victimOld) || (old == victimOld && count < victimCount)) {
            victim = i;
            victimOld = old;
            victimCount = count;
        }
    }
    const uint64_t w1 = node.considered, w2 = node.draws;
    // The cast to uint32_t stops a negative value from sign-extending over the generation and
    // flags; probe casts back through it.
    const uint64_t w3 = static_cast<uint32_t>(node.value) | static_cast<uint64_t>(generation) << GENERATION_SHIFT |
                        (node.kingTaken ? KING_TAKEN_BIT : 0) | (node.ownLine ? OWN_LINE_BIT : 0) | USED_BIT;
    uint64_t *e = bucket + victim * WORDS;
    save(e[0], key ^ w1 ^ w2 ^ w3);
    save(e[1], w1);
    save(e[2], w2);
    save(e[3], w3);
}

unsigned searchCache::permilleUsed() const {
    constexpr size_t SAMPLE = 1000;
    const size_t sampled = std::min(SAMPLE, entries());
    if (sampled == 0) return 0;
    size_t used = 0;
    // Keys spread evenly over the buckets, so the first 1000 entries stand for the whole table. A
    // smaller table is counted in full.
    for (size_t i = 0; i < sampled; ++i)
        if (load(words[i * WORDS + WORDS - 1]) & USED_BIT) ++used;
    return static_cast<unsigned>(used * SAMPLE / sampled);
}

searchCache &theSearchCache() {
    // Built on the first call, once even if threads race for it.
    static searchCache cache;
    return cache;
}

uint64_t positionKey(const searchPosition &pos, unsigned ply, unsigned maxDepth, bool whiteToMove, bool engineWhite,
                     bool mateAware) {
    // ply and maxDepth index the word tables directly, so both must be below MAX_LINE.
    uint64_t key = KEYS.ply[ply] ^ KEYS.maxDepth[maxDepth] ^ (whiteToMove ? KEYS.whiteToMove : 0) ^
                   (engineWhite ? KEYS.engineWhite : 0) ^ (mateAware ? KEYS.mateAware : 0) ^ mixJail(pos.jail);
    for (int id = 0; id < SEARCH_PIECES; ++id) {
        if (!pos.alive[id]) continue;
        // The type needs its own word because a promoted pawn keeps its number.
        key ^= KEYS.square[id][pos.pos[id]] ^ KEYS.type[id][pos.type[id]];
        // Castling depends on whether king and rook have moved, which the squares alone do not
        // show.
        if (pos.moves[id] == 0) key ^= KEYS.unmoved[id];
        // The pawn that moved last may be taken en passant when an enemy
        // pawn stands beside it.
        const unsigned t = pos.type[id];
        if ((t == WPAWN || t == BPAWN) && pos.moves[id] == 1 && pos.firstPly[id] == pos.ply) {
            const int s = pos.pos[id], f = s % searchTables::EDGE;
            const unsigned enemyPawn = t == WPAWN ? BPAWN : WPAWN;
            auto enemyAt = [&](int at) { return pos.square[at] != NO_PIECE && pos.type[pos.square[at]] == enemyPawn; };
            // The file tests keep a neighbour from wrapping to another rank: beside square 31
            // (file 7), square 32 is on the next rank.
            if ((f > 0 && enemyAt(s - 1)) || (f < searchTables::EDGE - 1 && enemyAt(s + 1))) key ^= KEYS.enPassant[s];
        }
    }
    return key;
}
