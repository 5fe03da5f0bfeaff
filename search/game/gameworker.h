// The game search's worker: one thread's search of the job's root
// (gamesearch.h), with its own position, move order and stack, over the
// table the threads share. Its parts, by concern:
//   movelists.cpp  the moves of a position: generation helpers, draws and
//                  the move order;
//   root.cpp       the root: iterative deepening's one depth, its lines,
//                  the helpers' deepening and the stop check;
//   node.cpp       inner nodes by default, in numbered steps;
//   exact.cpp      inner nodes under Exact;
//   horizon.h      the end of a line: Exact's last ply, the capture search.
// How a line is valued: gamesearch.cpp.
#pragma once

#include <vector>

#include "checks.h"
#include "enginerandom.h"
#include "evaluation.h"
#include "gamekey.h"
#include "gamesearch.h"
#include "gamevalues.h"
#include "lastply.h"
#include "listedmove.h"
#include "movehint.h"
#include "searchposition.h"
#include "splitmix.h"
#include "strengthlevel.h"

namespace gameTree {

using namespace gameValues;

constexpr int PAWN_GAIN = PAWN_VALUE * CENTIPAWNS;
// How often the stop check is asked, in positions made.
constexpr int STOP_CHECK_NODES = 1024;

// Move ordering.
constexpr int TABLE_MOVE_SCORE = 1 << 30;
constexpr int CAPTURE_SCORE = 1 << 24;
constexpr int KILLER_SCORE = 1 << 22;
constexpr int HISTORY_LIMIT = 1 << 20;

// Selectivity (by default only).
constexpr int NULL_MOVE_MIN_DEPTH = 3;
constexpr int NULL_MOVE_REDUCTION = 2;
constexpr int NULL_MOVE_DEEP = 7; // from this depth, one ply more
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_FIRST_MOVE = 4; // the first legal move reduced, from 1
constexpr int LMR_LATE_MOVE = 10;
constexpr int LMR_DEEP = 6;
// Reverse futility: plies from the horizon, and the margin per ply.
constexpr int FUTILITY_DEPTH = 3;
constexpr int FUTILITY_MARGIN = PAWN_VALUE * CENTIPAWNS;
// Near the horizon a quiet move that gives no check is not searched when it
// comes late (after LATE_MOVE_COUNT[depth] legal moves) or when the
// evaluation trails alpha by more than MOVE_FUTILITY_MARGIN[depth].
constexpr int MOVE_PRUNING_DEPTH = 3;
constexpr int LATE_MOVE_COUNT[MOVE_PRUNING_DEPTH + 1] = {0, 6, 10, 16};
constexpr int MOVE_FUTILITY_MARGIN[MOVE_PRUNING_DEPTH + 1] = {0, 3 * PAWN_GAIN / 2, 3 * PAWN_GAIN, 5 * PAWN_GAIN};
constexpr int NO_STATIC_VALUE = -VALUE_INFINITE;

// The capture search's margin beyond a capture's gain (with pruning on).
constexpr int DELTA_MARGIN = 2 * PAWN_GAIN;

class gameWorker {
public:
    // place: the worker's in the job's counts, 0 for the job's own.
    gameWorker(gameSearch &job, transpositionTable &table, unsigned place)
        : owner(job), tt(table), slot(place), isMain(place == 0) {}

    void setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier);
    // A helper's root: the job's own, and a fresh move order.
    void copyRoot(const gameWorker &main);
    gameDepthResult searchDepth(unsigned depth, const gameSearchOptions &options);
    // A helper's deepening, until the token halts.
    void help(const gameSearchOptions &options, unsigned firstDepth, unsigned lastDepth);

