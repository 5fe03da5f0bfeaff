#include "globals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

chessBoard theBoard;
FILE *logFile = nullptr;

void closeLog() {
    if (logFile == nullptr) return;
    if (theBoard.m_pLog == logFile) theBoard.setLog(nullptr);
    fclose(logFile);
    logFile = nullptr;
}

void openLog() {
    // 1. Open without following a link (another user's link could point at
    //    any file we may write) and without blocking (a FIFO without a
    //    reader would stop start-up).
    constexpr mode_t LOG_MODE = 0644;
    const int fd = open(LOG_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LOG_MODE);
    if (fd < 0) return;
    // 2. Only a regular file is a log; a FIFO with a reader, a device and
    //    the like are refused.
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // 3. Writes to the log block as usual from here on.
    const int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return;
    }
    // 4. A stream over the descriptor.
    logFile = fdopen(fd, "w");
    if (logFile == nullptr) close(fd);
}
