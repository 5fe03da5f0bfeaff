// Which moves give check, told before the move is made: the squares from
// which each kind of piece would attack the enemy king, and the pieces
// whose leaving uncovers an attack of their own slider behind them. The
// game search extends checks and prunes quiet moves only when they give
// none, so it asks this for nearly every move it lists.
#pragma once

#include <cstdint>

#include "searchposition.h"

class checkSquares {
public:
    // For the side about to move (white: White's moves).
    checkSquares(const searchPosition &pos, bool white) : position(pos) {
        using namespace searchTables;
        const int first = white ? BLACK_FIRST : 0;
        king = NO_SQUARE;
        for (int id = first; id < first + PIECES_PER_SIDE; ++id)
            if (pos.alive[id] && (pos.type[id] == WKING || pos.type[id] == BKING)) {
                king = pos.squareOf[id];
                break;
            }
        if (king == NO_SQUARE) return;
        const uint64_t all = pos.occupied[0] | pos.occupied[1];
        const uint64_t own = pos.occupied[white ? 0 : 1];
        // 1. Direct checks by kind: a pawn of the mover's colour attacks
        //    the king from below it (White) or above it (Black).
        const int f = king % EDGE, r = king / EDGE;
        const int pawnRank = white ? r - 1 : r + 1;
        if (pawnRank >= 0 && pawnRank < EDGE) {
            if (f > 0) direct[WPAWN] |= searchPosition::bit(pawnRank * EDGE + f - 1);
            if (f < EDGE - 1) direct[WPAWN] |= searchPosition::bit(pawnRank * EDGE + f + 1);
        }
        direct[WKNIGHT] = TABLES.knightBits[king];
        direct[WBISHOP] = bishopAttack(king, all);
        direct[WROOK] = rookAttack(king, all);
        direct[WQUEEN] = direct[WBISHOP] | direct[WROOK];
        // 2. Discovered checks: an own piece first on a ray from the king
        //    with an own slider of that ray's kind behind it.
        const unsigned offset = white ? 0 : BLACK_OFFSET;
        for (int d = 0; d < DIRECTIONS; ++d) {
            const bool straight = d == RIGHT || d == LEFT || d == UP || d == DOWN;
            const int8_t *ray = TABLES.ray[king][d];
            const int n = TABLES.rayLength[king][d];
            int blocker = NO_SQUARE;
            for (int k = 0; k < n; ++k) {
                const int s = ray[k];
                if (!(all & searchPosition::bit(s))) continue;
                if (blocker == NO_SQUARE) {
                    if (!(own & searchPosition::bit(s))) break;
                    blocker = s;
                    continue;
                }
                const int id = pos.pieceOn[s];
                const unsigned t = pos.type[id];
                const bool slides = (own & searchPosition::bit(s)) &&
                                    (t == WQUEEN + offset || t == (straight ? WROOK : WBISHOP) + offset);
                if (slides) {
                    discoverers |= searchPosition::bit(blocker);
                    lineOf[blocker] = TABLES.rayBits[king][d];
                }
                break;
            }
        }
    }

    // Whether the listed move gives check; en passant, castling and
    // promotions are told by making them (sure is false then).
    bool givesCheck(int id, int entry, bool &sure) const {
        sure = true;
        if (king == NO_SQUARE) return false;
        if (entry & (GEN_EP | GEN_CASTLE)) {
            sure = false;
            return false;
        }
        const int from = position.squareOf[id], to = entry & GEN_SQUARE_MASK;
        const unsigned kind = kindOf(position.type[id]);
        if (kind == WPAWN && (to >= RANK_8_FIRST || to <= RANK_1_LAST)) {
            sure = false;
            return false;
        }
        if (kind < WKING && (direct[kind] & searchPosition::bit(to))) return true;
        return (discoverers & searchPosition::bit(from)) && !(lineOf[from] & searchPosition::bit(to));
    }

    // The squares from which a piece of this kind (WPAWN..WQUEEN) attacks
    // the king; whether moving away from this square may uncover a check.
    uint64_t directFrom(unsigned kind) const { return king == NO_SQUARE || kind >= WKING ? 0 : direct[kind]; }
    bool uncovers(int from) const { return (discoverers & searchPosition::bit(from)) != 0; }

private:
    const searchPosition &position;
    int king;
    uint64_t direct[WKING] = {};
    uint64_t discoverers = 0;
    uint64_t lineOf[NUM_SQUARES];
};
