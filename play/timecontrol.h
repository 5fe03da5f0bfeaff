// Time control: what the clock allows one move (budgetFor, shared by the
// protocol modes), and the clock as the CECP mode keeps it (level, st, time).
//
// The rule: a move's target is the remaining clock, less a safety margin
// and an overhead reserved for each move to go, shared out over the moves
// still to play before the next time control (or over SUDDEN_DEATH_MOVES
// when the whole game must be played in it), plus most of the increment
// less the overhead of its move (less of it while the clock is below the
// reserve, so that it fills up again). The game search takes about three times
// as long for each depth as for the one before, so the driver starts no
// depth once LATEST_START_FACTOR of the target has passed (more when the
// best move keeps changing), and stops the depth running at the hard
// limit, HARD_LIMIT_FACTOR targets. None of them takes more than
// MOST_OF_THE_CLOCK of the clock less the margin, nor any of the
// overhead's reserve, so the clock never runs out while the engine thinks.
// The user's Move Overhead (clockLimits::overhead: what the GUI or a server
// loses per move beyond that, lag over a network) joins the overhead of
// each move to go, and is kept off the hard limit.
//
// A fixed move time (UCI's movetime) is spent whole: the search starts a
// depth whenever time remains and stops the one running at the move time
// less the Move Overhead (within the clock, if one was given too). CECP's
// st keeps the safety margin: xboard's clock flags an engine that goes
// past it.
// The search stops itself STOP_LATENCY_SECONDS before the hard limit, so
// that the move is out by then.
//
// The driver computes a move's budget once (and again on a ponder hit, for
// the clock then), and keeps the instability of its best move beside it
// (bestMoveInstability).
#pragma once

// Safety margin kept on the clock for process and pipe latency; and what
// the GUI's clock loses per move outside the engine's own measure (a few
// milliseconds, more on a busy machine), kept for each move to go and
// taken off each increment, so that a long game on a short clock ends with
// time for its last moves.
constexpr double SAFETY_SECONDS = 0.05;
constexpr double SAFETY_FRACTION = 0.03;
constexpr double MOVE_OVERHEAD_SECONDS = 0.03;
// Moves assumed still to play when the time control covers the game.
constexpr int SUDDEN_DEATH_MOVES = 25;
// An extra move counted in the share, so the last move of a period does
// not take the whole rest of the clock.
constexpr int MOVES_TO_GO_RESERVE = 1;
// The part of the increment a move may spend beyond its share.
constexpr double INCREMENT_SHARE = 0.75;
// No depth starts after this part of the target; a depth still running at
// the hard limit is stopped.
constexpr double LATEST_START_FACTOR = 0.6;
constexpr double HARD_LIMIT_FACTOR = 5.0;
// No move of a shared clock takes more than this part of what is left.
constexpr double MOST_OF_THE_CLOCK = 0.4;
// From a stop to the move sent: the search unwinds and the move is
// written. Measured in milliseconds; more on a busy machine.
constexpr double STOP_LATENCY_SECONDS = 0.01;
// A depth that changes the best move lets the next ones start later: by
// this much per change, the changes fading by half each depth, up to
// MOST_INSTABILITY times the latest start (and never past the hard limit).
constexpr double CHANGE_WEIGHT = 0.6;
constexpr double CHANGE_FADE = 0.5;
constexpr double MOST_INSTABILITY = 2.0;

// What one move knows of its clock, in seconds.
struct clockLimits {
    // The engine's remaining clock; negative when there is none.
    double remaining = -1;
    double increment = 0;
    // Moves to play before the next time control; 0: the rest of the game.
    int movesToGo = 0;
    // An exact time for this move (st, a movetime); 0: none.
    double perMove = 0;
    // perMove is spent whole, less the overhead (movetime), rather than
    // with the safety margin (st).
    bool fixedMoveTime = false;
    // What the GUI's clock loses per move beyond the engine's own measure
    // (the Move Overhead option), in seconds.
    double overhead = 0;

    // A clock or a time per move: the move has a budget.
    bool timed() const { return remaining >= 0 || perMove > 0; }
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
    // Start no depth after this many seconds (the driver allows more when
    // the best move keeps changing, up to the hard limit).
    double latestStart = 0;
    // Stop the depth still running at this many seconds.
    double hard = 0;

    // When the search stops itself, in seconds: the move out by the hard
    // limit.
    double stopAt() const { return hard - STOP_LATENCY_SECONDS; }
};

// A strength level's time for a move on this budget: a share of its
// target that grows with how hard the choice is (root moves close to the
// best, legal moves), never less than a tenth of it (but for a forced
// move) and never more than the target, which the full strength may use.
double levelThinkSeconds(const moveBudget &budget, int legalMoves, int closeMoves);

// How unsettled the best move of a search is: it grows with each depth
// that changes the move and fades with each that keeps it.
class bestMoveInstability {
public:
    void clear() { changes = 0; }
    // After each completed depth: whether it chose another move than the
    // depth before.
    void depthCompleted(bool changed) { changes = changes * CHANGE_FADE + (changed ? 1 : 0); }
    // The latest start of a depth on this budget: the budget's, more while
    // the best move keeps changing.
    double latestStart(const moveBudget &budget) const;

private:
    double changes = 0;
};

// Reads "MPS BASE INC" (BASE in minutes or minutes:seconds, INC in seconds,
// fractions allowed) into clock. False, and nothing changed, when malformed.
bool readLevel(const char *text, clockSettings &clock);

// The budget of a move on this clock; untimed when there is neither a
// clock nor a time per move.
moveBudget budgetFor(const clockLimits &clock);
