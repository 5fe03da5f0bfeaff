// Bad input typed or piped into the console (-i). Every case ends with a
// probe (m e2e4, then p) whose board shows the position is intact; the
// whole output after the start-up text is compared, prompts included.
#include <ostream>

#include "frontend_harness.h"

namespace frontend {
namespace {

using namespace std::string_literals;

// Feeds scripted input to the engine's console and compares its exact output, error text and exit
// status. The expected text is composed from board diagrams and recurring answers; these strings
// are built at start-up in the order written, so each has to follow the ones it uses. A prompt
// comes after a line's answer, not before the first line, which is why two empty lines expect just
// two prompts.
const std::string START_BOARD = diagram(START_RANKS);
const std::string E4_BOARD =
    diagram({"rnbqkbnr", "pppppppp", "........", "........", "....P...", "........", "PPPP.PPP", "RNBQKBNR"});
const std::string E4_E5_BOARD =
    diagram({"rnbqkbnr", "pppp.ppp", "........", "....p...", "....P...", "........", "PPPP.PPP", "RNBQKBNR"});
const std::string CONSOLE_START = START_BOARD + "Max Tree Depth set to: 4\n";

const std::string PROBE = "m e2e4\np\n";
// The answer to m carries the count from before the move, 0, above the board after it; p then
// shows 1.
const std::string PROBE_OUT = "move: 0\n" + E4_BOARD + ">" + "move: 1\n" + E4_BOARD + ">";
const std::string DEPTH_KEPT = "Max Tree Depth set to: 4\n>";
const std::string MOVE_REFUSED = "move: 0\n" + START_BOARD + ">";

constexpr int STATUS_END = 1;

struct consoleCase {
    const char *name;
    std::string input;
    // Everything after the console's start-up text.
    std::string expectedOut;
};

// The s suffix keeps the bytes after an embedded NUL, where a plain literal would be cut short.
const consoleCase CASES[] = {
    {"EmptyLinesOnlyPrompt", "\n\n" + PROBE, ">>" + PROBE_OUT},
    {"LongLineArrivesInTwoPieces", std::string(200, 'x') + "\n" + PROBE, ">>" + PROBE_OUT},
    {"BytesAbove127AreNoCommand", "\xe9\xff\n\x80m e2e4\n" + PROBE, ">>" + PROBE_OUT},
    {"LeadingNulIsNoCommand", "\0m e2e4\n"s + "\0\n"s + PROBE, ">>" + PROBE_OUT},
    {"CrlfLinesWork", "d 3\r\nm e2e4\r\np\r\n",
     "Max Tree Depth set to: 3\n>" + "move: 0\n"s + E4_BOARD + ">" + "move: 1\n" + E4_BOARD + ">"},
    {"DepthOutOfRangeIsKept", "d -5\nd 99999999999\nd\nd x\n" + PROBE,
     DEPTH_KEPT + DEPTH_KEPT + DEPTH_KEPT + DEPTH_KEPT + PROBE_OUT},
    {"MoveWithoutAMoveChangesNothing", "m\nm e2\nm \nme2e4\n" + PROBE,
     MOVE_REFUSED + MOVE_REFUSED + MOVE_REFUSED + MOVE_REFUSED + PROBE_OUT},
    {"EndOfInputMidLineStillActs", "m e2e4\nm e7e5", "move: 0\n" + E4_BOARD + ">" + "move: 1\n" + E4_E5_BOARD + ">"},
    {"UpperCaseQPromptsThenEnds", "Q\n" + PROBE, ">"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures.
void PrintTo(const consoleCase &c, std::ostream *os) { *os << c.name; }

class consoleHardInput : public engineRun, public ::testing::WithParamInterface<consoleCase> {};

TEST_P(consoleHardInput, GetsItsDocumentedAnswerAndLeavesTheBoardIntact) {
    const consoleCase &c = GetParam();
    runResult r = run({"-i"}, c.input);
    const std::string out = afterBanner(r);
    // Fatal on a mismatch, since the next substr throws if the output is shorter than the start-up
    // text.
    ASSERT_EQ(out.substr(0, CONSOLE_START.size()), CONSOLE_START);
    EXPECT_EQ(out.substr(CONSOLE_START.size()), c.expectedOut);
    EXPECT_EQ(r.status, STATUS_END);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(console, consoleHardInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<consoleCase> &c) { return c.param.name; });

} // namespace
} // namespace frontend
