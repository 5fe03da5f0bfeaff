// Setting up positions from FEN and writing them back.
#include "board_fixture.h"

namespace {

using fenTest = boardFixture;

TEST_F(fenTest, StartPositionMatchesNewGame) {
    chessBoard fresh;
    fresh.newGame();
    load(START_FEN);
    for (int side = 0; side < 2; ++side) {
        const chessPiece *a = side ? fresh.m_blackPieces : fresh.m_whitePieces;
        const chessPiece *b = side ? board.m_blackPieces : board.m_whitePieces;
        for (int i = 0; i < PIECES_PER_SIDE; ++i) {
            EXPECT_EQ(a[i].m_nType, b[i].m_nType) << side << " " << i;
            EXPECT_EQ(a[i].m_nPos, b[i].m_nPos) << side << " " << i;
            EXPECT_EQ(a[i].m_nMoves, b[i].m_nMoves) << side << " " << i;
            EXPECT_TRUE(b[i].m_bAlive);
        }
    }
    EXPECT_EQ(board.m_nTurn, 0);
}

TEST_F(fenTest, RoundTrips) {
    const char *fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w Kq c6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b Qk d3 0 2",
        "4k3/8/8/8/8/8/8/4K2R b K - 0 40",
    };
    for (const char *fen : fens) {
        load(fen);
        EXPECT_EQ(board.getFen(), fen);
    }
}

