// Complete games through the protocol, refereed by chess.js: the match
// runner (tests/referee/match.mjs) checks every move, every claim and the end
// of every game. A couple of short games here; tools/soak.sh plays many.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The source tree, found from this file's own path.
const fs::path SOURCE_ROOT = MURTLEX_SOURCE_DIR;
const fs::path MATCH_RUNNER = SOURCE_ROOT / "tests" / "referee" / "match.mjs";
const fs::path REFEREE = SOURCE_ROOT / "tests" / "referee" / "node_modules" / "chess.js";
// Where the build found them (tests/CMakeLists.txt).
const char FAIRYMAX[] = FAIRYMAX_PATH;
const char STOCKFISH[] = STOCKFISH_PATH;
// Small depths keep the default run to seconds.
constexpr int GAMES = 2;
constexpr int DEPTH = 2;

struct commandResult {
    std::string out;
    int status = -1;
};

commandResult runCommand(const std::string &command) {
    commandResult result;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const std::string &text) { return "'" + text + "'"; }

class refereedGames : public ::testing::Test {
protected:
    fs::path out;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(REFEREE)) << "chess.js missing: run scripts/install-deps.sh";
        ASSERT_EQ(system("command -v node >/dev/null"), 0) << "node missing: run scripts/install-deps.sh";
        const char *engine = getenv("MURTLEX_BIN");
        ASSERT_NE(engine, nullptr) << "MURTLEX_BIN names the engine binary";
        enginePath = engine;
        char pattern[] = "/tmp/murtlex-games-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        out = pattern;
    }
    void TearDown() override {
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(out, ec);
        }
    }

    // extra: more runner options (already quoted for the shell).
    commandResult play(const std::string &white, const std::string &black, const std::string &extra = "",
                       int games = GAMES) {
        return runCommand("node " + shellQuoted(MATCH_RUNNER.string()) + " --engine " + shellQuoted(enginePath) +
                          " --fairymax " + FAIRYMAX + " --stockfish " + STOCKFISH + " --white " + white + " --black " +
                          black + " --games " + std::to_string(games) + " --depth " + std::to_string(DEPTH) +
                          " --out " + shellQuoted(out.string()) + " " + extra);
    }

    // The rule that ended each game in the PGN, one a line.
    std::string terminations() const {
        std::ifstream pgn(out / "games.pgn");
        std::ostringstream text;
        text << pgn.rdbuf();
        const std::string all = text.str();
        static const std::string TAG = "[Termination \"";
        std::string found;
        for (size_t at = all.find(TAG); at != std::string::npos; at = all.find(TAG, at + 1)) {
            const size_t start = at + TAG.size();
            found += all.substr(start, all.find('"', start) - start) + "\n";
        }
        return found;
    }

    // Games through a python-chess client (python-chess, uci): each run's
    // games refereed, every one ended by a rule of chess.
    struct clientGames {
        std::string opponent;
        std::string extra;
        int games = 1;
    };
    void playThrough(const std::string &client, const std::vector<clientGames> &runs);

    std::string enginePath;
};

// Every game ended by a rule of chess, nothing else.
// On a clock the opponent may lose on time on a busy machine; murtlex's
// own flag is a fault of the runner's, caught by its status.
bool endedByRules(const std::string &terminations, int expectedGames = GAMES, bool onAClock = false) {
    static const std::set<std::string> RULES = {"checkmate", "stalemate", "threefold repetition", "fifty-move rule",
                                                "insufficient material"};
    static const std::string FLAG = " lost on time";
    std::istringstream lines(terminations);
    int games = 0;
    for (std::string line; std::getline(lines, line); ++games) {
        const bool flagged = onAClock && line.size() > FLAG.size() &&
                             line.compare(line.size() - FLAG.size(), FLAG.size(), FLAG) == 0 &&
                             line.find("murtlex") == std::string::npos;
        if (RULES.count(line) == 0 && !flagged) return false;
    }
    return games == expectedGames;
}

TEST_F(refereedGames, AgainstFairymaxEveryMoveAndClaimHolds) {
    ASSERT_EQ(access(FAIRYMAX, X_OK), 0) << "fairymax missing: run scripts/install-deps.sh";
    commandResult r = play("murtlex", "fairymax");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 passed, 0 failed"), std::string::npos) << r.out;
    EXPECT_TRUE(endedByRules(terminations())) << terminations();
}

TEST_F(refereedGames, AgainstItselfEveryMoveAndClaimHolds) {
    commandResult r = play("murtlex", "murtlex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 passed, 0 failed"), std::string::npos) << r.out;
    EXPECT_TRUE(endedByRules(terminations())) << terminations();
}

void refereedGames::playThrough(const std::string &client, const std::vector<clientGames> &runs) {
    for (const clientGames &g : runs) {
        SCOPED_TRACE(g.extra);
        commandResult r = play("murtlex", g.opponent, "--client " + client + " " + g.extra, g.games);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::to_string(g.games) + " passed, 0 failed"), std::string::npos) << r.out;
        EXPECT_TRUE(endedByRules(terminations(), g.games, g.extra.find("--tc") != std::string::npos)) << terminations();
    }
}

// --cecp driven as python-chess drives an xboard engine: with takebacks
// and analysis against fairymax; against stockfish from a set-up
// position, on a short clock, which it must never overrun, and from a
// mate in one, which it plays and announces. Two tests, so that they run
// side by side.
TEST_F(refereedGames, CecpModeAsPythonChessDrivesItAgainstFairymax) {
    ASSERT_EQ(access(FAIRYMAX, X_OK), 0) << "fairymax missing: run scripts/install-deps.sh";
    playThrough("python-chess", {{"fairymax", "--takebacks 2 --analyse 1", 2}});
}

TEST_F(refereedGames, CecpModeAsPythonChessDrivesItAgainstStockfish) {
    ASSERT_EQ(access(STOCKFISH, X_OK), 0) << "stockfish missing: run scripts/install-deps.sh";
    playThrough("python-chess",
                {
                    {"stockfish",
                     "--fen " + shellQuoted("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5")},
                    {"stockfish", "--tc 5+0.1 --takebacks 1"},
                    {"stockfish", "--fen " + shellQuoted("7k/8/6K1/8/8/8/8/1Q6 w - - 0 1")},
                });
}

// The UCI mode driven as python-chess's UCI client drives it: against
// fairymax with takebacks, analyses and pondering, and against stockfish
// from a set-up position on a clock (10 s + 0.1 s) with pondering.
TEST_F(refereedGames, UciModeAsPythonChessDrivesIt) {
    ASSERT_EQ(access(FAIRYMAX, X_OK), 0) << "fairymax missing: run scripts/install-deps.sh";
    ASSERT_EQ(access(STOCKFISH, X_OK), 0) << "stockfish missing: run scripts/install-deps.sh";
    playThrough("uci",
                {
                    {"fairymax", "--takebacks 1 --analyse 2 --ponder"},
                    {"stockfish",
                     "--fen " + shellQuoted("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5") +
                         " --tc 10+0.1 --ponder"},
                });
}

} // namespace
