// The engine's two pieces of global state: the one board every mode plays
// on and the log stream.
#pragma once

#include <cstdio>

#include "chessboard.h"

// Built before main runs; its destructor runs at process exit.
extern chessBoard theBoard;

// "log.txt" once opened at start-up; null while no log is open.
extern FILE *logFile;

// Closes the log if it is open. The board stops writing to it as well, so
// nothing reaches a closed stream afterwards.
void closeLog();
