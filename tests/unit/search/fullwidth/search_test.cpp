// The search, the best-lines table and the think driver: worked examples,
// tie draws, legality by king capture, the report and what think leaves.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "chessboard.h"
#include "enginerandom.h"
#include "search_test_support.h"

namespace {

// Runs searches on real boards and checks what they leave behind. Most tests follow one path:
// setUpSearch loads a FEN and a depth, the test then swaps in its table width, random draws, seed
// or log, and think runs last. Results are read straight from the board: the move text, the
// no-move flag, the count of moves considered and the best-lines table. The two helpers below turn
// that table into maps and lists keyed by move text, so expectations can be written as plain
// moves. Exact expectations depend on ties falling the same way each run, hence the fixed draws.
constexpr const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// The smallest draw that loses a tie: 214748365 * 10 = 2147483650 reaches 2^31 = 2147483648, so k
// is 1 and the earlier of two equal moves stays.
constexpr int NEVER_TAKES_OVER = 214748365;

// The value of every root move, read from a table wide enough for all.
std::map<std::string, int> rootValues(chessBoard &board) {
    // Callers widen the table to WIDE_TABLE first; with the normal eight entries the weaker root
    // moves would be missing from the map. Entries of length 0 hold no move, so they are skipped.
    std::map<std::string, int> values;
    for (unsigned i = 0; i < board.m_nBestLines; ++i) {
        const bestLine &entry = *board.m_bestLines[i];
        if (entry.length > 0) values[board.moveText(entry.moves[0], false)] = entry.score;
    }
    return values;
}

std::vector<std::string> tableMoves(chessBoard &board) {
    std::vector<std::string> moves;
    // An unused entry becomes an empty string instead of being skipped, so index i here is still
    // entry i of the table.
    for (unsigned i = 0; i < board.m_nBestLines; ++i)
        moves.push_back(board.m_bestLines[i]->length ? board.moveText(board.m_bestLines[i]->moves[0], false) : "");
    return moves;
}

struct workedExample {
    const char *name;
    const char *fen;
    unsigned depth;
    const char *chosen;
    // In the first example a1a8 mates, so no further ply adds to its 300, which is the rook's 500
    // less two pawns.
    std::map<std::string, int> special; // root moves with their own value
    int othersValue;                    // every other root move
};

class WorkedExamples : public ::testing::TestWithParam<workedExample> {};

TEST_P(WorkedExamples, ValuesEveryRootMoveAndChoosesTheBest) {
    const workedExample &ex = GetParam();
    chessBoard board;
    setUpSearch(board, ex.fen, ex.depth);
    board.resizeBestLines(WIDE_TABLE);
    board.m_random = fixedDraws::seam(NEVER_TAKES_OVER);
    board.think();
    ASSERT_FALSE(board.m_bNoMove);
    EXPECT_STREQ(board.m_moveText, ex.chosen);
    const std::map<std::string, int> values = rootValues(board);
    // Strictly more moves than the special ones, so that othersValue is put to use at least once.
    ASSERT_GT(values.size(), ex.special.size());
    for (const auto &[move, value] : values) {
        const auto special = ex.special.find(move);
        const int expected = special == ex.special.end() ? ex.othersValue : special->second;
        EXPECT_EQ(value, expected) << move;
    }
    // The loop above looks only at moves the table holds, so a special move that went missing
    // would pass unnoticed without this.
    for (const auto &[move, value] : ex.special) EXPECT_TRUE(values.count(move)) << move << " was not offered";
}

INSTANTIATE_TEST_SUITE_P(
    Search, WorkedExamples,
    ::testing::Values(
        // Mating at once is worth less than a line that keeps taking material.
        workedExample{
            "RookPrefersPawnToMate", "7k/6pp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a7", {{"a1a8", 300}, {"a1a7", 999}}, 899},
        workedExample{"RookTakesKnight", "4k2n/8/8/8/8/8/8/4K2R w - - 0 1", 2, "h1h8", {{"h1h8", 1000}}, 400},
        // The same from Black's side: values are from the mover's view.
        workedExample{"BlackRookTakesKnight", "4k2r/8/8/8/8/8/8/4K2N b - - 0 1", 2, "h8h1", {{"h8h1", 1000}}, 400}),
    [](const auto &c) { return std::string(c.param.name); });

TEST(Search, CountsEveryGeneratedMoveFromTheStart) {
    // The counts add up the full tree with nothing pruned: 20 first moves, then 20 + 400 = 420,
    // then 420 + 8902 = 9322.
    for (const auto &[depth, considered] : {std::pair{1u, 20LL}, {2u, 420LL}, {3u, 9322LL}}) {
        chessBoard board;
        setUpSearch(board, START, depth);
        board.think();
        EXPECT_EQ(board.m_nConsidered, considered) << "depth " << depth;
    }
}

struct tieCase {
    int draw;
    const char *chosen;
};

class TieDraws : public ::testing::TestWithParam<tieCase> {};

// At depth 1 every opening move is worth 0: the draws alone decide.
TEST_P(TieDraws, DecideBetweenEqualMovesAtTheThreshold) {
    chessBoard board;
    setUpSearch(board, START, 1);
    board.m_random = fixedDraws::seam(GetParam().draw);
    board.think();
    EXPECT_STREQ(board.m_moveText, GetParam().chosen);
    // The opening has 20 moves. The first has nothing to tie with, and each of the other 19 equals
    // the best so far and costs one draw.
    EXPECT_EQ(fixedDraws::count, 19) << "one draw per move after the first";
    // The table ignores the draws. The first eight moves fill it, each going in front of its
    // equals, so they stand in reverse order of generation with b1c3 last. The remaining twelve
    // only equal the worst entry and are turned away. The chosen move can therefore be absent, as
    // h2h4 is when the later move wins.
    const std::vector<std::string> expected = {"b2b4", "b2b3", "a2a4", "a2a3", "g1f3", "g1h3", "b1a3", "b1c3"};
    EXPECT_EQ(tableMoves(board), expected);
}

// The middle two draws sit on either side of the threshold: 214748364 * 10 = 2147483640 is still
// below 2^31 and gives k = 0. The draw becomes part of the test name, where googletest accepts
// only letters, digits and underscores, so a negative draw would not work here.
INSTANTIATE_TEST_SUITE_P(Search, TieDraws,
                         ::testing::Values(tieCase{0, "h2h4"}, tieCase{214748364, "h2h4"}, tieCase{214748365, "b1c3"},
                                           tieCase{INT_MAX, "b1c3"}),
                         [](const auto &c) { return "Draw" + std::to_string(c.param.draw); });

// The tie rule k = r * 10 / 2^31 == 0, and the engine generator's shortcut
// that reads it straight off its state, agree on both sides of the edge.
TEST(Search, TieRuleAndItsShortcutAgreeAtTheEdge) {
    for (const auto &[r, later] :
         {std::pair{0, true}, {TIE_TAKEOVER_LIMIT, true}, {TIE_TAKEOVER_LIMIT + 1, false}, {INT_MAX, false}}) {
        EXPECT_EQ(laterMoveWinsTie(r), later) << r;
        // Many generator states yield the same output r. These are the lowest and highest of them,
        // with the bits below OUTPUT_SHIFT all zero and all one, so the shortcut must not let
        // those bits tip the decision.
        const uint64_t low = static_cast<uint64_t>(r) << engineRandom::OUTPUT_SHIFT;
        const uint64_t high = low | ((uint64_t{1} << engineRandom::OUTPUT_SHIFT) - 1);
        for (uint64_t state : {low, high}) {
            EXPECT_EQ(engineRandom::output(state), r);
            EXPECT_EQ(engineRandom::laterMoveWins(state), later) << r;
        }
    }
}

TEST(Search, ChecksRootWithEachDepthFindsNoMove) {
    struct noMoveCase {
        const char *fen;
        bool check;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},                               // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true},                                // mate by the queen
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", true}, // fool's mate
    };
    for (const noMoveCase &c : cases) {
        for (unsigned depth : {1u, 2u, 3u}) {
            chessBoard board;
            setUpSearch(board, c.fen, depth);
            const boardSnapshot before(board);
            // Five bytes, so the terminator is copied too. The marker shows that think leaves the
            // previous move text alone when there is no move.
            std::memcpy(board.m_moveText, "prev", 5);
            board.think();
            EXPECT_TRUE(board.m_bNoMove) << c.fen << " depth " << depth;
            EXPECT_STREQ(board.m_moveText, "prev");
            EXPECT_EQ(boardSnapshot(board), before);
            for (unsigned i = 0; i < board.m_nBestLines; ++i) {
                EXPECT_EQ(board.m_bestLines[i]->score, EMPTY_LINE_SCORE);
                EXPECT_EQ(board.m_bestLines[i]->length, 0u);
            }
            // m_bNoMove is the same for mate and stalemate; only this question tells them apart.
            // An even m_nTurn means White is to move, so the king asked about belongs to the side
            // without a move.
            EXPECT_EQ(board.kingAttacked(board.m_nTurn % 2 == 0), c.check) << c.fen;
        }
    }
}

