// The game search (gamesearch.h): negamax with alpha-beta over the sum of
// the line's scores, one search job per game, on a compact copy of the
// board (searchPosition) that lists moves in the generator's order.
//
// Values are from the side to move at each node. A node at ply d whose
// line has r plies left to sum (its scale) and q plies left to search (its
// depth: q < r after a reduction, q > r after a check extension) values a
// move m as
//     t(m) - (the child's value),
// where t(m) is the move's score: the mover's material after m, counted
// for w plies, less the depth terms of those plies from the side searched
// for. Normally w is 1 and the child has scale r - 1 (w is 0 on the extra
// plies of an extended line once its scale is down to one); on the last
// ply of a line (q = 1) the move's score counts for all r plies left and
// stands for the rest of the line (by default, the material after a
// capture search from the position after m). So every line sums the same
// number of plies, and a child is searched in the window
// (t - beta, t - alpha): the parent's, shifted by the move's score.
//
// Map:
// 1. Root (searchDepth, searchLines, searchRootMove): the first root move
//    with a full window, the rest to prove them worse, tied or better
//    (Exact) or only better (by default); MultiPV repeats it per line.
// 2. Inner nodes (search): draws, the table, the null move, the moves in
//    order with check extensions and late-move reductions, the table again.
// 3. The last ply (lastPly, exactLastPly): by default captures, then the
//    quiet moves (only their checks once none can reach alpha), each
//    valued by the capture search after it, a check by a ply more; under
//    Exact the score of the best pseudo-legal capture or promotion, made
//    nowhere.
// 4. Quiescence (quiesce): captures and queen promotions on the material
//    balance, standing pat allowed.
#include "gamesearch.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "checks.h"
#include "enginerandom.h"
#include "gamekey.h"
#include "gamevalues.h"
#include "lastply.h"
#include "matescore.h"
#include "movehint.h"
#include "searchposition.h"

namespace {

using namespace gameValues;

constexpr int PAWN_GAIN = PAWN_VALUE * CENTIPAWNS;
// Plies without a capture or a pawn move that draw the game.
constexpr int FIFTY_MOVE_RULE_PLIES = 100;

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

// A move as the search lists it: piece, generator entry, victim.
using listedMove = uint32_t;
inline listedMove listed(int id, int entry, int victim) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id)) | static_cast<uint32_t>(entry) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(victim)) << 16;
}
inline int pieceOf(listedMove m) { return static_cast<int8_t>(m & 0xFF); }
inline int entryOf(listedMove m) { return static_cast<int>((m >> 8) & 0xFF); }
inline int victimOf(listedMove m) { return static_cast<int8_t>((m >> 16) & 0xFF); }

inline int floorDiv(long long a, int b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return clampValue(q);
}
inline int ceilDiv(long long a, int b) { return clampValue(-static_cast<long long>(floorDiv(-a, b))); }

// Context words of the table's keys.
constexpr uint64_t mixed(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct listSink {
    listedMove *out;
    int n = 0;
    int id = NO_PIECE;
    void quiet(int e, bool) { out[n++] = listed(id, e, NO_PIECE); }
    void capture(int e, int v, bool) { out[n++] = listed(id, e, v); }
};

// Whether any move is listed.
struct anySink {
    bool found = false;
    void quiet(int, bool) { found = true; }
    void capture(int, int, bool) { found = true; }
};

} // namespace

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
    // Material from this side, with the push to the edge by default.
    int materialFor(bool white) const {
        int m = pos.material;
        if (!exact) m += mopUp(pos, piecesLeft, kingSquare(true), kingSquare(false));
        return white ? m : -m;
    }
    bool hasPieces(bool white) const;
    // What a move may change the push to the edge by: nothing unless a
    // side is down to a piece or none, when a capture may start it.
    int mopUpMargin() const { return exact || std::min(piecesLeft[0], piecesLeft[1]) > 1 ? 0 : 2 * MOP_UP_MOST; }
    // Extensions stop at twice the nominal depth.
    bool mayExtend(int ply) const {
        return selective && ply < 2 * static_cast<int>(nominalDepth) && ply + 2 < MAX_SEARCH_PLY;
    }
    uint64_t nodeKey(bool white) const { return gameKeys::keyOf(pos, placement, white); }
    uint64_t tableKey(uint64_t key, int ply) const {
        return key ^ (exact ? mixed(static_cast<uint64_t>(ply) | static_cast<uint64_t>(nominalDepth) << 8 |
                                    static_cast<uint64_t>(rootWhite) << 16 | uint64_t{1} << 17)
                            : mixed(static_cast<uint64_t>(rootWhite) << 16));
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
    int matedValue(int ply) const {
        return gameValues::matedValue(ply, exact ? static_cast<int>(nominalDepth) : MATE_HORIZON);
    }
    bool isMate(int v) const { return v > MAX_MATERIAL_SUM || v < -MAX_MATERIAL_SUM; }
    int toTable(int v, int ply) const {
        if (exact || !isMate(v)) return v;
        return v > 0 ? v + MATE_PLY_LOSS * ply : v - MATE_PLY_LOSS * ply;
    }
    int fromTable(int v, int ply) const {
        if (exact || !isMate(v)) return v;
        return v > 0 ? v - MATE_PLY_LOSS * ply : v + MATE_PLY_LOSS * ply;
    }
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

    int searchRootMove(rootMove &rm, int alpha, int beta, bool principal = false);
    int search(int ply, int r, int q, int alpha, int beta, bool pvNode, bool nullAllowed);
    int lastPly(int ply, int r, int alpha, int beta, bool pvNode);
    int exactLastPly(int ply);
    int quiesce(int ply, int alpha, int beta);
    int childValue(int ply, int r, int q, int t, int alpha, int beta, bool pvNode, bool nullAllowed);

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

// --- Position helpers ---------------------------------------------------

bool gameWorker::hasPieces(bool white) const {
    const int first = white ? 0 : BLACK_FIRST;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const unsigned t = kindOf(pos.type[id]);
        if (t != WPAWN && t != WKING) return true;
    }
    return false;
}

