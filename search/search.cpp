// The fast search. It does what searchReference does, node for node, in
// the same order, with the same count of generated moves and the same
// random draws, and leaves the same line and best-lines table. It is fast
// because:
// - it works on a compact copy of the board (searchPosition), whose make
//   skips forwardMove's generator call (the move came from the generator)
//   and keeps the material balance up to date instead of summing pieces;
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
// - with the engine's own generator behind the seam, draws run inline,
//   and a last-ply node's draws are taken together once it is done, by
//   jumping the generator ahead: the same numbers, in the same order;
// - with that generator, a subtree met before (the same position reached
//   by another order of moves) is taken from the cache (searchcache.h):
//   its value, count and king capture, and its draws skipped by jumping.
//   Its line is rebuilt only when read (pendinglines.h), by replaying the
//   subtree's comparisons at its true place in the random sequence.

// The population count instruction: every x86-64 machine this engine is
// built for has it, and without it each count is a library call.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("popcnt")
#endif

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "chessboard.h"
#include "enginerandom.h"
#include "lastply.h"
#include "pendinglines.h"
#include "searchcache.h"
#include "searchposition.h"
#include "searchrules.h"

namespace {

static_assert(MAX_NODE_MOVES <= engineRandom::MAX_JUMP);

// Draws through whatever generator the seam holds, one by one. There is
// no jumping ahead in it, so no cache either.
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
// handed back afterwards, so the sequence is the seam's own. The later move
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

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws source, searchCache *table) : b(board), draws(source), cache(table) {
        pos.load(board);
        maxDepth = board.m_nMaxDepth;
        promotionGain = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);
        minRemaining = getSearchCacheSettings().minRemaining;
    }

    int run(bool &kingTaken) {
        b.m_bAborted = false;
        const unsigned depth = b.m_nDepth;
        const int result = depth + 1 < maxDepth ? node(depth, kingTaken) : lastPly(depth, kingTaken);
        if constexpr (Draws::CACHED && Draws::LINES) {
            if (!b.m_bAborted) settleLine(0);
            if (cache) cache->count(stats, rebuilder ? rebuilder->stats : searchCacheStats{});
        }
        b.m_nConsidered += considered;
        draws.finish();
        return result;
    }

    // Warm-up on one of several threads: take root moves from the shared
    // counter and search their subtrees, which fills the shared cache for
    // the search proper; the lines and draws are thrown away.
    // The calling thread (asks) polls the board's stop check and raises
    // stop; every warm-up thread gives up once it is raised.
    void searchRootChildren(std::atomic<int> &next, std::atomic<bool> &stop, bool asks) {
        warmUpStop = &stop;
        asksStopCheck = asks && b.m_stopCheck != nullptr;
        int index = 0;
        int wanted = next.fetch_add(1, std::memory_order_relaxed);
        bool unused = false;
        forEachMove(whiteAt(0), [&](int id, int entry, int victim) {
            if (index++ != wanted || warmUpStopped) return;
            if (!rootMoveSearched(pos.pos[id], entry)) {
                wanted = next.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            if (asksStopCheck) b.m_rootMove = makeMove(entry, pos.pos[id]); // this thread's, for the front end
            const searchUndo undo = pos.make(id, entry, victim, unused);
            bool ownKingTaken = false;
            node(1, ownKingTaken);
            pos.unmake(undo);
            wanted = next.fetch_add(1, std::memory_order_relaxed);
        });
    }

    // The line a subtree whose line is its own leaves from its ply k on,
    // rebuilt from its position and the random state at its start by
    // replaying its comparisons: every child's value and draws come from
    // the cache or a search of this instance, whose line is not kept.
    void rebuildLine(const searchPosition &at, unsigned k, uint64_t state, chessMove *line, int *scores) {
        pos = at;
        replay(k, state, line, scores);
    }

private:
    chessBoard &b;
    Draws draws;
    searchCache *cache;
    searchPosition pos;
    unsigned maxDepth;
    unsigned minRemaining;
    int promotionGain;
    long long considered = 0;
    searchCacheStats stats;
    // Set by every node and last-ply node on return: whether its line is
    // its own (cachedNode::ownLine).
    bool ownLine = false;
    // The main search's unwritten plies, and the search that rebuilds them.
    std::unique_ptr<pendingLines> pending;
    std::unique_ptr<fastSearch<countedDraws>> rebuilder;

    // --- Stop check (interruptible search; off when m_stopCheck is null).
    // Asked before every root move, and at inner nodes once per
    // STOP_CHECK_INTERVAL moves made, which is well under a millisecond.
    // Only the calling thread asks: in the cache's warm-up it raises the
    // shared flag that stops the other thread, and a stopped warm-up
    // stores nothing more.
    static constexpr int STOP_CHECK_INTERVAL = 256;
    int stopCountdown = STOP_CHECK_INTERVAL;
    std::atomic<bool> *warmUpStop = nullptr;
    bool asksStopCheck = false;
    bool warmUpStopped = false;
    // The flag of this search's line rebuilds (settleLine).
    std::atomic<bool> rebuildStop{false};
    bool stopNow(bool root) {
        if constexpr (Draws::LINES) {
            if (b.m_stopCheck == nullptr) return false;
            if (b.m_bAborted) return true; // a rebuild was stopped
            if (!root && --stopCountdown > 0) return false;
            stopCountdown = STOP_CHECK_INTERVAL;
            if (b.m_stopCheck(b.m_stopContext)) b.m_bAborted = true;
            return b.m_bAborted;
        } else {
            if (warmUpStop == nullptr || warmUpStopped) return warmUpStopped;
            if (--stopCountdown > 0) return false;
            stopCountdown = STOP_CHECK_INTERVAL;
            if (asksStopCheck && b.m_stopCheck(b.m_stopContext)) warmUpStop->store(true, std::memory_order_relaxed);
            warmUpStopped = warmUpStop->load(std::memory_order_relaxed);
            return warmUpStopped;
        }
    }
    bool stopped() const {
        if constexpr (Draws::LINES)
            return b.m_bAborted;
        else
            return warmUpStopped;
    }
    // --- End of the stop check.

    // A root move the board's filter lets through (all without one).
    bool rootMoveSearched(int src, int entry) const {
        return b.m_rootFilter == nullptr || (b.m_rootFilter[src] >> (entry & GEN_SQUARE_MASK) & 1u) != 0;
    }

    bool whiteAt(unsigned depth) const { return ((depth + static_cast<unsigned>(b.m_nTurn)) & 1u) == 0; }
    int staticScore(unsigned depth) const {
        return (b.m_bEngineWhite ? pos.material : -pos.material) - static_cast<int>(depth / 2);
    }
    bool cacheable(unsigned depth) const {
        return Draws::CACHED && cache && depth > 0 && maxDepth - depth >= minRemaining;
    }
    uint64_t keyAt(unsigned depth) const { return positionKey(pos, depth, maxDepth, whiteAt(depth), b.m_bEngineWhite); }

    void listMoves(bool white, int id, moveList &list) const {
        if (white)
            pos.generate<true>(id, list);
        else
            pos.generate<false>(id, list);
    }
    // The counts of the replies to the side moving (see lastply.h).
    void takeReplyCounts(bool white, quietCounts &replies) const {
        if (white)
            takeQuietCounts<false>(pos, promotionGain, replies);
        else
            takeQuietCounts<true>(pos, promotionGain, replies);
    }

    // The moves of one side in the search's order: visit(id, entry, victim).
    template <class Visit>
    void forEachMove(bool white, Visit &&visit) {
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            moveList list;
            listMoves(white, id, list);
            for (int j = 0; j < list.n; ++j) visit(id, list.entries[j], list.victims[j]);
        }
    }

    // Before plies k.. of the board's line are read: rebuild what cached
    // subtrees left unwritten there.
    void settleLine(unsigned k) {
        if constexpr (Draws::CACHED && Draws::LINES) {
            if (!pending) return;
            uint64_t owners = pending->owning(k, maxDepth);
            if (!owners) return;
            if (!rebuilder) {
                rebuilder = std::make_unique<fastSearch<countedDraws>>(b, countedDraws{}, cache);
                // A rebuild may have to search a whole subtree again: it asks
                // the stop check too, and a stopped rebuild voids the search.
                rebuilder->warmUpStop = &rebuildStop;
                rebuilder->asksStopCheck = b.m_stopCheck != nullptr;
            }
            for (; owners; owners &= owners - 1) {
                const unsigned at = static_cast<unsigned>(__builtin_ctzll(owners));
                chessMove line[MAX_LINE];
                int scores[MAX_LINE];
                ++stats.rebuilt;
                rebuilder->rebuildLine(pending->position[at], at, pending->state[at], line, scores);
                if (rebuilder->stopped()) {
                    b.m_bAborted = true;
                    return;
                }
                pending->settle(at, maxDepth, line, scores, b.m_line, b.m_lineScore);
            }
        }
    }
    void lineWritten(unsigned k) {
        if constexpr (Draws::CACHED && Draws::LINES)
            if (pending) pending->written(k, maxDepth);
    }

    // A node with plies below it (or the root at depth 1): every move is
    // made, searched and unmade.
    int node(unsigned depth, bool &kingTaken, const uint64_t *knownKey = nullptr) {
        // 0. A subtree in the cache: its value, count, draws and king
        // capture; its line is recorded, to be rebuilt when read. A search
        // that keeps lines takes only subtrees whose line is their own.
        const bool cached = cacheable(depth);
        uint64_t key = 0;
        if constexpr (Draws::CACHED) {
            if (cached) {
                key = knownKey ? *knownKey : keyAt(depth);
                cachedNode hit;
                ++stats.probes;
                if (cache->probe(key, hit) && (hit.ownLine || !Draws::LINES)) {
                    ++stats.hits;
                    if constexpr (Draws::CACHED && Draws::LINES) {
                        if (!pending) pending = std::make_unique<pendingLines>();
                        pending->record(depth, maxDepth, pos, draws.state);
                    }
                    considered += static_cast<long long>(hit.considered);
                    draws.skip(hit.draws);
                    if (hit.kingTaken) kingTaken = true;
                    ownLine = hit.ownLine;
                    return hit.value;
                }
            }
        }
        const long long consideredBefore = considered;
        const uint64_t drawsBefore = draws.count;

        // 1. Side to move and the kind of node.
        const bool white = whiteAt(depth);
        const bool maximising = white == b.m_bEngineWhite;
        const bool root = depth == 0;
        const bool last = depth + 1 >= maxDepth;
        const bool childIsLast = depth + 2 >= maxDepth;
        int best = maximising ? MAXIMISING_START : MINIMISING_START;
        chessMove bestMove = 0;
        int bestStatic = 0;
        chessMove line[MAX_LINE];
        int lineScore[MAX_LINE];
        // Whether some move of this node takes a king (the parent's flag),
        // and whether every child that may be chosen has a line of its own.
        bool tookKing = false;
        bool candidatesOwnLine = true;

        auto takeMove = [&](chessMove move, int e) {
            if constexpr (Draws::LINES) {
                bestMove = move;
                bestStatic = e;
                settleLine(depth + 1);
                for (unsigned k = depth + 1; k < maxDepth; ++k) {
                    line[k] = b.m_line[k];
                    lineScore[k] = b.m_lineScore[k];
                }
            }
        };

        // The children's keys, and their entries fetched from memory all
        // at once, before the first child looks its entry up.
        const bool childrenCached = !last && cacheable(depth + 1);
        uint64_t childKeys[MAX_NODE_MOVES];
        if (childrenCached) takeChildKeys(depth, white, childKeys);
        int moveIndex = 0;

        quietCounts replies;
        if (childIsLast && !last) takeReplyCounts(white, replies);

        // 2. Pieces in set order, entries in list order.
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            moveList list;
            listMoves(white, id, list);
            const int n = list.n;
            const int *entries = list.entries;
            const int *victims = list.victims;
            considered += n;
            const int src = pos.pos[id];
            for (int j = 0; j < n; ++j) {
                if (stopNow(root)) return 0; // stop check: unwind at once
                if (root) {
                    if (!rootMoveSearched(src, entries[j])) {
                        ++moveIndex;
                        continue;
                    }
                    if constexpr (Draws::LINES) b.m_rootMove = makeMove(entries[j], src);
                }
                // 3. Make; the jail slot and promotion go into the word.
                const unsigned slot =
                    victims[j] != NO_PIECE && !(entries[j] & GEN_EP) ? pos.freeJailSlot() : NO_JAIL_SLOT;
                const searchUndo undo = pos.make(id, entries[j], victims[j], tookKing);
                const chessMove move = wordOf(entries[j], src, slot, undo.promoted);

                // 4-6. Static score and the value of the line below.
                bool ownKingTaken = false;
                const int e = staticScore(depth);
                int g = e;
                if (!last)
                    g = e +
                        (childIsLast
                             ? lastPly(depth + 1, ownKingTaken, &replies, replies.stale(undo, white ? BLACK_FIRST : 0))
                             : node(depth + 1, ownKingTaken, childrenCached ? &childKeys[moveIndex] : nullptr));
                else
                    ownKingTaken = kingAttacked(white); // depth 1: see searchReference
                ++moveIndex;
                const bool childOwnLine = ownLine;

                // 7. Unmake; 8. discard a move that let the king be taken.
                pos.unmake(undo);
                if (stopped()) return 0; // stop check: unwind at once
                if (ownKingTaken) continue;

                // 9. Compare.
                if (maximising ? g > best : g < best) {
                    best = g;
                    candidatesOwnLine = childOwnLine;
                    takeMove(move, e);
                } else if (g == best) {
                    candidatesOwnLine = candidatesOwnLine && childOwnLine;
                    if (draws.laterMoveWins()) takeMove(move, e);
                }
                if constexpr (Draws::LINES) {
                    if (root) {
                        settleLine(1);
                        b.m_line[0] = move;
                        b.m_lineScore[0] = e;
                        b.insertBestLine(g);
                    }
                    line[depth] = bestMove;
                    lineScore[depth] = bestStatic;
                }
            }
        }
        if (tookKing) kingTaken = true;

        // 10. Nothing playable; 11. the root's move, or the published line.
        const bool playable = !noPlayableMove(best);
        ownLine = playable && candidatesOwnLine;
        if (cached)
            cache->store(key, {playable ? best : 0, static_cast<uint64_t>(considered - consideredBefore),
                               draws.count - drawsBefore, tookKing, ownLine});
        if (!playable) {
            if (root && Draws::LINES) b.m_bNoMove = true;
            return 0;
        }
        if (root) {
            if constexpr (Draws::LINES) b.publishRootLine(line, lineScore, best);
            return static_cast<int>(bestMove);
        }
        if constexpr (Draws::LINES) {
            lineWritten(depth);
            for (unsigned k = depth; k < maxDepth; ++k) {
                b.m_line[k] = line[k];
                b.m_lineScore[k] = lineScore[k];
            }
        }
        return best;
    }

    void takeChildKeys(unsigned depth, bool white, uint64_t *keys) {
        int i = 0;
        bool unused = false;
        forEachMove(white, [&](int id, int entry, int victim) {
            const searchUndo undo = pos.make(id, entry, victim, unused);
            keys[i] = keyAt(depth + 1);
            cache->prefetch(keys[i++]);
            pos.unmake(undo);
        });
    }

    // The last ply below the root: no move is made. A move's static score
    // is the score now plus, for the side moving, what it takes and what
    // its promotion adds; both kinds of node prefer the larger gain.
    int lastPly(unsigned depth, bool &kingTaken, const quietCounts *known = nullptr, uint32_t stale = 0) {
        if (depth == 0) return node(depth, kingTaken);
        return whiteAt(depth) ? lastPlyFor<true>(depth, kingTaken, known, stale)
                              : lastPlyFor<false>(depth, kingTaken, known, stale);
    }

    template <bool WHITE>
    int lastPlyFor(unsigned depth, bool &kingTaken, const quietCounts *known, uint32_t stale) {
        const bool maximising = WHITE == b.m_bEngineWhite;
        const lastPlyResult r =
            ::lastPlyFor<WHITE>(pos, draws, promotionGain, maximising, staticScore(depth), known, stale);
        considered += r.count;
        ownLine = r.hasMove;
        if (!r.hasMove) return 0;
        if (r.kingTaken) kingTaken = true;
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
        const bool maximising = white == b.m_bEngineWhite;
        // 2. A last-ply node: its move with the true draws.
        if (k + 1 >= maxDepth) {
            inlineDraws real;
            real.state = state;
            const lastPlyResult r =
                white ? ::lastPlyFor<true>(pos, real, promotionGain, maximising, staticScore(k), nullptr, 0)
                      : ::lastPlyFor<false>(pos, real, promotionGain, maximising, staticScore(k), nullptr, 0);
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
        int bestId = NO_PIECE, bestEntry = 0, bestVictim = NO_PIECE;
        uint64_t bestState = state;
        bool unused = false;
        forEachMove(white, [&](int id, int entry, int victim) {
            const unsigned slot = victim != NO_PIECE && !(entry & GEN_EP) ? pos.freeJailSlot() : NO_JAIL_SLOT;
            const int src = pos.pos[id];
            const searchUndo undo = pos.make(id, entry, victim, unused);
            const chessMove move = wordOf(entry, src, slot, undo.promoted);
            bool ownKingTaken = false;
            const int e = staticScore(k);
            const uint64_t childState = state;
            const uint64_t drawsBefore = draws.count;
            const int g =
                e + (childIsLast ? lastPly(k + 1, ownKingTaken, &replies, replies.stale(undo, white ? BLACK_FIRST : 0))
                                 : node(k + 1, ownKingTaken));
            state = engineRandom::advanceBy(state, draws.count - drawsBefore);
            pos.unmake(undo);
            if (ownKingTaken) return;
            bool take = maximising ? g > best : g < best;
            if (take) {
                best = g;
            } else if (g == best) {
                state = engineRandom::advance(state);
                take = engineRandom::laterMoveWins(state);
            }
            if (take) {
                bestMove = move;
                bestStatic = e;
                bestId = id;
                bestEntry = entry;
                bestVictim = victim;
                bestState = childState;
            }
        });
        // A stopped rebuild voids the search; its choice means nothing.
        if (stopped()) return;
        // 4. This ply, then the chosen child's line (its own, since this
        // node's line is).
        line[k] = bestMove;
        scores[k] = bestStatic;
        const searchUndo undo = pos.make(bestId, bestEntry, bestVictim, unused);
        replay(k + 1, bestState, line, scores);
        pos.unmake(undo);
    }

    // The board's kingAttacked: the first living king of the colour.
    bool kingAttacked(bool white) const {
        const unsigned kingType = white ? WKING : BKING;
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id)
            if (pos.alive[id] && pos.type[id] == kingType) return pos.pos[id] >= 0 && pos.attacked(pos.pos[id], !white);
        return false;
    }

    template <class>
    friend class fastSearch;
};

