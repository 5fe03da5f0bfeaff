// FEN text of a piece placement and back, for a position edited square by
// square (CECP's edit mode). Setting a board up from FEN and writing its
// FEN are the board's own (chessBoard::setFen, getFen).
#pragma once

#include <string>

// A placement: the 64 squares, a1 first, each a FEN piece letter or this.
constexpr char EMPTY_PLACEMENT_SQUARE = '.';

// The placement of the FEN's first field.
std::string placementOfFen(const std::string &fen);

// A FEN of the placement with this side to move, the castling rights of
// kings and rooks at home, no en passant and the clocks at their start.
std::string fenOfPlacement(const std::string &squares, bool whiteToMove);