bool gameWorker::hasLegalMove(bool white, int ply) {
    listedMove *list = moveLists[ply];
    const int n = generate(white, list);
    for (int i = 0; i < n; ++i) {
        undoRecord r;
        make(list[i], r);
        const bool legal = !kingAttacked(white);
        unmake(r);
        if (legal) return true;
    }
    return false;
}

// The captures and queen promotions of the side, as the generator lists
// them (its entries and victims), in no particular order.
template <bool WHITE>
int gameWorker::tacticalMoves(listedMove *out) const {
    using namespace searchTables;
    const uint64_t own = pos.occupied[WHITE ? 0 : 1], enemy = pos.occupied[WHITE ? 1 : 0], all = own | enemy;
    const int first = WHITE ? 0 : BLACK_FIRST;
    int n = 0;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id];
        if (t == WPAWN || t == BPAWN) {
            constexpr int d = WHITE ? EDGE : -EDGE;
            const int f = from % EDGE, r = from / EDGE;
            if (r == (WHITE ? EDGE - 1 : 0)) continue;
            const int a = from + d;
            if (r == (WHITE ? EDGE - 2 : 1) && !(all & searchPosition::bit(a))) out[n++] = listed(id, a, NO_PIECE);
            if (f > 0 && (enemy & searchPosition::bit(a - 1))) out[n++] = listed(id, a - 1, pos.pieceOn[a - 1]);
            if (f < EDGE - 1 && (enemy & searchPosition::bit(a + 1))) out[n++] = listed(id, a + 1, pos.pieceOn[a + 1]);
            if (r == (WHITE ? 4 : 3)) {
                constexpr unsigned enemyPawn = WHITE ? BPAWN : WPAWN;
                for (int side = -1; side <= 1; side += 2) {
                    if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
                    const int beside = from + side;
                    const int v = pos.pieceOn[beside];
                    if (v != NO_PIECE && pos.type[v] == enemyPawn && pos.moves[v] == 1 && pos.firstPly[v] == pos.ply &&
                        pos.pieceOn[beside + d] == NO_PIECE)
                        out[n++] = listed(id, (beside + d) | GEN_EP, v);
                }
            }
            continue;
        }
        for (uint64_t m = searchPosition::targetsOf(t, from, all) & enemy; m; m &= m - 1) {
            const int to = __builtin_ctzll(m);
            out[n++] = listed(id, to, pos.pieceOn[to]);
        }
    }
    return n;
}

int gameWorker::quietChecks(bool white, const checkSquares &checks, listedMove *out) const {
    const uint64_t empty = ~(pos.occupied[0] | pos.occupied[1]);
    const int first = white ? 0 : BLACK_FIRST;
    listSink sink{out};
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id], kind = kindOf(t);
        if (checks.uncovers(from) || kind == WPAWN) {
            // Every quiet move of the piece: a pawn's are one or two.
            moveList moves;
            if (white)
                pos.generate<true>(id, moves);
            else
                pos.generate<false>(id, moves);
            for (int i = 0; i < moves.n; ++i) {
                const int to = moves.entries[i] & GEN_SQUARE_MASK;
                if (moves.victims[i] != NO_PIECE || (moves.entries[i] & GEN_CASTLE)) continue;
                if (kind == WPAWN && (to >= RANK_8_FIRST || to <= RANK_1_LAST)) continue; // a promotion
                if (checks.uncovers(from) || (checks.directFrom(WPAWN) & searchPosition::bit(to)))
                    out[sink.n++] = listed(id, moves.entries[i], NO_PIECE);
            }
            continue;
        }
        if (kind == WKING) continue;
        for (uint64_t m = searchPosition::targetsOf(t, from, ~empty) & empty & checks.directFrom(kind); m; m &= m - 1)
            out[sink.n++] = listed(id, __builtin_ctzll(m), NO_PIECE);
    }
    return sink.n;
}