// Searches with the threads the settings allow that are worth starting.
constexpr unsigned MIN_THREADED_DEPTH = 4;

// Fills the cache with the root's subtrees on several threads, each taking
// the next root move not yet taken. The search proper then finds them there
// and runs as on one thread: every draw, line and insertion in root order.
// The helpers go on with the root moves still untaken while the search
// proper runs (the cache serves it whatever they have stored so far), and
// are stopped and joined when it is done, so no core idles on the last
// subtree and a stop check never waits for a helper's subtree to finish.
class warmUpCrew {
public:
    warmUpCrew(chessBoard &board, searchCache *table, unsigned threads) : b(board), cache(table) {
        for (unsigned i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back([this] { work(false); });
            } catch (const std::system_error &) {
                break; // no thread to be had: this one does the work
            }
        }
    }
    ~warmUpCrew() { finish(); }

    // This thread's share of the root moves; false when the stop check
    // stopped the warm-up.
    bool ownShare() {
        work(true);
        return !stop.load(std::memory_order_relaxed);
    }

    // Stops the helpers and waits for them.
    void finish() {
        stop.store(true, std::memory_order_relaxed);
        for (std::thread &t : helpers)
            if (t.joinable()) t.join();
    }

private:
    chessBoard &b;
    searchCache *cache;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> helpers;

    void work(bool asks) { fastSearch<countedDraws>(b, countedDraws{}, cache).searchRootChildren(next, stop, asks); }
};

} // namespace

int chessBoard::search(bool &kingTaken) {
    // The cache needs the engine's generator, whose draws can be skipped.
    if (m_random.next == ENGINE_RANDOM.next) {
        searchCache *cache = nullptr;
        if (getSearchCacheSettings().enabled) {
            cache = &theSearchCache();
            cache->prepare(m_nMaxDepth);
            const unsigned threads = std::min(getSearchCacheSettings().threads, std::thread::hardware_concurrency());
            if (threads > 1 && m_nDepth == 0 && m_nMaxDepth >= MIN_THREADED_DEPTH) {
                warmUpCrew crew(*this, cache, threads);
                if (!crew.ownShare()) {
                    m_bAborted = true; // the search is void, as if stopped at once
                    return 0;
                }
                return fastSearch<inlineDraws>(*this, inlineDraws{}, cache).run(kingTaken);
            }
        }
        return fastSearch<inlineDraws>(*this, inlineDraws{}, cache).run(kingTaken);
    }
    return fastSearch<seamDraws>(*this, seamDraws{m_random.next}, nullptr).run(kingTaken);
}
