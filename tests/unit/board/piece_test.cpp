// chessPiece: placement, the position history and its assertions.
#include "board_fixture.h"

namespace {

// The piece holds a pointer to the edge length, not a copy, so the int is a member that lives as
// long as the piece.
struct pieceTest : ::testing::Test {
    int edge = 8;
    chessPiece piece;
    void SetUp() override { piece.m_pEdge = &edge; }
};

// The refused values sit just outside the limits: squares run from 0 to 63 and types from 0 to 12.
// A refused init must leave no trace. NO_SQUARE is the exception, giving a living piece that
// stands nowhere.
TEST_F(pieceTest, InitRefusesOutOfRangeSquaresAndTypes) {
    struct {
        int pos;
        unsigned type;
    } refused[] = {{64, WPAWN}, {-2, WPAWN}, {0, 13}, {0, static_cast<unsigned>(-1)}};
    for (auto c : refused) {
        EXPECT_EQ(piece.init(c.pos, c.type), 0) << c.pos << " " << c.type;
        EXPECT_FALSE(piece.m_bAlive);
        EXPECT_EQ(piece.m_nPos, NO_SQUARE);
        EXPECT_EQ(piece.m_nType, static_cast<int>(EMPTY));
    }
    EXPECT_EQ(piece.init(NO_SQUARE, WPAWN), 1);
    EXPECT_TRUE(piece.m_bAlive);
    EXPECT_EQ(piece.m_nPos, NO_SQUARE);
}

// setPosReverse is given the square to return to, not the one being left: after 12 to 28, the undo
// passes 12.
TEST_F(pieceTest, HistoryPushAndPop) {
    ASSERT_EQ(piece.init(12, WPAWN), 1);
    ASSERT_EQ(piece.setPosForward(28, 5), 1);
    EXPECT_EQ(piece.m_nMoves, 1);
    EXPECT_EQ(piece.m_pos[1], 28);
    EXPECT_EQ(piece.m_posPly[1], 5);
    EXPECT_EQ(piece.m_nPos, 28);
    EXPECT_EQ(piece.setPosForward(64, 6), 0);
    EXPECT_EQ(piece.setPosReverse(-2), 0); // range check before the history check
    EXPECT_EQ(piece.m_nMoves, 1);
    ASSERT_EQ(piece.setPosReverse(12), 1);
    EXPECT_EQ(piece.m_nMoves, 0);
    EXPECT_EQ(piece.m_nPos, 12);
}

TEST_F(pieceTest, TypesAndColours) {
    EXPECT_TRUE(piece.isWhite()); // EMPTY counts as white
    EXPECT_EQ(piece.setType(13), 0);
    EXPECT_EQ(piece.m_nType, static_cast<int>(EMPTY));
    EXPECT_EQ(piece.setType(BQUEEN), 1);
    EXPECT_FALSE(piece.isWhite());
    // The table is indexed by type, so its order is fixed: empty, six white types, six black ones.
    // The king's 640 far exceeds the 39 points of a side's other starting pieces.
    const int values[NUM_TYPES] = {0, 1, 3, 3, 5, 9, 640, 1, 3, 3, 5, 9, 640};
    for (unsigned t = 0; t < NUM_TYPES; ++t) {
        EXPECT_EQ(pieceInfo[t].value, values[t]) << t;
        EXPECT_EQ(pieceInfo[t].type, static_cast<int>(t));
    }
}

// A piece that outlives its history's capacity keeps moving, and making
// and unmaking still pair up.
TEST_F(pieceTest, FullHistoryWrapsRound) {
    ASSERT_EQ(piece.init(0, WKING), 1);
    int square = 0;
    for (int k = 1; k <= 600; ++k) {
        square = k % 2;
        ASSERT_EQ(piece.setPosForward(square, k), 1) << k;
    }
    // The move count isn't capped at the capacity, so the index has to wrap.
    EXPECT_EQ(piece.m_nMoves, 600);
    EXPECT_EQ(piece.m_pos[piece.m_nMoves], square);
    EXPECT_EQ(piece.m_posPly[piece.m_nMoves], 600);
    for (int k = 0; k < 40; ++k) {
        // The first undo returns to the square of ply 599, which is 599 % 2 = 1; forty undos leave
        // 600 - 40 = 560 moves.
        const int back = (599 - k) % 2;
        ASSERT_EQ(piece.setPosReverse(back), 1) << k;
        EXPECT_EQ(piece.m_posPly[piece.m_nMoves], 599 - k);
    }
    EXPECT_EQ(piece.m_nMoves, 560);
}

using pieceDeathTest = pieceTest;

// Both are errors of the caller: undoing more moves than were made, and naming a square other than
// the recorded one, here 20 instead of 12.
TEST_F(pieceDeathTest, ReverseAssertsOnBrokenHistory) {
    ASSERT_EQ(piece.init(12, WPAWN), 1);
    EXPECT_DEATH(piece.setPosReverse(12), "m_nMoves > 0");
    ASSERT_EQ(piece.setPosForward(28, 5), 1);
    EXPECT_DEATH(piece.setPosReverse(20), "pos == m_pos\\[m_nMoves\\]");
}

} // namespace
