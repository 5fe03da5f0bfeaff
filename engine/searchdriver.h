// The search driver the protocol modes share: iterative deepening with the
// game search (gamesearch.h) from the board's position, for the side to
// move (the board's m_nTurn), within the limits of one search.
//
// What it does:
// - searches depth 1, 2, ... up to limits.maxDepth; depth 1 always
//   completes (nothing stops it), so there is always a move to play;
// - with a timed budget, starts no depth once budget.latestStart has
//   passed (more while the best move keeps changing from depth to depth),
//   and stops the depth still running at budget.hard, both counted from
//   limits.start (when the command that asked was read); a depth stopped
//   part way keeps the best move it had proven, if any;
// - with a node cap, stops once the positions made reach it;
// - while a depth runs, about every millisecond, checks the clock and then
//   asks listener.poll what to do: go on, move now (the best move so far
//   stands) or abandon (no move);
// - after each completed depth calls listener.onDepth with a report:
//   depth, counts, time, and the best lines replayed by the full rules
//   (also for a stopped depth whose move is played instead);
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
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chessboard.h"
#include "gamesearch.h"
#include "searchlines.h"
#include "timecontrol.h"
#include "transposition.h"

using steadyClock = std::chrono::steady_clock;

// What one search may do.
struct searchLimits {
    // Deepest depth to search, 1..MAX_DEPTH.
    unsigned maxDepth = MAX_DEPTH;
    // Stop once the positions made (depthReport::nodes) reach this; its
    // best move so far stands; 0: no cap. Depth 1 always runs.
    long long maxNodes = 0;
    // The clock; untimed (budget.timed false): no clock at all.
    moveBudget budget;
    // False: the budget is held until arm (pondering).
    bool armed = true;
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
};

// What the front end asks of the search while it runs.
enum class pollVerdict {
    GO_ON,
    MOVE_NOW, // the best move found so far stands
    ABANDON   // the search is void: no move
};

// Why a search ended.
enum class searchEnd {
    COMPLETED, // the depth cap, the budget, or no move
    MOVE_NOW,  // the hard limit, the node cap or poll: the best move so far
    ABANDONED  // poll abandoned it (or run was called inside a run): no move
};

// One completed depth, or the depth stopped part way once it had proven a
// better move than the last (partial).
struct depthReport {
    unsigned depth = 0;
    bool partial = false;
    // The deepest ply a line reached, captures after the horizon included.
    unsigned selectiveDepth = 0;
    // Positions made by the search so far, over all its depths.
    long long nodes = 0;
    // Since limits.start.
    double seconds = 0;
    chessMove move = 0;
    // The search's own value of the move: the line's summed scores.
    int value = 0;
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
    // The report of the depth that chose the move: the last completed one,
    // or the depth stopped part way once it had proven a better move.
    depthReport report;
};

// The front end's side of a running search. Both may be empty.
struct searchListener {
    // After each completed depth that has a move, before the next starts;
    // and for a depth stopped part way whose move is played instead.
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

    // The transposition table: its size (false when the memory is not
    // there; the table keeps its size), emptied, and how full it is.
    bool setHashMegabytes(size_t megabytes) { return table.resize(megabytes); }
    size_t hashMegabytes() const { return table.megabytes(); }
    void clearHash() { table.clear(); }
    unsigned hashPermille() const { return table.permilleUsed(); }

private:
    static bool stopCheck(void *context);
    bool checkStop();
    // The latest start of a depth: the budget's, more while the best move
    // keeps changing.
    double latestStart() const;
    depthReport reportOf(const gameDepthResult &depth);

    chessBoard &board;
    transpositionTable table;
    gameSearch search;
    lineReplayer replayer;
    bool isRunning = false;
    unsigned depthCap = MAX_DEPTH;
    searchLimits limits;
    const searchListener *listener = nullptr;
    pollVerdict verdict = pollVerdict::GO_ON;
    searchProgress status;
    // How unsettled the best move is: grows when a depth changes it.
    double bestMoveChanges = 0;
};

// The report of the depth that chose the move, and the time it took, into
// the board's log.
void logSearchReport(chessBoard &board, const searchResult &result);
