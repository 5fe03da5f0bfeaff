/*
 * Reads a first line byte by byte, cut as the mode cuts its input, and tests whether it is the
 * word that selects UCI.
 */
#include "firstline.h"

#include "input.h"
#include "platform.h"

namespace {

constexpr const char UCI_WORD[] = "uci";

} // namespace

firstLine readFirstLine(int fd, size_t limit, lineCut cut) {
    firstLine first;
    for (;;) {
        // A piece ends at the limit, newline included; a whole line is too
        // long when its text goes past it.
        if (cut == lineCut::PIECE && first.text.size() >= limit) break;
        char c = 0;
        const long n = readInput(fd, &c, 1);
        if (n <= 0) {
            first.inputEnded = true;
            if (n < 0) first.text.clear();
            break;
        }
        // The newline does not count against the limit: with limit 4 in WHOLE mode, "abcd" and its
        // newline are kept whole, while "abcde" sets tooLong and leaves "abcd".
        if (c != '\n' && first.text.size() >= limit) first.tooLong = true;
        if (!first.tooLong) first.text += c;
        if (c == '\n') break;
    }
    return first;
}

bool asksForUci(const std::string &line, bool fullProtocol) {
    const auto blank = [fullProtocol](char c) {
        return fullProtocol ? isBlank(c) : c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    // A line of blanks gives end == start, and the empty range then compares unequal to the word.
    size_t end = line.size();
    while (end > start && blank(line[end - 1])) --end;
    return line.compare(start, end - start, UCI_WORD) == 0;
}
