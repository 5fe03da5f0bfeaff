// Protocol mode driven through pipes as a chess GUI drives it.
#include "frontend_harness.h"

namespace frontend {
namespace {

using protocolTest = engineRun;

const std::string FEATURES = "feature usermove=1\n"
                             "feature myname=\"murtlex v0.42b\"\n"
                             "feature time=1\n"
                             "feature colors=1\n"
                             "feature sigint=0\n"
                             "feature sigterm=0\n"
                             "feature reuse=0\n"
                             "feature done=1\n";

// The engine's moves in the output, as "e2e4".
std::vector<std::string> movesIn(const std::string &out) {
    std::vector<std::string> moves;
    for (size_t at = out.find("move "); at != std::string::npos; at = out.find("move ", at + 1)) {
        size_t length = 0;
        const std::string move = leadingMove(out.substr(at), length);
        if (length > 0 && (at == 0 || out[at - 1] == '\n')) moves.push_back(move);
    }
    return moves;
}

// Whether the engine's move moved a white piece, in the position after the
// given moves from the start.
bool isWhiteMove(const std::string &move, const std::vector<std::string> &before = {}) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    for (const std::string &m : before) EXPECT_EQ(board.userMove(m.c_str()), MOVE_OK) << m;
    const chessPiece *piece = board.m_board[squareOf(move)];
    EXPECT_NE(piece, nullptr) << move;
    return piece != nullptr && piece->isWhite();
}

TEST_F(protocolTest, XboardAndProtoverAnnounceFeaturesInOrder) {
    runResult r = run({}, "xboard\nprotover 2\nquit\nxboard\n");
    EXPECT_EQ(afterBanner(r), "feature done=0\n\n" + FEATURES);
    EXPECT_EQ(r.status, 0);
    std::string logged = "--> xboard\n--> feature done=0\n--> \n--> protover 2\n";
    for (size_t at = 0; at < FEATURES.size();) {
        size_t end = FEATURES.find('\n', at) + 1;
        logged += "--> " + FEATURES.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(log(), logged + "--> quit\n");
}

TEST_F(protocolTest, GoPlaysWhitesFirstMoveAndLogsTheReport) {
    runResult r = run({}, "new\nsd 1\ngo\n");
    const std::string out = afterBanner(r);
    size_t length = 0;
    const std::string move = leadingMove(out, length);
    ASSERT_EQ(length, out.size()) << out;
    EXPECT_TRUE(isWhiteMove(move)) << move;
    EXPECT_EQ(r.status, 1);
    const std::string moveLine = out.substr(0, out.size() - 1);
    EXPECT_EQ(log().substr(0, 26), "--> new\n--> sd 1\n--> go\n20");
    EXPECT_NE(log().find("20 moves considered\n"), std::string::npos);
    EXPECT_EQ(countOf(log(), "<-- " + moveLine), 1u);
    EXPECT_EQ(log().substr(log().size() - 4 - moveLine.size()), "<-- " + moveLine);
}

TEST_F(protocolTest, UserMoveIsAnsweredAfterTwoSecondsForTheOtherSide) {
    // The answer to e2e4 is Black's and counts two plies: go moves White.
    runResult r = run({}, "sd 1\nusermove e2e4\ngo\n");
    const std::vector<std::string> moves = movesIn(afterBanner(r));
    ASSERT_EQ(moves.size(), 2u) << r.out;
    EXPECT_FALSE(isWhiteMove(moves[0], {"e2e4"}));
    EXPECT_TRUE(isWhiteMove(moves[1], {"e2e4", moves[0]}));
    EXPECT_GE(r.seconds, 2.0);
}

TEST_F(protocolTest, PlyCountDecidesWhoMoves) {
    struct parityCase {
        std::string script;
        // The position the script leaves, as moves from the start.
        std::vector<std::string> position;
        bool whiteMoves;
    };
    const std::vector<parityCase> cases = {
        {forced({"e2e4", "e7e5"}), {"e2e4", "e7e5"}, true},
        {forced({"e2e4"}), {"e2e4"}, false},
        {"force\nblack\n", {}, false},
        {"force\nblack\nblack\n", {}, false},
        {"force\nwhite\n", {}, true},
        {forced({"e2e4", "e7e5", "d2d4"}) + "white\n", {"e2e4", "e7e5", "d2d4"}, true},
        {forced({"e2e4", "e7e5"}) + "black\n", {"e2e4", "e7e5"}, false},
        // "new" restarts the count (and keeps force mode: no answer).
        {forced({"e2e4"}) + "new\nd2d4\ne7e5\n", {"d2d4", "e7e5"}, true},
    };
    for (const parityCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run({}, "sd 1\n" + c.script + "go\n");
        const std::vector<std::string> moves = movesIn(afterBanner(r));
        ASSERT_EQ(moves.size(), 1u) << r.out;
        EXPECT_EQ(isWhiteMove(moves[0], c.position), c.whiteMoves);
    }
}

TEST_F(protocolTest, RefusedMoveOfRightFormIsReportedIllegalOthersIgnored) {
    struct illegalCase {
        std::string line;
        std::string reply;
    };
    const std::vector<illegalCase> cases = {
        {"e2e5", "Illegal move: e2e5\n"},
        {"usermove e2e5", "Illegal move: e2e5\n"},
        {"e3e4", "Illegal move: e3e4\n"},
        {"usermove a1a1", "Illegal move: a1a1\n"},
        {"e7e8q", "Illegal move: e7e8q\n"},
        {"usermove e7e8N", "Illegal move: e7e8N\n"},
        {"draw", ""},
        {"hint", ""},
        {"easy", ""},
        {"e2e4 ", ""},
        {"e2e9", ""},
        {"usermove e2", ""},
        {"usermove e2e5 now", ""},
        {"ping 7", ""},
        {"result 1-0 {White mates}", ""},
    };
    for (const illegalCase &c : cases) {
        SCOPED_TRACE(c.line);
        // After the refusal the board and the count are as before: White
        // is still to move and the next go plays White's first move.
        runResult r = run({}, "force\nsd 1\n" + c.line + "\ngo\n");
        const std::string out = afterBanner(r);
        EXPECT_EQ(out.substr(0, c.reply.size()), c.reply);
        const std::vector<std::string> moves = movesIn(out);
        ASSERT_EQ(moves.size(), 1u) << out;
        EXPECT_TRUE(isWhiteMove(moves[0]));
        if (!c.reply.empty()) {
            // The board may note its refusal in the log in between.
            const std::string logged = log();
            const size_t read = logged.find("--> " + c.line + "\n");
            ASSERT_NE(read, std::string::npos) << logged;
            EXPECT_NE(logged.find("<-- " + c.reply, read), std::string::npos) << logged;
        }
    }
}

TEST_F(protocolTest, PromotionMoveIsTheSameMoveBareAndWithUsermove) {
    // The white h-pawn walks to g7; g7h8 promotes with a capture.
    const std::vector<std::string> walk = {"h2h4", "g7g5", "h4g5", "h7h5", "g5g6", "h5h4", "g6g7", "h4h3"};
    struct promotionCase {
        std::string first;
        std::string second;
    };
    const std::vector<promotionCase> cases = {
        {"g7h8q", "usermove g7h8q"},
        {"usermove g7h8q", "g7h8q"},
        {"g7h8Q", "usermove g7h8q"},
    };
    for (const promotionCase &c : cases) {
        SCOPED_TRACE(c.first);
        // Once the first form played the move, the second finds no pawn.
        runResult r = run({}, forced(walk) + c.first + "\n" + c.second + "\n");
        EXPECT_EQ(afterBanner(r), "Illegal move: g7h8q\n");
    }
}

TEST_F(protocolTest, MateAndStalemateAreAnnouncedThenForceModeHolds) {
    struct endCase {
        std::vector<std::string> game;
        std::string result;
        std::string logged;
    };
    const std::vector<endCase> cases = {
        {FOOLS_MATE, "computer mates\n0-1 {Black mates}\n\n", "<-- 0-1 {Black mates}\n"},
        {SCHOLARS_MATE, "computer mates\n1-0 {White mates}\n\n", "<-- 1-0 {White mates}\n"},
        {STALEMATE_GAME, "1/2-1/2 {Stalemate}\n\n", "<-- 1/2-1/2 {Stalemate}\n"},
    };
    for (const endCase &c : cases) {
        SCOPED_TRACE(c.result);
        // After the result a move is played without an answer.
        runResult r = run({}, "sd 2\n" + forced(c.game) + "go\na2a3\nquit\n");
        EXPECT_EQ(afterBanner(r), c.result);
        EXPECT_EQ(r.status, 0);
        const std::string logged = log();
        const size_t at = logged.find(c.logged);
        ASSERT_NE(at, std::string::npos) << logged;
        // The final position follows the result in the log.
        EXPECT_EQ(logged.substr(at + c.logged.size(), 42), "   a b c d e f g h\n  #-|-|-|-|-|-|-|-#\n8 |");
        EXPECT_NE(logged.find("--> a2a3\n--> quit\n"), std::string::npos);
    }
}

TEST_F(protocolTest, UserMoveThatMatesTheEngineGetsTheResultAsAnswer) {
    // Black, in check, has g7g6 as its only move; h5g6 then mates.
    const std::vector<std::string> opening = {"b1a3", "f7f5", "g1h3", "h7h6", "a3b1", "b7b5", "e2e3", "c7c5", "d1h5"};
    runResult r = run({}, "sd 1\n" + forced(opening) + "go\nh5g6\na2a3\n");
    EXPECT_EQ(afterBanner(r), "move g7g6\n\ncomputer mates\n1-0 {White mates}\n\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(protocolTest, InterruptIsIgnored) {
    liveEngine engine({}, dir);
    engine.send("xboard\n");
    ASSERT_TRUE(engine.waitFor("feature done=0\n\n"));
    engine.sendSignal(SIGINT);
    engine.send("protover 2\n");
    ASSERT_TRUE(engine.waitFor("feature done=1\n"));
    engine.send("quit\n");
    const int status = engine.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(protocolTest, SdSetsDepthOnlyWithinOneToFortyOne) {
    struct sdCase {
        std::string lines;
        std::string considered;
    };
    // From the start, depth 1 considers 20 moves and depth 2 420.
    const std::vector<sdCase> cases = {
        {"sd 1\n", "20 moves considered\n"},
        {"sd 1\nsd 2\n", "420 moves considered\n"},
        {"sd 2\nsd 0\n", "420 moves considered\n"},
        {"sd 2\nsd 42\n", "420 moves considered\n"},
        {"sd 2\nsd \n", "420 moves considered\n"},
        {"sd 2\nsd -1\n", "420 moves considered\n"},
        // Outside int: a cut to int would read 1.
        {"sd 2\nsd -4294967295\n", "420 moves considered\n"},
        {"sd 2\nsd 1x\n", "20 moves considered\n"},
    };
    for (const sdCase &c : cases) {
        SCOPED_TRACE(c.lines);
        runResult r = run({}, c.lines + "go\n");
        EXPECT_NE(log().find(c.considered), std::string::npos) << log();
    }
}

TEST_F(protocolTest, TimeControlChoosesDepthAndReportsWhenItDrops) {
    // "time 0" after a case (with otim 0) sets depth 4, so the line reveals
    // whether the case chose more than 4; a second probe tells 5 from 6.
    const std::string ADJUSTED = "[murtlex] maxdepth adjusted to ";
    struct timeCase {
        std::string lines;
        std::string out;
    };
    const std::vector<timeCase> cases = {
        {"time 10000\n", ""},
        {"time 17999\ntime 0\n", ""},
        {"time 18000\ntime 0\n", ADJUSTED + "4\n"},
        {"time 49999\ntime 0\n", ADJUSTED + "4\n"},
        {"time 50000\ntime 49999\n", ADJUSTED + "5\n"},
        {"time 79999\ntime 50000\n", ""},
        {"time 80000\ntime 79999\n", ADJUSTED + "6\n"},
        {"time 90000\ntime 10000\n", ADJUSTED + "4\n"},
        {"time 10000\ntime 90000\n", ""},
        // A lead over an opponent with time left raises depth 4 to 5.
        {"otim 7000\ntime 17999\notim 0\ntime 0\n", ADJUSTED + "4\n"},
        {"otim 6000\ntime 17999\notim 0\ntime 0\n", ""},
        {"otim 7000\ntime 8500\notim 0\ntime 0\n", ""},
        {"otim 7000\ntime 8501\notim 0\ntime 0\n", ADJUSTED + "4\n"},
        // Only depth 4 is raised.
        {"otim 7000\ntime 50000\ntime 49999\n", ADJUSTED + "5\n"},
        // Numbers beyond int are clamped: the largest time is depth 7 ...
        {"time 6442450944\ntime 0\n", ADJUSTED + "4\n"},
        // ... and the largest opponent's time leaves no lead.
        {"otim 4294974296\ntime 17999\notim 0\ntime 0\n", ""},
        // "new" keeps the time control state.
        {"time 90000\nnew\ntime 10000\n", ADJUSTED + "4\n"},
    };
    for (const timeCase &c : cases) {
        SCOPED_TRACE(c.lines);
        runResult r = run({}, c.lines);
        EXPECT_EQ(afterBanner(r), c.out);
        // The line goes to standard output only.
        EXPECT_EQ(log().find("[murtlex]"), std::string::npos);
    }
}

TEST_F(protocolTest, TimeReplacesTheDepthOfSd) {
    runResult r = run({}, "sd 1\ntime 0\nsd 2\ngo\n");
    EXPECT_NE(log().find("420 moves considered\n"), std::string::npos);
    r = run({}, "sd 2\ntime 0\ngo\n");
    EXPECT_EQ(log().find("420 moves considered\n"), std::string::npos);
    EXPECT_NE(log().find("moves considered\n"), std::string::npos);
}

TEST_F(protocolTest, QuitEndsWithStatusZeroAndStopsReading) {
    runResult r = run({}, "quit\nxboard\n");
    EXPECT_EQ(afterBanner(r), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log(), "--> quit\n");
}

TEST_F(protocolTest, MoveWithoutNewlineAtEndOfInputIsIgnored) {
    runResult r = run({}, "force\ne2e4");
    EXPECT_EQ(afterBanner(r), "");
    EXPECT_EQ(r.status, 1);
}

} // namespace
} // namespace frontend
