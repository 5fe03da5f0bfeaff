// What differs between the systems the engine runs on, one call for each
// difference. platform_posix.cpp and platform_windows.cpp hold the two
// versions; the build takes the one for its target.
#pragma once

#include <cstddef>
#include <cstdio>

// Lets the compiler check printf-style arguments against the engine's own
// formats. MinGW's stdio is the C99 one (gnu_printf), not Microsoft's.
#if defined(__MINGW32__)
#define ENGINE_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define ENGINE_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ENGINE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Opens each of the standard descriptors (0, 1, 2) that is closed on the
// null device, so that no file opened later (the log) takes its number and
// receives what is meant for standard output.
void keepStandardDescriptors();

// Makes each line written to an output stream leave at once, and gives an
// input stream a buffer of `size`: line buffering where the C library
// offers it, no buffering of output where it does not (Windows' C library
// buffers "line buffered" streams fully). False when the library refuses.
bool setLineBuffered(FILE *stream, size_t size);

// Reads up to `size` bytes from descriptor fd, waiting for at least one:
// how many, 0 at the end of input, negative on an error. On Windows a line
// ends in LF as it does for the C library's own reading (CR LF arrives as
// LF).
long readInput(int fd, char *buffer, size_t size);

// Opens `name` for writing, emptied, as a stream; null when that fails or
// the name is anything but a regular file. A link (a reparse point on
// Windows) is not followed, and a FIFO does not hold up the caller.
FILE *openLogFile(const char *name);

// The interrupt (Ctrl+C, SIGINT) is ignored for the rest of the run.
void ignoreInterrupt();

// Waits this many seconds.
void pauseSeconds(unsigned seconds);