// At depth 1 no reply is searched, yet a move that exposes the king must
// not be played: here taking the queen with the pinned bishop.
TEST(Search, DepthOneDiscardsMovesThatLeaveTheKingCapturable) {
    chessBoard board;
    setUpSearch(board, "4r2k/8/8/1q6/8/8/4B3/4K3 w - - 0 1", 1);
    board.resizeBestLines(WIDE_TABLE);
    board.think();
    ASSERT_FALSE(board.m_bNoMove);
    const std::map<std::string, int> values = rootValues(board);
    // All four leave a bishop against queen and rook: 300 - 900 - 500 = -1100. They tie and the
    // draws are not fixed here, so the test accepts whichever is chosen.
    const std::map<std::string, int> kingMoves = {{"e1d1", -1100}, {"e1f1", -1100}, {"e1d2", -1100}, {"e1f2", -1100}};
    EXPECT_EQ(values, kingMoves) << "no bishop move is offered";
    EXPECT_TRUE(kingMoves.count(board.m_moveText)) << board.m_moveText;
    // The discarded bishop moves were still generated, and count.
    EXPECT_EQ(board.m_nConsidered, 4 + 8);
}

TEST(Search, InsertBestLineKeepsOrderAndPutsTheLatestOfEqualsFirst) {
    chessBoard board;
    board.setMaxDepth(1);
    // insertBestLine takes its moves from the working line, so ply 0 is filled in first. With a
    // maximum depth of 1 the stored line is one move long.
    auto insert = [&](chessMove move, int score) {
        board.m_line[0] = move;
        board.m_lineScore[0] = score;
        board.insertBestLine(score);
    };
    // Scores rise from 10 to 80, so each insertion goes to the front and the last one, 23 to 15,
    // ends up best.
    for (int k = 0; k < static_cast<int>(board.m_nBestLines); ++k) insert(makeMove(16 + k, 8 + k), 10 * (k + 1));
    // Table: 80 70 ... 10. Equal to the worst: nothing changes.
    insert(makeMove(40, 0), 10);
    EXPECT_EQ(board.m_bestLines[7]->score, 10);
    EXPECT_EQ(board.m_bestLines[7]->moves[0], makeMove(16, 8));
    // Equal to the best: first, and the old worst is gone.
    insert(makeMove(41, 1), 80);
    EXPECT_EQ(board.m_bestLines[0]->moves[0], makeMove(41, 1));
    EXPECT_EQ(board.m_bestLines[1]->moves[0], makeMove(23, 15));
    EXPECT_EQ(board.m_bestLines[7]->score, 20);
    // In between: lands after the better entries and before the worse.
    insert(makeMove(42, 2), 45);
    // The insertion of 45 pushed out the 20, leaving 80 80 70 60 50 45 40 30, so the new move is
    // at index 5.
    int previous = INT_MAX;
    for (unsigned i = 0; i < board.m_nBestLines; ++i) {
        EXPECT_LE(board.m_bestLines[i]->score, previous);
        previous = board.m_bestLines[i]->score;
    }
    EXPECT_EQ(board.m_bestLines[5]->moves[0], makeMove(42, 2));
    EXPECT_EQ(board.m_bestLines[5]->length, 1u);
}

