// The fast search against the straightforward reference: the same move,
// count, lines, table, report and random draws, and the same board after.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "board_fixture.h"
#include "chessboard.h"
#include "enginerandom.h"
#include "lastplytable.h"
#include "referencesearch.h"
#include "search_test_support.h"
#include "searchcache.h"
#include "searchparameters.h"

namespace {

// Everything a think leaves that anyone can observe.
struct thinkResult {
    std::string report;
    std::string moveText;
    bool noMove;
    long long considered;
    std::vector<int> draws;  // recorded seam: every number drawn
    uint64_t generatorState; // engine's generator: where the sequence stopped
    std::vector<chessMove> line;
    std::vector<int> lineScore;
    std::string fen;
    int ply;
    // The root's published best line and value.
    std::vector<chessMove> pv;
    std::vector<int> pvScore;
    int pvValue;
};

// The fast search runs the engine's own generator inline and any other
// through the seam; both paths are compared.
enum class drawSource { recorded, engine };

thinkResult runThink(chessBoard &board, bool reference, unsigned seed, drawSource source = drawSource::recorded,
                     const searchParameters &parameters = {}) {
    capturedLog log;
    board.setLog(log.file);
    board.m_random = source == drawSource::recorded ? recordedDraws::seam() : ENGINE_RANDOM;
    recordedDraws::drawn.clear();
    board.setSeed(seed);
    if (reference)
        thinkReference(board, parameters);
    else
        board.think(parameters);
    board.setLog(nullptr);
    return {log.text(),
            board.m_moveText,
            board.m_bNoMove,
            board.m_nConsidered,
            recordedDraws::drawn,
            engineRandom::state,
            std::vector<chessMove>(board.m_line, board.m_line + MAX_LINE),
            std::vector<int>(board.m_lineScore, board.m_lineScore + MAX_LINE),
            board.getFen(),
            board.m_nPly,
            std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength),
            std::vector<int>(board.m_pvScore, board.m_pvScore + board.m_nPvLength),
            board.m_nPvValue};
}

void expectSame(const thinkResult &fast, const thinkResult &ref, const std::string &where) {
    EXPECT_EQ(fast.moveText, ref.moveText) << where;
    EXPECT_EQ(fast.noMove, ref.noMove) << where;
    EXPECT_EQ(fast.considered, ref.considered) << where;
    EXPECT_EQ(fast.draws.size(), ref.draws.size()) << where;
    EXPECT_TRUE(fast.draws == ref.draws) << where << ": draws differ";
    EXPECT_EQ(fast.generatorState, ref.generatorState) << where << ": a different number of draws";
    EXPECT_TRUE(fast.line == ref.line) << where << ": lines differ";
    EXPECT_TRUE(fast.lineScore == ref.lineScore) << where << ": line scores differ";
    EXPECT_EQ(fast.report, ref.report) << where;
    EXPECT_EQ(fast.fen, ref.fen) << where;
    EXPECT_EQ(fast.ply, ref.ply) << where;
    EXPECT_TRUE(fast.pv == ref.pv) << where << ": best lines differ";
    EXPECT_TRUE(fast.pvScore == ref.pvScore) << where << ": best line scores differ";
    EXPECT_EQ(fast.pvValue, ref.pvValue) << where;
}

// Cache settings a fast search runs with: off; sized by depth as the
// engine has it (no last-ply table) on two threads; on one thread with a
// large last-ply table; on two threads with one; and tables of one bucket
// each, so that entries are replaced all the time.
enum class cacheSize { off, oneThread, normal, lastPly, tiny };
constexpr size_t TINY_CACHE = searchCache::BUCKET;
constexpr size_t TINY_LAST_PLY = lastPlyTable::BUCKET;
constexpr size_t LARGE_LAST_PLY = size_t{1} << 16;
const cacheSize CACHE_SIZES[] = {cacheSize::off, cacheSize::oneThread, cacheSize::normal, cacheSize::lastPly,
                                 cacheSize::tiny};

