// The game search's transposition table: for positions searched before,
// the value found with its bound, how deep it was searched, on what scale
// it was summed, and the best move, which orders the moves of the same
// position wherever it is met again.
//
// A line's value is a sum of scores over its plies, so a value is only
// comparable with values of the same number of plies (its scale); the
// search decides when a stored value may end a node (gamesearch.cpp), and
// uses the move anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

enum class bound : uint8_t { none, upper, lower, exact };

// A move as the table keeps it: source square and the generator's entry.
using packedSquares = uint16_t;
constexpr packedSquares NO_TABLE_MOVE = 0;

struct tableEntry {
    uint64_t key = 0;
    int32_t value = 0;
    packedSquares move = NO_TABLE_MOVE;
    uint8_t depth = 0; // plies searched below the position
    uint8_t scale = 0; // plies the value sums up
    bound kind = bound::none;
    uint8_t age = 0;
    uint16_t generation = 0; // the table's clears before it was stored
};
static_assert(sizeof(tableEntry) == 24);
// The table starts as zeroed memory: all zero must be the empty entry (of
// any generation).
static_assert(static_cast<int>(bound::none) == 0 && NO_TABLE_MOVE == 0);

class transpositionTable {
public:
    static constexpr size_t DEFAULT_MEGABYTES = 32;
    static constexpr size_t MAX_MEGABYTES = 16384;
    static constexpr size_t BUCKET = 4;

    explicit transpositionTable(size_t megabytes = DEFAULT_MEGABYTES) { resize(megabytes); }
    ~transpositionTable() { release(); }
    transpositionTable(const transpositionTable &) = delete;
    transpositionTable &operator=(const transpositionTable &) = delete;

    // Empties the table and gives it this many megabytes (at least one
    // bucket); false when the memory is not there, and the table is then
    // empty at its old size. The old table is freed first, so that the two
    // are never held at once.
    bool resize(size_t megabytes);
    size_t megabytes() const { return sizeMegabytes; }
    // Empties the table without writing it: the entries stored before
    // count as empty from now on, exactly as zeroed ones would, so a search
    // finds the same as in a table just made. The memory stays the
    // process's, as it was.
    void clear();
    // A new search: older entries give way first.
    void newSearch() { age = static_cast<uint8_t>(age + 1); }

    // The entry of this key, or null.
    const tableEntry *probe(uint64_t key) const {
        const tableEntry *bucket = &entries[indexOf(key)];
        for (size_t i = 0; i < BUCKET; ++i)
            if (bucket[i].key == key && live(bucket[i])) return &bucket[i];
        return nullptr;
    }
    void store(uint64_t key, int value, bound kind, unsigned depth, unsigned scale, packedSquares move);

    // Thousandths of a sample of the table in use by this search.
    unsigned permilleUsed() const;

private:
    // count buckets of empty entries; false (and no table) when the memory
    // is not there.
    bool allocate(size_t count);
    void release();
    // A large table's pages are made present on a thread of their own,
    // while the engine waits for its GUI: otherwise the first searches pay
    // for them, each first write into a huge page (2 MB) zeroing all of
    // it, seconds for a table of gigabytes. Stopped (and joined) before
    // the memory goes.
    void startPrefault();
    void stopPrefault();
    size_t indexOf(uint64_t key) const { return static_cast<size_t>((key >> 32) * buckets >> 32) * BUCKET; }
    // Stored since the last clear; any other entry is an empty one.
    bool live(const tableEntry &e) const { return e.kind != bound::none && e.generation == generation; }

    tableEntry *entries = nullptr;
    size_t buckets = 0;
    size_t sizeMegabytes = 0;
    uint8_t age = 0;
    uint16_t generation = 0;
    std::thread prefaulter;
    std::atomic<bool> prefaultStopped{false};
};
