// The game search: how the engine chooses its move when it plays for real
// (--cecp, --uci). A search job beside the board: it copies the position
// and the keys of the game before it, searches one depth at a time when
// asked, and hands back the lines it found. Nothing of it lives on the
// board.
//
// By default a line is worth the static evaluation (evaluation.h) of the
// position it ends in after a capture search, from the side to move (a
// mate at ply p CHECKMATE_VALUE - p, a draw 0), searched by negamax with
// alpha-beta and principal variation search, a transposition table, moves
// ordered by the table, captures, killers and history; checks are searched
// a ply deeper, positions repeated or fifty quiet moves deep are draws,
// null moves and late-move reductions prune, and with a bare king on the
// board the stronger side is drawn to drive it to the edge. Among equal
// moves the first found stands, and the move order tries developing moves
// first (movehint.h).
//
// Under Exact it values a line as the full-width search does (fullwidth:
// search.cpp): the sum, over the line's moves, of the material balance
// after each move from the side searched for, less a term that grows with
// the ply; a side mated is worth the loss of its king on every ply the line
// would still have had, a stalemate 0; no pruning but alpha-beta, so that
// each completed depth has the full-width search's value and the same set
// of best root moves, chosen among by the full-width search's rule for
// ties.
//
// Helper threads (startHelpers) may search beside it over the same table;
// the search itself alone reports and chooses the move.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "chessboard.h"
#include "searchparameters.h"
#include "stoptoken.h"
#include "transposition.h"

// The most root lines a search reports with their values (MultiPV).
constexpr unsigned MAX_GAME_LINES = 8;

struct gameSearchOptions {
    // Values and best moves exactly those of the full-width search.
    bool exact = false;
    // Root lines wanted, best first, each with its own value: 1..MAX_GAME_LINES.
    unsigned lines = 1;
    // The root considers only these moves (none of them legal: all).
    rootMoveSet rootMoves;
    // Parts of the default valuation that a test switches off to compare
    // it with a plain full-width search: pruning that may change values
    // (null moves, reductions), and draws by repetition or the fifty-move
    // rule inside the search. Exact has neither.
    bool selective = true;
    bool draws = true;
    // Every best root move proven, with its value (always under Exact).
    bool allBest = false;
    // A strength level (strengthlevel.h): noise of up to this many
    // centipawns on the evaluation, drawn from the seed and the position's
    // key (0: none, the search as at full strength); and every root move
    // valued in a full window, its line in allLines.
    int noise = 0;
    uint64_t noiseSeed = 0;
    bool valueAll = false;
};

// One root line of a depth.
struct gameLine {
    // Move words as the board's moveText writes them, from the root on.
    std::vector<chessMove> moves;
    // The line's value from the side to move at the root: by default the
    // evaluation, under Exact the search's sum.
    int value = 0;
    // Centipawns from the side to move at the root: by default the value
    // (for a mate, the material the line ends in), under Exact the
    // material the line ends in.
    int centipawns = 0;
    // Plies from the root to a mate the value holds: > 0 when the side to
    // move mates, < 0 when it is mated, 0 for none.
    int matePlies = 0;
};

struct gameDepthResult {
    unsigned depth = 0;
    // Every root move was searched to this depth.
    bool complete = false;
    // A root move has its value at this depth (a stopped depth may have
    // searched none): move and lines hold the best found so far.
    bool hasMove = false;
    chessMove move = 0;
    int value = 0;
    // Best first; lines[0] is the move's.
    std::vector<gameLine> lines;
    // Under Exact (or allBest): every root move with the best value, in the
    // full-width search's order (piece slot, then the generator's order).
    std::vector<chessMove> bestMoves;
    // With valueAll, on a completed depth: every root move searched, with
    // its exact value, in the root's order.
    std::vector<gameLine> allLines;
};

// What one root move does at once (rootThreats).
struct rootThreat {
    chessMove move = 0;
    // It mates.
    bool mates = false;
    // It lets the opponent mate in one.
    bool allowsMate = false;
};

namespace gameTree {
class gameWorker;
}

// The most threads a search runs: itself and its helpers.
constexpr unsigned MAX_SEARCH_THREADS = 256;

class gameSearch {
public:
    explicit gameSearch(transpositionTable &table);
    ~gameSearch();
    gameSearch(const gameSearch &) = delete;
    gameSearch &operator=(const gameSearch &) = delete;

    // The root: the board's position with the side to move its m_nTurn
    // names, and the game's positions before it (gameKeyOf), oldest first,
    // since the last capture or pawn move.
    void setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier = {});
    // The root's legal moves, in the generator's order.
    const std::vector<chessMove> &rootMoves() const;

    // Searches the root to this many plies (1..MAX_DEPTH), with what the
    // table and the move order learnt from the depths before.
    gameDepthResult searchDepth(unsigned depth, const gameSearchOptions &options);

    // Stop: the token and the deadline, read on the searching threads
    // about every millisecond (none: the search runs to its depth). Once
    // the token is halted the depth running ends at once, incomplete; the
    // deadline's hard limit or node cap asks the token for a move now.
    // Depth 1 always completes, so that a search always has a move. Set
    // between searches.
    void setStop(stopToken *token, searchDeadline *deadline);

    // Helpers (lazy SMP): count threads more that search the same root
    // with the same deepening up to lastDepth (every other one a depth
    // ahead), each with its own position, move order and stack, over the
    // shared table, so that this search finds more there. They report
    // nothing and stop on the token (a stop is needed); stopHelpers halts
    // it and waits for them. Not under Exact: its values and ties hold for
    // one thread's order of work only. After setRoot; count up to
    // MAX_SEARCH_THREADS - 1.
    void startHelpers(unsigned count, const gameSearchOptions &options, unsigned lastDepth);
    void stopHelpers();

    // Positions made since setRoot (quiescence included) by this search,
    // exactly, and its helpers, as they last published: on the searching
    // thread, or after. From any thread: every thread's as it last
    // published (about every millisecond).
    long long nodes() const;
    long long publishedNodes() const;
    // The deepest ply reached by this search.
    unsigned selectiveDepth() const;
    // The root move being searched (its word), 0 between moves, and its
    // number from 1 in the order this depth takes the root moves.
    std::atomic<chessMove> currentMove{0};
    std::atomic<int> currentMoveNumber{0};

    // Each root move's mate in one, and the opponent's mate in one after
    // it, by the rules alone. After setRoot, between depths.
    std::vector<rootThreat> rootThreats();

    // The tie draws' generator (Exact), seeded once per search.
    void seed(unsigned seed);

private:
    friend class gameTree::gameWorker;
    transpositionTable &table;
    std::unique_ptr<gameTree::gameWorker> worker;
    std::vector<std::unique_ptr<gameTree::gameWorker>> helpers;
    std::vector<std::thread> helperThreads;
    stopToken *token = nullptr;
    searchDeadline *deadline = nullptr;
    // Positions made, per thread (0: this search's own), as published.
    std::atomic<unsigned> activeHelpers{0};
    std::array<std::atomic<long long>, MAX_SEARCH_THREADS> published{};
};
