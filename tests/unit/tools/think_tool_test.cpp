// murtlex-tool think, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tool_run.h"

namespace {

// Trailing newlines are skipped first, so "a\nb\n" gives "b". Text that is empty or holds only
// newlines gives "", and a single line without a newline before it is returned from index 0.
std::string lastLine(const std::string &text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(ThinkTool, PrintsTheReportThenTheMove) {
    const toolRun run = runTool("think '4k2n/8/8/8/8/8/8/4K2R w - - 0 1' 2 5");
    ASSERT_EQ(run.status, 0) << run.out;
    // rfind with position 0 can match only at the very start, so this is a prefix test; it gives
    // npos when the output begins otherwise.
    EXPECT_EQ(run.out.rfind("110 moves considered\n[ 1000 ]   500 h1h8*   500 e8", 0), 0u) << run.out;
    EXPECT_EQ(lastLine(run.out), "h1h8");
    // Nine report lines and the move.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 10);
}

TEST(ThinkTool, SearchesForTheSideToMoveAndRepeatsWithASeed) {
    const std::string args = "think 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1' 2 42";
    const toolRun first = runTool(args);
    ASSERT_EQ(first.status, 0);
    const std::string move = lastLine(first.out);
    // The size must be asserted before move[1] is read below, which is the rank digit of the
    // square the move leaves.
    ASSERT_EQ(move.size(), 4u) << first.out;
    EXPECT_TRUE(move[1] >= '4' && move[1] <= '8') << "a black piece moves: " << move;
    // The whole output must repeat, the report's lines as well as the move.
    EXPECT_EQ(runTool(args).out, first.out);
}

TEST(ThinkTool, SaysNoneWithoutAMoveAndRefusesBadArguments) {
    // Black is mated here. Having no move is a valid answer, so the status stays 0 and the word
    // "none" takes the move's place.
    const toolRun mate = runTool("think '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1' 2");
    EXPECT_EQ(mate.status, 0);
    EXPECT_EQ(lastLine(mate.out), "none");
    // In turn: no FEN, an unreadable FEN, a depth too low, a depth too high, a negative seed, and
    // a depth with a stray letter after its digit. Each must end in status 2.
    for (const char *bad : {"think", "think 'not a fen' 2", "think '7k/8/8/8/8/8/8/K7 w - - 0 1' 0",
                            "think '7k/8/8/8/8/8/8/K7 w - - 0 1' 42", "think '7k/8/8/8/8/8/8/K7 w - - 0 1' 2 -1",
                            "think '7k/8/8/8/8/8/8/K7 w - - 0 1' 2x"})
        EXPECT_EQ(runTool(bad).status, 2) << bad;
}

} // namespace

namespace {

// The bench's signature at depth 3, as recorded in doc/benchmarks.md: the total of
// moves considered changes only when the search's behaviour does.
constexpr const char *BENCH_SIGNATURE_DEPTH_3 = "signature 362118 ";

TEST(BenchTool, KeepsItsSignatureAndFormat) {
    const toolRun run = runTool("bench 3");
    ASSERT_EQ(run.status, 0) << run.out;
    // The space that ends the constant closes the number, so a longer count starting with the same
    // digits fails. The total time after it varies from run to run and is not compared.
    EXPECT_EQ(lastLine(run.out).rfind(BENCH_SIGNATURE_DEPTH_3, 0), 0u) << lastLine(run.out);
    // One line per position: index, move, count, time and speed.
    EXPECT_EQ(run.out.rfind("1 c2c4           9322 moves considered ", 0), 0u) << run.out;
    // Eight positions and the closing signature line make nine.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 9);
    // Depths run from 1 to 8, so 0 is out of range and x is no number; both end in the usage
    // message before any search starts.
    EXPECT_EQ(runTool("bench 0").status, 2);
    EXPECT_EQ(runTool("bench x").status, 2);
}

} // namespace
