#include "linereader.h"

#include <cstring>

size_t lineReader::completeLine() const {
    const size_t available = dataEnd - lineStart;
    const size_t longest = static_cast<size_t>(LINE_SIZE - 1);
    const size_t scan = available < longest ? available : longest;
    const void *newline = memchr(buffer + lineStart, '\n', scan);
    if (newline != nullptr) return static_cast<size_t>(static_cast<const char *>(newline) - (buffer + lineStart)) + 1;
    if (available >= longest) return longest;
    return 0;
}

void lineReader::fill() {
    // 1. Move what is left to the front, so the free part is at the end.
    if (lineStart > 0) {
        memmove(buffer, buffer + lineStart, dataEnd - lineStart);
        dataEnd -= lineStart;
        lineStart = 0;
    }
    // 2. One read; nothing read is the end of input.
    const size_t n = source->read(buffer + dataEnd, BUFFER_SIZE - dataEnd);
    dataEnd += n;
    if (n == 0) inputEnded = true;
}

bool lineReader::readLine(char *line) {
    // 1. Wait until a line is complete or the input ends.
    size_t length = completeLine();
    while (length == 0 && !inputEnded) {
        fill();
        length = completeLine();
    }
    // 2. At the end, what is left is the last line, without its newline.
    if (length == 0) length = dataEnd - lineStart;
    if (length == 0) return false;
    memcpy(line, buffer + lineStart, length);
    line[length] = '\0';
    lineStart += length;
    return true;
}

bool lineReader::lineWaiting() {
    if (completeLine() > 0 || inputEnded) return true;
    if (!source->ready()) return false;
    fill();
    return completeLine() > 0 || inputEnded;
}
