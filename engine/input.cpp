/*
 * Reads lines in bounded pieces, logs them with a prefix, flushing each entry, and converts
 * numbers.
 */
#include "input.h"

#include <climits>
#include <cstdlib>

#include "globals.h"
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

// Clamps to the range of int, so 3000000000 gives INT_MAX; text without a leading number gives 0.
int readNumber(const char *text) {
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
