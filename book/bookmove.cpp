/*
 * Turns a book word into a playable move in two steps: decodeMove unpacks the bits without a
 * board, then onBoard rewrites king-takes-rook castling into the king's own step. The second step
 * needs the position before the move is made, since it asks canCastle.
 */
#include "bookmove.h"

#include "bookposition.h"

namespace polyglot {

namespace {

constexpr unsigned SQUARE_BITS = 6;
constexpr unsigned SQUARE_MASK = (1u << SQUARE_BITS) - 1;
constexpr unsigned FROM_SHIFT = SQUARE_BITS;
constexpr unsigned PROMOTION_SHIFT = 2 * SQUARE_BITS;
constexpr unsigned PROMOTION_MASK = 7;

// The format's promotion codes 0..4 as the engine's choices.
constexpr unsigned PROMOTIONS[] = {PROMO_NONE, PROMO_KNIGHT, PROMO_BISHOP, PROMO_ROOK, PROMO_QUEEN};
constexpr unsigned PROMOTION_CODES = sizeof PROMOTIONS / sizeof PROMOTIONS[0];

struct castlingMove {
    castling right;
    int from;
    int rookCorner; // where the book's move goes
    int kingTo;     // where the engine's king goes
};
constexpr castlingMove CASTLING_MOVES[] = {
    {WHITE_SHORT, homeRank(true) + KING_HOME, homeRank(true) + KING_SIDE_CORNER, homeRank(true) + KING_SIDE_KING_TO},
    {WHITE_LONG, homeRank(true) + KING_HOME, homeRank(true) + QUEEN_SIDE_CORNER, homeRank(true) + QUEEN_SIDE_KING_TO},
    {BLACK_SHORT, homeRank(false) + KING_HOME, homeRank(false) + KING_SIDE_CORNER, homeRank(false) + KING_SIDE_KING_TO},
    {BLACK_LONG, homeRank(false) + KING_HOME, homeRank(false) + QUEEN_SIDE_CORNER,
     homeRank(false) + QUEEN_SIDE_KING_TO},
};

} // namespace

std::optional<moveSquares> decodeMove(uint16_t word) {
    // The format numbers squares 8 * rank + file, as the engine does.
    const int to = static_cast<int>(word & SQUARE_MASK);
    // Word 796 is 12 * 64 + 28, so from is 12 (e2), to is 28 (e4) and the promotion code is 0.
    const int from = static_cast<int>((word >> FROM_SHIFT) & SQUARE_MASK);
    const unsigned code = (word >> PROMOTION_SHIFT) & PROMOTION_MASK;
    // Codes 5 to 7 fit the three-bit mask but lie past the end of PROMOTIONS, so this test must
    // come before the lookup.
    if (from == to || code >= PROMOTION_CODES) return std::nullopt;
    return moveSquares{from, to, PROMOTIONS[code]};
}

moveSquares onBoard(const chessBoard &board, const moveSquares &move) {
    for (const castlingMove &c : CASTLING_MOVES) {
        // The right is looked up only once the squares match a row.
        if (move.from == c.from && move.to == c.rookCorner && move.promotion == PROMO_NONE && canCastle(board, c.right))
            return {move.from, c.kingTo, PROMO_NONE};
    }
    return move;
}

} // namespace polyglot
