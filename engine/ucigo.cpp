/*
 * Turns the words after "go" into limits, then one side's share of those limits into the clock
 * that budgetFor reads. readGo makes a single pass, with a table steering each numeric word to its
 * field, and reports problems through two strings instead of stopping. clockOf runs later, once
 * the side to move is known, and changes milliseconds to seconds.
 */
#include "ucigo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr double MILLISECONDS_PER_SECOND = 1000;
// Larger numbers are taken as this: a year in milliseconds, and more
// plies, nodes or moves than any search gets to.
constexpr long long LARGEST_NUMBER = 365LL * 24 * 3600 * 1000;

// The words that take a number, and where it goes.
struct numberWord {
    const char *word;
    long long goLimits::*field;
};
constexpr numberWord NUMBER_WORDS[] = {
    {"wtime", &goLimits::whiteMs},         {"btime", &goLimits::blackMs},       {"winc", &goLimits::whiteIncrementMs},
    {"binc", &goLimits::blackIncrementMs}, {"movestogo", &goLimits::movesToGo}, {"movetime", &goLimits::moveTimeMs},
    {"depth", &goLimits::depth},           {"nodes", &goLimits::nodes},         {"mate", &goLimits::mate},
};
// searchmoves takes words until one of these or a number word, so a keyword missing here would be
// swallowed as a move.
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
    // strtoll needs a terminated string, which a view into the line is not.
    const std::string text(word);
    char *end = nullptr;
    errno = 0;
    const long long read = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    // "-50" gives 0 and "12x" is refused with value untouched; errno tells an overflow from a
    // number that fits.
    value = errno == ERANGE ? (read < 0 ? 0 : LARGEST_NUMBER) : std::clamp(read, 0LL, LARGEST_NUMBER);
    return true;
}

void addIgnored(std::string &ignored, std::string_view word) {
    if (!ignored.empty()) ignored += ' ';
    ignored += word;
}

} // namespace

goLimits readGo(const std::vector<std::string_view> &words, std::string &ignored, std::string &unreadable) {
    goLimits limits;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (const numberWord *n = findNumberWord(word)) {
            if (i + 1 < words.size() && readCount(words[i + 1], limits.*n->field)) {
                ++i;
            } else if (unreadable.empty()) {
                // Only the first failure is kept. The index stays put, so in "depth infinite" the
                // second word still sets its flag.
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
            while (i + 1 < words.size() && !isKeyword(words[i + 1])) limits.searchMoves.emplace_back(words[++i]);
        } else {
            addIgnored(ignored, word);
        }
    }
    return limits;
}

clockLimits clockOf(const goLimits &limits, bool whiteToMove) {
    clockLimits clock;
    // readCount never stores a negative, so a clock sent as -50 arrives as 0 and still counts as a
    // clock.
    const long long own = whiteToMove ? limits.whiteMs : limits.blackMs;
    if (own >= 0) {
        clock.remaining = static_cast<double>(own) / MILLISECONDS_PER_SECOND;
        clock.increment = static_cast<double>(whiteToMove ? limits.whiteIncrementMs : limits.blackIncrementMs) /
                          MILLISECONDS_PER_SECOND;
        // LARGEST_NUMBER exceeds an int, hence the second clamp before the cast.
        clock.movesToGo = static_cast<int>(std::min<long long>(limits.movesToGo, INT32_MAX));
    }
    // Independent of the clock: both may be set, and a movetime of 0 means none.
    if (limits.moveTimeMs > 0) clock.perMove = static_cast<double>(limits.moveTimeMs) / MILLISECONDS_PER_SECOND;
    return clock;
}
