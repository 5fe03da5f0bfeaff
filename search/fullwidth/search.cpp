// The fast search. It does what searchReference does, node for node, in
// the same order, with the same count of generated moves and the same
// random draws, and leaves the same line and best-lines table. It is fast
// because:
// - it works on a compact copy of the board (searchPosition), whose make
//   skips forwardMove's generator call (the move came from the generator)
//   and keeps the material balance and the position's key up to date
//   instead of summing pieces;
// - at the last ply it makes no move at all: a move's static score is the
//   material now plus what it takes and what it promotes to, and whether
//   it takes a king is all the parent's legality test needs;
// - there, a piece whose moves all gain nothing is counted from occupancy
//   bitboards instead of being listed: its moves are ties or worse, and
//   the one that wins, if any, is listed once at the end;
// - a node just above the last ply looks at the opponent's pieces once
//   (counts, or lists for pieces whose moves may gain) together with the
//   squares each depends on; each child looks again only at the pieces its
//   move can have changed, and takes the rest from prefix sums;
// - with the engine's own generator in the board's random seam
//   (chessBoard::m_random, which tests may fill with another), draws run
//   inline, and a last-ply node's draws are taken together once it is
//   done, by jumping the generator ahead: the same numbers, in the same
//   order;
// - with that generator, a subtree met before (the same position reached
//   by another order of moves) is taken from the cache (searchcache.h):
//   its value, count and king capture, and its draws skipped by jumping.
//   Its line is rebuilt only when read (unwrittenplies.h), by replaying
//   the subtree's comparisons at its true place in the random sequence;
// - from depth 4 on, the cache is first filled by searches that keep no
//   lines and so need no draws (the warm-up, on every thread allowed),
//   and they also keep a small table of last-ply nodes (lastplytable.h);
//   the search proper then takes the root's subtrees from the cache.

// The population count instruction: every x86-64 machine this engine is
// built for has it, and without it each count is a library call.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("popcnt")
#endif

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "chessboard.h"
#include "enginerandom.h"
#include "lastply.h"
#include "lastplytable.h"
#include "matescore.h"
#include "searchcache.h"
#include "searchcontrol.h"
#include "searchparameters.h"
#include "searchposition.h"
#include "searchrules.h"
#include "unwrittenplies.h"

namespace {

static_assert(MAX_NODE_MOVES <= engineRandom::MAX_JUMP);
static_assert(MAX_LINE <= 64, "plies are kept as bits of a 64-bit word");

// Draws through whatever generator the random seam holds, one by one.
// There is no jumping ahead in it, so no cache either.
struct seamDraws {
    static constexpr bool DEFERRED = false;
    static constexpr bool CACHED = false; // subtrees may come from the cache
    static constexpr bool LINES = true;   // the search keeps the board's line
    int (*next)();
    uint64_t count = 0;
    bool laterMoveWins() { return laterMoveWinsTie(next()); }
    void finish() {}
};

// The engine's generator, its state held here while the search runs and
// handed back afterwards, so the sequence is the random seam's own. The later move
// wins when the output, the state's top 31 bits, is at most the limit.
struct inlineDraws {
    static constexpr bool CACHED = true;
    static constexpr bool LINES = true;
    uint64_t state = engineRandom::state;
    uint64_t count = 0; // draws so far, for the cache
    bool laterMoveWins() {
        ++count;
        state = engineRandom::advance(state);
        return engineRandom::laterMoveWins(state);
    }
    void finish() { engineRandom::state = state; }
    // A cached subtree's draws.
    void skip(uint64_t n) {
        count += n;
        state = engineRandom::advanceBy(state, n);
    }

    // A last-ply node's ties, drawn all at once: the node's winner is the
    // last tie since its last strict improvement whose draw lets the later
    // move win, else that improvement. The state then moves past all draws.
    static constexpr bool DEFERRED = true;
    // The number of the last of draws since..count-1 that the later move
    // wins, or -1; the state then moves past all count draws.
    int lastWinningTie(int since, int ties) {
        int winner = -1;
        for (int i = ties - 1; i >= since; --i) {
            if (engineRandom::laterMoveWins(engineRandom::advance(state, i + 1))) {
                winner = i;
                break;
            }
        }
        state = engineRandom::advance(state, ties);
        count += static_cast<uint64_t>(ties);
        return winner;
    }
};

// Draws only counted: for searches that fill the cache and are thrown away
// (their lines are never read, so which move wins a tie does not matter).
struct countedDraws {
    static constexpr bool CACHED = true;
    static constexpr bool LINES = false;
    static constexpr bool DEFERRED = true;
    uint64_t count = 0;
    bool laterMoveWins() {
        ++count;
        return false;
    }
    void finish() {}
    void skip(uint64_t n) { count += n; }
    int lastWinningTie(int, int ties) {
        count += static_cast<uint64_t>(ties);
        return -1;
    }
};

// One search, as every thread and line rebuild of it sees it: the values
// it copied when it started, and its stop state.
struct searchShared {
    searchShared(const chessBoard &b, const searchParameters &p, searchControl *c)
        : maxDepth(b.m_nMaxDepth), turn(b.m_nTurn), engineWhite(b.m_bEngineWhite), parameters(p), control(c),
          minRemaining(getSearchCacheSettings().minRemaining) {
        root.load(b);
    }

