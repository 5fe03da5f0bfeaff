// The --cecp session under the command orders real clients send: lines
// that arrive while the engine searches or analyses, lines of any length,
// and the end of a game announced once.
#include <thread>

#include "cecp.h"
#include "frontend_harness.h"
#include "legalmoves.h"
#include "linereader.h"

using namespace std::string_literals;

namespace frontend {
namespace {

// The moves replay by the full rules from the start position.
bool replaysFromStart(const std::vector<std::string> &moves) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    bool white = true;
    for (const std::string &m : moves) {
        if (!playLegalMove(board, white, m.c_str())) return false;
        white = !white;
    }
    return true;
}

// Lines sent while a search runs, and what must come of them by the pong
// of the "ping 9" that ends them.
struct duringCase {
    std::string lines;
    // The engine's moves, all of them legal in turn from the start.
    size_t moves;
    // A reply that must come before the first move (answered at once).
    std::string before = "";
    // The engine quits: no pong, exit status 0.
    bool quits = false;
    // The opponent's move the lines play after the engine's first.
    std::string userMove = "";
};

class cecpDuringSearchTest : public engineRun {
protected:
    // Starts the engine with setup, waits for thinking at depth 3 (the
    // search is past its first depth and polling), sends the case's lines
    // and checks the moves, the pong and a clean exit on quit.
    void check(const std::string &setup, const duringCase &c) {
        SCOPED_TRACE(c.lines);
        liveEngine engine({"--cecp"}, dir);
        engine.send(setup);
        ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n3 ") != std::string::npos; }))
            << engine.output();
        engine.send(c.lines);
        if (!c.quits) {
            ASSERT_TRUE(engine.waitFor("pong 9\n")) << engine.output();
            engine.send("quit\n");
        }
        const int status = engine.finish();
        const std::string out = engine.output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << out;
        const std::vector<std::string> moves = engineMovesIn(out);
        EXPECT_EQ(moves.size(), c.moves) << out;
        std::vector<std::string> game = moves;
        if (!c.userMove.empty() && !game.empty()) game.insert(game.begin() + 1, c.userMove);
        EXPECT_TRUE(replaysFromStart(game)) << out;
        // Pongs come after every move made before them, and in order.
        if (!moves.empty() && !c.quits) {
            EXPECT_LT(out.rfind("move "), out.find("pong 9")) << out;
        }
        if (c.lines.find("ping 8") != std::string::npos) {
            ASSERT_NE(out.find("pong 8"), std::string::npos) << out;
            EXPECT_LT(out.find("pong 8"), out.find("pong 9")) << out;
            if (!moves.empty()) {
                EXPECT_LT(out.find("move "), out.find("pong 8")) << out;
            }
        }
        if (!c.before.empty()) {
            ASSERT_NE(out.find(c.before), std::string::npos) << out;
            EXPECT_LT(out.find(c.before), out.find("move ")) << out;
        }
    }
};

TEST_F(cecpDuringSearchTest, DuringAnalysisNothingWaitsAndNoSearchNests) {
    // White to move at the start; a move of the engine's own ("go") takes
    // st's 0.3 s; the analysis has no clock.
    const std::string setup = "new\nforce\npost\nst 0.3\nanalyze\n";
    const std::vector<duringCase> cases = {
        // Commands that would start a search end the analysis first.
        {"go\nping 9\n", 1},
        {"exit\ngo\nping 9\n", 1},
        {"analyze\nping 9\n", 0},
        {"playother\nping 9\n", 0},
        // Moves and takebacks change what is analysed; nothing is played.
        {"e2e4\ne7e5\nundo\nping 9\n", 0},
        {"new\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nping 9\n", 0},
        {"edit\n#\nKe1\nPe2\nc\nKe8\n.\nping 9\n", 0},
        {"sd 2\nlevel 0 1 0\ntime 6000\nping 9\n", 0},
        {"usermove e2e4\nforce\nremove\nresult 1-0 {White resigns}\nwhite\nblack\nping 9\n", 0},
        // Answered at once, the analysis going on; "?" does nothing.
        {"?\n.\nbk\nhint\nping 9\n", 0, "stat01: "},
        {"ping 8\nping 9\n", 0},
        {"quit\n", 0, "", true},
    };
    for (const duringCase &c : cases) check(setup, c);
}

TEST_F(cecpDuringSearchTest, DuringASearchForAMoveLinesWaitForTheMoveOrAbandonIt) {
    // The engine plays White with a long time per move: only "?" or a line
    // that abandons the search ends it.
    const std::string setup = "new\npost\nst 100\ngo\n";
    const std::vector<duringCase> cases = {
        // A second go waits for the first move, then plays Black.
        {"go\n?\n?\nping 9\n", 2},
        // A move for Black waits, is played, and the engine answers it.
        {"e7e5\n?\n?\nping 9\n", 2, "", false, "e7e5"},
        {"usermove e7e5\n?\n?\nping 9\n", 2, "", false, "e7e5"},
        // playother waits, then gives the engine the side not to move.
        {"playother\n?\nping 9\n", 1},
        // Pongs wait for the move, in order.
        {"ping 8\n?\nping 9\n", 1},
        // Analysis waits for the move, then runs until exit.
        {"analyze\n?\nexit\nping 9\n", 1},
        {"exit\nplayother\nsd 2\nlevel 0 1 0\ntime 6000\n?\nping 9\n", 1},
        // Read-only lines are answered at once.
        {"bk\nhint\n.\notim 100\n?\nping 9\n", 1, " no book moves"},
        // Lines that end the game or change the position: no move.
        {"force\nping 9\n", 0},
        {"result 1-0 {White resigns}\nping 9\n", 0},
        {"undo\nping 9\n", 0},
        {"remove\nping 9\n", 0},
        {"new\nping 9\n", 0},
        {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nping 9\n", 0},
        {"edit\n.\nping 9\n", 0},
        {"quit\n", 0, "", true},
    };
    for (const duringCase &c : cases) check(setup, c);
}

// The pongs in the output, in order.
std::vector<std::string> pongsIn(const std::string &out) {
    std::vector<std::string> pongs;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("pong ", 0) == 0) pongs.push_back(line.substr(5));
    return pongs;
}

TEST_F(cecpDuringSearchTest, ControlLinesAreReadBehindAnyNumberOfWaitingLines) {
    // Far more pings than a GUI would send wait for the move; what comes
    // behind them still acts on the search at once. A move searched to
    // its target of 1000 s would outlast the harness.
    constexpr int PINGS = 600;
    std::string pings;
    std::vector<std::string> expected;
    for (int i = 0; i < PINGS; ++i) {
        expected.push_back(std::to_string(1000 + i));
        pings += "ping " + expected.back() + "\n";
    }
    struct controlCase {
        std::string control;
        size_t moves;
        bool quits;
    };
    const std::vector<controlCase> cases = {{"?\n", 1, false}, {"new\n", 0, false}, {"quit\n", 0, true}};
    for (const controlCase &c : cases) {
        SCOPED_TRACE(c.control);
        liveEngine engine({"--cecp"}, dir);
        engine.send("new\npost\nst 1000\ngo\n");
        ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n3 ") != std::string::npos; }))
            << engine.output();
        engine.send(pings + c.control);
        if (!c.quits) {
            engine.send("ping 9\n");
            ASSERT_TRUE(engine.waitFor("pong 9\n")) << engine.output().substr(0, 2000);
            engine.send("quit\n");
        }
        const int status = engine.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        engine.readAvailable();
        const std::string &out = engine.output();
        EXPECT_EQ(engineMovesIn(out).size(), c.moves);
        // Every ping answered, in order, after the move.
        std::vector<std::string> pongs = pongsIn(out);
        if (!c.quits) {
            ASSERT_FALSE(pongs.empty());
            EXPECT_EQ(pongs.back(), "9");
            pongs.pop_back();
        }
        EXPECT_EQ(pongs, expected);
        if (c.moves > 0) {
            EXPECT_LT(out.find("move "), out.find("pong ")) << out.substr(0, 2000);
        }
    }
}

TEST_F(cecpDuringSearchTest, LinesBeyondTheBytesThatMayWaitAreRefused) {
    // Long lines wait for the move until their bytes reach the bound: sd
    // lines (silent: their depth is no number), then a ping that just fits.
    // The pings after it are refused at once; "?" still comes through.
    const std::string argument(lineReader::MAX_WHOLE_LINE - 16, 'y');
    const std::string depthLine = "sd " + argument;
    const std::string lastPing = "ping 8 " + argument;
    const size_t depthLines = (lineSession::MAX_PENDING_BYTES - lastPing.size()) / depthLine.size();
    constexpr size_t REFUSED = 3;
    std::string lines;
    for (size_t i = 0; i < depthLines; ++i) lines += depthLine + "\n";
    lines += lastPing + "\n";
    for (size_t i = 0; i < REFUSED; ++i) lines += "ping 7 " + argument + "\n";
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\npost\nst 100\ngo\n");
    ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n3 ") != std::string::npos; }))
        << engine.output();
    engine.send(lines + "?\nping 9\n");
    ASSERT_TRUE(engine.waitFor("pong 9\n"));
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    const std::string &out = engine.output();
    EXPECT_EQ(countOf(out, "Error (too many lines waiting): ping\n"), REFUSED);
    EXPECT_EQ(engineMovesIn(out).size(), 1u);
    EXPECT_EQ(pongsIn(out), (std::vector<std::string>{"8 " + argument, "9"}));
    // The refusals came while the search ran, before the move.
    EXPECT_LT(out.rfind("Error (too many lines waiting)"), out.find("move "));
}

TEST_F(cecpDuringSearchTest, GoDuringAnalysisMovesOnceAndPongsAfterTheMove) {
    // As a user typed it: analysis, go a second later, a ping while the
    // engine thinks (its clock is the default depth), quit.
    liveEngine engine({"--cecp"}, dir);
    engine.send("xboard\nprotover 2\nnew\nanalyze\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    engine.send("go\n");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    engine.send("ping 1\n");
    ASSERT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
    engine.send("quit\n");
    const int status = engine.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> moves = engineMovesIn(engine.output());
    ASSERT_EQ(moves.size(), 1u) << engine.output();
    EXPECT_TRUE(replaysFromStart(moves));
    EXPECT_LT(engine.output().find("move "), engine.output().find("pong 1"));
}

TEST_F(cecpDuringSearchTest, StatusInAnalysisNamesTheDepthAndTheRootMoveBeingSearched) {
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\nforce\npost\nanalyze\n");
    ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n4 ") != std::string::npos; }));
    // "stat01: time nodes depth left total move", while a depth runs;
    // between two depths (a busy machine may hold the search there for a
    // while) the move is missing, and the status is asked again.
    std::vector<std::string> fields;
    for (int attempt = 0; attempt < 60 && fields.size() != 6; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.send(".\n");
        ASSERT_TRUE(engine.waitFor("stat01: ")) << engine.output();
        ASSERT_TRUE(engine.waitFor("\n"));
        const std::string &out = engine.output();
        const size_t start = out.rfind("stat01: ") + 8;
        std::istringstream line(out.substr(start, out.find('\n', start) - start));
        fields.clear();
        for (std::string f; line >> f;) fields.push_back(f);
    }
    ASSERT_EQ(fields.size(), 6u) << engine.output();
    EXPECT_GE(std::stoll(fields[0]), 0);
    EXPECT_GT(std::stoll(fields[1]), 0);
    EXPECT_GE(std::stoi(fields[2]), 5);
    const int left = std::stoi(fields[3]);
    EXPECT_EQ(fields[4], "20");
    EXPECT_TRUE(left >= 0 && left < 20) << left;
    EXPECT_TRUE(replaysFromStart({fields[5]})) << fields[5];
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(cecpDuringSearchTest, StatusInAnalysisWithNothingToSearchIsIdleNotTheSearchBefore) {
    // After an analysis ran, "." where there is nothing to search: a status
    // line of nothing searched, no move to consider, never the counts of
    // the analysis before. Back to something to search, the status is of
    // that search again.
    const std::string IDLE = "stat01: 0 0 0 0 0\n";
    const struct {
        const char *name;
        std::string idle; // the lines that leave nothing to search
        std::string back; // and those that give a position to search again
    } cases[] = {
        {"every move excluded", "exclude all\n", "include e2e4\n"},
        {"mated", "setboard 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\n", "new\n"},
        {"no position", "setboard nonsense\n", "new\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        liveEngine engine({"--cecp"}, dir);
        engine.send("new\nforce\npost\nanalyze\n");
        ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n3 ") != std::string::npos; }));
        engine.send(c.idle + ".\nping 1\n");
        ASSERT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
        const size_t pong = engine.output().find("pong 1\n");
        const size_t status = engine.output().rfind("stat01: ", pong);
        ASSERT_NE(status, std::string::npos) << engine.output();
        EXPECT_EQ(engine.output().substr(status, IDLE.size()), IDLE) << engine.output();
        // Still idle a while later: nothing started by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        engine.send(".\nping 2\n");
        ASSERT_TRUE(engine.waitFor("pong 2\n")) << engine.output();
        EXPECT_EQ(countOf(engine.output().substr(status), IDLE), 2u) << engine.output();
        // Something to search again: its thinking comes, and so does its
        // status.
        const size_t mark = engine.output().size();
        engine.send(c.back);
        ASSERT_TRUE(
            engine.waitUntil([&](const std::string &out) { return out.find("\n3 ", mark) != std::string::npos; }));
        engine.send(".\nping 3\n");
        ASSERT_TRUE(engine.waitFor("pong 3\n")) << engine.output();
        const size_t last = engine.output().rfind("stat01: ");
        ASSERT_GT(last, mark) << engine.output();
        EXPECT_NE(engine.output().substr(last, IDLE.size()), IDLE) << engine.output();
        engine.send("exit\nquit\n");
        EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    }
}

TEST_F(cecpDuringSearchTest, TheEndOfInputEndsTheRunPromptly) {
    // The input ends while a depth past the first runs (its thinking line
    // at depth 3 has come): nobody is left to keep a clock or to wait for
    // an analysis.
    struct endCase {
        std::string setup;
        size_t moves;
    };
    const std::vector<endCase> cases = {
        // An hour on the clock, a move's target far beyond the test's
        // patience: the move so far comes at once.
        {"new\npost\nlevel 0 60 0\ngo\n", 1},
        {"new\npost\nlevel 40 60 0\ntime 360000\notim 360000\ne2e4\n", 1},
        {"new\npost\nst 1000\ngo\n", 1},
        {"new\nforce\npost\nanalyze\n", 0},
    };
    for (const endCase &c : cases) {
        SCOPED_TRACE(c.setup);
        liveEngine engine({"--cecp"}, dir);
        engine.send(c.setup);
        ASSERT_TRUE(engine.waitUntil([](const std::string &out) { return out.find("\n3 ") != std::string::npos; }))
            << engine.output();
        const auto closed = std::chrono::steady_clock::now();
        engine.closeInput();
        // The end of output, then the exit with the end of input's status.
        engine.waitUntil([](const std::string &) { return false; });
        // Still running when the harness's patience ran out: killed, and
        // the status tells.
        engine.sendSignal(SIGKILL);
        const int status = engine.finish();
        EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(10));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        std::vector<std::string> moves = engineMovesIn(engine.output());
        EXPECT_EQ(moves.size(), c.moves) << engine.output();
        if (c.setup.find("e2e4") != std::string::npos) moves.insert(moves.begin(), "e2e4");
        EXPECT_TRUE(replaysFromStart(moves)) << engine.output();
    }
    // A move to a depth without a clock (sd) is still searched to it, as
    // a script that pipes its commands in asks.
    runResult r = run({"--cecp"}, "new\npost\nsd 5\nforce\ne2e4\ngo\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(engineMovesIn(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("\n5 "), std::string::npos) << r.out;
}

using cecpLinesTest = engineRun;

TEST_F(cecpLinesTest, ALineIsOneCommandWhateverItsLength) {
    const std::string LONGEST(lineReader::MAX_WHOLE_LINE, 'z');
    struct lineCase {
        const char *name;
        std::string script;
        std::string reply;
    };
    const std::vector<lineCase> cases = {
        // Longer than the default mode's pieces, still one command each.
        {"result with a long comment", "result 1-0 {" + std::string(114, 'x') + "}quit\nping 1\n", "pong 1\n"},
        {"ping with a long argument", "force\nping " + std::string(122, 'y') + "usermove e2e4\ne7e5\n",
         "pong " + std::string(122, 'y') + "usermove e2e4\nIllegal move: e7e5\n"},
        {"an unknown word", std::string(300, 'w') + "\n", "Error (unknown command): " + std::string(64, 'w') + "\n"},
        // Up to the cap a line is taken; beyond it, refused whole.
        {"the longest line", "ping " + LONGEST.substr(5) + "\nping 2\n", "pong " + LONGEST.substr(5) + "\npong 2\n"},
        {"a line over the cap", "ping " + LONGEST + "\nping 2\n", "Error (line too long): ping\npong 2\n"},
        {"a long line without a newline at the end", "ping 1\n" + LONGEST + "x",
         "pong 1\nError (line too long): " + std::string(32, 'z') + "\n"},
        // A line with a NUL byte is refused whole: nothing after the NUL
        // is lost unseen, nothing before it runs alone.
        {"NUL bytes", "ping 1\0 x\nping 2\n\0\nping\0003\nusermove e2e4\0junk\nping 4\n"s,
         "Error (line with a NUL byte): ping\npong 2\nError (line with a NUL byte): ^@\n"
         "Error (line with a NUL byte): ping^@3\nError (line with a NUL byte): usermove\npong 4\n"},
        // Vertical tab and form feed are blanks, as tab and space are.
        {"vertical tab and form feed", "ping\v1\f\nsd\f1\nsetboard\v8/8/8/4k3/8/8/8/4K3\fw - - 0 1\nping\f2\n",
         "pong 1\npong 2\n"},
    };
    for (const lineCase &c : cases) {
        SCOPED_TRACE(c.name);
        runResult r = run({"--cecp"}, c.script);
        EXPECT_EQ(quietStart(r), c.reply);
        EXPECT_EQ(r.status, 1);
    }
    // In the log every input line is one line, NUL bytes shown as ^@.
    run({"--cecp"}, "ping 1\0 x\n\0\nping 3"s);
    EXPECT_NE(log().find("--> ping 1^@ x\n<-- Error (line with a NUL byte): ping\n--> ^@\n"
                         "<-- Error (line with a NUL byte): ^@\n--> ping 3\n<-- pong 3\n"),
              std::string::npos)
        << log();
}

TEST_F(cecpLinesTest, AGameEndIsAnnouncedOnceAndLaterMovesAreTakenSilently) {
    const std::vector<std::string> knights = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    const std::string repetition = "1/2-1/2 {Draw by repetition}\n";
    // Moves in force mode and in analysis after the draw: no second result.
    runResult r = run({"--cecp"}, "new\n" + forced(knights) + "g1f3\ng8f6\nanalyze\nf3g1\nexit\nping 1\n");
    EXPECT_EQ(quietStart(r), repetition + "pong 1\n");
    // A takeback reopens the game: the draw comes again.
    runResult again = run({"--cecp"}, "new\n" + forced(knights) + "undo\nf6g8\nping 1\n");
    EXPECT_EQ(quietStart(again), repetition + repetition + "pong 1\n");
}

using cecpThinkingTest = engineRun;

TEST_F(cecpThinkingTest, NodesArePositionsMadeAndTheLogKeepsTheDepthThatChoseTheMove) {
    runResult r = run({"--cecp"}, "new\nforce\npost\nsetboard 8/8/8/4k3/8/8/8/4K3 w - - 0 1\nsd 8\ngo\n");
    std::istringstream out(r.out);
    long long nodes = 0;
    int depths = 0;
    for (std::string line; std::getline(out, line);) {
        std::istringstream fields(line);
        int depth = 0;
        long long score = 0, centiseconds = 0, count = 0;
        if (!(fields >> depth >> score >> centiseconds >> count)) continue;
        EXPECT_EQ(depth, ++depths);
        EXPECT_GT(count, nodes);
        nodes = count;
    }
    ASSERT_EQ(depths, 8) << r.out;
    // The log: the depth, the positions made over all depths, the lines.
    const std::string text = log();
    EXPECT_NE(text.find("depth 8 ("), std::string::npos) << text;
    EXPECT_NE(text.find(", " + std::to_string(nodes) + " positions, value "), std::string::npos) << text;

    // A move tried and found illegal is no position: Kb1, the one move left
    // in, leaves Black only illegal captures and steps (stalemate). Depth 1
    // made Kb1 once, depth 2 once more.
    runResult few = run({"--cecp"}, "new\nforce\npost\nsetboard 4k3/3NNN2/8/8/8/8/8/K2RRR2 w - - 0 1\n"
                                    "exclude all\ninclude a1b1\nsd 2\ngo\n");
    std::vector<long long> counts;
    std::istringstream lines(few.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long long depth = 0, score = 0, centiseconds = 0, count = 0;
        if (fields >> depth >> score >> centiseconds >> count) counts.push_back(count);
    }
    EXPECT_EQ(counts, (std::vector<long long>{1, 2})) << few.out;
    EXPECT_NE(few.out.find("move a1b1\n"), std::string::npos) << few.out;
}

} // namespace
} // namespace frontend
