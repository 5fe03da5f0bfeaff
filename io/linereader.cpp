#include "linereader.h"

#include <algorithm>
#include <cstring>

void lineReader::fill() {
    // 1. Drop what was read, so the buffer holds one line and a read.
    if (lineStart > 0) {
        buffer.erase(0, lineStart);
        lineStart = 0;
    }
    // 2. One read; nothing more to read ends the input.
    const size_t used = buffer.size();
    buffer.resize(used + READ_SIZE);
    const size_t n = source->read(buffer.data() + used, READ_SIZE);
    buffer.resize(used + n);
    if (n == 0) inputEnded = true;
}

void lineReader::consume(size_t length) {
    lineStart += length;
    scanned = 0;
}

size_t lineReader::pieceLength() const {
    const size_t available = buffer.size() - lineStart;
    const size_t longest = static_cast<size_t>(LINE_SIZE - 1);
    const void *newline = memchr(buffer.data() + lineStart, '\n', std::min(available, longest));
    if (newline != nullptr)
        return static_cast<size_t>(static_cast<const char *>(newline) - buffer.data()) - lineStart + 1;
    return available >= longest ? longest : 0;
}

bool lineReader::readLine(char *line) {
    // 1. Wait until a piece is complete or the input ends.
    size_t length = pieceLength();
    while (length == 0 && !inputEnded) {
        fill();
        length = pieceLength();
    }
    // 2. At the end, what is left is the last piece, without its newline.
    if (length == 0) length = buffer.size() - lineStart;
    if (length == 0) return false;
    memcpy(line, buffer.data() + lineStart, length);
    line[length] = '\0';
    consume(length);
    return true;
}

bool lineReader::lineWaiting() {
    if (pieceLength() > 0 || inputEnded) return true;
    if (!source->ready()) return false;
    fill();
    return pieceLength() > 0 || inputEnded;
}

size_t lineReader::wholeLineLength() {
    // 1. The newline, looked for only in bytes not yet scanned.
    const size_t available = buffer.size() - lineStart;
    const char *from = buffer.data() + lineStart;
    const void *newline = memchr(from + scanned, '\n', available - scanned);
    if (newline != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char *>(newline) - from) + 1;
        if (length - 1 > MAX_WHOLE_LINE && !skipping) {
            skippedStart.assign(from, TOO_LONG_START);
            skipping = true;
        }
        return length;
    }
    scanned = available;
    // 2. Too long already: keep its start, drop the rest as it comes.
    if (scanned > MAX_WHOLE_LINE || (skipping && scanned > 0)) {
        if (!skipping) skippedStart.assign(from, TOO_LONG_START);
        skipping = true;
        buffer.resize(lineStart);
        scanned = 0;
    }
    return 0;
}

lineReader::wholeLine lineReader::readWholeLine(std::string &line) {
    for (;;) {
        // 1. A line whose newline has come: the line, or the end of a line
        //    that was too long.
        const size_t length = wholeLineLength();
        const bool last = length == 0 && inputEnded;
        if (length > 0 || last) {
            const size_t taken = length > 0 ? length : buffer.size() - lineStart;
            if (skipping) {
                skipping = false;
                line = skippedStart;
                consume(taken);
                return wholeLine::TOO_LONG;
            }
            // 2. At the end, what is left is the last line.
            if (taken == 0) return wholeLine::END;
            line.assign(buffer, lineStart, length > 0 ? taken - 1 : taken);
            consume(taken);
            return wholeLine::LINE;
        }
        fill();
    }
}

bool lineReader::wholeLineWaiting() {
    if (wholeLineLength() > 0 || inputEnded) return true;
    if (!source->ready()) return false;
    fill();
    return wholeLineLength() > 0 || inputEnded;
}
