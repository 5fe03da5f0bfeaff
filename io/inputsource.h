// Where the line reader's bytes come from: a source that can tell, without
// waiting, whether input is there, which a search asks while it thinks.
// This is the platform's side of reading input; everything above it (lines,
// pieces, the cap on a line's length) is the same on every system
// (linereader.h).
//
// Two kinds: one that asks the system (poll(2), POSIX only; nothing runs
// beside the engine), and one with a thread of its own that waits in a
// plain read and hands on what arrives (any system: Windows has no single
// call that peeks at a pipe, a console and a file alike).
#pragma once

#include <cstddef>
#include <memory>

class inputSource {
public:
    virtual ~inputSource() = default;
    // Waits for input and moves up to `size` bytes of it into buffer; 0 at
    // the end of input (an error ends it too).
    virtual size_t read(char *buffer, size_t size) = 0;
    // Without waiting: true when read would return at once, with input or
    // at the end.
    virtual bool ready() = 0;
};

// Descriptor fd as this system's engine reads it: polled on POSIX, through
// a reader thread on Windows.
std::unique_ptr<inputSource> openInput(int fd);

// The reader-thread source over descriptor fd, on any system. The thread
// reads ahead at most a bounded amount; it ends at the end of input, or
// with the process.
std::unique_ptr<inputSource> openThreadedInput(int fd);

// The polling source over descriptor fd (POSIX only).
std::unique_ptr<inputSource> openPolledInput(int fd);
