// Replays the fuzzers' seed corpus (real sessions) and every past finding
// through the same target bodies the fuzzers run, so a fixed crash stays
// fixed in the ordinary build and under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "../../fuzz/fuzz_cecp.h"
#include "../../fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

const fs::path FUZZ_DIR = fs::path(MURTLEX_SOURCE_DIR) / "tests" / "fuzz";

std::string brokenReport;
void recordBrokenBoard(const char *what, int where) {
    if (brokenReport.empty()) brokenReport = std::string(what) + " " + std::to_string(where);
}

// Standard output goes to /dev/null while it lives: the engine answers
// every session at length.
class silencedStdout {
public:
    silencedStdout() {
        fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~silencedStdout() {
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved;
};

struct fuzzTarget {
    const char *name;
    int (*body)(const uint8_t *, size_t);
};

const fuzzTarget TARGETS[] = {
    {"protocol", fuzzing::fuzzProtocol}, {"console", fuzzing::fuzzConsole}, {"usermove", fuzzing::fuzzUserMove},
    {"fen", fuzzing::fuzzFen},           {"cecp", fuzzing::fuzzCecp},
};

// Test listings show the case's name, not its bytes.
void PrintTo(const fuzzTarget &c, std::ostream *os) { *os << c.name; }

class fuzzCorpus : public ::testing::TestWithParam<fuzzTarget> {
protected:
    void SetUp() override {
        brokenReport.clear();
        fuzzing::onBrokenBoard = recordBrokenBoard;
    }
    void TearDown() override {
        fuzzing::onBrokenBoard = fuzzing::abortOnBrokenBoard;
        // The fuzz bodies leave the log pointing at their sink.
        logFile = nullptr;
        theBoard.setLog(nullptr);
        theBoard.newGame();
    }
};

TEST_P(fuzzCorpus, EverySessionAndPastFindingLeavesTheBoardIntact) {
    const fuzzTarget &target = GetParam();
    std::vector<fs::path> inputs;
    for (const char *kind : {"corpus", "regressions"}) {
        const fs::path dir = FUZZ_DIR / kind / target.name;
        if (fs::is_directory(dir))
            for (const auto &entry : fs::directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty()) << "no seed corpus in " << FUZZ_DIR / "corpus" / target.name;
    for (const fs::path &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        {
            silencedStdout quiet;
            target.body(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        }
        EXPECT_EQ(brokenReport, "") << input;
        brokenReport.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(targets, fuzzCorpus, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<fuzzTarget> &c) { return c.param.name; });

// The replay's oracle must see a board whose squares and pieces disagree.
TEST(fuzzBoardCheck, NoticesAPieceThatIsNotWhereItsSquareSays) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    brokenReport.clear();
    fuzzing::onBrokenBoard = recordBrokenBoard;
    fuzzing::checkBoard(board);
    EXPECT_EQ(brokenReport, "");
    std::swap(board.m_board[0], board.m_board[1]);
    fuzzing::checkBoard(board);
    fuzzing::onBrokenBoard = fuzzing::abortOnBrokenBoard;
    EXPECT_EQ(brokenReport, "board bookkeeping broken at square 0");
}

} // namespace
