// Output routines shared by every mode: protocol lines and game results go
// to standard output and are mirrored into the log.
#pragma once

#include "chessboard.h"
#include "platform.h"
#include "results.h"

// The engine's move as protocol and self-play announce it, with the move
// text; written through sendLine.
constexpr const char MOVE_LINE_FORMAT[] = "move %s\n";
// The console's search depth, at start-up and after its d command.
constexpr const char DEPTH_LINE_FORMAT[] = "Max Tree Depth set to: %d\n";

// Size of a buffer for a line of the engine's own words and numbers (no
// input in it); a line that may echo input is built whole instead.
constexpr int SEND_BUFFER_SIZE = 2048;
constexpr int RESULT_BUFFER_SIZE = 128;

// Writes the formatted text to standard output and, formatted with the same
// arguments behind "--> ", to the log (which is not flushed). The format
// must be the engine's own text, never input. Returns 1.
int sendFormatted(const char *format, ...) ENGINE_PRINTF_FORMAT(1, 2);

// Writes text and a newline to standard output, and text unchanged behind
// "<-- " to the log, which is flushed. Returns 1.
int sendLine(const char *text);

// Writes text exactly as given to standard output, and behind "<-- " to the
// log; flushes both. Returns 1. Used for replies that must stay one line.
int sendReply(const char *text);

// sendReply with a formatted text (the engine's own format; arguments may
// be input, of any length: the text is sent whole). Returns 1.
int sendReplyFormatted(const char *format, ...) ENGINE_PRINTF_FORMAT(1, 2);

// One line of thinking output: "depth score time nodes pv", the time in
// centiseconds, through sendReplyFormatted. Returns 1.
int sendThinking(int depth, int score, long long centiseconds, long long nodes, const char *pv);

// The board diagram into the log after a result, so that a reader of the
// log sees the final position.
void logDiagram(const chessBoard &board);

// A result line (one of the RESULT_ texts) exactly as given, then the
// diagram of the board the game was played on into the log. Returns 1.
int announceResult(const char *result, const chessBoard &board);

// Writes the formatted text to standard output only and flushes it: the
// console's lines and prompt, which the log does not mirror. Returns 1.
int sendConsole(const char *format, ...) ENGINE_PRINTF_FORMAT(1, 2);