// The largest gain of a pseudo-legal move of the side (what it takes plus
// what its promotion adds), as the full-width search's last ply takes it;
// -1 when the side has no move at all.
template <bool WHITE>
int gameWorker::bestGain() const {
    using namespace searchTables;
    const uint64_t own = pos.occupied[WHITE ? 0 : 1], enemy = pos.occupied[WHITE ? 1 : 0], all = own | enemy;
    const int first = WHITE ? 0 : BLACK_FIRST;
    int best = -1;
    bool needCastling = false;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id];
        if (t == WPAWN || t == BPAWN) {
            constexpr int d = WHITE ? EDGE : -EDGE;
            const int f = from % EDGE, r = from / EDGE;
            if (r == (WHITE ? EDGE - 1 : 0)) continue;
            const bool promoting = r == (WHITE ? EDGE - 2 : 1);
            const int bonus = promoting ? PROMOTION_GAIN : 0;
            const int a = from + d;
            if (!(all & searchPosition::bit(a))) best = std::max(best, bonus);
            if (f > 0 && (enemy & searchPosition::bit(a - 1)))
                best = std::max(best, pos.value[pos.pieceOn[a - 1]] + bonus);
            if (f < EDGE - 1 && (enemy & searchPosition::bit(a + 1)))
                best = std::max(best, pos.value[pos.pieceOn[a + 1]] + bonus);
            if (best < PAWN_GAIN && r == (WHITE ? 4 : 3)) {
                constexpr unsigned enemyPawn = WHITE ? BPAWN : WPAWN;
                for (int side = -1; side <= 1; side += 2) {
                    if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
                    const int v = pos.pieceOn[from + side];
                    if (v != NO_PIECE && pos.type[v] == enemyPawn && pos.moves[v] == 1 && pos.firstPly[v] == pos.ply &&
                        pos.pieceOn[from + side + d] == NO_PIECE)
                        best = std::max(best, PAWN_GAIN);
                }
            }
            continue;
        }
        const uint64_t targets = searchPosition::targetsOf(t, from, all);
        for (uint64_t m = targets & enemy; m; m &= m - 1)
            best = std::max(best, pos.value[pos.pieceOn[__builtin_ctzll(m)]]);
        if (targets & ~all) best = std::max(best, 0);
        if ((t == WKING || t == BKING) && pos.moves[id] == 0) needCastling = true;
    }
    if (best < 0 && needCastling) {
        anySink sink;
        for (int id = first; id < first + PIECES_PER_SIDE && !sink.found; ++id)
            if (pos.alive[id] && (pos.type[id] == WKING || pos.type[id] == BKING)) pos.generate<WHITE>(id, sink);
        if (sink.found) best = 0;
    }
    return best;
}

bool gameWorker::isDraw(int ply) const {
    if (quietPlies[ply] >= FIFTY_MOVE_RULE_PLIES) return true;
    const uint64_t key = keys[ply];
    const int span = std::min(quietPlies[ply], repetitionSpan[ply]);
    const int earlier = static_cast<int>(earlierKeys.size());
    for (int back = 4; back <= span; back += 2) {
        const int at = ply - back;
        if (at < -earlier) break;
        const uint64_t other = at >= 0 ? keys[at] : earlierKeys[static_cast<size_t>(earlier + at)];
        if (other == key) return true;
    }
    return false;
}

// --- Move order -----------------------------------------------------------

void gameWorker::orderMoves(int ply, int first, int n, packedSquares tableMove) {
    const listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    const bool white = whiteAt(ply);
    for (int i = first; i < n; ++i) {
        const listedMove m = list[i];
        const packedSquares squares = squaresOf(m);
        if (squares == tableMove && tableMove != NO_TABLE_MOVE) {
            scores[i] = TABLE_MOVE_SCORE;
        } else if (!isQuiet(m)) {
            // The most valuable victim first, by the least valuable piece.
            scores[i] = CAPTURE_SCORE + gainOf(m) * 8 - pos.value[pieceOf(m)] / CENTIPAWNS;
        } else if (squares == killers[ply][0]) {
            scores[i] = KILLER_SCORE + 1;
        } else if (squares == killers[ply][1]) {
            scores[i] = KILLER_SCORE;
        } else {
            const int from = pos.squareOf[pieceOf(m)], to = entryOf(m) & GEN_SQUARE_MASK;
            scores[i] = history[white ? 0 : 1][from][to] + hintOf(m);
        }
    }
}

// The best of moves i..n-1 swapped to place i. Equal scores keep the
// generator's order.
listedMove gameWorker::pickMove(int ply, int i, int n) {
    listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    int best = i;
    for (int j = i + 1; j < n; ++j)
        if (scores[j] > scores[best]) best = j;
    if (best != i) {
        const listedMove m = list[best];
        const int s = scores[best];
        std::memmove(&list[i + 1], &list[i], sizeof(listedMove) * static_cast<size_t>(best - i));
        std::memmove(&scores[i + 1], &scores[i], sizeof(int) * static_cast<size_t>(best - i));
        list[i] = m;
        scores[i] = s;
    }
    return list[i];
}

void gameWorker::rememberQuietCutoff(int ply, listedMove m, int depth) {
    const packedSquares squares = squaresOf(m);
    if (killers[ply][0] != squares) {
        killers[ply][1] = killers[ply][0];
        killers[ply][0] = squares;
    }
    int &h = history[whiteAt(ply) ? 0 : 1][pos.squareOf[pieceOf(m)]][entryOf(m) & GEN_SQUARE_MASK];
    h += depth * depth;
    if (h > HISTORY_LIMIT)
        for (auto &side : history)
            for (auto &from : side)
                for (int &v : from) v /= 2;
}

void gameWorker::updatePv(int ply, listedMove m) {
    pv[ply][ply] = m;
    for (int k = ply + 1; k < pvLength[ply + 1]; ++k) pv[ply][k] = pv[ply + 1][k];
    pvLength[ply] = std::max(pvLength[ply + 1], ply + 1);
}

// --- Root -------------------------------------------------------------------

