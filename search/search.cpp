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
#include "matescore.h"
#include "pendinglines.h"
#include "searchcache.h"
#include "searchcontrol.h"
#include "searchparameters.h"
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

// One search, as every thread and line rebuild of it sees it: the values
// it copied when it started, and its stop state.
struct searchShared {
    searchShared(const chessBoard &b, const searchParameters &p, searchControl *c)
        : maxDepth(b.m_nMaxDepth), turn(b.m_nTurn), engineWhite(b.m_bEngineWhite), parameters(p), control(c) {}

    const unsigned maxDepth;
    const int turn;
    const bool engineWhite;
    const searchParameters parameters;
    searchControl *const control;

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

template <class Draws>
class fastSearch {
public:
    fastSearch(chessBoard &board, Draws source, searchCache *table, searchShared &search, searchRole r)
        : b(board), draws(source), cache(table), shared(search), role(r) {
        pos.load(board);
        maxDepth = shared.maxDepth;
        promotionGain = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);
        minRemaining = getSearchCacheSettings().minRemaining;
        mateAware = shared.parameters.scoring == valuation::mateAware;
    }

    // The search from the board's node; the move word at the root. A stop
    // before the root has chosen voids it (stoppedBeforeChoice).
    int run(bool &kingTaken) {
        const unsigned depth = b.m_nDepth;
        positions = 1; // the root
        const int result = depth + 1 < maxDepth ? node(depth, kingTaken) : lastPly(depth, kingTaken);
        stoppedBeforeChoice = halted;
        if constexpr (Draws::CACHED && Draws::LINES) {
            // The working line's unwritten plies; a stop here leaves them
            // so and nothing else: move, lines and counts are complete.
            if (!halted) settleLine(0);
            if (cache) cache->count(stats, rebuilder ? rebuilder->stats : searchCacheStats{});
        }
        publishPositions();
        b.m_nConsidered += considered;
        draws.finish();
        return result;
    }
    bool stoppedBeforeChoice = false;

