// The search driver the protocol modes share: iterative deepening with the
// game search (gamesearch.h) from the board's position, for the side to
// move (the board's m_nTurn), within the limits of one search.
//
// What it does:
// - takes one limits record as the protocol filled it (go, sd, st, level,
//   time) and derives from it the deepest depth (depthFor) and the budget
//   of the clock (budgetFor), which it alone holds and arms;
// - searches depth 1, 2, ... up to that depth; depth 1 always completes
//   (nothing stops it), so there is always a move to play;
// - with a timed budget, starts no depth once budget.latestStart has
//   passed (more while the best move keeps changing from depth to depth),
//   and stops the depth still running at budget.hard, both counted from
//   limits.start (when the command that asked was read); a depth stopped
//   part way keeps the best move it had proven, if any;
// - with a node cap, stops once the positions made reach it; asked for a
//   mate, stops at the first completed depth that finds one in reach;
// - owns the one stop token (stoptoken.h) that every search thread reads
//   about every millisecond, which stop sets from any thread (move now:
//   the best move so far stands; abandon: no move) and the search sets
//   itself at the deadline the driver gives it (the hard limit, the node
//   cap); the search never calls the driver;
// - with limits.threads above one (and not Exact), runs helper threads
//   beside the search (lazy SMP: gameSearch::startHelpers) that share its
//   table; the search alone reports and chooses the move, and the counts
//   are all threads' together;
// - after each completed depth calls onDepth with a report: depth,
//   counts, time, and the best lines replayed by the full rules (also for
//   a stopped depth whose move is played instead);
// What it never does: print protocol text, read input, call the front end
// but for onDepth, play a move, or run inside a running search (run
// refuses at once: ABANDONED).
//
// The front end's part: before run, set the board's position and turn;
// after run, play the move (unless ABANDONED or noMove) and report it.
// run may go on another thread than the one that calls stop, arm and
// progress (searchthread.h).
//
//     searchDriver driver(board);
//     searchLimits limits;                    // start: now
//     limits.depth = 6;
//     limits.clock = clock;                   // or none: untimed
//     const searchResult result = driver.run(limits, [](const depthReport &r) { ... print r ... });
//
// Pondering: limits.ponder holds the budget (no clock stops anything);
// arm starts it on the ponder hit, counted from limits.start. Analysis and
// "go infinite": limits.infinite, no clock and MAX_DEPTH; the search ends
// by stop or at MAX_DEPTH.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chessboard.h"
#include "evaluation.h"
#include "gamesearch.h"
#include "searchlines.h"
#include "strengthlevel.h"
#include "timecontrol.h"
#include "transposition.h"

using steadyClock = std::chrono::steady_clock;

// What one search may do: the request as the protocol read it.
struct searchLimits {
    // The depth asked for (sd, go depth), 1..MAX_DEPTH; 0: none, the
    // driver's rule (depthFor).
    unsigned depth = 0;
    // Moves to mate asked for (go mate): the search ends once a completed
    // depth mates within them; 0: none.
    unsigned mate = 0;
    // Stop once the positions made (depthReport::nodes) reach this; its
    // best move so far stands; 0: no cap. Depth 1 always runs.
    long long maxNodes = 0;
    // The clock of the side to move; none (clockLimits{}): untimed.
    clockLimits clock;
    // Analysis and "go infinite": no clock, as deep as the search goes,
    // until stopped.
    bool infinite = false;
    // The budget is held until arm (pondering).
    bool ponder = false;
    // A ponder hit past the budget's latest start moves at once: the time
    // pondered counts for the move. Else the depth running may go on up to
    // the hard limit.
    bool lateHitMovesNow = false;
    // Where the clock counts from: when the command that asked was read.
    steadyClock::time_point start = steadyClock::now();
    // Lines reported per depth, 1..MAX_GAME_LINES (and at most the root's
    // legal moves).
    unsigned lines = 1;
    // Root moves to search, as move texts; empty, or none of them legal:
    // all.
    std::vector<std::string> rootMoves;
    // The full-width search's values and best moves at every depth, and its
    // rule for ties (the Exact option).
    bool exact = false;
    // The game's positions before the root since the last capture or pawn
    // move (gameKeyOf), oldest first: a line that repeats one is a draw.
    std::vector<uint64_t> history;
    // Search threads, 1..MAX_SEARCH_THREADS; Exact searches on one.
    unsigned threads = 1;
    // The seed of Exact's tie draws; 0: the time.
    unsigned seed = 0;
    // A strength level (strengthlevel.h): its rating, 0 for full strength
    // (never with Exact); the game's seed of its noise and choices; and
    // the square where the opponent's last move took a piece of a
    // knight's value or more, -1 for none (recaptureSquareOf).
    int levelElo = 0;
    uint64_t levelSeed = 0;
    int recaptureSquare = -1;
};

