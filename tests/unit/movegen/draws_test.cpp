// The draw rules that end self-play, on positions set up and played on a
// board of the test's own.
#include <gtest/gtest.h>

#include "draws.h"
#include "output.h"

namespace {

constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct drawRulesTest : ::testing::Test {
    chessBoard board;
    drawRules rules;

    void SetUp() override { board.setLog(nullptr); }
    void load(const char *fen) {
        std::string err;
        ASSERT_EQ(board.setFen(fen, &err), 1) << fen << ": " << err;
    }

    void begin(const char *fen) {
        load(fen);
        rules.start(board);
    }
    // Plays one move and returns the draw it reached, or "" for none.
    std::string play(const std::string &move) {
        EXPECT_EQ(board.userMove(move.c_str()), MOVE_OK) << move;
        board.setTurn(board.m_nTurn + 1);
        const char *draw = rules.afterMove(board);
        return draw ? draw : "";
    }
};

TEST_F(drawRulesTest, InsufficientMaterial) {
    struct materialCase {
        const char *fen;
        bool drawn;
    };
    const materialCase cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/2b1K3 w - - 0 1", true},
        // One bishop each, both on dark squares (c1 and f8) ...
        {"5b2/4k3/8/8/8/8/8/2B1K3 w - - 0 1", true},
        // ... or on squares of different colours (c1 dark, c8 light).
        {"2b5/4k3/8/8/8/8/8/2B1K3 w - - 0 1", false},
        // Two bishops of one side can mate.
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},
        {"1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    };
    for (const materialCase &c : cases) {
        SCOPED_TRACE(c.fen);
        load(c.fen);
        EXPECT_EQ(drawRules::insufficientMaterial(board), c.drawn);
    }
}

TEST_F(drawRulesTest, CaptureIntoBareKingsDraws) {
    begin("4k3/8/8/8/8/8/6r1/4K3 w - - 0 1");
    EXPECT_EQ(play("e1f1"), "");
    EXPECT_EQ(play("e8e7"), "");
    EXPECT_EQ(play("f1g2"), RESULT_NO_MATERIAL);
}

TEST_F(drawRulesTest, ThirdOccurrenceOfThePositionDraws) {
    begin(START_FEN);
    const std::string dance[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 0; round < 2; ++round)
        for (const std::string &move : dance) {
            SCOPED_TRACE(move);
            const bool last = round == 1 && move == "f6g8";
            EXPECT_EQ(play(move), last ? RESULT_REPETITION : "");
        }
}

// A takeback leaves the counts as they were before the move, also across
// a capture, which starts a stretch of positions of its own.
TEST_F(drawRulesTest, TakingBackAMoveRestoresTheCountsBeforeIt) {
    begin("4k2r/p7/8/8/8/8/P7/4K2R w - - 0 1");
    const std::string dance[] = {"e1e2", "e8e7", "e2e1", "e7e8"};
    for (const std::string &move : dance) ASSERT_EQ(play(move), "") << move;
    // Rook takes rook, and the capture is taken back.
    chessMove capture = 0;
    ASSERT_EQ(board.userMove("h1h8", &capture), MOVE_OK);
    board.setTurn(board.m_nTurn + 1);
    EXPECT_EQ(rules.afterMove(board), nullptr);
    EXPECT_EQ(rules.quietPlies(), 0);
    rules.undoMove();
    board.reverseMove(capture);
    board.setTurn(board.m_nTurn - 1);
    EXPECT_EQ(rules.quietPlies(), 4);
    // The start stands on the board for the third time.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(play(dance[i]), "") << dance[i];
    EXPECT_EQ(play(dance[3]), RESULT_REPETITION);
    EXPECT_EQ(rules.quietPlies(), 8);
    // Taken back, it is the second time again; played again, the third.
    rules.undoMove();
    EXPECT_EQ(rules.quietPlies(), 7);
    EXPECT_STREQ(rules.afterMove(board), RESULT_REPETITION);
}

TEST_F(drawRulesTest, CastlingRightsMakeADifferentPosition) {
    // The kings step out and back: the pieces stand as at the start, but
    // the rights are gone, so the start does not count towards the three.
    begin("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const std::string dance[] = {"e1e2", "e8e7", "e2e1", "e7e8"};
    for (int round = 0; round < 2; ++round)
        for (const std::string &move : dance) EXPECT_EQ(play(move), "") << round << " " << move;
    // Kings on e2 and e7 without rights: first seen in round one.
    EXPECT_EQ(play("e1e2"), "");
    EXPECT_EQ(play("e8e7"), RESULT_REPETITION);
}

// After a double step the kings or knights step out and back twice, so the
// position after the double step stands on the board a third time after
// the eighth move, but for its en passant square. The rules of chess count
// that square only when a legal capture can take it; self-play counts it
// after any double step.
TEST(drawRulesEnPassantTest, TheSquareCountsOnlyWhenALegalCaptureCanTakeIt) {
    struct epCase {
        const char *fen;
        const char *doubleStep;
        std::vector<std::string> dance;
        bool drawnByTheRules;
    };
    const std::vector<epCase> cases = {
        // No pawn beside the one that stepped.
        {START_FEN, "e2e4", {"g8f6", "g1f3", "f6g8", "f3g1"}, true},
        // A pawn beside it, pinned: taking would open the rank to the king.
        {"8/8/8/8/k3p2R/8/3P4/4K3 w - - 0 1", "d2d4", {"a4a5", "e1e2", "a5a4", "e2e1"}, true},
        // A pawn beside it that may take: the position never comes back.
        {"4k3/8/8/8/4p3/8/3P4/4K3 w - - 0 1", "d2d4", {"e8e7", "e1e2", "e7e8", "e2e1"}, false},
    };
    for (const epCase &c : cases) {
        for (const enPassantInKey rule : {enPassantInKey::WHEN_CAPTURABLE, enPassantInKey::AFTER_DOUBLE_STEP}) {
            SCOPED_TRACE(std::string(c.fen) + (rule == enPassantInKey::WHEN_CAPTURABLE ? " (rules)" : " (self-play)"));
            chessBoard board;
            board.setLog(nullptr);
            ASSERT_EQ(board.setFen(c.fen), 1);
            drawRules rules(rule);
            rules.start(board);
            auto play = [&](const std::string &move) {
                EXPECT_EQ(board.userMove(move.c_str()), MOVE_OK) << move;
                board.setTurn(board.m_nTurn + 1);
                const char *draw = rules.afterMove(board);
                return std::string(draw ? draw : "");
            };
            EXPECT_EQ(play(c.doubleStep), "");
            for (int move = 0; move < 7; ++move) EXPECT_EQ(play(c.dance[move % 4]), "") << move;
            const bool drawn = c.drawnByTheRules && rule == enPassantInKey::WHEN_CAPTURABLE;
            EXPECT_EQ(play(c.dance[3]), drawn ? RESULT_REPETITION : "");
        }
    }
}

// Rooks walk their ranks: White's through 8 files, Black's through 7, so no
// position comes back within 112 plies and nothing is captured or pushed.
struct fiftyMoveTest : drawRulesTest {
    int white = 0;
    int black = 0;
    static std::string step(int &file, int files, char rank) {
        const int to = (file + 1) % files;
        std::string move{static_cast<char>('a' + file), rank, static_cast<char>('a' + to), rank};
        file = to;
        return move;
    }
    std::string nextPly(int ply) { return ply % 2 == 0 ? step(white, 8, '3') : step(black, 7, '6'); }
};

TEST_F(fiftyMoveTest, HundredPliesWithoutCaptureOrPawnMoveDraw) {
    begin("7k/p7/r7/8/8/R7/P7/K7 w - - 0 1");
    for (int ply = 0; ply < FIFTY_MOVE_PLIES - 1; ++ply) ASSERT_EQ(play(nextPly(ply)), "") << ply;
    EXPECT_EQ(rules.quietPlies(), FIFTY_MOVE_PLIES - 1);
    EXPECT_EQ(play(nextPly(FIFTY_MOVE_PLIES - 1)), RESULT_FIFTY_MOVES);
}

TEST_F(fiftyMoveTest, PawnMoveRestartsTheCount) {
    begin("7k/p7/r7/8/8/R7/P7/K7 w - - 0 1");
    for (int ply = 0; ply < FIFTY_MOVE_PLIES - 2; ++ply) ASSERT_EQ(play(nextPly(ply)), "") << ply;
    // White's turn: the a-pawn instead of the rook.
    EXPECT_EQ(play("a2a3"), "");
    EXPECT_EQ(play("h8g8"), "");
    EXPECT_EQ(rules.quietPlies(), 1);
}

} // namespace
