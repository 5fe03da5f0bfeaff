// Piece kinds, the pieceInfo table and the chessPiece object with its
// position history.
#pragma once

#include "chessconstants.h"

// Material values, in pawns.
constexpr int PAWN_VALUE = 1;
constexpr int KNIGHT_VALUE = 3;
constexpr int BISHOP_VALUE = 3;
constexpr int ROOK_VALUE = 5;
constexpr int QUEEN_VALUE = 9;
constexpr int KING_VALUE = 640;

// Generated-move list entries: destination square plus flags.
constexpr int GEN_SQUARE_MASK = 0x3F;
constexpr int GEN_EP = 0x40;
constexpr int GEN_CASTLE = 0x80;
constexpr int MAX_GEN_MOVES = 32;

struct pieceKind {
    int type;
    int value;
    bool white;
    char symbol;
    char name[22];
};

extern pieceKind pieceInfo[NUM_TYPES];

inline bool isWhiteType(unsigned type) { return type <= MAX_TYPE && pieceInfo[type].white; }

// The history holds the starting square plus 245 moves.
constexpr int MAX_POS = 246;

// One history column (squares or ply stamps), indexed by move number.
// Past its capacity it wraps round instead of overrunning, so a piece in a
// very long game can still move; only the latest MAX_POS entries are kept,
// far more than any search unmakes.
struct moveHistory {
    int entry[MAX_POS];
    static int slot(int k) { return k < MAX_POS ? k : k % MAX_POS; }
    int &operator[](int k) { return entry[slot(k)]; }
    int operator[](int k) const { return entry[slot(k)]; }
};

class chessPiece {
public:
    int m_nType;
    int m_nPos;
    // Moves made and not unmade; may exceed MAX_POS - 1 (see moveHistory).
    int m_nMoves;
    moveHistory m_pos;
    moveHistory m_posPly;
    int *m_pEdge;
    bool m_bAlive;

    chessPiece();

    int init(int pos, unsigned type);
    int setPosForward(int pos, int ply);
    int setPosReverse(int pos);
    int getPos() const { return m_nPos; }
    bool isWhite() const { return pieceInfo[m_nType].white; }
    int setType(unsigned type);

    // Pseudo-legal moves of this piece (movegen/). `ply` is the board's
    // current m_nPly: en passant is offered only against a pawn whose
    // double step was the last move made.
    int generateMoves(chessPiece *const *squares, int *out, int ply) const;
};

// True when `square` is attacked by a piece of the given colour.
bool squareAttacked(chessPiece *const *squares, int square, bool byWhite);