// The deepest depth a search of these limits goes: the depth asked for
// (for a mate, the depth that sees it, or less when a depth is named too);
// without one, as deep as it goes on a clock or until stopped, else the
// default depth.
unsigned depthFor(const searchLimits &limits, unsigned defaultDepth);

// Why a search ended.
enum class searchEnd {
    COMPLETED, // the depth cap, the budget, a mate asked for, or no move
    MOVE_NOW,  // the hard limit, the node cap or stop: the best move so far
    ABANDONED  // stopped without a move (or run was called inside a run)
};

// One completed depth, or the depth stopped part way once it had proven a
// better move than the last (partial).
struct depthReport {
    unsigned depth = 0;
    bool partial = false;
    // The deepest ply a line reached, captures after the horizon included.
    unsigned selectiveDepth = 0;
    // Positions made by the search so far, over all its depths, by all its
    // threads.
    long long nodes = 0;
    // Since limits.start.
    double seconds = 0;
    // How full the transposition table is, in permille.
    unsigned hashPermille = 0;
    chessMove move = 0;
    // The search's own value of the move: the line's summed scores.
    int value = 0;
    // Best first; lines[0] is the chosen move's. At most limits.lines.
    std::vector<lineReport> lines;
    // The root position's game phase (gamePhase, 0..24) and side to move,
    // for the chances of its lines (lineChances).
    int phase = 0;
    bool whiteToMove = true;
};

// A line's chances of a win, a draw and a loss in per mille, for the side
// to move at the root: from its value by the evaluation's model (wdlOf,
// at the root's phase), or certain for a mate.
wdlChances lineChances(const lineReport &line, int phase, bool whiteToMove);

// The deepest completed depth of a search, and why it ended.
struct searchResult {
    searchEnd end = searchEnd::COMPLETED;
    // 0 only when run was refused (called inside a run).
    unsigned depth = 0;
    chessMove move = 0;
    // The side to move has no playable move (mate or stalemate).
    bool noMove = false;
    long long nodes = 0;
    // The report of the depth that chose the move: the last completed one,
    // or the depth stopped part way once it had proven a better move.
    depthReport report;
    // The budget as it stood at the end (armed or held), and the clock it
    // came from.
    moveBudget budget;
    clockLimits clock;
    // Seconds from limits.start to the end, and from the budget's arming
    // (the ponder hit) to the end: what the move cost the clock.
    double seconds = 0;
    double secondsOnClock = 0;
};

// After each completed depth that has a move, before the next starts; and
// for a depth stopped part way whose move is played instead. On the
// searching thread.
using depthListener = std::function<void(const depthReport &)>;

// Where a running search stands (CECP's stat01): the positions made as its
// threads last published them (about every millisecond), the rest as it is.
struct searchProgress {
    double seconds = 0;
    long long nodes = 0;
    unsigned completedDepth = 0;
    unsigned depth = 0; // being searched
    int rootMoves = 0;  // legal moves at the root
    // The root move being searched (its word), 0 before the first; its
    // text and its number (from 1) in the order the search takes the root
    // moves, "" and 0 when there is none.
    chessMove rootMove = 0;
    std::string currentMove;
    int currentMoveNumber = 0;
};

class searchDriver {
public:
    explicit searchDriver(chessBoard &searched);

