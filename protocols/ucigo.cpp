#include "ucigo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double MILLISECONDS_PER_SECOND = 1000;
// Larger numbers are taken as this: a year in milliseconds, and more
// plies, nodes or moves than any search gets to.
constexpr long long LARGEST_NUMBER = 365LL * 24 * 3600 * 1000;

// The words that take a number, as read.
struct goNumbers {
    // Clocks and increments in milliseconds; a clock < 0 was not given.
    long long whiteMs = -1;
    long long blackMs = -1;
    long long whiteIncrementMs = 0;
    long long blackIncrementMs = 0;
    long long movesToGo = 0;
    long long moveTimeMs = 0;
    long long depth = 0;
    long long nodes = 0;
    long long mate = 0;
};

struct numberWord {
    const char *word;
    long long goNumbers::*field;
};
constexpr numberWord NUMBER_WORDS[] = {
    {"wtime", &goNumbers::whiteMs},
    {"btime", &goNumbers::blackMs},
    {"winc", &goNumbers::whiteIncrementMs},
    {"binc", &goNumbers::blackIncrementMs},
    {"movestogo", &goNumbers::movesToGo},
    {"movetime", &goNumbers::moveTimeMs},
    {"depth", &goNumbers::depth},
    {"nodes", &goNumbers::nodes},
    {"mate", &goNumbers::mate},
};
constexpr const char *FLAG_WORDS[] = {"infinite", "ponder", "searchmoves"};

const numberWord *findNumberWord(std::string_view word) {
    for (const numberWord &n : NUMBER_WORDS)
        if (word == n.word) return &n;
    return nullptr;
}

bool isKeyword(std::string_view word) {
    return findNumberWord(word) != nullptr ||
           std::find(std::begin(FLAG_WORDS), std::end(FLAG_WORDS), word) != std::end(FLAG_WORDS);
}

// A whole number, negative ones taken as 0 (a GUI's clock may run below
// zero), large ones clamped. False when the word is not a number.
bool readCount(std::string_view word, long long &value) {
    const std::string text(word);
    char *end = nullptr;
    errno = 0;
    const long long read = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    value = errno == ERANGE ? (read < 0 ? 0 : LARGEST_NUMBER) : std::clamp(read, 0LL, LARGEST_NUMBER);
    return true;
}

void addIgnored(std::string &ignored, std::string_view word) {
    if (!ignored.empty()) ignored += ' ';
    ignored += word;
}

// Plies and moves past any search's reach are as deep as it goes.
unsigned depthOf(long long count) { return static_cast<unsigned>(std::min<long long>(count, MAX_DEPTH)); }

// The clock of the side to move; none when the words name no clock for
// that side and no move time.
clockLimits clockOf(const goNumbers &numbers, bool whiteToMove) {
    clockLimits clock;
    const long long own = whiteToMove ? numbers.whiteMs : numbers.blackMs;
    if (own >= 0) {
        clock.remaining = static_cast<double>(own) / MILLISECONDS_PER_SECOND;
        clock.increment = static_cast<double>(whiteToMove ? numbers.whiteIncrementMs : numbers.blackIncrementMs) /
                          MILLISECONDS_PER_SECOND;
        clock.movesToGo = static_cast<int>(std::min<long long>(numbers.movesToGo, INT32_MAX));
    }
    if (numbers.moveTimeMs > 0) {
        clock.perMove = static_cast<double>(numbers.moveTimeMs) / MILLISECONDS_PER_SECOND;
        clock.fixedMoveTime = true;
    }
    return clock;
}

} // namespace

searchLimits readGo(const std::vector<std::string_view> &words, bool whiteToMove, std::string &ignored,
                    std::string &unreadable) {
    searchLimits limits;
    goNumbers numbers;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (const numberWord *n = findNumberWord(word)) {
            if (i + 1 < words.size() && readCount(words[i + 1], numbers.*n->field)) {
                ++i;
            } else if (unreadable.empty()) {
                unreadable = word;
                if (i + 1 < words.size()) {
                    unreadable += ' ';
                    unreadable += words[i + 1];
                }
            }
        } else if (word == "infinite") {
            limits.infinite = true;
        } else if (word == "ponder") {
            limits.ponder = true;
        } else if (word == "searchmoves") {
            while (i + 1 < words.size() && !isKeyword(words[i + 1])) limits.rootMoves.emplace_back(words[++i]);
        } else {
            addIgnored(ignored, word);
        }
    }
    limits.clock = clockOf(numbers, whiteToMove);
    limits.depth = depthOf(numbers.depth);
    limits.mate = depthOf(numbers.mate);
    limits.maxNodes = numbers.nodes;
    return limits;
}
