// The fast search against the straightforward reference: the same move,
// count, lines, table, report and random draws, and the same board after.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../search/enginerandom.h"
#include "../../search/referencesearch.h"
#include "board_fixture.h"
#include "chessboard.h"
#include "search_test_support.h"

namespace {

// Everything a think leaves that anyone can observe.
struct thinkResult {
    std::string report;
    std::string moveText;
    bool noMove;
    long long considered;
    std::vector<int> draws;  // recorded seam: every number drawn
    uint64_t generatorState; // engine's generator: where the sequence stopped
    std::vector<chessMove> line;
    std::vector<int> lineScore;
    std::string fen;
    int ply;
    // The root's published best line and value.
    std::vector<chessMove> pv;
    std::vector<int> pvScore;
    int pvValue;
};

// The fast search runs the engine's own generator inline and any other
// through the seam; both paths are compared.
enum class drawSource { recorded, engine };

thinkResult runThink(chessBoard &board, bool reference, unsigned seed, drawSource source = drawSource::recorded) {
    capturedLog log;
    board.setLog(log.file);
    board.m_random = source == drawSource::recorded ? recordedDraws::seam() : ENGINE_RANDOM;
    recordedDraws::drawn.clear();
    board.setSeed(seed);
    if (reference)
        thinkReference(board);
    else
        board.think();
    board.setLog(nullptr);
    return {log.text(),
            board.m_moveText,
            board.m_bNoMove,
            board.m_nConsidered,
            recordedDraws::drawn,
            engineRandom::state,
            std::vector<chessMove>(board.m_line, board.m_line + MAX_LINE),
            std::vector<int>(board.m_lineScore, board.m_lineScore + MAX_LINE),
            board.getFen(),
            board.m_nPly,
            std::vector<chessMove>(board.m_pv, board.m_pv + board.m_nPvLength),
            std::vector<int>(board.m_pvScore, board.m_pvScore + board.m_nPvLength),
            board.m_nPvValue};
}

void expectSame(const thinkResult &fast, const thinkResult &ref, const std::string &where) {
    EXPECT_EQ(fast.moveText, ref.moveText) << where;
    EXPECT_EQ(fast.noMove, ref.noMove) << where;
    EXPECT_EQ(fast.considered, ref.considered) << where;
    EXPECT_EQ(fast.draws.size(), ref.draws.size()) << where;
    EXPECT_TRUE(fast.draws == ref.draws) << where << ": draws differ";
    EXPECT_EQ(fast.generatorState, ref.generatorState) << where << ": a different number of draws";
    EXPECT_TRUE(fast.line == ref.line) << where << ": lines differ";
    EXPECT_TRUE(fast.lineScore == ref.lineScore) << where << ": line scores differ";
    EXPECT_EQ(fast.report, ref.report) << where;
    EXPECT_EQ(fast.fen, ref.fen) << where;
    EXPECT_EQ(fast.ply, ref.ply) << where;
    EXPECT_TRUE(fast.pv == ref.pv) << where << ": best lines differ";
    EXPECT_TRUE(fast.pvScore == ref.pvScore) << where << ": best line scores differ";
    EXPECT_EQ(fast.pvValue, ref.pvValue) << where;
}

// Perft positions, checks, mates, stalemates, promotions both ways, both
// castlings, en passant on offer and not, both sides to move.
const char *const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "7k/6pp/8/8/8/8/8/R5K1 w - - 0 1",
    "4k2n/8/8/8/8/8/8/4K2R w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7R w - - 0 1",
    "4r2k/8/8/1q6/8/8/4B3/4K3 w - - 0 1",
};

class Differential : public ::testing::TestWithParam<const char *> {};

TEST_P(Differential, FastSearchMatchesTheReferenceAtDepthsOneToFour) {
    const char *fen = GetParam();
    // Depth 4 from the busiest positions takes the reference several
    // seconds; MURTLEX_LONG_TESTS runs it for all of them.
    const bool busy = std::string(fen).find("r3k2r/p1pp") == 0 || std::string(fen).find("r4rk1") == 0 ||
                      std::string(fen).find("r2q1rk1") == 0 || std::string(fen).find("r3k2r/Pppp") == 0;
    const unsigned maxDepth = busy && !getenv("MURTLEX_LONG_TESTS") ? 3 : 4;
    for (unsigned depth = 1; depth <= maxDepth; ++depth) {
        for (unsigned seed : {1u, 2u}) {
            for (drawSource source : {drawSource::recorded, drawSource::engine}) {
                chessBoard fast, ref;
                setUpSearch(fast, fen, depth);
                setUpSearch(ref, fen, depth);
                const thinkResult f = runThink(fast, false, seed, source);
                const thinkResult r = runThink(ref, true, seed, source);
                expectSame(f, r,
                           std::string(fen) + " depth " + std::to_string(depth) + " seed " + std::to_string(seed) +
                               (source == drawSource::engine ? " engine generator" : " recorded draws"));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Search, Differential, ::testing::ValuesIn(POSITIONS));

// Both searches play a whole game against themselves and must agree at
// every move: positions from real play, with captures, castling,
// promotions and the jail filling up.
TEST(DifferentialGame, SelfPlayAgreesMoveByMove) {
    for (unsigned depth : {2u, 3u}) {
        chessBoard fast, ref;
        fast.newGame();
        ref.newGame();
        fast.setMaxDepth(depth);
        ref.setMaxDepth(depth);
        constexpr int MAX_PLIES = 160;
        int ply = 0;
        for (; ply < MAX_PLIES; ++ply) {
            fast.setTurn(ply);
            ref.setTurn(ply);
            const drawSource source = ply % 2 ? drawSource::engine : drawSource::recorded;
            const thinkResult f = runThink(fast, false, 1000 + ply, source);
            const thinkResult r = runThink(ref, true, 1000 + ply, source);
            expectSame(f, r, "depth " + std::to_string(depth) + " ply " + std::to_string(ply));
            if (::testing::Test::HasFailure() || f.noMove) break;
            EXPECT_EQ(boardSnapshot(fast).fen, boardSnapshot(ref).fen);
        }
        EXPECT_GT(ply, 20) << "the game should last";
    }
}

} // namespace
