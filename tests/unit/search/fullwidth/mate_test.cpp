// The mate-aware valuation: mates for either side found at the depths that
// see them, the shortest mate taken and the longest defence, stalemate
// avoided; its values read back as mates; and the material valuation's
// choices in the same positions as they always were.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chessboard.h"
#include "legalmoves.h"
#include "matescore.h"
#include "perft.h"
#include "search_test_support.h"
#include "searchparameters.h"

namespace {

constexpr unsigned SEED = 1;

const char *const BACK_RANK = "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1";
const char *const PROMOTION = "7k/4P3/6K1/8/8/8/8/8 w - - 0 1";
const char *const SMOTHERED = "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1";
// Qxh5 wins the knight and stalemates; Qf1 and Qh1 mate.
const char *const STALEMATE_TRAP = "8/8/8/7n/8/7Q/p1K5/k7 w - - 0 1";
// Rh8 mates; Rxa1 wins the rook and no mate.
const char *const CAPTURE_OR_MATE = "k7/8/1K6/8/8/8/8/r6R w - - 0 1";
const char *const ROOK_MATE_WHITE = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
const char *const ROOK_MATE_BLACK = "7r/8/8/8/8/2k5/8/K7 b - - 0 1";
// Kh8 is mated at once, Kf8 a move later.
const char *const LONGER_DEFENCE = "6k1/8/6K1/8/8/8/8/R7 b - - 0 1";
// g4 allows Qh4 mate.
const char *const FOOLS_MATE = "rnbqkbnr/pppp1ppp/4p3/8/5P2/8/PPPPP1PP/RNBQKBNR w KQkq - 0 2";

bool whiteToMove(const chessBoard &board) { return (static_cast<unsigned>(board.m_nTurn) & 1u) == 0; }

// Whether the side to move, white or not, can force mate within `moves`
// of its own moves, by the full rules (an oracle independent of the search).
bool forcesMate(chessBoard &board, bool white, int moves);

bool mated(chessBoard &board, bool white) { return !hasLegalMove(board, white) && board.kingAttacked(white); }

// After a move of the other side: is every reply of `white` met by a mate
// within `moves` moves? Mated now counts; stalemate does not.
bool cannotEscape(chessBoard &board, bool white, int moves) {
    if (mated(board, white)) return true;
    if (moves == 0 || !hasLegalMove(board, white)) return false;
    bool escapes = false;
    forEachLegalMove(board, white, [&](chessMove) {
        if (!escapes && !forcesMate(board, !white, moves)) escapes = true;
    });
    return !escapes;
}

bool forcesMate(chessBoard &board, bool white, int moves) {
    if (moves == 0) return false;
    bool found = false;
    forEachLegalMove(board, white, [&](chessMove) {
        if (!found && cannotEscape(board, !white, moves - 1)) found = true;
    });
    return found;
}

// What a search of the position chose, and every root move's value.
struct rootSearch {
    std::string move;
    chessMove word = 0;
    int plies = 0; // the chosen line read as a mate
    std::map<std::string, int> rootValues;
};

rootSearch searchRoot(chessBoard &board, const char *fen, unsigned depth, valuation scoring = valuation::mateAware) {
    setUpSearch(board, fen, depth);
    board.resizeBestLines(WIDE_TABLE);
    board.setSeed(SEED);
    searchParameters parameters;
    parameters.scoring = scoring;
    rootSearch result;
    result.word = static_cast<chessMove>(board.searchRoot(parameters, nullptr));
    result.move = board.m_bNoMove ? "none" : board.moveText(result.word, false);
    result.plies = matePlies(board.m_nPvValue, board.m_nPvLength);
    for (unsigned i = 0; i < board.m_nBestLines; ++i) {
        const bestLine &entry = *board.m_bestLines[i];
        if (entry.length > 0) result.rootValues[board.moveText(entry.moves[0], false)] = entry.score;
    }
    return result;
}

struct mateCase {
    const char *fen;
    unsigned depth;
    const char *move; // the move chosen; "" where several mate alike
    int plies;        // its line read as a mate (matePlies), 0: none seen
    const char *probe = nullptr;
    int probePlies = 0; // another root move's value read as a mate
};

// A mate delivered at ply p (the mated side to move there) is seen from
// depth p + 1: the last ply tests the legality of a side in check. Mates
// in one from depth 2, being mated in one from depth 3, mates in two from
// depth 4, being mated in two from depth 5.
const mateCase MATES[] = {
    {BACK_RANK, 2, "d8d1", 1},
    {BACK_RANK, 3, "d8d1", 1},
    {BACK_RANK, 4, "d8d1", 1},
    {BACK_RANK, 5, "d8d1", 1},
    {PROMOTION, 2, "e7e8q", 1},
    {PROMOTION, 3, "e7e8q", 1},
    {PROMOTION, 4, "e7e8q", 1},
    {PROMOTION, 5, "e7e8q", 1},
    {SMOTHERED, 2, "g5f7", 1},
    {SMOTHERED, 5, "g5f7", 1},
    {STALEMATE_TRAP, 2, "", 1, "h3h5", 0},
    {STALEMATE_TRAP, 3, "", 1, "h3h5", 0},
    {STALEMATE_TRAP, 5, "", 1, "h3h5", 0},
    {CAPTURE_OR_MATE, 2, "h1h8", 1, "h1a1", 0},
    {CAPTURE_OR_MATE, 3, "h1h8", 1, "h1a1", 0},
    {CAPTURE_OR_MATE, 4, "h1h8", 1, "h1a1", 0},
    {CAPTURE_OR_MATE, 5, "h1h8", 1, "h1a1", 0},
    {ROOK_MATE_WHITE, 3, "", 0},
    {ROOK_MATE_WHITE, 4, "", 3},
    {ROOK_MATE_WHITE, 5, "", 3},
    {ROOK_MATE_BLACK, 3, "", 0},
    {ROOK_MATE_BLACK, 4, "", 3},
    {ROOK_MATE_BLACK, 5, "", 3},
    {LONGER_DEFENCE, 2, "", 0, "g8h8", 0},
    {LONGER_DEFENCE, 3, "g8f8", 0, "g8h8", -2},
    {LONGER_DEFENCE, 4, "g8f8", 0, "g8h8", -2},
    {LONGER_DEFENCE, 5, "g8f8", -4, "g8h8", -2},
    {FOOLS_MATE, 2, "", 0, "g2g4", 0},
    {FOOLS_MATE, 3, "", 0, "g2g4", -2},
    {FOOLS_MATE, 4, "", 0, "g2g4", -2},
};

class MateTable : public ::testing::TestWithParam<mateCase> {};

TEST_P(MateTable, FindsTheMatesItsDepthSees) {
    const mateCase &c = GetParam();
    chessBoard board;
    const rootSearch found = searchRoot(board, c.fen, c.depth);
    ASSERT_FALSE(board.m_bNoMove);
    if (*c.move) {
        EXPECT_EQ(found.move, c.move);
    }
    EXPECT_EQ(found.plies, c.plies) << found.move;
    if (c.probe) {
        ASSERT_EQ(found.rootValues.count(c.probe), 1u) << c.probe;
        EXPECT_EQ(matePlies(found.rootValues.at(c.probe), c.depth), c.probePlies) << c.probe;
    }
    // The oracle: a mate in n moves is forced and none is shorter; being
    // mated in n, the opponent forces it and no move holds out longer
    // within the depth. Stalemate never counts as a mate.
    const bool white = whiteToMove(board);
    const int moves = mateMoves(c.plies);
    if (c.plies > 0) {
        EXPECT_FALSE(forcesMate(board, white, moves - 1)) << "a shorter mate exists";
        bool kingTaken = false;
        chessMove word = found.word;
        ASSERT_EQ(board.forwardMove(word, kingTaken), MOVE_OK);
        EXPECT_TRUE(cannotEscape(board, !white, moves - 1)) << found.move << " does not force mate";
    } else if (c.plies < 0) {
        bool kingTaken = false;
        chessMove word = found.word;
        ASSERT_EQ(board.forwardMove(word, kingTaken), MOVE_OK);
        EXPECT_TRUE(forcesMate(board, !white, -moves)) << found.move;
        EXPECT_FALSE(forcesMate(board, !white, -moves - 1)) << found.move << " is not the longest defence";
    }
}

INSTANTIATE_TEST_SUITE_P(Search, MateTable, ::testing::ValuesIn(MATES));

// A stalemated side is worth 0 in both valuations: Qxh5 scores its
// material once (800) and nothing after it.
TEST(MateValuation, StalemateIsWorthNothingInBothValuations) {
    for (valuation scoring : {valuation::material, valuation::mateAware}) {
        chessBoard board;
        const rootSearch found = searchRoot(board, STALEMATE_TRAP, 3, scoring);
        ASSERT_EQ(found.rootValues.count("h3h5"), 1u);
        EXPECT_EQ(found.rootValues.at("h3h5"), 800);
    }
}

// The material valuation, the default protocol mode's, console's,
// self-play's and the tools', chooses as it always did in these positions:
// it misses the mates, takes the stalemating knight and the rook.
struct materialCase {
    const char *fen;
    unsigned depth;
    const char *move;
    long long considered;
};

const materialCase MATERIAL[] = {
    {BACK_RANK, 2, "g7g5", 180},          {BACK_RANK, 3, "d8d2", 3377},          {BACK_RANK, 4, "d8d2", 28926},
    {BACK_RANK, 5, "h7h6", 541313},       {PROMOTION, 3, "g6h6", 286},           {PROMOTION, 5, "g6f6", 24324},
    {SMOTHERED, 2, "g1f2", 115},          {STALEMATE_TRAP, 2, "h3h5", 179},      {STALEMATE_TRAP, 4, "h3g4", 42434},
    {CAPTURE_OR_MATE, 3, "h1a1", 6643},   {CAPTURE_OR_MATE, 5, "h1a1", 2050050}, {ROOK_MATE_WHITE, 4, "c6d7", 9840},
    {ROOK_MATE_BLACK, 5, "h8c8", 183406}, {LONGER_DEFENCE, 5, "g8f8", 91120},    {FOOLS_MATE, 4, "c2c3", 423701},
};

class MaterialTable : public ::testing::TestWithParam<materialCase> {};

TEST_P(MaterialTable, ChoosesAsBefore) {
    const materialCase &c = GetParam();
    chessBoard board;
    setUpSearch(board, c.fen, c.depth);
    board.setSeed(SEED);
    board.think();
    EXPECT_STREQ(board.m_moveText, c.move);
    EXPECT_EQ(board.m_nConsidered, c.considered);
}

INSTANTIATE_TEST_SUITE_P(Search, MaterialTable, ::testing::ValuesIn(MATERIAL));

// Every mate value reads back as its ply at every depth, whatever material
// sum the line adds before it; the largest material sum reads as no mate;
// and a sooner mate outranks a later one however the material differs.
TEST(MateScore, ReadsBackExactlyAndRanksSoonerMatesFirst) {
    for (unsigned depth = 2; depth <= MAX_DEPTH; ++depth) {
        EXPECT_EQ(matePlies(MAX_MATERIAL_SUM, depth), 0);
        EXPECT_EQ(matePlies(-MAX_MATERIAL_SUM, depth), 0);
        for (unsigned ply = 1; ply < depth; ++ply) {
            const int material = static_cast<int>(ply) * MAX_STATIC_SCORE;
            for (int sum : {-material, 0, material}) {
                EXPECT_EQ(matePlies(mateValue(depth - ply, false) + sum, depth), static_cast<int>(ply));
                EXPECT_EQ(matePlies(mateValue(depth - ply, true) + sum, depth), -static_cast<int>(ply));
            }
            if (ply + 1 < depth) {
                const int sooner = mateValue(depth - ply, false) - material;
                const int later = mateValue(depth - ply - 1, false) + (static_cast<int>(ply) + 1) * MAX_STATIC_SCORE;
                EXPECT_GT(sooner, later) << "depth " << depth << " ply " << ply;
            }
        }
    }
    EXPECT_EQ(mateMoves(1), 1);
    EXPECT_EQ(mateMoves(3), 2);
    EXPECT_EQ(mateMoves(-2), -1);
    EXPECT_EQ(mateMoves(-4), -2);
}

} // namespace
