#include "platform.h"

#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// A program started without a console or redirection may have no standard
// handles; the C library then leaves their descriptors unused.
void keepStandardDescriptors() {
    constexpr int FIRST = 0;
    constexpr int LAST = 2;
    for (int fd = FIRST; fd <= LAST; ++fd) {
        if (_get_osfhandle(fd) != -1) continue;
        const int opened = _open("NUL", fd == FIRST ? _O_RDONLY : _O_WRONLY);
        // The lowest free number is fd itself; anything else is not ours.
        if (opened >= 0 && opened != fd) _close(opened);
    }
}

bool setLineBuffered(FILE *stream, size_t size) {
    // The C library buffers a "line buffered" stream fully; output that a
    // GUI waits for must leave at once, so output goes unbuffered. Each
    // write is still one piece: the library buffers a call's text itself.
    if (stream == stdout || stream == stderr) return setvbuf(stream, nullptr, _IONBF, 0) == 0;
    return setvbuf(stream, nullptr, _IOLBF, size) == 0;
}

// The descriptor keeps the C library's text mode, which turns CR LF into
// LF (and stops at a Ctrl+Z, the end of input typed at a console).
long readInput(int fd, char *buffer, size_t size) {
    constexpr size_t LARGEST_READ = 1u << 30; // _read takes an unsigned int
    return _read(fd, buffer, static_cast<unsigned>(size < LARGEST_READ ? size : LARGEST_READ));
}

FILE *openLogFile(const char *name) {
    // 1. Open or create without following a reparse point (a link or a
    //    junction could lead to any file we may write); not yet emptied,
    //    since what stands there may not be ours to empty. Others may read
    //    the log while the engine runs.
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // 2. Only a regular file on disk is a log: no directory, device, pipe
    //    or reparse point.
    constexpr DWORD NOT_A_LOG = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    BY_HANDLE_FILE_INFORMATION info;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & NOT_A_LOG) == 0;
    // 3. Emptied (the position is at its start).
    if (!regular || !SetEndOfFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    // 4. A stream over the handle; text mode, so the log's lines end in
    //    CR LF as Windows editors expect.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE *stream = _fdopen(fd, "w");
    if (stream == nullptr) _close(fd);
    return stream;
}

// Ctrl+C reaches a console program as a console control event, not as a
// signal; this makes the process ignore it.
void ignoreInterrupt() { SetConsoleCtrlHandler(nullptr, TRUE); }

void pauseSeconds(unsigned seconds) {
    constexpr DWORD MILLISECONDS_PER_SECOND = 1000;
    Sleep(seconds * MILLISECONDS_PER_SECOND);
}
