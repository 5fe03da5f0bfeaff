// The cache's size cap (a GUI's Hash): the tables never take more than the
// cap together, a larger table of earlier searches gives way to it, and
// without the cap the depth decides again.
#include <gtest/gtest.h>

#include "searchcache.h"

namespace {

constexpr size_t ENTRY_BYTES = 32;
constexpr size_t MEGABYTE = size_t{1} << 20;

class cacheCapTest : public ::testing::Test {
protected:
    void TearDown() override {
        setSearchCacheSettings(searchCacheSettings{});
        cache.clear();
    }
    void capAt(size_t megabytes) {
        searchCacheSettings settings;
        settings.maxMegabytes = megabytes;
        setSearchCacheSettings(settings);
    }
    searchCache cache;
};

TEST_F(cacheCapTest, TheTableStaysWithinTheCapAtAnyDepth) {
    cache.prepare(6);
    EXPECT_EQ(cache.entries(), cacheEntriesForDepth(6));
    EXPECT_GT(cache.entries() * ENTRY_BYTES, MEGABYTE);
    // The earlier, larger table gives way; a last-ply table set shares
    // the cap.
    capAt(1);
    searchCacheSettings withLastPly = getSearchCacheSettings();
    withLastPly.lastPlyEntries = size_t{1} << 20;
    setSearchCacheSettings(withLastPly);
    for (const unsigned depth : {6u, 7u, 12u}) {
        cache.prepare(depth);
        EXPECT_LE(cache.entries() * ENTRY_BYTES + cache.lastPlies.entries() * lastPlyTable::ENTRY_BYTES, MEGABYTE)
            << depth;
        EXPECT_GT(cache.entries(), 0u);
        EXPECT_GT(cache.lastPlies.entries(), 0u);
    }
    // A small depth asks for less than the cap, and gets the table it has.
    cache.prepare(4);
    EXPECT_LE(cache.entries() * ENTRY_BYTES, MEGABYTE);
    // The cap lifted: the depth decides.
    setSearchCacheSettings(searchCacheSettings{});
    cache.prepare(6);
    EXPECT_EQ(cache.entries(), cacheEntriesForDepth(6));
    EXPECT_EQ(cacheMegabytesAtMost(), cacheEntriesForDepth(41) * ENTRY_BYTES / MEGABYTE);
}

} // namespace