TEST(Think, WritesTheReportInItsExactFormat) {
    chessBoard board;
    setUpSearch(board, "4k2n/8/8/8/8/8/8/4K2R w - - 0 1", 2);
    board.m_random = fixedDraws::seam(NEVER_TAKES_OVER);
    capturedLog log;
    board.setLog(log.file);
    board.think();
    // Each ply shows the material balance after it, and the bracketed value is their sum: 500 +
    // 500 after the capture, 200 + 200 otherwise, rook against knight. The count is 14 first moves
    // plus replies: 13 * 7 where the knight lives and 5 where it is taken, 110 in all.
    EXPECT_EQ(log.text(), "110 moves considered\n"
                          "[ 1000 ]   500 h1h8*   500 e8d7  \n"
                          "[  400 ]   200 h1h7    200 h8g6  \n"
                          "[  400 ]   200 h1h6    200 h8g6  \n"
                          "[  400 ]   200 h1h5    200 h8g6  \n"
                          "[  400 ]   200 h1h4    200 h8g6  \n"
                          "[  400 ]   200 h1h3    200 h8g6  \n"
                          "[  400 ]   200 h1h2    200 h8g6  \n"
                          "[  400 ]   200 h1f1    200 h8g6  \n");
    EXPECT_STREQ(board.m_moveText, "h1h8") << "the stored text carries no capture mark";
}

