#include "platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void keepStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free number is fd itself; anything else is not ours.
        if (opened >= 0 && opened != fd) close(opened);
    }
}

bool setLineBuffered(FILE *stream, size_t size) { return setvbuf(stream, nullptr, _IOLBF, size) == 0; }

long readInput(int fd, char *buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

FILE *openLogFile(const char *name) {
    // 1. Open without following a link (another user's link could point at
    //    any file we may write) and without blocking (a FIFO without a
    //    reader would stop start-up).
    constexpr mode_t LOG_MODE = 0644;
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LOG_MODE);
    if (fd < 0) return nullptr;
    // 2. Only a regular file is a log; a FIFO with a reader, a device and
    //    the like are refused.
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // 3. Writes to the log block as usual from here on.
    const int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    // 4. A stream over the descriptor.
    FILE *stream = fdopen(fd, "w");
    if (stream == nullptr) close(fd);
    return stream;
}

void ignoreInterrupt() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

void pauseSeconds(unsigned seconds) { sleep(seconds); }
