#include "timecontrol.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "input.h"

namespace {

constexpr double SECONDS_PER_MINUTE = 60;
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

clockLimits clockSettings::limitsFor(int movesPlayed) const {
    clockLimits limits;
    if (!anyTimeControl()) return limits;
    // The last "time" or the engine's reckoning; before either, the level's
    // base. st alone gives no clock, only the time per move.
    if (clockSeconds >= 0)
        limits.remaining = clockSeconds;
    else if (level || secondsPerMove <= 0)
        limits.remaining = baseSeconds;
    limits.increment = incrementSeconds;
    if (movesPerPeriod > 0) limits.movesToGo = movesPerPeriod - movesPlayed % movesPerPeriod;
    limits.perMove = secondsPerMove;
    return limits;
}

moveBudget budgetFor(const clockLimits &clock) {
    moveBudget budget;
    if (!clock.timed()) return budget;
    budget.timed = true;
    // 1. The clock less the safety margin; with a time per move alone, that
    //    time stands for the clock.
    const double remaining = clock.remaining >= 0 ? clock.remaining : clock.perMove;
    const double available = std::fmax(0.0, remaining - SAFETY_SECONDS - SAFETY_FRACTION * remaining);
    // 2. A fixed move time: all of it but the overhead, within the clock
    //    (less its margin) when there is one.
    const double overhead = std::fmax(0.0, clock.overhead);
    if (clock.perMove > 0 && clock.fixedMoveTime) {
        double hard = clock.perMove - overhead;
        if (clock.remaining >= 0) hard = std::fmin(hard, available - overhead);
        budget.hard = std::fmax(0.0, hard);
        budget.target = budget.latestStart = budget.hard;
        return budget;
    }
    // 3. A time per move: all of it, less the margin and the overhead,
    //    within the clock.
    if (clock.perMove > 0) {
        const double perMove = clock.perMove - SAFETY_SECONDS - SAFETY_FRACTION * clock.perMove;
        budget.hard = std::fmax(0.0, std::fmin(perMove, available) - overhead);
        budget.target = budget.latestStart = budget.hard;
        return budget;
    }
    // 4. A share of the clock for the moves to go, less their overhead, plus
    //    most of the increment less its move's overhead; never more than
    //    MOST_OF_THE_CLOCK of what is left, nor anything of the reserve.
    //    Below the reserve, the less of the increment the emptier it is:
    //    the clock fills up again instead of draining by what a busy
    //    machine adds to each move.
    const int movesToGo = clock.movesToGo > 0 ? clock.movesToGo : SUDDEN_DEATH_MOVES;
    const double moveOverhead = MOVE_OVERHEAD_SECONDS + overhead;
    const double reserve = moveOverhead * movesToGo;
    const double spendable = std::fmax(0.0, available - reserve);
    const double increment = std::fmax(0.0, clock.increment - moveOverhead);
    const double reserveFilled = std::fmin(1.0, available / reserve);
    const double target = spendable / (movesToGo + MOVES_TO_GO_RESERVE) + INCREMENT_SHARE * reserveFilled * increment;
    const double most = std::fmax(0.0, std::fmin(available * MOST_OF_THE_CLOCK, spendable + increment) - overhead);
    budget.target = std::fmin(target, most);
    budget.latestStart = std::fmin(target * LATEST_START_FACTOR, most);
    budget.hard = std::fmin(target * HARD_LIMIT_FACTOR, most);
    return budget;
}

double bestMoveInstability::latestStart(const moveBudget &budget) const {
    const double instability = std::fmin(MOST_INSTABILITY, 1 + CHANGE_WEIGHT * changes);
    return std::fmin(budget.latestStart * instability, budget.hard);
}

double levelThinkSeconds(const moveBudget &budget, int legalMoves, int closeMoves) {
    if (!budget.timed) return 0;
    constexpr double FORCED_SHARE = 0.1;
    constexpr double LEAST_SHARE = 0.3;
    constexpr double CLOSE_SHARE = 0.5; // reached with CLOSE_MOVES_MOST close moves
    constexpr double MOVES_SHARE = 0.2; // reached with MOVES_MOST legal moves
    constexpr int CLOSE_MOVES_MOST = 5;
    constexpr int MOVES_MOST = 40;
    if (legalMoves <= 1) return FORCED_SHARE * budget.target;
    const double close = std::min(1.0, static_cast<double>(std::max(0, closeMoves - 1)) / (CLOSE_MOVES_MOST - 1));
    const double moves = std::min(1.0, static_cast<double>(legalMoves) / MOVES_MOST);
    const double share = std::min(1.0, LEAST_SHARE + CLOSE_SHARE * close + MOVES_SHARE * moves);
    return share * budget.target;
}
