// The play modes' sessions while the search runs on its own thread: the
// lines answered at once (bk, ".", hint, ping, isready, cores, ponderhit)
// and those that stop or wait for the search, with a book open. The
// answers must be right; and built with ThreadSanitizer (make test-tsan,
// tools/tsan.sh) the engine must report nothing on its standard error and
// exit 0, which it would not do (exit status 66) after a report.
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "book_support.h"
#include "frontend_harness.h"
#include "gamebook.h"
#include "gamerecord.h"
#include "legalmoves.h"

using namespace std::string_literals;

namespace frontend {
namespace {

// Every position up to this many plies from the start, in the book: a GUI's
// bk finds moves wherever the sessions below ask.
constexpr int BOOK_PLIES = 3;
// How long a session gives the engine between lines that come one by one.
constexpr auto BETWEEN_LINES = std::chrono::milliseconds(100);

// Lines of thinking output (CECP: depth first; UCI: "info depth") in out
// from the offset on.
size_t thinkingLinesFrom(const std::string &out, size_t from) {
    size_t count = 0;
    std::istringstream lines(out.substr(std::min(from, out.size())));
    for (std::string line; std::getline(lines, line);)
        if ((!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) || line.rfind("info depth ", 0) == 0)
            ++count;
    return count;
}

// The answers to bk in out: each the lines up to the empty line that ends it.
std::vector<std::string> bkAnswersIn(const std::string &out) {
    std::vector<std::string> answers;
    std::istringstream lines(out);
    std::string answer;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line[0] == ' ' && line.find('%') != std::string::npos) {
            answer += line + "\n";
        } else if (line == " no book moves") {
            answer = line + "\n";
        } else if (line.empty() && !answer.empty()) {
            answers.push_back(answer);
            answer.clear();
        } else {
            answer.clear();
        }
    }
    return answers;
}

class sessionThreadsTest : public engineRun {
protected:
    bookFiles files;

    // The start: e2e4 3, d2d4 1; every other position within BOOK_PLIES:
    // its first legal move, weight 1.
    std::string everyPositionBook() {
        std::map<uint64_t, storedEntry> entries;
        chessBoard board;
        board.setLog(nullptr);
        board.newGame();
        addPositions(board, 0, entries);
        const uint64_t start = keyOfFen(START_FEN);
        std::vector<storedEntry> all = {{start, storedMove("e2e4"), 3}, {start, storedMove("d2d4"), 1}};
        for (const auto &[key, entry] : entries)
            if (key != start) all.push_back(entry);
        return files.book("every.bin", all);
    }
    static void addPositions(chessBoard &board, int ply, std::map<uint64_t, storedEntry> &entries) {
        board.m_nTurn = ply;
        const bool white = ply % 2 == 0;
        std::string first;
        forEachLegalMove(board, white, [&](chessMove move) {
            if (first.empty()) first = board.moveText(move, false);
            if (ply < BOOK_PLIES) {
                addPositions(board, ply + 1, entries);
                board.m_nTurn = ply;
            }
        });
        entries.emplace(polyglot::bookKey(board), storedEntry{polyglot::bookKey(board), storedMove(first), 1});
    }

    std::filesystem::path errors() const { return dir / "stderr.txt"; }

    // Sends bk every BETWEEN_LINES until the engine has written `reports`
    // more lines of thinking output after the first bk, and at least
    // `least` of them: a depth completed while the session answered.
    static void bkWhileThinking(liveEngine &engine, size_t reports, int least) {
        engine.readAvailable();
        const size_t from = engine.output().size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int sent = 0; sent < least || thinkingLinesFrom(engine.output(), from) < reports; ++sent) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << engine.output();
            engine.send("bk\n");
            // The engine is gone (a report ended it).
            if (::testing::Test::HasFatalFailure()) return;
            std::this_thread::sleep_for(BETWEEN_LINES);
            engine.readAvailable();
        }
    }

    // The engine quit cleanly, with nothing on its standard error.
    void expectCleanEnd(liveEngine &engine) {
        const int status = engine.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << readFile(errors());
        EXPECT_EQ(readFile(errors()), "");
    }
};