void gameWorker::setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier) {
    rootPos.load(board);
    rootPlacement = gameKeys::placementOf(rootPos);
    rootWhite = (static_cast<unsigned>(board.m_nTurn) & 1u) == 0;
    earlierKeys = earlier;
    rootQuietPlies = static_cast<int>(earlier.size());
    for (int side = 0; side < 2; ++side) {
        kingId[side] = NO_PIECE;
        piecesLeft[side] = 0;
        for (int id = side * BLACK_FIRST; id < side * BLACK_FIRST + PIECES_PER_SIDE; ++id) {
            if (!rootPos.alive[id]) continue;
            if (rootPos.type[id] == WKING || rootPos.type[id] == BKING) {
                if (kingId[side] == NO_PIECE) kingId[side] = id;
            } else {
                ++piecesLeft[side];
            }
        }
    }
    // The legal root moves, in the generator's order.
    pos = rootPos;
    placement = rootPlacement;
    roots.clear();
    rootWordList.clear();
    listedMove list[MAX_NODE_MOVES];
    const int n = generate(rootWhite, list);
    for (int i = 0; i < n; ++i) {
        const listedMove m = list[i];
        const chessMove word = wordOf(pos, entryOf(m), pos.squareOf[pieceOf(m)], victimOf(m), promotes(m));
        undoRecord r;
        make(m, r);
        const bool legal = !kingAttacked(rootWhite);
        unmake(r);
        if (!legal) continue;
        rootMove rm;
        rm.move = m;
        rm.word = word;
        rm.order = static_cast<int>(roots.size());
        rm.hint = isQuiet(m) ? hintOf(m) : CAPTURE_SCORE + gainOf(m);
        roots.push_back(rm);
        rootWordList.push_back(word);
    }
    nodeCount = 0;
    deepest = 0;
    publish();
    for (auto &k : killers) k[0] = k[1] = NO_TABLE_MOVE;
    for (auto &side : history)
        for (auto &from : side)
            for (int &v : from) v = 0;
    tt.newSearch();
}

void gameWorker::copyRoot(const gameWorker &main) {
    rootPos = main.rootPos;
    rootPlacement = main.rootPlacement;
    rootWhite = main.rootWhite;
    earlierKeys = main.earlierKeys;
    rootQuietPlies = main.rootQuietPlies;
    roots = main.roots;
    rootWordList = main.rootWordList;
    for (int side = 0; side < 2; ++side) {
        kingId[side] = main.kingId[side];
        piecesLeft[side] = main.piecesLeft[side];
    }
    pos = rootPos;
    placement = rootPlacement;
    nodeCount = 0;
    deepest = 0;
    publish();
    for (auto &k : killers) k[0] = k[1] = NO_TABLE_MOVE;
    for (auto &side : history)
        for (auto &from : side)
            for (int &v : from) v = 0;
}

void gameWorker::help(const gameSearchOptions &options, unsigned firstDepth, unsigned lastDepth) {
    for (unsigned depth = firstDepth; depth <= lastDepth && !owner.token->halted(); ++depth)
        searchDepth(depth, options);
    publish();
}

void gameWorker::checkStop() {
    publish();
    if (owner.token == nullptr || (isMain && nominalDepth <= 1)) return;
    // The clock and the node cap: the search itself asks for its move.
    const searchDeadline *deadline = owner.deadline;
    if (isMain && deadline != nullptr &&
        (deadline->passed() || (deadline->maxNodes > 0 && owner.nodes() >= deadline->maxNodes)))
        owner.token->request(stopKind::MOVE_NOW);
    halted = owner.token->halted();
}

gameDepthResult gameWorker::searchDepth(unsigned depth, const gameSearchOptions &options) {
    gameDepthResult result;
    result.depth = depth;
    exact = options.exact;
    selective = !exact && options.selective;
    draws = !exact && options.draws;
    allBest = exact || options.allBest;
    nominalDepth = std::clamp(depth, 1u, MAX_DEPTH);
    halted = false;
    pos = rootPos;
    placement = rootPlacement;
    keys[0] = gameKeys::keyOf(pos, placement, rootWhite);
    quietPlies[0] = rootQuietPlies;
    repetitionSpan[0] = rootQuietPlies;
    for (rootMove &rm : roots) rm.taken = false;
    if (roots.empty()) {
        result.complete = true;
        return result;
    }
    searchLines(result, options);
    // The depth's count, exact for whoever reads it now.
    publish();
    return result;
}

// The value of a root move, searched in the window (alpha, beta).
int gameWorker::searchRootMove(rootMove &rm, int alpha, int beta, bool principal) {
    const long long before = nodeCount;
    undoRecord r;
    const int r0 = static_cast<int>(nominalDepth);
    pvLength[0] = 0;
    make(rm.move, r);
    countNode(); // the root moves are the legal ones
    int value;
    if (nominalDepth == 1) {
        // The root is the last ply.
        value = exact ? moveScore(0, 0, 1) : 0;
        if (!exact) {
            keys[1] = nodeKey(!rootWhite);
            const int t = -sideSign(0) * depthTerms(0, 1);
            value = t - quiesce(1, clampValue(static_cast<long long>(-VALUE_INFINITE)), VALUE_INFINITE);
        }
        pvLength[1] = 1;
    } else {
        const int t = moveScore(0, 0, 1);
        const bool irreversible = r.u.victim != NO_PIECE || kindOf(pos.type[r.u.piece]) == WPAWN || r.u.promoted;
        keys[1] = nodeKey(!rootWhite);
        quietPlies[1] = irreversible ? 0 : quietPlies[0] + 1;
        repetitionSpan[1] = repetitionSpan[0] + 1;
        // A tie proof's window of two is searched as a null window is.
        principal = principal || static_cast<long long>(beta) - alpha > 2;
        value = childValue(0, r0 - 1, r0 - 1, t, alpha, beta, principal, true);
    }
    unmake(r);
    rm.nodes = nodeCount - before;
    rm.pv.assign(1, rm.move);
    for (int k = 1; k < pvLength[1]; ++k) rm.pv.push_back(pv[1][k]);
    return value;
}

