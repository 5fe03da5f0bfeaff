// The game search against its references: under Exact, the full-width
// search's root value and set of best moves at every completed depth; by
// default with its pruning and draws switched off, a plain full-width
// search with the same capture search at the horizon. Positions: set-ups
// with mates for both sides, stalemates, promotions, castling and en
// passant, and positions reached from them by random play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "chessboard.h"
#include "gamekey.h"
#include "gamereference.h"
#include "gamesearch.h"
#include "legalmoves.h"
#include "perft.h"
#include "searchparameters.h"

namespace {

// Set-ups for what the rules make special.
const char *const SETUPS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", // castling both ways, pins
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",                                 // castling through attacks
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",                            // en passant into check
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",        // en passant available
    "8/P1k5/8/8/8/8/5Kp1/8 w - - 0 1",                                      // promotions both sides
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                              // promotions with captures
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",                                 // back-rank mate in one
    "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",                                 // the same for Black
    "7k/8/6QK/8/8/8/8/8 w - - 0 1",                                         // mate or stalemate
    "k7/8/1Q6/8/8/8/8/7K w - - 0 1",                                        // stalemate at once
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                       // Black is stalemated
    "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1",                                    // smothered mate
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",  // scholar's mate
    "2kr3r/ppp2ppp/8/8/1n6/2N5/PPP2PPP/2KR3R w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/3k4/8/8/2R5/4K3 w - - 0 1", // rook against bare king
    "rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N1P3/PP3PPP/R2QKBNR w KQ - 1 6",
    "3rqbk1/pp3r1p/3p1p2/2pRnPp1/4P3/2N3BP/PP2Q1P1/5R1K w - - 8 23",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnb2k1r/pp1Pbppp/2p5/q7/2B5/8/PPPQNnPP/RNB1K2R w KQ - 3 9",
    "r4rk1/pp3ppp/8/3q4/8/1B6/PPP2PPP/R2Q1RK1 w - - 0 1",
    "8/8/1k6/8/8/8/6Q1/4K3 w - - 0 1",
    "6k1/6p1/7p/8/8/7P/r5PK/1R6 b - - 0 1",
};

