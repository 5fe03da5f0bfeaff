// Strength levels through the search driver: the guards over small tables
// of positions at every level and several seeds, and the same seed giving
// the same moves. The moves are judged by the rules (a mate, a mate in one
// allowed), not by a list of expected answers.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gamerecord.h"
#include "legalmoves.h"
#include "searchdriver.h"

namespace {

constexpr int ALL_LEVELS[] = {800, 1000, 1200, 1500, 1800, 2200};
constexpr int GUARDED_LEVELS[] = {1200, 1500, 1800, 2200};
constexpr uint64_t SEEDS[] = {1, 2, 3, 77};
// The guards do not depend on the horizon: the searches stay short.
constexpr unsigned DEPTH = 4;

// A position: a FEN (empty: the start) and the moves played from it.
struct gamePosition {
    const char *fen;
    std::vector<const char *> moves;
};

struct levelSearch {
    chessBoard board;
    gameRecord game{board};
    searchDriver driver{board};

    explicit levelSearch(const gamePosition &p) {
        board.setLog(nullptr);
        if (p.fen[0] == '\0')
            game.newGame();
        else
            EXPECT_TRUE(game.setPosition(p.fen)) << p.fen;
        for (const char *m : p.moves) EXPECT_TRUE(game.playUserMove(m)) << m;
    }
    // The move the level plays, as text.
    std::string play(int elo, uint64_t seed, unsigned depth = DEPTH) {
        searchLimits limits;
        limits.depth = depth;
        limits.levelElo = elo;
        limits.levelSeed = seed;
        limits.recaptureSquare = game.recaptureSquare();
        limits.history = game.repeatablePositions();
        const searchResult result = driver.run(limits);
        EXPECT_FALSE(result.noMove);
        EXPECT_EQ(result.report.lines.empty() ? 0u : result.report.move, result.move);
        return board.moveText(result.move, false);
    }
    bool whiteToMove() const { return game.whiteToMove(); }
};

// The position after the move, on a board of its own.
struct afterMove {
    chessBoard board;
    bool white;
    afterMove(const std::string &fen, bool whiteMoves, const std::string &move) : white(!whiteMoves) {
        board.setLog(nullptr);
        EXPECT_EQ(board.setFen(fen.c_str()), 1) << fen;
        EXPECT_TRUE(playLegalMove(board, whiteMoves, move.c_str())) << move;
    }
    // The side to move now is mated.
    bool mated() { return !hasLegalMove(board, white) && board.kingAttacked(white); }
    // The side to move now mates in one.
    bool matesInOne() {
        bool found = false;
        forEachLegalMove(board, white, [&](chessMove) {
            if (!found && !hasLegalMove(board, !white) && board.kingAttacked(!white)) found = true;
        });
        return found;
    }
};

// Whether the side to move has a move that allows no mate in one.
bool someMoveAvoidsMate(levelSearch &s) {
    const std::string fen = s.board.getFen();
    std::vector<std::string> moves;
    forEachLegalMove(s.board, s.whiteToMove(), [&](chessMove m) { moves.push_back(s.board.moveText(m, false)); });
    for (const std::string &m : moves)
        if (!afterMove(fen, s.whiteToMove(), m).matesInOne()) return true;
    return false;
}

TEST(strengthLevelSearch, NeverGivesTheQueenAwayForNothing) {
    struct queenCase {
        gamePosition position;
        std::set<std::string> hangsTheQueen;
    };
    const std::vector<queenCase> cases = {
        // After 1.e4 d5 the bishop sees g4.
        {{"", {"e2e4", "d7d5"}}, {"d1g4"}},
        // Qxf7+ Kxf7, Qa3 Bxa3, Qf6 gxf6 or Nxf6.
        {{"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 2 3", {}}, {"f3f7", "f3a3", "f3f6"}},
        // Black: Qxf2+ Kxf2, Qh4 g3 wins nothing but Qxe4+ Nxe4 does.
        {{"rnb1kbnr/pppp1ppp/8/4p3/4P2q/2N5/PPPP1PPP/R1BQKBNR b KQkq - 2 3", {}}, {"h4f2", "h4e4", "h4g4"}},
    };
    for (const queenCase &c : cases)
        for (int elo : ALL_LEVELS)
            for (uint64_t seed : SEEDS) {
                levelSearch s(c.position);
                SCOPED_TRACE(s.board.getFen() + " at " + std::to_string(elo) + ", seed " + std::to_string(seed));
                const std::string move = s.play(elo, seed);
                EXPECT_EQ(c.hangsTheQueen.count(move), 0u) << move;
            }
}

TEST(strengthLevelSearch, NeverWalksIntoAMateInOneItCouldStop) {
    const std::vector<gamePosition> cases = {
        // g4 allows Qh4 mate.
        {"", {"f2f3", "e7e5"}},
        // The queen and bishop eye f7: most moves allow Qxf7 mate.
        {"", {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5"}},
        // After 1.e4 f6 2.d4, g5 allows Qh5 mate.
        {"", {"e2e4", "f7f6", "d2d4"}},
    };
    for (const gamePosition &p : cases) {
        levelSearch probe(p);
        ASSERT_TRUE(someMoveAvoidsMate(probe)) << probe.board.getFen();
        for (int elo : ALL_LEVELS)
            for (uint64_t seed : SEEDS) {
                levelSearch s(p);
                const std::string fen = s.board.getFen();
                SCOPED_TRACE(fen + " at " + std::to_string(elo) + ", seed " + std::to_string(seed));
                const std::string move = s.play(elo, seed);
                EXPECT_FALSE(afterMove(fen, s.whiteToMove(), move).matesInOne()) << move;
            }
    }
}

TEST(strengthLevelSearch, FromTheGuardedLevelsUpAMateInOneIsPlayed) {
    const std::vector<gamePosition> cases = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}},
        {"", {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6"}},
        {"", {"f2f3", "e7e5", "g2g4"}},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", {}},
    };
    for (const gamePosition &p : cases)
        for (int elo : GUARDED_LEVELS)
            for (uint64_t seed : SEEDS) {
                levelSearch s(p);
                const std::string fen = s.board.getFen();
                SCOPED_TRACE(fen + " at " + std::to_string(elo) + ", seed " + std::to_string(seed));
                const std::string move = s.play(elo, seed);
                EXPECT_TRUE(afterMove(fen, s.whiteToMove(), move).mated()) << move;
            }
}

TEST(strengthLevelSearch, FromTheGuardedLevelsUpASoundRecaptureIsPlayed) {
    struct recaptureCase {
        gamePosition position;
        const char *square; // where the piece was taken
    };
    const std::vector<recaptureCase> cases = {
        // The bishop takes the knight on c6: b or d pawn takes back.
        {{"", {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6"}}, "c6"},
        // A knight for a knight on d4: the queen takes back.
        {{"", {"e2e4", "e7e5", "g1f3", "b8c6", "d2d4", "e5d4", "f3d4", "c6d4"}}, "d4"},
        // Black's rooks doubled on the d-file: the first taken, the
        // second takes back.
        {{"3r2k1/3r1ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"d1d7"}}, "d7"},
        // A bishop takes a knight on f6 after castling: g-pawn or queen.
        {{"r1bq1rk1/pppp1ppp/2n2n2/2b1p1B1/2B1P3/3P1N2/PPP2PPP/RN1Q1RK1 w - - 0 6", {"g5f6"}}, "f6"},
    };
    for (const recaptureCase &c : cases) {
        {
            levelSearch probe(c.position);
            ASSERT_GE(probe.game.recaptureSquare(), 0) << probe.board.getFen();
        }
        for (int elo : GUARDED_LEVELS)
            for (uint64_t seed : SEEDS) {
                levelSearch s(c.position);
                SCOPED_TRACE(s.board.getFen() + " at " + std::to_string(elo) + ", seed " + std::to_string(seed));
                const std::string move = s.play(elo, seed);
                EXPECT_EQ(move.substr(2, 2), c.square) << move;
            }
    }
}

TEST(strengthLevelSearch, APawnTakenOrNothingTakenIsNoRecapture) {
    struct squareCase {
        gamePosition position;
        int square;
    };
    const std::vector<squareCase> cases = {
        {{"", {}}, -1},
        {{"", {"e2e4"}}, -1},
        // A pawn taken.
        {{"", {"e2e4", "d7d5", "e4d5"}}, -1},
        // A knight taken on d4 (square 27).
        {{"", {"e2e4", "e7e5", "g1f3", "b8c6", "d2d4", "e5d4", "f3d4", "c6d4"}}, 27},
    };
    for (const squareCase &c : cases) {
        levelSearch s(c.position);
        EXPECT_EQ(s.game.recaptureSquare(), c.square) << s.board.getFen();
    }
}

const std::vector<gamePosition> &variedPositions() {
    static const std::vector<gamePosition> positions = {
        {"", {}},
        {"", {"e2e4", "c7c5"}},
        {"", {"d2d4", "g8f6", "c2c4", "e7e6"}},
        {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5", {}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {}},
    };
    return positions;
}

TEST(strengthLevelSearch, TheSameSeedGivesTheSameMoves) {
    for (int elo : {800, 1500}) {
        std::set<std::string> differentMoves;
        for (const gamePosition &p : variedPositions()) {
            std::set<std::string> bySeed;
            for (uint64_t seed : SEEDS) {
                // Each time a fresh search, as a new game would have.
                levelSearch first(p);
                levelSearch second(p);
                const std::string a = first.play(elo, seed, 3);
                const std::string b = second.play(elo, seed, 3);
                EXPECT_EQ(a, b) << first.board.getFen() << " at " << elo << ", seed " << seed;
                bySeed.insert(a);
            }
            if (bySeed.size() > 1) differentMoves.insert(p.fen + std::to_string(p.moves.size()));
        }
        // The seeds make different games: some position is played
        // differently by some seed.
        EXPECT_FALSE(differentMoves.empty()) << elo;
    }
}

TEST(strengthLevelSearch, ALevelStaysWithinItsHorizon) {
    for (int elo : {800, 1500}) {
        const levelParameters level = levelFor(elo);
        levelSearch s(variedPositions()[3]);
        searchLimits limits;
        limits.infinite = true; // as deep as it goes: the level's horizon
        limits.levelElo = elo;
        limits.levelSeed = 5;
        const searchResult result = s.driver.run(limits);
        EXPECT_EQ(result.end, searchEnd::COMPLETED);
        EXPECT_LE(result.depth, level.maxDepth);
        // No depth starts past the node cap: the last one may end beyond.
        EXPECT_TRUE(result.depth == level.maxDepth || result.nodes >= level.maxNodes) << result.nodes;
    }
}

TEST(strengthLevelTime, AHarderChoiceTakesMoreOfTheShareNeverMoreThanItsTarget) {
    clockLimits clock;
    clock.remaining = 60;
    clock.increment = 1;
    const moveBudget budget = budgetFor(clock);
    ASSERT_TRUE(budget.timed);
    struct timeCase {
        int legalMoves;
        int closeMoves;
    };
    // From easy to hard.
    const std::vector<timeCase> cases = {{1, 1}, {2, 1}, {20, 1}, {40, 1}, {40, 2}, {40, 4}, {40, 5}, {60, 30}};
    double previous = 0;
    for (const timeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.legalMoves) + " moves, " + std::to_string(c.closeMoves) + " close");
        const double seconds = levelThinkSeconds(budget, c.legalMoves, c.closeMoves);
        EXPECT_GE(seconds, previous);
        EXPECT_GE(seconds, 0.1 * budget.target - 1e-9);
        EXPECT_LE(seconds, budget.target + 1e-9);
        previous = seconds;
    }
    EXPECT_EQ(previous, budget.target);
    EXPECT_EQ(levelThinkSeconds(moveBudget{}, 30, 3), 0);
}

TEST(strengthLevelTime, ALevelOnTheClockTakesItsShareAndStopsAtOnce) {
    constexpr int ELO = 800;
    clockLimits clock;
    clock.perMove = 1.5;
    // Waits out its share of the move's time, though its search is short.
    {
        levelSearch s(variedPositions()[3]);
        searchLimits limits;
        limits.clock = clock;
        limits.levelElo = ELO;
        limits.levelSeed = 3;
        const searchResult result = s.driver.run(limits);
        EXPECT_EQ(result.end, searchEnd::COMPLETED);
        EXPECT_LE(result.depth, levelFor(ELO).maxDepth);
        EXPECT_GE(result.seconds, 0.3 * result.budget.target);
        EXPECT_LE(result.seconds, result.budget.hard);
    }
    // A stop during the wait: the move at once.
    {
        levelSearch s(variedPositions()[3]);
        searchLimits limits;
        limits.clock = clock;
        limits.levelElo = ELO;
        limits.levelSeed = 3;
        searchResult result;
        std::thread searching([&] { result = s.driver.run(limits); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s.driver.stop(stopKind::MOVE_NOW);
        searching.join();
        EXPECT_NE(result.move, 0u);
        EXPECT_LT(result.seconds, 0.25 * result.budget.target);
    }
}

} // namespace
