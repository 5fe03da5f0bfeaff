// Reading protocol lines from a file descriptor with a buffer of our own,
// so that the engine can ask "is a line waiting?" while it thinks.
//
// Why not stdin's FILE buffer: poll(2) sees only what is still in the pipe,
// never lines that stdio has already pulled into its buffer, so a search
// that polls could miss a "?" or "quit" sitting there. Reading into this
// buffer keeps everything the engine has received in one place it can look
// at. Waiting for bytes is the platform's part (inputbytes.h); cutting them
// into lines is the same everywhere.
//
// A line is one line whatever its length, up to MAX_WHOLE_LINE; a longer
// line is dropped as it arrives and reported once its newline has come.
// (The default protocol mode reads its lines through stdio, in pieces of
// at most LINE_SIZE - 1 characters.)
#pragma once

#include <cstddef>
#include <string>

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

    explicit lineReader(int fd) : inputFd(fd) {}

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

    // Length of the next whole line, newline included, or 0 while its
    // newline has not come; starts dropping a line that grows too long.
    size_t wholeLineLength();
    // Reads once into the end of the buffer; the end of input sets
    // inputEnded.
    void fill();
    // Takes length bytes off the front.
    void consume(size_t length);

    int inputFd;
    std::string buffer;
    size_t lineStart = 0;
    // Bytes after lineStart known to hold no newline.
    size_t scanned = 0;
    // A line over the limit is being dropped; its first bytes.
    bool skipping = false;
    std::string skippedStart;
    bool inputEnded = false;
};
