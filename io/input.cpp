/*
 * Helpers for input lines: reading and logging them, turning them into numbers or trimmed text,
 * and ignoring SIGINT.
 */
#include "input.h"

#include <climits>
#include <cstdlib>

#include "log.h"
#include "platform.h"

bool readLine(char *line, FILE *in) { return fgets(line, LINE_SIZE, in) != nullptr; }

void logInputLine(const char *prefix, const char *line) {
    if (logFile == nullptr || line[0] == '\0') return;
    char entry[LOG_ENTRY_SIZE];
    snprintf(entry, sizeof entry, "%s%s", prefix, line);
    fputs(entry, logFile);
    fflush(logFile);
}

int ignoreSigint() {
    ignoreInterrupt();
    return 1;
}

int readNumber(const char *text) {
    // Where long is wider than int, the tests below do the clamping; where both have the same
    // width, strtol has already stopped at the limits.
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// How a NUL byte of an input line shows in the log.
constexpr char LOG_NUL[] = "^@";

} // namespace

// Building from c_str() is what ends the text at the first NUL byte; the trailing blanks are
// counted off after that.
std::string textOf(const std::string &line) {
    std::string text(line.c_str());
    size_t length = text.size();
    while (length > 0 && isBlank(text[length - 1])) --length;
    text.resize(length);
    return text;
}

std::string withNulShown(const std::string &text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            shown += LOG_NUL;
        else
            shown += c;
    }
    return shown;
}

void logWholeLine(const std::string &line) {
    if (logFile == nullptr || line.empty()) return;
    fputs(PROTOCOL_LOG_PREFIX, logFile);
    // fputs stops at a NUL byte, so without the replacement the rest of the line would be missing
    // from the log.
    fputs(withNulShown(line).c_str(), logFile);
    fputc('\n', logFile);
    fflush(logFile);
}
