// Castling written as the king taking its own rook (e1h1), as some GUIs and
// bots send it in standard chess, through the real binary in both play
// modes: played as the castling it means where it can mean nothing else,
// refused as any illegal move elsewhere.
#include <sstream>

#include "frontend_harness.h"
#include "legalmoves.h"

namespace frontend {
namespace {

using castlingSpellingTest = engineRun;

const std::string WHITE_TO_MOVE = "r3k2r/p7/8/8/8/8/P7/R3K2R w KQkq - 0 1";
const std::string BLACK_TO_MOVE = "r3k2r/p7/8/8/8/8/P7/R3K2R b KQkq - 0 1";

struct spellingCase {
    std::string fen;
    // Moves before the castling, each by the full rules.
    std::vector<std::string> before;
    std::string move;
    // The position after it as UCI's debug shows it; empty when refused.
    std::string after;
    // CECP: moves legal only where the castling was played (with the other
    // side's replies, a move of the rook from the square the king passed,
    // then one of the king from its new square), or, after a refusal,
    // moves legal in the position before it.
    std::vector<std::string> probe;
};

const std::vector<spellingCase> CASES = {
    // Each of the four, played as the king's two-square move.
    {WHITE_TO_MOVE, {}, "e1h1", "r3k2r/p7/8/8/8/8/P7/R4RK1 b kq - 0 1", {"a7a6", "f1f2", "a6a5", "g1g2"}},
    {WHITE_TO_MOVE, {}, "e1a1", "r3k2r/p7/8/8/8/8/P7/2KR3R b kq - 0 1", {"a7a6", "d1d2", "a6a5", "c1b1"}},
    {BLACK_TO_MOVE, {}, "e8h8", "r4rk1/p7/8/8/8/8/P7/R3K2R w KQ - 0 2", {"a2a3", "f8f7", "a3a4", "g8g7"}},
    {BLACK_TO_MOVE, {}, "e8a8", "2kr3r/p7/8/8/8/8/P7/R3K2R w KQ - 0 2", {"a2a3", "d8d7", "a3a4", "c8b8"}},
    // After other moves.
    {WHITE_TO_MOVE, {"a2a3", "e8h8"}, "e1a1", "r4rk1/p7/8/8/8/P7/8/2KR3R b - - 0 2", {"a7a6", "d1d2", "a6a5", "c1b1"}},
    // The king not at home.
    {"r3k2r/p7/8/8/8/8/P7/R4K1R w kq - 0 1", {}, "e1h1", "", {"f1g1"}},
    // The rook gone, or another own piece in its corner.
    {"r3k2r/p7/8/8/8/8/P7/R3K3 w Qkq - 0 1", {}, "e1h1", "", {"a2a3"}},
    {"r3k2r/p7/8/8/8/8/P7/R3K2N w Qkq - 0 1", {}, "e1h1", "", {"a2a3"}},
    // The right lost: not in the FEN, or the king has moved and come back.
    {"r3k2r/p7/8/8/8/8/P7/R3K2R w Qkq - 0 1", {}, "e1h1", "", {"a2a3"}},
    {"r3k2r/p7/8/8/8/8/P7/R3K2R b KQk - 0 1", {}, "e8a8", "", {"a7a6"}},
    {WHITE_TO_MOVE, {"e1f1", "e8f8", "f1e1", "f8e8"}, "e1h1", "", {"a2a3"}},
    // A square between king and rook occupied.
    {"r3k2r/p7/8/8/8/8/P7/R3KB1R w KQkq - 0 1", {}, "e1h1", "", {"a2a3"}},
    {"r3k2r/p7/8/8/8/8/P7/RN2K2R w KQkq - 0 1", {}, "e1a1", "", {"a2a3"}},
    // The square the king passes attacked, or the king in check.
    {"r3k2r/p7/8/8/8/8/P4r2/R3K2R w KQkq - 0 1", {}, "e1h1", "", {"a2a3"}},
    {"r3k2r/p7/8/8/4r3/8/P7/R3K2R w KQ - 0 1", {}, "e1a1", "", {"e1f1"}},
    // The other side's king and rook.
    {WHITE_TO_MOVE, {}, "e8h8", "", {"a2a3"}},
};

std::string joined(const std::vector<std::string> &moves) {
    std::string text;
    for (const std::string &m : moves) text += " " + m;
    return text;
}

TEST_F(castlingSpellingTest, UciPositionPlaysTheCastlingMeantOrRefusesTheList) {
    for (const spellingCase &c : CASES) {
        SCOPED_TRACE(c.fen + " moves" + joined(c.before) + " " + c.move);
        runResult r = run({"--uci"}, "debug on\nposition fen " + c.fen + " moves" + joined(c.before) + " " + c.move +
                                         "\nisready\n");
        const std::string expected = c.after.empty()
                                         ? "info string position refused, illegal move " + c.move + " (move " +
                                               std::to_string(c.before.size() + 1) + " of the list)\n"
                                         : "info string position " + c.after + "\n";
        EXPECT_EQ(r.out, expected + "readyok\n");
    }
}

TEST_F(castlingSpellingTest, CecpMovesPlayTheCastlingMeantOrAreIllegal) {
    for (const spellingCase &c : CASES) {
        for (const std::string prefix : {"", "usermove "}) {
            SCOPED_TRACE(c.fen + " " + prefix + c.move);
            std::string script = "new\nforce\nsetboard " + c.fen + "\n";
            for (const std::string &m : c.before) script += m + "\n";
            script += prefix + c.move + "\n";
            for (const std::string &m : c.probe) script += prefix + m + "\n";
            runResult r = run({"--cecp"}, script + "ping 1\n");
            EXPECT_EQ(r.out, (c.after.empty() ? "Illegal move: " + c.move + "\n" : "") + "pong 1\n");
        }
    }
}

// The engine's move is legal in the position after the moves, castling in
// its standard form.
void expectLegalReply(const std::vector<std::string> &moves, const std::string &reply) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    bool white = true;
    for (const std::string &m : moves) {
        const std::string standard = m == "e1h1" ? "e1g1" : m;
        ASSERT_TRUE(playLegalMove(board, white, standard.c_str())) << m;
        white = !white;
    }
    EXPECT_TRUE(playLegalMove(board, white, reply.c_str())) << reply;
}

const std::vector<std::string> ITALIAN_CASTLED = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1h1"};

TEST_F(castlingSpellingTest, BothModesAnswerFromTheCastledPosition) {
    runResult uci = run({"--uci"}, "position startpos moves" + joined(ITALIAN_CASTLED) + "\ngo depth 3\n");
    const size_t at = uci.out.rfind("bestmove ");
    ASSERT_NE(at, std::string::npos) << uci.out;
    std::istringstream words(uci.out.substr(at));
    std::string word, best;
    words >> word >> best;
    EXPECT_NE(best, "0000") << uci.out;
    expectLegalReply(ITALIAN_CASTLED, best);

    runResult cecp = run({"--cecp"}, "new\n" + forced(ITALIAN_CASTLED) + "sd 3\ngo\n");
    const std::vector<std::string> moves = engineMovesIn(cecp.out);
    ASSERT_EQ(moves.size(), 1u) << cecp.out;
    EXPECT_EQ(cecp.out.find("Illegal move"), std::string::npos) << cecp.out;
    expectLegalReply(ITALIAN_CASTLED, moves[0]);
}

TEST_F(castlingSpellingTest, TheEngineWritesCastlingInTheStandardForm) {
    // searchmoves may name it either way; the answer is the king's move.
    for (const std::string named : {"e1h1", "e1g1"}) {
        SCOPED_TRACE(named);
        runResult r = run({"--uci"}, "position fen " + WHITE_TO_MOVE + "\ngo depth 2 searchmoves " + named + "\n");
        EXPECT_NE(r.out.find("\nbestmove e1g1"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("searchmoves: no legal move named"), std::string::npos) << r.out;
    }
}

TEST_F(castlingSpellingTest, TheDefaultModeKeepsItsOwnMoveGrammar) {
    runResult r = run({}, "xboard\n" + forced(ITALIAN_CASTLED) + "quit\n");
    EXPECT_EQ(afterBanner(r), "feature done=0\n\nIllegal move: e1h1\n");
}

} // namespace
} // namespace frontend
