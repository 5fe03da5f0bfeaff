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
#include <ostream>
#include <sstream>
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

// Every line a game can end with.
const char *const RESULT_LINES[] = {"1-0 {White mates}\n",      "0-1 {Black mates}\n",
                                    "1/2-1/2 {Stalemate}\n",    "1/2-1/2 {Draw by repetition}\n",
                                    "1/2-1/2 {50 move rule}\n", "1/2-1/2 {Insufficient material}\n"};
const std::string BUSIEST = "most moves by one piece: ";

// Result lines in the text, each at the start of a line.
int resultLines(const std::string &text, const std::string &linePrefix) {
    int found = 0;
    for (const char *result : RESULT_LINES) {
        const std::string line = linePrefix + result;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            if (at == 0 || text[at - 1] == '\n') ++found;
    }
    return found;
}

// Where the last logged result line starts, or npos.
size_t lastResultAt(const std::string &log) {
    size_t last = std::string::npos;
    for (const char *result : RESULT_LINES) {
        const size_t at = log.rfind(std::string("<-- ") + result);
        if (at != std::string::npos && (last == std::string::npos || at > last)) last = at;
    }
    return last;
}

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
    void SetUp() override {
        char pattern[] = "/tmp/murtlex-longgame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_P(longSelfPlay, EndsWithOneResultAfterAPiecePassedItsHistory) {
    const longGame &game = GetParam();
    const char *tool = getenv("MURTLEX_TOOL");
    ASSERT_NE(tool, nullptr);
    std::string command = "cd '" + dir.string() + "' && '" + tool + "' selfplay '" + START_FEN + "' " +
                          std::to_string(game.depth) + " " + std::to_string(game.seed);
    for (int i = 0; i < game.shuffles; ++i) command += SHUFFLE;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);

    const std::string tail = out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_EQ(resultLines(out, ""), 1) << tail;
    const size_t busiest = out.find(BUSIEST);
    ASSERT_NE(busiest, std::string::npos) << tail;
    EXPECT_GT(std::stoi(out.substr(busiest + BUSIEST.size())), HISTORY_MOVES) << tail;

    // The log ends as the console did: the result, then the final diagram.
    std::ifstream logFile(dir / "log.txt");
    std::stringstream log;
    log << logFile.rdbuf();
    const std::string logged = log.str();
    EXPECT_EQ(resultLines(logged, "<-- "), 1);
    const size_t result = lastResultAt(logged);
    ASSERT_NE(result, std::string::npos);
    EXPECT_NE(logged.find("   a b c d e f g h\n", result), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(games, longSelfPlay, ::testing::ValuesIn(GAMES),
                         [](const ::testing::TestParamInfo<longGame> &c) { return c.param.name; });

} // namespace
