// Helpers for the tests of the search's compact position: a position
// loaded from FEN, and every move of a side as the search lists them.
#pragma once

#include "lastply.h"
#include "search_test_support.h"
#include "searchposition.h"

// Every move of the side, in the search's order.
struct allMoves {
    int n = 0;
    int id[MAX_NODE_MOVES];
    int entry[MAX_NODE_MOVES];
    int victim[MAX_NODE_MOVES];
    int current = NO_PIECE;
    void quiet(int e, bool) { add(e, NO_PIECE); }
    void capture(int e, int v, bool) { add(e, v); }
    void add(int e, int v) {
        id[n] = current;
        entry[n] = e;
        victim[n++] = v;
    }
};

inline allMoves listMoves(const searchPosition &pos, bool white) {
    allMoves moves;
    const int first = white ? 0 : BLACK_FIRST;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        moves.current = id;
        if (white)
            pos.generate<true>(id, moves);
        else
            pos.generate<false>(id, moves);
    }
    return moves;
}

// The position of a FEN, and whether white moves there.
inline searchPosition loadPosition(const char *fen, bool &white) {
    chessBoard board;
    setUpSearch(board, fen, 1);
    searchPosition pos;
    pos.load(board);
    white = (static_cast<unsigned>(board.m_nTurn) & 1u) == 0;
    return pos;
}
