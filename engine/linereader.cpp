#include "linereader.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

size_t lineReader::completeLine() const {
    const size_t available = m_nEnd - m_nStart;
    const size_t longest = static_cast<size_t>(LINE_SIZE - 1);
    const size_t scan = available < longest ? available : longest;
    const void *newline = memchr(m_buffer + m_nStart, '\n', scan);
    if (newline != nullptr) return static_cast<size_t>(static_cast<const char *>(newline) - (m_buffer + m_nStart)) + 1;
    if (available >= longest) return longest;
    return 0;
}

void lineReader::fill() {
    // 1. Move what is left to the front, so the free part is at the end.
    if (m_nStart > 0) {
        memmove(m_buffer, m_buffer + m_nStart, m_nEnd - m_nStart);
        m_nEnd -= m_nStart;
        m_nStart = 0;
    }
    // 2. One read; an interrupted one is retried, an error ends the input.
    for (;;) {
        const ssize_t n = read(m_fd, m_buffer + m_nEnd, BUFFER_SIZE - m_nEnd);
        if (n > 0) {
            m_nEnd += static_cast<size_t>(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        m_bEnd = true;
        return;
    }
}

bool lineReader::readLine(char *line) {
    // 1. Wait until a line is complete or the input ends.
    size_t length = completeLine();
    while (length == 0 && !m_bEnd) {
        fill();
        length = completeLine();
    }
    // 2. At the end, what is left is the last line, without its newline.
    if (length == 0) length = m_nEnd - m_nStart;
    if (length == 0) return false;
    memcpy(line, m_buffer + m_nStart, length);
    line[length] = '\0';
    m_nStart += length;
    return true;
}

bool lineReader::lineWaiting() {
    if (completeLine() > 0 || m_bEnd) return true;
    pollfd descriptor{m_fd, POLLIN, 0};
    if (poll(&descriptor, 1, 0) <= 0) return false;
    fill();
    return completeLine() > 0 || m_bEnd;
}