TEST(Think, ReportShowsEmptyEntriesAndPromotions) {
    chessBoard board;
    setUpSearch(board, "k7/4P3/8/8/8/8/8/K7 w - - 0 1", 1);
    board.m_random = fixedDraws::seam(NEVER_TAKES_OVER);
    capturedLog log;
    board.setLog(log.file);
    board.think();
    // Three king moves and one promotion make four, so the pawn's step counts once, as a queen.
    // The other four of the eight entries stay empty and print the score they hold, with no moves
    // after it.
    EXPECT_EQ(log.text(), "4 moves considered\n"
                          "[  900 ]   900 e7e8q \n"
                          "[  100 ]   100 a1b2  \n"
                          "[  100 ]   100 a1a2  \n"
                          "[  100 ]   100 a1b1  \n"
                          "[-2147483647 ] \n"
                          "[-2147483647 ] \n"
                          "[-2147483647 ] \n"
                          "[-2147483647 ] \n");
    EXPECT_STREQ(board.m_moveText, "e7e8q");
}

TEST(Think, SameSeedGivesTheSameMoveAndReport) {
    auto run = [](unsigned seed) {
        chessBoard board;
        setUpSearch(board, KIWIPETE, 3);
        board.setSeed(seed);
        capturedLog log;
        board.setLog(log.file);
        board.think();
        return log.text() + board.m_moveText;
    };
    const std::string first = run(7);
    EXPECT_EQ(run(7), first);
    // Two empty reports would also be equal, so this makes sure that something was written.
    EXPECT_NE(first.find("moves considered"), std::string::npos);
}

// The search leaves the position as it found it, and think adds exactly
// the move it names.
TEST(Think, LeavesThePositionPlusTheOneMovePlayed) {
    const char *fens[] = {
        START, KIWIPETE,
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",    // en passant on offer
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", // promotions both ways
    };
    for (const char *fen : fens) {
        for (unsigned depth : {1u, 2u, 3u}) {
            chessBoard board;
            setUpSearch(board, fen, depth);
            board.setSeed(1);
            const boardSnapshot before(board);
            bool flag = false;
            // search is called directly here, so the test itself sets the engine's side from the
            // turn and starts at depth 0. The depth must be back at 0 afterwards.
            board.m_bEngineWhite = board.m_nTurn % 2 == 0;
            board.m_nDepth = 0;
            board.search(flag);
            EXPECT_EQ(boardSnapshot(board), before) << fen << " depth " << depth;
            EXPECT_EQ(board.m_nDepth, 0u);

            board.think();
            ASSERT_FALSE(board.m_bNoMove);
            // A second board plays the named move through userMove, which also shows that the text
            // is accepted as input. Comparing FENs covers castling rights, the en passant square
            // and the clocks as well as the pieces.
            chessBoard replay;
            setUpSearch(replay, fen, depth);
            ASSERT_EQ(replay.userMove(board.m_moveText), MOVE_OK) << board.m_moveText;
            EXPECT_EQ(board.getFen(), replay.getFen());
            EXPECT_EQ(board.m_nPly, replay.m_nPly);
        }
    }
}

TEST(Think, SearchesForTheSideGivenByTheTurn) {
    chessBoard board;
    board.newGame();
    board.setLog(nullptr);
    board.setMaxDepth(2);
    board.setTurn(0);
    board.think();
    EXPECT_TRUE(board.m_bEngineWhite);
    const std::string white = board.m_moveText;
    // The second character is the rank the move starts from. White's men still stand on ranks 1
    // and 2, and after one White move Black's are still on 7 and 8, so the rank shows which side
    // was searched.
    EXPECT_TRUE(white[1] == '1' || white[1] == '2') << white;
    board.setTurn(1);
    board.think();
    EXPECT_FALSE(board.m_bEngineWhite);
    const std::string black = board.m_moveText;
    EXPECT_TRUE(black[1] == '7' || black[1] == '8') << black;
}

} // namespace