// One pass per line: the best of the moves not yet taken, with its value.
void gameWorker::searchLines(gameDepthResult &result, const gameSearchOptions &options) {
    // 1. The root moves allowed, the last depth's best first, then by their
    //    last values and subtree sizes.
    std::vector<rootMove *> order;
    bool anyAllowed = false;
    for (rootMove &rm : roots) anyAllowed = anyAllowed || options.rootMoves.allows(rm.word);
    for (rootMove &rm : roots)
        if (!anyAllowed || options.rootMoves.allows(rm.word)) order.push_back(&rm);
    std::stable_sort(order.begin(), order.end(), [](const rootMove *a, const rootMove *b) {
        if (a->lastBest != b->lastBest) return a->lastBest;
        if (a->value != b->value) return a->value > b->value;
        return a->hint > b->hint;
    });
    const unsigned wanted = std::clamp(options.lines, 1u, MAX_GAME_LINES);
    std::vector<rootMove *> lines;

    for (unsigned line = 0; line < wanted; ++line) {
        // 2. The first move not taken: its value, exactly.
        rootMove *best = nullptr;
        std::vector<rootMove *> ties;
        int bestValue = -VALUE_INFINITE;
        int number = 0;
        bool interrupted = false;
        for (rootMove *rm : order) {
            if (rm->taken) continue;
            // The move is the one being searched from here on, also for a
            // status asked while the stop check is polled.
            ++number;
            if (isMain) {
                owner.currentMove.store(rm->word, std::memory_order_relaxed);
                owner.currentMoveNumber.store(number, std::memory_order_relaxed);
            }
            if (pollRoot()) {
                interrupted = true;
                break;
            }
            if (best == nullptr) {
                const int v = searchRootMove(*rm, -VALUE_INFINITE, VALUE_INFINITE);
                if (halted) {
                    interrupted = true;
                    break;
                }
                rm->value = bestValue = v;
                best = rm;
                ties.assign(1, rm);
                continue;
            }
            // 3. The others: worse, tied (Exact only) or better.
            int v;
            if (allBest) {
                v = searchRootMove(*rm, bestValue - 1, bestValue + 1);
                if (!halted && v > bestValue) v = searchRootMove(*rm, bestValue, VALUE_INFINITE);
            } else {
                v = searchRootMove(*rm, bestValue, bestValue + 1);
                if (!halted && v > bestValue) v = searchRootMove(*rm, bestValue, VALUE_INFINITE);
            }
            if (halted) {
                interrupted = true;
                break;
            }
            rm->value = v;
            if (v > bestValue) {
                bestValue = v;
                best = rm;
                ties.assign(1, rm);
            } else if (allBest && v == bestValue) {
                ties.push_back(rm);
            }
        }
        if (isMain) {
            owner.currentMove.store(0, std::memory_order_relaxed);
            owner.currentMoveNumber.store(0, std::memory_order_relaxed);
        }
        if (best == nullptr) break;
        // 4. Ties (Exact): in the full-width search's order, the first
        //    stays unless a draw gives it to a later one.
        if (allBest && line == 0) {
            std::sort(ties.begin(), ties.end(),
                      [](const rootMove *a, const rootMove *b) { return a->order < b->order; });
            for (const rootMove *rm : ties) result.bestMoves.push_back(rm->word);
            best = ties.front();
            for (size_t i = 1; i < ties.size(); ++i) {
                randomState = engineRandom::advance(randomState);
                if (engineRandom::laterMoveWins(randomState)) best = ties[i];
            }
            // A tie proven in a narrow window has no line yet.
            if (!interrupted && best->pv.size() < 2 && nominalDepth > 1) {
                searchRootMove(*best, bestValue - 1, bestValue + 1, true);
                interrupted = halted;
            }
        }
        best->taken = true;
        lines.push_back(best);
        if (line == 0) {
            result.hasMove = true;
            result.move = best->word;
            result.value = bestValue;
        }
        if (interrupted) break;
        // The later lines of a tie are its other moves, with the same value.
        if (allBest && line == 0)
            for (rootMove *rm : ties)
                if (rm != best && lines.size() < wanted) {
                    rm->taken = true;
                    lines.push_back(rm);
                    ++line;
                }
    }
    result.complete = !halted;
    // A helper's lines go nowhere.
    if (isMain)
        for (rootMove *rm : lines) result.lines.push_back(lineOf(*rm));
    // The move chosen leads the next depth.
    if (result.hasMove)
        for (rootMove &rm : roots) rm.lastBest = rm.word == result.move;
}

// The root line of a move, as words, with the material it ends in.
gameLine gameWorker::lineOf(const rootMove &rm) {
    // The report's moves are not the search's: the count stays as it was.
    const long long nodesBefore = nodeCount;
    gameLine line;
    line.value = rm.value;
    pos = rootPos;
    placement = rootPlacement;
    std::vector<undoRecord> made;
    made.reserve(rm.pv.size());
    int ply = 0;
    for (const listedMove m : rm.pv) {
        line.moves.push_back(wordOf(pos, entryOf(m), pos.squareOf[pieceOf(m)], victimOf(m), promotes(m)));
        made.emplace_back();
        make(m, made.back());
        ++ply;
    }
    // The material at the end, after the captures that follow by default.
    const bool white = whiteAt(ply);
    int end = materialFor(white);
    if (!exact && ply < MAX_PLY - 1) end = quiesce(ply, -VALUE_INFINITE, VALUE_INFINITE);
    line.centipawns = white == rootWhite ? end : -end;
    while (!made.empty()) {
        unmake(made.back());
        made.pop_back();
    }
    if (isMate(line.value)) {
        const int horizon = exact ? static_cast<int>(nominalDepth) : MATE_HORIZON;
        line.matePlies = matePlies(line.value, static_cast<unsigned>(horizon));
    }
    nodeCount = nodesBefore;
    return line;
}

