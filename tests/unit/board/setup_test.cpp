// chessBoard set-up, display, settings and error messages.
#include "board_fixture.h"

namespace {

// Rank 8 comes first although square 0 is a1, so printing has to walk the ranks downwards. The
// closing blank line is part of the expected text.
const char START_DIAGRAM[] = "   a b c d e f g h\n"
                             "  #-|-|-|-|-|-|-|-#\n"
                             "8 |r n b q k b n r| 8\n"
                             "7 |p p p p p p p p| 7\n"
                             "6 |. . . . . . . .| 6\n"
                             "5 |. . . . . . . .| 5\n"
                             "4 |. . . . . . . .| 4\n"
                             "3 |. . . . . . . .| 3\n"
                             "2 |P P P P P P P P| 2\n"
                             "1 |R N B Q K B N R| 1\n"
                             "  #-|-|-|-|-|-|-|-#\n"
                             "   a b c d e f g h\n"
                             "\n";

// No pieces exist until newGame or a FEN sets them up, so m_whitePieces is null on a new board.
// The log starts as stdout, which is why quiet tests call setLog(nullptr).
TEST(boardSetup, ConstructionDefaults) {
    chessBoard board;
    EXPECT_EQ(board.m_pLog, stdout);
    EXPECT_EQ(board.getMaxDepth(), 4u);
    EXPECT_EQ(board.m_nBestLines, 8u);
    for (unsigned i = 0; i < board.m_nBestLines; ++i) {
        EXPECT_EQ(board.m_bestLines[i]->score, EMPTY_LINE_SCORE);
        EXPECT_EQ(board.m_bestLines[i]->length, 0u);
    }
    EXPECT_EQ(board.m_whitePieces, nullptr);
    EXPECT_TRUE(board.m_bEngineWhite);
    EXPECT_FALSE(board.m_bNoMove);
}

TEST(boardSetup, PrintsTheStartingDiagram) {
    chessBoard board;
    board.newGame();
    capturedLog out;
    EXPECT_EQ(board.print(out.file), 1);
    EXPECT_EQ(out.text(), START_DIAGRAM);
    EXPECT_EQ(board.print(nullptr), 1);
}

// White's slots follow the squares upwards from 0, Black's downwards from 63. So the white king is
// slot 4 on e1, but the black king on e8, square 60, is slot 63 - 60 = 3. The move made first
// proves that a second newGame clears old histories.
TEST(boardSetup, NewGameGivesFreshPiecesInFixedSlots) {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    chessMove m = makeMove(sq("e4"), sq("e2"));
    bool kt = false;
    ASSERT_EQ(board.forwardMove(m, kt), MOVE_OK);
    board.newGame();
    EXPECT_EQ(board.m_board[4], &board.m_whitePieces[4]);
    EXPECT_EQ(board.m_board[4]->m_nType, static_cast<int>(WKING));
    EXPECT_EQ(board.m_board[60], &board.m_blackPieces[3]);
    EXPECT_EQ(board.m_board[60]->m_nType, static_cast<int>(BKING));
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        EXPECT_EQ(board.m_whitePieces[i].m_nMoves, 0);
        EXPECT_EQ(board.m_whitePieces[i].m_nPos, i);
        EXPECT_EQ(board.m_blackPieces[i].m_nPos, 63 - i);
    }
    for (chessPiece *slot : board.m_jail) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(board.getFen(), START_FEN);
}

// The order of the cases matters, as a value out of range is ignored rather than clamped. After
// 41, both 42 and 0 leave 41; after 6, the huge unsigned value of -3 leaves 6, where clamping
// would give 41.
TEST(boardSetup, MaxDepthAcceptsOneToFortyOne) {
    chessBoard board;
    struct {
        unsigned asked, expected;
    } cases[] = {{41, 41}, {42, 41}, {0, 41}, {6, 6}, {static_cast<unsigned>(-3), 6}, {1, 1}};
    for (auto c : cases) {
        board.setMaxDepth(c.asked);
        EXPECT_EQ(board.getMaxDepth(), c.expected) << c.asked;
    }
}

TEST(boardSetup, ErrorMessages) {
    chessBoard board;
    capturedLog log;
    board.setLog(log.file);
    struct {
        int code;
        const char *message;
    } cases[] = {{ERR_INVALID_SRC, "ERROR: invalid src piece\n"},
                 {ERR_OUT_OF_BOUNDS, "ERROR: tried to move out of bounds\n"},
                 {ERR_INVALID_DST, "ERROR: invalid dst piece\n"},
                 {ERR_BAD_MOVE_TEXT, "ERROR: unknown\n"},
                 {0, "ERROR: unknown\n"}};
    for (auto c : cases) {
        // The result is the number of characters written, so it's 0 when there is no log. Codes
        // without a text of their own, ERR_BAD_MOVE_TEXT among them, share the "unknown" message.
        EXPECT_EQ(board.printError(c.code), static_cast<int>(strlen(c.message)));
        EXPECT_EQ(log.text(), c.message);
    }
    board.setLog(nullptr);
    EXPECT_EQ(board.printError(ERR_INVALID_SRC), 0);
}

// An unused line is marked by EMPTY_LINE_SCORE together with length 0, and a reset must restore
// both. After the resize to 3, index 2 is the last valid one.
TEST(boardSetup, BestLinesResizeAndReset) {
    chessBoard board;
    board.m_bestLines[3]->score = 17;
    board.m_bestLines[3]->length = 2;
    board.resetBestLines();
    EXPECT_EQ(board.m_bestLines[3]->score, EMPTY_LINE_SCORE);
    EXPECT_EQ(board.m_bestLines[3]->length, 0u);
    EXPECT_EQ(board.resizeBestLines(3), 1);
    EXPECT_EQ(board.m_nBestLines, 3u);
    EXPECT_EQ(board.m_bestLines[2]->score, EMPTY_LINE_SCORE);
}

} // namespace
