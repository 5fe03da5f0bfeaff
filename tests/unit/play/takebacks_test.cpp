// The game record against chess.js: random games with takebacks and
// set-up positions (tests/rules/takebacks_vs_chessjs.mjs), a short run with
// a fixed seed; tools/soak.sh plays many more.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_ROOT = MURTLEX_SOURCE_DIR;
const fs::path CHECKER = SOURCE_ROOT / "tests" / "rules" / "takebacks_vs_chessjs.mjs";
const fs::path MODULES = SOURCE_ROOT / "tests" / "referee" / "node_modules";
constexpr int GAMES = 12;
constexpr int SEED = 1;

TEST(rulesVsChessJs, TakebacksAndSetUpPositionsInRandomGames) {
    ASSERT_TRUE(fs::exists(MODULES / "chess.js")) << "chess.js missing: run scripts/install-deps.sh";
    ASSERT_EQ(system("command -v node >/dev/null"), 0) << "node missing: run scripts/install-deps.sh";
    const char *tool = getenv("MURTLEX_TOOL");
    ASSERT_NE(tool, nullptr) << "MURTLEX_TOOL names the tool binary";
    const std::string command = "node '" + CHECKER.string() + "' '" + tool + "' '" + MODULES.string() + "' --games " +
                                std::to_string(GAMES) + " --seed " + std::to_string(SEED) + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find(" passed, 0 failed\n"), std::string::npos) << out;
    // The run made and took back each kind of special move.
    EXPECT_EQ(out.find("taken back: 0 castlings"), std::string::npos) << out;
    EXPECT_EQ(out.find(", 0 en passant, "), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 promotions (0 under)"), std::string::npos) << out;
}

} // namespace