    const std::vector<chessMove> &rootWords() const { return rootWordList; }
    // Positions searched: each counted once the move that made it is known
    // legal (countNode), so nodes and nps are what was searched.
    long long nodes() const { return nodeCount; }
    unsigned selectiveDepth() const { return static_cast<unsigned>(deepest); }
    void seed(unsigned s) { randomState = engineRandom::advance(s); }
    std::vector<rootThreat> rootThreats();

private:
    struct rootMove {
        listedMove move;
        chessMove word;
        int order;             // in the full-width search's order
        int value = 0;         // at the last depth that searched it (a bound, unless it was best)
        long long nodes = 0;   // its subtree's size then
        bool lastBest = false; // the move the last depth chose
        int hint = 0;          // captures by gain, then the move order's hint
        bool taken = false;    // MultiPV: reported in an earlier line
        std::vector<listedMove> pv;
    };
    struct undoRecord {
        searchUndo u;
        uint64_t placement;
    };

    // --- Position ----------------------------------------------------
    bool whiteAt(int ply) const { return rootWhite == ((ply & 1) == 0); }
    // The depth term's sign for the side moving at this ply.
    int sideSign(int ply) const { return (ply & 1) == 0 ? 1 : -1; }
    int kingSquare(bool white) const {
        const int k = kingId[white ? 0 : 1];
        return k == NO_PIECE || !pos.alive[k] ? NO_SQUARE : pos.squareOf[k];
    }
    bool kingAttacked(bool white) const {
        const int s = kingSquare(white);
        return s != NO_SQUARE && pos.attacked(s, !white);
    }
    // Material from this side (Exact's valuation).
    int materialFor(bool white) const { return white ? pos.material : -pos.material; }
    // The evaluation from this side, with the push to the edge (the default valuation).
    // A strength level's noise (strengthlevel.h) is added to it.
    int evaluation(bool white) const {
        const int v = staticValue(pos, piecesLeft, kingSquare(true), kingSquare(false), white);
        return noise == 0 ? v : v + levelNoise(noiseSeed, nodeKey(white), noise);
    }
    bool hasPieces(bool white) const;
    // Extensions stop at twice the nominal depth.
    bool mayExtend(int ply) const {
        return selective && ply < 2 * static_cast<int>(nominalDepth) && ply + 2 < MAX_SEARCH_PLY;
    }
    uint64_t nodeKey(bool white) const { return gameKeys::keyOf(pos, placement, white); }
    // The table's key: the position's, with what its search shares (the
    // side searched for; under Exact also the ply and the depth).
    uint64_t tableKey(uint64_t key, int ply) const {
        return key ^ tableSalt ^
               (exact ? splitMix::mix(splitMix::STEP + (static_cast<uint64_t>(ply) |
                                                        static_cast<uint64_t>(nominalDepth) << 8 |
                                                        static_cast<uint64_t>(rootWhite) << 16 | uint64_t{1} << 17))
                      : splitMix::mix(splitMix::STEP + (static_cast<uint64_t>(rootWhite) << 16)));
    }
    packedSquares squaresOf(listedMove m) const {
        return static_cast<packedSquares>(pos.squareOf[pieceOf(m)] | entryOf(m) << 6);
    }
    bool promotes(listedMove m) const {
        const unsigned t = pos.type[pieceOf(m)];
        const int dst = entryOf(m) & GEN_SQUARE_MASK;
        return (t == WPAWN && dst >= RANK_8_FIRST) || (t == BPAWN && dst <= RANK_1_LAST);
    }
    int gainOf(listedMove m) const {
        const int v = victimOf(m);
        return (v == NO_PIECE ? 0 : pos.value[v]) + (promotes(m) ? PROMOTION_GAIN : 0);
    }
    bool isQuiet(listedMove m) const { return victimOf(m) == NO_PIECE && !promotes(m); }
    // The move order's hint (movehint.h): how much better the piece stands.
    int hintOf(listedMove m) const {
        return moveHint::gain(pos.type[pieceOf(m)], pos.squareOf[pieceOf(m)], entryOf(m) & GEN_SQUARE_MASK);
    }

