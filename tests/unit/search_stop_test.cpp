// The search's stop check: off, it changes nothing; asked to stop, the
// search unwinds at once, says so, and leaves the position as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../search/searchcache.h"
#include "board_fixture.h"
#include "chessboard.h"

namespace {

constexpr const char *MIDDLEGAME = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5";
constexpr unsigned DEPTH = 4;
constexpr unsigned SEED = 7;

// Counts its calls and asks to stop at call number stopAt (never when 0).
struct stopAfter {
    int calls = 0;
    int stopAt = 0;
    static bool check(void *context) {
        stopAfter &self = *static_cast<stopAfter *>(context);
        ++self.calls;
        return self.stopAt > 0 && self.calls >= self.stopAt;
    }
};

struct searchStop : boardFixture {
    // Searches the position loaded.
    chessMove searchWith(stopAfter *stop) {
        board.setMaxDepth(DEPTH);
        board.setSeed(SEED);
        board.m_stopCheck = stop != nullptr ? &stopAfter::check : nullptr;
        board.m_stopContext = stop;
        return static_cast<chessMove>(board.searchRoot());
    }
};

TEST_F(searchStop, ACheckThatNeverStopsChangesNothing) {
    load(MIDDLEGAME);
    const chessMove plain = searchWith(nullptr);
    const long long considered = board.m_nConsidered;
    const std::vector<chessMove> pv(board.m_pv, board.m_pv + board.m_nPvLength);
    stopAfter never;
    load(MIDDLEGAME);
    EXPECT_EQ(searchWith(&never), plain);
    EXPECT_FALSE(board.m_bAborted);
    EXPECT_EQ(board.m_nConsidered, considered);
    EXPECT_EQ(std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength), pv);
    // Asked at every root move and often enough inside.
    EXPECT_GT(never.calls, 30);
}

TEST_F(searchStop, AStopUnwindsAtOnceAndLeavesThePosition) {
    // At the first root move, and deep inside the tree; with the cache's
    // warm-up on two threads and without it; and with a table of one bucket,
    // where the lines of cached subtrees are often rebuilt by searching them
    // again: those searches ask the check too, and a stop inside one voids
    // the search like any other.
    struct stopCase {
        unsigned threads;
        size_t entries; // 0: sized by depth
        std::vector<int> stopAt;
    };
    const std::vector<stopCase> cases = {
        {2, 0, {1, 2, 50}},
        {1, 0, {1, 2, 50}},
        {1, searchCache::BUCKET, {5, 40, 150}},
    };
    for (const stopCase &c : cases) {
        searchCacheSettings settings;
        settings.threads = c.threads;
        settings.entries = c.entries;
        setSearchCacheSettings(settings);
        for (const int stopAt : c.stopAt) {
            SCOPED_TRACE(std::to_string(stopAt) + " threads " + std::to_string(c.threads) + " entries " +
                         std::to_string(c.entries));
            theSearchCache().clear();
            load(MIDDLEGAME);
            const boardSnapshot before(board);
            stopAfter stop{0, stopAt};
            searchWith(&stop);
            EXPECT_TRUE(board.m_bAborted);
            EXPECT_FALSE(board.m_bNoMove);
            EXPECT_EQ(stop.calls, stopAt);
            EXPECT_TRUE(boardSnapshot(board) == before);
        }
    }
    setSearchCacheSettings(searchCacheSettings{});
    // A stopped search leaves nothing wrong in the cache: the next one
    // matches a search with an empty cache.
    load(MIDDLEGAME);
    const chessMove again = searchWith(nullptr);
    const long long considered = board.m_nConsidered;
    const std::vector<chessMove> pv(board.m_pv, board.m_pv + board.m_nPvLength);
    theSearchCache().clear();
    load(MIDDLEGAME);
    EXPECT_EQ(searchWith(nullptr), again);
    EXPECT_EQ(board.m_nConsidered, considered);
    EXPECT_EQ(std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength), pv);
}

} // namespace
