// The UCI mode driven as python-chess drives it for lichess-bot: the
// options lichess-bot sets by default, then a game on the clock with
// pondering, the opponent's move hitting the ponder move or not.
#include <sstream>
#include <thread>

#include "frontend_harness.h"
#include "legalmoves.h"
#include "replay_support.h"

namespace frontend {
namespace {

std::vector<std::string> wordsOf(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// lichess-bot's default uci_options; python-chess refuses to configure an
// option the engine did not announce.
const std::vector<std::pair<std::string, std::string>> BOT_OPTIONS = {
    {"Move Overhead", "100"}, {"Threads", "4"}, {"Hash", "512"}, {"UCI_ShowWDL", "true"}};

std::string positionAfter(const std::vector<std::string> &moves) {
    std::string line = "position startpos";
    if (!moves.empty()) line += " moves";
    for (const std::string &m : moves) line += " " + m;
    return line + "\n";
}

// python-chess's go for a game on the clock: both clocks and increments;
// ten seconds, so that with the overhead of 100 ms each move still has a
// share of a quarter second and a line with a reply to ponder on.
std::string goOnTheClock(bool ponder) {
    return std::string("go") + (ponder ? " ponder" : "") + " wtime 10000 btime 10000 winc 100 binc 100\n";
}

// The legal moves after the game's moves.
std::vector<std::string> legalMovesAfter(const std::vector<std::string> &moves) {
    chessBoard board;
    bool white = true;
    std::vector<std::string> legal;
    if (!replayOn(board, white, moves, "")) return legal;
    forEachLegalMove(board, white, [&](chessMove move) { legal.push_back(board.moveText(move, false)); });
    return legal;
}

// The move of the last bestmove line in out, and its ponder move.
struct bestmoveLine {
    std::string move;
    std::string ponder;
};
bestmoveLine lastBestmove(const std::string &out) {
    bestmoveLine best;
    for (const std::string &line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        if (w.empty() || w[0] != "bestmove") continue;
        best = {w.size() >= 2 ? w[1] : "", w.size() == 4 && w[2] == "ponder" ? w[3] : ""};
    }
    return best;
}

// Every info line with a score carries "wdl W D L" right after it, per
// mille (W + D + L = 1000), certain for a mate; or none at all when not
// asked. The number of score lines seen.
size_t checkScores(const std::string &out, bool wdlWanted) {
    size_t scores = 0;
    for (const std::string &line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        const auto score = std::find(w.begin(), w.end(), "score");
        if (w.empty() || w[0] != "info" || score == w.end()) continue;
        ++scores;
        const auto wdl = std::find(w.begin(), w.end(), "wdl");
        if (!wdlWanted) {
            EXPECT_EQ(wdl, w.end()) << line;
            continue;
        }
        if (wdl - score != 3 || w.end() - wdl < 4) {
            ADD_FAILURE() << "no wdl after the score: " << line;
            continue;
        }
        const int win = std::stoi(*(wdl + 1));
        const int draw = std::stoi(*(wdl + 2));
        const int loss = std::stoi(*(wdl + 3));
        EXPECT_GE(std::min({win, draw, loss}), 0) << line;
        EXPECT_EQ(win + draw + loss, 1000) << line;
        if (*(score + 1) == "mate") {
            const int mate = std::stoi(*(score + 2));
            EXPECT_EQ(mate > 0 ? win : loss, 1000) << line;
        }
    }
    return scores;
}

using botSessionTest = engineRun;

TEST_F(botSessionTest, LichessBotsOptionsAreAnnouncedAndTakenWithoutAComplaint) {
    liveEngine engine({}, dir);
    engine.send("uci\n");
    ASSERT_TRUE(engine.waitFor("uciok\n"));
    std::set<std::string> announced;
    for (const std::string &line : linesOf(engine.output())) {
        const size_t type = line.find(" type ");
        if (line.rfind("option name ", 0) == 0 && type != std::string::npos)
            announced.insert(line.substr(12, type - 12));
    }
    for (const auto &[name, value] : BOT_OPTIONS) EXPECT_EQ(announced.count(name), 1u) << name;
    // Tablebases are lichess-bot's to probe: python-chess would send a path
    // the engine cannot use.
    EXPECT_EQ(announced.count("SyzygyPath"), 0u);
    EXPECT_EQ(announced.count("UCI_AnalyseMode"), 1u);

    const size_t before = engine.output().size();
    for (const auto &[name, value] : BOT_OPTIONS) engine.send("setoption name " + name + " value " + value + "\n");
    engine.send("setoption name UCI_AnalyseMode value true\nisready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n"));
    EXPECT_EQ(engine.output().substr(before), "readyok\n");
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(botSessionTest, AGameWithPonderingAsPythonChessPlaysItForLichessBot) {
    liveEngine engine({"--uci"}, dir);
    engine.send("uci\n");
    ASSERT_TRUE(engine.waitFor("uciok\n"));
    for (const auto &[name, value] : BOT_OPTIONS) engine.send("setoption name " + name + " value " + value + "\n");
    engine.send("isready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n"));
    // A play with pondering: the options python-chess manages itself,
    // when the engine announces them.
    engine.send("setoption name UCI_AnalyseMode value false\nsetoption name Ponder value true\n");
    engine.send("ucinewgame\nisready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n"));

