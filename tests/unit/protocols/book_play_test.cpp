// The opening book in play, through the engine as a GUI runs it: UCI's
// OwnBook, Book File, Book Depth and Book Variety, CECP's --book, its
// options, bk and exclude; on books the tests write, and on Debian's book
// when it is installed.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "book_support.h"
#include "frontend_harness.h"
#include "openingbook.h"

namespace frontend {
namespace {

constexpr const char DEBIAN_BOOK[] = "/usr/share/games/gnuchess/book.bin";
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// The bestmove lines of a run, each as its move and ponder move.
struct answer {
    std::string move;
    std::string ponder;
};
std::vector<answer> answersIn(const std::string &out) {
    std::vector<answer> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, move, ponderWord, ponder;
        words >> first >> move >> ponderWord >> ponder;
        if (first == "bestmove") found.push_back({move, ponderWord == "ponder" ? ponder : ""});
    }
    return found;
}

std::string repeated(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

class bookPlayTest : public engineRun {
protected:
    bookFiles files;
    // The start: e2e4 3, d2d4 1, a2a3 0 and e2e5, which is illegal; after
    // e2e4: c7c5 alone.
    std::string smallBook() {
        const uint64_t start = keyOfFen(START_FEN);
        return files.book("small.bin", {{start, storedMove("e2e4"), 300},
                                        {start, storedMove("d2d4"), 100},
                                        {start, storedMove("a2a3"), 0},
                                        {start, storedMove("e2e5"), 5000},
                                        {keyOfFen(AFTER_E4.c_str()), storedMove("c7c5"), 10}});
    }
    static std::string uciBook(const std::string &path, const std::string &variety = "weighted") {
        return "setoption name OwnBook value true\nsetoption name Book File value " + path +
               "\nsetoption name Book Variety value " + variety + "\n";
    }
};

TEST_F(bookPlayTest, UciAnswersWithTheBooksMoveAtOnceAndItsReplyToPonder) {
    const std::string book = smallBook();
    runResult r = run({"--uci"}, uciBook(book, "best") + "position startpos\ngo wtime 60000 btime 60000\n" +
                                     "position startpos moves e2e4\ngo depth 3\n" +
                                     "position startpos moves e2e4 c7c5\ngo depth 1\n");
    const std::vector<answer> answers = answersIn(r.out);
    ASSERT_EQ(answers.size(), 3u) << r.out;
    // The heaviest legal move, never the illegal one however heavy; the
    // reply the book has after it.
    EXPECT_EQ(answers[0].move, "e2e4");
    EXPECT_EQ(answers[0].ponder, "c7c5");
    EXPECT_EQ(answers[1].move, "c7c5");
    EXPECT_EQ(answers[1].ponder, "");
    EXPECT_EQ(countOf(r.out, "info string book move "), 2u) << r.out;
    // Out of the book the search answers, with its depths.
    EXPECT_NE(r.out.find("info depth 1 "), std::string::npos) << r.out;
    EXPECT_NE(log().find("book move e2e4"), std::string::npos);
}

TEST_F(bookPlayTest, WeightedChoiceFollowsTheWeightsAndNeverPlaysWeightZero) {
    const std::string book = smallBook();
    constexpr int GOES = 400;
    runResult r = run({"--uci"}, uciBook(book) + repeated("position startpos\ngo depth 1\n", GOES));
    std::map<std::string, int> counts;
    for (const answer &a : answersIn(r.out)) ++counts[a.move];
    ASSERT_EQ(counts["e2e4"] + counts["d2d4"], GOES) << r.out.substr(0, 2000);
    // 3 to 1: e2e4 300 times expected, sd 8.7; well inside 5 sd.
    EXPECT_GT(counts["e2e4"], 256);
    EXPECT_LT(counts["e2e4"], 344);
}

TEST_F(bookPlayTest, TheBookKeepsToSearchmovesAndBookDepth) {
    const std::string book = smallBook();
    const struct {
        std::string input;
        std::string move; // "" when the search, not the book, must answer
    } cases[] = {
        {uciBook(book, "best") + "position startpos\ngo depth 1 searchmoves d2d4 a2a3\n", "d2d4"},
        // a2a3 has weight 0: the book has nothing among these.
        {uciBook(book, "best") + "position startpos\ngo depth 1 searchmoves a2a3 h2h3\n", ""},
        {uciBook(book) + "setoption name Book Depth value 1\nposition startpos moves e2e4\ngo depth 1\n", ""},
        {uciBook(book) + "setoption name Book Depth value 2\nposition startpos moves e2e4\ngo depth 1\n", "c7c5"},
        {uciBook(book) + "setoption name OwnBook value false\nposition startpos moves e2e4\ngo depth 1\n", ""},
        // A mate asked for is searched.
        {uciBook(book) + "position startpos moves e2e4\ngo mate 1\n", ""},
    };
    for (const auto &c : cases) {
        runResult r = run({"--uci"}, c.input);
        const std::vector<answer> answers = answersIn(r.out);
        ASSERT_EQ(answers.size(), 1u) << c.input << r.out;
        if (c.move.empty()) {
            EXPECT_EQ(r.out.find("book move"), std::string::npos) << c.input << r.out;
            EXPECT_NE(r.out.find("info depth 1 "), std::string::npos) << c.input << r.out;
        } else {
            EXPECT_EQ(answers[0].move, c.move) << c.input << r.out;
        }
    }
}

TEST_F(bookPlayTest, NoBookMoveBeforeTheGuiAsksForTheMove) {
    const std::string book = smallBook();
    // Infinite: searched until stop. Ponder: searched until the hit, then
    // the book's move for the position at once; until stop (a miss), the
    // search's.
    const struct {
        std::string go;
        bool fromBook;
    } cases[] = {
        {"go infinite\nstop\n", false},
        {"go ponder wtime 60000 btime 60000\nponderhit\n", true},
        {"go ponder wtime 60000 btime 60000\nstop\n", false},
    };
    for (const auto &c : cases) {
        runResult r = run({"--uci"}, uciBook(book) + "position startpos moves e2e4\n" + c.go);
        const std::vector<answer> answers = answersIn(r.out);
        ASSERT_EQ(answers.size(), 1u) << c.go << r.out;
        const size_t searched = r.out.find("info depth 1 ");
        const size_t bestmove = r.out.find("bestmove");
        EXPECT_LT(searched, bestmove) << c.go << r.out;
        EXPECT_EQ(r.out.find("book move") != std::string::npos, c.fromBook) << c.go << r.out;
        if (c.fromBook) {
            EXPECT_EQ(answers[0].move, "c7c5") << r.out;
        }
    }
}

TEST_F(bookPlayTest, ABrokenBookIsRefusedAndTheEnginePlaysOn) {
    const std::string entries = bookFiles::bytesOf(
        {{keyOfFen(START_FEN), storedMove("e2e4"), 1}, {keyOfFen(START_FEN) - 1, storedMove("d2d4"), 1}});
    const struct {
        std::string path;
        std::string reason; // a part of the message
    } books[] = {
        {files.path("missing.bin"), "cannot open"},
        {files.write("truncated.bin", entries.substr(0, 20)), "entries"},
        {files.write("unsorted.bin", entries), "order"},
    };
    for (const auto &b : books) {
        runResult uci = run({"--uci"}, uciBook(b.path) + "position startpos\ngo depth 1\n");
        EXPECT_NE(uci.out.find("info string "), std::string::npos) << uci.out;
        EXPECT_NE(uci.out.find(b.reason), std::string::npos) << b.reason << "\n" << uci.out;
        EXPECT_EQ(answersIn(uci.out).size(), 1u) << uci.out;
        EXPECT_EQ(uci.out.find("book move"), std::string::npos) << uci.out;

        // CECP: named at the start, said after the features; the engine
        // moves by its search.
        runResult cecp = run({"--cecp", "--book", b.path}, "xboard\nprotover 2\nnew\nsd 1\ngo\n");
        const size_t done = cecp.out.find("feature done=1\n");
        const size_t error = cecp.out.find("tellusererror ");
        EXPECT_NE(done, std::string::npos) << cecp.out;
        EXPECT_GT(error, done) << cecp.out;
        EXPECT_NE(cecp.out.find(b.reason, error), std::string::npos) << b.reason << "\n" << cecp.out;
        EXPECT_EQ(engineMovesIn(cecp.out).size(), 1u) << cecp.out;
    }
}

TEST_F(bookPlayTest, DamageFoundInALookupIsSaidOnceAndTheEnginePlaysOn) {
    // 300 entries under one key: sorted, so the book opens; the lookup of
    // that position finds the damage and closes it.
    const auto overfull = [](uint64_t key) {
        return std::vector<storedEntry>(300, storedEntry{key, storedMove("a2a3"), 1});
    };
    const uint64_t start = keyOfFen(START_FEN);
    const std::string atStart = files.book("overfull_start.bin", overfull(start));
    std::vector<storedEntry> entries = overfull(keyOfFen(AFTER_E4.c_str()));
    entries.push_back({start, storedMove("e2e4"), 1});
    const std::string atReply = files.book("overfull_reply.bin", entries);
    const std::string REASON = "more than 256 entries for one position";
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string script;
        std::string said; // the line that says it starts so
        std::vector<std::string> moves;
    } cases[] = {
        {"bk", {"--cecp", "--book", atStart}, "xboard\nprotover 2\nnew\nbk\nbk\n", "tellusererror ", {}},
        {"a CECP move whose reply is looked up",
         {"--cecp", "--book", atReply},
         "xboard\nprotover 2\nnew\nsd 1\ngo\nforce\nundo\ngo\n",
         "tellusererror ",
         {"e2e4", ""}},
        {"a CECP move", {"--cecp", "--book", atStart}, "xboard\nprotover 2\nnew\nsd 1\ngo\n", "tellusererror ", {""}},
        {"a UCI move whose reply is looked up",
         {"--uci"},
         uciBook(atReply) + "position startpos\ngo depth 1\nposition startpos moves e2e4\ngo depth 1\n",
         "info string ",
         {"e2e4", ""}},
        {"a UCI move",
         {"--uci"},
         uciBook(atStart) + "position startpos\ngo depth 1\ngo depth 1\n",
         "info string ",
         {"", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(countOf(r.out, REASON), 1u) << r.out;
        const size_t at = r.out.find(REASON);
        if (at != std::string::npos) {
            const size_t lineStart = r.out.rfind('\n', at) + 1;
            EXPECT_EQ(r.out.substr(lineStart, c.said.size()), c.said) << r.out;
        }
        // The moves: the book's where given, else the search's.
        std::vector<std::string> moves = engineMovesIn(r.out);
        for (const answer &a : answersIn(r.out)) moves.push_back(a.move);
        ASSERT_EQ(moves.size(), c.moves.size()) << r.out;
        for (size_t i = 0; i < moves.size(); ++i) {
            if (!c.moves[i].empty()) {
                EXPECT_EQ(moves[i], c.moves[i]) << r.out;
            }
        }
    }
}

TEST_F(bookPlayTest, CecpPlaysTheBookAndListsItAndKeepsOutExcludedMoves) {
    const std::string book = smallBook();
    runResult r =
        run({"--cecp", "--book", book}, "xboard\nprotover 2\nnew\noption Book Variety=best\nbk\nexclude e2e4\ngo\n");
    EXPECT_NE(r.out.find("feature option=\"Book File -file " + book + "\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("feature option=\"OwnBook -check 1\"\n"), std::string::npos) << r.out;
    // bk: each legal move of the book with its share, weight 0 too.
    EXPECT_NE(r.out.find(" e2e4 75%\n d2d4 25%\n a2a3 0%\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(engineMovesIn(r.out), std::vector<std::string>{"d2d4"}) << r.out;

    // A new position resets what was excluded; the book answers the reply.
    r = run({"--cecp", "--book", book}, "xboard\nprotover 2\nnew\nforce\nexclude c7c5\ne2e4\ngo\n");
    EXPECT_EQ(engineMovesIn(r.out), std::vector<std::string>{"c7c5"}) << r.out;
}

TEST_F(bookPlayTest, DebiansBookGivesTheFirstMovesOfEveryGame) {
    if (access(DEBIAN_BOOK, R_OK) != 0) GTEST_SKIP() << DEBIAN_BOOK << " is not installed (gnuchess-book)";
    openingBook debian;
    ASSERT_TRUE(debian.open(DEBIAN_BOOK)) << debian.message();
    // Twenty games' first three moves, each side's answer to the moves
    // before it, chosen by weight.
    std::string input = uciBook(DEBIAN_BOOK);
    constexpr int GAMES = 20;
    for (int game = 0; game < GAMES; ++game) input += "ucinewgame\nposition startpos\ngo wtime 60000 btime 60000\n";
    runResult first = run({"--uci"}, input);
    const std::vector<answer> openings = answersIn(first.out);
    ASSERT_EQ(openings.size(), static_cast<size_t>(GAMES)) << first.out;
    // Each game goes on with the engine's own moves for both sides.
    std::string second;
    for (const answer &a : openings) second += "position startpos moves " + a.move + "\ngo wtime 60000 btime 60000\n";
    runResult r2 = run({"--uci"}, uciBook(DEBIAN_BOOK) + second);
    const std::vector<answer> replies = answersIn(r2.out);
    ASSERT_EQ(replies.size(), static_cast<size_t>(GAMES)) << r2.out;
    std::string third;
    for (int game = 0; game < GAMES; ++game)
        third += "position startpos moves " + openings[game].move + " " + replies[game].move +
                 "\ngo wtime 60000 btime 60000\n";
    runResult r3 = run({"--uci"}, uciBook(DEBIAN_BOOK) + third);
    const std::vector<answer> thirds = answersIn(r3.out);
    ASSERT_EQ(thirds.size(), static_cast<size_t>(GAMES)) << r3.out;
    // Where the book lists a move the engine plays one of them, as a book
    // move; a rare move of the book may lead where it has none, and the
    // engine searches there.
    size_t inBook = 0;
    std::set<std::string> distinct;
    for (int game = 0; game < GAMES; ++game) {
        chessBoard board;
        board.setLog(nullptr);
        board.newGame();
        const std::string moves[] = {openings[game].move, replies[game].move, thirds[game].move};
        for (int ply = 0; ply < 3; ++ply) {
            board.setTurn(ply);
            std::vector<std::string> listed;
            for (const bookMove &m : debian.moves(board))
                if (m.weight > 0) listed.push_back(m.text);
            if (ply == 0) {
                EXPECT_FALSE(listed.empty());
            }
            if (!listed.empty()) {
                ++inBook;
                EXPECT_NE(std::find(listed.begin(), listed.end(), moves[ply]), listed.end())
                    << "game " << game << " ply " << ply << ": " << moves[ply];
            }
            ASSERT_EQ(board.userMove(moves[ply].c_str()), MOVE_OK) << moves[ply];
        }
        distinct.insert(moves[0] + moves[1] + moves[2]);
    }
    EXPECT_EQ(countOf(first.out + r2.out + r3.out, "info string book move "), inBook);
    // Weighted by default: the games do not all open alike.
    EXPECT_GT(distinct.size(), 1u);

    // By the best weight, the book's main line: three book moves.
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    std::string played, asked;
    std::vector<std::string> mainLine;
    for (int ply = 0; ply < 3; ++ply) {
        board.setTurn(ply);
        const std::optional<bookMove> best = debian.choose(board, bookChoice::best);
        ASSERT_TRUE(best.has_value()) << "ply " << ply;
        mainLine.push_back(best->text);
        asked += "position startpos" + (played.empty() ? "" : " moves" + played) + "\ngo wtime 60000 btime 60000\n";
        played += " " + best->text;
        ASSERT_EQ(board.userMove(best->text.c_str()), MOVE_OK);
    }
    runResult mainRun = run({"--uci"}, uciBook(DEBIAN_BOOK, "best") + asked);
    const std::vector<answer> mainAnswers = answersIn(mainRun.out);
    ASSERT_EQ(mainAnswers.size(), 3u) << mainRun.out;
    for (int ply = 0; ply < 3; ++ply) EXPECT_EQ(mainAnswers[ply].move, mainLine[ply]) << mainRun.out;
    EXPECT_EQ(countOf(mainRun.out, "info string book move "), 3u) << mainRun.out;
}

} // namespace
} // namespace frontend
