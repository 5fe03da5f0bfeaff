// The first line a protocol mode reads decides whether the engine speaks
// UCI: every UCI client sends "uci" first and no xboard client ever sends
// it, so a bare `murtlex` works in UCI GUIs too.
//
// The line is read one byte at a time straight from the descriptor, so that
// nothing after it leaves the pipe: the mode chosen then reads everything
// that follows, through stdin's buffer or its own reader, as if it had read
// the first line itself.
#pragma once

#include <cstddef>
#include <string>

struct firstLine {
    // The characters read, newline included; empty when none were.
    std::string text;
    // The input ended while it was read, or before: there is nothing more.
    bool inputEnded = false;
};

// The longest first line read whole in the modes that take whole lines;
// what follows arrives as the next line.
constexpr size_t FIRST_LINE_LIMIT = 1 << 16;

// Reads the first line from fd as fgets would with a buffer of limit + 1:
// up to and including the newline, at most limit characters; the last line
// may lack its newline. A read error counts as the end of the input, and
// then, as with fgets, nothing was read.
firstLine readFirstLine(int fd, size_t limit);

// The line is "uci", blanks (CR LF included) aside.
bool asksForUci(const std::string &line);