    // Warm-up: take root moves from the shared counter and search their
    // subtrees, which fills the shared cache for the search proper; the
    // lines and draws are thrown away.
    void searchRootChildren(std::atomic<int> &next) {
        int index = 0;
        int wanted = next.fetch_add(1, std::memory_order_relaxed);
        bool unused = false;
        forEachMove(whiteAt(0), [&](int id, int entry, int victim) {
            if (halted || !shared.parameters.rootMoves.allows(makeMove(entry, pos.pos[id]))) return;
            if (index++ != wanted) return;
            if (role == searchRole::asks) showRootMove(makeMove(entry, pos.pos[id]));
            const searchUndo undo = pos.make(id, entry, victim, unused);
            ++positions;
            bool ownKingTaken = false;
            node(1, ownKingTaken);
            pos.unmake(undo);
            wanted = next.fetch_add(1, std::memory_order_relaxed);
        });
        publishPositions();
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
    long long considered = 0;
    searchCacheStats stats;
    // Set by every node and last-ply node on return: whether its line is
    // its own (cachedNode::ownLine).
    bool ownLine = false;
    // The main search's unwritten plies, and the search that rebuilds them.
    std::unique_ptr<pendingLines> pending;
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
    uint64_t keyAt(unsigned depth) const {
        return positionKey(pos, depth, maxDepth, whiteAt(depth), shared.engineWhite, mateAware);
    }

    // The value of a node at this depth whose side has no playable move.
    int noMoveValue(unsigned depth, bool white) const {
        if (!mateAware || !kingAttacked(white)) return 0;
        return mateValue(depth, maxDepth, white == shared.engineWhite);
    }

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
            if (!pending || halted) return;
            uint64_t owners = pending->owning(k, maxDepth);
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
                rebuilder->rebuildLine(pending->position[at], at, pending->state[at], line, scores);
                if (rebuilder->halted) {
                    halted = true;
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
        const bool maximising = white == shared.engineWhite;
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

        // 2. Pieces in set order, entries in list order; at a root asked
        // for some moves only, the others are passed over uncounted.
        const bool filtered = root && !shared.parameters.rootMoves.empty();
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            moveList list;
            listMoves(white, id, list);
            const int n = list.n;
            const int *entries = list.entries;
            const int *victims = list.victims;
            const int src = pos.pos[id];
            if (!filtered) {
                considered += n;
                positions += n;
            }
            for (int j = 0; j < n; ++j) {
                const int index = moveIndex++;
                if (filtered) {
                    if (!shared.parameters.rootMoves.allows(makeMove(entries[j], src))) continue;
                    ++considered;
                    ++positions;
                }
                if (stopNow(root)) return 0; // stop check: unwind at once
                if (root && Draws::LINES) showRootMove(makeMove(entries[j], src));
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
                    g = e + (childIsLast ? lastPly(depth + 1, ownKingTaken, &replies,
                                                   replies.stale(undo, white ? BLACK_FIRST : 0))
                                         : node(depth + 1, ownKingTaken, childrenCached ? &childKeys[index] : nullptr));
                else
                    ownKingTaken = kingAttacked(white); // depth 1: see searchReference
                const bool childOwnLine = ownLine;

                // 7. Unmake; 8. discard a move that let the king be taken.
                pos.unmake(undo);
                if (halted) return 0; // stop check: unwind at once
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
                        if (halted) return 0;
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

        // 10. Nothing playable (0, or a mate in the mate-aware valuation);
        // 11. the root's move, or the published line.
        const bool playable = !noPlayableMove(best);
        ownLine = playable && candidatesOwnLine;
        const int value = playable ? best : root ? 0 : noMoveValue(depth, white);
        if (cached)
            cache->store(key, {value, static_cast<uint64_t>(considered - consideredBefore), draws.count - drawsBefore,
                               tookKing, ownLine});
        if (!playable) {
            if (root && Draws::LINES) b.m_bNoMove = true;
            return value;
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
        const bool maximising = WHITE == shared.engineWhite;
        const lastPlyResult r =
            ::lastPlyFor<WHITE>(pos, draws, promotionGain, maximising, staticScore(depth), known, stale);
        considered += r.count;
        positions += r.count;
        if (r.kingTaken) kingTaken = true;
        // In the mate-aware valuation a node here in check is mated when
        // none of its moves is legal: no reply tests them at this ply.
        if (mateAware && kingAttacked(WHITE) && !hasLegalMove(WHITE)) {
            ownLine = false;
            return mateValue(depth, maxDepth, maximising);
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
        // A stopped rebuild halts the search; its choice means nothing.
        if (halted) return;
        // 4. This ply, then the chosen child's line (its own, since this
        // node's line is).
        line[k] = bestMove;
        scores[k] = bestStatic;
        const searchUndo undo = pos.make(bestId, bestEntry, bestVictim, unused);
        replay(k + 1, bestState, line, scores);
        pos.unmake(undo);
    }

    // Whether some move of the side leaves its king unattacked; counts
    // nothing and draws nothing.
    bool hasLegalMove(bool white) {
        const int king = kingOf(white);
        if (king == NO_PIECE) return true;
        bool found = false;
        bool unused = false;
        forEachMove(white, [&](int id, int entry, int victim) {
            if (found) return;
            const searchUndo undo = pos.make(id, entry, victim, unused);
            found = !pos.attacked(pos.pos[king], !white);
            pos.unmake(undo);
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
// more than one thread is allowed and worth it.
int searchCached(chessBoard &b, searchShared &shared, bool &kingTaken, bool &stopped) {
    searchCache *cache = nullptr;
    if (getSearchCacheSettings().enabled) {
        cache = &theSearchCache();
        cache->prepare(shared.maxDepth);
        const unsigned threads = std::min(getSearchCacheSettings().threads, std::thread::hardware_concurrency());
        if (threads > 1 && b.m_nDepth == 0 && shared.maxDepth >= MIN_THREADED_DEPTH) {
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