// --- Inner nodes ------------------------------------------------------------

// The value of the move just made at `ply`, whose score is t, for a child
// of scale r and depth q, in the parent's window (alpha, beta).
int gameWorker::childValue(int ply, int r, int q, int t, int alpha, int beta, bool pvNode, bool nullAllowed) {
    const int childAlpha = clampValue(static_cast<long long>(t) - beta);
    const int childBeta = clampValue(static_cast<long long>(t) - alpha);
    const int v = q <= 1 ? lastPly(ply + 1, r, childAlpha, childBeta, pvNode)
                         : search(ply + 1, r, q, childAlpha, childBeta, pvNode, nullAllowed);
    return clampValue(static_cast<long long>(t) - v);
}

int gameWorker::search(int ply, int r, int q, int alpha, int beta, bool pvNode, bool nullAllowed) {
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);

    // 1. Draws (by default): a repetition or fifty quiet moves end the line.
    if (draws && isDraw(ply)) return 0;
    // Past the deepest ply: the material stands for the rest of the line.
    if (ply >= MAX_SEARCH_PLY)
        return r * materialFor(white) - sideSign(ply) * depthTerms(static_cast<int>(nominalDepth) - r, r);

    // 2. The table: a value of this scale searched at least as deep ends
    //    the node outside the principal line; its move goes first anyway.
    const int alphaAtStart = alpha;
    const uint64_t key = tableKey(keys[ply], ply);
    packedSquares tableMove = NO_TABLE_MOVE;
    if (tableEntry e; tt.probe(key, e)) {
        tableMove = e.move;
        const bool usable = exact ? e.depth == q : e.scale == r && e.depth >= q;
        if (usable && !pvNode) {
            const int v = fromTable(e.value, ply);
            if (e.kind == bound::exact || (e.kind == bound::lower && v >= beta) ||
                (e.kind == bound::upper && v <= alpha))
                return v;
        }
    }
    const bool inCheck = kingAttacked(white);
    const int k = static_cast<int>(nominalDepth) - r; // the node's nominal ply

    // 3. The null move (by default): if passing still holds beta, a move
    //    will. Not in check, nor with only pawns (zugzwang).
    if (selective && !pvNode && nullAllowed && !inCheck && q >= NULL_MOVE_MIN_DEPTH && r > 1 && hasPieces(white)) {
        const int standing = r * materialFor(white) - sideSign(ply) * depthTerms(k, r);
        if (standing >= beta) {
            const int reduction = NULL_MOVE_REDUCTION + (q >= NULL_MOVE_DEEP ? 1 : 0);
            const int t = moveScore(ply, k, 1);
            const int8_t fresh = pos.freshPiece;
            pos.freshPiece = NO_PIECE;
            ++pos.ply;
            keys[ply + 1] = nodeKey(!white);
            quietPlies[ply + 1] = quietPlies[ply] + 1;
            repetitionSpan[ply + 1] = 0;
            const int v = childValue(ply, r - 1, std::max(1, q - 1 - reduction), t, beta - 1, beta, false, false);
            --pos.ply;
            pos.freshPiece = fresh;
            if (stopped()) return 0;
            if (v >= beta) return isMate(v) ? beta : v;
        }
    }

    // 4. The moves, in order; checks go a ply deeper (by default).
    const checkSquares checks(pos, white);
    const bool extending = mayExtend(ply);
    const int n = generate(white, moveLists[ply]);
    orderMoves(ply, 0, n, tableMove);
    int best = -VALUE_INFINITE;
    listedMove bestMove = 0;
    bool haveBest = false;
    int legal = 0;
    const int w = r > 1 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        const bool quiet = isQuiet(m);
        const packedSquares squares = squaresOf(m);
        bool sure = true;
        bool check = checks.givesCheck(pieceOf(m), entryOf(m), sure);
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            continue;
        }
        countNode();
        ++legal;
        if (!sure) check = kingAttacked(!white);
        const int extension = check && extending ? 1 : 0;
        const int t = moveScore(ply, k, w);
        const bool irreversible = rec.u.victim != NO_PIECE || kindOf(pos.type[rec.u.piece]) == WPAWN || rec.u.promoted;
        keys[ply + 1] = nodeKey(!white);
        quietPlies[ply + 1] = irreversible ? 0 : quietPlies[ply] + 1;
        repetitionSpan[ply + 1] = repetitionSpan[ply] + 1;

        const int childDepth = q - 1 + extension;
        int v;
        if (legal == 1) {
            v = childValue(ply, r - w, childDepth, t, alpha, beta, pvNode, true);
        } else {
            // Late quiet moves are searched less deep first (by default).
            int reduction = 0;
            if (selective && quiet && !inCheck && !check && q >= LMR_MIN_DEPTH && legal >= LMR_FIRST_MOVE &&
                squares != killers[ply][0] && squares != killers[ply][1]) {
                reduction = 1 + (legal >= LMR_LATE_MOVE && q >= LMR_DEEP ? 1 : 0) - (pvNode ? 1 : 0);
                reduction = std::clamp(reduction, 0, q - 2);
            }
            v = childValue(ply, r - w, childDepth - reduction, t, alpha, alpha + 1, false, true);
            if (reduction > 0 && v > alpha && !stopped())
                v = childValue(ply, r - w, childDepth, t, alpha, alpha + 1, false, true);
            // Inside a window wider than one (a PV node, or a tie proof's
            // window of two) a fail high may still be an exact value.
            if (v > alpha && v < beta && !stopped())
                v = childValue(ply, r - w, childDepth, t, alpha, beta, pvNode, true);
        }
        unmake(rec);
        if (stopped()) return 0;

        if (v > best || !haveBest) {
            best = v;
            bestMove = m;
            haveBest = true;
            if (v > alpha) {
                alpha = v;
                if (pvNode) updatePv(ply, m);
                if (v >= beta) {
                    if (quiet) rememberQuietCutoff(ply, m, q);
                    break;
                }
            }
        }
    }

    // 5. No legal move: mated, or stalemate.
    if (legal == 0) return inCheck ? matedValue(ply) : 0;

    // 6. The table learns the node.
    const bound kind = best >= beta ? bound::lower : best > alphaAtStart ? bound::exact : bound::upper;
    tt.store(key, toTable(best, ply), kind, static_cast<unsigned>(q), static_cast<unsigned>(r),
             kind == bound::upper ? NO_TABLE_MOVE : squaresOf(bestMove));
    return best;
}

