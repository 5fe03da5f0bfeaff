// The last ply's transpositions: what a node whose moves all lead to
// leaves gives its parent (its value, the moves it considered, its tie
// draws, whether one of its moves takes a king and whether it has a line
// of its own), for searches that keep no lines. There are many more such
// nodes than others, each cheap to search again, so the table is small
// enough to stay in the processor's caches, and an entry is small: two
// words, the key mixed with the second, so that a torn or foreign entry
// reads as a miss; four to a cache line, fetched before the node's
// siblings look.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sharedword.h"

struct cachedLastPly {
    int value;
    unsigned considered;
    unsigned draws;
    bool kingTaken;
    bool ownLine;
};

class lastPlyTable {
public:
    static constexpr int BUCKET = 4;
    static constexpr size_t ENTRY_BYTES = 16;
    // The most moves (and draws) an entry holds: every piece's full list.
    static constexpr unsigned MAX_MOVES = 1023;

    ~lastPlyTable();
    // Makes the table hold about this many entries (none: no table); an
    // equal size keeps what it holds.
    void resize(size_t entryCount);
    void clear() { release(); }
    size_t entries() const { return buckets * BUCKET; }

    bool probe(uint64_t key, cachedLastPly &out) const;
    void prefetch(uint64_t key) const { __builtin_prefetch(bucketFor(key)); }
    void store(uint64_t key, const cachedLastPly &node);

private:
    uint64_t *words = nullptr;
    size_t buckets = 0;
    void release();

    // Entry layout: two words, written and read one by one (relaxed
    // atomics):
    //
    //   word | bits  | holds
    //   -----+-------+--------------------------------------------------
    //   0    | 0-63  | the key XOR word 1
    //   1    | 0-31  | the node's value (two's complement)
    //        | 32-41 | moves considered
    //        | 42-51 | tie draws
    //        | 52    | a move of the node takes a king
    //        | 53    | its line is its own
    //        | 54    | the entry is used
    static constexpr int WORDS = 2;
    static constexpr unsigned COUNT_SHIFT = 32, DRAWS_SHIFT = 42;
    static constexpr uint64_t COUNT_MASK = MAX_MOVES;
    static constexpr uint64_t KING_TAKEN_BIT = uint64_t{1} << 52;
    static constexpr uint64_t OWN_LINE_BIT = uint64_t{1} << 53;
    static constexpr uint64_t USED_BIT = uint64_t{1} << 54;

    static uint64_t load(const uint64_t &w) { return loadSharedWord(w); }
    static void save(uint64_t &w, uint64_t v) { storeSharedWord(w, v); }
    static uint64_t pack(const cachedLastPly &node) {
        return static_cast<uint32_t>(node.value) | static_cast<uint64_t>(node.considered) << COUNT_SHIFT |
               static_cast<uint64_t>(node.draws) << DRAWS_SHIFT | (node.kingTaken ? KING_TAKEN_BIT : 0) |
               (node.ownLine ? OWN_LINE_BIT : 0) | USED_BIT;
    }
    static cachedLastPly unpack(uint64_t data) {
        return {static_cast<int>(static_cast<uint32_t>(data)), static_cast<unsigned>(data >> COUNT_SHIFT & COUNT_MASK),
                static_cast<unsigned>(data >> DRAWS_SHIFT & COUNT_MASK), (data & KING_TAKEN_BIT) != 0,
                (data & OWN_LINE_BIT) != 0};
    }
    // The key's bucket (only called with a table).
    uint64_t *bucketFor(uint64_t key) const {
        const size_t b = static_cast<size_t>((static_cast<unsigned __int128>(key) * buckets) >> 64);
        return words + b * BUCKET * WORDS;
    }
};

inline bool lastPlyTable::probe(uint64_t key, cachedLastPly &out) const {
    const uint64_t *bucket = bucketFor(key);
    for (int i = 0; i < BUCKET; ++i) {
        const uint64_t check = load(bucket[i * WORDS]), data = load(bucket[i * WORDS + 1]);
        if ((data & USED_BIT) && (check ^ data) == key) {
            out = unpack(data);
            return true;
        }
    }
    return false;
}

// Replaces the same key, else an unused entry, else one the key's low bits
// choose: all entries are alike, and a fixed choice keeps the bucket's
// other entries.
inline void lastPlyTable::store(uint64_t key, const cachedLastPly &node) {
    uint64_t *bucket = bucketFor(key);
    int victim = static_cast<int>(key & (BUCKET - 1));
    for (int i = 0; i < BUCKET; ++i) {
        const uint64_t check = load(bucket[i * WORDS]), data = load(bucket[i * WORDS + 1]);
        if (!(data & USED_BIT) || (check ^ data) == key) {
            victim = i;
            break;
        }
    }
    const uint64_t data = pack(node);
    save(bucket[victim * WORDS], key ^ data);
    save(bucket[victim * WORDS + 1], data);
}
