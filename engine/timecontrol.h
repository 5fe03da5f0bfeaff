// Time control: what the clock allows one move (budgetFor, shared by the
// protocol modes), and the clock as the CECP mode keeps it (level, st, time).
//
// The rule: a move's target is the remaining clock, less a safety margin
// and an overhead reserved for each move to go, shared out over the moves
// still to play before the next time control (or over SUDDEN_DEATH_MOVES
// when the whole game must be played in it), plus the increment less the
// overhead of its move. A depth takes ten to twenty times the one before,
// so a search that started no depth predicted to end after the target
// would use a small part of it on the median (measured in whole games: a
// third): the next depth is started when it is predicted to end by
// LATEST_END_FACTOR targets, and a depth still running at HARD_LIMIT_FACTOR
// targets is abandoned. None of them takes more than MOST_OF_THE_CLOCK of
// the clock less the margin, nor any of the overhead's reserve. So the
// median move takes half its target or more (measured in whole games on a
// busy machine: about half at 1+0, about all of it at 3+2, where a game of
// sixty moves ends with seconds left and lives on its increment).
#pragma once

// Safety margin kept on the clock for process and pipe latency; and what
// the GUI's clock loses per move outside the engine's own measure (a tenth
// of a second on a busy machine), kept for each move to go and taken off
// each increment, so that a long game on a short clock ends with time for
// its last moves.
constexpr double SAFETY_SECONDS = 0.05;
constexpr double SAFETY_FRACTION = 0.03;
constexpr double MOVE_OVERHEAD_SECONDS = 0.1;
// Moves assumed still to play when the time control covers the game.
constexpr int SUDDEN_DEATH_MOVES = 30;
// Extra moves counted in the share, so the last move of a period does not
// take the whole rest of the clock.
constexpr int MOVES_TO_GO_RESERVE = 2;
// The latest predicted end of a depth that is started, in targets; the
// hard limit beyond it leaves room for a prediction that was short.
constexpr double LATEST_END_FACTOR = 3.0;
// A depth may run to this many times the move's target.
constexpr double HARD_LIMIT_FACTOR = 4.0;
// No move of a shared clock takes more than this part of what is left: the
// process and the pipes cost a GUI's clock more than the engine measures
// (tenths of a second on a busy machine).
constexpr double MOST_OF_THE_CLOCK = 0.5;

// What one move knows of its clock, in seconds.
struct clockLimits {
    // The engine's remaining clock; negative when there is none.
    double remaining = -1;
    double increment = 0;
    // Moves to play before the next time control; 0: the rest of the game.
    int movesToGo = 0;
    // An exact time for this move (st, a movetime); 0: none.
    double perMove = 0;
};

// The CECP mode's clock, set by level, st and time.
struct clockSettings {
    // level MPS BASE INC: moves per period (0: the whole game), the time
    // of a period and the increment per move, in seconds.
    bool level = false;
    int movesPerPeriod = 0;
    double baseSeconds = 0;
    double incrementSeconds = 0;
    // st: exact seconds per move (0: none).
    double secondsPerMove = 0;
    // The engine's remaining clock: the last "time", or the engine's own
    // reckoning from the level; negative when unknown.
    double clockSeconds = -1;

    bool anyTimeControl() const { return level || secondsPerMove > 0 || clockSeconds >= 0; }
    // The clock of the engine's next move; movesPlayed counts the engine's
    // side's moves since the start of the game.
    clockLimits limitsFor(int movesPlayed) const;
};

struct moveBudget {
    // False: no time control; search to the default depth.
    bool timed = false;
    // What the move should take (the share of the clock), in seconds.
    double target = 0;
    // Start no depth that is predicted to end after this many seconds.
    double latestEnd = 0;
    // Abandon the depth still running at this many seconds.
    double hard = 0;
};

// Reads "MPS BASE INC" (BASE in minutes or minutes:seconds, INC in seconds,
// fractions allowed) into clock. False, and nothing changed, when malformed.
bool readLevel(const char *text, clockSettings &clock);

// The budget of a move on this clock; untimed when there is neither a
// clock nor a time per move.
moveBudget budgetFor(const clockLimits &clock);