std::string nameOf(cacheSize size) {
    switch (size) {
    case cacheSize::off:
        return "cache off";
    case cacheSize::oneThread:
        return "cache, large last-ply table, one thread";
    case cacheSize::normal:
        return "cache, two threads";
    case cacheSize::lastPly:
        return "cache and a large last-ply table, two threads";
    case cacheSize::tiny:
        return "tiny tables, two threads";
    }
    return "";
}

// Sets the cache for one search and puts the engine's settings back after.
struct cacheSetting {
    explicit cacheSetting(cacheSize size) {
        searchCacheSettings s;
        s.enabled = size != cacheSize::off;
        s.entries = size == cacheSize::tiny ? TINY_CACHE : 0;
        s.threads = size == cacheSize::oneThread ? 1 : 2;
        s.lastPlyEntries = size == cacheSize::tiny                                      ? TINY_LAST_PLY
                           : size == cacheSize::oneThread || size == cacheSize::lastPly ? LARGE_LAST_PLY
                                                                                        : 0;
        setSearchCacheSettings(s);
    }
    ~cacheSetting() { setSearchCacheSettings(searchCacheSettings{}); }
};

// A fast search with the engine's generator. Unless the cache starts
// empty, it holds the subtrees of earlier searches, which then come from
// it with a different random state.
thinkResult runFast(const char *fen, unsigned depth, unsigned seed, cacheSize size, bool emptyCache = false,
                    const searchParameters &parameters = {}) {
    cacheSetting setting(size);
    if (emptyCache) theSearchCache().clear();
    chessBoard board;
    setUpSearch(board, fen, depth);
    return runThink(board, false, seed, drawSource::engine, parameters);
}

thinkResult runReference(const char *fen, unsigned depth, unsigned seed, const searchParameters &parameters = {}) {
    chessBoard board;
    setUpSearch(board, fen, depth);
    return runThink(board, true, seed, drawSource::engine, parameters);
}

searchParameters valued(valuation scoring) {
    searchParameters p;
    p.scoring = scoring;
    return p;
}

std::string nameOf(valuation scoring) { return scoring == valuation::mateAware ? "mate-aware" : "material"; }

// Perft positions, checks, mates, stalemates, promotions both ways, both
// castlings, en passant on offer and not, both sides to move; then mates
// for either side within a few plies, a stalemate trap, a mate in one
// beside a capture, and a longer defence.
const char *const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "7k/6pp/8/8/8/8/8/R5K1 w - - 0 1",
    "4k2n/8/8/8/8/8/8/4K2R w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7R w - - 0 1",
    "4r2k/8/8/1q6/8/8/4B3/4K3 w - - 0 1",
    "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
    "7k/4P3/6K1/8/8/8/8/8 w - - 0 1",
    "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1",
    "8/8/8/7n/8/7Q/p1K5/k7 w - - 0 1",
    "k7/8/1K6/8/8/8/8/r6R w - - 0 1",
    "6k1/8/6K1/8/8/8/8/R7 b - - 0 1",
    "7r/8/8/8/8/2k5/8/K7 b - - 0 1",
};

// Each position in both valuations.
class Differential : public ::testing::TestWithParam<std::tuple<const char *, valuation>> {};

