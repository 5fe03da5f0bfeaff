// The standalone capture search (capturesearch.h).
#include "capturesearch.h"

#include <algorithm>

#include "evaluation.h"

namespace {

constexpr int INFINITE_VALUE = 1'000'000;
// Sequences of captures end by themselves; the cap only bounds the stack.
constexpr int MAX_CAPTURE_PLY = 32;
constexpr int MAX_CAPTURES = 128;
// What the position after a capture may gain beyond the piece taken.
constexpr int FUTILITY_MARGIN = 200;

struct captureList {
    int n = 0;
    int id[MAX_CAPTURES];
    int entry[MAX_CAPTURES];
    int victim[MAX_CAPTURES];
    int order[MAX_CAPTURES];
    int current = NO_PIECE;
    const searchPosition *pos = nullptr;
    void quiet(int e, bool promotes) {
        if (promotes) add(e, NO_PIECE);
    }
    void capture(int e, int v, bool) { add(e, v); }
    void add(int e, int v) {
        if (n == MAX_CAPTURES) return;
        id[n] = current;
        entry[n] = e;
        victim[n] = v;
        // Most valuable victim, then least valuable attacker; a promotion
        // gains a queen less a pawn.
        const int gain = v == NO_PIECE ? searchPosition::valueOf(WQUEEN) : pos->value[v];
        order[n++] = gain * 16 - pos->value[current] / CENTIPAWNS;
    }
};

int kingSquare(const searchPosition &pos, bool white) {
    const int first = white ? 0 : BLACK_FIRST;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id)
        if (pos.alive[id] && kindOf(pos.type[id]) == WKING) return pos.squareOf[id];
    return NO_SQUARE;
}

int search(searchPosition &pos, bool white, int alpha, int beta, int ply) {
    const int standPat = evaluate(pos, white);
    if (standPat >= beta || ply >= MAX_CAPTURE_PLY) return standPat;
    alpha = std::max(alpha, standPat);
    captureList list;
    list.pos = &pos;
    const int first = white ? 0 : BLACK_FIRST;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        list.current = id;
        if (white)
            pos.generate<true>(id, list);
        else
            pos.generate<false>(id, list);
    }
    int index[MAX_CAPTURES];
    for (int k = 0; k < list.n; ++k) index[k] = k;
    std::stable_sort(index, index + list.n, [&](int a, int b) { return list.order[a] > list.order[b]; });
    int best = standPat;
    for (int k = 0; k < list.n; ++k) {
        const int i = index[k];
        // Skipped: a capture that cannot reach alpha even if the piece
        // taken were free, and a piece taking a cheaper one that is
        // defended (it loses material, roughly, and an exchange search
        // without it stays small).
        const int victim = list.victim[i];
        const int gain =
            victim == NO_PIECE ? searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN) : pos.value[victim];
        if (standPat + gain + FUTILITY_MARGIN <= alpha) continue;
        if (victim != NO_PIECE && pos.value[list.id[i]] > gain && pos.attacked(pos.squareOf[victim], !white)) continue;
        bool kingTaken = false;
        const searchUndo undo = pos.make(list.id[i], list.entry[i], list.victim[i], kingTaken);
        const int king = kingSquare(pos, white);
        if (kingTaken || (king != NO_SQUARE && pos.attacked(king, !white))) {
            pos.unmake(undo);
            if (kingTaken) return INFINITE_VALUE;
            continue;
        }
        const int value = -search(pos, !white, -beta, -alpha, ply + 1);
        pos.unmake(undo);
        if (value > best) best = value;
        if (value > alpha) alpha = value;
        if (alpha >= beta) break;
    }
    return best;
}

} // namespace

int captureSearch(searchPosition &pos, bool whiteToMove, int alpha, int beta) {
    return search(pos, whiteToMove, alpha, beta, 0);
}

bool sideInCheck(const searchPosition &pos, bool whiteToMove) {
    const int king = kingSquare(pos, whiteToMove);
    return king != NO_SQUARE && pos.attacked(king, !whiteToMove);
}

bool isQuietPosition(const searchPosition &pos, bool whiteToMove) {
    if (sideInCheck(pos, whiteToMove)) return false;
    searchPosition copy = pos;
    return captureSearch(copy, whiteToMove, -INFINITE_VALUE, INFINITE_VALUE) == evaluate(pos, whiteToMove);
}
