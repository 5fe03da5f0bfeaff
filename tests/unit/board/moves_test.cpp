// Making and unmaking moves, move text, and user move entry.
#include "board_fixture.h"

namespace {

using movesTest = boardFixture;

TEST_F(movesTest, QuietMoveMadeAndUnmade) {
    board.newGame();
    const boardSnapshot before(board);
    // makeMove takes the destination first and the source second, the reverse of how a move is
    // written.
    chessMove move = makeMove(sq("e4"), sq("e2"));
    bool kingTaken = false;
    ASSERT_EQ(board.forwardMove(move, kingTaken), MOVE_OK);
    EXPECT_EQ(board.m_nPly, 1);
    EXPECT_EQ(moveJail(move), JAIL_NONE);
    EXPECT_EQ(moveFlg(move), 0u);
    const chessPiece *pawn = board.m_board[sq("e4")];
    ASSERT_NE(pawn, nullptr);
    // The history keeps the starting square in slot 0, so the first move lands in slot 1. Its
    // stamp is the ply count after the move, here 1.
    EXPECT_EQ(pawn->m_nMoves, 1);
    EXPECT_EQ(pawn->m_pos[1], sq("e4"));
    EXPECT_EQ(pawn->m_posPly[1], 1);
    EXPECT_STREQ(board.moveText(move, true), "e2e4");
    ASSERT_EQ(board.reverseMove(move), MOVE_OK);
    EXPECT_TRUE(boardSnapshot(board) == before);
}

// Each refusal has its own cause: e3 is empty, g1e2 would land on White's own pawn, and the rook
// on a1 is blocked by the pawn on a2. Squares count from a1 = 0 along each rank, so e3 is logged
// as 2 * 8 + 4 = 20.
TEST_F(movesTest, RefusalsLeaveTheBoardAndSayWhy) {
    board.newGame();
    capturedLog log;
    board.setLog(log.file);
    const boardSnapshot before(board);
    struct {
        const char *from, *to;
        int result;
        const char *message;
    } cases[] = {
        {"e3", "e4", ERR_INVALID_SRC, "forwardMove - move error src:20 invalid\n"},
        {"g1", "e2", ERR_INVALID_DST, "forwardMove - move error dst invalid\n"},
        {"a1", "a3", ERR_INVALID_DST, "forwardMove - dst possible moves: 0\n"},
    };
    for (auto c : cases) {
        chessMove move = makeMove(sq(c.to), sq(c.from));
        bool kingTaken = false;
        EXPECT_EQ(board.forwardMove(move, kingTaken), c.result) << c.from << c.to;
        // Every case is compared with the whole text, so text() has to give only what was logged
        // since the previous call.
        EXPECT_EQ(log.text(), c.message);
        EXPECT_FALSE(kingTaken);
        EXPECT_TRUE(boardSnapshot(board) == before);
    }
    chessMove nothing = makeMove(sq("e5"), sq("e4"));
    // With a log set, undoing a move whose destination is empty ends in an assertion, as
    // BrokenBookkeepingAsserts shows. Only without a log does the call come back with an error
    // code.
    board.setLog(nullptr);
    EXPECT_EQ(board.reverseMove(nothing), ERR_INVALID_DST);
    EXPECT_TRUE(boardSnapshot(board) == before);
}

// A captured piece isn't destroyed: it moves to the jail, and the move word carries its slot
// number. Slot 0 is a real slot, so "nothing captured" needs the separate value JAIL_NONE.
TEST_F(movesTest, CaptureGoesToTheFirstFreeJailSlot) {
    load("4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1");
    chessMove first = play("e4d5");
    EXPECT_EQ(moveJail(first), 0u);
    EXPECT_STREQ(board.moveText(first, true), "e4d5*");
    EXPECT_STREQ(board.moveText(first, false), "e4d5");
    chessPiece *victim = board.m_jail[0];
    ASSERT_NE(victim, nullptr);
    EXPECT_FALSE(victim->m_bAlive);
    // The victim keeps its last square while jailed, so m_nPos alone doesn't prove that a piece is
    // on the board; m_bAlive has to be checked too.
    EXPECT_EQ(victim->m_nPos, sq("d5"));
    ASSERT_EQ(board.reverseMove(first), MOVE_OK);
    EXPECT_EQ(board.m_jail[0], nullptr);
    // Undo puts back the same piece object, which matters because its move history lives inside
    // it.
    EXPECT_EQ(board.m_board[sq("d5")], victim);
    EXPECT_TRUE(victim->m_bAlive);
}

// forwardMove doesn't refuse to take a king. It makes the move and tells the caller through the
// flag.
TEST_F(movesTest, KingCaptureIsReported) {
    load("4k3/8/8/8/8/8/8/4K2r b - - 0 1");
    chessMove move = makeMove(sq("e1"), sq("h1"));
    bool kingTaken = false;
    ASSERT_EQ(board.forwardMove(move, kingTaken), MOVE_OK);
    EXPECT_TRUE(kingTaken);
    ASSERT_EQ(board.reverseMove(move), MOVE_OK);
    // The flag is deliberately left true from the capture before. forwardMove only ever sets it,
    // so a caller that reuses the variable must reset it before each move.
    chessMove quiet = makeMove(sq("h2"), sq("h1"));
    ASSERT_EQ(board.forwardMove(quiet, kingTaken), MOVE_OK);
    EXPECT_TRUE(kingTaken); // never cleared
}

// Promotion changes the piece's type, so undo has to restore the type as well as the square. The
// flag in the move word tells which promotion took place.
TEST_F(movesTest, PromotionToQueenAndBack) {
    load("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const boardSnapshot before(board);
    chessMove move = play("e7e8");
    EXPECT_EQ(moveFlg(move), PROMO_QUEEN);
    EXPECT_EQ(board.m_board[sq("e8")]->m_nType, static_cast<int>(WQUEEN));
    EXPECT_STREQ(board.moveText(move, false), "e7e8q");
    ASSERT_EQ(board.reverseMove(move), MOVE_OK);
    EXPECT_EQ(board.m_board[sq("e7")]->m_nType, static_cast<int>(WPAWN));
    EXPECT_TRUE(boardSnapshot(board) == before);
}

TEST_F(movesTest, CastlingMovesTheRookBothWays) {
    load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const boardSnapshot before(board);
    struct {
        const char *king, *rookFrom, *rookTo;
    } cases[] = {{"e1g1", "h1", "f1"}, {"e1c1", "a1", "d1"}, {"e8g8", "h8", "f8"}, {"e8c8", "a8", "d8"}};
    // Each case relies on the undo at the end of the previous one, as the position is loaded only
    // once. Black's two castlings are accepted although White is to move: forwardMove doesn't
    // check whose turn it is.
    for (auto c : cases) {
        chessPiece *rook = board.m_board[sq(c.rookFrom)];
        // Entered without the castling bit, as user move entry builds it.
        chessMove move = makeMove(sq(c.king + 2), sq(c.king));
        bool kingTaken = false;
        ASSERT_EQ(board.forwardMove(move, kingTaken), MOVE_OK) << c.king;
        EXPECT_EQ(board.m_board[sq(c.rookTo)], rook) << c.king;
        EXPECT_EQ(board.m_board[sq(c.rookFrom)], nullptr);
        EXPECT_EQ(rook->m_nMoves, 1);
        // forwardMove moved the rook without this bit, but the word handed to reverseMove gets it,
        // so the undo sees the same word as after a generated move.
        move |= MOVE_CASTLE; // the generator's entry carries it
        ASSERT_EQ(board.reverseMove(move), MOVE_OK);
        EXPECT_TRUE(boardSnapshot(board) == before) << c.king;
    }
}

TEST_F(movesTest, EnPassantCaptureAndUndo) {
    load("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    // The double step is played rather than loaded, so that the pawn's own history holds the step
    // and its ply. The snapshot comes after it, since the undo below takes back only the capture.
    play("d7d5");
    const boardSnapshot before(board);
    // The victim must be fetched before the capture: it stands on d5, while the capturing pawn
    // lands on d6.
    chessPiece *victim = board.m_board[sq("d5")];
    chessMove move = play("e5d6");
    EXPECT_EQ(board.m_board[sq("d5")], nullptr);
    EXPECT_EQ(board.m_jail[moveJail(move)], victim);
    EXPECT_STREQ(board.moveText(move, true), "e5d6*");
    ASSERT_EQ(board.reverseMove(move), MOVE_OK);
    // reverseMove also changes the caller's word: it clears the jail slot. That is why the same
    // word is printed without the star afterwards, and why a word must be played again before it
    // can be undone again.
    EXPECT_EQ(moveJail(move), JAIL_NONE);
    EXPECT_STREQ(board.moveText(move, true), "e5d6");
    EXPECT_TRUE(boardSnapshot(board) == before);
}

// One call of userMove from the start position. The text may be null, which has to be refused like
// any other unreadable text.
struct userMoveCase {
    const char *text;
    int result;
    const char *fenAfter; // placement after the call
};

// Text that doesn't name two squares gives ERR_BAD_MOVE_TEXT, while readable text that the board
// refuses gives the board's own error. Case and a trailing newline don't matter. As e7e5 is
// accepted in a new game, userMove doesn't check the side to move, so a caller that cares must do
// so itself.
TEST_F(movesTest, UserMoveEntry) {
    const char *startPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    const userMoveCase cases[] = {
        {"e2e4", MOVE_OK, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"},
        {"E2E4", MOVE_OK, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"},
        {"e2e4\n", MOVE_OK, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"},
        {"e7e5", MOVE_OK, "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR"},
        {"e2e5", ERR_INVALID_DST, startPlacement},
        {"e3e4", ERR_INVALID_SRC, startPlacement},
        {"i2i4", ERR_BAD_MOVE_TEXT, startPlacement},
        {"e9e4", ERR_BAD_MOVE_TEXT, startPlacement},
        {"e0e4", ERR_BAD_MOVE_TEXT, startPlacement},
        {"e2e", ERR_BAD_MOVE_TEXT, startPlacement},
        {"e2 e4", ERR_BAD_MOVE_TEXT, startPlacement},
        {"", ERR_BAD_MOVE_TEXT, startPlacement},
        {nullptr, ERR_BAD_MOVE_TEXT, startPlacement},
    };
    for (const userMoveCase &c : cases) {
        board.newGame();
        EXPECT_EQ(board.userMove(c.text), c.result) << (c.text ? c.text : "(null)");
        const std::string fen = board.getFen();
        // Only the placement, the part before the first space, is compared; side to move, rights
        // and counters aren't covered here.
        EXPECT_EQ(fen.substr(0, fen.find(' ')), c.fenAfter) << (c.text ? c.text : "(null)");
    }
}

// The fifth character picks the piece in either case. Without one, or with an unknown letter such
// as x, the pawn becomes a queen and the move still succeeds.
TEST_F(movesTest, UserMovePromotionChoice) {
    struct {
        const char *text;
        unsigned type;
        const char *moveText;
    } cases[] = {{"e7e8", WQUEEN, "e7e8q"}, {"e7e8q", WQUEEN, "e7e8q"},  {"e7e8Q\n", WQUEEN, "e7e8q"},
                 {"e7e8r", WROOK, "e7e8r"}, {"e7e8B", WBISHOP, "e7e8b"}, {"e7e8n\n", WKNIGHT, "e7e8n"},
                 {"e7e8x", WQUEEN, "e7e8q"}};
    for (auto c : cases) {
        load("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
        const boardSnapshot before(board);
        ASSERT_EQ(board.userMove(c.text), MOVE_OK) << c.text;
        EXPECT_EQ(board.m_board[sq("e8")]->m_nType, static_cast<int>(c.type)) << c.text;
        // Undo through the word the generator would give.
        const unsigned flg = c.type == WQUEEN    ? PROMO_QUEEN
                             : c.type == WROOK   ? PROMO_ROOK
                             : c.type == WBISHOP ? PROMO_BISHOP
                                                 : PROMO_KNIGHT;
        // userMove doesn't hand back its move word, so one is built here. JAIL_NONE has to be put
        // in explicitly, because a zero in that field would mean jail slot 0, a capture.
        chessMove move = makeMove(sq("e8"), sq("e7")) | (JAIL_NONE << MOVE_JAIL_SHIFT) | (flg << MOVE_FLG_SHIFT);
        EXPECT_STREQ(board.moveText(move, false), c.moveText);
        ASSERT_EQ(board.reverseMove(move), MOVE_OK);
        EXPECT_TRUE(boardSnapshot(board) == before) << c.text;
    }
    // A promotion letter on a move that does not promote is ignored.
    board.newGame();
    ASSERT_EQ(board.userMove("e2e4n"), MOVE_OK);
    EXPECT_EQ(board.m_board[sq("e4")]->m_nType, static_cast<int>(WPAWN));
}

// The text names only the king's two squares; the rook's move from h1 to f1 has to follow from
// them.
TEST_F(movesTest, UserMoveCastles) {
    load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(board.userMove("e1g1"), MOVE_OK);
    EXPECT_EQ(board.m_board[sq("g1")]->m_nType, static_cast<int>(WKING));
    EXPECT_EQ(board.m_board[sq("f1")]->m_nType, static_cast<int>(WROOK));
}

using movesDeathTest = movesTest;

// EXPECT_DEATH runs its block in a child process, so the damage done there never reaches this
// board and ep stays valid for the next check. The patterns match the wording of the assertions,
// so rewriting a condition in the board code breaks this test.
TEST_F(movesDeathTest, BrokenBookkeepingAsserts) {
    load("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    play("d7d5");
    chessMove ep = play("e5d6");
    // The square of the pawn taken en passant is occupied again.
    EXPECT_DEATH(
        {
            board.m_board[sq("d5")] = board.m_board[sq("e8")];
            board.reverseMove(ep);
        },
        "m_board\\[idx\\] == __null");
    // The word has lost its jail slot.
    EXPECT_DEATH(
        {
            chessMove noSlot = ep | MOVE_JAIL_MASK;
            board.reverseMove(noSlot);
        },
        "jail_id != 31");
    // A capture whose jail slot was emptied behind the board's back.
    load("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    // The word still names its slot after the slot has been emptied, so reverseMove must notice
    // that no piece is there to bring back.
    chessMove capture = play("e4d5");
    EXPECT_DEATH(
        {
            board.m_jail[moveJail(capture)] = nullptr;
            board.reverseMove(capture);
        },
        "m_jail\\[jail_id\\] != __null");
    // No piece on the destination, with a log: message, then the assertion.
    board.setLog(stderr);
    chessMove nothing = makeMove(sq("e6"), sq("e5"));
    // The log goes to stderr because that is the stream EXPECT_DEATH matches. The pattern asks for
    // the message first and the assertion after it.
    EXPECT_DEATH(board.reverseMove(nothing), "reverseMove - move error dst invalid\n(.|\n)*0");
    // A full jail.
    load("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    // The reference lets the loop write into the array itself. Any non-null pointer marks a slot
    // as taken, so the search for a free one runs off the end and asserts.
    for (chessPiece *&slot : board.m_jail) slot = &board.m_whitePieces[15];
    chessMove take = makeMove(sq("d5"), sq("e4"));
    bool kingTaken = false;
    EXPECT_DEATH(board.forwardMove(take, kingTaken), "i < 32");
}

} // namespace
