// The move generator's lists, in their exact order.
#include "board_fixture.h"

namespace {

using generatorTest = boardFixture;

// Comparing whole strings pins the order of the moves as well as the set. An empty string means
// the piece was found but has no move, as for the back-rank pieces shut in behind their own pawns.
TEST_F(generatorTest, StartingPosition) {
    board.newGame();
    EXPECT_EQ(listOf("b1"), "c3 a3");
    EXPECT_EQ(listOf("g1"), "h3 f3");
    EXPECT_EQ(listOf("b8"), "a6 c6");
    EXPECT_EQ(listOf("g8"), "f6 h6");
    EXPECT_EQ(listOf("e2"), "e3 e4");
    for (const char *quiet : {"a1", "c1", "d1", "e1", "e8", "d8"}) EXPECT_EQ(listOf(quiet), "") << quiet;
    // Both sides are counted, whoever is to move. Each has 8 pawns with 2 moves and 2 knights with
    // 2, so 16 + 4 = 20, and the other pieces must add 0. A refusal would return -1 and pull the
    // total below 20.
    for (chessPiece *set : {board.m_whitePieces, board.m_blackPieces}) {
        int total = 0;
        for (int i = 0; i < PIECES_PER_SIDE; ++i) {
            int out[MAX_GEN_MOVES];
            total += set[i].generateMoves(board.m_board, out, board.m_nPly);
        }
        EXPECT_EQ(total, 20);
    }
}

// The expected text lists target squares in generation order, separated by single spaces. Special
// moves carry a tag, as in "g1|castle" or "d6|ep", and a piece without moves gives an empty
// string.
struct listCase {
    const char *fen;
    const char *square;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// listCase. Without it a failing case would be printed as the raw bytes of three pointers.
void PrintTo(const listCase &c, std::ostream *os) { *os << c.fen << " " << c.square; }

class generatorListTest : public boardFixture, public ::testing::WithParamInterface<listCase> {};

// The piece on the square need not belong to the side to move: the castling case for e8 has White
// to move. The list follows the colour of the piece, not the turn.
TEST_P(generatorListTest, ListsInOrder) {
    const listCase &c = GetParam();
    load(c.fen);
    EXPECT_EQ(listOf(c.square), c.expected) << c.fen;
}

// Pieces on d4 of an otherwise empty board (kings on a2 and h2, off every line).
INSTANTIATE_TEST_SUITE_P(
    EmptyBoard, generatorListTest,
    ::testing::Values(listCase{"8/8/8/8/3N4/8/K6k/8 w - - 0 1", "d4", "c2 e2 f3 f5 e6 c6 b5 b3"},
                      listCase{"8/8/8/8/3B4/8/K6k/8 w - - 0 1", "d4", "e5 e3 f6 f2 g7 g1 h8 c5 c3 b6 b2 a7 a1"},
                      listCase{"8/8/8/8/3R4/8/K6k/8 w - - 0 1", "d4", "e4 f4 g4 h4 c4 b4 a4 d5 d6 d7 d8 d3 d2 d1"},
                      listCase{"8/8/8/8/3Q4/8/K6k/8 w - - 0 1", "d4",
                               "e4 e5 e3 f4 f6 f2 g4 g7 g1 h4 h8 c4 c5 c3 b4 b6 b2 a4 a7 a1 d5 d6 d7 d8 d3 d2 d1"},
                      listCase{"8/8/8/8/3K4/8/7k/8 w - - 0 1", "d4", "c3 d3 e3 c4 e4 c5 d5 e5"}));

// Closed rays drop out of their group while the others go on.
INSTANTIATE_TEST_SUITE_P(BlockedRays, generatorListTest,
                         ::testing::Values(listCase{"K7/7k/5P2/8/3Qp3/8/8/8 w - - 0 1", "d4",
                                                    "e4 e5 e3 f2 g1 c4 c5 c3 b4 b6 b2 a4 a7 a1 d5 d6 d7 d8 d3 d2 d1"},
                                           listCase{"K7/7k/8/8/3B4/4p3/8/8 w - - 0 1", "d4",
                                                    "e5 e3 f6 g7 h8 c5 c3 b6 b2 a7 a1"}));

// The order is single step, captures from the lower file to the higher, then double step: "e3 d3
// f3 e4". A blocker on e3 closes both steps, while one on e4 closes only the second. Own pieces on
// d3 and f3 are no targets. Reaching the last rank gives one entry, not one for each promotion
// piece.
INSTANTIATE_TEST_SUITE_P(Pawns, generatorListTest,
                         ::testing::Values(listCase{"4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1", "e2", "e3 d3 f3 e4"},
                                           listCase{"4k3/8/8/8/8/3N1N2/4P3/4K3 w - - 0 1", "e2", "e3 e4"},
                                           listCase{"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2", ""},
                                           listCase{"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2", "e3"},
                                           listCase{"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8"},
                                           listCase{"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e7", "e6 e5"},
                                           listCase{"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8"}));

// Castling needs the king and corner unmoved, the squares between empty,
// and the king neither in check nor passing over or landing on an attacked
// square (b1/b8 may be attacked).
INSTANTIATE_TEST_SUITE_P(
    Castling, generatorListTest,
    ::testing::Values(listCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "d1 f1 d2 e2 f2 g1|castle c1|castle"},
                      listCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e8", "d7 e7 f7 d8 f8 g8|castle c8|castle"},
                      listCase{"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1", "d1 f1 d2 e2 f2 c1|castle"},
                      listCase{"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1", "d1 f1 d2 e2 f2 g1|castle"},
                      listCase{"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1", "d1 f1 d2 e2 f2 c1|castle"},
                      listCase{"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1", "d1 f1 d2 e2 f2 c1|castle"},
                      listCase{"r3k2r/8/8/8/4r3/8/8/R3K2R w KQk - 0 1", "e1", "d1 f1 d2 e2 f2"},
                      listCase{"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "e1", "d1 f1 d2 e2 f2 g1|castle c1|castle"},
                      listCase{"2r1k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "e1", "d1 f1 d2 e2 f2 g1|castle"},
                      listCase{"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1", "d1 f1 d2 e2 f2"}));

TEST_F(generatorTest, EnPassantOnlyRightAfterTheDoubleStep) {
    load("4k3/3p1p2/8/4P3/8/8/8/4K3 b - - 0 1");
    play("d7d5");
    EXPECT_EQ(listOf("e5"), "e6 d6|ep");
    // Even turns are White's, so turn 2 makes the FEN say "w" and move number 2. The en passant
    // square d6 must be in it as well.
    board.setTurn(2);
    EXPECT_EQ(board.getFen(), "4k3/5p2/8/3pP3/8/8/8/4K3 w - d6 0 2");
    play("e1d1");
    play("f7f5");
    EXPECT_EQ(listOf("e5"), "e6 f6|ep"); // d5's chance has gone
    // Two quiet moves later the pawn on f5 still stands beside e5, but its double step is no
    // longer the last move, so only the push to e6 remains.
    play("d1e1");
    play("e8d8");
    EXPECT_EQ(listOf("e5"), "e6");
}

// The right comes from the FEN's en passant field alone. The same pieces with "-" in that field
// give e6 only, since a pawn on d5 does not show how it got there.
TEST_F(generatorTest, EnPassantFromFen) {
    load("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(listOf("e5"), "e6 d6|ep");
    EXPECT_EQ(board.getFen(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    load("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(listOf("e5"), "e6");
}

// The knight on d6 is an ordinary capture and carries no tag, while f6 is empty and is reached en
// passant. Both appear in one list, still lower file first.
TEST_F(generatorTest, EnPassantTargetSquareOccupied) {
    load("4k3/5p2/3n4/4P3/8/8/8/4K3 b - - 0 1");
    play("f7f5");
    EXPECT_EQ(listOf("e5"), "e6 d6 f6|ep");
}

// A piece never set up answers -1, while a null buffer or a piece off the board answers 0. Code
// that adds up counts must keep the two apart.
TEST_F(generatorTest, RefusalsOfBadPiecesAndBuffers) {
    board.newGame();
    chessPiece empty;
    int out[MAX_GEN_MOVES];
    EXPECT_EQ(empty.generateMoves(board.m_board, out, 0), -1);
    EXPECT_EQ(board.m_board[sq("b1")]->generateMoves(board.m_board, nullptr, 0), 0);
    chessPiece nowhere;
    int edge = 8;
    // The piece keeps a pointer to this local, which therefore has to outlive the generateMoves
    // call below. With the type and the edge set, NO_SQUARE is what leaves the list empty.
    nowhere.m_pEdge = &edge;
    nowhere.init(NO_SQUARE, WQUEEN);
    EXPECT_EQ(nowhere.generateMoves(board.m_board, out, 0), 0);
}

TEST_F(generatorTest, SquareAttacked) {
    load("4k3/8/8/8/8/8/3p4/R3K3 w Q - 0 1");
    EXPECT_TRUE(squareAttacked(board.m_board, sq("e1"), false)); // pawn d2
    EXPECT_TRUE(squareAttacked(board.m_board, sq("c1"), false));
    // The pawn on d2 could step to d1, but a pawn attacks only diagonally, here c1 and e1.
    EXPECT_FALSE(squareAttacked(board.m_board, sq("d1"), false));
    EXPECT_TRUE(squareAttacked(board.m_board, sq("a8"), true)); // rook a1
    // The flag means the opposite of the one above: squareAttacked takes the attacker's colour,
    // kingAttacked the king's. True here asks about White's king on e1, which the pawn on d2
    // checks.
    EXPECT_TRUE(board.kingAttacked(true));
    EXPECT_FALSE(board.kingAttacked(false));
}

} // namespace