TEST_P(Differential, FastSearchMatchesTheReferenceAtDepthsOneToFour) {
    const char *fen = std::get<0>(GetParam());
    const searchParameters parameters = valued(std::get<1>(GetParam()));
    // Depth 4 from the busiest positions takes the reference several
    // seconds; MURTLEX_LONG_TESTS runs it for all of them.
    const bool busy = std::string(fen).find("r3k2r/p1pp") == 0 || std::string(fen).find("r4rk1") == 0 ||
                      std::string(fen).find("r2q1rk1") == 0 || std::string(fen).find("r3k2r/Pppp") == 0;
    const unsigned maxDepth = busy && !getenv("MURTLEX_LONG_TESTS") ? 3 : 4;
    for (unsigned depth = 1; depth <= maxDepth; ++depth) {
        for (unsigned seed : {1u, 2u}) {
            const std::string where = std::string(fen) + " depth " + std::to_string(depth) + " seed " +
                                      std::to_string(seed) + ", " + nameOf(parameters.scoring);
            // The C library's kind of generator: no cache.
            chessBoard fast, ref;
            setUpSearch(fast, fen, depth);
            setUpSearch(ref, fen, depth);
            expectSame(runThink(fast, false, seed, drawSource::recorded, parameters),
                       runThink(ref, true, seed, drawSource::recorded, parameters), where + " recorded draws");
            // The engine's generator, with and without the cache.
            const thinkResult r = runReference(fen, depth, seed, parameters);
            for (cacheSize size : CACHE_SIZES)
                expectSame(runFast(fen, depth, seed, size, false, parameters), r,
                           where + " engine generator, " + nameOf(size));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Search, Differential,
                         ::testing::Combine(::testing::ValuesIn(POSITIONS),
                                            ::testing::Values(valuation::material, valuation::mateAware)));

// A root restricted to some of its moves (as a front end asks for them):
// the same choice, count, draws, lines and table as the reference.
TEST(DifferentialFilter, ARestrictedRootMatchesTheReference) {
    struct filterCase {
        const char *fen;
        std::vector<const char *> moves;
    };
    const filterCase cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {"e1g1", "d5e6", "a2a4", "e5f7"}},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", {"d8d2", "g8f8", "h7h5"}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"g1f3"}},
    };
    for (const filterCase &c : cases) {
        for (valuation scoring : {valuation::material, valuation::mateAware}) {
            searchParameters parameters = valued(scoring);
            for (const char *m : c.moves) parameters.rootMoves.add(sq(m), sq(m + 2));
            for (unsigned depth = 1; depth <= 4; ++depth) {
                const std::string where =
                    std::string(c.fen) + " depth " + std::to_string(depth) + ", " + nameOf(scoring);
                const thinkResult r = runReference(c.fen, depth, 5, parameters);
                for (cacheSize size : CACHE_SIZES)
                    expectSame(runFast(c.fen, depth, 5, size, false, parameters), r, where + ", " + nameOf(size));
            }
        }
    }
}

// Both searches play a whole game against themselves and must agree at
// every move: positions from real play, with captures, castling,
// promotions and the jail filling up.
TEST(DifferentialGame, SelfPlayAgreesMoveByMove) {
    struct gameCase {
        unsigned depth;
        valuation scoring;
    };
    for (const gameCase c :
         {gameCase{2, valuation::material}, gameCase{3, valuation::material}, gameCase{3, valuation::mateAware}}) {
        const unsigned depth = c.depth;
        const searchParameters parameters = valued(c.scoring);
        chessBoard fast, ref;
        fast.newGame();
        ref.newGame();
        fast.setMaxDepth(depth);
        ref.setMaxDepth(depth);
        constexpr int MAX_PLIES = 160;
        int ply = 0;
        for (; ply < MAX_PLIES; ++ply) {
            fast.setTurn(ply);
            ref.setTurn(ply);
            const drawSource source = ply % 2 ? drawSource::engine : drawSource::recorded;
            const thinkResult f = runThink(fast, false, 1000 + ply, source, parameters);
            const thinkResult r = runThink(ref, true, 1000 + ply, source, parameters);
            expectSame(f, r,
                       "depth " + std::to_string(depth) + " ply " + std::to_string(ply) + ", " + nameOf(c.scoring));
            if (::testing::Test::HasFailure() || f.noMove) break;
            EXPECT_EQ(boardSnapshot(fast).fen, boardSnapshot(ref).fen);
        }
        EXPECT_GT(ply, 20) << "the game should last";
    }
}

} // namespace

