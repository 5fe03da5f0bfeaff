// The game search's transposition table: for positions searched before,
// the value found with its bound, how deep it was searched, on what scale
// it was summed, and the best move, which orders the moves of the same
// position wherever it is met again.
//
// Under Exact a line's value is a sum of scores over its plies, so a value
// is only comparable with values of the same number of plies (its scale);
// by default the scale is 0 and mates are kept relative to their node. The
// search decides when a stored value may end a node (node.cpp, exact.cpp),
// and uses the move anywhere.
//
// The search's threads share it without a lock: an entry is three words,
// each read and written whole (sharedword.h), the first the key mixed with
// the other two, so that an entry torn by two threads writing it at once,
// or another position's, reads as a miss.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "sharedword.h"

enum class bound : uint8_t { none, upper, lower, exact };

// A move as the table keeps it: source square and the generator's entry.
using packedSquares = uint16_t;
constexpr packedSquares NO_TABLE_MOVE = 0;

// An entry as probe reads it and store takes it.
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

class transpositionTable {
public:
    static constexpr size_t DEFAULT_MEGABYTES = 32;
    static constexpr size_t MAX_MEGABYTES = 16384;
    static constexpr size_t BUCKET = 4;
    static constexpr size_t WORDS = 3;
    static constexpr size_t ENTRY_BYTES = WORDS * sizeof(uint64_t);

    explicit transpositionTable(size_t megabytes = DEFAULT_MEGABYTES) { resize(megabytes); }
    ~transpositionTable() { release(); }
    transpositionTable(const transpositionTable &) = delete;
    transpositionTable &operator=(const transpositionTable &) = delete;

    // Empties the table and gives it this many megabytes (at least one
    // bucket); false when the memory is not there, and the table is then
    // empty at its old size. The old table is freed first, so that the two
    // are never held at once. Not while a search runs (nor clear).
    bool resize(size_t megabytes);
    size_t megabytes() const { return sizeMegabytes; }
    // Empties the table without writing it: the entries stored before
    // count as empty from now on, exactly as zeroed ones would, so a search
    // finds the same as in a table just made. The memory stays the
    // process's, as it was.
    void clear();
    // A new search: older entries give way first. Before its threads start.
    void newSearch() { age = static_cast<uint8_t>(age + 1); }

    // The entry of this key into out; false when there is none. From any
    // search thread.
    bool probe(uint64_t key, tableEntry &out) const {
        const uint64_t *bucket = bucketFor(key);
        for (size_t i = 0; i < BUCKET; ++i) {
            read(bucket + i * WORDS, out);
            if (out.key == key && live(out)) return true;
        }
        return false;
    }
    void store(uint64_t key, int value, bound kind, unsigned depth, unsigned scale, packedSquares move);

    // Thousandths of a sample of the table in use by this search.
    unsigned permilleUsed() const;

private:
    // Entry layout, three words:
    //
    //   word | bits  | holds
    //   -----+-------+------------------------------------------
    //   0    | 0-63  | the key XOR words 1 and 2
    //   1    | 0-31  | the value (two's complement)
    //        | 32-47 | the move
    //        | 48-55 | the depth
    //        | 56-63 | the scale
    //   2    | 0-7   | the bound (0: an empty entry)
    //        | 8-15  | the age
    //        | 16-31 | the generation (clears of the table before it)
    //
    // Zeroed memory is the empty entry, of any generation.
    static constexpr unsigned MOVE_SHIFT = 32, DEPTH_SHIFT = 48, SCALE_SHIFT = 56, AGE_SHIFT = 8, GENERATION_SHIFT = 16;
    static constexpr uint64_t BYTE = 0xFF;
    static constexpr uint64_t HALF_WORD = 0xFFFF;

    // The entry at these words, decoded (a torn one with a key that
    // matches nothing asked for).
    static void read(const uint64_t *words, tableEntry &out) {
        const uint64_t check = loadSharedWord(words[0]), data = loadSharedWord(words[1]),
                       meta = loadSharedWord(words[2]);
        out.key = check ^ data ^ meta;
        out.value = static_cast<int32_t>(static_cast<uint32_t>(data));
        out.move = static_cast<packedSquares>(data >> MOVE_SHIFT);
        out.depth = static_cast<uint8_t>(data >> DEPTH_SHIFT & BYTE);
        out.scale = static_cast<uint8_t>(data >> SCALE_SHIFT & BYTE);
        out.kind = static_cast<bound>(meta & BYTE);
        out.age = static_cast<uint8_t>(meta >> AGE_SHIFT & BYTE);
        out.generation = static_cast<uint16_t>(meta >> GENERATION_SHIFT & HALF_WORD);
    }
    static void write(uint64_t *words, const tableEntry &e) {
        const uint64_t data = static_cast<uint32_t>(e.value) | static_cast<uint64_t>(e.move) << MOVE_SHIFT |
                              static_cast<uint64_t>(e.depth) << DEPTH_SHIFT |
                              static_cast<uint64_t>(e.scale) << SCALE_SHIFT;
        const uint64_t meta = static_cast<uint64_t>(e.kind) | static_cast<uint64_t>(e.age) << AGE_SHIFT |
                              static_cast<uint64_t>(e.generation) << GENERATION_SHIFT;
        storeSharedWord(words[0], e.key ^ data ^ meta);
        storeSharedWord(words[1], data);
        storeSharedWord(words[2], meta);
    }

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
    uint64_t *bucketFor(uint64_t key) const {
        return words + static_cast<size_t>((key >> 32) * buckets >> 32) * BUCKET * WORDS;
    }
    // Stored since the last clear; any other entry is an empty one.
    bool live(const tableEntry &e) const { return e.kind != bound::none && e.generation == generation; }

    uint64_t *words = nullptr;
    size_t buckets = 0;
    size_t sizeMegabytes = 0;
    uint8_t age = 0;
    uint16_t generation = 0;
    std::thread prefaulter;
    std::atomic<bool> prefaultStopped{false};
};
