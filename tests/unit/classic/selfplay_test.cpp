// Self-play run as a user starts it: no input, a game to its end.
#include "frontend_harness.h"

namespace frontend {
namespace {

using selfPlayTest = engineRun;

const std::vector<std::string> RESULTS = {
    "computer mates\n1-0 {White mates}\n\n",
    "computer mates\n0-1 {Black mates}\n\n",
    "1/2-1/2 {Stalemate}\n\n",
    "1/2-1/2 {Draw by repetition}\n\n",
    "1/2-1/2 {50 move rule}\n\n",
    "1/2-1/2 {Insufficient material}\n\n",
};

std::string diagramOf(const chessBoard &board) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    board.print(out);
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

// Replays the game of a self-play output on a board of its own: every move
// must be one the side to move can make, and every diagram the position
// reached. Returns the text after the last diagram.
std::string replay(const std::string &out, size_t &moves) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    std::string rest = out;
    moves = 0;
    size_t length = 0;
    for (std::string move = leadingMove(rest, length); length > 0; move = leadingMove(rest, length)) {
        SCOPED_TRACE("ply " + std::to_string(moves) + " " + move);
        const chessPiece *piece = board.m_board[squareOf(move)];
        EXPECT_NE(piece, nullptr);
        if (piece == nullptr) break;
        EXPECT_EQ(piece->isWhite(), moves % 2 == 0);
        EXPECT_EQ(board.userMove(move.c_str()), MOVE_OK);
        EXPECT_FALSE(board.kingAttacked(moves % 2 == 0)) << "own king left attacked";
        const std::string shown = diagramOf(board);
        rest = rest.substr(length);
        EXPECT_EQ(rest.substr(0, shown.size()), shown);
        rest = rest.substr(std::min(shown.size(), rest.size()));
        ++moves;
    }
    return rest;
}

TEST_F(selfPlayTest, GameFromTheStartEndsWithOneResultAndStatusZero) {
    for (const char *depth : {"1", "2"}) {
        SCOPED_TRACE(depth);
        runResult r = run({"-a", "-d", depth}, "");
        EXPECT_EQ(r.status, 0);
        size_t moves = 0;
        const std::string result = replay(afterBanner(r), moves);
        EXPECT_GT(moves, 0u);
        EXPECT_NE(std::find(RESULTS.begin(), RESULTS.end(), result), RESULTS.end()) << result;

        // The log holds every move, the last position, and ends there.
        const std::string logged = log();
        EXPECT_EQ(countOf(logged, "<-- move "), moves);
        EXPECT_EQ(countOf(logged, "   a b c d e f g h\n  #-|"), moves + 1);
        const std::string MATE = "computer mates\n";
        std::string resultLine = result.rfind(MATE, 0) == 0 ? result.substr(MATE.size()) : result;
        resultLine.pop_back(); // the empty line exists on standard output only
        const size_t at = logged.rfind("<-- " + resultLine);
        ASSERT_NE(at, std::string::npos) << resultLine;
        EXPECT_EQ(logged.size() - at - 4 - resultLine.size(), diagram(START_RANKS).size());
    }
}

TEST_F(selfPlayTest, ConsoleOptionAddsTheStartUpLinesFirst) {
    runResult r = run({"-iad", "1"}, "");
    EXPECT_EQ(r.status, 0);
    const std::string out = afterBanner(r);
    const std::string startUp = diagram(START_RANKS) + "Max Tree Depth set to: 1\n";
    EXPECT_EQ(out.substr(0, startUp.size()), startUp);
    size_t moves = 0;
    const std::string result = replay(out.substr(startUp.size()), moves);
    EXPECT_NE(std::find(RESULTS.begin(), RESULTS.end(), result), RESULTS.end()) << result;
}

} // namespace
} // namespace frontend