namespace {

// Positions where the same position is reached in different orders within
// a few plies: quiet middlegames, castling rights that one order keeps and
// another loses, en passant that one order allows, promotions, and mates
// inside the tree (a child without a playable move leaves the line of the
// plies below as it was).
const char *const TRANSPOSITIONS[] = {
    "4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "r3k3/8/8/8/3p1p2/8/2P1P3/4K2R w K - 0 1", "4k2r/8/8/8/8/8/8/R3K3 b Qk - 0 1",
    "8/P1k5/8/8/8/8/1K4p1/8 w - - 0 1",  "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",    "7k/8/5KQ1/8/8/8/8/8 w - - 0 1",
};
// The same with a full board: seconds each, so not in the sanitizer build.
const char *const DEEP_TRANSPOSITIONS[] = {
    "8/5pk1/6p1/3Q4/8/6P1/4qPK1/8 w - - 0 1",
    "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N1P3/PP3PPP/R2QKBNR w KQ - 1 6",
    "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6",
    "r1bq1rk1/pp1nppbp/2pp1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8",
};

// Few pieces: the reference search is quick enough at depth 5 for these.
bool small(const char *fen) {
    int pieces = 0;
    for (const char *c = fen; *c && *c != ' '; ++c) pieces += (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    return pieces <= 6;
}

class Transpositions : public ::testing::TestWithParam<std::tuple<const char *, valuation>> {};

// From depth 5 on, positions repeat inside one search (the node three
// plies down is reached by several orders of moves), and cached subtrees
// must leave everything as searching them would. The oracle at depth 5 is
// the reference search for small positions, and the fast search without
// the cache (matched against the reference above) for the others.
TEST_P(Transpositions, CachedSearchMatchesAtDepthFive) {
    const char *fen = std::get<0>(GetParam());
    const searchParameters parameters = valued(std::get<1>(GetParam()));
    constexpr unsigned DEPTH = 5;
    uint64_t hits = 0, rebuilt = 0, lastPlyHits = 0;
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string where =
            std::string(fen) + " seed " + std::to_string(seed) + ", " + nameOf(parameters.scoring);
        const thinkResult oracle = small(fen) ? runReference(fen, DEPTH, seed, parameters)
                                              : runFast(fen, DEPTH, seed, cacheSize::off, false, parameters);
        for (cacheSize size : {cacheSize::oneThread, cacheSize::normal, cacheSize::lastPly, cacheSize::tiny}) {
            expectSame(runFast(fen, DEPTH, seed, size, true, parameters), oracle, where + ", " + nameOf(size));
            hits += theSearchCache().lastSearch().hits;
            rebuilt += theSearchCache().lastSearch().rebuilt;
            lastPlyHits += theSearchCache().lastSearch().lastPlyHits;
        }
    }
    // The test is only worth something if subtrees and last-ply nodes came
    // from the tables and lines had to be rebuilt.
    EXPECT_GT(hits, 0u);
    EXPECT_GT(rebuilt, 0u);
    EXPECT_GT(lastPlyHits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Search, Transpositions,
                         ::testing::Combine(::testing::ValuesIn(TRANSPOSITIONS),
                                            ::testing::Values(valuation::material, valuation::mateAware)));
INSTANTIATE_TEST_SUITE_P(Deep, Transpositions,
                         ::testing::Combine(::testing::ValuesIn(DEEP_TRANSPOSITIONS),
                                            ::testing::Values(valuation::material)));
// The queen ending is all checks: the mate-aware valuation's last-ply test
// runs at most of its nodes.
INSTANTIATE_TEST_SUITE_P(DeepMates, Transpositions,
                         ::testing::Combine(::testing::Values(DEEP_TRANSPOSITIONS[0]),
                                            ::testing::Values(valuation::mateAware)));

} // namespace
