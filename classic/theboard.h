// The one board the default mode, the console and self-play play on.
#pragma once

#include "chessboard.h"

// Built before main runs; its destructor runs at process exit.
extern chessBoard theBoard;