    // The engine plays White. After each of its moves it ponders on the
    // reply it expects; the opponent plays that reply (ponderhit) on every
    // other move, else another (stop: the ponder search's move is dropped,
    // then a go on the real position).
    std::vector<std::string> moves;
    size_t searches = 0;
    size_t hits = 0;
    size_t misses = 0;
    engine.send(positionAfter(moves) + goOnTheClock(false));
    for (int turn = 0; turn < 8; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        ASSERT_TRUE(engine.waitFor("bestmove "));
        ASSERT_TRUE(engine.waitFor("\n"));
        ++searches;
        const bestmoveLine best = lastBestmove(engine.output());
        moves.push_back(best.move);
        ASSERT_TRUE(replays(moves)) << engine.output();
        const std::vector<std::string> replies = legalMovesAfter(moves);
        ASSERT_FALSE(replies.empty());
        if (best.ponder.empty()) {
            moves.push_back(replies.front());
            engine.send(positionAfter(moves) + goOnTheClock(false));
            continue;
        }
        std::vector<std::string> pondered = moves;
        pondered.push_back(best.ponder);
        ASSERT_TRUE(replays(pondered)) << engine.output();
        engine.send(positionAfter(pondered) + goOnTheClock(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto other =
            std::find_if(replies.begin(), replies.end(), [&](const std::string &m) { return m != best.ponder; });
        if (turn % 2 == 0 || other == replies.end()) {
            engine.send("ponderhit\n");
            moves = pondered;
            ++hits;
        } else {
            engine.send("stop\n");
            ASSERT_TRUE(engine.waitFor("bestmove "));
            ASSERT_TRUE(engine.waitFor("\n"));
            ++searches;
            moves.push_back(*other);
            engine.send(positionAfter(moves) + goOnTheClock(false));
            ++misses;
        }
    }
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);

    // One bestmove per search, nothing refused, and the chances after every
    // score.
    EXPECT_GE(hits, 1u);
    EXPECT_GE(misses, 1u);
    EXPECT_EQ(countOf(engine.output(), "bestmove "), searches);
    EXPECT_EQ(engine.output().find("info string"), std::string::npos) << engine.output();
    EXPECT_GE(checkScores(engine.output(), true), searches);
}

TEST_F(botSessionTest, TheChancesFollowTheScoreOnlyWhenAskedAndAMateIsCertain) {
    struct wdlCase {
        std::string options;
        std::string script;
        bool wdl;
        // Text a score line must hold ("" for none).
        std::string shown;
    };
    const std::vector<wdlCase> cases = {
        {"", "position startpos\ngo depth 3\n", false, ""},
        {"setoption name UCI_ShowWDL value false\n", "position startpos\ngo depth 3\n", false, ""},
        {"setoption name UCI_ShowWDL value true\n", "position startpos\ngo depth 3\n", true, ""},
        // Black to move in a balanced position, and with several lines.
        {"setoption name UCI_ShowWDL value true\nsetoption name MultiPV value 3\n",
         "position startpos moves e2e4\ngo depth 3\n", true, ""},
        {"setoption name UCI_ShowWDL value true\n", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 2\n",
         true, " score mate 1 wdl 1000 0 0 "},
    };
    for (const wdlCase &c : cases) {
        SCOPED_TRACE(c.options + c.script);
        const runResult r = run({"--uci"}, c.options + c.script);
        EXPECT_GE(checkScores(r.out, c.wdl), 1u) << r.out;
        if (!c.shown.empty()) {
            EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        }
    }
}

} // namespace
} // namespace frontend