    const unsigned maxDepth;
    const int turn;
    const bool engineWhite;
    const searchParameters parameters;
    searchControl *const control;
    const unsigned minRemaining; // the cache's
    searchPosition root;

    // Raised once the front end's stop check has said stop.
    std::atomic<bool> stopped{false};
    // Raised when the search proper is done: warm-up helpers give up.
    std::atomic<bool> helpersDone{false};

    // Asks the front end's check, on the thread that started the search.
    void askStopCheck() {
        if (control && control->stopCheck && !stopped.load(std::memory_order_relaxed) &&
            control->stopCheck(control->context))
            stopped.store(true, std::memory_order_relaxed);
    }
};

// Who an instance of the search is: the thread that started the search
// asks the stop check; a warm-up helper on another thread only reads the
// flags, and also gives up once the search proper is done.
enum class searchRole { asks, helper };

// The moves of a node, every piece of the side in set order and each
// piece's moves in the generator's order: the order of the search.
struct nodeMoves {
    int n = 0;
    int8_t id[MAX_NODE_MOVES];
    uint8_t entry[MAX_NODE_MOVES];
    int8_t victim[MAX_NODE_MOVES];

    // The generator's sink, for the piece `current`.
    int8_t current = NO_PIECE;
    void quiet(int e, bool) { add(e, NO_PIECE); }
    void capture(int e, int v, bool) { add(e, v); }
    void add(int e, int v) {
        id[n] = current;
        entry[n] = static_cast<uint8_t>(e);
        victim[n++] = static_cast<int8_t>(v);
    }
};

// A child made on the position: what unmakes it and its move word.
struct madeChild {
    searchUndo undo;
    chessMove word;
};

// The node's values while its moves are searched (steps 1 and 9).
struct nodeState {
    bool white;
    bool maximising;
    int best;
    chessMove bestMove = 0;
    int bestStatic = 0;
    chessMove line[MAX_LINE];
    int lineScore[MAX_LINE];
    // Whether some move of this node takes a king (the parent's flag),
    // and whether every child that may be chosen has a line of its own.
    bool tookKing = false;
    bool candidatesOwnLine = true;
};

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws source, searchCache *table, searchShared &search, searchRole r)
        : b(board), draws(source), cache(table), shared(search), role(r) {
        pos = shared.root;
        maxDepth = shared.maxDepth;
        promotionGain = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);
        minRemaining = shared.minRemaining;
        mateAware = shared.parameters.scoring == valuation::mateAware;
        searchKey = positionKeys::ofSearch(maxDepth, shared.engineWhite, mateAware);
        // The last ply's table serves searches without lines: a search
        // that keeps them needs each last-ply node's move.
        if (!Draws::LINES && cache && cache->lastPlies.entries() > 0) lastPlies = &cache->lastPlies;
    }

    // The search from the board's node; the move word at the root. A stop
    // before the root has chosen voids it (stoppedBeforeChoice).
    int run(bool &kingTaken) {
        const unsigned depth = b.m_nDepth;
        positions = 1; // the root
        const int result = depth == 0             ? node<true>(depth, kingTaken)
                           : depth + 1 < maxDepth ? node<false>(depth, kingTaken)
                                                  : lastPlyNode(depth, kingTaken);
        stoppedBeforeChoice = halted;
        if constexpr (Draws::CACHED && Draws::LINES) {
            // The working line's unwritten plies; a stop here leaves them
            // so and nothing else: move, lines and counts are complete.
            if (!halted) settleLine(0);
            if (cache) cache->count(stats);
            if (cache && rebuilder) cache->count(rebuilder->stats);
        }
        publishPositions();
        b.m_nConsidered += considered;
        draws.finish();
        return result;
    }
    bool stoppedBeforeChoice = false;

    // Warm-up: take root moves from the shared counter and search their
    // subtrees, which fills the shared cache for the search proper; the
    // lines and draws are thrown away. The root's children must have plies
    // below them.
    void searchRootChildren(std::atomic<int> &next) {
        assert(maxDepth >= 3);
        int index = 0;
        int wanted = next.fetch_add(1, std::memory_order_relaxed);
        bool unused = false;
        nodeMoves moves;
        listChildren(whiteAt(0), moves);
        chessMove squares = 0;
        forEachChild(
            moves, unused,
            [&](int i) {
                if (halted) return childStep::stop;
                squares = makeMove(moves.entry[i], pos.squareOf[moves.id[i]]);
                if (!shared.parameters.rootMoves.allows(squares)) return childStep::passOver;
                return index++ == wanted ? childStep::make : childStep::passOver;
            },
            [&](int, const madeChild &) {
                if (role == searchRole::asks) showRootMove(squares);
                ++positions;
                bool ownKingTaken = false;
                node<false>(1, ownKingTaken);
                wanted = next.fetch_add(1, std::memory_order_relaxed);
                return true;
            });
        publishPositions();
        if (cache) cache->count(stats);
    }

    // The line a subtree whose line is its own leaves from its ply k on,
    // rebuilt from its position and the random state at its start by
    // replaying its comparisons: every child's value and draws come from
    // the cache or a search of this instance, whose line is not kept.
    void rebuildLine(const searchPosition &at, unsigned k, uint64_t state, chessMove *line, int *scores) {
        pos = at;
        replay(k, state, line, scores);
        publishPositions();
    }

