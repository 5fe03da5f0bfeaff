// The UCI mode driven through pipes as GUIs and scripts drive it: how it
// starts, every command, the options, and the searches of "go" with their
// one bestmove each, also when stopped at any stage.
#include <set>
#include <thread>

#include "frontend_harness.h"
#include "gamerecord.h"
#include "input.h"
#include "linereader.h"
#include "replay_support.h"
#include "session.h"

namespace frontend {
namespace {

using uciTest = engineRun;

const std::string HELLO = "id name murtlex v0.42b\n"
                          "id author the Murtlex developers\n"
                          "option name Hash type spin default 32 min 1 max 16384\n"
                          "option name Threads type spin default 1 min 1 max 256\n"
                          "option name Clear Hash type button\n"
                          "option name MultiPV type spin default 1 min 1 max 8\n"
                          "option name Ponder type check default false\n"
                          "option name Exact type check default false\n"
                          "option name OwnBook type check default false\n"
                          "option name Book File type string default <empty>\n"
                          "option name Book Depth type spin default 255 min 1 max 255\n"
                          "option name Book Variety type combo default weighted var best var weighted\n"
                          "option name Move Overhead type spin default 10 min 0 max 5000\n"
                          "option name UCI_AnalyseMode type check default false\n"
                          "option name UCI_ShowWDL type check default false\n"
                          "option name UCI_LimitStrength type check default false\n"
                          "option name UCI_Elo type spin default 1500 min 800 max 2200\n"
                          "option name Level Seed type spin default 0 min 0 max 2147483647\n"
                          "uciok\n";

// The hello with one option line changed.
std::string helloWith(const std::string &from, const std::string &to) {
    std::string hello = HELLO;
    const size_t at = hello.find(from);
    if (at != std::string::npos) hello.replace(at, from.size(), to);
    return hello;
}

std::vector<std::string> wordsOf(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The bestmove lines: the move and the ponder move ("" when none).
struct bestmoveLine {
    std::string move;
    std::string ponder;
};
std::vector<bestmoveLine> bestmovesIn(const std::string &out) {
    std::vector<bestmoveLine> found;
    for (const std::string &line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        if (w.empty() || w[0] != "bestmove") continue;
        bestmoveLine b;
        if (w.size() >= 2) b.move = w[1];
        if (w.size() == 4 && w[2] == "ponder") b.ponder = w[3];
        found.push_back(b);
    }
    return found;
}

// An info line with a pv.
struct infoLine {
    int depth = -1;
    int seldepth = -1;
    int multipv = 1;
    std::string scoreKind;
    long long score = 0;
    long long nodes = -1;
    long long nps = -1;
    long long time = -1;
    int hashfull = -1;
    std::vector<std::string> pv;
};
std::vector<infoLine> pvLinesIn(const std::string &out) {
    std::vector<infoLine> found;
    for (const std::string &line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        if (w.empty() || w[0] != "info" || std::find(w.begin(), w.end(), "pv") == w.end()) continue;
        infoLine info;
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string &key = w[i];
            if (key == "pv") {
                info.pv.assign(w.begin() + static_cast<long>(i) + 1, w.end());
                break;
            }
            if (i + 1 >= w.size()) break;
            if (key == "score") {
                info.scoreKind = w[++i];
                info.score = std::stoll(w[++i]);
            } else if (key == "depth") {
                info.depth = std::stoi(w[++i]);
            } else if (key == "seldepth") {
                info.seldepth = std::stoi(w[++i]);
            } else if (key == "multipv") {
                info.multipv = std::stoi(w[++i]);
            } else if (key == "nodes") {
                info.nodes = std::stoll(w[++i]);
            } else if (key == "nps") {
                info.nps = std::stoll(w[++i]);
            } else if (key == "time") {
                info.time = std::stoll(w[++i]);
            } else if (key == "hashfull") {
                info.hashfull = std::stoi(w[++i]);
            }
        }
        found.push_back(info);
    }
    return found;
}

TEST_F(uciTest, TheFirstLineUciStartsUciInEitherXboardMode) {
    struct startCase {
        std::vector<std::string> args;
        std::string script;
        std::string reply;
        int status;
    };
    const std::string longPiece(LINE_SIZE - 1, 'x');
    // The bare executable shows the banner before it reads a line; --cecp
    // and --uci show nothing before the protocol's own lines.
    const std::vector<startCase> cases = {
        {{}, "uci\nquit\n", BANNER + HELLO, 0},
        {{"--cecp"}, "uci\nquit\n", HELLO, 0},
        {{"--uci"}, "uci\nquit\n", HELLO, 0},
        // --uci needs no uci line; the last protocol option given counts.
        {{"--uci"}, "isready\n", "readyok\n", 1},
        {{"--uci", "--cecp"}, "uci\n", HELLO, 1},
        {{"--cecp", "--uci"}, "isready\n", "readyok\n", 1},
        // Blanks and CR LF around the word; no newline at the end.
        {{}, " uci \r\n", BANNER + HELLO, 1},
        {{}, "uci", BANNER + HELLO, 1},
        // The lines after uci are all read, though they came with it.
        {{}, "uci\nisready\nisready\n", BANNER + HELLO + "readyok\nreadyok\n", 1},
        // Only the first line switches; the xboard modes stay as they are.
        {{}, "xboard\nuci\nisready\n", BANNER + "feature done=0\n\n", 1},
        {{}, "ucinewgame\nuci\n", BANNER, 1},
        {{}, "uci2\n", BANNER, 1},
        {{"--cecp"}, "xboard\nuci\n", "Error (unknown command): uci\n", 1},
        {{"--cecp"}, "ping 1\n", "pong 1\n", 1},
        // The default mode still takes a long first line in pieces of 127
        // characters: the rest is a line of its own.
        {{}, longPiece + "xboard\n", BANNER + "feature done=0\n\n", 1},
        {{},
         "xboard\nprotover 2\nquit\n",
         BANNER + "feature done=0\n\nfeature usermove=1\nfeature myname=\"murtlex v0.42b\"\nfeature time=1\n"
                  "feature colors=1\nfeature sigint=0\nfeature sigterm=0\nfeature reuse=0\nfeature done=1\n",
         0},
        {{}, "", BANNER, 1},
        // The console and self-play know nothing of it.
        {{"-i", "--uci"}, "q\n", BANNER + diagram(START_RANKS) + "Max Tree Depth set to: 4\n", 1},
    };
    for (const startCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(r.out, c.reply);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(uciTest, EloOnTheCommandLineTurnsTheLimitOn) {
    struct eloCase {
        std::vector<std::string> args;
        std::string script;
        std::string reply;
    };
    const std::string limited = "UCI_LimitStrength type check default true";
    std::string at1000 = helloWith("UCI_LimitStrength type check default false", limited);
    at1000.replace(at1000.find("UCI_Elo type spin default 1500"), 30, "UCI_Elo type spin default 1000");
    const std::vector<eloCase> cases = {
        {{"--uci", "--elo", "1000"}, "uci\n", at1000},
        {{"--elo", "1000", "--uci"}, "uci\n", at1000},
        // The bare executable turned UCI by its first line.
        {{"--elo", "1000"}, "uci\n", BANNER + at1000},
        // Exact is refused while the limit from the command line holds.
        {{"--uci", "--elo", "1200"},
         "setoption name Exact value true\n",
         "info string Exact refused: Exact and UCI_LimitStrength cannot both be on\n"},
    };
    for (const eloCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(c.args[0] == "--elo" ? r.out : quietStart(r), c.reply);
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(uciTest, ALevelWithAFixedSeedAnswersTheSameWayInEveryGame) {
    const std::string level = "setoption name Level Seed value 4242\nsetoption name UCI_LimitStrength value true\n"
                              "setoption name UCI_Elo value 1000\nucinewgame\n";
    const std::vector<std::string> positions = {
        "position startpos",
        "position startpos moves e2e4 c7c5 g1f3",
        "position fen r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const std::string &position : positions) {
        SCOPED_TRACE(position);
        // One search a run: a go read during a search would stop it.
        const std::vector<bestmoveLine> first = bestmovesIn(run({"--uci"}, level + position + "\ngo depth 3\n").out);
        const std::vector<bestmoveLine> again = bestmovesIn(run({"--uci"}, level + position + "\ngo depth 3\n").out);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(first[0].move, again[0].move);
        EXPECT_EQ(first[0].ponder, again[0].ponder);
    }
}

TEST_F(uciTest, CommandsThatNeedNoSearch) {
    struct replyCase {
        std::string script;
        std::string reply;
    };
    const std::vector<replyCase> cases = {
        {"isready\n", "readyok\n"},
        {"   isready  \t \r\n", "readyok\n"},
        {"uci\nuci\n", HELLO + HELLO},
        {"debug on\ndebug off\ndebug\ndebug maybe\n", "info string debug takes on or off\n"
                                                      "info string debug takes on or off\n"},
        {"register later\nregister name Someone code 42\n", "registration checking\nregistration ok\n"
                                                            "registration checking\nregistration ok\n"},
        // Nothing to stop or hit between searches.
        {"stop\nponderhit\nucinewgame\n", ""},
        // Unknown words: a line without a command is named; words before
        // a command are passed over, as the protocol asks.
        {"foo bar\n", "info string unknown command: foo bar\n"},
        {"joho isready\n", "info string ignored: joho\nreadyok\n"},
        {"Isready\n", "info string unknown command: Isready\n"},
        // Options: names in any case; values checked against the range.
        {"setoption name Hash value 64\nsetoption name hash value 1\nsetoption name Threads value 1\n"
         "setoption name MultiPV value 8\nsetoption name multipv value 1\nsetoption name Ponder value true\n"
         "setoption name Ponder value FALSE\nsetoption name Clear Hash\nsetoption name clear hash\n",
         ""},
        {"setoption name Hash value 0\nsetoption name Hash value 16385\nsetoption name Hash value 12x\n"
         "setoption name Hash\n",
         "info string Hash takes a whole number from 1 to 16384\n"
         "info string Hash takes a whole number from 1 to 16384\n"
         "info string Hash takes a whole number from 1 to 16384\n"
         "info string Hash takes a whole number from 1 to 16384\n"},
        // The bots' options: Move Overhead 0..5000 ms, two checks.
        {"setoption name Move Overhead value 0\nsetoption name move overhead value 5000\n"
         "setoption name UCI_AnalyseMode value true\nsetoption name UCI_ShowWDL value true\n"
         "setoption name uci_showwdl value false\n",
         ""},
        {"setoption name Move Overhead value 5001\nsetoption name Move Overhead value -1\n"
         "setoption name UCI_ShowWDL value 1\nsetoption name UCI_AnalyseMode\n",
         "info string Move Overhead takes a whole number from 0 to 5000\n"
         "info string Move Overhead takes a whole number from 0 to 5000\n"
         "info string UCI_ShowWDL takes true or false\n"
         "info string UCI_AnalyseMode takes true or false\n"},
        // A strength level: the limit, the rating 800..2200, the seed.
        {"setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 800\n"
         "setoption name uci_elo value 2200\nsetoption name Level Seed value 12345\n"
         "setoption name UCI_LimitStrength value false\n",
         ""},
        {"setoption name UCI_Elo value 799\nsetoption name UCI_Elo value 2201\nsetoption name UCI_Elo value strong\n"
         "setoption name UCI_LimitStrength value yes\nsetoption name Level Seed value -1\n",
         "info string UCI_Elo takes a whole number from 800 to 2200\n"
         "info string UCI_Elo takes a whole number from 800 to 2200\n"
         "info string UCI_Elo takes a whole number from 800 to 2200\n"
         "info string UCI_LimitStrength takes true or false\n"
         "info string Level Seed takes a whole number from 0 to 2147483647\n"},
        // Exact never with a limit, either way round; the setting refused
        // stays as it was (uci shows it), the other may be set once the
        // first is off.
        {"setoption name Exact value true\nsetoption name UCI_LimitStrength value true\nuci\n",
         "info string UCI_LimitStrength refused: Exact and UCI_LimitStrength cannot both be on\n" +
             helloWith("Exact type check default false", "Exact type check default true")},
        {"setoption name UCI_LimitStrength value true\nsetoption name Exact value true\nuci\n",
         "info string Exact refused: Exact and UCI_LimitStrength cannot both be on\n" +
             helloWith("UCI_LimitStrength type check default false", "UCI_LimitStrength type check default true")},
        {"setoption name UCI_LimitStrength value true\nsetoption name UCI_LimitStrength value false\n"
         "setoption name Exact value true\nsetoption name Exact value false\nsetoption name UCI_LimitStrength value "
         "true\n",
         ""},
        // Threads: any number up to 256, whatever the machine's cores.
        {"setoption name Threads value 8\nsetoption name Threads value 256\nsetoption name Threads value 1\n", ""},
        {"setoption name MultiPV value 9\nsetoption name Threads value 257\nsetoption name Threads value 0\n"
         "setoption name Ponder value 1\n",
         "info string MultiPV takes a whole number from 1 to 8\n"
         "info string Threads takes a whole number from 1 to 256\n"
         "info string Threads takes a whole number from 1 to 256\n"
         "info string Ponder takes true or false\n"},
        {"setoption name Book Variety value BEST\nsetoption name Book Variety value random\n"
         "setoption name Book Depth value 0\nsetoption name Book File value <empty>\n",
         "info string Book Variety takes one of best weighted\n"
         "info string Book Depth takes a whole number from 1 to 255\n"},
        {"setoption name Nullmove value true\nsetoption\nsetoption value 3\n",
         "info string unknown option: Nullmove\n"
         "info string setoption takes name <option> [value <value>]\n"
         "info string setoption takes name <option> [value <value>]\n"},
        // Positions the rules refuse, whole.
        {"position startpos moves e2e4 e7e5 e2e4\n",
         "info string position refused, illegal move e2e4 (move 3 of the list)\n"},
        {"position startpos moves e2e4 e7e5 e1g1\n",
         "info string position refused, illegal move e1g1 (move 3 of the list)\n"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1\n",
         "info string position refused, illegal position: 8/8/8/8/8/8/8/8 w - - 0 1\n"},
        {"position\nposition moves e2e4\nposition fen\nposition startpos e2e4\n",
         "info string position refused, position takes startpos or fen <position>, then moves ...\n"
         "info string position refused, position takes startpos or fen <position>, then moves ...\n"
         "info string position refused, fen without a position\n"
         "info string position refused, unknown word e2e4\n"},
        // Moves by the full rules: castling, en passant, promotion.
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 d7d6\n", ""},
        {"position fen rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3 moves d4e3 d2e3\n", ""},
        {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8n h7g6\n", ""},
        {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8x\n",
         "info string position refused, illegal move a7a8x (move 1 of the list)\n"},
    };
    for (const replyCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run({"--uci"}, c.script);
        EXPECT_EQ(quietStart(r), c.reply);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(run({"--uci"}, "quit\nisready\n").status, 0);
}

TEST_F(uciTest, RepliesThatEchoLongInputArriveWholeWithTheirNewline) {
    // Past the 2 KB that a line used to be built in: the echo is whole and
    // ends its line, and the next reply is a line of its own.
    const std::string LONG(2100, 'x');
    struct echoCase {
        std::string script;
        std::vector<std::string> lines; // each whole, in this order
    };
    const std::vector<echoCase> cases = {
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\ngo " + LONG + "\n",
         {"info string go: ignored " + LONG, "bestmove 0000"}},
        {LONG + "\n", {"info string unknown command: " + LONG}},
        {"position fen " + LONG + "\n", {"info string position refused, illegal position: " + LONG}},
        {"setoption name Book File value /nonexistent/" + LONG + "\nuci\n",
         {"info string cannot open the book /nonexistent/" + LONG + ": No such file or directory",
          "option name Book File type string default /nonexistent/" + LONG, "uciok"}},
    };
    for (const echoCase &c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        runResult r = run({"--uci"}, c.script + "isready\n");
        const std::vector<std::string> lines = linesOf(quietStart(r));
        auto at = lines.begin();
        for (const std::string &expected : c.lines) {
            at = std::find(at, lines.end(), expected);
            EXPECT_TRUE(at != lines.end()) << "no whole line " << expected.substr(0, 60) << "...";
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "readyok");
        EXPECT_EQ(r.out.back(), '\n');
    }
}

TEST_F(uciTest, APositionWithALongHistoryIsTakenWhole) {
    // The knights go out and back for 10,000 plies, which the rules would
    // have drawn long before (a GUI sends the moves it has), then a knight
    // and a pawn move. Within the line's cap.
    const char *dance[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    constexpr size_t PLIES = 10000;
    std::string script = "debug on\nposition startpos moves";
    for (size_t i = 0; i < PLIES; ++i) script += std::string(" ") + dance[i % 4];
    script += " b1c3 e7e5\n";
    ASSERT_LT(script.size(), lineReader::MAX_WHOLE_LINE);
    runResult r = run({"--uci"}, script + "isready\n");
    EXPECT_EQ(quietStart(r),
              "info string position rnbqkbnr/pppp1ppp/8/4p3/8/2N5/PPPPPPPP/R1BQKBNR w KQkq e6 0 5002\nreadyok\n");
}

struct goCase {
    std::string position;
    // The position searched, as a FEN and the moves after it ("" for the
    // start position).
    std::string fen;
    std::vector<std::string> moves;
};

const std::vector<goCase> GO_CASES = {
    {"position startpos\n", "", {}},
    {"position startpos moves e2e4 e7e5 g1f3\n", "", {"e2e4", "e7e5", "g1f3"}},
    {"position fen r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R b KQkq - 4 8\n",
     "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R b KQkq - 4 8",
     {}},
    {"position fen 8/P6k/8/8/8/8/6p1/K7 w - - 0 1 moves a7a8q g2g1q\n",
     "8/P6k/8/8/8/8/6p1/K7 w - - 0 1",
     {"a7a8q", "g2g1q"}},
};

// The output of one go: a bestmove that is legal, with a legal ponder
// move, after one line per depth, each replaying, the last one starting
// with the bestmove.
void expectOneGoodSearch(const std::string &out, const goCase &c, int depths) {
    const std::vector<bestmoveLine> best = bestmovesIn(out);
    ASSERT_EQ(best.size(), 1u) << out;
    std::vector<std::string> game = c.moves;
    game.push_back(best[0].move);
    EXPECT_TRUE(replays(game, c.fen)) << best[0].move;
    if (!best[0].ponder.empty()) {
        game.push_back(best[0].ponder);
        EXPECT_TRUE(replays(game, c.fen)) << best[0].ponder;
    }
    const std::vector<infoLine> lines = pvLinesIn(out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(depths)) << out;
    long long nodes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].depth, static_cast<int>(i + 1));
        // Captures after the horizon go deeper.
        EXPECT_GE(lines[i].seldepth, lines[i].depth);
        EXPECT_EQ(lines[i].scoreKind, "cp");
        EXPECT_GT(lines[i].nodes, nodes);
        nodes = lines[i].nodes;
        EXPECT_GE(lines[i].nps, 0);
        EXPECT_GE(lines[i].time, 0);
        EXPECT_GE(lines[i].hashfull, 0);
        EXPECT_LE(lines[i].hashfull, 1000);
        std::vector<std::string> line = c.moves;
        line.insert(line.end(), lines[i].pv.begin(), lines[i].pv.end());
        EXPECT_TRUE(replays(line, c.fen));
    }
    EXPECT_EQ(lines.back().pv[0], best[0].move);
    EXPECT_EQ(linesOf(out).back().rfind("bestmove ", 0), 0u);
}

TEST_F(uciTest, GoSearchesThePositionAndAnswersOnce) {
    for (const goCase &c : GO_CASES) {
        SCOPED_TRACE(c.position);
        runResult r = run({"--uci"}, c.position + "go depth 3\n");
        expectOneGoodSearch(quietStart(r), c, 3);
        EXPECT_EQ(r.status, 1);
    }
    // Without limits the start depth; -d sets it.
    expectOneGoodSearch(quietStart(run({"--uci"}, "go\n")), GO_CASES[0], 4);
    expectOneGoodSearch(quietStart(run({"--uci", "-d", "2"}, "go\n")), GO_CASES[0], 2);
}

TEST_F(uciTest, TheLogHoldsTheTrafficAndTheSearchReport) {
    run({}, "uci\nposition startpos moves e2e4\ngo depth 2\n");
    const std::string text = log();
    for (const std::string part : {"--> uci\n", "<-- uciok\n", "--> position startpos moves e2e4\n", "--> go depth 2\n",
                                   "<-- info depth 2 ", " positions, value ", "time used ", "<-- bestmove "})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST_F(uciTest, GoWithoutAPositionOrWithoutAMoveAnswersNullMove) {
    struct nullCase {
        std::string script;
        std::string reply;
    };
    const std::string noPosition = "info string no position to search: the last position command was refused\n";
    const std::vector<nullCase> cases = {
        // A refused position is never replaced by the old one.
        {"position startpos moves e2e4\nposition startpos moves e7e5\ngo depth 2\n",
         "info string position refused, illegal move e7e5 (move 1 of the list)\n" + noPosition + "bestmove 0000\n"},
        // Mate and stalemate: no move to search.
        {"position fen 7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1\ngo depth 3\n", "bestmove 0000\n"},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\n", "bestmove 0000\n"},
    };
    for (const nullCase &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(quietStart(run({"--uci"}, c.script)), c.reply);
    }
    // The next good position is searched.
    runResult r = run({"--uci"}, "position startpos moves e7e5\nposition startpos\ngo depth 1\n");
    EXPECT_EQ(bestmovesIn(r.out).size(), 1u);
    EXPECT_NE(bestmovesIn(r.out)[0].move, "0000");
}

TEST_F(uciTest, ALineThatCannotBeReadIsRefusedWhole) {
    using namespace std::string_literals;
    struct refusedCase {
        std::string script;
        std::string reply;
    };
    const std::string noPosition = "info string no position to search: the last position command was refused\n";
    std::string knights;
    while (knights.size() <= lineReader::MAX_WHOLE_LINE) knights += " g1f3 g8f6 f3g1 f6g8";
    const std::vector<refusedCase> cases = {
        // Too long to take: a position leaves none, as a refused one does;
        // a go is not searched but answered; anything else is named.
        {"position startpos moves e2e4 b7b5\nposition startpos moves" + knights + "\ngo depth 1\n",
         "info string position refused, line too long\n" + noPosition + "bestmove 0000\n"},
        {"go searchmoves" + knights + "\n", "info string go refused, line too long\nbestmove 0000\n"},
        {"setoption name" + knights + "\nisready\n",
         "info string line too long, ignored: setoption name g1f3 g8f6 f3g1 f6...\nreadyok\n"},
        // Limits that are no whole numbers.
        {"go depth 3x\n", "info string go refused, not a whole number: depth 3x\nbestmove 0000\n"},
        {"go wtime 1000 btime\n", "info string go refused, not a whole number: btime\nbestmove 0000\n"},
        {"go movetime 1.5 depth 2\n", "info string go refused, not a whole number: movetime 1.5\nbestmove 0000\n"},
        // A NUL byte: nothing before it runs alone, nothing after it is
        // dropped unseen.
        {"go depth 3\0\n"s, "info string go refused, line with a NUL byte\nbestmove 0000\n"},
        {"position startpos\nposition startpos moves e2e4\0\ngo depth 1\n"s,
         "info string position refused, line with a NUL byte\n" + noPosition + "bestmove 0000\n"},
        {"isready\0\n\0\nisready\n"s,
         "info string line with a NUL byte, ignored: isready^@\ninfo string line with a NUL byte, ignored: ^@\n"
         "readyok\n"},
        // Vertical tab and form feed are blanks, as tab and space are.
        {"debug\von\nposition\fstartpos\vmoves\fe2e4\v\nisready\f\n",
         "info string position rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\nreadyok\n"},
    };
    for (const refusedCase &c : cases) {
        SCOPED_TRACE(c.script.substr(0, 80));
        runResult r = run({"--uci"}, c.script);
        EXPECT_EQ(quietStart(r), c.reply);
        EXPECT_EQ(r.err, "");
    }
    // During a search a refused position and go keep their turn: after the
    // running search's bestmove.
    for (const std::string &refused :
         {"position startpos\0"s, "position startpos moves" + knights, "position startpos moves e2e4 e7e5 e2e4"s}) {
        SCOPED_TRACE(refused.substr(0, 40));
        const std::string out = quietStart(run({"--uci"}, "go infinite\n" + refused + "\ngo depth 1\nstop\n"));
        const std::vector<bestmoveLine> best = bestmovesIn(out);
        ASSERT_EQ(best.size(), 2u) << out;
        EXPECT_NE(best[0].move, "0000");
        EXPECT_EQ(best[1].move, "0000");
        EXPECT_LT(out.find("bestmove "), out.find("info string position refused")) << out;
    }
    // A too long line whose start cuts the command's word names no command.
    std::string cut = "go" + std::string(lineReader::TOO_LONG_START, 'o') + knights;
    EXPECT_EQ(quietStart(run({"--uci"}, cut + "\n")),
              "info string line too long, ignored: " + cut.substr(0, lineReader::TOO_LONG_START) + "...\n");
}

TEST_F(uciTest, EveryGoGetsExactlyOneBestmove) {
    struct onceCase {
        std::string script;
        size_t bestmoves;
    };
    const std::vector<onceCase> cases = {
        // A stop that comes with the go finds depth 1 done.
        {"go infinite\nstop\n", 1},
        {"go infinite\nstop\nstop\nisready\n", 1},
        {"go ponder\nstop\n", 1},
        {"go depth 5\nstop\n", 1},
        {"go wtime 600000 btime 600000\nstop\n", 1},
        // A stop after the search, or without one, prints nothing.
        {"stop\ngo depth 1\nisready\nstop\n", 1},
        // A go during a search stops it and runs after its bestmove.
        {"go depth 1\ngo depth 2\ngo infinite\ngo depth 1\n", 4},
        {"go infinite\ngo ponder\ngo infinite\nstop\n", 3},
        // The end of input ends a search that waits for a stop.
        {"go infinite\n", 1},
        {"go ponder wtime 1000 btime 1000\n", 1},
        {"go infinite depth 1\n", 1},
    };
    for (const onceCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run({"--uci"}, c.script);
        EXPECT_EQ(bestmovesIn(r.out).size(), c.bestmoves) << r.out;
        for (const bestmoveLine &b : bestmovesIn(r.out)) EXPECT_TRUE(replays({b.move})) << b.move;
        EXPECT_EQ(r.status, 1);
    }
    // On an hour's clock nobody is left to wait for the move: it comes at
    // once, not after the minutes the clock would allow.
    const auto started = std::chrono::steady_clock::now();
    runResult clock = run({"--uci"}, "position startpos moves e2e4\ngo wtime 3600000 btime 3600000\n");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10.0);
    ASSERT_EQ(bestmovesIn(clock.out).size(), 1u) << clock.out;
    EXPECT_TRUE(replays({"e2e4", bestmovesIn(clock.out)[0].move}));
    EXPECT_EQ(clock.status, 1);
    // quit stops the search: its bestmove, then the end.
    runResult quit = run({"--uci"}, "go infinite\nquit\n");
    EXPECT_EQ(bestmovesIn(quit.out).size(), 1u);
    EXPECT_EQ(quit.status, 0);
}

TEST_F(uciTest, MultiPvReportsTheBestLinesOfDifferentMoves) {
    struct linesCase {
        std::string fen;
        int multiPv;
        // Lines per depth: MultiPV, or fewer when there are fewer moves.
        int lines;
    };
    const std::vector<linesCase> cases = {
        {"", 3, 3},
        {"", 8, 8},
        // Three legal moves: Ka2, Kb2, Kb1.
        {"k7/8/8/8/8/8/8/K7 w - - 0 1", 8, 3},
        {"", 1, 1},
    };
    for (const linesCase &c : cases) {
        SCOPED_TRACE(c.fen + " " + std::to_string(c.multiPv));
        const std::string position = c.fen.empty() ? "position startpos\n" : "position fen " + c.fen + "\n";
        runResult r = run({"--uci"}, "setoption name MultiPV value " + std::to_string(c.multiPv) + "\n" + position +
                                         "go depth 3\n");
        const std::vector<infoLine> lines = pvLinesIn(r.out);
        ASSERT_EQ(lines.size(), static_cast<size_t>(3 * c.lines)) << r.out;
        for (int depth = 1; depth <= 3; ++depth) {
            std::set<std::string> firsts;
            for (int k = 0; k < c.lines; ++k) {
                const infoLine &line = lines[static_cast<size_t>((depth - 1) * c.lines + k)];
                EXPECT_EQ(line.depth, depth);
                EXPECT_EQ(line.multipv, k + 1);
                EXPECT_TRUE(replays(line.pv, c.fen));
                firsts.insert(line.pv[0]);
            }
            EXPECT_EQ(firsts.size(), static_cast<size_t>(c.lines));
        }
        // multipv is named only when there is more than one line.
        EXPECT_EQ(r.out.find(" multipv ") == std::string::npos, c.multiPv == 1);
        ASSERT_EQ(bestmovesIn(r.out).size(), 1u);
        EXPECT_EQ(bestmovesIn(r.out)[0].move, lines[static_cast<size_t>(2 * c.lines)].pv[0]);
    }
}

TEST_F(uciTest, SearchLimitsEndTheSearchEarly) {
    constexpr double schedulingSlackSeconds = 0.5;
    struct limitCase {
        std::string go;
        double seconds;
    };
    const std::vector<limitCase> cases = {
        {"go movetime 300\n", 0.3},
        {"go wtime 1000 btime 1000\n", 1.0},
        {"go wtime 100 btime 60000 winc 0 movestogo 1\n", 0.3},
        {"go btime 300000 wtime 300 winc 100\n", 0.4},
        {"go nodes 100000\n", 5},
        {"go depth 2 wtime 600000\n", 5},
    };
    for (const limitCase &c : cases) {
        SCOPED_TRACE(c.go);
        liveEngine engine({"--uci"}, dir);
        engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6\nisready\n");
        ASSERT_TRUE(engine.waitFor("readyok\n"));
        const auto started = std::chrono::steady_clock::now();
        engine.send(c.go);
        ASSERT_TRUE(engine.waitFor("bestmove "));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The limit is the engine's; the slack is the pipes' and a loaded
        // machine's (a search left unlimited runs for many seconds here).
        EXPECT_LT(seconds, c.seconds + schedulingSlackSeconds);
        engine.send("isready\n");
        ASSERT_TRUE(engine.waitFor("readyok\n"));
        EXPECT_EQ(bestmovesIn(engine.output()).size(), 1u) << engine.output();
    }
}

TEST_F(uciTest, SearchmovesSearchesOnlyTheMovesNamed) {
    struct restrictedCase {
        std::string go;
        std::set<std::string> allowed;
    };
    const std::vector<restrictedCase> cases = {
        {"go depth 3 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}},
        {"go depth 2 searchmoves g1h3", {"g1h3"}},
        // Illegal ones are passed over; none legal: all moves.
        {"go depth 2 searchmoves e2e5 b1d2 b2b3", {"b2b3"}},
        {"go depth 2 searchmoves e2e5", {}},
    };
    for (const restrictedCase &c : cases) {
        SCOPED_TRACE(c.go);
        runResult r = run({"--uci"}, "setoption name MultiPV value 3\nposition startpos\n" + c.go + "\n");
        const std::vector<bestmoveLine> best = bestmovesIn(r.out);
        ASSERT_EQ(best.size(), 1u) << r.out;
        EXPECT_TRUE(replays({best[0].move}));
        if (c.allowed.empty()) {
            EXPECT_NE(r.out.find("info string searchmoves: no legal move named, searching all"), std::string::npos);
            continue;
        }
        EXPECT_EQ(c.allowed.count(best[0].move), 1u) << best[0].move;
        for (const infoLine &line : pvLinesIn(r.out)) EXPECT_EQ(c.allowed.count(line.pv[0]), 1u) << line.pv[0];
        // As many lines a depth as there are moves to search, up to MultiPV.
        EXPECT_EQ(pvLinesIn(r.out).back().multipv, static_cast<int>(std::min<size_t>(3, c.allowed.size())));
    }
}

struct mateCase {
    const char *name;
    std::string fen;
    // N > 0: the side to move mates in N moves; N < 0: it is mated in -N.
    int mate;
};

// Plies from the position to the mate, and the depth that sees it at the
// latest: the mated side's own ply must be searched (checks are searched a
// ply deeper, so a mate by checks is seen sooner).
int matePliesOf(int mate) { return mate > 0 ? 2 * mate - 1 : -2 * mate; }
int depthSeeing(int mate) { return matePliesOf(mate) + 1; }

const std::vector<mateCase> MATE_CASES = {
    {"mate in one, White", "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", 1},
    {"mate in one, Black", "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
    {"mate in two, White", "r6k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 2},
    {"mate in two, Black", "6k1/8/1q6/8/8/7n/6PP/R6K b - - 0 1", 2},
    // The only move takes the queen; the knight mates.
    {"mated in one, Black", "r5Qk/6pp/7N/8/8/8/8/6K1 b - - 0 1", -1},
    {"mated in one, White", "6k1/8/8/8/8/7n/6PP/R5qK w - - 0 1", -1},
    {"mated in two, Black", "k7/8/2K5/8/8/8/8/7R b - - 0 1", -2},
};

// The last line of a search that found a mate: the score, and the line
// from the bestmove on, ending in the mate when it goes that far. Its
// depth is the one asked for, or at most that when the search ended at
// the mate.
void expectMateShown(const std::string &out, const mateCase &c, int depth, bool atMost = false) {
    const std::vector<infoLine> lines = pvLinesIn(out);
    const std::vector<bestmoveLine> best = bestmovesIn(out);
    ASSERT_FALSE(lines.empty()) << out;
    ASSERT_EQ(best.size(), 1u) << out;
    const infoLine &last = lines.back();
    if (atMost) {
        EXPECT_LE(last.depth, depth) << out;
    } else {
        EXPECT_EQ(last.depth, depth) << out;
    }
    EXPECT_EQ(last.scoreKind + " " + std::to_string(last.score), "mate " + std::to_string(c.mate)) << out;
    EXPECT_EQ(best[0].move, last.pv[0]);
    EXPECT_TRUE(replays(last.pv, c.fen)) << out;
    const size_t plies = static_cast<size_t>(matePliesOf(c.mate));
    if (last.pv.size() >= plies) {
        EXPECT_TRUE(endsWithoutAMove(
            c.fen, std::vector<std::string>(last.pv.begin(), last.pv.begin() + static_cast<long>(plies)), true))
            << out;
    }
}

TEST_F(uciTest, MatesAreShownInMovesFromTheSideToMove) {
    for (const mateCase &c : MATE_CASES) {
        // From the depth that sees the mate on, and one deeper.
        for (int depth = depthSeeing(c.mate); depth <= depthSeeing(c.mate) + 1; ++depth) {
            SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
            expectMateShown(run({"--uci"}, "position fen " + c.fen + "\ngo depth " + std::to_string(depth) + "\n").out,
                            c, depth);
        }
    }
}

TEST_F(uciTest, AMateIsShownWhereTheSearchValuedOneNotWhereALineEndsInOne) {
    // White loses the trapped knight whatever it plays; after four of its
    // eleven moves the rook takes it with mate. Depth 1 values each move
    // by the captures after it and claims no mate, though some lines end
    // in one; from depth 2 on the search sees the mate (the capture gives
    // check, so the reply is searched) and ranks such a move last.
    const std::string fen = "r5k1/8/8/8/8/1P6/2P2PPP/N5K1 w - - 0 1";
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        runResult r = run({"--uci"}, "setoption name MultiPV value 8\nposition fen " + fen + "\ngo depth " +
                                         std::to_string(depth) + "\n");
        std::vector<infoLine> lines = pvLinesIn(r.out);
        ASSERT_EQ(lines.size(), static_cast<size_t>(depth * 8)) << r.out;
        lines.erase(lines.begin(), lines.end() - 8);
        for (const infoLine &line : lines) {
            SCOPED_TRACE(line.pv[0]);
            const bool seen = depth >= 2 && line.multipv == 8;
            if (seen) {
                EXPECT_EQ(line.scoreKind + " " + std::to_string(line.score), "mate -1");
                EXPECT_TRUE(line.pv.size() == 2 && endsWithoutAMove(fen, line.pv, true)) << r.out;
            } else {
                EXPECT_EQ(line.scoreKind, "cp") << r.out;
            }
        }
    }
}

TEST_F(uciTest, NodesArePositionsMade) {
    struct nodesCase {
        std::string position;
        int depth;
        // Positions made by depth 1: each legal move once, and the
        // positions of the capture search after each (none from the start).
        long long depthOne;
        // searchmoves, and the positions made by the last depth when known.
        std::string searchmoves = "";
        long long total = -1;
    };
    const std::vector<nodesCase> cases = {
        {"position startpos\n", 6, 20},
        {"position fen 8/8/8/8/4k3/8/8/4K3 w - - 0 1\n", 8, 5},
        // After Kb1 each capture and step of the black king is illegal (the
        // knights are guarded, their squares attacked): those moves are
        // tried, not positions searched. Depth 1: Kb1; depth 2: Kb1 again,
        // Black stalemated.
        {"position fen 4k3/3NNN2/8/8/8/8/8/K2RRR2 w - - 0 1\n", 2, 1, " searchmoves a1b1", 2},
    };
    for (const nodesCase &c : cases) {
        SCOPED_TRACE(c.position);
        runResult r = run({"--uci"}, c.position + "go depth " + std::to_string(c.depth) + c.searchmoves + "\n");
        const std::vector<infoLine> lines = pvLinesIn(r.out);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.depth)) << r.out;
        EXPECT_EQ(lines[0].nodes, c.depthOne) << r.out;
        if (c.total >= 0) {
            EXPECT_EQ(lines.back().nodes, c.total) << r.out;
        }
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_GT(lines[i].nodes, lines[i - 1].nodes) << r.out;
        // nps is the same count over the time.
        const infoLine &last = lines.back();
        if (last.time >= 20) {
            EXPECT_NEAR(static_cast<double>(last.nps),
                        static_cast<double>(last.nodes) * 1000 / static_cast<double>(last.time),
                        static_cast<double>(last.nps) * 0.1)
                << r.out;
        }
    }
}

TEST_F(uciTest, ClearHashEmptiesTheTableWithoutWritingIt) {
    // 2 GB: written empty, the engine would hold all of it (and take
    // seconds); emptied as it is, it holds no more than at the start.
    struct clearCase {
        std::vector<std::string> args;
        std::string script;
        std::string reply;
    };
    const std::vector<clearCase> cases = {
        {{"--uci"}, "setoption name Hash value 2048\nsetoption name Clear Hash\nisready\n", "readyok\n"},
        {{"--cecp"}, "memory 2048\noption Clear Hash\nping 1\n", "pong 1\n"},
    };
    for (const clearCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(quietStart(r), c.reply);
        EXPECT_LT(r.maxResidentKib, 256 * 1024);
    }
    // Emptied, the table searches as one just made: the same depths,
    // values, lines and counts as the first search, and as after a resize.
    const std::string go = "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10\n"
                           "go depth 7\n";
    liveEngine engine({"--uci"}, dir);
    for (const std::string before : {"", "setoption name Clear Hash\n", "setoption name Hash value 32\n"}) {
        engine.send(before + go);
        ASSERT_TRUE(engine.waitFor("bestmove ")) << engine.output();
    }
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    const std::vector<infoLine> lines = pvLinesIn(engine.output());
    ASSERT_EQ(lines.size(), 21u) << engine.output();
    for (size_t i = 0; i < 7; ++i) {
        for (size_t again : {i + 7, i + 14}) {
            EXPECT_EQ(lines[again].depth, lines[i].depth);
            EXPECT_EQ(lines[again].seldepth, lines[i].seldepth);
            EXPECT_EQ(lines[again].score, lines[i].score);
            EXPECT_EQ(lines[again].nodes, lines[i].nodes);
            EXPECT_EQ(lines[again].hashfull, lines[i].hashfull);
            EXPECT_EQ(lines[again].pv, lines[i].pv);
        }
    }
}

TEST_F(uciTest, GoMateSearchesUntilTheMateOrTheDepthThatWouldSeeIt) {
    // Found: the search ends at the depth that sees it (at the latest), not
    // at the -d depth.
    for (const mateCase &c : MATE_CASES) {
        if (c.mate < 0) continue;
        SCOPED_TRACE(c.name);
        const std::string out =
            run({"--uci", "-d", "1"}, "position fen " + c.fen + "\ngo mate " + std::to_string(c.mate) + "\n").out;
        expectMateShown(out, c, depthSeeing(c.mate), true);
    }
    // A longer mate than the -d depth sees; a mate sooner than asked ends
    // the search as soon.
    const mateCase rook = {"rook, mate in three", "k7/8/8/3K4/8/8/8/7R w - - 0 1", 3};
    expectMateShown(run({"--uci"}, "position fen " + rook.fen + "\ngo mate 3\n").out, rook, 6, true);
    expectMateShown(run({"--uci"}, "position fen " + MATE_CASES[2].fen + "\ngo mate 5\n").out, MATE_CASES[2], 4, true);
    // No mate that short, or a depth too shallow for it: a move from the
    // deepest depth allowed, shown as centipawns.
    struct noMateCase {
        std::string go;
        int depth;
    };
    const std::vector<noMateCase> cases = {
        {"go mate 1", 2}, {"go mate 2 depth 2", 2}, {"go depth 2 mate 2", 2}, {"go mate 1 depth 9", 2}};
    for (const noMateCase &c : cases) {
        SCOPED_TRACE(c.go);
        runResult r = run({"--uci"}, "position fen " + MATE_CASES[2].fen + "\n" + c.go + "\n");
        const std::vector<infoLine> lines = pvLinesIn(r.out);
        ASSERT_FALSE(lines.empty()) << r.out;
        EXPECT_EQ(lines.back().depth, c.depth) << r.out;
        EXPECT_EQ(lines.back().scoreKind, "cp") << r.out;
        ASSERT_EQ(bestmovesIn(r.out).size(), 1u);
        EXPECT_TRUE(replays({bestmovesIn(r.out)[0].move}, MATE_CASES[2].fen));
    }
    // The mated side searches to the depth asked for and answers.
    runResult mated = run({"--uci"}, "position fen " + MATE_CASES[6].fen + "\ngo mate 2\n");
    ASSERT_FALSE(pvLinesIn(mated.out).empty()) << mated.out;
    EXPECT_EQ(pvLinesIn(mated.out).back().depth, 4) << mated.out;
    EXPECT_EQ(bestmovesIn(mated.out).size(), 1u);
}

// A search that waits for "stop" or "ponderhit", with isready meanwhile.
class uciLiveTest : public engineRun {
protected:
    static bool waitForLineStart(liveEngine &engine, const std::string &text) {
        return engine.waitUntil([&](const std::string &out) {
            return out.rfind(text, 0) == 0 || out.find("\n" + text) != std::string::npos;
        });
    }
    static void expectNoBestmoveFor(liveEngine &engine, int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        engine.readAvailable();
        EXPECT_EQ(engine.output().find("bestmove"), std::string::npos) << engine.output();
    }
};

TEST_F(uciLiveTest, IsreadyIsAnsweredAtOnceWhileSearching) {
    liveEngine engine({"--uci"}, dir);
    engine.send("position startpos\ngo infinite\n");
    ASSERT_TRUE(waitForLineStart(engine, "info depth 3 "));
    engine.send("isready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n"));
    EXPECT_EQ(engine.output().find("bestmove"), std::string::npos);
    engine.send("stop\n");
    ASSERT_TRUE(engine.waitFor("bestmove "));
    engine.send("isready\n");
    ASSERT_TRUE(engine.waitFor("readyok\n"));
    EXPECT_EQ(bestmovesIn(engine.output()).size(), 1u);
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(uciLiveTest, TheMoveBeingSearchedIsShownNowAndThen) {
    liveEngine engine({"--uci"}, dir);
    const auto started = std::chrono::steady_clock::now();
    engine.send("position startpos moves e2e4\ngo infinite\n");
    ASSERT_TRUE(engine.waitFor(" currmove "));
    ASSERT_TRUE(engine.waitFor(" currmove "));
    engine.send("stop\n");
    ASSERT_TRUE(engine.waitFor("bestmove "));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    size_t shown = 0;
    for (const std::string &line : linesOf(engine.output())) {
        const std::vector<std::string> w = wordsOf(line);
        if (w.size() != 7 || w[3] != "currmove") continue;
        ++shown;
        EXPECT_EQ(w[0] + " " + w[1] + " " + w[5], "info depth currmovenumber") << line;
        EXPECT_TRUE(replays({"e2e4", w[4]})) << line;
        EXPECT_GE(std::stoi(w[6]), 1);
        EXPECT_LE(std::stoi(w[6]), 20);
    }
    // Not in the first second, then at most twice a second.
    EXPECT_GE(shown, 2u);
    EXPECT_LE(static_cast<double>(shown), 2 * seconds);
}

TEST_F(uciLiveTest, APonderOrInfiniteSearchWaitsEvenWhenItEnds) {
    struct waitCase {
        std::string go;
        // What ends the wait, and whether the answer then comes at once.
        std::string end;
    };
    const std::vector<waitCase> cases = {
        {"go ponder depth 2", "ponderhit"},
        {"go ponder depth 2", "stop"},
        {"go infinite depth 2", "stop"},
        {"go infinite depth 2", "isready\nponderhit\nstop"},
        // No move to search: the wait still comes first.
        {"go infinite", "stop"},
    };
    for (const waitCase &c : cases) {
        SCOPED_TRACE(c.go + " / " + c.end);
        liveEngine engine({"--uci"}, dir);
        const bool mated = c.go == "go infinite";
        engine.send(std::string(mated ? "position fen 7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1\n" : "position startpos\n") +
                    c.go + "\n");
        if (!mated) {
            ASSERT_TRUE(waitForLineStart(engine, "info depth 2 "));
        }
        expectNoBestmoveFor(engine, 300);
        engine.send(c.end + "\n");
        ASSERT_TRUE(engine.waitFor("bestmove "));
        engine.send("isready\n");
        ASSERT_TRUE(engine.waitFor("readyok\n"));
        const std::vector<bestmoveLine> best = bestmovesIn(engine.output());
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0].move == "0000", mated);
    }
}

TEST_F(uciLiveTest, PonderhitStartsTheClockAndStopsWithinIt) {
    constexpr double clockSeconds = 2.0;
    liveEngine engine({"--uci"}, dir);
    engine.send("position startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000\n");
    ASSERT_TRUE(waitForLineStart(engine, "info depth 2 "));
    // Pondering runs past any share of the clock until the hit.
    expectNoBestmoveFor(engine, 1500);
    const auto hit = std::chrono::steady_clock::now();
    engine.send("ponderhit\n");
    ASSERT_TRUE(engine.waitFor("bestmove "));
    // The move's budget counts from the go and has passed: the search stops
    // at its next check, before the clock the hit started runs out. Not
    // less than the clock: the pipes of a loaded sanitizer build took 1.25 s.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - hit).count(), clockSeconds);
    std::vector<std::string> game = {"e2e4", "e7e5", bestmovesIn(engine.output())[0].move};
    EXPECT_TRUE(replays(game));
}

TEST_F(uciLiveTest, WithTwoThreadsEverySearchAnswersOnceAndStopsPromptly) {
    struct threadsCase {
        std::string go;
        // What ends the search ("": it ends by itself), sent once depth 2
        // is shown.
        std::string end;
    };
    const std::vector<threadsCase> cases = {
        {"go depth 6", ""},
        {"go movetime 300", ""},
        {"go infinite", "stop"},
        {"go ponder wtime 2000 btime 2000", "ponderhit"},
        {"go infinite searchmoves d7d5 g8f6", "stop"},
    };
    for (const threadsCase &c : cases) {
        SCOPED_TRACE(c.go);
        liveEngine engine({"--uci"}, dir);
        const auto started = std::chrono::steady_clock::now();
        engine.send("setoption name Threads value 2\nposition startpos moves e2e4\n" + c.go + "\n");
        auto asked = started;
        if (!c.end.empty()) {
            ASSERT_TRUE(waitForLineStart(engine, "info depth 2 "));
            if (c.end == "ponderhit") expectNoBestmoveFor(engine, 300);
            asked = std::chrono::steady_clock::now();
            engine.send(c.end + "\n");
        }
        ASSERT_TRUE(engine.waitFor("bestmove "));
        ASSERT_TRUE(engine.waitFor("\n"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        engine.send("isready\n");
        ASSERT_TRUE(engine.waitFor("readyok\n"));
        const std::vector<bestmoveLine> best = bestmovesIn(engine.output());
        ASSERT_EQ(best.size(), 1u) << engine.output();
        EXPECT_TRUE(replays({"e2e4", best[0].move})) << best[0].move;
        if (c.go.find("searchmoves") != std::string::npos) {
            EXPECT_TRUE(best[0].move == "d7d5" || best[0].move == "g8f6") << best[0].move;
        }
        // Depth by depth, counts that grow and lines that replay.
        const std::vector<infoLine> lines = pvLinesIn(engine.output());
        ASSERT_FALSE(lines.empty());
        long long nodes = 0;
        for (const infoLine &line : lines) {
            EXPECT_GT(line.nodes, nodes);
            nodes = line.nodes;
            std::vector<std::string> game = {"e2e4"};
            game.insert(game.end(), line.pv.begin(), line.pv.end());
            EXPECT_TRUE(replays(game)) << line.pv[0];
        }
        if (c.go == "go depth 6") {
            EXPECT_EQ(lines.back().depth, 6);
        }
        // Stopped, or on its clock: out within a fraction of a second (the
        // movetime's own included), generous for a loaded machine.
        if (c.go != "go depth 6") {
            EXPECT_LT(seconds, c.go == "go movetime 300" ? 1.0 : 0.7);
        }
        engine.send("quit\n");
        EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    }
}

TEST_F(uciLiveTest, CommandsThatChangeTheGameWaitForTheBestmove) {
    liveEngine engine({"--uci"}, dir);
    engine.send("position startpos\ngo infinite\n");
    ASSERT_TRUE(waitForLineStart(engine, "info depth 2 "));
    // position and setoption wait; go stops the search, then runs on the
    // new position.
    engine.send("position startpos moves e2e4\nsetoption name MultiPV value 2\ngo depth 2\n");
    ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return bestmovesIn(out).size() == 2; }));
    const std::vector<bestmoveLine> best = bestmovesIn(engine.output());
    EXPECT_TRUE(replays({best[0].move}));
    EXPECT_TRUE(replays({"e2e4", best[1].move}));
    const std::string second = engine.output().substr(engine.output().find("bestmove"));
    EXPECT_NE(second.find(" multipv 2 "), std::string::npos);
}

TEST_F(uciLiveTest, LinesBeyondTheBytesThatMayWaitAreRefusedInTheirTurn) {
    // Long lines wait for the bestmove until their bytes all but reach the
    // bound; a position after them no longer fits and is refused in its
    // turn (no position is searched then), while the go that stops the
    // search is still taken: two bestmoves, the second one none.
    const std::string argument(lineReader::MAX_WHOLE_LINE - 16, 'y');
    const std::string longLine = "ucinewgame " + argument;
    const std::string position = "position startpos moves e2e4";
    const size_t longLines = lineSession::MAX_PENDING_BYTES / longLine.size();
    const size_t room = lineSession::MAX_PENDING_BYTES - longLines * longLine.size();
    std::string lines;
    for (size_t i = 0; i < longLines; ++i) lines += longLine + "\n";
    lines += "ucinewgame " + std::string(room - position.size() / 2 - 11, 'y') + "\n";
    liveEngine engine({"--uci"}, dir);
    engine.send("position startpos\ngo infinite\n");
    ASSERT_TRUE(waitForLineStart(engine, "info depth 2 "));
    engine.send(lines + position + "\ngo depth 1\n");
    ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return bestmovesIn(out).size() == 2; }));
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    const std::string &out = engine.output();
    EXPECT_EQ(countOf(out, "info string position refused, too many lines waiting\n"), 1u);
    const std::vector<bestmoveLine> best = bestmovesIn(out);
    EXPECT_TRUE(replays({best[0].move}));
    EXPECT_EQ(best[1].move, "0000");
}

} // namespace
} // namespace frontend
