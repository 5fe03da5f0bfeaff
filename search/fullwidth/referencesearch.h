// The straightforward search, kept beside the fast one as the reference
// it must match move for move, count for count and draw for draw.
#pragma once

#include "chessboard.h"
#include "searchparameters.h"

// Searches the node at board.m_nDepth exactly as chessBoard::search does,
// by making and unmaking every move on the board.
int searchReference(chessBoard &board, bool &kingTaken, const searchParameters &parameters = {});

// chessBoard::think with the reference search in place of the fast one.
int thinkReference(chessBoard &board, const searchParameters &parameters = {});