private:
    chessBoard &b;
    Draws draws;
    searchCache *cache;
    searchShared &shared;
    const searchRole role;
    searchPosition pos;
    unsigned maxDepth;
    unsigned minRemaining;
    int promotionGain;
    bool mateAware;
    uint64_t searchKey;
    lastPlyTable *lastPlies = nullptr;
    long long considered = 0;
    searchCacheStats stats;
    // Set by every node and last-ply node on return: whether its line is
    // its own (cachedNode::ownLine).
    bool ownLine = false;
    // The main search's unwritten plies, and the search that rebuilds them.
    std::unique_ptr<unwrittenPlies> unwritten;
    std::unique_ptr<fastSearch<countedDraws>> rebuilder;

    // --- Positions searched (searchControl::positions): counted here,
    // added to the control's total at every stop check and at the end.
    long long positions = 0;
    long long published = 0;
    void publishPositions() {
        if (shared.control && positions != published)
            shared.control->positions.fetch_add(positions - published, std::memory_order_relaxed);
        published = positions;
    }

    // The root move this thread searches, for the front end.
    void showRootMove(chessMove move) {
        if (shared.control) shared.control->rootMove.store(move, std::memory_order_relaxed);
    }

    // --- Stop check. Polled before every root move, and at inner nodes
    // once per STOP_CHECK_INTERVAL moves made, which is well under a
    // millisecond. Once halted, an instance unwinds at once and stores
    // nothing more in the cache.
    static constexpr int STOP_CHECK_INTERVAL = 256;
    int stopCountdown = STOP_CHECK_INTERVAL;
    bool halted = false;
    bool stopNow(bool root) {
        if (halted) return true;
        if (!root && --stopCountdown > 0) return false;
        stopCountdown = STOP_CHECK_INTERVAL;
        publishPositions();
        if (role == searchRole::asks) shared.askStopCheck();
        halted = shared.stopped.load(std::memory_order_relaxed) ||
                 (role == searchRole::helper && shared.helpersDone.load(std::memory_order_relaxed));
        return halted;
    }
    // --- End of the stop check.

    bool whiteAt(unsigned depth) const { return ((depth + static_cast<unsigned>(shared.turn)) & 1u) == 0; }
    int staticScore(unsigned depth) const {
        return (shared.engineWhite ? pos.material : -pos.material) - static_cast<int>(depth / 2);
    }
    bool cacheable(unsigned depth) const {
        return Draws::CACHED && cache && depth > 0 && maxDepth - depth >= minRemaining;
    }
    // The key of the node at this depth on the position.
    uint64_t keyAt(unsigned depth) const {
        return pos.positionKey() ^ positionKeys::ofDepth(depth, whiteAt(depth)) ^ searchKey;
    }
    // The key of a child of the node at this depth, without making it.
    uint64_t childKey(unsigned depth, const nodeMoves &moves, int i) const {
        return pos.positionKeyAfter(moves.id[i], moves.entry[i], moves.victim[i]) ^
               positionKeys::ofDepth(depth + 1, !whiteAt(depth)) ^ searchKey;
    }

    // The value of a node at this depth whose side has no playable move.
    int noMoveValue(unsigned depth, bool white) const {
        if (!mateAware || !kingAttacked(white)) return 0;
        return mateValue(maxDepth - depth, white == shared.engineWhite);
    }

    // The counts of the replies to the side moving (see lastply.h).
    void takeReplyCounts(bool white, quietCounts &replies) const {
        if (white)
            takeQuietCounts<false>(pos, promotionGain, replies);
        else
            takeQuietCounts<true>(pos, promotionGain, replies);
    }

    // --- Children: listed once in the search's order, made one by one.
    void listChildren(bool white, nodeMoves &moves) const {
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            moves.current = static_cast<int8_t>(id);
            if (white)
                pos.generate<true>(id, moves);
            else
                pos.generate<false>(id, moves);
        }
    }
    // The i-th child made: its move word (the jail slot a capture takes,
    // as wordOf has it, and the promotion make did) and its undo. A move
    // that takes a king raises kingTaken.
    SEARCH_INLINE madeChild makeChild(const nodeMoves &moves, int i, bool &kingTaken) {
        const int id = moves.id[i], entry = moves.entry[i], victim = moves.victim[i];
        const int src = pos.squareOf[id];
        const chessMove word = wordOf(pos, entry, src, victim, false);
        const searchUndo undo = pos.make(id, entry, victim, kingTaken);
        return {undo, undo.promoted ? word | MOVE_PROMOTED : word};
    }

    // What a node's loop does with its next child before making it.
    enum class childStep { make, passOver, stop };
    // The one move loop of every node: the listed children in order, each
    // asked about first (before(i): make it, pass it over unmade, or stop
    // the loop), then made, handed to visit(i, child) and unmade; visit
    // returns false to stop the loop. A child that takes a king raises
    // tookKing.
    template <class Before, class Visit>
    void forEachChild(const nodeMoves &moves, bool &tookKing, Before &&before, Visit &&visit) {
        for (int i = 0; i < moves.n; ++i) {
            const childStep step = before(i);
            if (step == childStep::stop) return;
            if (step == childStep::passOver) continue;
            const madeChild child = makeChild(moves, i, tookKing);
            const bool more = visit(i, child);
            pos.unmake(child.undo);
            if (!more) return;
        }
    }
    static childStep makeEach(int) { return childStep::make; }

    // Before plies k.. of the board's line are read: rebuild what cached
    // subtrees left unwritten there.
    void settleLine(unsigned k) {
        if constexpr (Draws::CACHED && Draws::LINES) {
            if (!unwritten || halted) return;
            uint64_t owners = unwritten->owning(k, maxDepth);
            if (!owners) return;
            // A rebuild may have to search a whole subtree again: it asks
            // the stop check too, and a stop halts this search with it.
            if (!rebuilder)
                rebuilder =
                    std::make_unique<fastSearch<countedDraws>>(b, countedDraws{}, cache, shared, searchRole::asks);
            for (; owners; owners &= owners - 1) {
                const unsigned at = static_cast<unsigned>(__builtin_ctzll(owners));
                chessMove line[MAX_LINE];
                int scores[MAX_LINE];
                ++stats.rebuilt;
                rebuilder->rebuildLine(unwritten->position[at], at, unwritten->state[at], line, scores);
                if (rebuilder->halted) {
                    halted = true;
                    return;
                }
                unwritten->settle(at, maxDepth, line, scores, b.m_line, b.m_lineScore);
            }
        }
    }
    void lineWritten(unsigned k) {
        if constexpr (Draws::CACHED && Draws::LINES)
            if (unwritten) unwritten->written(k, maxDepth);
    }

    // A subtree in the cache: its value, count, draws and king capture; its
    // line is recorded, to be rebuilt when read. A search that keeps lines
    // takes only subtrees whose line is their own.
    bool takeFromCache(unsigned depth, uint64_t key, bool &kingTaken, int &value) {
        cachedNode hit;
        ++stats.probes;
        if (!cache->probe(key, hit) || (Draws::LINES && !hit.ownLine)) return false;
        ++stats.hits;
        if constexpr (Draws::CACHED && Draws::LINES) {
            if (!unwritten) unwritten = std::make_unique<unwrittenPlies>();
            unwritten->record(depth, maxDepth, pos, draws.state);
        }
        considered += static_cast<long long>(hit.considered);
        draws.skip(hit.draws);
        if (hit.kingTaken) kingTaken = true;
        ownLine = hit.ownLine;
        value = hit.value;
        return true;
    }

    // A node with plies below it, or the root (ROOT) at any depth: every
    // move is made, searched and unmade. Steps as in searchReference.
    template <bool ROOT>
    int node(unsigned depth, bool &kingTaken, const uint64_t *knownKey = nullptr) {
        // 0. A subtree in the cache.
        const bool cached = !ROOT && cacheable(depth);
        uint64_t key = 0;
        if constexpr (Draws::CACHED) {
            if (cached) {
                key = knownKey ? *knownKey : keyAt(depth);
                int value = 0;
                if (takeFromCache(depth, key, kingTaken, value)) return value;
            }
        }
        const long long consideredBefore = considered;
        const uint64_t drawsBefore = draws.count;
        // 1-9. Its moves.
        nodeState n;
        searchMoves<ROOT>(depth, n);
        if (halted) return 0; // stop check: unwind at once
        if (n.tookKing) kingTaken = true;
        // 10-11. Stored, and published.
        const bool playable = !noPlayableMove(n.best);
        ownLine = playable && n.candidatesOwnLine;
        const int value = playable ? n.best : ROOT ? 0 : noMoveValue(depth, n.white);
        if (cached)
            cache->store(key, {value, static_cast<uint64_t>(considered - consideredBefore), draws.count - drawsBefore,
                               n.tookKing, ownLine});
        return publish<ROOT>(depth, n, playable, value);
    }

    // Steps 1-9 of a node: its moves in order, each made, valued, unmade
    // and compared.
    template <bool ROOT>
    void searchMoves(unsigned depth, nodeState &n) {
        // 1. Side to move and the kind of node.
        n.white = whiteAt(depth);
        n.maximising = n.white == shared.engineWhite;
        n.best = n.maximising ? MAXIMISING_START : MINIMISING_START;
        const bool rootIsLast = ROOT && depth + 1 >= maxDepth;
        const bool childIsLast = depth + 2 == maxDepth;

        // 2. Pieces in set order, entries in list order; at a root asked
        // for some moves only, the others are passed over uncounted.
        nodeMoves moves;
        listChildren(n.white, moves);
        const bool filtered = ROOT && !shared.parameters.rootMoves.empty();
        if (!filtered) {
            considered += moves.n;
            positions += moves.n;
        }
        // The children's keys, and their entries fetched from memory all
        // at once, before the first child looks its entry up: in the cache
        // of subtrees, or in the last ply's table.
        const bool childrenCached = !rootIsLast && cacheable(depth + 1);
        const bool lastPliesCached = childIsLast && lastPlies;
        uint64_t childKeys[MAX_NODE_MOVES];
        if (childrenCached || lastPliesCached) {
            for (int i = 0; i < moves.n; ++i) {
                childKeys[i] = childKey(depth, moves, i);
                if (childrenCached)
                    cache->prefetch(childKeys[i]);
                else
                    lastPlies->prefetch(childKeys[i]);
            }
        }
        quietCounts replies;
        if (childIsLast) takeReplyCounts(n.white, replies);

        chessMove squares = 0; // the root's move, as the front end sees it
        forEachChild(
            moves, n.tookKing,
            [&](int i) {
                if constexpr (ROOT) {
                    squares = makeMove(moves.entry[i], pos.squareOf[moves.id[i]]);
                    if (filtered) {
                        if (!shared.parameters.rootMoves.allows(squares)) return childStep::passOver;
                        ++considered;
                        ++positions;
                    }
                    if (stopNow(true)) return childStep::stop;
                    if (Draws::LINES) showRootMove(squares);
                    return childStep::make;
                } else {
                    return stopNow(false) ? childStep::stop : childStep::make;
                }
            },
            // 3. Made by the loop; the jail slot and promotion are in the word.
            [&](int i, const madeChild &child) {
                // 4-6. Static score and the value of the line below.
                bool ownKingTaken = false;
                const int e = staticScore(depth);
                int g = e;
                if (rootIsLast)
                    ownKingTaken = kingAttacked(n.white); // depth 1: see searchReference
                else
                    g += childValue(depth, n.white, childIsLast, child, replies,
                                    (childIsLast ? lastPliesCached : childrenCached) ? &childKeys[i] : nullptr,
                                    ownKingTaken);
                const bool childOwnLine = ownLine;

                // 7. The loop unmakes the child once this returns: what
                // follows reads no square. 8. Discard a move that let the
                // king be taken.
                if (halted) return false; // stop check: unwind at once
                if (ownKingTaken) return true;

                // 9. Compare.
                const comparison found = compare(n.maximising, g, n.best, [&] { return draws.laterMoveWins(); });
                if (found == comparison::BETTER)
                    n.candidatesOwnLine = childOwnLine;
                else if (found != comparison::WORSE)
                    n.candidatesOwnLine = n.candidatesOwnLine && childOwnLine;
                if (found == comparison::BETTER || found == comparison::TIE_WON) takeMove(depth, n, child.word, e);
                if constexpr (Draws::LINES) {
                    if (ROOT) {
                        settleLine(1);
                        if (halted) return false;
                        b.m_line[0] = child.word;
                        b.m_lineScore[0] = e;
                        b.insertBestLine(g);
                    }
                    n.line[depth] = n.bestMove;
                    n.lineScore[depth] = n.bestStatic;
                }
                return true;
            });
    }

    // Steps 4-6 below the static score, for the search and the rebuild of
    // a line alike: the value of the line below a child made at ply depth
    // (a last-ply node, or a node searched in full), with the key of its
    // entry when its table is looked up.
    SEARCH_INLINE int childValue(unsigned depth, bool white, bool childIsLast, const madeChild &child,
                                 const quietCounts &replies, const uint64_t *key, bool &ownKingTaken) {
        if (childIsLast)
            return lastPlyNode(depth + 1, ownKingTaken, &replies, replies.stale(child.undo, white ? BLACK_FIRST : 0),
                               key);
        return node<false>(depth + 1, ownKingTaken, key);
    }

    // Step 9, for the search and the rebuild alike: a child's value against
    // the best so far. A better one becomes the best; an equal one asks the
    // tie draw (laterMoveWins), and only then.
    enum class comparison { WORSE, BETTER, TIE_KEPT, TIE_WON };
    template <typename TieDraw>
    SEARCH_INLINE static comparison compare(bool maximising, int g, int &best, TieDraw laterMoveWins) {
        if (maximising ? g > best : g < best) {
            best = g;
            return comparison::BETTER;
        }
        if (g != best) return comparison::WORSE;
        return laterMoveWins() ? comparison::TIE_WON : comparison::TIE_KEPT;
    }

    // A move becomes the node's best: its continuation is copied.
    void takeMove(unsigned depth, nodeState &n, chessMove move, int e) {
        if constexpr (Draws::LINES) {
            n.bestMove = move;
            n.bestStatic = e;
            settleLine(depth + 1);
            for (unsigned k = depth + 1; k < maxDepth; ++k) {
                n.line[k] = b.m_line[k];
                n.lineScore[k] = b.m_lineScore[k];
            }
        }
    }

    // Steps 10-11: nothing playable (0, or a mate in the mate-aware
    // valuation), the root's move, or the node's line published.
    template <bool ROOT>
    int publish(unsigned depth, const nodeState &n, bool playable, int value) {
        if (!playable) {
            if (ROOT && Draws::LINES) b.m_bNoMove = true;
            return value;
        }
        if constexpr (ROOT) {
            if constexpr (Draws::LINES) b.publishRootLine(n.line, n.lineScore, n.best);
            return static_cast<int>(n.bestMove);
        }
        if constexpr (Draws::LINES) {
            lineWritten(depth);
            for (unsigned k = depth; k < maxDepth; ++k) {
                b.m_line[k] = n.line[k];
                b.m_lineScore[k] = n.lineScore[k];
            }
        }
        return value;
    }

    // The last ply below the root: no move is made. A move's static score
    // is the score now plus, for the side moving, what it takes and what
    // its promotion adds; both kinds of node prefer the larger gain.
    // With its key, the node is looked up in the last ply's table first.
    int lastPlyNode(unsigned depth, bool &kingTaken, const quietCounts *known = nullptr, uint32_t stale = 0,
                    const uint64_t *key = nullptr) {
        assert(depth > 0);
        if (!Draws::CACHED || !key || !lastPlies)
            return whiteAt(depth) ? lastPlyNodeFor<true>(depth, kingTaken, known, stale)
                                  : lastPlyNodeFor<false>(depth, kingTaken, known, stale);
        return lastPlyNodeCached(depth, kingTaken, known, stale, *key);
    }
    int lastPlyNodeCached(unsigned depth, bool &kingTaken, const quietCounts *known, uint32_t stale, uint64_t key) {
        cachedLastPly hit;
        ++stats.lastPlyProbes;
        if (lastPlies->probe(key, hit)) {
            ++stats.lastPlyHits;
            considered += hit.considered;
            if constexpr (Draws::CACHED) draws.skip(hit.draws);
            if (hit.kingTaken) kingTaken = true;
            ownLine = hit.ownLine;
            return hit.value;
        }
        const long long consideredBefore = considered;
        const uint64_t drawsBefore = draws.count;
        bool tookKing = false;
        const int value = whiteAt(depth) ? lastPlyNodeFor<true>(depth, tookKing, known, stale)
                                         : lastPlyNodeFor<false>(depth, tookKing, known, stale);
        lastPlies->store(key, {value, static_cast<unsigned>(considered - consideredBefore),
                               static_cast<unsigned>(draws.count - drawsBefore), tookKing, ownLine});
        if (tookKing) kingTaken = true;
        return value;
    }

    template <bool WHITE>
    int lastPlyNodeFor(unsigned depth, bool &kingTaken, const quietCounts *known, uint32_t stale) {
        const bool maximising = WHITE == shared.engineWhite;
        const lastPlyResult r =
            bestLastPlyMove<WHITE>(pos, draws, promotionGain, maximising, staticScore(depth), known, stale);
        considered += r.count;
        positions += r.count;
        if (r.kingTaken) kingTaken = true;
        // In the mate-aware valuation a node here in check is mated when
        // none of its moves is legal: no reply tests them at this ply.
        if (mateAware && kingAttacked(WHITE) && !hasLegalMove(WHITE)) {
            ownLine = false;
            return mateValue(maxDepth - depth, maximising);
        }
        ownLine = r.hasMove;
        if (!r.hasMove) return 0;
        if constexpr (Draws::LINES) {
            lineWritten(depth);
            b.m_line[depth] = r.word;
            b.m_lineScore[depth] = r.score;
        }
        return r.score;
    }

    // Rebuilds the line of the node at ply k (on pos) from the random state
    // at its start, into line and scores from ply k on.
    void replay(unsigned k, uint64_t state, chessMove *line, int *scores) {
        // 1. Side to move and the kind of node.
        const bool white = whiteAt(k);
        const bool maximising = white == shared.engineWhite;
        // 2. A last-ply node: its move with the true draws.
        if (k + 1 >= maxDepth) {
            inlineDraws real;
            real.state = state;
            const lastPlyResult r =
                white ? bestLastPlyMove<true>(pos, real, promotionGain, maximising, staticScore(k), nullptr, 0)
                      : bestLastPlyMove<false>(pos, real, promotionGain, maximising, staticScore(k), nullptr, 0);
            line[k] = r.word;
            scores[k] = r.score;
            return;
        }
        // 3. Every move in order: the child's value and draws (from the
        // cache or searched), then the comparison with the true draw.
        const bool childIsLast = k + 2 >= maxDepth;
        quietCounts replies;
        if (childIsLast) takeReplyCounts(white, replies);
        int best = maximising ? MAXIMISING_START : MINIMISING_START;
        chessMove bestMove = 0;
        int bestStatic = 0;
        int bestChild = -1;
        nodeMoves moves;
        listChildren(white, moves);
        uint64_t bestState = state;
        bool unused = false;
        uint64_t leafKey = 0; // the child's, taken before it is made
        forEachChild(
            moves, unused,
            [&](int i) {
                if (halted) return childStep::stop;
                if (childIsLast && lastPlies) leafKey = childKey(k, moves, i);
                return childStep::make;
            },
            [&](int i, const madeChild &child) {
                bool ownKingTaken = false;
                const int e = staticScore(k);
                const uint64_t childState = state;
                const uint64_t drawsBefore = draws.count;
                const int g = e + childValue(k, white, childIsLast, child, replies,
                                             childIsLast && lastPlies ? &leafKey : nullptr, ownKingTaken);
                state = engineRandom::advanceBy(state, draws.count - drawsBefore);
                if (ownKingTaken) return true;
                const comparison found = compare(maximising, g, best, [&] {
                    state = engineRandom::advance(state);
                    return engineRandom::laterMoveWins(state);
                });
                if (found == comparison::BETTER || found == comparison::TIE_WON) {
                    bestMove = child.word;
                    bestStatic = e;
                    bestChild = i;
                    bestState = childState;
                }
                return true;
            });
        // A stopped rebuild halts the search; its choice means nothing.
        if (halted) return;
        // 4. This ply, then the chosen child's line (its own, since this
        // node's line is: it has a playable move).
        assert(bestChild >= 0);
        line[k] = bestMove;
        scores[k] = bestStatic;
        forEachChild(
            moves, unused, [&](int i) { return i == bestChild ? childStep::make : childStep::passOver; },
            [&](int, const madeChild &) {
                replay(k + 1, bestState, line, scores);
                return false;
            });
    }

    // Whether some move of the side leaves its king unattacked; counts
    // nothing and draws nothing.
    bool hasLegalMove(bool white) {
        const int king = kingOf(white);
        if (king == NO_PIECE) return true;
        bool found = false;
        bool unused = false;
        nodeMoves moves;
        listChildren(white, moves);
        forEachChild(moves, unused, makeEach, [&](int, const madeChild &) {
            found = !pos.attacked(pos.squareOf[king], !white);
            return !found;
        });
        return found;
    }

    // The first living king of the colour, or NO_PIECE.
    int kingOf(bool white) const {
        const unsigned kingType = white ? WKING : BKING;
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id)
            if (pos.alive[id] && pos.type[id] == kingType) return id;
        return NO_PIECE;
    }

    // The board's kingAttacked: the first living king of the colour.
    bool kingAttacked(bool white) const {
        const int king = kingOf(white);
        return king != NO_PIECE && pos.squareOf[king] >= 0 && pos.attacked(pos.squareOf[king], !white);
    }

    template <class>
    friend class fastSearch;
};