// bk looks the book up on a copy of the position, the game's board left to
// the search: the copy must find what the game's board finds, whatever its
// pieces' history holds (rights lost by a king or rook gone and back, en
// passant captures that are there or not).
TEST(bkListingTest, TheCopyOfThePositionFindsTheMovesTheGamesBoardFinds) {
    const std::vector<std::string> games = {
        "",
        "e2e4",
        "e2e4 g8f6 e4e5 d7d5",
        "d2d4 e7e5 d4e5 f7f5",
        "g1f3 g8f6 h1g1 h8g8 g1h1 g8h8",
        "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8",
        "e2e4 d7d5 e4d5 c7c6 d5c6 d8d2 b1d2 e7e5 c6b7 e5e4 b7a8q",
    };
    bookFiles files;
    for (const std::string &moves : games) {
        SCOPED_TRACE(moves);
        chessBoard board;
        board.setLog(nullptr);
        gameRecord game(board);
        game.newGame();
        std::istringstream words(moves);
        for (std::string move; words >> move;) ASSERT_TRUE(game.playUserMove(move.c_str())) << move;
        // Every legal move in the book, each of its own weight.
        const uint64_t key = polyglot::bookKey(board);
        std::vector<storedEntry> entries;
        forEachLegalMove(board, game.whiteToMove(), [&](chessMove move) {
            entries.push_back(
                {key, storedMove(board.moveText(move, false)), static_cast<uint16_t>(entries.size() + 1)});
        });
        const std::string path = files.book("game" + std::to_string(files.paths.size()) + ".bin", entries);
        openingBook direct;
        ASSERT_TRUE(direct.open(path)) << direct.message();
        const std::vector<bookMove> expected = direct.moves(board);
        ASSERT_EQ(expected.size(), entries.size());

        engineSettings settings = defaultSettings();
        settings.bookFile = path;
        gameBook book;
        std::string message;
        ASSERT_TRUE(book.follow(settings, message)) << message;
        const std::string before = board.getFen();
        const std::vector<bookMove> listed = book.listed(board, message);
        EXPECT_EQ(message, "");
        ASSERT_EQ(listed.size(), expected.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].text, expected[i].text);
            EXPECT_EQ(listed[i].weight, expected[i].weight);
        }
        EXPECT_EQ(board.getFen(), before);
    }
}

TEST_F(sessionThreadsTest, BkDuringAnalysisListsTheBookWhileTheSearchGoesOn) {
    // bk walks the position's legal moves to check the book's; the search
    // reads the position to report each depth.
    const uint64_t start = keyOfFen(START_FEN);
    const std::string book = files.book("start.bin", {{start, storedMove("e2e4"), 3}, {start, storedMove("d2d4"), 1}});
    liveEngine engine({"--cecp", "--book", book}, dir, errors());
    engine.send("xboard\nprotover 2\nnew\npost\nanalyze\n");
    ASSERT_TRUE(engine.waitFor("\n1 ")) << engine.output();
    bkWhileThinking(engine, 2, 10);
    engine.send("exit\nping 1\nquit\n");
    EXPECT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
    expectCleanEnd(engine);
    const std::vector<std::string> answers = bkAnswersIn(engine.output());
    ASSERT_GE(answers.size(), 10u) << engine.output();
    for (const std::string &answer : answers) EXPECT_EQ(answer, " e2e4 75%\n d2d4 25%\n") << engine.output();
}

