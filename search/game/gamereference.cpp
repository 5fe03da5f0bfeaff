/*
 * Plain negamax that values a position and gathers every root move sharing the best value. Control
 * runs from run through value and node, which call each other one ply at a time, until the depth
 * is used up and quiesceFullWindow hands the line to the capture search. All of them work on one
 * shared position: each move is made, judged for legality, searched and unmade before the next. A
 * running count of moves made, compared with the caller's limit, can cut the search short.
 */
#include "gamereference.h"

#include <algorithm>
#include <unordered_map>

#include "gamekey.h"
#include "gamevalues.h"
#include "lastply.h"
#include "searchposition.h"

using namespace gameValues;

namespace {

// Sink for the position's generator. The three vectors run in parallel, so one index names a move:
// its piece slot, its entry and its victim (NO_PIECE for none). The caller sets id before
// generating each piece.
struct collect {
    std::vector<int> ids, entries, victims;
    int id = NO_PIECE;
    bool tacticalOnly = false;
    void quiet(int e, bool promotes) {
        if (tacticalOnly && !promotes) return;
        ids.push_back(id);
        entries.push_back(e);
        victims.push_back(NO_PIECE);
    }
    void capture(int e, int v, bool) {
        ids.push_back(id);
        entries.push_back(e);
        victims.push_back(v);
    }
};

class reference {
public:
    // An even m_nTurn means White is to move.
    reference(const chessBoard &board, unsigned depth, long long maxPositions)
        : rootWhite((static_cast<unsigned>(board.m_nTurn) & 1u) == 0), maxDepth(static_cast<int>(depth)),
          allowed(maxPositions) {
        pos.load(board);
    }