// A small linear congruential generator: the same walk on every machine.
struct walk {
    uint64_t state;
    unsigned next(unsigned n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

std::vector<std::string> legalMoveTexts(chessBoard &b) {
    std::vector<std::string> moves;
    forEachLegalMove(b, (b.m_nTurn & 1) == 0, [&](chessMove m) { moves.emplace_back(b.moveText(m, false)); });
    return moves;
}

bool playText(chessBoard &b, const std::string &text) {
    const int s = squareNamed(text[0], text[1]), d = squareNamed(text[2], text[3]);
    chessPiece *p = b.m_board[s];
    if (!p) return false;
    int out[MAX_GEN_MOVES];
    const int n = p->generateMoves(b.m_board, out, b.m_nPly);
    for (int i = 0; i < n; ++i) {
        if ((out[i] & GEN_SQUARE_MASK) != d) continue;
        chessMove move = makeMove(out[i], s);
        bool kingTaken = false;
        if (b.forwardMove(move, kingTaken) < 0) return false;
        b.setTurn(b.m_nTurn + 1);
        return true;
    }
    return false;
}

// The set-ups, and positions random play reaches from them (captures
// taken more often than chance would, so material changes and kings get
// exposed), as FENs.
std::vector<std::string> positions(int perSetup, int plies) {
    std::vector<std::string> fens;
    walk rng{12345};
    for (const char *setup : SETUPS) {
        fens.emplace_back(setup);
        for (int w = 0; w < perSetup; ++w) {
            chessBoard b;
            b.setLog(nullptr);
            b.setFen(setup);
            for (int ply = 0; ply < plies; ++ply) {
                const std::vector<std::string> moves = legalMoveTexts(b);
                if (moves.empty()) break;
                std::vector<std::string> captures;
                for (const std::string &m : moves)
                    if (b.m_board[squareNamed(m[2], m[3])] != nullptr) captures.push_back(m);
                const std::vector<std::string> &from = !captures.empty() && rng.next(2) == 0 ? captures : moves;
                if (!playText(b, from[rng.next(static_cast<unsigned>(from.size()))])) break;
            }
            fens.push_back(b.getFen());
        }
    }
    return fens;
}

std::set<std::string> textsOf(const chessBoard &b, const std::vector<chessMove> &moves) {
    std::set<std::string> texts;
    for (chessMove m : moves) texts.insert(b.moveText(m, false));
    return texts;
}

// The full-width search's root value and best moves at this depth, with
// the mate-aware valuation of the play modes.
struct fullWidth {
    bool hasMove = false;
    int value = 0;
    std::set<std::string> best;
};

fullWidth fullWidthAt(chessBoard &b, unsigned depth) {
    fullWidth result;
    searchParameters parameters;
    parameters.scoring = valuation::mateAware;
    b.setMaxDepth(depth);
    b.setSeed(1);
    b.searchRoot(parameters, nullptr);
    if (b.m_bNoMove) return result;
    result.hasMove = true;
    result.value = b.m_nPvValue;
    // The table holds the best lines; when all of them tie, each root
    // move is searched on its own.
    bool complete = false;
    for (unsigned i = 0; i < b.m_nBestLines; ++i) {
        const bestLine &e = *b.m_bestLines[i];
        if (e.length == 0 || e.score < result.value) {
            complete = true;
            break;
        }
        result.best.insert(b.moveText(e.moves[0], false));
    }
    if (!complete) {
        result.best.clear();
        std::vector<chessMove> moves;
        forEachLegalMove(b, (b.m_nTurn & 1) == 0, [&](chessMove m) { moves.push_back(m); });
        for (chessMove m : moves) {
            searchParameters one = parameters;
            one.rootMoves.add(moveSrc(m), moveDst(m));
            b.searchRoot(one, nullptr);
            if (!b.m_bNoMove && b.m_nPvValue == result.value) result.best.insert(b.moveText(m, false));
        }
    }
    return result;
}

void expectExactAgrees(const std::string &fen, unsigned maxDepth) {
    chessBoard board;
    board.setLog(nullptr);
    ASSERT_EQ(board.setFen(fen.c_str()), 1) << fen;
    transpositionTable table(1);
    gameSearch search(table);
    search.seed(7);
    search.setRoot(board);
    gameSearchOptions options;
    options.exact = true;
    for (unsigned depth = 1; depth <= maxDepth; ++depth) {
        const gameDepthResult got = search.searchDepth(depth, options);
        const fullWidth want = fullWidthAt(board, depth);
        ASSERT_EQ(got.hasMove, want.hasMove) << fen << " depth " << depth;
        if (!want.hasMove) continue;
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.value, want.value) << fen << " depth " << depth;
        EXPECT_EQ(textsOf(board, got.bestMoves), want.best) << fen << " depth " << depth;
        EXPECT_TRUE(want.best.count(board.moveText(got.move, false))) << fen << " depth " << depth;
    }
}

TEST(gameSearchExact, ValueAndBestMovesAreTheFullWidthSearchsAtEveryDepth) {
    for (const std::string &fen : positions(8, 14)) {
        SCOPED_TRACE(fen);
        expectExactAgrees(fen, 3);
    }
}

TEST(gameSearchDeep, ExactAgreesWithTheFullWidthSearchDeeper) {
    for (const std::string &fen : positions(2, 9)) {
        SCOPED_TRACE(fen);
        expectExactAgrees(fen, 5);
    }
}

TEST(gameSearchExact, TiesGoToTheFirstBestMoveNineTimesInTen) {
    // Black to move: every king move keeps the material as it is.
    chessBoard board;
    board.setLog(nullptr);
    ASSERT_EQ(board.setFen("8/8/8/4k3/8/8/8/R3K3 b - - 0 1"), 1);
    transpositionTable table(1);
    gameSearchOptions options;
    options.exact = true;
    constexpr int SEEDS = 400;
    int first = 0;
    for (int seed = 0; seed < SEEDS; ++seed) {
        gameSearch search(table);
        search.seed(static_cast<unsigned>(seed));
        search.setRoot(board);
        const gameDepthResult r = search.searchDepth(2, options);
        ASSERT_GE(r.bestMoves.size(), 3u);
        // Listed in the generator's order.
        std::vector<chessMove> inOrder;
        for (chessMove m : search.rootMoves())
            if (std::find(r.bestMoves.begin(), r.bestMoves.end(), m) != r.bestMoves.end()) inOrder.push_back(m);
        ASSERT_EQ(inOrder, r.bestMoves);
        ASSERT_NE(std::find(r.bestMoves.begin(), r.bestMoves.end(), r.move), r.bestMoves.end());
        first += r.move == r.bestMoves.front();
    }
    // The first stays unless one of the later ties wins its one-in-ten
    // draw: with k later ties, (0.9)^k of the time.
    EXPECT_GT(first, SEEDS * 40 / 100);
    EXPECT_LT(first, SEEDS * 95 / 100);
}

// By default, with null moves, reductions and draws off: the plain search
// with the same capture search after the last ply. Its trees grow fast
// with captures: a position it cannot search within this many moves made
// is left out at that depth.
constexpr long long REFERENCE_POSITIONS = 1'500'000;

void expectPlainAgrees(const std::string &fen, unsigned maxDepth) {
    chessBoard board;
    board.setLog(nullptr);
    ASSERT_EQ(board.setFen(fen.c_str()), 1);
    transpositionTable table(1);
    gameSearch search(table);
    search.setRoot(board);
    gameSearchOptions options;
    options.selective = false;
    options.draws = false;
    options.allBest = true;
    for (unsigned depth = 1; depth <= maxDepth; ++depth) {
        const gameDepthResult got = search.searchDepth(depth, options);
        const gameReferenceResult want = searchGameReference(board, depth, REFERENCE_POSITIONS);
        if (!want.complete) break; // too large for the plain search
        ASSERT_EQ(got.hasMove, want.hasMove) << "depth " << depth;
        if (!want.hasMove) continue;
        EXPECT_EQ(got.value, want.value) << "depth " << depth;
        EXPECT_EQ(textsOf(board, got.bestMoves), textsOf(board, want.bestMoves)) << "depth " << depth;
    }
}

TEST(gameSearchQuiescence, ValueAndBestMovesAreThePlainSearchsWithTheSameCaptureSearch) {
    for (const std::string &fen : positions(3, 12)) {
        SCOPED_TRACE(fen);
        expectPlainAgrees(fen, 2);
    }
}

TEST(gameSearchDeep, QuiescenceAgreesWithThePlainSearchDeeper) {
    for (const std::string &fen : positions(1, 10)) {
        SCOPED_TRACE(fen);
        expectPlainAgrees(fen, 3);
    }
}

} // namespace

