// The static evaluation of the game search: the same value for a position
// and its colour-flipped mirror on thousands of positions from random
// play, the trace as a linear form equal to the evaluation, what it
// prefers in positions that differ in one thing, the endings it scales
// towards a draw, and the capture search that tells a quiet position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturesearch.h"
#include "eval_support.h"
#include "evaluation.h"
#include "evaluationweights.h"

namespace {

// The trace's linear form with the table's weights, rounded as the
// evaluation rounds, from White's side.
int traceValue(const evalTrace &t) {
    int mg = 0, eg = 0;
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        mg += t.coefficient[i] * EVALUATION_WEIGHTS[i].mg;
        eg += t.coefficient[i] * EVALUATION_WEIGHTS[i].eg;
    }
    return (mg * t.phase + eg * (PHASE_MAX - t.phase)) / PHASE_MAX * t.scale / SCALE_NORMAL;
}

int valueOf(const std::string &fen) {
    searchPosition pos;
    bool white = true;
    EXPECT_TRUE(loadFen(fen, pos, white)) << fen;
    return evaluate(pos, white);
}

TEST(Evaluation, MirrorHasTheSameValueForItsSideToMoveAndTheTraceIsTheEvaluation) {
    const std::vector<std::string> fens = playoutFens(25, 60, 20261218);
    ASSERT_GT(fens.size(), 4000u);
    int scaled = 0, checked = 0;
    for (const std::string &fen : fens) {
        const std::string mirror = mirroredFen(fen);
        searchPosition a, b;
        bool whiteA = true, whiteB = true;
        ASSERT_TRUE(loadFen(fen, a, whiteA)) << fen;
        ASSERT_TRUE(loadFen(mirror, b, whiteB)) << mirror;
        ASSERT_NE(whiteA, whiteB);
        // From the side to move the same; from White's side opposite.
        const int va = evaluate(a, whiteA), vb = evaluate(b, whiteB);
        ASSERT_EQ(va, vb) << fen << " | " << mirror;
        const evalTrace ta = traceEvaluation(a, whiteA), tb = traceEvaluation(b, whiteB);
        for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i)
            ASSERT_EQ(ta.coefficient[i], -tb.coefficient[i]) << evalWeightName(i) << " in " << fen;
        ASSERT_EQ(ta.phase, tb.phase);
        ASSERT_EQ(ta.scale, tb.scale);
        ASSERT_EQ(traceValue(ta), whiteA ? va : -va) << fen;
        scaled += ta.scale != SCALE_NORMAL;
        ++checked;
    }
    // The playouts reach the scaled endings too, so the rule is covered.
    EXPECT_GT(scaled, 0);
    EXPECT_EQ(checked, static_cast<int>(fens.size()));
}

struct preference {
    const char *what;
    const char *better; // White to move in both; better for White
    const char *worse;
};

const preference PREFERENCES[] = {
    {"a passed pawn on the seventh rank over one on the third", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1",
     "4k3/8/8/8/8/P7/8/4K3 w - - 0 1"},
    {"a knight in the centre over one in the corner, in the middlegame",
     "rnbqkbnr/pppppppp/8/8/3N4/8/PPPPPPPP/1RBQKBNR w Kkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/NRBQKBNR w Kkq - 0 1"},
    {"the bishop pair over bishop and knight", "r1b1k2r/pppp1ppp/2n5/8/8/8/PPPP1PPP/RNB1KB1R w KQkq - 0 1",
     "r1b1k2r/pppp1ppp/2n5/8/8/5N2/PPPP1PPP/RNB1K2R w KQkq - 0 1"},
    {"healthy pawns over doubled isolated ones", "4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1",
     "4k3/pp6/8/8/8/P7/P7/4K3 w - - 0 1"},
    {"with queens on, the king castled behind its pawns over the king on open central files",
     "r1bq1rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R1BQ1RK1 w - - 0 1", "r1bq1rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R1BQKR2 w - - 0 1"},
    {"a rook on the open file over one behind its pawn", "4k3/pp3ppp/8/8/8/8/PP3PPP/3RK3 w - - 0 1",
     "4k3/pp3ppp/8/8/8/8/PP3PPP/R3K3 w - - 0 1"},
    {"in the endgame the king in the centre over the king in the corner", "8/p7/8/4k3/8/3K4/P7/8 w - - 0 1",
     "8/p7/8/4k3/8/8/P7/7K w - - 0 1"},
    {"a pawn up with bishops of one colour over with bishops of opposite colours",
     "4kb2/p4ppp/8/8/8/8/PP3PPP/2B1K3 w - - 0 1", "4k1b1/p4ppp/8/8/8/8/PP3PPP/2B1K3 w - - 0 1"},
};