    gameReferenceResult run() {
        gameReferenceResult result;
        collect moves = listed(rootWhite, false);
        for (size_t i = 0; i < moves.ids.size(); ++i) {
            const chessMove word = wordOf(pos, moves.entries[i], pos.squareOf[moves.ids[i]], moves.victims[i],
                                          promotes(moves.ids[i], moves.entries[i]));
            int v = 0;
            if (!value(0, moves, i, v)) continue;
            if (allowed > 0 && made > allowed) {
                result.complete = false;
                return result;
            }
            // hasMove is tested first because value starts at 0: if every move were worth less,
            // say -50, none would replace it.
            if (!result.hasMove || v > result.value) {
                result.value = v;
                result.bestMoves.assign(1, word);
                result.hasMove = true;
            } else if (v == result.value) {
                result.bestMoves.push_back(word);
            }
        }
        return result;
    }

private:
    bool whiteAt(int ply) const { return rootWhite == ((ply & 1) == 0); }
    bool promotes(int id, int entry) const {
        const unsigned t = pos.type[id];
        const int dst = entry & GEN_SQUARE_MASK;
        return (t == WPAWN && dst >= RANK_8_FIRST) || (t == BPAWN && dst <= RANK_1_LAST);
    }
    int kingSquare(bool white) const {
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id)
            if (pos.alive[id] && (pos.type[id] == WKING || pos.type[id] == BKING)) return pos.squareOf[id];
        return NO_SQUARE;
    }
    // A side without a king is never attacked, so all its moves count as legal.
    bool kingAttacked(bool white) const {
        const int s = kingSquare(white);
        return s != NO_SQUARE && pos.attacked(s, !white);
    }
    // Pieces are recounted on each call, kings left out, because the bare-king push depends on one
    // side having none left.
    int staticFor(bool white) const {
        int left[2] = {0, 0};
        for (int id = 0; id < SEARCH_PIECES; ++id)
            if (pos.alive[id] && pos.type[id] != WKING && pos.type[id] != BKING) ++left[searchPosition::side(id)];
        return staticValue(pos, left, kingSquare(true), kingSquare(false), white);
    }
    // Pseudo-legal moves in ascending slot order; callers find the illegal ones by making them.
    // This order is also the order of bestMoves.
    collect listed(bool white, bool tacticalOnly) const {
        collect c;
        c.tacticalOnly = tacticalOnly;
        const int first = white ? 0 : BLACK_FIRST;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
            if (!pos.alive[id]) continue;
            c.id = id;
            if (white)
                pos.generate<true>(id, c);
            else
                pos.generate<false>(id, c);
        }
        return c;
    }

    // The i-th move of the node at ply into v, if it is legal.
    bool value(int ply, const collect &moves, size_t i, int &v) {
        const bool white = whiteAt(ply);
        if (allowed > 0 && made > allowed) return false; // given up: nothing counts
        // Counted before the legality test, so illegal moves use up the limit too.
        ++made;
        bool kingTaken = false;
        const searchUndo u = pos.make(moves.ids[i], moves.entries[i], moves.victims[i], kingTaken);
        const bool legal = !kingAttacked(white);
        // With maxDepth 3, moves at plies 0 and 1 lead to node and those at ply 2 to the capture
        // search. The sign flips because the child's value is from the opponent's side.
        if (legal) v = ply + 1 >= maxDepth ? -quiesceFullWindow(ply + 1) : -node(ply + 1);
        pos.unmake(u);
        return legal;
    }

    int node(int ply) {
        const bool white = whiteAt(ply);
        const collect moves = listed(white, false);
        bool any = false;
        int best = 0;
        for (size_t i = 0; i < moves.ids.size(); ++i) {
            int v = 0;
            if (!value(ply, moves, i, v)) continue;
            if (!any || v > best) best = v;
            any = true;
        }
        // Adding ply makes a later mate cheaper for the loser: mated at ply 3 is -999997, at ply 5
        // -999995. Without check it is stalemate, 0.
        if (!any) return kingAttacked(white) ? -CHECKMATE_VALUE + ply : 0;
        return best;
    }

    // The capture search's value of the position, kept by key: it depends
    // on the position alone.
    int quiesceFullWindow(int ply) {
        // The key includes the side to move. Ply can be left out because the capture search gives
        // no mate scores, and the full window makes the stored value exact rather than a bound.
        const uint64_t key = gameKeys::keyOf(pos, whiteAt(ply));
        const auto known = capturesSearched.find(key);
        if (known != capturesSearched.end()) return known->second;
        const int v = quiesce(ply);
        capturesSearched.emplace(key, v);
        return v;
    }

    // Alpha-beta from a full window finds the minimax value exactly; it
    // only keeps the reference's capture searches short.
    int quiesce(int ply, int alpha = -VALUE_INFINITE, int beta = VALUE_INFINITE) {
        const bool white = whiteAt(ply);
        // Standing pat: the side to move may decline every capture, so the static value is a
        // floor, even in check.
        int best = staticFor(white);
        if (best >= beta) return best;
        alpha = std::max(alpha, best);
        const collect moves = listed(white, true);
        // The most valuable victim first: the order changes no value, only
        // how soon the window closes.
        std::vector<size_t> order(moves.ids.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The victim's value dominates and a cheaper capturer breaks ties: for a victim of 500, a
        // capturer of 100 gives 31999 and one of 900 gives 31991.
        auto gain = [&](size_t i) {
            return (moves.victims[i] == NO_PIECE ? 0 : pos.value[moves.victims[i]]) * 64 -
                   pos.value[moves.ids[i]] / 100;
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return gain(a) > gain(b); });
        for (const size_t i : order) {
            ++made;
            bool kingTaken = false;
            const searchUndo u = pos.make(moves.ids[i], moves.entries[i], moves.victims[i], kingTaken);
            if (!kingAttacked(white)) {
                // The window is negated and swapped for the opponent: (100, 250) becomes (-250,
                // -100).
                const int v = -quiesce(ply + 1, -beta, -alpha);
                best = std::max(best, v);
                alpha = std::max(alpha, v);
            }
            // Must come before the cutoff below, or the caller would get back a changed position.
            pos.unmake(u);
            if (best >= beta) break;
        }
        return best;
    }

    searchPosition pos;
    std::unordered_map<uint64_t, int> capturesSearched;
    const bool rootWhite;
    const int maxDepth;
    const long long allowed;
    long long made = 0;
};

} // namespace

// Each call builds a new reference, so the count and the stored capture values start empty.
gameReferenceResult searchGameReference(const chessBoard &board, unsigned depth, long long maxPositions) {
    return reference(board, depth, maxPositions).run();
}
