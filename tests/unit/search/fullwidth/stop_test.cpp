// The search's stop check: off, it changes nothing; asked to stop, the
// search unwinds at once, says so, and leaves the position as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "chessboard.h"
#include "searchcache.h"
#include "searchcontrol.h"
#include "searchparameters.h"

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
    searchControl control;
    // Searches the position loaded.
    chessMove searchWith(bool (*check)(void *), void *context, unsigned depth = DEPTH) {
        board.setMaxDepth(depth);
        board.setSeed(SEED);
        control.stopCheck = check;
        control.context = context;
        return static_cast<chessMove>(board.searchRoot(searchParameters{}, &control));
    }
    chessMove searchWith(stopAfter *stop) { return searchWith(stop ? &stopAfter::check : nullptr, stop); }
    std::vector<bestLine> table() const {
        std::vector<bestLine> lines;
        for (unsigned i = 0; i < board.m_nBestLines; ++i) lines.push_back(*board.m_bestLines[i]);
        return lines;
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
    EXPECT_FALSE(control.stopped);
    EXPECT_EQ(board.m_nConsidered, considered);
    EXPECT_EQ(std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength), pv);
    // Asked at every root move and often enough inside.
    EXPECT_GT(never.calls, 30);
}

TEST_F(searchStop, AStopUnwindsAtOnceAndLeavesThePosition) {
    // At the first root move, and deep inside the tree; with the cache's
    // warm-up on two threads and without it; and with a table of one bucket,
    // where the lines of cached subtrees are often rebuilt by searching them
    // again: those searches ask the check too, and a stop inside one while
    // the root's moves are searched voids the search like any other. With
    // two threads the helper may take most of the warm-up, and the thread
    // that asks may check only at the search proper's root moves (over 30
    // here): the deep stop comes before that.
    struct stopCase {
        unsigned threads;
        size_t entries; // 0: sized by depth
        std::vector<int> stopAt;
    };
    const std::vector<stopCase> cases = {
        {2, 0, {1, 2, 20}},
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
            EXPECT_TRUE(control.stopped);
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

// Once the root has chosen (it has published its line), what may be left
// is to rebuild plies of the working line (m_line) that cached subtrees
// left unwritten: those of a last root move that a reply showed illegal.
// A stop there leaves that working line unfinished and nothing else: the
// move, its line, the table and the count stand.
struct stopOnceChosen {
    const chessBoard *board;
    int late = 0;
    static bool check(void *context) {
        stopOnceChosen &self = *static_cast<stopOnceChosen *>(context);
        if (self.board->m_nPvLength == 0) return false;
        ++self.late;
        return true;
    }
};

bool sameLines(const std::vector<bestLine> &a, const std::vector<bestLine> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].score != b[i].score || a[i].length != b[i].length) return false;
        for (unsigned k = 0; k < a[i].length; ++k)
            if (a[i].moves[k] != b[i].moves[k] || a[i].scores[k] != b[i].scores[k]) return false;
    }
    return true;
}

TEST_F(searchStop, AStopAfterTheRootHasChosenLeavesTheSearchComplete) {
    // In check, the pawns' moves (the last ones) are illegal. A second
    // search of the position finds their replies in a table of 512 entries
    // but not all that lies below, so rebuilding their working line
    // searches again and asks the check.
    const char *const IN_CHECK = "rnbqk1nr/pppp1ppp/8/4P3/1b6/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3";
    searchCacheSettings settings;
    settings.threads = 1;
    settings.entries = 512;
    setSearchCacheSettings(settings);
    theSearchCache().clear();
    load(IN_CHECK);
    searchWith(nullptr);
    load(IN_CHECK);
    const chessMove plain = searchWith(nullptr);
    const long long considered = board.m_nConsidered;
    const std::vector<chessMove> pv(board.m_pv, board.m_pv + board.m_nPvLength);
    const std::vector<bestLine> lines = table();

    theSearchCache().clear();
    load(IN_CHECK);
    searchWith(nullptr);
    load(IN_CHECK);
    const boardSnapshot before(board);
    stopOnceChosen stop{&board};
    EXPECT_EQ(searchWith(&stopOnceChosen::check, &stop), plain);
    EXPECT_EQ(stop.late, 1) << "the rebuild after the choice should ask once and stop";
    EXPECT_FALSE(control.stopped);
    EXPECT_EQ(board.m_nConsidered, considered);
    EXPECT_EQ(std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength), pv);
    EXPECT_TRUE(sameLines(table(), lines));
    EXPECT_TRUE(boardSnapshot(board) == before);
    setSearchCacheSettings(searchCacheSettings{});
}

} // namespace
