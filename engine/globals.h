// The engine's two pieces of global state: the one board every mode plays
// on and the log stream.
#pragma once

#include <cstdio>

#include "chessboard.h"

// Built before main runs; its destructor runs at process exit.
extern chessBoard theBoard;

// The log's name, in the current directory.
constexpr const char LOG_FILE_NAME[] = "log.txt";

// The log's line prefixes: protocol input and the engine's feature lines,
// console input, and the engine's moves, results and replies.
constexpr const char PROTOCOL_LOG_PREFIX[] = "--> ";
constexpr const char CONSOLE_LOG_PREFIX[] = "> ";
constexpr const char REPLY_LOG_PREFIX[] = "<-- ";

// LOG_FILE_NAME once opened at start-up; null while no log is open.
extern FILE *logFile;

// Opens LOG_FILE_NAME into logFile, emptied, without following a symbolic
// link and without waiting on a FIFO. Anything but a regular file, or any
// failure, leaves logFile null: the run goes on without a log, silently.
void openLog();

// Closes the log if it is open. The board stops writing to it as well, so
// nothing reaches a closed stream afterwards.
void closeLog();
