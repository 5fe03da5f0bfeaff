// What a front end asks of one search beyond the board's position and
// depth: how a side without a playable move is valued, and which root moves
// may be chosen. The search copies the value when it starts, so its
// threads never read anything the front end may change meanwhile.
#pragma once

#include <bitset>

#include "chessboard.h"

// How a node whose side to move has no playable move is valued.
enum class valuation {
    // 0, mated or stalemated alike: the default protocol mode, the
    // console, self-play and the tools.
    material,
    // Checkmate is worth the loss of the mated side's king on every ply
    // left in the line (matescore.h), stalemate 0; and a last-ply node in
    // check tests whether it has a legal move, so that a mate delivered on
    // the second-to-last ply is seen. Everything else is as in material.
    mateAware,
};

// Root moves by source and destination square (a promotion is the
// engine's queen promotion); empty means every move.
class rootMoveSet {
public:
    void add(int src, int dst) {
        moves.set(static_cast<size_t>(src * NUM_SQUARES + dst));
        restricted = true;
    }
    void clear() {
        moves.reset();
        restricted = false;
    }
    bool empty() const { return !restricted; }
    bool allows(chessMove move) const {
        return !restricted || moves.test(static_cast<size_t>(moveSrc(move) * NUM_SQUARES + moveDst(move)));
    }

private:
    std::bitset<NUM_SQUARES * NUM_SQUARES> moves;
    bool restricted = false;
};

struct searchParameters {
    valuation scoring = valuation::material;
    // The root considers only these moves: the others are neither made,
    // counted, drawn for nor offered to the best-lines table. When none of
    // them is playable the search finds no move (m_bNoMove).
    rootMoveSet rootMoves;
};
