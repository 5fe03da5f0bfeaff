// Mate scores over UCI: `score mate N` counts the winner's moves exactly,
// whichever colour mates, and the losing side sees the same mate from its
// side (negative).
#include <sstream>

#include "frontend_harness.h"

namespace frontend {
namespace {

using uciMatesTest = engineRun;

// The score field of the last `info depth` line: "cp 12" or "mate 2".
std::string lastScore(const std::string &out) {
    std::string score;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" score ");
        if (line.rfind("info depth", 0) != 0 || at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 7));
        std::string kind, value;
        fields >> kind >> value;
        score = kind + " " + value;
    }
    return score;
}

TEST_F(uciMatesTest, AMateInTwoIsShownAsMateTwoForEitherSideAndAsMinusOneToTheLoser) {
    struct mateCase {
        const char *name;
        const char *fen;
        const char *score;
    };
    const mateCase cases[] = {
        // The queen sacrifice before the smothered mate, and its mirror.
        {"White mates in two", "r6k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", "mate 2"},
        {"Black mates in two", "6k1/8/1q6/8/8/7n/6PP/R6K b - - 0 1", "mate 2"},
        // After the sacrifice: the only move takes the queen, then mate.
        {"Black is mated in one", "r5Qk/6pp/7N/8/8/8/8/6K1 b - - 0 1", "mate -1"},
        {"White is mated in one", "6k1/8/8/8/8/7n/6PP/R5qK w - - 0 1", "mate -1"},
    };
    for (const mateCase &c : cases) {
        for (const char *depth : {"4", "6"}) {
            SCOPED_TRACE(std::string(c.name) + " at depth " + depth);
            runResult r = run({"--uci"}, std::string("position fen ") + c.fen + "\ngo depth " + depth + "\n");
            EXPECT_EQ(lastScore(r.out), c.score) << r.out;
        }
    }
}

} // namespace
} // namespace frontend
