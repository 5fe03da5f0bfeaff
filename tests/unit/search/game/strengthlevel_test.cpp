// Strength levels: the table of a level, the noise and the choice among
// the root moves with its hard guards, on hand-made candidate lists.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "strengthlevel.h"

namespace {

constexpr int LEVELS[] = {800, 1000, 1200, 1350, 1500, 1800, 2000, 2200};
// Uniform numbers spread over [0, 1), the ends included.
constexpr double DRAWS[] = {0.0, 0.05, 0.2, 0.37, 0.5, 0.66, 0.8, 0.93, 0.999999};

TEST(strengthLevel, TheHorizonGrowsAndTheNoiseAndLossShrinkWithTheLevel) {
    levelParameters previous = levelFor(MIN_LEVEL_ELO);
    for (int elo = MIN_LEVEL_ELO + 50; elo <= MAX_LEVEL_ELO; elo += 50) {
        SCOPED_TRACE(elo);
        const levelParameters level = levelFor(elo);
        EXPECT_EQ(level.elo, elo);
        EXPECT_GE(level.maxDepth, previous.maxDepth);
        EXPECT_GT(level.maxNodes, previous.maxNodes);
        EXPECT_LE(level.noise, previous.noise);
        EXPECT_LE(level.maxLoss, previous.maxLoss);
        EXPECT_LE(level.temperature, previous.temperature);
        // A queen hanging and a mate in one against show in the values.
        EXPECT_GE(level.maxDepth, 3u);
        EXPECT_LT(level.maxLoss, QUEEN_LOSS);
        EXPECT_EQ(level.guards, elo >= GUARD_FROM_ELO);
        previous = level;
    }
    // Out of the range: its ends.
    EXPECT_EQ(levelFor(100).elo, MIN_LEVEL_ELO);
    EXPECT_EQ(levelFor(9999).elo, MAX_LEVEL_ELO);
    EXPECT_EQ(levelFor(9999).maxNodes, levelFor(MAX_LEVEL_ELO).maxNodes);
}

TEST(strengthLevel, NoiseIsAFunctionOfSeedAndKeyWithinItsAmplitude) {
    constexpr int AMPLITUDE = 80;
    std::set<int> seen;
    for (uint64_t key = 1; key < 2000; ++key) {
        const int n = levelNoise(42, key * 0x9E3779B97F4A7C15ull, AMPLITUDE);
        ASSERT_GE(n, -AMPLITUDE);
        ASSERT_LE(n, AMPLITUDE);
        EXPECT_EQ(n, levelNoise(42, key * 0x9E3779B97F4A7C15ull, AMPLITUDE));
        seen.insert(n);
    }
    // Spread over the range, both signs, not a few values.
    EXPECT_GT(seen.size(), 100u);
    EXPECT_LT(*seen.begin(), -AMPLITUDE / 2);
    EXPECT_GT(*seen.rbegin(), AMPLITUDE / 2);
    // Another game misjudges other positions.
    int differ = 0;
    for (uint64_t key = 1; key < 100; ++key) differ += levelNoise(42, key, AMPLITUDE) != levelNoise(43, key, AMPLITUDE);
    EXPECT_GT(differ, 90);
    EXPECT_EQ(levelNoise(42, 7, 0), 0);
}

TEST(strengthLevel, TheDrawIsUniformPerGameAndPosition) {
    double sum = 0;
    constexpr int COUNT = 4000;
    for (uint64_t key = 0; key < COUNT; ++key) {
        const double d = levelDraw(99, key);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        EXPECT_EQ(d, levelDraw(99, key));
        sum += d;
    }
    EXPECT_NEAR(sum / COUNT, 0.5, 0.03);
    EXPECT_NE(levelDraw(1, 5), levelDraw(2, 5));
    EXPECT_NE(freshLevelSeed(), 0u);
}

// Moves by number (any distinct words serve here).
levelCandidate move(chessMove m, int value) {
    levelCandidate c;
    c.move = m;
    c.value = value;
    return c;
}

struct guardCase {
    const char *what;
    std::vector<levelCandidate> candidates;
    // The moves that may be chosen; for guarded levels only when
    // fromGuardsOnly.
    std::set<chessMove> allowed;
    bool fromGuardsOnly;
};

std::vector<guardCase> guardCases() {
    std::vector<guardCase> cases;
    {
        // 1 gives the queen away; the others keep it.
        std::vector<levelCandidate> c = {move(1, -880), move(2, 40), move(3, 10), move(4, -20), move(5, 0)};
        cases.push_back({"queen for nothing", c, {2, 3, 4, 5}, false});
    }
    {
        // Every move loses the queen: the least bad of them.
        std::vector<levelCandidate> c = {move(1, -900), move(2, -880), move(3, -2000)};
        cases.push_back({"queen lost anyway", c, {1, 2}, false});
    }
    {
        // 2 and 3 walk into a mate in one (valued well, as a shallow
        // noisy search may), 1 and 4 do not.
        std::vector<levelCandidate> c = {move(1, -30), move(2, 60), move(3, 50), move(4, -60)};
        c[1].allowsMate = c[2].allowsMate = true;
        cases.push_back({"into a mate in one", c, {1, 4}, false});
    }
    {
        // Every move allows the mate: the choice goes on among all.
        std::vector<levelCandidate> c = {move(1, -30), move(2, -10)};
        c[0].allowsMate = c[1].allowsMate = true;
        cases.push_back({"mate in one everywhere", c, {1, 2}, false});
    }
    {
        // 3 mates; its value is no better than the others' (a search cut
        // short by its horizon).
        std::vector<levelCandidate> c = {move(1, 120), move(2, 100), move(3, 90), move(4, 80)};
        c[2].mates = true;
        cases.push_back({"a mate in one", c, {3}, true});
    }
    {
        // The opponent took a knight on the square 2 and 4 take back on;
        // 4 is sound, 2 (at a rook's loss) is not; 1 is a quiet move a
        // little better than the recapture.
        std::vector<levelCandidate> c = {move(1, 20), move(2, -480), move(3, -300), move(4, -40)};
        c[1].recaptures = c[3].recaptures = true;
        cases.push_back({"a sound recapture", c, {4}, true});
    }
    return cases;
}

TEST(strengthLevel, TheGuardsHoldAtEveryLevelAndDraw) {
    for (const guardCase &c : guardCases()) {
        for (int elo : LEVELS) {
            const levelParameters level = levelFor(elo);
            if (c.fromGuardsOnly && !level.guards) continue;
            for (double draw : DRAWS) {
                SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(elo) + ", draw " + std::to_string(draw));
                const size_t chosen = chooseLevelMove(c.candidates, level, draw);
                ASSERT_LT(chosen, c.candidates.size());
                EXPECT_TRUE(c.allowed.count(c.candidates[chosen].move)) << c.candidates[chosen].move;
            }
        }
    }
}