    void make(listedMove m, undoRecord &r) {
        r.placement = placement;
        bool kingTaken = false;
        r.u = pos.make(pieceOf(m), entryOf(m), victimOf(m), kingTaken);
        placement = gameKeys::placementAfter(placement, pos, r.u);
        if (r.u.victim != NO_PIECE && !isKing(r.u.victim)) --piecesLeft[searchPosition::side(r.u.victim)];
    }
    void countNode() { ++nodeCount; }
    // Makes the move; one that leaves the mover's king attacked is taken
    // back at once (false), a legal one counts as a position searched.
    bool makeLegal(listedMove m, undoRecord &r, bool white) {
        make(m, r);
        if (kingAttacked(white)) {
            unmake(r);
            return false;
        }
        countNode();
        return true;
    }
    void unmake(const undoRecord &r) {
        if (r.u.victim != NO_PIECE && !isKing(r.u.victim)) ++piecesLeft[searchPosition::side(r.u.victim)];
        pos.unmake(r.u);
        placement = r.placement;
    }
    bool isKing(int id) const { return pos.type[id] == WKING || pos.type[id] == BKING; }

    int generate(bool white, listedMove *out) const {
        listSink sink{out};
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            sink.id = id;
            if (white)
                pos.generate<true>(id, sink);
            else
                pos.generate<false>(id, sink);
        }
        return sink.n;
    }
    int generateTactical(bool white, listedMove *out) const {
        return white ? tacticalMoves<true>(out) : tacticalMoves<false>(out);
    }
    template <bool WHITE>
    int tacticalMoves(listedMove *out) const;
    // The quiet moves (not castling) that may give check: to a square a
    // direct check comes from, or away from a line they block.
    int quietChecks(bool white, const checkSquares &checks, listedMove *out) const;
    bool hasLegalMove(bool white, int ply);
    template <bool WHITE>
    int bestGain() const;

    // --- Values --------------------------------------------------------
    // Under Exact: a side mated at this ply, as the full-width search values it.
    int matedValue(int ply) const { return gameValues::matedValue(ply, static_cast<int>(nominalDepth)); }
    bool isMate(int v) const { return v > MAX_MATERIAL_SUM || v < -MAX_MATERIAL_SUM; }
    // By default a mate goes into the table as seen from its node (gamevalues.h).
    int toTable(int v, int ply) const { return valueToTable(v, ply); }
    int fromTable(int v, int ply) const { return valueFromTable(v, ply); }
    // The score of a move just made at this ply, counted for w plies of
    // the line, whose first is the line's nominal ply k.
    int moveScore(int ply, int k, int w) const {
        const bool mover = whiteAt(ply);
        return w * materialFor(mover) - sideSign(ply) * depthTerms(k, w);
    }

    // --- The search ----------------------------------------------------
    bool stopped() const { return halted; }
    // Before each root move: looks at the token at once.
    bool pollRoot() {
        stopCountdown = 1;
        return pollStop();
    }
    // Once a node: publishes the count and looks at the token and the
    // deadline now and then.
    bool pollStop() {
        if (--stopCountdown <= 0) {
            stopCountdown = STOP_CHECK_NODES;
            checkStop();
        }
        return halted;
    }
    void checkStop();
    void publish() { owner.published[slot].store(nodeCount, std::memory_order_relaxed); }
    bool isDraw(int ply) const;
    // Scores moves first..n-1 of the ply's list for pickMove.
    void orderMoves(int ply, int first, int n, packedSquares tableMove);
    listedMove pickMove(int ply, int i, int n);
    void rememberQuietCutoff(int ply, listedMove m, int depth);
    void updatePv(int ply, listedMove m);

    // The keys and draw counts of the position after a move made at ply.
    void enterChild(int ply, const undoRecord &rec) {
        const bool irreversible = rec.u.victim != NO_PIECE || kindOf(pos.type[rec.u.piece]) == WPAWN || rec.u.promoted;
        keys[ply + 1] = nodeKey(!whiteAt(ply));
        quietPlies[ply + 1] = irreversible ? 0 : quietPlies[ply] + 1;
        repetitionSpan[ply + 1] = repetitionSpan[ply] + 1;
    }

    int searchRootMove(rootMove &rm, int alpha, int beta, bool principal = false);
    // By default (node.cpp): a node with depth plies left, and its steps.
    struct nodeFrame {
        int ply;
        int depth;
        int alpha; // at the start, after mate-distance pruning
        uint64_t key;
        packedSquares tableMove;
        bool inCheck;
        // The evaluation from the side to move, made once for the node's
        // pruning steps; NO_STATIC_VALUE in check, on the principal line or
        // with pruning off, where no step needs it.
        int staticValue;
    };
    int search(int ply, int depth, int alpha, int beta, bool pvNode, bool nullAllowed);
    bool probeTable(nodeFrame &node, int beta, bool pvNode, int &value);
    bool standsAboveBeta(const nodeFrame &node, int beta, int &value);
    bool tryNullMove(const nodeFrame &node, int beta, int &value);
    int searchMoves(const nodeFrame &node, int alpha, int beta, bool pvNode, listedMove &bestMove, int &legal);
    void storeNode(const nodeFrame &node, int best, int beta, listedMove bestMove);
    int horizon(int ply, int alpha, int beta);
    int quiesce(int ply, int alpha, int beta);
    // Under Exact (exact.cpp, horizon.h).
    int exactSearch(int ply, int q, int alpha, int beta, bool pvNode);
    int exactChild(int ply, int q, int t, int alpha, int beta, bool pvNode);
    int exactLastPly(int ply);

    // The root move being searched, for a status asked meanwhile (0: none).
    void showCurrent(chessMove word, int number) {
        if (!isMain) return;
        owner.currentMove.store(word, std::memory_order_relaxed);
        owner.currentMoveNumber.store(number, std::memory_order_relaxed);
    }
    std::vector<rootMove *> rootOrder(const gameSearchOptions &options);
    int valueAgainstBest(rootMove &rm, int bestValue);
    rootMove *chooseTie(std::vector<rootMove *> &ties, int bestValue, bool &interrupted, gameDepthResult &result);
    gameLine lineOf(const rootMove &rm);
    void searchLines(gameDepthResult &result, const gameSearchOptions &options);

    gameSearch &owner;
    transpositionTable &tt;
    const unsigned slot;
    // The job's own worker: it alone reports, checks the deadline, and
    // spares depth 1 from a stop.
    const bool isMain;
    int stopCountdown = STOP_CHECK_NODES;
    // The depth running stops (the token halted).
    bool halted = false;

    // The root.
    searchPosition rootPos;
    uint64_t rootPlacement = 0;
    bool rootWhite = true;
    std::vector<uint64_t> earlierKeys;
    int rootQuietPlies = 0;
    std::vector<rootMove> roots;
    std::vector<chessMove> rootWordList;

    // The running search.
    searchPosition pos;
    uint64_t placement = 0;
    int kingId[2] = {NO_PIECE, NO_PIECE};
    int piecesLeft[2] = {0, 0}; // living pieces other than the king
    bool exact = false;
    bool selective = true; // null moves and reductions
    bool draws = true;     // repetitions and the fifty-move rule
    bool allBest = false;  // every best root move proven
    bool valueAll = false; // every root move in a full window
    // A strength level's noise, and the table's keys kept apart from
    // those of other seeds and of full strength (0 at full strength).
    int noise = 0;
    uint64_t noiseSeed = 0;
    uint64_t tableSalt = 0;
    unsigned nominalDepth = 1;
    long long nodeCount = 0;
    int deepest = 0;
    uint64_t randomState = 1;

    // Per ply.
    listedMove moveLists[MAX_PLY][MAX_NODE_MOVES];
    int moveScores[MAX_PLY][MAX_NODE_MOVES];
    uint64_t keys[MAX_PLY + 1] = {};
    int quietPlies[MAX_PLY + 1] = {};     // since the last capture or pawn move
    int repetitionSpan[MAX_PLY + 1] = {}; // plies back that may repeat (no null move between)
    packedSquares killers[MAX_PLY][2] = {};
    listedMove pv[MAX_PLY][MAX_PLY] = {};
    int pvLength[MAX_PLY] = {};
    int history[2][NUM_SQUARES][NUM_SQUARES] = {};
};

} // namespace gameTree
