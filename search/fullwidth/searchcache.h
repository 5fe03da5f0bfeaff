// The search's transposition cache: what a subtree gives its parent that
// does not depend on the random state (its value, the moves it considered,
// how many tie draws it made, whether a move of its root takes a king, and
// whether its line is its own), keyed by everything that decides those
// (positionkey.h).
//
// The table is allocated once and grows only (unless a cap shrinks it);
// entries of earlier searches stay valid and are replaced first. An entry
// is four words written and read one by one (the layout is in
// searchcache.cpp), the first holding the key mixed with the other three,
// so a torn entry reads as a miss.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "lastplytable.h"

// What the cache keeps for a subtree.
struct cachedNode {
    int value;
    uint64_t considered;
    uint64_t draws;
    bool kingTaken;
    // The subtree's line is its own whatever the random state: the node has
    // a playable move, and every child that may be chosen has a line of its
    // own too. Only such a subtree can stand in for a search that keeps lines.
    bool ownLine;
};

// How much a search used the cache: nodes looked up, found, and lines
// rebuilt for cached subtrees.
struct searchCacheStats {
    uint64_t probes = 0;
    uint64_t hits = 0;
    uint64_t rebuilt = 0;
    // Last-ply nodes looked up and found (lastplytable.h).
    uint64_t lastPlyProbes = 0;
    uint64_t lastPlyHits = 0;
};

// Settings: the defaults, or what tools, tests and a front end's options
// set between searches.
struct searchCacheSettings {
    bool enabled = true;
    // 0: sized by the search depth (entriesForDepth); otherwise exactly this
    // many entries (rounded up to a whole bucket).
    size_t entries = 0;
    // Nodes with fewer plies below them than this are not cached: a node
    // just above the last ply is cheaper to search than to look up.
    unsigned minRemaining = 2;
    // Threads that fill the cache with the root's subtrees before the
    // search proper (at most the machine's cores; 1: the calling thread
    // alone).
    unsigned threads = 2;
    // The most the tables may take together, in megabytes (a GUI's Hash);
    // 0: as large as the depth asks for. A cap shares itself between them
    // as their sizes by depth do.
    size_t maxMegabytes = 0;
    // The last ply's table (lastplytable.h): 0, none (the default), or
    // about this many entries.
    size_t lastPlyEntries = 0;
};

void setSearchCacheSettings(const searchCacheSettings &settings);
const searchCacheSettings &getSearchCacheSettings();

// The default size for a search of the given depth.
size_t cacheEntriesForDepth(unsigned maxDepth);

// The most the table takes at any depth without a cap, in megabytes.
size_t cacheMegabytesAtMost();

class searchCache {
public:
    static constexpr int BUCKET = 4;

    // Before a search: size the tables for its depth, start a new
    // generation.
    void prepare(unsigned maxDepth);
    bool probe(uint64_t key, cachedNode &out) const;
    // Starts fetching the key's bucket from memory, for a probe soon after.
    void prefetch(uint64_t key) const;
    void store(uint64_t key, const cachedNode &node);
    size_t entries() const { return buckets * BUCKET; }
    // Forgets every entry and gives the memory back (the next search
    // starts with an empty table; a GUI's Clear Hash). Not during a search.
    void clear() {
        release();
        lastPlies.clear();
    }
    // Adds one search's use of the cache (the search proper's, a warm-up
    // thread's or a line rebuild's) to the totals since the last prepare.
    void count(const searchCacheStats &search);
    const searchCacheStats &lastSearch() const { return last; }
    // How full the table is, in thousandths, from a sample of its entries
    // (a GUI's "hashfull"); 0 before the first search.
    unsigned permilleUsed() const;

    ~searchCache();

    // The last ply's table, sized with this one; it may hold no entries.
    lastPlyTable lastPlies;

private:
    uint64_t *words = nullptr; // buckets * BUCKET entries of WORDS words
    size_t buckets = 0;
    bool exactSize = false;
    uint8_t generation = 0;
    searchCacheStats last;
    std::mutex counting;

    void allocate(size_t entryCount, bool exact, size_t maxEntries);
    void release();
};

// The one cache the engine's searches share.
searchCache &theSearchCache();
