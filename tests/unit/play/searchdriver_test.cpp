// The search driver the protocol modes share: what ends a search, what each
// completed depth reports, the held clock of a ponder, and the clock share.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "gamesearch.h"
#include "legalmoves.h"
#include "searchdriver.h"

namespace {

constexpr const char *MIDDLEGAME = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5";
constexpr const char *BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// A clock that allows nothing: no depth after the first fits, and the
// first stop check is past the hard limit.
clockLimits noTime() {
    clockLimits clock;
    clock.remaining = 0;
    return clock;
}

// A fifth of a second for the move: more depths than that fit are stopped
// at the hard limit.
clockLimits aFifthOfASecond() {
    clockLimits clock;
    clock.perMove = 0.2;
    return clock;
}

struct searchDriverTest : boardFixture {
    searchDriver driver{board};
    std::vector<depthReport> reports;

    // Records each report; after the first, asks for a stop of this kind.
    depthListener recording(stopKind stopAfterFirst = stopKind::NONE) {
        return [this, stopAfterFirst](const depthReport &r) {
            reports.push_back(r);
            if (stopAfterFirst != stopKind::NONE) driver.stop(stopAfterFirst);
        };
    }
    searchResult run(unsigned depth, const depthListener &listener) {
        searchLimits limits;
        limits.depth = depth;
        return driver.run(limits, listener);
    }
    // The line plays legally from the position loaded.
    bool replays(const lineReport &line) {
        chessBoard copy;
        copy.setLog(nullptr);
        copy.setFen(board.getFen().c_str());
        bool white = (board.m_nTurn & 1) == 0;
        for (const std::string &m : line.moves) {
            if (!playLegalMove(copy, white, m.c_str())) return false;
            white = !white;
        }
        return true;
    }
};

TEST_F(searchDriverTest, EachCompletedDepthIsReportedAndTheDeepestMoveStands) {
    for (const char *fen : {MIDDLEGAME, BLACK_TO_MOVE}) {
        SCOPED_TRACE(fen);
        load(fen);
        const std::string before = board.getFen();
        reports.clear();
        const searchResult result = run(3, recording());
        EXPECT_EQ(result.end, searchEnd::COMPLETED);
        EXPECT_EQ(result.depth, 3u);
        EXPECT_FALSE(result.noMove);
        ASSERT_EQ(reports.size(), 3u);
        long long nodes = 0;
        for (unsigned i = 0; i < reports.size(); ++i) {
            const depthReport &r = reports[i];
            EXPECT_EQ(r.depth, i + 1);
            // Positions made grow with every depth; captures after the
            // horizon go deeper than the depth.
            EXPECT_GT(r.nodes, nodes);
            EXPECT_GE(r.selectiveDepth + 1, r.depth);
            nodes = r.nodes;
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_FALSE(r.lines[0].moves.empty());
            EXPECT_LE(r.lines[0].moves.size(), i + 1);
            EXPECT_TRUE(replays(r.lines[0]));
            EXPECT_EQ(r.lines[0].moves[0], board.moveText(r.move, false));
        }
        EXPECT_EQ(result.move, reports.back().move);
        EXPECT_EQ(result.nodes, nodes);
        // Searched, not played; the depth is the board's own again.
        EXPECT_EQ(board.getFen(), before);
        EXPECT_FALSE(driver.running());
    }
}

TEST_F(searchDriverTest, StopAndClockEndTheSearchAfterTheFirstDepth) {
    struct endCase {
        const char *name;
        stopKind stop;
        clockLimits clock;
        searchEnd end;
    };
    const std::vector<endCase> cases = {
        {"move now", stopKind::MOVE_NOW, {}, searchEnd::MOVE_NOW},
        {"abandon", stopKind::ABANDON, {}, searchEnd::ABANDONED},
        // The target and the hard limit: depth 2 does not start (a hard
        // limit passed during a depth: AHeldBudgetStopsNothingUntilArmed).
        {"no time", stopKind::NONE, noTime(), searchEnd::COMPLETED},
    };
    for (const endCase &c : cases) {
        SCOPED_TRACE(c.name);
        load(MIDDLEGAME);
        reports.clear();
        searchLimits limits;
        limits.depth = 5;
        limits.clock = c.clock;
        const searchResult result = driver.run(limits, recording(c.stop));
        EXPECT_EQ(result.end, c.end);
        // Depth 1 always completes, whatever the stop or the clock say;
        // they are read before depth 2's first root move.
        EXPECT_EQ(result.depth, 1u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(result.move, reports[0].move);
        // A stop asked for is that search's alone.
        EXPECT_EQ(driver.run(limits, recording()).depth, c.stop == stopKind::NONE ? 1u : 5u);
    }
}

TEST_F(searchDriverTest, AHeldBudgetStopsNothingUntilArmed) {
    // Held: the search goes to its depth cap, though no time is left.
    load(MIDDLEGAME);
    searchLimits limits;
    limits.depth = 3;
    limits.clock = noTime();
    limits.ponder = true;
    EXPECT_EQ(driver.run(limits, recording()).depth, 3u);
    // Armed after depth 1 on a clock that has run out: no depth starts.
    load(MIDDLEGAME);
    limits.depth = 5;
    const searchResult late = driver.run(limits, [this](const depthReport &) { driver.arm(); });
    EXPECT_EQ(late.end, searchEnd::COMPLETED);
    EXPECT_EQ(late.depth, 1u);
    EXPECT_TRUE(driver.armed());
    // Armed on a fifth of a second, from the start: the depth still running
    // at the hard limit is stopped, its best move so far played.
    load(MIDDLEGAME);
    limits.depth = MAX_DEPTH;
    const searchResult stopped = driver.run(limits, [this](const depthReport &) { driver.arm(aFifthOfASecond()); });
    EXPECT_EQ(stopped.end, searchEnd::MOVE_NOW);
    EXPECT_GE(stopped.depth, 1u);
    EXPECT_TRUE(stopped.budget.timed);
}

TEST_F(searchDriverTest, ANodeCapStartsNoDepthPredictedToPassIt) {
    load(MIDDLEGAME);
    searchLimits limits;
    limits.depth = 6;
    limits.maxNodes = 1;
    EXPECT_EQ(driver.run(limits, recording()).depth, 1u);
    // A cap far above depth 3's count lets depth 3 run.
    load(MIDDLEGAME);
    limits.depth = 3;
    limits.maxNodes = 1000000000;
    EXPECT_EQ(driver.run(limits, recording()).depth, 3u);
}

TEST_F(searchDriverTest, SeveralLinesHaveDistinctFirstMovesBestFirst) {
    struct linesCase {
        unsigned asked;
        size_t reported;
    };
    // The start position after e4 has 20 replies; the table keeps eight.
    for (const linesCase &c : std::vector<linesCase>{{1, 1}, {3, 3}, {8, 8}, {20, 8}, {0, 1}}) {
        SCOPED_TRACE(c.asked);
        load(BLACK_TO_MOVE);
        reports.clear();
        searchLimits limits;
        limits.depth = 2;
        limits.lines = c.asked;
        driver.run(limits, recording());
        ASSERT_EQ(reports.size(), 2u);
        for (const depthReport &r : reports) {
            ASSERT_EQ(r.lines.size(), c.reported);
            std::set<std::string> first;
            for (const lineReport &line : r.lines) {
                EXPECT_TRUE(replays(line));
                first.insert(line.moves[0]);
            }
            EXPECT_EQ(first.size(), c.reported);
            EXPECT_EQ(r.lines[0].moves[0], board.moveText(r.move, false));
        }
    }
    // Only legal moves: a king with three squares gives three lines.
    load("k7/8/8/8/8/8/8/K7 w - - 0 1");
    reports.clear();
    searchLimits limits;
    limits.depth = 1;
    limits.lines = 8;
    driver.run(limits, recording());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].lines.size(), 3u);
}

