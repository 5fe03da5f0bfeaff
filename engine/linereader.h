// Reading protocol lines from file descriptor 0 with a buffer of our own,
// so that the engine can ask "is a line waiting?" while it thinks.
//
// Why not stdin's FILE buffer: poll(2) sees only what is still in the pipe,
// never lines that stdio has already pulled into its buffer, so a search
// that polls could miss a "?" or "quit" sitting there. Reading with read(2)
// into this buffer keeps everything the engine has received in one place it
// can look at.
#pragma once

#include <cstddef>
#include <memory>

#include "input.h"
#include "inputsource.h"

class lineReader {
public:
    // Reads descriptor fd as this system's engine does (inputsource.h).
    explicit lineReader(int fd) : source(openInput(fd)) {}
    explicit lineReader(std::unique_ptr<inputSource> from) : source(std::move(from)) {}

    // Reads one line as fgets does with LINE_SIZE: at most LINE_SIZE - 1
    // characters, newline included; a longer line arrives in pieces, and
    // the last line may lack its newline. Waits for input. False at the
    // end of input when nothing is left.
    bool readLine(char *line);

    // Without waiting: true when readLine would return at once, with a line
    // or with the end of input (see atEnd).
    bool lineWaiting();

    // The input has ended and nothing is left to read.
    bool atEnd() const { return inputEnded && lineStart == dataEnd; }

private:
    // Size of the buffer: several lines, so one read takes whatever a
    // client sent in one go.
    static constexpr size_t BUFFER_SIZE = 4096;

    // Length of the next line (or piece) in the buffer, or 0 when none is
    // complete yet.
    size_t completeLine() const;
    // Reads once into the free part of the buffer; the end of input sets
    // inputEnded.
    void fill();

    std::unique_ptr<inputSource> source;
    char buffer[BUFFER_SIZE];
    size_t lineStart = 0;
    size_t dataEnd = 0;
    bool inputEnded = false;
};
