/*
 * Keeps one table of engine options and serves it to two protocols: it prints each option as a UCI
 * or CECP line, parses a setoption request and checks a value before storing it. Rows hold member
 * pointers into engineSettings, so defaults and new values reach the right field without code per
 * option. For UCI, readSetoption splits the words, findOption picks the row and setOption applies
 * the value; setCecpOption does the last step for CECP.
 */
#include "engineoptions.h"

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

// Compares without regard to case; the casts matter because tolower is undefined for a negative
// char.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the Threads
// range from being empty.
int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::vector<engineOption> buildOptions() {
    constexpr int hashDefault = static_cast<int>(transpositionTable::DEFAULT_MEGABYTES);
    constexpr int hashMost = static_cast<int>(transpositionTable::MAX_MEGABYTES);
    return {
        {"Hash", optionKind::SPIN, hashDefault, 1, hashMost, &engineSettings::hashMegabytes, nullptr,
         cecpForm::COMMAND},
        // GUIs and scripts set it; the game search runs on one thread.
        {"Threads", optionKind::SPIN, 1, 1, cores(), &engineSettings::threads, nullptr},
        {"Clear Hash", optionKind::BUTTON},
        {"MultiPV", optionKind::SPIN, 1, 1, MAX_MULTI_PV, &engineSettings::multiPv, nullptr},
        {"Ponder", optionKind::CHECK, 0, 0, 0, nullptr, &engineSettings::ponder, cecpForm::COMMAND},
        {"Exact", optionKind::CHECK, 0, 0, 0, nullptr, &engineSettings::exact, cecpForm::OPTION},
    };
}

// The words from `from` up to (not including) the first `stop`, joined by
// one blank; `from` is left at that word or at the end.
std::string joinUntil(const std::vector<std::string_view> &words, size_t &from, std::string_view stop) {
    std::string text;
    // Since from is a reference, the caller continues at the stop word, or at the end if it never
    // came.
    for (; from < words.size() && !sameText(words[from], stop); ++from) {
        if (!text.empty()) text += ' ';
        text += words[from];
    }
    return text;
}

} // namespace

const std::vector<engineOption> &engineOptions() {
    // Built once, on the first call, and never changed, so the pointers findOption returns into it
    // stay valid.
    static const std::vector<engineOption> options = buildOptions();
    return options;
}

engineSettings defaultSettings() {
    engineSettings settings;
    for (const engineOption &option : engineOptions()) {
        // A row writes only through the pointer it has; a button changes no setting.
        if (option.spin != nullptr) settings.*option.spin = option.defaultValue;
        if (option.check != nullptr) settings.*option.check = option.defaultValue != 0;
    }
    return settings;
}

std::string uciOptionLine(const engineOption &option) {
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
    // With "name Clear Hash" the name takes both words and hasValue stays false; with "name Hash
    // value 64" the name stops at index 2 and the value is "64".
    request.name = joinUntil(words, at, VALUE_WORD);
    // 2. "value" and the rest of the line.
    request.hasValue = at < words.size();
    if (request.hasValue) ++at;
    request.value = joinUntil(words, at, "");
    return !request.name.empty();
}

const engineOption *findOption(std::string_view name) {
    for (const engineOption &option : engineOptions())
        if (sameText(option.name, name)) return &option;
    return nullptr;
}

// On false, error holds the reason and settings are untouched; on true, error is left as it was. A
// button succeeds whatever its value, and acting on it is left to the caller.
bool setOption(const engineOption &option, const optionRequest &request, engineSettings &settings, std::string &error) {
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
    // strtoll sets errno only on failure, so an old error must be cleared first.
    errno = 0;
    const long long value = strtoll(text, &end, 10);
    // Refuses in turn no digits, trailing text ("64mb" stops at the m), overflow of long long and
    // a value out of range. The range test comes before the cast to int, which could otherwise
    // change the number.
    if (end == text || *end != '\0' || errno != 0 || value < option.min || value > option.max) {
        error = "takes a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
        return false;
    }
    settings.*option.spin = static_cast<int>(value);
    return true;
}

// The quote opened here is closed at the return, giving for example feature option="Exact -check
// 0".
std::string cecpOptionLine(const engineOption &option) {
    std::string line = "feature option=\"" + std::string(option.name);
    switch (option.kind) {
    case optionKind::SPIN:
        line += " -spin " + std::to_string(option.defaultValue) + " " + std::to_string(option.min) + " " +
                std::to_string(option.max);
        break;
    case optionKind::CHECK:
        line += " -check " + std::to_string(option.defaultValue != 0 ? 1 : 0);
        break;
    case optionKind::BUTTON:
        line += " -button";
        break;
    }
    return line + "\"";
}

// Unlike setOption, a check takes 0 or 1 rather than true or false, and a refusal carries no text.
// Settings change only when the value is accepted.
bool setCecpOption(const engineOption &option, const std::string &value, engineSettings &settings) {
    switch (option.kind) {
    case optionKind::CHECK:
        if (value != "0" && value != "1") return false;
        settings.*option.check = value == "1";
        return true;
    case optionKind::SPIN: {
        char *end = nullptr;
        errno = 0;
        const long long number = strtoll(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || errno != 0 || number < option.min || number > option.max)
            return false;
        settings.*option.spin = static_cast<int>(number);
        return true;
    }
    case optionKind::BUTTON:
        break;
    }
    return true;
}