    searchResult run(const searchLimits &limits, const depthListener &onDepth = nullptr);
    // run in two halves, for a search on a thread of its own: begin on the
    // thread that starts it (afterwards stop, arm and progress find all
    // they need; false inside a running search), then deepen on the
    // searching thread.
    bool begin(const searchLimits &limits, const depthListener &onDepth);
    searchResult deepen();

    bool running() const { return isRunning.load(); }
    // The depth of a search that asks for none and has no clock (-d).
    void setDefaultDepth(unsigned depth) { defaultDepth = depth; }
    // The deepest depth a search of these limits goes here.
    unsigned depthOf(const searchLimits &asked) const {
        return std::clamp(depthFor(asked, defaultDepth), 1u, depthCap);
    }
    // The deepest any search of this driver goes (1..MAX_DEPTH), whatever
    // it is asked: a harness that must keep each run short lowers it.
    void capDepth(unsigned depth) { depthCap = std::clamp(depth, 1u, MAX_DEPTH); }

    // From any thread. Stops the running search, or the next one to start
    // if none runs (a request made before its search started); the first
    // kind asked stands. clearStop forgets it, before a search starts.
    void stop(stopKind kind) { token.request(kind); }
    void clearStop() { token.clear(); }
    stopKind stopRequested() const { return token.kind(); }
    // From any thread: the held budget of a pondering search starts (the
    // ponder hit), from the clock given, or the one it was asked with;
    // counted from limits.start, so a hard limit already past stops it at
    // once (and the latest start, with lateHitMovesNow).
    void arm();
    void arm(const clockLimits &clock);
    bool armed() const { return isArmed.load(); }
    searchProgress progress() const;

    // The transposition table: its size (false when the memory is not
    // there; the table keeps its size), emptied, and how full it is.
    // Between searches.
    bool setHashMegabytes(size_t megabytes) { return table.resize(megabytes); }
    size_t hashMegabytes() const { return table.megabytes(); }
    void clearHash() { table.clear(); }

private:
    depthReport reportOf(const gameDepthResult &depth);
    // At a strength level: the move chosen among the root moves of the
    // last completed depth, and the time waited out on the clock.
    void chooseLevelMove(searchResult &result, const gameDepthResult &last);
    void waitLikeAPerson(int legalMoves, int closeMoves);
    double secondsSince(steadyClock::time_point from) const;
    // The search's deadline: the budget's hard limit once armed and timed.
    void setDeadline();

    chessBoard &board;
    // The root's position as the search began: what the reports replay
    // from, on the search thread.
    std::string rootFen;
    transpositionTable table;
    gameSearch search;
    lineReplayer replayer;
    std::atomic<bool> isRunning{false};
    unsigned defaultDepth = DEFAULT_DEPTH;
    unsigned depthCap = MAX_DEPTH;
    unsigned maxDepth = 1;
    searchLimits limits;
    depthListener listener;
    gameSearchOptions options;
    // The level of this search; elo 0: full strength.
    levelParameters level;
    // The budget and its clock: written by arm only while isArmed is
    // false, read by the search once it is true.
    moveBudget budget;
    clockLimits clock;
    std::atomic<bool> isArmed{false};
    steadyClock::time_point armedAt;
    mutable std::mutex statusLock;
    // The one stop, and what the search checks itself.
    stopToken token;
    searchDeadline deadline;
    // For progress: set by the searching thread, read by any.
    std::atomic<int> rootMoveCount{0};
    std::atomic<unsigned> depthRunning{0};
    std::atomic<unsigned> depthCompleted{0};
    bestMoveInstability instability;
    // At a level, the last completed depth, every root move valued.
    gameDepthResult lastLevelDepth;
    // The root's phase and side to move, taken once per search.
    int rootPhase = 0;
    bool rootWhiteToMove = true;
    uint64_t rootKey = 0;
};

// The report of the depth that chose the move, when there is one, and the
// time the move took (used: seconds), its budget and clock and its depth,
// into the log.
void logSearch(const chessBoard &board, const searchResult &result, double used);
