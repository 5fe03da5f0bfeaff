// The input side shared by the protocol and the console: reading lines,
// logging them, the loop that feeds them to a mode, and SIGINT.
#pragma once

#include <cstdio>
#include <string>

#include "log.h"

// An input line buffer. One read takes at most LINE_SIZE - 1 characters,
// newline included; a longer line arrives as several lines.
constexpr int LINE_SIZE = 128;

// An input line as logged: prefix and line, cut to fit.
constexpr int LOG_ENTRY_SIZE = 130;

// What a line handler returns to ask for the next line; anything else is
// the exit status of the run.
constexpr int KEEP_GOING = -1;

// Exit status at the end of input (and on the console's q).
constexpr int EXIT_END_OF_INPUT = 1;

// Reads one line into line (LINE_SIZE characters). False at the end of input.
bool readLine(char *line, FILE *in);

// Writes prefix and line to the log as data and flushes it; nothing for an
// empty line or when no log is open.
void logInputLine(const char *prefix, const char *line);

// Feeds lines to handle(char *line), each logged behind prefix first,
// until a handler returns a status or the input ends (status
// EXIT_END_OF_INPUT). next(char *line) gives the next line (LINE_SIZE
// characters), false at the end of input. The log is closed before the
// status is returned.
template <typename Source, typename Handler>
int runLinesFrom(Source &&next, const char *prefix, Handler &&handle) {
    char line[LINE_SIZE];
    int status = KEEP_GOING;
    while (status == KEEP_GOING) {
        if (!next(line)) {
            status = EXIT_END_OF_INPUT;
            break;
        }
        logInputLine(prefix, line);
        status = handle(line);
    }
    closeLog();
    return status;
}

// runLinesFrom with the lines of `in`.
template <typename Handler>
int runLines(FILE *in, const char *prefix, Handler &&handle) {
    return runLinesFrom([in](char *line) { return readLine(line, in); }, prefix, handle);
}

// A blank between or after the words of an input line, the line's end
// (CR LF included) among them; vertical tab and form feed too, as
// isspace has them.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Makes SIGINT ignored for the rest of the run. Returns 1.
int ignoreSigint();

// Reads a decimal number as strtol does (no digits give 0), clamped to the
// range of int.
int readNumber(const char *text);

// A whole line's text: up to a NUL byte, without blanks at the end (a
// carriage return among them).
std::string textOf(const std::string &line);

// A whole input line (without its newline) into the log behind "--> " as
// one line, whatever bytes it holds; nothing for an empty line or when no
// log is open.
void logWholeLine(const std::string &line);

// Whether a whole line holds a NUL byte: the full protocols refuse such a
// line whole, as no text can say what was meant by it.
inline bool hasNul(const std::string &line) { return line.find('\0') != std::string::npos; }

// The text with each NUL byte shown as ^@, as the log shows it.
std::string withNulShown(const std::string &text);
