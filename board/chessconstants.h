// The chess facts that the board, the move generator and the search share:
// piece kinds, the squares and their ranks, set and jail sizes, the
// castling squares, the unit of scores and coordinate notation. Each is
// written here only.
#pragma once

#include <cstddef>

// Piece types. Black types are the white types plus BLACK_OFFSET.
enum : unsigned {
    EMPTY = 0,
    WPAWN,
    WKNIGHT,
    WBISHOP,
    WROOK,
    WQUEEN,
    WKING,
    BPAWN,
    BKNIGHT,
    BBISHOP,
    BROOK,
    BQUEEN,
    BKING,
};
constexpr unsigned BLACK_OFFSET = 6;
constexpr unsigned MAX_TYPE = BKING;
constexpr unsigned NUM_TYPES = MAX_TYPE + 1;

// The white kind of a piece type: BKING gives WKING, a white type itself.
constexpr unsigned kindOf(unsigned type) { return type > BLACK_OFFSET ? type - BLACK_OFFSET : type; }

// Squares: rank index * BOARD_EDGE + file index, a1 = 0, h1 = 7, a8 = 56.
constexpr int BOARD_EDGE = 8;
constexpr int NUM_SQUARES = BOARD_EDGE * BOARD_EDGE;
constexpr int NO_SQUARE = -1;
constexpr int RANK_1_LAST = BOARD_EDGE - 1;
constexpr int RANK_8_FIRST = NUM_SQUARES - BOARD_EDGE;

constexpr int PIECES_PER_SIDE = 16;

// Captured pieces wait in the jail until their capture is unmade. A
// capture leaves its capturer on the board, so at most 31 pieces are jailed
// at once, and the last slot number is free to mean "no capture" in a move.
constexpr int JAIL_SLOTS = 32;
constexpr unsigned JAIL_NONE = JAIL_SLOTS - 1;

// Material values are in pawns, scores in hundredths of a pawn.
constexpr int CENTIPAWNS = 100;

// Castling squares on White's home rank; Black's lie RANK_8_FIRST higher
// (homeRank). The king goes from KING_HOME two squares towards a corner,
// the rook from the corner to the square the king passed.
constexpr int QUEEN_SIDE_CORNER = 0;  // a1
constexpr int QUEEN_SIDE_KNIGHT = 1;  // b1, empty but may be attacked
constexpr int QUEEN_SIDE_KING_TO = 2; // c1
constexpr int QUEEN_SIDE_ROOK_TO = 3; // d1
constexpr int KING_HOME = 4;          // e1
constexpr int KING_SIDE_ROOK_TO = 5;  // f1
constexpr int KING_SIDE_KING_TO = 6;  // g1
constexpr int KING_SIDE_CORNER = 7;   // h1
constexpr int homeRank(bool white) { return white ? 0 : RANK_8_FIRST; }

// A pawn's ranks (indices from 0): where it starts, where its double step
// lands (and where it may then be taken en passant), and where a pawn of
// its colour stands to take en passant. A double step is two ranks.
constexpr int pawnStartRank(bool white) { return white ? 1 : BOARD_EDGE - 2; }
constexpr int doubleStepRank(bool white) { return white ? 3 : BOARD_EDGE - 4; }
constexpr int enPassantCaptureRank(bool white) { return doubleStepRank(!white); }
constexpr int PAWN_DOUBLE_STEP = 2 * BOARD_EDGE;

// Coordinate notation: a move is its two squares, each a file letter and a
// rank digit (e2e4); a promotion adds the piece's letter (e7e8q).
constexpr size_t MOVE_LENGTH = 4;
constexpr size_t PROMOTION_MOVE_LENGTH = 5;
constexpr bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
// The square a (lower-case) file letter and a rank digit name.
constexpr int squareNamed(char file, char rank) { return (file - 'a') + (rank - '1') * BOARD_EDGE; }
// Whether text starts with two squares, as a move does.
constexpr bool startsWithSquares(const char *text) {
    return isFileLetter(text[0]) && isRankDigit(text[1]) && isFileLetter(text[2]) && isRankDigit(text[3]);
}