TEST_F(searchDriverTest, NoMoveAndASearchInsideASearch) {
    // Mated: depth 1 finds no move, and nothing is reported.
    load("7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1");
    const searchResult mated = run(4, recording());
    EXPECT_TRUE(mated.noMove);
    EXPECT_EQ(mated.end, searchEnd::COMPLETED);
    EXPECT_TRUE(reports.empty());
    // A run from inside a run is refused at once; the outer one goes on.
    load(MIDDLEGAME);
    std::vector<searchEnd> inner;
    const depthListener listener = [&](const depthReport &) {
        inner.push_back(run(2, nullptr).end);
        EXPECT_TRUE(driver.running());
    };
    const searchResult outer = run(2, listener);
    EXPECT_EQ(outer.end, searchEnd::COMPLETED);
    EXPECT_EQ(outer.depth, 2u);
    EXPECT_EQ(inner, (std::vector<searchEnd>{searchEnd::ABANDONED, searchEnd::ABANDONED}));
}

// Two threads: the helper searches beside the driver's own search over
// the same table; the reports are the driver's, the counts both threads'.
TEST_F(searchDriverTest, WithTwoThreadsEachDepthIsReportedWithSaneCounts) {
    for (const char *fen : {MIDDLEGAME, BLACK_TO_MOVE}) {
        SCOPED_TRACE(fen);
        load(fen);
        const std::string before = board.getFen();
        reports.clear();
        searchLimits limits;
        limits.depth = 6;
        limits.threads = 2;
        const searchResult result = driver.run(limits, recording());
        EXPECT_EQ(result.end, searchEnd::COMPLETED);
        EXPECT_EQ(result.depth, 6u);
        ASSERT_EQ(reports.size(), 6u);
        long long nodes = 0;
        for (unsigned i = 0; i < reports.size(); ++i) {
            const depthReport &r = reports[i];
            EXPECT_EQ(r.depth, i + 1);
            EXPECT_GT(r.nodes, nodes);
            nodes = r.nodes;
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_TRUE(replays(r.lines[0]));
            EXPECT_EQ(r.lines[0].moves[0], board.moveText(r.move, false));
        }
        EXPECT_EQ(result.move, reports.back().move);
        // The helper's last positions count once it has stopped.
        EXPECT_GE(result.nodes, nodes);
        EXPECT_EQ(driver.progress().nodes, result.nodes);
        EXPECT_EQ(board.getFen(), before);
        EXPECT_FALSE(driver.running());
    }
}

