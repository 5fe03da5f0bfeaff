// Reading protocol lines from a file descriptor with a buffer of our own,
// so that the engine can ask "is a line waiting?" while it thinks.
//
// Why not stdin's FILE buffer: poll(2) sees only what is still in the pipe,
// never lines that stdio has already pulled into its buffer, so a session
// that polls during a search could miss a "?" or "quit" sitting there. Reading into this
// buffer keeps everything the engine has received in one place it can look
// at. Waiting for bytes is the platform's part (inputsource.h); cutting
// them into lines is the same everywhere.
//
// The input can be cut two ways, from the same buffer, so that a mode may
// change its way after any line without losing what was already read:
// - pieces, as fgets cuts them with LINE_SIZE (the default protocol mode);
// - whole lines of any length up to MAX_WHOLE_LINE; a longer line is
//   dropped as it arrives and reported once its newline has come.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "input.h"
#include "inputsource.h"

class lineReader {
public:
    // The longest whole line: far above any command or FEN a client sends.
    static constexpr size_t MAX_WHOLE_LINE = 64 * 1024;
    // What a too long line keeps of its start, to name it.
    static constexpr size_t TOO_LONG_START = 32;

    enum class wholeLine {
        LINE,     // a line, without its newline
        TOO_LONG, // a line over MAX_WHOLE_LINE, dropped: its first bytes
        END       // the end of input, nothing left
    };

    // Reads descriptor fd as this system's engine does (inputsource.h).
    explicit lineReader(int fd) : source(openInput(fd)) {}
    explicit lineReader(std::unique_ptr<inputSource> from) : source(std::move(from)) {}

    // Reads one piece as fgets does with LINE_SIZE: at most LINE_SIZE - 1
    // characters, newline included; a longer line arrives in pieces, and
    // the last line may lack its newline. Waits for input. False at the
    // end of input when nothing is left.
    bool readLine(char *line);
    // Without waiting: true when readLine would return at once, with a
    // piece or with the end of input (see atEnd).
    bool lineWaiting();

    // Reads one whole line into line, without its newline (the last line
    // may lack one). Waits for input.
    wholeLine readWholeLine(std::string &line);
    // Without waiting: true when readWholeLine would return at once.
    bool wholeLineWaiting();

    // The input has ended and nothing is left to read.
    bool atEnd() const { return inputEnded && lineStart == buffer.size() && !skipping; }

private:
    // What one read takes at most.
    static constexpr size_t READ_SIZE = 4096;

    // Length of the next piece in the buffer, or 0 when none is complete.
    size_t pieceLength() const;
    // Length of the next whole line, newline included, or 0 while its
    // newline has not come; starts dropping a line that grows too long.
    size_t wholeLineLength();
    // Reads once into the end of the buffer; the end of input sets
    // inputEnded.
    void fill();
    // Takes length bytes off the front.
    void consume(size_t length);

    std::unique_ptr<inputSource> source;
    std::string buffer;
    size_t lineStart = 0;
    // Bytes after lineStart known to hold no newline.
    size_t scanned = 0;
    // A line over the limit is being dropped; its first bytes.
    bool skipping = false;
    std::string skippedStart;
    bool inputEnded = false;
};
