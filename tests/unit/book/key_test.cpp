// The key a polyglot book files a position under: the book format's
// published examples, reached by FEN and by playing their moves, and the
// format's own reading of castling rights and en passant, which the
// engine's state holds differently (unmoved pieces, ply stamps).
#include <sstream>

#include "book_support.h"
#include "polyglotkey.h"

namespace {

struct bookKeyTest : boardFixture {
    // The start position with the moves (e2e4 ...) played, its turn set.
    void playFromStart(const char *moves) {
        board.newGame();
        std::istringstream in(moves);
        int plies = 0;
        for (std::string move; in >> move; ++plies)
            ASSERT_EQ(board.userMove(move.c_str()), MOVE_OK) << moves << ": " << move;
        board.setTurn(plies);
    }
    uint64_t keyOf(const char *fen) {
        load(fen);
        return polyglot::bookKey(board);
    }
};

TEST_F(bookKeyTest, PublishedExamplesFromTheirFen) {
    for (const publishedKey &c : PUBLISHED) EXPECT_EQ(keyOf(c.fen), c.key) << c.fen;
}

TEST_F(bookKeyTest, PublishedExamplesByPlayingTheirMoves) {
    for (const publishedKey &c : PUBLISHED) {
        playFromStart(c.moves);
        EXPECT_EQ(polyglot::bookKey(board), c.key) << c.moves;
    }
}

// Positions whose castling rights and en passant come from the moves made:
// their keys are those of the FEN that states them.
TEST_F(bookKeyTest, MovesGiveTheKeyOfTheirFen) {
    const struct {
        const char *moves;
        const char *fen;
    } cases[] = {
        // Castled: White's rights gone.
        {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1", "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        // Kings gone out and back: no rights though they stand at home.
        {"e2e4 e7e5 e1e2 e8e7 e2e1 e7e8", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 4 4"},
        // The h-rooks out and back: only the long castlings left.
        {"h2h4 h7h5 h1h3 h8h6 h3h1 h6h8", "rnbqkbnr/ppppppp1/8/7p/7P/8/PPPPPPP1/RNBQKBNR w Qq - 2 4"},
        // A double step beside a pawn that can take, but three plies ago.
        {"e2e4 g8f6 e4e5 d7d5 b1c3 f6g8", "rnbqkbnr/ppp1pppp/8/3pP3/8/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 4"},
    };
    for (const auto &c : cases) {
        playFromStart(c.moves);
        const uint64_t played = polyglot::bookKey(board);
        EXPECT_EQ(played, keyOf(c.fen)) << c.moves;
    }
}

// En passant counts when a pawn of the side to move stands beside the pawn
// that has just made a double step, whether or not it may take it: the
// key differs from the same position without the double step by that
// file's word alone, or not at all.
TEST_F(bookKeyTest, EnPassantFileOnlyWithACapturerBeside) {
    constexpr int NONE = -1;
    const struct {
        const char *withDoubleStep;
        const char *without;
        int file;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 3},
        // Taking would leave the king to the rook on the rank.
        {"8/8/8/r2pP2K/8/8/8/k7 w - d6 0 1", "8/8/8/r2pP2K/8/8/8/k7 w - - 0 1", 3},
        {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", "4k3/8/8/8/2pPp3/8/8/4K3 b - - 0 1", 3},
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", "4k3/8/8/6Pp/8/8/8/4K3 w - - 0 1", 7},
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "4k3/8/8/8/Pp6/8/8/4K3 b - - 0 1", 0},
        // Beside it only a pawn of the side that made it, or one two files away.
        {"4k3/8/8/8/2PP4/8/8/4K3 b - d3 0 1", "4k3/8/8/8/2PP4/8/8/4K3 b - - 0 1", NONE},
        {"4k3/8/8/8/3P1p2/8/8/4K3 b - d3 0 1", "4k3/8/8/8/3P1p2/8/8/4K3 b - - 0 1", NONE},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", NONE},
    };
    for (const auto &c : cases) {
        const uint64_t fileWord = c.file == NONE ? 0 : polyglot::RANDOM[polyglot::EN_PASSANT_OFFSET + c.file];
        EXPECT_EQ(keyOf(c.withDoubleStep), keyOf(c.without) ^ fileWord) << c.withDoubleStep;
    }
}

} // namespace