TEST_F(searchDriverTest, WithTwoThreadsAStopOrTheClockEndsTheSearchPromptly) {
    using seconds = std::chrono::duration<double>;
    // A stop from another thread during an endless search: the move so far.
    load(MIDDLEGAME);
    searchLimits endless;
    endless.infinite = true;
    endless.threads = 2;
    searchResult stopped;
    std::chrono::steady_clock::time_point returned;
    std::thread searching([&] {
        stopped = driver.run(endless, recording());
        returned = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    driver.stop(stopKind::MOVE_NOW);
    searching.join();
    EXPECT_EQ(stopped.end, searchEnd::MOVE_NOW);
    EXPECT_GE(stopped.depth, 1u);
    EXPECT_NE(stopped.move, 0u);
    // Milliseconds; generous for a loaded machine and the sanitizers.
    EXPECT_LT(seconds(returned - asked).count(), 0.25);
    // A fifth of a second for the move: out by the hard limit, with the
    // same margin.
    load(MIDDLEGAME);
    searchLimits timed;
    timed.clock = aFifthOfASecond();
    timed.threads = 2;
    const searchResult onClock = driver.run(timed, recording());
    EXPECT_NE(onClock.move, 0u);
    EXPECT_LT(onClock.seconds, 0.2 + 0.25);
    // Abandoned: no move, whatever the helper found.
    load(MIDDLEGAME);
    reports.clear();
    searchLimits deep;
    deep.depth = MAX_DEPTH;
    deep.threads = 2;
    EXPECT_EQ(driver.run(deep, recording(stopKind::ABANDON)).end, searchEnd::ABANDONED);
    ASSERT_EQ(reports.size(), 1u);
}

TEST_F(searchDriverTest, ExactWithTwoThreadsIsExactlyOneThreadsSearch) {
    // Helpers would add their positions to the counts and their entries to
    // the table; under Exact there are none.
    std::vector<depthReport> byThreads[2];
    for (unsigned threads : {1u, 2u}) {
        load(MIDDLEGAME);
        driver.clearHash();
        reports.clear();
        searchLimits limits;
        limits.depth = 5;
        limits.exact = true;
        limits.threads = threads;
        limits.seed = 7;
        const searchResult result = driver.run(limits, recording());
        EXPECT_EQ(result.depth, 5u);
        EXPECT_EQ(result.nodes, reports.back().nodes);
        byThreads[threads - 1] = reports;
    }
    ASSERT_EQ(byThreads[0].size(), byThreads[1].size());
    for (size_t i = 0; i < byThreads[0].size(); ++i) {
        const depthReport &one = byThreads[0][i], &two = byThreads[1][i];
        SCOPED_TRACE(one.depth);
        EXPECT_EQ(two.nodes, one.nodes);
        EXPECT_EQ(two.move, one.move);
        EXPECT_EQ(two.value, one.value);
        EXPECT_EQ(two.selectiveDepth, one.selectiveDepth);
        ASSERT_EQ(two.lines.size(), one.lines.size());
        EXPECT_EQ(two.lines[0].moves, one.lines[0].moves);
    }
}

// The helpers of a game search: they run until halted, their positions
// count, and none runs once stopHelpers returns.
TEST(gameSearchHelpers, HelpersSearchUntilHaltedAndTheirPositionsCount) {
    chessBoard board;
    board.setLog(nullptr);
    ASSERT_EQ(board.setFen(MIDDLEGAME), 1);
    transpositionTable table(4);
    stopToken token;
    searchDeadline deadline;
    gameSearch search(table);
    search.setStop(&token, &deadline);
    search.setRoot(board);
    search.searchDepth(1, gameSearchOptions{});
    const long long alone = search.nodes();
    search.startHelpers(1, gameSearchOptions{}, MAX_DEPTH);
    // The helper publishes as it goes: its positions show while it runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (search.publishedNodes() < alone + 100000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    search.stopHelpers();
    EXPECT_TRUE(token.halted());
    EXPECT_EQ(token.kind(), stopKind::NONE);
    const long long all = search.nodes();
    EXPECT_GE(all, alone + 100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(search.nodes(), all);
    // Under Exact, none start.
    token.clear();
    search.setRoot(board);
    gameSearchOptions exact;
    exact.exact = true;
    search.startHelpers(1, exact, MAX_DEPTH);
    search.searchDepth(2, exact);
    search.stopHelpers();
    EXPECT_FALSE(token.halted());
}

TEST(clockShare, BudgetForTheClock) {
    struct budgetCase {
        const char *name;
        clockLimits clock;
        bool timed;
        double target;
        double latestStart;
        double hard;
    };
    // The clock less 0.05 s and 3 % and 0.03 s per move to go (25 when the
    // game must end on this clock), shared over the moves to go and one
    // more, plus three quarters of the increment less 0.03 s; the latest
    // start of a depth and the hard limit a part and a few times that; none
    // of them above 40 % of what is left, nor into the reserve for the
    // moves to go.
    constexpr double START = LATEST_START_FACTOR;
    constexpr double HARD = HARD_LIMIT_FACTOR;
    const double suddenDeath = (60 - 0.05 - 1.8 - 0.75) / 26;
    const double withIncrement = suddenDeath + 0.75 * 1.97;
    const double mostOfTen = (10 - 0.05 - 0.3) * 0.4;
    const double oneToGo = (10 - 0.05 - 0.3 - 0.03) / 2;
    const double perMove = 1 - 0.05 - 0.03;
    const double pastTheClock = 0.5 - 0.05 - 0.015;
    const double inTheReserve = 0.7 - 0.05 - 0.021;
    const double nearlyEmpty = 0.75 * 0.07 * (0.258 - 0.05 - 0.03 * 0.258) / 0.75;
    // A Move Overhead of 0.1 s joins the 0.03 s of each move to go and
    // comes off the hard limit; a fixed move time is all of it but that.
    const double suddenDeathLagged = (60 - 0.05 - 1.8 - 25 * 0.13) / 26;
    const double withIncrementLagged = suddenDeathLagged + 0.75 * 1.87;
    const double fixedPastTheClock = 0.5 - 0.05 - 0.015 - 0.1;
    const std::vector<budgetCase> cases = {
        {"no clock", {}, false, 0, 0, 0},
        {"sudden death", {60, 0, 0, 0}, true, suddenDeath, START * suddenDeath, HARD * suddenDeath},
        {"increment", {60, 2, 0, 0}, true, withIncrement, START * withIncrement, HARD * withIncrement},
        {"moves to go", {10, 0, 1, 0}, true, mostOfTen, START * oneToGo, mostOfTen},
        {"an increment past the clock", {10, 10, 1, 0}, true, mostOfTen, mostOfTen, mostOfTen},
        {"time per move", {-1, 0, 0, 1}, true, perMove, perMove, perMove},
        {"time per move past the clock", {0.5, 0, 0, 1}, true, pastTheClock, pastTheClock, pastTheClock},
        {"an empty clock", {0, 0, 0, 0}, true, 0, 0, 0},
        {"the reserve for the moves to go", {0.7, 0, 0, 0}, true, 0, 0, 0},
        // In the reserve, most of the increment less its move's overhead,
        // as much less as the reserve is short.
        {"the reserve and an increment",
         {0.7, 0.3, 0, 0},
         true,
         0.75 * 0.27 * inTheReserve / 0.75,
         START * 0.75 * 0.27 * inTheReserve / 0.75,
         inTheReserve * 0.4},
        {"the reserve and an increment below the overhead", {0.7, 0.02, 0, 0}, true, 0, 0, 0},
        // A clock a busy machine drained: a fifth of the increment's share,
        // so that the clock fills up again; at most the increment itself.
        {"a nearly empty clock", {0.258, 0.1, 0, 0}, true, nearlyEmpty, START * nearlyEmpty, 0.07},
        {"sudden death with an overhead",
         {60, 0, 0, 0, false, 0.1},
         true,
         suddenDeathLagged,
         START * suddenDeathLagged,
         HARD * suddenDeathLagged},
        {"an increment with an overhead",
         {60, 2, 0, 0, false, 0.1},
         true,
         withIncrementLagged,
         START * withIncrementLagged,
         HARD * withIncrementLagged},
        {"a clock with an overhead past its most",
         {10, 10, 1, 0, false, 0.1},
         true,
         mostOfTen - 0.1,
         mostOfTen - 0.1,
         mostOfTen - 0.1},
        {"time per move with an overhead",
         {-1, 0, 0, 1, false, 0.1},
         true,
         perMove - 0.1,
         perMove - 0.1,
         perMove - 0.1},
        {"a fixed move time", {-1, 0, 0, 1, true, 0}, true, 1, 1, 1},
        {"a fixed move time less the overhead", {-1, 0, 0, 1, true, 0.1}, true, 0.9, 0.9, 0.9},
        {"a fixed move time past the clock",
         {0.5, 0, 0, 1, true, 0.1},
         true,
         fixedPastTheClock,
         fixedPastTheClock,
         fixedPastTheClock},
        {"a fixed move time below the overhead", {-1, 0, 0, 0.05, true, 0.1}, true, 0, 0, 0},
    };
    for (const budgetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const moveBudget budget = budgetFor(c.clock);
        EXPECT_EQ(budget.timed, c.timed);
        EXPECT_NEAR(budget.target, c.target, 1e-9);
        EXPECT_NEAR(budget.latestStart, c.latestStart, 1e-9);
        EXPECT_NEAR(budget.hard, c.hard, 1e-9);
    }
}

TEST_F(searchDriverTest, TheReportsCarryTheRootsPhaseAndSideToMove) {
    struct rootCase {
        const char *fen;
        bool whiteToMove;
    };
    // The start, and an endgame with Black to move: phases far apart.
    const std::vector<rootCase> cases = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"8/5k2/8/3r4/8/2K5/8/8 b - - 0 60", false},
    };
    std::vector<int> phases;
    for (const rootCase &c : cases) {
        SCOPED_TRACE(c.fen);
        load(c.fen);
        searchPosition root;
        root.load(board);
        reports.clear();
        run(2, recording());
        ASSERT_FALSE(reports.empty());
        for (const depthReport &r : reports) {
            EXPECT_EQ(r.phase, gamePhase(root));
            EXPECT_EQ(r.whiteToMove, c.whiteToMove);
        }
        phases.push_back(reports[0].phase);
    }
    EXPECT_NE(phases[0], phases[1]);
}

TEST(lineChances, FromTheSideToMoveAndCertainForAMate) {
    struct chancesCase {
        const char *name;
        int centipawns;
        int mateIn;
        bool whiteToMove;
        int phase;
        wdlChances expected;
    };
    // The model counts from White's side: Black's chances are White's with
    // win and loss swapped.
    const wdlChances whiteUp = wdlOf(150, 12);
    const wdlChances whiteDown = wdlOf(-150, 12);
    const wdlChances endgame = wdlOf(150, 0);
    const std::vector<chancesCase> cases = {
        {"White ahead, White to move", 150, 0, true, 12, whiteUp},
        {"Black ahead, Black to move", 150, 0, false, 12, {whiteDown.loss, whiteDown.draw, whiteDown.win}},
        {"Black behind, Black to move", -150, 0, false, 12, {whiteUp.loss, whiteUp.draw, whiteUp.win}},
        {"the phase counts", 150, 0, true, 0, endgame},
        {"a mate for the side to move", -30000, 3, false, 24, {1000, 0, 0}},
        {"a mate against it", 30000, -2, true, 24, {0, 0, 1000}},
    };
    // The table above means something only if the model tells an advantage
    // from a deficit.
    ASSERT_GT(whiteUp.win, whiteUp.loss);
    for (const chancesCase &c : cases) {
        SCOPED_TRACE(c.name);
        lineReport line;
        line.centipawns = c.centipawns;
        line.mateIn = c.mateIn;
        const wdlChances chances = lineChances(line, c.phase, c.whiteToMove);
        EXPECT_EQ(chances.win, c.expected.win);
        EXPECT_EQ(chances.draw, c.expected.draw);
        EXPECT_EQ(chances.loss, c.expected.loss);
        EXPECT_EQ(chances.win + chances.draw + chances.loss, 1000);
    }
}

} // namespace
