#include "timecontrol.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "input.h"

namespace {

constexpr double SECONDS_PER_MINUTE = 60;
// Branching assumed before two depths have been measured.
constexpr double FIRST_BRANCHING = 30;
// Longest level values read (seconds); anything above is refused.
constexpr double MAX_LEVEL_SECONDS = 1e7;

// Reads a non-negative number (fractions allowed) at text; the end of it
// goes to end. False when there is none.
bool readAmount(const char *text, double &value, const char **end) {
    char *stop = nullptr;
    errno = 0;
    value = strtod(text, &stop);
    if (stop == text || errno != 0 || !std::isfinite(value) || value < 0 || value > MAX_LEVEL_SECONDS) return false;
    *end = stop;
    return true;
}

} // namespace

bool readLevel(const char *text, clockSettings &clock) {
    // 1. Moves per period: a whole number.
    char *stop = nullptr;
    errno = 0;
    const long moves = strtol(text, &stop, 10);
    if (stop == text || errno != 0 || moves < 0 || moves > MAX_LEVEL_SECONDS || !isBlank(*stop)) return false;
    // 2. Base: minutes, or minutes:seconds.
    double minutes = 0;
    double seconds = 0;
    const char *at = stop;
    if (!readAmount(at, minutes, &at)) return false;
    if (*at == ':') {
        if (!readAmount(at + 1, seconds, &at)) return false;
    }
    if (!isBlank(*at)) return false;
    // 3. Increment in seconds.
    double increment = 0;
    if (!readAmount(at, increment, &at)) return false;
    while (isBlank(*at)) ++at;
    if (*at != '\0') return false;

    clock.level = true;
    clock.movesPerPeriod = static_cast<int>(moves);
    clock.baseSeconds = minutes * SECONDS_PER_MINUTE + seconds;
    clock.incrementSeconds = increment;
    return true;
}

moveBudget budgetFor(const clockSettings &clock, int movesPlayed) {
    moveBudget budget;
    if (!clock.anyTimeControl()) return budget;
    budget.timed = true;
    // 1. The clock: the last "time" or the engine's reckoning; with st
    //    alone, the seconds per move.
    double remaining = clock.clockSeconds >= 0 ? clock.clockSeconds : clock.baseSeconds;
    if (clock.secondsPerMove > 0 && clock.clockSeconds < 0 && !clock.level) remaining = clock.secondsPerMove;
    const double available = std::fmax(0.0, remaining - SAFETY_SECONDS - SAFETY_FRACTION * remaining);
    // 2. st: the exact time per move, within the clock.
    if (clock.secondsPerMove > 0) {
        const double perMove = clock.secondsPerMove - SAFETY_SECONDS - SAFETY_FRACTION * clock.secondsPerMove;
        budget.hard = std::fmax(0.0, std::fmin(perMove, available));
        budget.target = budget.hard;
        return budget;
    }
    // 3. A share of the clock for the moves to go, plus the increment.
    int movesToGo = SUDDEN_DEATH_MOVES;
    if (clock.movesPerPeriod > 0) movesToGo = clock.movesPerPeriod - movesPlayed % clock.movesPerPeriod;
    const double share = available / (movesToGo + MOVES_TO_GO_RESERVE) + clock.incrementSeconds;
    budget.target = std::fmin(share, available);
    budget.hard = std::fmin(share * HARD_LIMIT_FACTOR, available);
    return budget;
}

double predictNextDepth(long long lastCount, long long countBefore, double lastSeconds) {
    if (lastCount <= 0) return 0;
    const double branching =
        countBefore > 0 ? static_cast<double>(lastCount) / static_cast<double>(countBefore) : FIRST_BRANCHING;
    const double secondsPerMove = lastSeconds / static_cast<double>(lastCount);
    return static_cast<double>(lastCount) * branching * secondsPerMove;
}
