/*
 * Defines the one board object that theboard.h declares extern.
 */
#include "theboard.h"

chessBoard theBoard;