TEST_F(sessionThreadsTest, CecpAnswersAtOnceWhileThinkingPonderingAndAnalysing) {
    liveEngine engine({"--cecp", "--book", everyPositionBook()}, dir, errors());
    // 1. Thinking on its move as White (the book left to bk): bk and "."
    //    at once, cores and ping after the move, "?" moves now.
    engine.send("xboard\nprotover 2\nnew\nhard\npost\noption OwnBook=0\nst 60\ngo\n");
    ASSERT_TRUE(engine.waitFor("\n2 ")) << engine.output();
    bkWhileThinking(engine, 1, 3);
    engine.send(".\ncores 2\nping 1\n?\n");
    ASSERT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
    ASSERT_EQ(engineMovesIn(engine.output()).size(), 1u) << engine.output();

    // 2. Pondering on the reply it expects (hint names it): bk, ".", time
    //    and ping at once; the reply is the hit, and the search goes
    //    on as the engine's own until "?".
    engine.send("hint\n");
    ASSERT_TRUE(engine.waitFor("Hint: ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("\n")) << engine.output();
    const std::string out = engine.output();
    const size_t hintAt = out.rfind("Hint: ") + 6;
    const std::string expected = out.substr(hintAt, out.find('\n', hintAt) - hintAt);
    ASSERT_TRUE(isMoveText(expected)) << out;
    bkWhileThinking(engine, 0, 5);
    engine.send(".\ntime 6000\nping 2\n");
    ASSERT_TRUE(engine.waitFor("pong 2\n")) << engine.output();
    engine.send("usermove " + expected + "\n");
    bkWhileThinking(engine, 0, 3);
    engine.send("easy\n?\nping 3\n");
    ASSERT_TRUE(engine.waitFor("pong 3\n")) << engine.output();
    ASSERT_EQ(engineMovesIn(engine.output()).size(), 2u) << engine.output();

    // 3. Analysing: bk, ".", cores, the settings, protover and ping at
    //    once; exclude (of the move the book lists) and the options stop
    //    the analysis, which starts again.
    engine.send("analyze\n");
    ASSERT_TRUE(engine.waitFor("\n2 ")) << engine.output();
    bkWhileThinking(engine, 1, 3);
    const std::string listed = bkAnswersIn(engine.output()).back();
    const std::string excluded = listed.substr(1, listed.find(' ', 1) - 1);
    engine.send(".\ncores 2\npost\nhard\neasy\nprotover 2\nping 4\n");
    ASSERT_TRUE(engine.waitFor("stat01: ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("pong 4\n")) << engine.output();
    for (const std::string &line : {"option MultiPV=2"s, "option Clear Hash"s, "memory 8"s, "exclude " + excluded}) {
        engine.send(line + "\n");
        bkWhileThinking(engine, 1, 2);
    }
    engine.send("exit\nping 5\nquit\n");
    ASSERT_TRUE(engine.waitFor("pong 5\n")) << engine.output();
    expectCleanEnd(engine);

    const std::string all = engine.output();
    // The moves played, legal from the start with the reply pondered on.
    const std::vector<std::string> moves = engineMovesIn(all);
    ASSERT_EQ(moves.size(), 2u) << all;
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    bool white = true;
    for (const std::string &m : {moves[0], expected, moves[1]}) {
        EXPECT_TRUE(playLegalMove(board, white, m.c_str())) << m << "\n" << all;
        white = !white;
    }
    // Every bk found the book's moves: the start's two, else one.
    for (const std::string &answer : bkAnswersIn(all)) {
        EXPECT_NE(answer, " no book moves\n") << all;
        EXPECT_TRUE(answer == " e2e4 75%\n d2d4 25%\n" || answer.find(" 100%\n") != std::string::npos) << answer;
    }
    EXPECT_EQ(all.find("Error"), std::string::npos) << all;
}

TEST_F(sessionThreadsTest, UciAnswersAtOnceWhileSearchingAndPondering) {
    liveEngine engine({"--uci"}, dir, errors());
    engine.send("uci\nsetoption name OwnBook value true\nsetoption name Book Variety value best\n"
                "setoption name Book File value " +
                everyPositionBook() + "\nisready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n")) << engine.output();
    int goes = 0;
    int readies = 1;
    // 1. In the book: its move at once; pondering in the book, its move at
    //    the hit.
    engine.send("position startpos\ngo wtime 60000 btime 60000\n");
    ++goes;
    ASSERT_TRUE(engine.waitFor("bestmove e2e4 ponder ")) << engine.output();
    engine.send("position startpos moves e2e4 a7a6\ngo ponder wtime 60000 btime 60000\nisready\n");
    ++goes;
    ++readies;
    ASSERT_TRUE(engine.waitFor("readyok\n")) << engine.output();
    engine.send("ponderhit\n");
    ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();

    // 2. Out of the book (four plies in): an infinite search takes
    //    isready, debug, register and uci at once; the options wait for
    //    its end and hold for the next.
    const std::string outOfBook = "position startpos moves e2e4 e7e5 g1f3 b8c6\n";
    engine.send(outOfBook + "go infinite\n");
    ++goes;
    ASSERT_TRUE(engine.waitFor("info depth 2 ")) << engine.output();
    engine.send("isready\ndebug on\nsetoption name MultiPV value 2\nsetoption name Hash value 8\n"
                "setoption name Clear Hash\nsetoption name Threads value 2\nregister later\ndebug off\nisready\nuci\n");
    readies += 2;
    ASSERT_TRUE(engine.waitFor("uciok\n")) << engine.output();
    engine.send("stop\n");
    ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();
    engine.send(outOfBook + "go infinite\n");
    ++goes;
    ASSERT_TRUE(engine.waitFor(" multipv 2 ")) << engine.output();
    for (int i = 0; i < 5; ++i) {
        engine.send("isready\n");
        ++readies;
        std::this_thread::sleep_for(BETWEEN_LINES);
    }
    engine.send("stop\n");
    ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();

    // 3. Pondering out of the book: isready at once, the hit starts the
    //    clock, stop ends it; and a ponder that is not hit, stopped.
    engine.send("setoption name MultiPV value 1\nsetoption name Threads value 1\n" + outOfBook +
                "go ponder wtime 60000 btime 60000\n");
    ++goes;
    ASSERT_TRUE(engine.waitFor("info depth 2 ")) << engine.output();
    engine.send("isready\nponderhit\nisready\n");
    readies += 2;
    ASSERT_TRUE(engine.waitFor("readyok\n")) << engine.output();
    ASSERT_TRUE(engine.waitFor("readyok\n")) << engine.output();
    engine.send("stop\n");
    ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();
    engine.send(outOfBook + "go ponder wtime 60000 btime 60000\n");
    ++goes;
    ASSERT_TRUE(engine.waitFor("info depth 2 ")) << engine.output();
    engine.send("isready\nstop\nisready\n");
    readies += 2;
    ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("readyok\n")) << engine.output();
    engine.send("quit\n");
    expectCleanEnd(engine);

    const std::string all = engine.output();
    EXPECT_EQ(countOf(all, "bestmove "), static_cast<size_t>(goes)) << all;
    EXPECT_EQ(countOf(all, "readyok\n"), static_cast<size_t>(readies)) << all;
    EXPECT_EQ(all.find("info string unknown"), std::string::npos) << all;
}

} // namespace
} // namespace frontend
