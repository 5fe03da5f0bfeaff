// Self-play games past the capacity of a piece's move history. The knights
// of both sides shuffle out and back as recorded moves until they stand
// just below or beyond the 245 moves a history holds; then the engine plays
// the game out against itself (murtlex-tool selfplay runs the binary's
// self-play loop). The game must end with one result and status 0, the
// busiest piece having gone past 245 moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "chesspiece.h"

namespace {

namespace fs = std::filesystem;

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// One round trip: two moves of each knight on the king's side.
const char SHUFFLE[] = " g1f3 g8f6 f3g1 f6g8";
constexpr int KNIGHT_MOVES_PER_SHUFFLE = 2;
// Moves a history records beyond the starting square.
constexpr int HISTORY_MOVES = MAX_POS - 1;

const std::regex RESULT_LINE(R"(^(1-0 \{White mates\}|0-1 \{Black mates\}|1/2-1/2 \{(Stalemate|Draw by )"
                             R"(repetition|50 move rule|Insufficient material)\})$)",
                             std::regex::multiline);
const std::regex BUSIEST(R"(most moves by one piece: (\d+) )");

struct longGame {
    const char *name;
    // Round trips before self-play starts.
    int shuffles;
    int depth;
    int seed;
};

const longGame GAMES[] = {
    // The knights stand at 244 moves: the game itself crosses the capacity,
    // and the search makes and unmakes moves across it.
    {"HistoryFillsDuringTheGame", HISTORY_MOVES / KNIGHT_MOVES_PER_SHUFFLE, 2, 1},
    {"HistoryAlreadyWrappedDepthTwo", 125, 2, 2},
    {"HistoryAlreadyWrappedDepthOne", 125, 1, 3},
};

// Test listings show the case's name, not its bytes.
void PrintTo(const longGame &c, std::ostream *os) { *os << c.name; }

class longSelfPlay : public ::testing::TestWithParam<longGame> {
protected:
    fs::path dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/murtlex-longgame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_P(longSelfPlay, EndsWithOneResultAfterAPiecePassedItsHistory)
{
    const longGame &game = GetParam();
    const char *tool = getenv("MURTLEX_TOOL");
    ASSERT_NE(tool, nullptr);
    std::string command = "cd '" + dir.string() + "' && '" + tool + "' selfplay '" + START_FEN + "' " +
                          std::to_string(game.depth) + " " + std::to_string(game.seed);
    for (int i = 0; i < game.shuffles; ++i)
        command += SHUFFLE;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);

    const auto results = std::distance(std::sregex_iterator(out.begin(), out.end(), RESULT_LINE),
                                       std::sregex_iterator());
    EXPECT_EQ(results, 1) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    std::smatch busiest;
    ASSERT_TRUE(std::regex_search(out, busiest, BUSIEST));
    EXPECT_GT(std::stoi(busiest[1]), HISTORY_MOVES);

    // The log ends as the console did: the result, then the final diagram.
    std::ifstream logFile(dir / "log.txt");
    std::stringstream log;
    log << logFile.rdbuf();
    const std::string logged = log.str();
    std::smatch lastResult;
    ASSERT_TRUE(std::regex_search(logged, lastResult, std::regex(R"(<-- (1-0|0-1|1/2-1/2) \{[^}]*\}\n)")));
    EXPECT_NE(logged.find("   a b c d e f g h\n", static_cast<size_t>(lastResult.position(0))), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(games, longSelfPlay, ::testing::ValuesIn(GAMES),
                         [](const ::testing::TestParamInfo<longGame> &info) { return info.param.name; });

} // namespace
