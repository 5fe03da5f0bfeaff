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
    // A whole line longer than the limit: text holds its start, the rest
    // was read and dropped.
    bool tooLong = false;
};

// How a mode cuts its input: in pieces as fgets does (the default mode), or
// in whole lines.
enum class lineCut { PIECE, WHOLE };

// Reads the first line from fd up to and including the newline (the last
// line may lack one). PIECE: at most limit characters, as fgets with a
// buffer of limit + 1. WHOLE: the whole line, of which a line longer than
// limit keeps only its start (tooLong). A read error counts as the end of
// the input, and then, as with fgets, nothing was read.
firstLine readFirstLine(int fd, size_t limit, lineCut cut);

// The line is "uci", blanks (CR LF included) aside: in --cecp isBlank's,
// in the default mode (fullProtocol false) only space, tab, CR and LF, as
// it has always read them.
bool asksForUci(const std::string &line, bool fullProtocol);