TEST_F(fenTest, TurnFollowsSideAndMoveNumber) {
    load("4k3/8/8/8/8/8/8/4K3 b - - 3 12");
    EXPECT_EQ(board.m_nTurn, 23);
    load("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(board.m_nTurn, 0);
}

TEST_F(fenTest, CastlingRightsLiveInTheHistories) {
    load("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
    EXPECT_EQ(board.m_board[sq("e1")]->m_nMoves, 0);
    EXPECT_EQ(board.m_board[sq("h1")]->m_nMoves, 0);
    EXPECT_NE(board.m_board[sq("a1")]->m_nMoves, 0);
    EXPECT_EQ(board.m_board[sq("e8")]->m_nMoves, 0);
    EXPECT_NE(board.m_board[sq("h8")]->m_nMoves, 0);
    EXPECT_EQ(board.m_board[sq("a8")]->m_nMoves, 0);
    load("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
    EXPECT_NE(board.m_board[sq("e1")]->m_nMoves, 0);
    EXPECT_NE(board.m_board[sq("e8")]->m_nMoves, 0);
}

TEST_F(fenTest, EnPassantPawnStampedWithCurrentPly) {
    board.m_nPly = 7;
    load("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const chessPiece *pawn = board.m_board[sq("d5")];
    EXPECT_EQ(pawn->m_nMoves, 1);
    EXPECT_EQ(pawn->m_pos[0], sq("d7"));
    EXPECT_EQ(pawn->m_posPly[1], 7);
    EXPECT_EQ(board.m_board[sq("e5")]->m_nMoves, 2); // off its start rank, not the double stepper
}

TEST_F(fenTest, ExtraPiecesTakeFreeSlotsInScanOrder) {
    load("4k3/8/8/8/8/8/8/NN2K1NN w - - 0 1");
    EXPECT_EQ(board.m_whitePieces[1].m_nPos, sq("a1"));
    EXPECT_EQ(board.m_whitePieces[6].m_nPos, sq("b1"));
    EXPECT_EQ(board.m_whitePieces[4].m_nPos, sq("e1"));
    EXPECT_EQ(board.m_whitePieces[0].m_nPos, sq("g1"));
    EXPECT_EQ(board.m_whitePieces[2].m_nPos, sq("h1"));
    EXPECT_FALSE(board.m_whitePieces[3].m_bAlive);
    EXPECT_EQ(board.m_blackPieces[3].m_nPos, sq("e8"));
}

TEST_F(fenTest, MalformedFenIsRefusedAndChangesNothing) {
    const char *bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",                // 7 ranks
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // 9 squares
        "rnbqkbnr/pppppppp/7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // 7 squares
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // bad letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",       // side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",       // castling
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKkq - 0 1",       // repeated right
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",       // right without rook
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",      // bad square
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",      // no pawn that double stepped
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",       // clock
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",       // move number
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra", // 7 fields
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",         // no white king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",         // two kings
        "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1",      // 17 white pieces
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w Qkq - 0 1",        // pawn on the first rank
        "Pnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQk - 0 1",        // pawn on the last rank
    };
    board.newGame();
    ASSERT_EQ(board.userMove("e2e4"), MOVE_OK);
    const boardSnapshot before(board);
    for (const char *fen : bad) {
        std::string err;
        EXPECT_EQ(board.setFen(fen, &err), 0) << fen;
        EXPECT_FALSE(err.empty()) << fen;
        EXPECT_TRUE(boardSnapshot(board) == before) << fen;
    }
    EXPECT_EQ(board.setFen(nullptr), 0);
}

// FENs as GUIs send them: what the position keeps, in the board's own FEN
// (halfmove clock written 0), and the halfmove clock read.
TEST_F(fenTest, LenientReadingTakesWhatGuisSend) {
    struct lenientCase {
        const char *fen;
        const char *position;
        int halfmove;
    };
    const lenientCase cases[] = {
        // En passant squares no double step can have left: a piece behind
        // the pawn, the wrong rank for the side to move.
        {"r3k2r/pp1n1ppp/2p5/3pP3/8/2N5/PPP2PPP/R3K2R w KQkq d6 0 12",
         "r3k2r/pp1n1ppp/2p5/3pP3/8/2N5/PPP2PPP/R3K2R w KQkq - 0 12", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", START_FEN, 0},
        // One that a double step can have left stays, capture or not.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0},
        // Castling rights without their king and rook at home are dropped.
        {"4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 b KQkq - 5 30", "r3k2r/8/8/8/8/8/8/1R2K1R1 b kq - 0 30", 5},
        // Shredder-FEN letters name the rooks' files, in any order; a file
        // whose rook is not in its corner is dropped.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w ahHA - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w HBhb - 0 1", "1r2k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqHAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0},
        // Counters: 0, negative, beyond 32 bits, no numbers, missing.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - -3 -9", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 4294967297 4294967297", "4k3/8/8/8/8/8/8/4K3 b - - 0 1000000",
         FEN_MAX_HALFMOVE_CLOCK},
        {"4k3/8/8/8/8/8/8/4K3 w - - 149 50", "4k3/8/8/8/8/8/8/4K3 w - - 0 50", 149},
        {"4k3/8/8/8/8/8/8/4K3 w - - x y", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 7},
        {"r3k2r/8/8/8/8/8/8/R3K2R b", "r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 W KQ", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        // Playable, though no game reaches it: nine pawns, the side to move
        // in double check.
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/5n2/4r3/4K3 w - - 0 1", "4k3/8/8/8/8/5n2/4r3/4K3 w - - 0 1", 0},
    };
    for (const lenientCase &c : cases) {
        SCOPED_TRACE(c.fen);
        std::string err;
        int halfmove = -1;
        ASSERT_EQ(board.setFenLenient(c.fen, &halfmove, &err), 1) << err;
        EXPECT_EQ(board.getFen(), c.position);
        EXPECT_EQ(halfmove, c.halfmove);
    }
}

TEST_F(fenTest, LenientReadingRefusesOnlyWhatCannotBePlayed) {
    const char *refused[] = {
        "",
        "nonsense",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",                    // no side to move
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",                // 7 ranks
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // 9 squares
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // bad letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",       // side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkz - 0 1",       // castling letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",      // square
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra", // 7 fields
        "8/8/8/8/8/8/8/8 w - - 0 1",                                      // no kings
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",         // two kings
        "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1",      // 17 white pieces
        "4k3/8/8/8/8/8/8/3PK3 w - - 0 1",                                 // pawn on the first rank
        "3pk3/8/8/8/8/8/8/4K3 b - - 0 1",                                 // pawn on the last rank
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                                // the side not to move in check
        "3k4/8/8/8/7b/8/8/4K3 b - - 0 1",                                 // ... by a bishop
        "8/8/8/8/8/8/8/kK6 w - - 0 1",                                    // kings side by side
    };
    board.newGame();
    ASSERT_EQ(board.userMove("e2e4"), MOVE_OK);
    const boardSnapshot before(board);
    for (const char *fen : refused) {
        SCOPED_TRACE(fen);
        std::string err;
        EXPECT_EQ(board.setFenLenient(fen, nullptr, &err), 0);
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(boardSnapshot(board) == before);
    }
    EXPECT_EQ(board.setFenLenient(nullptr), 0);
}

} // namespace