TEST(strengthLevel, BelowTheGuardedLevelsAMateOrRecaptureIsOneChoiceAmongOthers) {
    // At 800, with moves close in value, the draw may give another move.
    std::vector<levelCandidate> c = {move(1, 0), move(2, 10), move(3, 5)};
    c[0].mates = true;
    c[1].recaptures = true;
    std::set<chessMove> chosen;
    for (double draw : DRAWS) chosen.insert(c[chooseLevelMove(c, levelFor(MIN_LEVEL_ELO), draw)].move);
    EXPECT_EQ(chosen, (std::set<chessMove>{1, 2, 3}));
}

TEST(strengthLevel, TheChoiceStaysWithinTheLevelsLossAndFavoursBetterMoves) {
    // Moves a pawn apart, from the best down to eight pawns worse.
    std::vector<levelCandidate> c;
    for (int i = 0; i < 9; ++i) c.push_back(move(static_cast<chessMove>(i + 1), -100 * i));
    for (int elo : LEVELS) {
        SCOPED_TRACE(elo);
        const levelParameters level = levelFor(elo);
        std::vector<int> counts(c.size(), 0);
        constexpr int DRAW_STEPS = 1000;
        for (int i = 0; i < DRAW_STEPS; ++i) {
            const size_t k = chooseLevelMove(c, level, (i + 0.5) / DRAW_STEPS);
            EXPECT_LE(-c[k].value, level.maxLoss);
            ++counts[k];
        }
        // The best is the likeliest; a worse move never likelier than a
        // better one.
        for (size_t k = 1; k < c.size(); ++k) EXPECT_LE(counts[k], counts[k - 1]) << k;
        EXPECT_GT(counts[0], DRAW_STEPS / 3);
    }
    // The weakest level plays a move a pawn or more worse some of the
    // time, the strongest never one three pawns worse.
    int worse = 0;
    for (double draw : DRAWS) worse += chooseLevelMove(c, levelFor(MIN_LEVEL_ELO), draw) > 0;
    EXPECT_GT(worse, 0);
    for (double draw : DRAWS) EXPECT_LT(chooseLevelMove(c, levelFor(MAX_LEVEL_ELO), draw), 3u);
}

} // namespace
