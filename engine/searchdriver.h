// The search driver the protocol modes share: iterative deepening on the
// board from its position, for the side to move (the board's m_nTurn),
// within the limits of one search.
//
// What it does:
// - searches depth 1, 2, ... up to limits.maxDepth; depth 1 always
//   completes (nothing stops it), so there is always a move to play;
// - with a timed budget, starts no depth predicted (from the times of the
//   depths before it, in this search and the last) to end after
//   budget.latestEnd, and stops the depth
//   still running at budget.hard, both counted from limits.start (when the
//   command that asked was read);
// - with a node cap, starts no depth predicted to take the count past it;
// - while a depth runs, about every millisecond, checks the clock and then
//   asks listener.poll what to do: go on, move now (the deepest completed
//   depth's move stands) or abandon (no move);
// - after each completed depth calls listener.onDepth with a report:
//   depth, counts, time, and the best lines replayed by the full rules.
// What it never does: print protocol text, read input, play a move, or
// run inside a running search (run refuses at once: ABANDONED).
//
// The front end's part: before run, set the board's position and turn;
// in poll, read waiting input and decide per line (its reaction table);
// after run, play the move (unless ABANDONED or noMove) and report it.
//
//     searchDriver driver(theBoard);
//     searchLimits limits;                    // start: now
//     limits.maxDepth = 6;
//     limits.budget = budgetFor(clock);       // or untimed: moveBudget{}
//     searchListener listener;
//     listener.onDepth = [](const depthReport &r) { ... print r ... };
//     listener.poll = [] { return pollVerdict::GO_ON; };
//     const searchResult result = driver.run(limits, listener);
//
// Pondering: run with limits.armed false (the budget is held, no clock
// stops anything); on the ponder hit, poll calls arm with the budget, which
// counts from limits.start. Analysis and "go infinite": an untimed budget
// and maxDepth MAX_DEPTH; the search ends by poll or at MAX_DEPTH.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "chessboard.h"
#include "searchcontrol.h"
#include "searchlines.h"
#include "searchparameters.h"
#include "timecontrol.h"

using steadyClock = std::chrono::steady_clock;

// What one search may do.
struct searchLimits {
    // Deepest depth to search, 1..MAX_DEPTH.
    unsigned maxDepth = MAX_DEPTH;
    // Start no depth predicted to take the count (depthReport::nodes) past
    // this, and stop the depth running once it does (its deepest completed
    // depth's move stands); 0: no cap. Depth 1 always runs.
    long long maxNodes = 0;
    // The clock; untimed (budget.timed false): no clock at all.
    moveBudget budget;
    // False: the budget is held until arm (pondering).
    bool armed = true;
    // Where the clock counts from: when the command that asked was read.
    steadyClock::time_point start = steadyClock::now();
    // Lines reported per depth, 1..DEFAULT_BEST_LINES (and at most the
    // root's legal moves).
    unsigned lines = 1;
    // Root moves to search, as move texts; empty, or none of them legal:
    // all.
    std::vector<std::string> rootMoves;
};

// What the front end asks of the search while it runs.
enum class pollVerdict {
    GO_ON,
    MOVE_NOW, // the deepest completed depth's move stands
    ABANDON   // the search is void: no move
};

// Why a search ended.
enum class searchEnd {
    COMPLETED, // the depth cap, the budget, the node cap, or no move
    MOVE_NOW,  // the budget's hard limit or poll: the deepest completed depth's move
    ABANDONED  // poll abandoned it (or run was called inside a run): no move
};

// One completed depth.
struct depthReport {
    unsigned depth = 0;
    // Positions searched by every completed depth so far (a subtree taken
    // from the search's cache counts once).
    long long nodes = 0;
    // Moves considered by this depth (the log's search report).
    long long considered = 0;
    // Since limits.start.
    double seconds = 0;
    chessMove move = 0;
    // Best first; lines[0] is the chosen move's. At most limits.lines.
    std::vector<lineReport> lines;
};

// The deepest completed depth of a search, and why it ended.
struct searchResult {
    searchEnd end = searchEnd::COMPLETED;
    // 0 only when run was refused (called inside a run).
    unsigned depth = 0;
    chessMove move = 0;
    // The side to move has no playable move (mate or stalemate).
    bool noMove = false;
    long long nodes = 0;
    long long considered = 0;
    // When the budget stopped it before the next depth: that depth's
    // predicted seconds; else 0.
    double nextDepthSeconds = 0;
    // The board's best-lines table at that depth, for the log's report.
    bestLine table[DEFAULT_BEST_LINES] = {};
    unsigned tableSize = 0;
};

// The front end's side of a running search. Both may be empty.
struct searchListener {
    // After each completed depth that has a move, before the next starts.
    std::function<void(const depthReport &)> onDepth;
    // From the search's stop check, never during depth 1: read waiting
    // input and answer. May call arm and progress; must not call run.
    std::function<pollVerdict()> poll;
};

// Where a running search stands (CECP's stat01).
struct searchProgress {
    double seconds = 0;
    long long nodes = 0;
    unsigned completedDepth = 0;
    unsigned depth = 0; // being searched
    int rootMoves = 0;  // legal moves at the root
    // The root move being searched (its squares; no promotion), 0 before
    // the first; its text and its number (from 1) in the order the search
    // takes the root moves, "" and 0 when there is none.
    chessMove rootMove = 0;
    std::string currentMove;
    int currentMoveNumber = 0;
};

class searchDriver {
public:
    explicit searchDriver(chessBoard &searched) : board(searched) {}

    searchResult run(const searchLimits &limits, const searchListener &listener);

    bool running() const { return isRunning; }
    // The deepest any search of this driver goes (1..MAX_DEPTH), whatever
    // it is asked: a harness that must keep each run short lowers it.
    void capDepth(unsigned depth) { depthCap = std::clamp(depth, 1u, MAX_DEPTH); }
    // Arms the held budget of the running search (pondering ends): counted
    // from limits.start, so a hard limit already past stops it at once.
    void arm(const moveBudget &budget);
    searchProgress progress() const;
    // Seconds since the running (or last) search's limits.start.
    double secondsSinceStart() const;

private:
    static bool stopCheck(void *context);
    bool checkStop();
    // Whether the next depth is predicted to end past the budget's latestEnd
    // or to take the count past the node cap.
    bool nextDepthWontFit() const;
    // How many times longer than the last depth the next is predicted to take.
    double nextGrowth() const;
    depthReport reportOf(unsigned depth, chessMove move);
    // The search's root filter for the legal moves among these texts; how
    // many there are.
    int rootFilterOf(const std::vector<std::string> &moves, rootMoveSet &filter);

    chessBoard &board;
    // The running depth's stop check and what the search reports.
    searchControl control;
    lineReplayer replayer;
    bool isRunning = false;
    unsigned depthCap = MAX_DEPTH;
    searchLimits limits;
    const searchListener *listener = nullptr;
    pollVerdict verdict = pollVerdict::GO_ON;
    searchProgress status;
    // The root moves searched, as texts, in the order the search takes them.
    std::vector<std::string> rootOrder;
    // The last two completed depths: positions searched, the last one's
    // seconds and how many times longer it took than the one before (0: not
    // measurable).
    long long lastCount = 0;
    long long countBefore = 0;
    double lastSeconds = 0;
    double lastGrowth = 0;
    // For each depth, how many times longer than the depth before it took
    // when last measured, in this search or an earlier one (0: never).
    double growthSeen[MAX_LINE] = {};
};

// The deepest depth's search report into the board's log: the count and
// the best-lines table, as a single search at that depth writes them.
void logSearchReport(chessBoard &board, const searchResult &result);
