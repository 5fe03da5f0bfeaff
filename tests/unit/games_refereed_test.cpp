// Complete games through the protocol, refereed by chess.js: the match
// runner (tools/match/match.mjs) checks every move, every claim and the end
// of every game. A couple of short games here; tools/soak.sh plays many.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The source tree, found from this file's own path.
const fs::path SOURCE_ROOT = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path MATCH_RUNNER = SOURCE_ROOT / "tools" / "match" / "match.mjs";
const fs::path REFEREE = SOURCE_ROOT / "tools" / "match" / "node_modules" / "chess.js";
const char FAIRYMAX[] = "/usr/games/fairymax";
// Small depths keep the default run to seconds.
constexpr int GAMES = 2;
constexpr int DEPTH = 2;

struct commandResult {
    std::string out;
    // Stays -1 when the pipe can't be opened, so a check for status 0 fails then too.
    int status = -1;
};

commandResult runCommand(const std::string &command) {
    commandResult result;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // The loop above has read to the end of the output, so the command can't be stuck on a full
    // pipe while pclose waits for it.
    const int status = pclose(pipe);
    // The wait status packs more than the exit code: exit 1 comes back as 256 on Linux and is
    // unpacked to 1. Death by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The text must hold no single quote, which would end the quoting early.
std::string shellQuoted(const std::string &text) { return "'" + text + "'"; }

class refereedGames : public ::testing::Test {
protected:
    // Stays empty until SetUp has made the directory; the runner gets it as --out, and
    // terminations() reads games.pgn from it.
    fs::path out;

    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(REFEREE)) << "chess.js missing: run scripts/install-deps.sh";
        ASSERT_EQ(system("command -v node >/dev/null"), 0) << "node missing: run scripts/install-deps.sh";
        const char *engine = getenv("MURTLEX_BIN");
        ASSERT_NE(engine, nullptr) << "MURTLEX_BIN names the engine binary";
        enginePath = engine;
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/murtlex-games-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        out = pattern;
    }
    void TearDown() override {
        // After a failure the directory stays, so that its games can be looked at.
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(out, ec);
        }
    }

    // The player names go into the command unquoted, so they must be plain words.
    commandResult play(const std::string &white, const std::string &black) {
        return runCommand("node " + shellQuoted(MATCH_RUNNER.string()) + " --engine " + shellQuoted(enginePath) +
                          " --fairymax " + FAIRYMAX + " --white " + white + " --black " + black + " --games " +
                          std::to_string(GAMES) + " --depth " + std::to_string(DEPTH) + " --out " +
                          shellQuoted(out.string()));
    }

    // The rule that ended each game in the PGN, one a line.
    std::string terminations() const {
        // If the file is missing, the text is empty and so is the result, which endedByRules()
        // rejects as 0 games.
        std::ifstream pgn(out / "games.pgn");
        std::ostringstream text;
        text << pgn.rdbuf();
        const std::string all = text.str();
        static const std::string TAG = "[Termination \"";
        std::string found;
        for (size_t at = all.find(TAG); at != std::string::npos; at = all.find(TAG, at + 1)) {
            // For [Termination "checkmate"] at 0, the tag is 14 long, so the value starts at 14;
            // the closing quote at 23 gives a length of 9.
            const size_t start = at + TAG.size();
            found += all.substr(start, all.find('"', start) - start) + "\n";
        }
        return found;
    }

    std::string enginePath;
};

// Both games ended by a rule of chess, nothing else.
bool endedByRules(const std::string &terminations) {
    static const std::set<std::string> RULES = {"checkmate", "stalemate", "threefold repetition", "fifty-move rule",
                                                "insufficient material"};
    std::istringstream lines(terminations);
    int games = 0;
    for (std::string line; std::getline(lines, line); ++games)
        if (RULES.count(line) == 0) return false;
    // Too few or too many games fail as well, even if each ended by a rule.
    return games == GAMES;
}

TEST_F(refereedGames, AgainstFairymaxEveryMoveAndClaimHolds) {
    // Checked here and not in SetUp, as the game of murtlex against itself doesn't ask for
    // fairymax.
    ASSERT_EQ(access(FAIRYMAX, X_OK), 0) << "fairymax missing: run scripts/install-deps.sh";
    commandResult r = play("murtlex", "fairymax");
    EXPECT_EQ(r.status, 0) << r.out;
    // The 2 is GAMES written out; change both together.
    EXPECT_NE(r.out.find("2 passed, 0 failed"), std::string::npos) << r.out;
    EXPECT_TRUE(endedByRules(terminations())) << terminations();
}

TEST_F(refereedGames, AgainstItselfEveryMoveAndClaimHolds) {
    commandResult r = play("murtlex", "murtlex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 passed, 0 failed"), std::string::npos) << r.out;
    EXPECT_TRUE(endedByRules(terminations())) << terminations();
}

} // namespace