TEST(Evaluation, PrefersTheBetterOfTwoPositions) {
    for (const preference &p : PREFERENCES) EXPECT_GT(valueOf(p.better), valueOf(p.worse)) << p.what;
}

TEST(Evaluation, BishopPairTermCountsOnlyForTheSideWithBothBishops) {
    std::vector<weightPair> without(EVALUATION_WEIGHTS, EVALUATION_WEIGHTS + EVAL_WEIGHT_COUNT);
    without[BISHOP_PAIR] = {0, 0};
    auto gain = [&](const char *fen) {
        searchPosition pos;
        bool white = true;
        EXPECT_TRUE(loadFen(fen, pos, white));
        return evaluateWith(EVALUATION_WEIGHTS, pos, white) - evaluateWith(without.data(), pos, white);
    };
    ASSERT_GT(EVALUATION_WEIGHTS[BISHOP_PAIR].mg + EVALUATION_WEIGHTS[BISHOP_PAIR].eg, 0);
    EXPECT_GT(gain("r1b1k2r/pppp1ppp/2n5/8/8/8/PPPP1PPP/RNB1KB1R w KQkq - 0 1"), 0);
    EXPECT_LT(gain("r1b1k2r/pppp1ppp/2n5/8/8/8/PPPP1PPP/RNB1KB1R b KQkq - 0 1"), 0);
    EXPECT_EQ(gain("r1b1kb1r/pppp1ppp/8/8/8/8/PPPP1PPP/RNB1KB1R w KQkq - 0 1"), 0);
}

struct ending {
    const char *fen;
    int most;  // |value| at most
    int least; // and at least
};

TEST(Evaluation, EndingsDrawnOnMaterialAreScaledTowardsNothing) {
    const ending ENDINGS[] = {
        {"8/8/4k3/8/8/3BK3/8/8 w - - 0 1", 5, 0},         // KBK
        {"8/8/4k3/8/8/3NK3/8/8 b - - 0 1", 5, 0},         // KNK, the weak side to move
        {"8/8/4k3/2n5/8/3RK3/8/8 w - - 0 1", 80, 0},      // KRKN: a quarter of it
        {"8/8/4k3/8/8/3RK3/8/8 w - - 0 1", 10000, 400},   // KRK is won: not scaled
        {"8/8/4k3/8/4P3/3BK3/8/8 w - - 0 1", 10000, 150}, // and so is a bishop with a pawn
    };
    for (const ending &e : ENDINGS) {
        const int v = std::abs(valueOf(e.fen));
        EXPECT_LE(v, e.most) << e.fen;
        EXPECT_GE(v, e.least) << e.fen;
    }
}

TEST(Evaluation, WinDrawLossChancesAddUpAndFollowTheValue) {
    int lastWin = -1, lastLoss = 1001;
    for (int v = -1500; v <= 1500; v += 50) {
        const wdlChances c = wdlOf(v, PHASE_MAX / 2);
        EXPECT_EQ(c.win + c.draw + c.loss, 1000);
        EXPECT_GE(c.draw, 0);
        EXPECT_GE(c.win, lastWin);
        EXPECT_LE(c.loss, lastLoss);
        lastWin = c.win;
        lastLoss = c.loss;
    }
    EXPECT_GT(wdlOf(1500, 0).win, 900);
    EXPECT_GT(wdlOf(-1500, PHASE_MAX).loss, 900);
}

struct quietCase {
    const char *fen;
    bool quiet;
};

TEST(CaptureSearch, TellsQuietPositionsFromExchangesAndChecks) {
    const quietCase CASES[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"rnb1kbnr/pppp1ppp/8/4p3/3q4/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 1", true}, // the queen is not attacked
        {"rnb1kbnr/pppp1ppp/8/4p3/3q4/4P3/PPPP2PP/RNBQKBNR w KQkq - 0 1", false}, // e3 takes the queen
        {"4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", false},                             // a free pawn
        {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", false},                               // in check
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", false},                               // a promotion
        {"4k3/2p5/1p6/8/8/8/8/1R2K3 w - - 0 1", true}, // the rook would take a defended pawn: not tried
    };
    for (const quietCase &c : CASES) {
        searchPosition pos;
        bool white = true;
        ASSERT_TRUE(loadFen(c.fen, pos, white)) << c.fen;
        const searchPosition before = pos;
        EXPECT_EQ(isQuietPosition(pos, white), c.quiet) << c.fen;
        searchPosition searched = pos;
        const int value = captureSearch(searched, white, -1'000'000, 1'000'000);
        EXPECT_GE(value, evaluate(pos, white)) << c.fen; // standing pat is allowed
        EXPECT_EQ(memcmp(searched.pieceOn, before.pieceOn, sizeof before.pieceOn), 0) << "left as found";
        EXPECT_EQ(searched.positionKey(), before.positionKey());
    }
}

} // namespace
