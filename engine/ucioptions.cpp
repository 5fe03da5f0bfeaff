/*
 * Keeps one table of UCI options and drives everything else from it: the default settings, the
 * "option" lines, lookup by name and the range checks. A table row names its setting through a
 * pointer to a member of uciSettings, so the code that applies defaults or a new value needs no
 * case per option. A "setoption" line passes through readSetoption, findOption and then setOption,
 * which is where the settings change.
 */
#include "ucioptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "transposition.h"

namespace {

constexpr int MAX_MULTI_PV = 8;
constexpr const char NAME_WORD[] = "name";
constexpr const char VALUE_WORD[] = "value";

// The size test comes first because std::equal walks b for as many characters as a has. The casts
// matter as well: tolower is undefined for a negative char other than EOF.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

// hardware_concurrency may return 0 when the count is unknown; 1 then keeps the Threads range from
// having a maximum below its minimum.
int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::vector<uciOption> buildOptions() {
    constexpr int hashDefault = static_cast<int>(transpositionTable::DEFAULT_MEGABYTES);
    constexpr int hashMost = static_cast<int>(transpositionTable::MAX_MEGABYTES);
    return {
        {"Hash", optionKind::SPIN, hashDefault, 1, hashMost, &uciSettings::hashMegabytes, nullptr},
        // GUIs and scripts set it; the game search runs on one thread.
        {"Threads", optionKind::SPIN, 1, 1, cores(), &uciSettings::threads, nullptr},
        {"Clear Hash", optionKind::BUTTON},
        {"MultiPV", optionKind::SPIN, 1, 1, MAX_MULTI_PV, &uciSettings::multiPv, nullptr},
        {"Ponder", optionKind::CHECK, 0, 0, 0, nullptr, &uciSettings::ponder},
        {"Exact", optionKind::CHECK, 0, 0, 0, nullptr, &uciSettings::exact},
    };
}

// The words from `from` up to (not including) the first `stop`, joined by
// one blank; `from` is left at that word or at the end.
std::string joinUntil(const std::vector<std::string_view> &words, size_t &from, std::string_view stop) {
    std::string text;
    for (; from < words.size() && !sameText(words[from], stop); ++from) {
        if (!text.empty()) text += ' ';
        text += words[from];
    }
    return text;
}

} // namespace

// Built on the first call and kept until the program ends, so the pointers findOption returns into
// it stay valid and the core count is read once.
const std::vector<uciOption> &uciOptions() {
    static const std::vector<uciOption> options = buildOptions();
    return options;
}

uciSettings defaultUciSettings() {
    uciSettings settings;
    for (const uciOption &option : uciOptions()) {
        // A button has neither member pointer, so it passes through both tests and leaves the
        // settings alone.
        if (option.spin != nullptr) settings.*option.spin = option.defaultValue;
        if (option.check != nullptr) settings.*option.check = option.defaultValue != 0;
    }
    return settings;
}

std::string optionLine(const uciOption &option) {
    std::string line = "option name " + std::string(option.name) + " type ";
    switch (option.kind) {
    case optionKind::SPIN:
        return line + "spin default " + std::to_string(option.defaultValue) + " min " + std::to_string(option.min) +
               " max " + std::to_string(option.max);
    case optionKind::CHECK:
        return line + "check default " + (option.defaultValue != 0 ? "true" : "false");
    case optionKind::BUTTON:
        break;
    }
    return line + "button";
}

bool readSetoption(const std::vector<std::string_view> &words, optionRequest &request) {
    // 1. "name", then the name's words up to "value".
    size_t at = 0;
    if (words.empty() || !sameText(words[0], NAME_WORD)) return false;
    ++at;
    // For "name Clear Hash" this gives "Clear Hash" and leaves at on 3, the end of the words, so
    // hasValue becomes false.
    request.name = joinUntil(words, at, VALUE_WORD);
    // 2. "value" and the rest of the line.
    request.hasValue = at < words.size();
    if (request.hasValue) ++at;
    request.value = joinUntil(words, at, "");
    return !request.name.empty();
}

const uciOption *findOption(std::string_view name) {
    for (const uciOption &option : uciOptions())
        if (sameText(option.name, name)) return &option;
    return nullptr;
}

bool setOption(const uciOption &option, const optionRequest &request, uciSettings &settings, std::string &error) {
    switch (option.kind) {
    case optionKind::BUTTON:
        return true;
    case optionKind::CHECK:
        if (sameText(request.value, "true") || sameText(request.value, "false")) {
            settings.*option.check = sameText(request.value, "true");
            return true;
        }
        error = "takes true or false";
        return false;
    case optionKind::SPIN:
        break;
    }
    // A whole number in the option's range.
    const char *text = request.value.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise make a
    // good number fail.
    errno = 0;
    const long long value = strtoll(text, &end, 10);
    // end == text catches a value without digits, *end one with something after them, such as
    // "64x". The range test also guarantees that the cast to int below loses nothing.
    if (end == text || *end != '\0' || errno != 0 || value < option.min || value > option.max) {
        error = "takes a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
        return false;
    }
    settings.*option.spin = static_cast<int>(value);
    return true;
}
