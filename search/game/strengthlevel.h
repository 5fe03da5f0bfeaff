// Strength levels: how the play modes weaken the game search to a rating a
// person can pick (UCI_LimitStrength and UCI_Elo, CECP's Limit Strength and
// Elo), weak the way a club player is weak rather than by random blunders.
//
// A level is interpolated from a small table of anchor levels and weakens
// in three ways, the same in every phase of the game:
// - a horizon: a depth cap and a node cap (no depth starts past it) that
//   grow with the level;
// - noise on the static evaluation, a pure function of the game's seed and
//   the position's key (levelNoise), shrinking with the level: the same
//   position in the same game is always misjudged the same way;
// - a choice among the root moves, each valued in a full window: within a
//   loss against the best that the level bounds, better moves likelier
//   (chooseLevelMove), the draw a pure function of the game's seed and the
//   root's key.
// Hard guards at every level: never a move that lets the queen go for
// nothing while the best move keeps it, never a move into a mate in one
// when a move avoids it; from GUARD_FROM_ELO up a mate in one is always
// played, and a sound recapture of a piece (knight or more) the opponent
// has just taken.
#pragma once

#include <cstdint>
#include <vector>

#include "chessboard.h"
#include "splitmix.h"

// The range of the levels: UCI_Elo's spin. The top is where the engine's
// full strength is thought to lie; calibration games move it.
constexpr int MIN_LEVEL_ELO = 800;
constexpr int MAX_LEVEL_ELO = 2200;
constexpr int DEFAULT_LEVEL_ELO = 1500;
// From this level up, mates in one and sound recaptures are never missed.
constexpr int GUARD_FROM_ELO = 1200;
// A move that loses this much more than the best (centipawns) gives away
// the queen, or as good as: never chosen while the best move does not.
constexpr int QUEEN_LOSS = 600;
// A recapture worth at least the best move's value less this is sound.
constexpr int RECAPTURE_SLACK = 100;

struct levelParameters {
    int elo = 0;
    // The horizon: the deepest depth, and the positions after which no
    // depth starts.
    unsigned maxDepth = 0;
    long long maxNodes = 0;
    // The noise on the evaluation: uniform in [-noise, +noise] centipawns.
    int noise = 0;
    // The most a chosen move may lose against the best, in centipawns, and
    // the scale of the choice (a move losing `temperature` more than
    // another is e times less likely).
    int maxLoss = 0;
    int temperature = 1;
    // Mates in one and recaptures never missed.
    bool guards = false;
};

// The parameters of a level (clamped to the range).
levelParameters levelFor(int elo);

// The noise a game of this seed adds to the evaluation of a position of
// this key: in [-amplitude, amplitude], 0 when amplitude is 0.
inline int levelNoise(uint64_t seed, uint64_t key, int amplitude) {
    if (amplitude == 0) return 0;
    const uint64_t bits = splitMix::mix(seed ^ splitMix::mix(key));
    const uint64_t span = 2 * static_cast<uint64_t>(amplitude) + 1;
    return static_cast<int>(bits % span) - amplitude;
}

// A root move as the choice sees it.
struct levelCandidate {
    chessMove move = 0;
    // The search's value, from the side to move.
    int value = 0;
    // The move mates at once.
    bool mates = false;
    // After the move the opponent has a mate in one.
    bool allowsMate = false;
    // The move takes back on the square where the opponent has just taken
    // a piece of a knight's value or more.
    bool recaptures = false;
};

// The index of the move a level plays among the candidates (not empty),
// draw its uniform number in [0, 1) (levelDraw).
size_t chooseLevelMove(const std::vector<levelCandidate> &candidates, const levelParameters &level, double draw);

// The choice's number for a game of this seed at a root of this key.
double levelDraw(uint64_t seed, uint64_t rootKey);

// A new game's seed when none is fixed: never 0.
uint64_t freshLevelSeed();
