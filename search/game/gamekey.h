// The key of a position as the game search and the game record see it:
// what stands where, the side to move, which castlings are still possible
// and whether a pawn may be taken en passant. Two positions with the same
// key are the same position by the rules of chess, whichever piece slots
// hold the pieces and however often a knight went out and back, so the key
// serves both the transposition table and the repetition rule.
//
// The full-width search's keys (positionkey.h) differ on purpose: its
// cache must tell apart piece slots and move counts, which decide its move
// order and its tie draws.
#pragma once

#include <cstdint>

#include "positionkey.h"
#include "searchposition.h"

namespace gameKeys {

// The squares whose unmoved piece decides a castling: the kings' homes and
// the four corners, one bit each in castlingBits.
constexpr int CASTLING_SQUARES = 6;
constexpr int CASTLING_SQUARE[CASTLING_SQUARES] = {
    KING_HOME,
    QUEEN_SIDE_CORNER,
    KING_SIDE_CORNER,
    RANK_8_FIRST + KING_HOME,
    RANK_8_FIRST + QUEEN_SIDE_CORNER,
    RANK_8_FIRST + KING_SIDE_CORNER,
};

struct keyWords {
    uint64_t piece[NUM_TYPES][NUM_SQUARES];
    uint64_t castling[1 << CASTLING_SQUARES];
    uint64_t enPassantFile[BOARD_EDGE];
    uint64_t whiteToMove;
};

constexpr keyWords build() {
    keyWords k{};
    uint64_t s = 0x6761'6D65'6B65'7973ull;
    for (auto &type : k.piece)
        for (uint64_t &w : type) w = splitMix::next(s);
    for (int i = 1; i < (1 << CASTLING_SQUARES); ++i) k.castling[i] = splitMix::next(s);
    for (uint64_t &w : k.enPassantFile) w = splitMix::next(s);
    k.whiteToMove = splitMix::next(s);
    return k;
}

inline constexpr keyWords WORDS = build();

// The placement's part: every living piece's type on its square. The
// search keeps it up to date move by move (placementAfter).
inline uint64_t placementOf(const searchPosition &pos) {
    uint64_t key = 0;
    for (int id = 0; id < SEARCH_PIECES; ++id)
        if (pos.alive[id] && pos.squareOf[id] >= 0) key ^= WORDS.piece[pos.type[id]][pos.squareOf[id]];
    return key;
}

// The placement key after make left u: the mover, its victim, its
// promotion and a castling rook.
inline uint64_t placementAfter(uint64_t key, const searchPosition &pos, const searchUndo &u) {
    const unsigned now = pos.type[u.piece];
    const unsigned before = u.promoted ? (searchPosition::isWhitePiece(u.piece) ? WPAWN : BPAWN) : now;
    key ^= WORDS.piece[before][u.src] ^ WORDS.piece[now][u.dst];
    if (u.victim != NO_PIECE) key ^= WORDS.piece[pos.type[u.victim]][u.victimSquare];
    if (u.rook != NO_PIECE) {
        const unsigned rook = pos.type[u.rook];
        key ^= WORDS.piece[rook][u.rookFrom] ^ WORDS.piece[rook][u.rookTo];
    }
    return key;
}

// Which of the castling squares hold a piece that has never moved.
inline unsigned castlingBits(const searchPosition &pos) {
    unsigned bits = 0;
    for (int i = 0; i < CASTLING_SQUARES; ++i) {
        const int id = pos.pieceOn[CASTLING_SQUARE[i]];
        if (id != NO_PIECE && pos.moves[id] == 0) bits |= 1u << i;
    }
    return bits;
}

// The file of a pawn that has just made a double step with an enemy pawn
// beside it, which may take it en passant; -1 when there is none.
inline int enPassantFile(const searchPosition &pos) {
    const int id = pos.freshPiece;
    if (id == NO_PIECE || !pos.alive[id]) return -1;
    const unsigned t = pos.type[id];
    const int at = pos.squareOf[id];
    const int rank = at / BOARD_EDGE;
    if (!((t == WPAWN && rank == doubleStepRank(true)) || (t == BPAWN && rank == doubleStepRank(false)))) return -1;
    const unsigned enemyPawn = t == WPAWN ? BPAWN : WPAWN;
    const int file = at % BOARD_EDGE;
    auto enemyAt = [&](int s) { return pos.pieceOn[s] != NO_PIECE && pos.type[pos.pieceOn[s]] == enemyPawn; };
    return (file > 0 && enemyAt(at - 1)) || (file < BOARD_EDGE - 1 && enemyAt(at + 1)) ? file : -1;
}

// The whole key, from the placement's part.
inline uint64_t keyOf(const searchPosition &pos, uint64_t placement, bool whiteToMove) {
    const int file = enPassantFile(pos);
    return placement ^ WORDS.castling[castlingBits(pos)] ^ (file >= 0 ? WORDS.enPassantFile[file] : 0) ^
           (whiteToMove ? WORDS.whiteToMove : 0);
}

inline uint64_t keyOf(const searchPosition &pos, bool whiteToMove) { return keyOf(pos, placementOf(pos), whiteToMove); }

} // namespace gameKeys

// The key of the board's position with the side to move given.
inline uint64_t gameKeyOf(const chessBoard &board, bool whiteToMove) {
    searchPosition pos;
    pos.load(board);
    return gameKeys::keyOf(pos, whiteToMove);
}
