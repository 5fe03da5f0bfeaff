// Console mode driven through pipes as a person types at it.
#include "frontend_harness.h"

namespace frontend {
namespace {

using consoleTest = engineRun;

const std::vector<std::string> AFTER_E2E4 = {"rnbqkbnr", "pppppppp", "........", "........",
                                             "....P...", "........", "PPPP.PPP", "RNBQKBNR"};
const std::string START_UP = diagram(START_RANKS) + "Max Tree Depth set to: 4\n";

std::vector<std::string> splitAtPrompts(const std::string &text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '>')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

TEST_F(consoleTest, CommandsAnswerWithTheirLinesAndAPromptEach) {
    const std::vector<std::string> lines = {"m e2e4", "m e9e4", "me2e4", "d6", "d 1", "c", "P", "", "x", "r", "Q", "p"};
    std::string script;
    for (const std::string &line : lines) script += line + "\n";
    runResult r = run({"-i"}, script);
    EXPECT_EQ(r.status, 1);

    const std::vector<std::string> pieces = splitAtPrompts(afterBanner(r));
    // Q writes its prompt and ends the mode: p is never read.
    ASSERT_EQ(pieces.size(), 12u) << r.out;
    EXPECT_EQ(pieces[0], START_UP + "move: 0\n" + diagram(AFTER_E2E4));
    // A move that cannot be played, and one whose argument starts a
    // character early, change nothing.
    EXPECT_EQ(pieces[1], "move: 1\n" + diagram(AFTER_E2E4));
    EXPECT_EQ(pieces[2], "move: 1\n" + diagram(AFTER_E2E4));
    // d6 reads no number from the third character on.
    EXPECT_EQ(pieces[3], "Max Tree Depth set to: 4\n");
    EXPECT_EQ(pieces[4], "Max Tree Depth set to: 1\n");
    // c: the report on the console, then the count before the move, then
    // the position with Black's move.
    const std::string &computer = pieces[5];
    EXPECT_EQ(computer.substr(0, 20), "20 moves considered\n");
    const size_t moveAt = computer.find("move: 1\n");
    ASSERT_NE(moveAt, std::string::npos) << computer;
    const std::string afterBlack = computer.substr(moveAt + 8);
    EXPECT_NE(afterBlack, diagram(AFTER_E2E4));
    EXPECT_EQ(afterBlack.size(), diagram(AFTER_E2E4).size());
    EXPECT_EQ(pieces[6], "move: 2\n" + afterBlack);
    EXPECT_EQ(pieces[7], "");
    EXPECT_EQ(pieces[8], "");
    EXPECT_EQ(pieces[9], "move: 0\n" + diagram(START_RANKS));
    EXPECT_EQ(pieces[10], "");
    EXPECT_EQ(pieces[11], "");

    std::string logged;
    // Every line read is logged, the empty one too (it holds its newline).
    for (size_t i = 0; i + 1 < lines.size(); ++i) logged += "> " + lines[i] + "\n";
    EXPECT_EQ(log(), logged);
}

TEST_F(consoleTest, LowerCaseQEndsWithoutPromptAndStatusOne) {
    runResult r = run({"-i"}, "p\nq\np\n");
    EXPECT_EQ(afterBanner(r), START_UP + "move: 0\n" + diagram(START_RANKS) + ">");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log(), "> p\n> q\n");
}

TEST_F(consoleTest, UserMovesDoNotCheckWhoseTurnItIs) {
    // Black's move first: accepted, and counted.
    runResult r = run({"-i"}, "m e7e5\np\n");
    const std::vector<std::string> ranks = {"rnbqkbnr", "pppp.ppp", "........", "....p...",
                                            "........", "........", "PPPPPPPP", "RNBQKBNR"};
    EXPECT_EQ(afterBanner(r), START_UP + "move: 0\n" + diagram(ranks) + ">move: 1\n" + diagram(ranks) + ">");
}

TEST_F(consoleTest, InterruptEndsTheRun) {
    liveEngine engine({"-i"}, dir);
    engine.send("p\n");
    ASSERT_TRUE(engine.waitFor("   a b c d e f g h\n\n>"));
    engine.sendSignal(SIGINT);
    const int status = engine.finish();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

} // namespace
} // namespace frontend
