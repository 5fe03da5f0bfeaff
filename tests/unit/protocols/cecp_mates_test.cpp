// Mates in --cecp: found for either colour at every depth that can see
// them, the shortest first, stalemate avoided when winning, shown as
// 100000 + N in the thinking output; the default mode values a side
// without a move as it always has.
#include "frontend_harness.h"
#include "legalmoves.h"
#include "replay_support.h"

namespace frontend {
namespace {

using cecpMatesTest = engineRun;

// The score of the last thinking line.
long long lastScore(const std::string &out) {
    long long score = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int depth = 0;
        long long value = 0;
        if (fields >> depth >> value) score = value;
    }
    return score;
}

struct mateCase {
    const char *name;
    std::string fen;
    // Plies to the mate: 1 for a mate in one, 3 for a mate in two.
    int plies;
    // Searched at sd from firstDepth to 5.
    unsigned firstDepth;
};

const std::vector<mateCase> MATES = {
    {"back rank, Black", "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1, 2},
    {"promotion, White", "7k/4P3/6K1/8/8/8/8/8 w - - 0 1", 1, 2},
    {"queen and king against king", "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", 1, 2},
    {"smothered, White", "6rk/6pp/8/6N1/8/8/8/7K w - - 0 1", 1, 2},
    {"smothered, Black", "7k/8/8/8/6n1/8/6PP/6RK b - - 0 1", 1, 2},
    // Many mates in one and longer ones: the shortest is played.
    {"the shortest of many, White", "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", 1, 2},
    {"the shortest of many, Black", "8/8/8/8/8/6k1/5q2/7K b - - 0 1", 1, 2},
    // Mates in two, seen from depth 4 (the mated side's reply is the last
    // ply): the queen sacrifice before the smothered mate.
    {"smothered in two, White", "r6k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 3, 4},
    {"smothered in two, Black", "6k1/8/1q6/8/8/7n/6PP/R6K b - - 0 1", 3, 4},
};

TEST_F(cecpMatesTest, MatesAreFoundAtEveryDepthThatSeesThemAndShownAsMates) {
    for (const mateCase &c : MATES) {
        for (unsigned depth = c.firstDepth; depth <= 5; ++depth) {
            SCOPED_TRACE(std::string(c.name) + " at sd " + std::to_string(depth));
            // The engine plays both sides until the game ends.
            std::string script = "new\nforce\npost\nsetboard " + c.fen + "\nsd " + std::to_string(depth) + "\n";
            for (int i = 0; i < c.plies; ++i) script += "go\n";
            runResult r = run({"--cecp"}, script);
            const std::vector<std::string> moves = engineMovesIn(r.out);
            ASSERT_EQ(moves.size(), static_cast<size_t>(c.plies)) << r.out;
            EXPECT_TRUE(endsWithoutAMove(c.fen, moves, true)) << r.out;
            EXPECT_NE(r.out.find(c.fen.find(" w ") != std::string::npos ? "1-0 {White mates}" : "0-1 {Black mates}"),
                      std::string::npos)
                << r.out;
            // The first move's thinking: mate in (plies + 1) / 2 moves.
            const std::string first = r.out.substr(0, r.out.find("move "));
            EXPECT_EQ(lastScore(first), 100000 + (c.plies + 1) / 2) << first;
        }
    }
}

TEST_F(cecpMatesTest, TheLoserSeesTheMateComingAndAWinnerNeverStalemates) {
    // The side to be mated in one whatever it plays sees it: its only move
    // takes the queen, then the knight mates.
    runResult mated = run({"--cecp"}, "new\nforce\npost\nsetboard r5Qk/6pp/7N/8/8/8/8/6K1 b - - 0 1\nsd 3\ngo\n");
    EXPECT_EQ(lastScore(mated.out.substr(0, mated.out.find("move "))), -100001) << mated.out;
    // Every quiet move of the king stalemates; the queen must move. At
    // depth 2 the stalemated side's last ply is not tested for legality
    // (only a side in check is), so the stalemate shows from depth 3.
    const std::string cage = "k7/2Q5/8/1K6/8/8/8/8 w - - 0 1";
    for (unsigned depth = 3; depth <= 5; ++depth) {
        SCOPED_TRACE(depth);
        runResult r = run({"--cecp"}, "new\nforce\nsetboard " + cage + "\nsd " + std::to_string(depth) + "\ngo\n");
        const std::vector<std::string> moves = engineMovesIn(r.out);
        ASSERT_EQ(moves.size(), 1u) << r.out;
        EXPECT_FALSE(endsWithoutAMove(cage, moves, false)) << moves[0];
        EXPECT_EQ(r.out.find("Stalemate"), std::string::npos) << r.out;
    }
}

TEST_F(cecpMatesTest, TheDefaultModeValuesPositionsAsItAlwaysHas) {
    // Black to move can mate at once (Qh4#); the default mode searches the
    // same tree as ever, move for move: its count of moves considered at
    // each depth is pinned (it does not depend on the random draws).
    struct countCase {
        int depth;
        const char *count;
    };
    const std::vector<countCase> cases = {{2, "627"}, {3, "18991"}, {4, "421501"}};
    for (const countCase &c : cases) {
        SCOPED_TRACE(c.depth);
        runResult r = run({}, "force\nf2f3\ne7e5\ng2g4\nsd " + std::to_string(c.depth) + "\ngo\nquit\n");
        EXPECT_EQ(engineMovesIn(r.out).size(), 1u) << r.out;
        EXPECT_NE(log().find(std::string("\n") + c.count + " moves considered\n"), std::string::npos) << log();
    }
}

} // namespace
} // namespace frontend