// From this depth on the search fills the cache first, without lines
// (cheaper than keeping them throughout), on the threads the settings
// allow, one of them the calling thread.
constexpr unsigned MIN_WARM_UP_DEPTH = 4;

// Fills the cache with the root's subtrees on one or more threads, each
// taking the next root move not yet taken. The search proper then finds them there
// and runs as on one thread: every draw, line and insertion in root order.
// The helpers go on with the root moves still untaken while the search
// proper runs (the cache serves it whatever they have stored so far), and
// are stopped and joined when it is done, so no core idles on the last
// subtree and a stop check never waits for a helper's subtree to finish.
class warmUpCrew {
public:
    warmUpCrew(chessBoard &board, searchCache *table, searchShared &search, unsigned threads)
        : b(board), cache(table), shared(search) {
        for (unsigned i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back([this] { work(searchRole::helper); });
            } catch (const std::system_error &) {
                break; // no thread to be had: this one does the work
            }
        }
    }
    ~warmUpCrew() { finish(); }

    // This thread's share of the root moves; false when the stop check
    // stopped the warm-up.
    bool ownShare() {
        work(searchRole::asks);
        return !shared.stopped.load(std::memory_order_relaxed);
    }

    // Stops the helpers and waits for them.
    void finish() {
        shared.helpersDone.store(true, std::memory_order_relaxed);
        for (std::thread &t : helpers)
            if (t.joinable()) t.join();
    }