namespace {

// The game's positions count inside the search: a move back to one of
// them draws, which the side down a queen takes.
TEST(gameSearchDraws, AMoveThatRepeatsAPositionOfTheGameIsADraw) {
    chessBoard board;
    board.setLog(nullptr);
    ASSERT_EQ(board.setFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 1);
    std::vector<uint64_t> earlier;
    for (const char *move : {"g1f3", "g8f6", "f3g1"}) {
        earlier.push_back(gameKeyOf(board, (board.m_nTurn & 1) == 0));
        ASSERT_TRUE(playText(board, move)) << move;
    }
    transpositionTable table(1);
    for (const bool draws : {true, false}) {
        SCOPED_TRACE(draws);
        gameSearch search(table);
        table.clear();
        search.setRoot(board, earlier);
        gameSearchOptions options;
        options.draws = draws;
        const gameDepthResult r = search.searchDepth(3, options);
        ASSERT_TRUE(r.hasMove);
        // The draw is worth 0; any other line keeps Black a queen down.
        constexpr int QUEEN = QUEEN_VALUE * CENTIPAWNS;
        if (draws) {
            EXPECT_STREQ(board.moveText(r.move, false), "f6g8");
            EXPECT_EQ(r.value, 0);
        } else {
            EXPECT_LE(r.value, -QUEEN / 2);
        }
    }
}

} // namespace

namespace {

// Won endings are won: king and queen, or king and rook, against the bare
// king, each side played by the game search at a fixed depth, end in mate
// well inside fifty moves.
TEST(gameSearchDeep, TheBareKingIsMatedWellInsideFiftyMoves) {
    constexpr int MOST_PLIES = 80;
    const char *const endings[] = {
        "8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "8/8/2k5/8/8/8/8/6RK w - - 0 1",  "k7/8/8/8/4K3/8/8/7R w - - 0 1",
        "8/8/8/4k3/8/8/8/3QK3 w - - 0 1", "7k/8/8/8/8/8/8/1Q2K3 w - - 0 1",
    };
    for (const char *fen : endings) {
        SCOPED_TRACE(fen);
        chessBoard board;
        board.setLog(nullptr);
        ASSERT_EQ(board.setFen(fen), 1);
        transpositionTable table(4);
        std::vector<uint64_t> earlier;
        int plies = 0;
        for (; plies < MOST_PLIES; ++plies) {
            const bool white = (board.m_nTurn & 1) == 0;
            gameSearch search(table);
            search.setRoot(board, earlier);
            gameDepthResult r;
            for (unsigned depth = 1; depth <= 8; ++depth) r = search.searchDepth(depth, gameSearchOptions{});
            if (!r.hasMove) break;
            earlier.push_back(gameKeyOf(board, white));
            ASSERT_TRUE(playText(board, board.moveText(r.move, false)));
        }
        const bool white = (board.m_nTurn & 1) == 0;
        EXPECT_LT(plies, MOST_PLIES);
        EXPECT_FALSE(hasLegalMove(board, white));
        EXPECT_TRUE(board.kingAttacked(white)) << board.getFen();
    }
}

} // namespace
