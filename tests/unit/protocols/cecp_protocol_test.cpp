// The --cecp protocol mode driven through pipes as GUIs, bots and scripts
// drive it.
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "frontend_harness.h"
#include "legalmoves.h"
#include "replay_support.h"

namespace frontend {
namespace {

using cecpTest = engineRun;

const std::string FEATURES =
    "feature ping=1 setboard=1 usermove=1 time=1 draw=0 sigint=0 sigterm=0 reuse=1 analyze=1 colors=0 name=0 "
    "pause=0 nps=0 memory=1 smp=1 exclude=1 playother=1 myname=\"murtlex v0.42b\"\n"
    "feature option=\"Clear Hash -button\"\n"
    "feature option=\"MultiPV -spin 1 1 8\"\n"
    "feature option=\"Exact -check 0\"\n"
    "feature option=\"OwnBook -check 0\"\n"
    "feature option=\"Book File -file \"\n"
    "feature option=\"Book Depth -spin 255 1 255\"\n"
    "feature option=\"Book Variety -combo best /// *weighted\"\n"
    "feature option=\"Move Overhead -spin 10 0 5000\"\n"
    "feature option=\"Limit Strength -check 0\"\n"
    "feature option=\"Elo -spin 1500 800 2200\"\n"
    "feature option=\"Level Seed -spin 0 0 2147483647\"\n"
    "feature done=1\n";

// The features with one line changed.
std::string featuresWith(const std::string &from, const std::string &to) {
    std::string features = FEATURES;
    const size_t at = features.find(from);
    if (at != std::string::npos) features.replace(at, from.size(), to);
    return features;
}

const std::vector<std::string> KNIGHTS_BACK_AND_FORTH = {"g1f3", "g8f6", "f3g1", "f6g8",
                                                         "g1f3", "g8f6", "f3g1", "f6g8"};

// A thinking line: depth, score, time, nodes, then the moves of the line.
struct thinkingLine {
    int depth = 0;
    long long score = 0;
    long long centiseconds = 0;
    long long nodes = 0;
    std::vector<std::string> pv;
};

bool parseThinking(const std::string &line, thinkingLine &t) {
    std::istringstream in(line);
    if (!(in >> t.depth >> t.score >> t.centiseconds >> t.nodes)) return false;
    for (std::string m; in >> m;) t.pv.push_back(m);
    return !t.pv.empty();
}

std::vector<thinkingLine> thinkingIn(const std::string &out) {
    std::vector<thinkingLine> lines;
    for (const std::string &line : linesOf(out)) {
        thinkingLine t;
        if (parseThinking(line, t)) lines.push_back(t);
    }
    return lines;
}

TEST_F(cecpTest, RepliesToCommandsThatNeedNoSearch) {
    struct replyCase {
        std::string script;
        std::string reply;
    };
    const std::vector<replyCase> cases = {
        // Hand-shake and the commands a GUI sends that need no answer.
        {"xboard\nprotover 2\n", FEATURES},
        {"accepted ping\nrejected draw\nhard\neasy\nrandom\ncomputer\nname Someone\nrating 2000 1500\nics -\n"
         "draw\npost\nnopost\nlevel 40 5 0\nst 10\nsd 3\ntime 6000\notim 6000\nwhite\nblack\nforce\n",
         ""},
        {"ping 1\nping 22\n", "pong 1\npong 22\n"},
        {"ping 3\r\n", "pong 3\n"},
        // Words match whole, not by their start.
        {"foo bar\n", "Error (unknown command): foo\n"},
        {"newx\npings 1\nsd3\n", "Error (unknown command): newx\nError (unknown command): pings\n"
                                 "Error (unknown command): sd3\n"},
        {"bk\n", " no book moves\n\n"},
        // An option shown as a feature takes NAME=VALUE, the name as shown;
        // Hash, Threads and Ponder are the memory, cores, hard and easy
        // commands here.
        {"option Exact=1\noption Exact=0\noption MultiPV=8\noption Clear Hash\noption Book Variety=best\n"
         "option Book Depth=1\noption OwnBook=1\noption Book File=\n",
         ""},
        {"option Exact=2\noption Exact\noption exact=1\noption Hash=64\noption Threads=1\noption Ponder=1\n"
         "option MultiPV=9\noption Book Variety=Best\noption Book Depth=0\n",
         "Error (bad option value): Exact=2\nError (bad option value): Exact\nError (unknown option): exact\n"
         "Error (unknown option): Hash\nError (unknown option): Threads\nError (unknown option): Ponder\n"
         "Error (bad option value): MultiPV=9\nError (bad option value): Book Variety=Best\n"
         "Error (bad option value): Book Depth=0\n"},
        // Move Overhead in milliseconds, 0..5000; UCI's own checks are not
        // CECP options.
        {"option Move Overhead=0\noption Move Overhead=5000\noption Move Overhead=100\noption Move Overhead=5001\n"
         "option Move Overhead=-1\noption UCI_ShowWDL=1\n",
         "Error (bad option value): Move Overhead=5001\nError (bad option value): Move Overhead=-1\n"
         "Error (unknown option): UCI_ShowWDL\n"},
        // A strength level under CECP's own names, Limit Strength and Elo.
        {"option Limit Strength=1\noption Elo=800\noption Elo=2200\noption Level Seed=5\noption Limit Strength=0\n",
         ""},
        {"option Elo=799\noption Elo=2201\noption Elo=x\noption Limit Strength=2\noption UCI_Elo=1000\n"
         "option UCI_LimitStrength=1\noption elo=1000\n",
         "Error (bad option value): Elo=799\nError (bad option value): Elo=2201\nError (bad option value): Elo=x\n"
         "Error (bad option value): Limit Strength=2\nError (unknown option): UCI_Elo\n"
         "Error (unknown option): UCI_LimitStrength\nError (unknown option): elo\n"},
        // Exact never with a limit, either way round; the setting refused
        // stays as it was.
        {"option Exact=1\noption Limit Strength=1\nprotover 2\n",
         "Error (Exact and Limit Strength cannot both be on): Limit Strength=1\n" +
             featuresWith("Exact -check 0", "Exact -check 1")},
        {"option Limit Strength=1\noption Exact=1\nprotover 2\n",
         "Error (Exact and Limit Strength cannot both be on): Exact=1\n" +
             featuresWith("Limit Strength -check 0", "Limit Strength -check 1")},
        {"option Limit Strength=1\noption Limit Strength=0\noption Exact=1\noption Exact=0\noption Limit Strength=1\n",
         ""},
        // cores: 1..256 whatever the machine.
        {"memory 64\ncores 2\ncores 64\ncores 256\nmemory 0\ncores x\ncores 257\ncores 0\n",
         "Error (bad memory size): 0\nError (bad number of cores): x\nError (bad number of cores): 257\n"
         "Error (bad number of cores): 0\n"},
        // More memory than the tables take: they take their most, and say
        // so once per size asked (xboard sends memory before every game).
        {"memory 100000\nmemory 100000\nmemory 16384\nmemory 20000\n",
         "tellusererror memory 100000 MB asked, the tables take at most 16384 MB and have that\n"
         "# memory 100000 MB asked, the tables take at most 16384 MB and have that\n"
         "tellusererror memory 20000 MB asked, the tables take at most 16384 MB and have that\n"},
        {"hint\n", ""},
        {"?\n.\n", ""},
        // Moves the rules refuse, in either form; nothing changes.
        {"e2e5\nusermove e7e5\ne1g1\ne2e4q\nusermove hello\nusermove\ne2e4x\n",
         "Illegal move: e2e5\nIllegal move: e7e5\nIllegal move: e1g1\nIllegal move: e2e4q\n"
         "Illegal move: hello\nIllegal move: \nIllegal move: e2e4x\n"},
        // Moves with CR LF; a move in turn is taken silently in force mode.
        {"force\r\ne2e4\r\nusermove e7e5\r\ne2e4\r\n", "Illegal move: e2e4\n"},
        // Undo past the start changes nothing; undo and remove take back
        // one and two plies.
        {"force\nundo\nremove\ne2e4\nundo\ne7e5\ne2e4\ne7e5\nremove\ne7e5\n",
         "Illegal move: e7e5\nIllegal move: e7e5\n"},
        // A castling, en passant or promotion taken back can be made again.
        {"new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\nf8c5\ne1g1\nundo\ne1g1\n", ""},
        {"new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\nf8c5\ne1g1\ng8f6\nremove\ne1g1\n", ""},
        {"new\nforce\ne2e4\ne7e5\ng1f3\ng8f6\nf1c4\nf8c5\nd2d3\ne8g8\nundo\ne8g8\nremove\nd2d3\ne8g8\n", ""},
        {"new\nforce\ne2e4\na7a6\ne4e5\nd7d5\ne5d6\nundo\ne5d6\nremove\nd7d5\ne5d6\n", ""},
        {"force\nsetboard 8/P6k/8/8/8/8/6Kp/8 w - - 0 1\na7a8n\nh2h1r\nremove\na7a8b\nh2h1q\nundo\nh2h1n\n", ""},
        // A refused FEN leaves no position: no move and no go until new, a
        // good FEN or edit gives one.
        {"setboard nonsense\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\nforce\ne2e4\nusermove e2e4\ngo\nundo\nnew\nforce\n"
         "e2e4\nsetboard 4k3/8/8/8/8/8/8/3PK3 w - - 0 1\ne1e2\nsetboard 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1\ne1e2\n",
         "tellusererror Illegal position\ntellusererror Illegal position\nIllegal move: e2e4\nIllegal move: e2e4\n"
         "Error (no position): go\ntellusererror Illegal position\nIllegal move: e1e2\n"},
        {"force\nsetboard nonsense\nedit\n#\nKe1\nPd2\nc\nKe8\n.\ne1e2\n", "tellusererror Illegal position\n"},
        // The side not to move may not stand in check.
        {"setboard 4k3/8/8/8/8/8/4R3/4K3 b - - 0 1\nsetboard 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1\n",
         "tellusererror Illegal position\n"},
        // En passant only where the FEN grants it.
        {"force\nsetboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3\nd4e3\n", ""},
        {"force\nsetboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3\nd4e3\n", "Illegal move: d4e3\n"},
        // Castling only with the right, never out of or through check.
        {"force\nsetboard r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1\ne1c1\ne1g1\ne8g8\ne8c8\n", "Illegal move: e1c1\n"
                                                                                         "Illegal move: e8g8\n"},
        {"force\nsetboard 4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1\ne1g1\ne1c1\n", "Illegal move: e1g1\n"},
        {"force\nsetboard 4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1\ne1c1\n", "Illegal move: e1c1\n"},
        // Promotion letters only where a pawn reaches the last rank.
        {"force\nsetboard 8/P6k/7p/8/8/8/8/K7 w - - 0 1\na7a8x\na1a2q\na7a8n\n", "Illegal move: a7a8x\n"
                                                                                 "Illegal move: a1a2q\n"},
        // The own king may not be left attacked.
        {"force\nsetboard 4k3/7p/8/8/8/8/4r3/4K3 w - - 0 1\ne1e2\n", ""},
        {"force\nsetboard 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1\ne2d3\n", "Illegal move: e2d3\n"},
        // Edit mode: kings and rooks at home may castle; no king, no position.
        {"force\nedit\n#\nKe1\nRh1\nc\nKe8\n.\ne1g1\n", ""},
        {"force\nedit\n#\nKe1\nRh1\nc\nKe8\nxe8\n.\ne2e4\ne1e2\n",
         "tellusererror Illegal position\nIllegal move: e2e4\nIllegal move: e1e2\n"},
        // Edit keeps the side to move: after a2a3 it is Black's turn.
        {"new\nforce\na2a3\nedit\n#\nKe1\nc\nKe8\nPe7\n.\ne7e5\n", ""},
    };
    for (const replyCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run({"--cecp"}, c.script);
        EXPECT_EQ(quietStart(r), c.reply);
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(cecpTest, EloOnTheCommandLineTurnsTheLimitOn) {
    std::string limited = featuresWith("Limit Strength -check 0", "Limit Strength -check 1");
    limited.replace(limited.find("Elo -spin 1500"), 14, "Elo -spin 2200");
    EXPECT_EQ(run({"--cecp", "--elo", "2200"}, "xboard\nprotover 2\n").out, limited);
    EXPECT_EQ(run({"--cecp", "--elo", "900"}, "option Exact=1\n").out,
              "Error (Exact and Limit Strength cannot both be on): Exact=1\n");
}

TEST_F(cecpTest, EveryMoveThatEndsTheGameGetsItsResultLine) {
    struct endCase {
        std::string fen;
        std::vector<std::string> moves;
        std::string result;
    };
    const std::vector<endCase> cases = {
        {"", FOOLS_MATE, "0-1 {Black mates}\n"},
        {"", SCHOLARS_MATE, "1-0 {White mates}\n"},
        {"", STALEMATE_GAME, "1/2-1/2 {Stalemate}\n"},
        {"", KNIGHTS_BACK_AND_FORTH, "1/2-1/2 {Draw by repetition}\n"},
        // After a double step that no pawn can take en passant.
        {"",
         {"e2e4", "g8f6", "g1f3", "f6g8", "f3g1", "g8f6", "g1f3", "f6g8", "f3g1"},
         "1/2-1/2 {Draw by repetition}\n"},
        {"k7/8/8/8/8/8/1n6/K7 w - - 0 1", {"a1b2"}, "1/2-1/2 {Insufficient material}\n"},
        // The count goes on from the set-up position's halfmove clock.
        {"k7/8/8/8/8/8/1R6/K7 w - - 99 80", {"b2b3"}, "1/2-1/2 {50 move rule}\n"},
    };
    for (const endCase &c : cases) {
        SCOPED_TRACE(c.result);
        const std::string setup = c.fen.empty() ? "new\n" : "new\nsetboard " + c.fen + "\n";
        // Not one move early; after the result the engine waits, even on go.
        std::vector<std::string> allButLast(c.moves.begin(), c.moves.end() - 1);
        runResult early = run({"--cecp"}, setup + forced(allButLast) + "ping 1\n");
        EXPECT_EQ(quietStart(early), "pong 1\n");
        runResult r = run({"--cecp"}, setup + forced(c.moves) + "go\nping 2\n");
        EXPECT_EQ(quietStart(r), c.result + "pong 2\n");
        EXPECT_NE(log().find("<-- " + c.result), std::string::npos);
        // After remove the last two plies can be played again, with the
        // same result.
        if (c.moves.size() < 2) continue;
        runResult again = run({"--cecp"}, setup + forced(c.moves) + "remove\n" + c.moves[c.moves.size() - 2] + "\n" +
                                              c.moves.back() + "\n");
        EXPECT_EQ(quietStart(again), c.result + c.result);
    }
}

// A takeback of moves made after the end leaves the game finished: go plays
// nothing. Only going back behind the end lets it end (and be announced)
// again.
TEST_F(cecpTest, UndoAfterTheEndKeepsTheGameFinishedUntilItGoesBehindIt) {
    const std::string result = "1/2-1/2 {Draw by repetition}\n";
    runResult r = run({"--cecp"}, "new\n" + forced(KNIGHTS_BACK_AND_FORTH) + "g1f3\nundo\ngo\nundo\nf6g8\nping 1\n");
    EXPECT_EQ(quietStart(r), result + result + "pong 1\n");
}

// Positions as GUIs send them: taken as the rules allow (rights and en
// passant squares the position cannot have are dropped), or refused with
// nothing played until a position is given.
TEST_F(cecpTest, SetboardTakesFensAsGuisSendThem) {
    struct fenCase {
        std::string fen;
        std::string moves;
        std::string reply;
    };
    const std::string refused = "tellusererror Illegal position\n";
    const std::vector<fenCase> cases = {
        {"r3k2r/pp1n1ppp/2p5/3pP3/8/2N5/PPP2PPP/R3K2R w KQkq d6 0 12", "e5d6\ne1g1\ne8c8\n", "Illegal move: e5d6\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", "e2e4\n", ""},
        {"4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "e1c1\ne1g1\n", "Illegal move: e1c1\n"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "e1c1\ne8g8\n", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Bh - 0 1", "e1c1\ne1d1\ne8g8\n", "Illegal move: e1c1\n"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 0", "e1g1\n", ""},
        // A clock of 100 plies or more: the next quiet move draws.
        {"4k3/8/8/8/8/8/8/4K2R w K - 4294967296 99999999999", "e1g1\n", "1/2-1/2 {50 move rule}\n"},
        {"4k3/8/8/8/8/8/8/4K2R w K - -1 x", "e1g1\n", ""},
        {"4k3/8/8/8/8/8/8/4K2R w", "e1g1\ne1f1\n", "Illegal move: e1g1\n"},
        {"nonsense", "e1e2\ngo\n", refused + "Illegal move: e1e2\nError (no position): go\n"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "go\n", refused + "Error (no position): go\n"},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "d1d2\n", refused + "Illegal move: d1d2\n"},
        {"rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4\n", refused + "Illegal move: e2e4\n"},
        {"4k3/8/8/8/8/8/8/3PK3 w - - 0 1", "e1e2\n", refused + "Illegal move: e1e2\n"},
        {"3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2\n", refused + "Illegal move: e1e2\n"},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "e1d1\n", refused + "Illegal move: e1d1\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", "e2e4\n", refused + "Illegal move: e2e4\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkz - 0 1", "e2e4\n", refused + "Illegal move: e2e4\n"},
    };
    for (const fenCase &c : cases) {
        SCOPED_TRACE(c.fen);
        runResult r = run({"--cecp"}, "new\nforce\nsetboard " + c.fen + "\n" + c.moves + "ping 1\n");
        EXPECT_EQ(quietStart(r), c.reply + "pong 1\n");
    }
}

TEST_F(cecpTest, TheEngineMovesWhenItIsItsTurn) {
    struct turnCase {
        std::string script;
        // The moves before the engine's, from the start.
        std::vector<std::string> before;
        size_t engineMoves;
    };
    const std::vector<turnCase> cases = {
        {"new\nsd 2\ngo\n", {}, 1},
        {"new\nsd 2\ne2e4\n", {"e2e4"}, 1},
        {"new\nsd 2\nforce\ne2e4\ngo\n", {"e2e4"}, 1},
        // playother: the engine takes the side not on move and answers.
        {"new\nsd 2\nforce\ne2e4\nplayother\nping 1\n", {"e2e4"}, 0},
        {"new\nsd 2\nforce\nplayother\ne2e4\n", {"e2e4"}, 1},
        // white and black set the engine's side, never the position.
        {"new\nsd 2\nblack\ne2e4\n", {"e2e4"}, 0},
        // After "result" the engine waits for a new game.
        {"new\nsd 2\nforce\ne2e4\nresult 1-0 {White wins}\ngo\n", {"e2e4"}, 0},
        // A set-up position with Black to move.
        {"new\nsd 2\nforce\nsetboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\ngo\n", {}, 1},
    };
    for (const turnCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run({"--cecp"}, c.script);
        const std::vector<std::string> moves = engineMovesIn(quietStart(r));
        ASSERT_EQ(moves.size(), c.engineMoves) << r.out;
        if (moves.empty()) continue;
        std::vector<std::string> game = c.before;
        game.push_back(moves[0]);
        const std::string fen = c.script.find("setboard") != std::string::npos ? "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1" : "";
        EXPECT_TRUE(replays(game, fen)) << moves[0];
    }
}

TEST_F(cecpTest, PostShowsEveryDepthAndTheMoveIsTheDeepestLinesFirst) {
    runResult r = run({"--cecp"}, "new\npost\nsd 4\ngo\n");
    const std::string out = quietStart(r);
    const std::vector<std::string> moves = engineMovesIn(out);
    ASSERT_EQ(moves.size(), 1u) << out;
    // Four depths, then the move.
    const std::vector<thinkingLine> lines = thinkingIn(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    long long nodes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].depth, static_cast<int>(i + 1));
        EXPECT_GT(lines[i].nodes, nodes);
        nodes = lines[i].nodes;
        EXPECT_LE(lines[i].pv.size(), i + 1);
        EXPECT_TRUE(replays(lines[i].pv));
    }
    EXPECT_EQ(lines.back().pv[0], moves[0]);
    EXPECT_EQ(linesOf(out).back(), "move " + moves[0]);
    // Without post, only the move.
    runResult quiet = run({"--cecp"}, "new\nsd 4\ngo\n");
    EXPECT_TRUE(thinkingIn(quiet.out).empty()) << quiet.out;
    EXPECT_EQ(engineMovesIn(quiet.out).size(), 1u);
}

TEST_F(cecpTest, WithoutAClockTheDepthIsSdElseTheStartDepth) {
    struct depthCase {
        std::vector<std::string> args;
        std::string script;
        size_t depths;
    };
    const std::vector<depthCase> cases = {
        {{"--cecp"}, "new\npost\ngo\n", 4},
        {{"--cecp", "-d", "2"}, "new\npost\ngo\n", 2},
        {{"--cecp", "-d", "2"}, "new\npost\nsd 3\ngo\n", 3},
        {{"--cecp", "-d", "2"}, "sd 3\nnew\npost\ngo\n", 2},
        {{"--cecp"}, "new\npost\nsd 0\nsd 42\ngo\n", 4},
    };
    for (const depthCase &c : cases) {
        SCOPED_TRACE(c.script);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(thinkingIn(r.out).size(), c.depths) << r.out;
        EXPECT_EQ(engineMovesIn(r.out).size(), 1u);
    }
}

TEST_F(cecpTest, UnderExactEachDepthHasTheFullSearchsValueAndOneOfItsBestMoves) {
    // The default mode's report of its search: the best lines' values, best
    // first; under Exact the game search's value (from the side to move,
    // as there) is the first of them, and its move one of those that share it.
    for (const int depth : {2, 3}) {
        SCOPED_TRACE(depth);
        const std::string moves = "force\ne2e4\ngo\n";
        run({}, "new\nsd " + std::to_string(depth) + "\n" + moves);
        std::istringstream report(log().substr(log().find(" moves considered")));
        std::string line;
        std::getline(report, line);
        int best = 0;
        std::set<std::string> bestMoves;
        int lines = 0;
        while (std::getline(report, line) && line.rfind("[", 0) == 0) {
            std::istringstream fields(line.substr(1));
            int value = 0, score = 0;
            std::string move;
            fields >> value;
            fields.ignore(3) >> score >> move;
            if (lines++ == 0) best = value;
            if (value == best) bestMoves.insert(move.substr(0, 4));
        }
        const bool allTied = static_cast<int>(bestMoves.size()) == lines;
        const runResult r = run({"--cecp"}, "new\noption Exact=1\nsd " + std::to_string(depth) + "\n" + moves);
        const std::string cecpLog = log();
        const size_t at = cecpLog.find("positions, value ");
        ASSERT_NE(at, std::string::npos) << cecpLog;
        EXPECT_EQ(std::stoi(cecpLog.substr(at + std::strlen("positions, value "))), best) << cecpLog;
        const std::vector<std::string> played = engineMovesIn(r.out);
        ASSERT_EQ(played.size(), 1u);
        if (!allTied) {
            EXPECT_TRUE(bestMoves.count(played[0])) << played[0];
        }
    }
}

TEST_F(cecpTest, GoInAFinishedPositionGivesTheResultNotAMove) {
    struct finishedCase {
        std::string fen;
        std::string result;
    };
    const std::vector<finishedCase> cases = {
        {"7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1", "0-1 {Black mates}\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}\n"},
    };
    for (const finishedCase &c : cases) {
        SCOPED_TRACE(c.fen);
        runResult r = run({"--cecp"}, "new\nforce\nsetboard " + c.fen + "\ngo\ngo\nping 1\n");
        EXPECT_EQ(quietStart(r), c.result + "pong 1\n");
    }
}

TEST_F(cecpTest, CecpChangesNothingInConsoleMode) {
    const std::string script = "p\nd 2\nm e2e4\np\nq\n";
    EXPECT_EQ(run({"-i", "--cecp"}, script).out, run({"-i"}, script).out);
}

// A long search that "?", "quit" and the clock cut short.
class cecpLiveTest : public engineRun {
protected:
    // Waits for a line of output that starts with text.
    static bool waitForLineStart(liveEngine &engine, const std::string &text) {
        return engine.waitUntil([&](const std::string &out) {
            return out.rfind(text, 0) == 0 || out.find("\n" + text) != std::string::npos;
        });
    }
};

// The move just written by the engine: the last "move X" line.
std::string lastEngineMove(const std::string &out) {
    const std::vector<std::string> moves = engineMovesIn(out);
    return moves.empty() ? "" : moves.back();
}

TEST_F(cecpLiveTest, HardPondersOnTheExpectedReplyAndAHitGoesOnFromThere) {
    liveEngine engine({"--cecp"}, dir);
    std::vector<std::string> game;
    engine.send("new\nhard\nlevel 0 0:20 0\ntime 2000\notim 2000\ngo\n");
    ASSERT_TRUE(engine.waitFor("move ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("\n"));
    game.push_back(lastEngineMove(engine.output()));
    // 1. While it ponders, hint names the reply it thinks on, and ping is
    //    answered at once: the engine is not on move.
    engine.send("hint\nping 1\n");
    ASSERT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
    const size_t hintAt = engine.output().rfind("Hint: ");
    ASSERT_NE(hintAt, std::string::npos) << engine.output();
    const std::string expected = engine.output().substr(hintAt + 6, engine.output().find('\n', hintAt) - hintAt - 6);
    // 2. The hit: the engine goes on from its pondering and answers.
    std::vector<std::string> afterHit = game;
    afterHit.push_back(expected);
    ASSERT_TRUE(replays(afterHit)) << expected;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.send("time 1900\notim 1900\nusermove " + expected + "\n");
    ASSERT_TRUE(engine.waitFor("move ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("\n"));
    afterHit.push_back(lastEngineMove(engine.output()));
    EXPECT_TRUE(replays(afterHit)) << engine.output();
    // 3. A miss: the reply pondered on is taken back, the move played and
    //    answered.
    engine.send("hint\nping 2\n");
    ASSERT_TRUE(engine.waitFor("pong 2\n")) << engine.output();
    const size_t secondHint = engine.output().rfind("Hint: ");
    const std::string pondered =
        engine.output().substr(secondHint + 6, engine.output().find('\n', secondHint) - secondHint - 6);
    std::string other;
    for (const char *m : {"a7a6", "h7h6", "a7a5", "h7h5", "b7b6", "g7g6"}) {
        std::vector<std::string> tried = afterHit;
        tried.push_back(m);
        if (m != pondered && replays(tried)) {
            other = m;
            break;
        }
    }
    ASSERT_FALSE(other.empty());
    afterHit.push_back(other);
    engine.send("usermove " + other + "\n");
    ASSERT_TRUE(engine.waitFor("move ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("\n"));
    afterHit.push_back(lastEngineMove(engine.output()));
    EXPECT_TRUE(replays(afterHit)) << engine.output();
    // 4. A line that changes the game ends the ponder; the game goes on
    //    from the position before the reply pondered on.
    engine.send("force\nundo\nundo\nping 3\n");
    ASSERT_TRUE(engine.waitFor("pong 3\n")) << engine.output();
    afterHit.resize(afterHit.size() - 2);
    engine.send("easy\ngo\n");
    ASSERT_TRUE(engine.waitFor("move ")) << engine.output();
    ASSERT_TRUE(engine.waitFor("\n"));
    afterHit.push_back(lastEngineMove(engine.output()));
    EXPECT_TRUE(replays(afterHit)) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    EXPECT_NE(log().find("ponder hit after "), std::string::npos) << log();
}

TEST_F(cecpLiveTest, MoveNowPlaysTheDeepestCompletedDepthAndPingWaitsForTheMove) {
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\npost\nst 100\ngo\n");
    ASSERT_TRUE(waitForLineStart(engine, "3 "));
    engine.send("ping 9\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine.readAvailable();
    EXPECT_EQ(engine.output().find("pong 9"), std::string::npos);
    engine.send("?\n");
    ASSERT_TRUE(engine.waitFor("pong 9\n")) << engine.output();
    const std::string out = engine.output();
    const std::vector<std::string> moves = engineMovesIn(out);
    ASSERT_EQ(moves.size(), 1u) << out;
    EXPECT_LT(out.find("move "), out.find("pong 9"));
    const std::vector<thinkingLine> lines = thinkingIn(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().pv[0], moves[0]);
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(cecpLiveTest, QuitAndNewAbandonTheSearchWithoutAMove) {
    for (const std::string line : {"quit", "new"}) {
        SCOPED_TRACE(line);
        liveEngine engine({"--cecp"}, dir);
        engine.send("new\npost\nst 100\ngo\n");
        ASSERT_TRUE(waitForLineStart(engine, "3 "));
        engine.send(line + "\nping 4\n");
        if (line == "new") {
            ASSERT_TRUE(engine.waitFor("pong 4\n"));
        }
        const int status = engine.finish();
        EXPECT_EQ(engineMovesIn(engine.output()).size(), 0u) << engine.output();
        EXPECT_EQ(WEXITSTATUS(status), line == "quit" ? 0 : 1);
    }
}

TEST_F(cecpLiveTest, AnalysisFollowsMovesUndoAndNewUntilExit) {
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\nforce\npost\nanalyze\n");
    ASSERT_TRUE(waitForLineStart(engine, "3 "));
    // Status at once; ping at once too, analysis does not wait for a move.
    engine.send(".\nping 1\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 1\n")) << engine.output();
    EXPECT_NE(engine.output().find("stat01: "), std::string::npos);
    // A move: the lines now start with a Black move.
    engine.send("e2e4\nping 2\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 2\n"));
    // The analysis of the new position starts after the pong.
    const size_t mark = engine.output().find("\npong 2\n") + 8;
    ASSERT_TRUE(engine.waitUntil([&](const std::string &out) { return thinkingIn(out.substr(mark)).size() >= 2; }));
    const std::vector<thinkingLine> lines = thinkingIn(engine.output().substr(mark));
    std::vector<std::string> game = {"e2e4"};
    game.insert(game.end(), lines.back().pv.begin(), lines.back().pv.end());
    EXPECT_TRUE(replays(game)) << lines.back().pv[0];
    // undo and exit; no move is ever played in analysis.
    engine.send("undo\nexit\nping 3\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 3\n"));
    EXPECT_TRUE(engineMovesIn(engine.output()).empty());
    // Back out of analysis: the position is the start again, White to move.
    engine.send("e7e5\nping 4\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 4\n"));
    EXPECT_NE(engine.output().find("Illegal move: e7e5"), std::string::npos);
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(cecpLiveTest, WithTwoCoresAnalysisAndMovesWorkAsWithOne) {
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\nforce\npost\ncores 2\nanalyze\n");
    ASSERT_TRUE(waitForLineStart(engine, "4 "));
    engine.send("exit\nping 1\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 1\n"));
    EXPECT_TRUE(engineMovesIn(engine.output()).empty());
    const std::vector<thinkingLine> analysed = thinkingIn(engine.output());
    ASSERT_FALSE(analysed.empty());
    EXPECT_TRUE(replays(analysed.back().pv)) << analysed.back().pv[0];
    // A move on a second a move, then a move now.
    const auto started = std::chrono::steady_clock::now();
    engine.send("st 1\ngo\n");
    ASSERT_TRUE(engine.waitFor("move "));
    ASSERT_TRUE(engine.waitFor("\n"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.5);
    std::vector<std::string> game = engineMovesIn(engine.output());
    ASSERT_EQ(game.size(), 1u);
    EXPECT_TRUE(replays(game));
    engine.send("st 100\ngo\n");
    ASSERT_TRUE(waitForLineStart(engine, "3 "));
    engine.send("?\nping 2\n");
    ASSERT_TRUE(engine.waitFor("pong 2\n")) << engine.output();
    game = engineMovesIn(engine.output());
    ASSERT_EQ(game.size(), 2u);
    EXPECT_TRUE(replays(game));
    engine.send("quit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(cecpLiveTest, ExcludeAndIncludeChooseTheMovesAnalysed) {
    // The first moves of the thinking lines in out.
    const auto firstMoves = [](const std::string &out) {
        std::set<std::string> moves;
        for (const thinkingLine &line : thinkingIn(out))
            if (!line.pv.empty()) moves.insert(line.pv[0]);
        return moves;
    };
    liveEngine engine({"--cecp"}, dir);
    engine.send("new\nforce\npost\noption MultiPV=8\nexclude all\ninclude e2e4\ninclude g1f3\ninclude b1c3\n"
                "exclude b1c3\nexclude h7h6\nanalyze\n");
    ASSERT_TRUE(waitForLineStart(engine, "2 "));
    EXPECT_NE(engine.output().find("Error (not a legal move): h7h6"), std::string::npos) << engine.output();
    EXPECT_EQ(firstMoves(engine.output()), (std::set<std::string>{"e2e4", "g1f3"})) << engine.output();
    // Nothing left: the analysis waits; an include starts it again.
    engine.send("exclude all\nping 1\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 1\n"));
    const size_t mark = engine.output().find("\npong 1\n") + 8;
    engine.send("include d2d4\n");
    ASSERT_TRUE(engine.waitUntil([&](const std::string &out) { return thinkingIn(out.substr(mark)).size() >= 2; }));
    EXPECT_EQ(firstMoves(engine.output().substr(mark)), std::set<std::string>{"d2d4"}) << engine.output();
    // A move resets the set, "exclude all" too: every reply is analysed.
    engine.send("exclude all\ne2e4\nping 2\n");
    ASSERT_TRUE(waitForLineStart(engine, "pong 2\n"));
    const size_t after = engine.output().find("\npong 2\n") + 8;
    ASSERT_TRUE(engine.waitUntil([&](const std::string &out) { return thinkingIn(out.substr(after)).size() >= 8; }));
    EXPECT_GE(firstMoves(engine.output().substr(after)).size(), 8u) << engine.output().substr(after);
    engine.send("exit\nquit\n");
    EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
}

TEST_F(cecpLiveTest, ExclusionsHoldForTheirPositionThroughAPonderMiss) {
    // With hard the engine ponders after its move; a go for the other side
    // ends that ponder without a hit. The moves the GUI left out of the
    // position stay out: only a real change of the position resets them.
    struct ponderCase {
        const char *name;
        bool whileThinking; // else sent once the move came, while it ponders
        std::string exclusions;
        std::string move;
    };
    const std::vector<ponderCase> cases = {
        {"sent while it thinks on its move", true, "exclude all\ninclude b1a3\n", "b1a3"},
        {"sent while it ponders", false, "exclude all\ninclude b1a3\n", "b1a3"},
        {"some moves left out, while it thinks", true, "exclude all\ninclude g1h3\ninclude h2h4\nexclude h2h4\n",
         "g1h3"},
    };
    for (const ponderCase &c : cases) {
        SCOPED_TRACE(c.name);
        liveEngine engine({"--cecp"}, dir);
        engine.send("xboard\nprotover 2\nnew\nhard\nst 0.5\nusermove c2c4\n");
        if (c.whileThinking) engine.send(c.exclusions);
        ASSERT_TRUE(waitForLineStart(engine, "move ")) << engine.output();
        if (!c.whileThinking) engine.send(c.exclusions);
        engine.send("ping 1\n");
        ASSERT_TRUE(engine.waitFor("pong 1\n")) << engine.output();
        // The ponder runs a while, then the GUI asks for White's move.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine.send("go\n");
        ASSERT_TRUE(engine.waitUntil([](const std::string &out) {
            return engineMovesIn(out).size() == 2 && out.back() == '\n';
        })) << engine.output();
        EXPECT_EQ(lastEngineMove(engine.output()), c.move) << engine.output();
        engine.send("quit\n");
        EXPECT_EQ(WEXITSTATUS(engine.finish()), 0);
    }
}

TEST_F(cecpLiveTest, AShortClockIsNeverOverrun) {
    struct clockCase {
        std::string setup;
        // The engine's clock, or the time per move.
        double seconds;
    };
    const std::vector<clockCase> cases = {
        {"level 0 0:01 0\ntime 100\notim 100\n", 1.0},
        {"level 40 0:02 0\ntime 30\notim 200\n", 0.3},
        {"st 1\n", 1.0},
        {"level 0 1 0.5\ntime 20\notim 6000\n", 0.2},
    };
    for (const clockCase &c : cases) {
        SCOPED_TRACE(c.setup);
        liveEngine engine({"--cecp"}, dir);
        engine.send("new\n" + c.setup + "ping 1\n");
        ASSERT_TRUE(engine.waitFor("pong 1\n"));
        const auto started = std::chrono::steady_clock::now();
        engine.send("go\n");
        engine.waitUntil([](const std::string &out) { return !engineMovesIn(out).empty(); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(engineMovesIn(engine.output()).size(), 1u) << engine.output();
        EXPECT_LT(seconds, c.seconds);
    }
}

} // namespace
} // namespace frontend