private:
    chessBoard &b;
    searchCache *cache;
    searchShared &shared;
    std::atomic<int> next{0};
    std::vector<std::thread> helpers;

    void work(searchRole role) {
        fastSearch<countedDraws>(b, countedDraws{}, cache, shared, role).searchRootChildren(next);
    }
};

// The search with the engine's generator: the cache, and the warm-up when
// it is worth it.
int searchCached(chessBoard &b, searchShared &shared, bool &kingTaken, bool &stopped) {
    searchCache *cache = nullptr;
    if (getSearchCacheSettings().enabled) {
        cache = &theSearchCache();
        cache->prepare(shared.maxDepth);
        const unsigned threads =
            std::max(1u, std::min(getSearchCacheSettings().threads, std::thread::hardware_concurrency()));
        if (b.m_nDepth == 0 && shared.maxDepth >= MIN_WARM_UP_DEPTH) {
            warmUpCrew crew(b, cache, shared, threads);
            if (!crew.ownShare()) {
                stopped = true; // the search is void, as if stopped at once
                return 0;
            }
            fastSearch<inlineDraws> search(b, inlineDraws{}, cache, shared, searchRole::asks);
            const int result = search.run(kingTaken);
            stopped = search.stoppedBeforeChoice;
            return result;
        }
    }
    fastSearch<inlineDraws> search(b, inlineDraws{}, cache, shared, searchRole::asks);
    const int result = search.run(kingTaken);
    stopped = search.stoppedBeforeChoice;
    return result;
}

} // namespace

int chessBoard::search(bool &kingTaken, const searchParameters &parameters, searchControl *control) {
    if (control) {
        control->stopped.store(false, std::memory_order_relaxed);
        control->positions.store(0, std::memory_order_relaxed);
        control->rootMove.store(0, std::memory_order_relaxed);
    }
    searchShared shared(*this, parameters, control);
    bool stopped = false;
    int result = 0;
    // The cache needs the engine's generator, whose draws can be skipped.
    if (m_random.next == ENGINE_RANDOM.next) {
        result = searchCached(*this, shared, kingTaken, stopped);
    } else {
        fastSearch<seamDraws> search(*this, seamDraws{m_random.next}, nullptr, shared, searchRole::asks);
        result = search.run(kingTaken);
        stopped = search.stoppedBeforeChoice;
    }
    if (control) control->stopped.store(stopped, std::memory_order_relaxed);
    return result;
}