// --- The last ply -------------------------------------------------------------

// Under Exact: the score after the best pseudo-legal capture or promotion,
// nothing made; a side in check without a legal move is mated; a side
// without any move at all is worth 0.
int gameWorker::exactLastPly(int ply) {
    const bool white = whiteAt(ply);
    const int gain = white ? bestGain<true>() : bestGain<false>();
    if (kingAttacked(white) && !hasLegalMove(white, ply)) return matedValue(ply);
    if (gain < 0) return 0;
    return materialFor(white) + gain - sideSign(ply) * depthTerms(ply, 1);
}

// By default: each legal move is valued by the capture search after it,
// that score counting for the r plies left; a move that gives check is
// searched one ply more instead (its reply is a last ply of its own).
int gameWorker::lastPly(int ply, int r, int alpha, int beta, bool pvNode) {
    pvLength[ply] = ply;
    deepest = std::max(deepest, ply);
    if (exact) return exactLastPly(ply);
    if (pollStop()) return 0;
    if (draws && isDraw(ply)) return 0;
    const bool white = whiteAt(ply);
    const int k = static_cast<int>(nominalDepth) - r;
    // The move's score: r * (the mover's material after the capture
    // search) less the depth terms; the capture search is the opponent's.
    const int terms = sideSign(ply) * depthTerms(k, r);
    const bool inCheck = kingAttacked(white);
    const int standing = materialFor(white);
    const int margin = mopUpMargin();
    const checkSquares checks(pos, white);
    const bool extending = mayExtend(ply);
    listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    int best = -VALUE_INFINITE;
    bool haveBest = false;
    int legal = 0;

    // Searches the i-th move of the list; false when the node is done
    // (a cutoff, or the search stopped).
    auto tryMove = [&](listedMove m) {
        bool sure = true;
        bool check = checks.givesCheck(pieceOf(m), entryOf(m), sure);
        // The opponent may stand pat after the move: no move gains more
        // than what it takes and promotes to. Once a legal move is known,
        // a move that cannot reach alpha only bounds the node's value.
        const int most = clampValue(static_cast<long long>(r) * (standing + gainOf(m) + margin) - terms);
        if (haveBest && most <= alpha && sure && !(check && extending)) {
            best = std::max(best, most);
            return true;
        }
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            return true;
        }
        countNode();
        ++legal;
        if (!sure) check = kingAttacked(!white);
        int v;
        if (check && extending) {
            // A check: its reply is a last ply of its own.
            const int w = r > 1 ? 1 : 0;
            const int t = moveScore(ply, k, w);
            keys[ply + 1] = nodeKey(!white);
            quietPlies[ply + 1] = isQuiet(m) && kindOf(pos.type[rec.u.piece]) != WPAWN ? quietPlies[ply] + 1 : 0;
            repetitionSpan[ply + 1] = repetitionSpan[ply] + 1;
            v = childValue(ply, r - w, 1, t, alpha, beta, pvNode, true);
        } else if (most <= alpha && haveBest) {
            v = most;
        } else {
            pvLength[ply + 1] = ply + 1; // the capture search keeps no line
            const int qAlpha = floorDiv(-static_cast<long long>(terms) - beta, r);
            const int qBeta = ceilDiv(-static_cast<long long>(terms) - alpha, r);
            const int qValue = quiesce(ply + 1, qAlpha, qBeta);
            v = clampValue(-static_cast<long long>(r) * qValue - terms);
        }
        unmake(rec);
        if (stopped()) return false;
        if (v > best || !haveBest) {
            best = v;
            haveBest = true;
            if (v > alpha) {
                alpha = v;
                if (pvNode) updatePv(ply, m);
                if (v >= beta) {
                    if (isQuiet(m)) rememberQuietCutoff(ply, m, 1);
                    return false;
                }
            }
        }
        return true;
    };

    // 1. Captures and promotions, by victim and attacker.
    const int tactical = generateTactical(white, list);
    for (int i = 0; i < tactical; ++i) scores[i] = gainOf(list[i]) * 8 - pos.value[pieceOf(list[i])] / CENTIPAWNS;
    for (int i = 0; i < tactical; ++i)
        if (!tryMove(pickMove(ply, i, tactical))) return stopped() ? 0 : best;

    // 2. The quiet moves are all bounded alike. Once a legal move is known
    //    and that bound cannot reach alpha, only the checks among them are
    //    searched; otherwise all of them, by killers, history and hint.
    const int quietMost = clampValue(static_cast<long long>(r) * (standing + margin) - terms);
    if (haveBest && quietMost <= alpha) {
        best = std::max(best, quietMost);
        if (!extending) return best;
        const int n = quietChecks(white, checks, list);
        for (int i = 0; i < n; ++i)
            if (!tryMove(list[i])) return stopped() ? 0 : best;
        return best;
    }
    const int all = generate(white, list);
    int n = 0;
    for (int i = 0; i < all; ++i)
        if (isQuiet(list[i]) && !(entryOf(list[i]) & GEN_EP)) list[n++] = list[i];
    orderMoves(ply, 0, n, NO_TABLE_MOVE);
    for (int i = 0; i < n; ++i)
        if (!tryMove(pickMove(ply, i, n))) return stopped() ? 0 : best;
    if (legal == 0) return inCheck ? matedValue(ply) : 0;
    return best;
}

