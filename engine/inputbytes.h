// The platform's side of reading input: waiting for bytes and asking
// whether any are waiting. Everything above it (lines, pieces, the cap on
// a line's length) is the same on every system (linereader.h).
#pragma once

#include <cstddef>

// Reads what is there, at most size bytes, waiting until something is.
// The count read; 0 at the end of input or on an error.
size_t readInputBytes(int fd, char *buffer, size_t size);

// Without waiting: whether a read would return at once (bytes, or the end
// of input).
bool inputBytesWaiting(int fd);
