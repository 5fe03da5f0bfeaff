/*
 * Wraps read and a poll with zero timeout on one descriptor.
 */
#include "inputbytes.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

size_t readInputBytes(int fd, char *buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n > 0) return static_cast<size_t>(n);
        // A signal interrupted the read; returning 0 would look like the end of input.
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

bool inputBytesWaiting(int fd) {
    pollfd descriptor{fd, POLLIN, 0};
    return poll(&descriptor, 1, 0) > 0;
}
