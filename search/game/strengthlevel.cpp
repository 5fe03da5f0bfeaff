#include "strengthlevel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <random>

namespace {

// The anchor levels, weakest first; a level between two is interpolated
// (the node cap geometrically). The horizon never goes below three plies:
// a queen left hanging and a mate in one against must show in the values.
struct anchor {
    int elo;
    unsigned depth;
    long long nodes;
    int noise;
    int maxLoss;
    int temperature;
};
constexpr anchor ANCHORS[] = {
    {800, 3, 1500, 100, 200, 60},  {1200, 4, 8000, 60, 120, 30}, {1500, 6, 34000, 40, 80, 24},
    {1800, 8, 150000, 20, 40, 10}, {2200, 11, 800000, 8, 15, 4},
};

int mixed(int low, int high, double t) { return static_cast<int>(std::lround(low + (high - low) * t)); }

} // namespace

levelParameters levelFor(int elo) {
    elo = std::clamp(elo, MIN_LEVEL_ELO, MAX_LEVEL_ELO);
    size_t upper = 1;
    while (upper + 1 < std::size(ANCHORS) && ANCHORS[upper].elo < elo) ++upper;
    const anchor &a = ANCHORS[upper - 1];
    const anchor &b = ANCHORS[upper];
    const double t = std::clamp(static_cast<double>(elo - a.elo) / (b.elo - a.elo), 0.0, 1.0);
    levelParameters level;
    level.elo = elo;
    level.maxDepth = static_cast<unsigned>(mixed(static_cast<int>(a.depth), static_cast<int>(b.depth), t));
    level.maxNodes =
        std::llround(std::exp(std::log(static_cast<double>(a.nodes)) +
                              (std::log(static_cast<double>(b.nodes)) - std::log(static_cast<double>(a.nodes))) * t));
    level.noise = mixed(a.noise, b.noise, t);
    level.maxLoss = std::min(mixed(a.maxLoss, b.maxLoss, t), QUEEN_LOSS - 1);
    level.temperature = std::max(1, mixed(a.temperature, b.temperature, t));
    level.guards = elo >= GUARD_FROM_ELO;
    return level;
}

size_t chooseLevelMove(const std::vector<levelCandidate> &candidates, const levelParameters &level, double draw) {
    // 1. A mate in one, from the guarded levels up.
    if (level.guards)
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].mates) return i;
    // 2. Moves into a mate in one are out while any move avoids it; the
    //    best of the rest is what the losses count from.
    const bool anySafe =
        std::any_of(candidates.begin(), candidates.end(), [](const levelCandidate &c) { return !c.allowsMate; });
    const auto allowed = [&](const levelCandidate &c) { return !anySafe || !c.allowsMate; };
    size_t best = candidates.size();
    for (size_t i = 0; i < candidates.size(); ++i)
        if (allowed(candidates[i]) && (best == candidates.size() || candidates[i].value > candidates[best].value))
            best = i;
    const int bestValue = candidates[best].value;
    // 3. A sound recapture, from the guarded levels up: the best of them.
    if (level.guards) {
        size_t recapture = candidates.size();
        for (size_t i = 0; i < candidates.size(); ++i) {
            const levelCandidate &c = candidates[i];
            if (!allowed(c) || !c.recaptures || c.value < bestValue - RECAPTURE_SLACK) continue;
            if (recapture == candidates.size() || c.value > candidates[recapture].value) recapture = i;
        }
        if (recapture != candidates.size()) return recapture;
    }
    // 4. Among the moves within the level's loss (never a queen's), better
    //    moves likelier: weight e^(-loss / temperature).
    const int bound = std::min(level.maxLoss, QUEEN_LOSS - 1);
    std::vector<double> weights(candidates.size(), 0.0);
    double total = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const levelCandidate &c = candidates[i];
        const long long loss = static_cast<long long>(bestValue) - c.value;
        if (!allowed(c) || loss > bound) continue;
        weights[i] = std::exp(-static_cast<double>(loss) / std::max(1, level.temperature));
        total += weights[i];
    }
    double left = std::clamp(draw, 0.0, 1.0) * total;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (weights[i] == 0) continue;
        if (left < weights[i]) return i;
        left -= weights[i];
    }
    return best;
}

double levelDraw(uint64_t seed, uint64_t rootKey) {
    constexpr int MANTISSA_BITS = 53;
    const uint64_t bits = splitMix::mix(seed ^ splitMix::mix(rootKey + splitMix::STEP));
    return static_cast<double>(bits >> (64 - MANTISSA_BITS)) / static_cast<double>(uint64_t{1} << MANTISSA_BITS);
}

uint64_t freshLevelSeed() {
    std::random_device device;
    uint64_t state = (static_cast<uint64_t>(device()) << 32) ^ device() ^
                     static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t seed = splitMix::next(state);
    return seed != 0 ? seed : 1;
}
