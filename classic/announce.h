// How the default mode and self-play end a game: the result line, then
// the board diagram into the log.
#pragma once

// "computer mates", then the result line for the winner, then the board
// diagram into the log. Returns 1.
int announceMate(bool blackWins);

// A drawn game's result line (one of the RESULT_ texts of results.h), then the
// board diagram into the log. Returns 1.
int announceDraw(const char *result);

// After the side to move was found without a move: checkmate when its king
// is attacked, else stalemate. whiteToMove names that side.
int announceNoMove(bool whiteToMove);
