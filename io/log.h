// The log, "log.txt": the stream every mode mirrors its input and output
// into, and the boards that write their diagnostics to it.
#pragma once

#include <cstdio>

#include "chessboard.h"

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

// The board writes its diagnostics to the log until closeLog.
void logBoardInto(chessBoard &board);

// Closes the log if it is open. The boards given to logBoardInto stop
// writing to it as well, so nothing reaches a closed stream afterwards.
void closeLog();
