// The words a search position's key is made of, and the parts of the key
// that do not live in the position: the depth, the side to move and what
// the whole search shares. searchPosition keeps the rest up to date as it
// makes and unmakes moves (searchPosition::positionKey).
//
// A key covers the living pieces by slot (a slot fixes the move order,
// and with it the ties and the draws), square, type and whether the piece
// has moved (castling); the pawn that may be taken en passant; the jail
// (the slot a capture takes is part of the move word); the depth, the
// search's depth and the side to move; the side searched for (scores are
// from its point of view, less a term that grows with the depth) and the
// valuation.
#pragma once

#include <cstdint>

#include "chessboard.h"
#include "splitmix.h"

namespace positionKeys {

constexpr int PIECES = 2 * PIECES_PER_SIDE;

struct keyWords {
    uint64_t square[PIECES][NUM_SQUARES];
    uint64_t type[PIECES][NUM_TYPES];
    uint64_t unmoved[PIECES];
    uint64_t enPassant[NUM_SQUARES];
    uint64_t depth[MAX_LINE];
    uint64_t maxDepth[MAX_LINE];
    uint64_t whiteToMove;
    uint64_t engineWhite;
    uint64_t jail;
    uint64_t mateAware;
};

constexpr keyWords build() {
    keyWords k{};
    uint64_t s = 0x4D75727446C6578ull;
    for (auto &piece : k.square)
        for (uint64_t &w : piece) w = splitMix::next(s);
    for (auto &piece : k.type)
        for (uint64_t &w : piece) w = splitMix::next(s);
    for (uint64_t &w : k.unmoved) w = splitMix::next(s);
    for (uint64_t &w : k.enPassant) w = splitMix::next(s);
    for (uint64_t &w : k.depth) w = splitMix::next(s);
    for (uint64_t &w : k.maxDepth) w = splitMix::next(s);
    k.whiteToMove = splitMix::next(s);
    k.engineWhite = splitMix::next(s);
    k.jail = splitMix::next(s);
    k.mateAware = splitMix::next(s);
    return k;
}

inline constexpr keyWords WORDS = build();

// A jail mask spread over the whole word.
inline uint64_t ofJail(uint32_t jail) {
    const uint64_t z = (jail + 1) * WORDS.jail;
    return z ^ (z >> 29);
}

// The part every node of one search shares.
inline uint64_t ofSearch(unsigned maxDepth, bool engineWhite, bool mateAware) {
    return WORDS.maxDepth[maxDepth] ^ (engineWhite ? WORDS.engineWhite : 0) ^ (mateAware ? WORDS.mateAware : 0);
}

// The part of a node's depth (its side to move follows from it and the
// root's turn, but the turn is not in the key).
inline uint64_t ofDepth(unsigned depth, bool whiteToMove) {
    return WORDS.depth[depth] ^ (whiteToMove ? WORDS.whiteToMove : 0);
}

} // namespace positionKeys