// --- Quiescence -----------------------------------------------------------------

// The capture search: the material from the side to move, standing pat or
// taking (or promoting to a queen) where that gains; no mate is claimed.
int gameWorker::quiesce(int ply, int alpha, int beta) {
    deepest = std::max(deepest, ply);
    if (pollStop()) return 0;
    const bool white = whiteAt(ply);
    const int standing = materialFor(white);
    if (standing >= beta || ply >= MAX_PLY - 1) return standing;
    alpha = std::max(alpha, standing);
    int best = standing;
    listedMove *list = moveLists[ply];
    const int n = generateTactical(white, list);
    int *scores = moveScores[ply];
    for (int i = 0; i < n; ++i) scores[i] = gainOf(list[i]) * 8 - pos.value[pieceOf(list[i])] / CENTIPAWNS;
    const int margin = mopUpMargin();
    for (int i = 0; i < n; ++i) {
        const listedMove m = pickMove(ply, i, n);
        // What the opponent may stand pat on after it bounds the move: a
        // move that cannot reach alpha only bounds the node's value.
        const int most = standing + gainOf(m) + margin;
        if (most <= alpha) {
            best = std::max(best, most);
            continue;
        }
        undoRecord rec;
        make(m, rec);
        if (kingAttacked(white)) {
            unmake(rec);
            continue;
        }
        countNode();
        const int v = -quiesce(ply + 1, -beta, -alpha);
        unmake(rec);
        if (stopped()) return 0;
        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                if (v >= beta) break;
            }
        }
    }
    return best;
}

// --- The job ----------------------------------------------------------------------

gameSearch::gameSearch(transpositionTable &shared)
    : table(shared), worker(std::make_unique<gameWorker>(*this, shared, 0)) {}

gameSearch::~gameSearch() { stopHelpers(); }

void gameSearch::setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier) {
    activeHelpers.store(0);
    worker->setRoot(board, earlier);
}
const std::vector<chessMove> &gameSearch::rootMoves() const { return worker->rootWords(); }
gameDepthResult gameSearch::searchDepth(unsigned depth, const gameSearchOptions &options) {
    return worker->searchDepth(depth, options);
}

void gameSearch::setStop(stopToken *stop, searchDeadline *limits) {
    token = stop;
    deadline = limits;
}

void gameSearch::startHelpers(unsigned count, const gameSearchOptions &options, unsigned lastDepth) {
    if (token == nullptr || options.exact || !helperThreads.empty()) return;
    count = std::min(count, MAX_SEARCH_THREADS - 1);
    // One line each, no ties proven: what fills the table for this search.
    gameSearchOptions helping = options;
    helping.lines = 1;
    helping.allBest = false;
    while (helpers.size() < count)
        helpers.push_back(std::make_unique<gameWorker>(*this, table, static_cast<unsigned>(helpers.size()) + 1));
    for (unsigned i = 0; i < count; ++i) helpers[i]->copyRoot(*worker);
    activeHelpers.store(count);
    for (unsigned i = 0; i < count; ++i) {
        // The first helper a depth ahead, the next level, and so on.
        const unsigned first = std::min(1 + (i + 1) % 2, lastDepth);
        gameWorker *helper = helpers[i].get();
        helperThreads.emplace_back([helper, helping, first, lastDepth] { helper->help(helping, first, lastDepth); });
    }
}

void gameSearch::stopHelpers() {
    if (helperThreads.empty()) return;
    token->release();
    for (std::thread &t : helperThreads) t.join();
    helperThreads.clear();
}

long long gameSearch::nodes() const {
    long long sum = worker->nodes();
    const unsigned count = activeHelpers.load();
    for (unsigned i = 1; i <= count; ++i) sum += published[i].load(std::memory_order_relaxed);
    return sum;
}

long long gameSearch::publishedNodes() const {
    long long sum = 0;
    const unsigned count = activeHelpers.load();
    for (unsigned i = 0; i <= count; ++i) sum += published[i].load(std::memory_order_relaxed);
    return sum;
}

unsigned gameSearch::selectiveDepth() const { return worker->selectiveDepth(); }
void gameSearch::seed(unsigned s) { worker->seed(s); }
