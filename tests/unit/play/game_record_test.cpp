// The game record: a takeback leaves everything as it was before the
// move, in short games and in games longer than a piece's history; a game
// end is reported once.
#include "board_fixture.h"
#include "gamerecord.h"
#include "output.h"

namespace {

struct gameRecordTest : ::testing::Test {
    chessBoard board;
    gameRecord game{board};
    void SetUp() override { board.setLog(nullptr); }

    // What undo must bring back: the board, piece histories included, and
    // the game's own counts and result.
    struct gameState {
        boardSnapshot board;
        int quietPlies;
        int plyCount;
        std::string result;
        int legalMoves;
    };
    gameState state() {
        const char *result = game.result();
        return {boardSnapshot(board), game.quietPlies(), game.plyCount(), result != nullptr ? result : "",
                legalMoveCount(board, game.whiteToMove())};
    }
    static void expectSame(const gameState &now, const gameState &before) {
        EXPECT_EQ(now.board.fen, before.board.fen);
        EXPECT_TRUE(now.board == before.board);
        EXPECT_EQ(now.quietPlies, before.quietPlies);
        EXPECT_EQ(now.plyCount, before.plyCount);
        EXPECT_EQ(now.result, before.result);
        EXPECT_EQ(now.legalMoves, before.legalMoves);
    }
};

TEST_F(gameRecordTest, UndoBringsBackEveryStateBeforeTheMove) {
    // En passant, an under-promotion, castling on both wings, a capture.
    ASSERT_TRUE(game.setPosition("r3k2r/1Pp2pp1/8/3Pp3/8/8/2P2PP1/R3K2R w KQkq e6 7 12"));
    const char *moves[] = {"d5e6", "c7c5", "b7b8n", "e8g8", "e1c1", "f7e6", "b8d7", "c5c4"};
    std::vector<gameState> before;
    for (const char *move : moves) {
        before.push_back(state());
        ASSERT_TRUE(game.playUserMove(move)) << move;
    }
    while (game.plies() > 0) {
        SCOPED_TRACE(game.plies());
        ASSERT_TRUE(game.undo());
        expectSame(state(), before[static_cast<size_t>(game.plies())]);
    }
    EXPECT_FALSE(game.undo());
    // Each move can be played again.
    for (const char *move : moves) EXPECT_TRUE(game.playUserMove(move)) << move;
}

// Each knight makes more moves than a piece's history holds; undo goes all
// the way back, to where en passant is still on.
TEST_F(gameRecordTest, UndoGoesBackThroughAGameLongerThanAPiecesHistory) {
    ASSERT_TRUE(game.setPosition("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"));
    const char *dance[] = {"g8f6", "g1f3", "f6g8", "f3g1"};
    constexpr int ROUNDS = MAX_POS / 2 + 4; // two moves of each knight a round
    std::vector<gameState> before;
    for (int round = 0; round < ROUNDS; ++round)
        for (const char *move : dance) {
            before.push_back(state());
            ASSERT_TRUE(game.playUserMove(move)) << round << " " << move;
        }
    ASSERT_GT(board.m_board[sq("g1")]->m_nMoves, MAX_POS);
    while (game.plies() > 0) {
        SCOPED_TRACE(game.plies());
        ASSERT_TRUE(game.undo());
        // A game unmade by replaying has new pieces: all but their addresses.
        const gameState now = state();
        const gameState &then = before[static_cast<size_t>(game.plies())];
        EXPECT_EQ(now.board.fen, then.board.fen);
        ASSERT_EQ(now.board.pieces.size(), then.board.pieces.size());
        for (size_t i = 0; i < now.board.pieces.size(); ++i) {
            const boardSnapshot::pieceState &a = now.board.pieces[i], &b = then.board.pieces[i];
            EXPECT_TRUE(a.type == b.type && a.pos == b.pos && a.moves == b.moves && a.alive == b.alive &&
                        a.history == b.history && a.stamps == b.stamps)
                << "piece " << i;
        }
        EXPECT_EQ(now.board.ply, then.board.ply);
        EXPECT_EQ(now.quietPlies, then.quietPlies);
        EXPECT_EQ(now.result, then.result);
        EXPECT_EQ(now.legalMoves, then.legalMoves);
    }
    EXPECT_TRUE(game.playUserMove("d4e3"));
}

TEST_F(gameRecordTest, AGameEndIsReportedOnceUntilUndoGoesBehindIt) {
    game.newGame();
    const char *dance[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int move = 0; move < 8; ++move) {
        ASSERT_TRUE(game.playUserMove(dance[move % 4]));
        EXPECT_EQ(game.newResult() != nullptr, move == 7) << move;
    }
    EXPECT_TRUE(game.over());
    // Moves after the end end nothing again, though the rules still say draw.
    ASSERT_TRUE(game.playUserMove("g1f3"));
    EXPECT_STREQ(game.result(), RESULT_REPETITION);
    EXPECT_EQ(game.newResult(), nullptr);
    // Back to the end itself: still over; behind it: the game goes on.
    ASSERT_TRUE(game.undo());
    EXPECT_TRUE(game.over());
    ASSERT_TRUE(game.undo());
    EXPECT_FALSE(game.over());
    ASSERT_TRUE(game.playUserMove("f6g8"));
    EXPECT_STREQ(game.newResult(), RESULT_REPETITION);
}

TEST_F(gameRecordTest, ARefusedPositionLeavesNoneUntilTheNextGoodOne) {
    game.newGame();
    ASSERT_TRUE(game.playUserMove("e2e4"));
    EXPECT_FALSE(game.setPosition("4k3/8/8/8/8/8/8/3PK3 w - - 0 1"));
    EXPECT_FALSE(game.hasPosition());
    EXPECT_FALSE(game.playUserMove("e7e5"));
    EXPECT_FALSE(game.playUserMove("d2d4"));
    EXPECT_FALSE(game.undo());
    EXPECT_EQ(game.result(), nullptr);
    ASSERT_TRUE(game.setPosition("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1"));
    EXPECT_TRUE(game.playUserMove("d2d4"));
    EXPECT_FALSE(game.setPosition("nonsense"));
    game.newGame();
    EXPECT_TRUE(game.playUserMove("e2e4"));
}

} // namespace
