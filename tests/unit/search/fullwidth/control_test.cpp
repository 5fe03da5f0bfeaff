// What the front ends steer a search with besides the stop check: the count
// of positions searched and the root-move filter.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "chessboard.h"
#include "search_test_support.h"
#include "searchcache.h"
#include "searchcontrol.h"
#include "searchparameters.h"

namespace {

constexpr const char *MIDDLEGAME = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5";
constexpr unsigned SEED = 3;

// Sets the cache for a test and puts the engine's settings back after.
struct cacheSetting {
    explicit cacheSetting(const searchCacheSettings &s) { setSearchCacheSettings(s); }
    ~cacheSetting() { setSearchCacheSettings(searchCacheSettings{}); }
};

searchCacheSettings withThreads(unsigned threads, size_t entries = 0) {
    searchCacheSettings s;
    s.threads = threads;
    s.entries = entries;
    return s;
}

// Every read of the count from the stop check.
struct countReader {
    searchControl *control = nullptr;
    std::vector<long long> seen;
    static bool check(void *context) {
        countReader &self = *static_cast<countReader *>(context);
        self.seen.push_back(self.control->positions.load());
        return false;
    }
};

long long positionsOf(const char *fen, unsigned depth, const searchParameters &parameters = {}) {
    chessBoard board;
    setUpSearch(board, fen, depth);
    board.setSeed(SEED);
    searchControl control;
    board.searchRoot(parameters, &control);
    EXPECT_FALSE(control.stopped);
    return control.positions.load();
}

TEST(PositionsSearched, WithoutTheCacheEveryGeneratedMoveIsAPositionAndTheRootOneMore) {
    searchCacheSettings off;
    off.enabled = false;
    cacheSetting setting(off);
    for (const char *fen : {START_FEN, MIDDLEGAME, "7k/6pp/8/8/8/8/8/R5K1 w - - 0 1"}) {
        for (unsigned depth = 1; depth <= 4; ++depth) {
            chessBoard board;
            setUpSearch(board, fen, depth);
            board.setSeed(SEED);
            searchControl control;
            board.searchRoot(searchParameters{}, &control);
            EXPECT_EQ(control.positions.load(), board.m_nConsidered + 1) << fen << " depth " << depth;
        }
    }
}

TEST(PositionsSearched, ACachedSubtreeCountsOnceAndEveryThreadsWorkCounts) {
    constexpr unsigned DEPTH = 5;
    constexpr size_t LARGE = size_t{1} << 20; // no evictions at this depth
    long long oneThread = 0;
    {
        cacheSetting setting(withThreads(1, LARGE));
        theSearchCache().clear();
        oneThread = positionsOf(MIDDLEGAME, DEPTH);
        // The same search again finds nearly everything in the cache; the
        // moves considered stay what they were.
        chessBoard board;
        setUpSearch(board, MIDDLEGAME, DEPTH);
        board.setSeed(SEED);
        searchControl control;
        board.searchRoot(searchParameters{}, &control);
        EXPECT_LT(control.positions.load() * 10, oneThread);
        EXPECT_LT(control.positions.load() * 10, board.m_nConsidered);
    }
    // With the warm-up on a second thread the search proper takes the
    // root's subtrees from the cache: the helpers' positions count.
    cacheSetting setting(withThreads(2, LARGE));
    theSearchCache().clear();
    EXPECT_GT(positionsOf(MIDDLEGAME, DEPTH) * 2, oneThread);
    theSearchCache().clear();
}

TEST(PositionsSearched, CanBeReadFromTheStopCheckAsTheSearchGoes) {
    for (unsigned threads : {1u, 2u}) {
        cacheSetting setting(withThreads(threads));
        theSearchCache().clear();
        chessBoard board;
        setUpSearch(board, MIDDLEGAME, 5);
        board.setSeed(SEED);
        searchControl control;
        countReader reader;
        reader.control = &control;
        control.stopCheck = &countReader::check;
        control.context = &reader;
        board.searchRoot(searchParameters{}, &control);
        ASSERT_GT(reader.seen.size(), 10u);
        EXPECT_GT(reader.seen[reader.seen.size() / 2], 0);
        for (size_t i = 1; i < reader.seen.size(); ++i) EXPECT_LE(reader.seen[i - 1], reader.seen[i]);
        EXPECT_LE(reader.seen.back(), control.positions.load());
    }
}

// The root moves a search may choose from.
searchParameters onlyMoves(std::initializer_list<const char *> moves) {
    searchParameters p;
    for (const char *m : moves) p.rootMoves.add(sq(m), sq(m + 2));
    return p;
}

std::set<std::string> tableMoves(chessBoard &board) {
    std::set<std::string> moves;
    for (unsigned i = 0; i < board.m_nBestLines; ++i)
        if (board.m_bestLines[i]->length) moves.insert(board.moveText(board.m_bestLines[i]->moves[0], false));
    return moves;
}

TEST(RootMoveFilter, ChoosesOnlyAmongTheMovesAskedFor) {
    for (unsigned threads : {1u, 2u}) {
        cacheSetting setting(withThreads(threads));
        // Depth 1 counts exactly the moves allowed; deeper, the table holds
        // only them and the choice is one of them.
        for (unsigned depth : {1u, 4u}) {
            chessBoard board;
            setUpSearch(board, START_FEN, depth);
            board.resizeBestLines(WIDE_TABLE);
            board.setSeed(SEED);
            const chessMove move =
                static_cast<chessMove>(board.searchRoot(onlyMoves({"a2a3", "g1f3", "e2e4", "e2e5"}), nullptr));
            const std::string chosen = board.moveText(move, false);
            EXPECT_TRUE(chosen == "a2a3" || chosen == "g1f3" || chosen == "e2e4") << chosen;
            EXPECT_EQ(tableMoves(board), (std::set<std::string>{"a2a3", "g1f3", "e2e4"}));
            if (depth == 1) {
                EXPECT_EQ(board.m_nConsidered, 3);
            }
        }
    }
    // One move: that move. Only moves that leave the king attacked, or
    // none the position has: no move.
    chessBoard board;
    setUpSearch(board, "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", 3);
    board.setSeed(SEED);
    EXPECT_STREQ(board.moveText(static_cast<chessMove>(board.searchRoot(onlyMoves({"e1e2"}), nullptr)), false), "e1e2");
    EXPECT_FALSE(board.m_bNoMove);
    board.searchRoot(onlyMoves({"e1d2", "e1f2"}), nullptr);
    EXPECT_TRUE(board.m_bNoMove);
    board.searchRoot(onlyMoves({"a1a2"}), nullptr);
    EXPECT_TRUE(board.m_bNoMove);
}

} // namespace
