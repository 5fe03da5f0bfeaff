#include "engineoptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "gamesearch.h"
#include "strengthlevel.h"
#include "transposition.h"

namespace {

constexpr int MAX_MULTI_PV = 8;
// Plies of a game the book is asked for: the most is more than any book
// line holds, so the default asks it as long as it knows a move.
constexpr int BOOK_DEPTH_MOST = 255;
// Move Overhead, in milliseconds: by default a little beyond the margins
// the clock rule keeps of its own, for a GUI on the same machine; lag to a
// server wants more (lichess-bot sets 100).
constexpr int MOVE_OVERHEAD_DEFAULT = 10;
constexpr int MOVE_OVERHEAD_MOST = 5000;
constexpr const char NAME_WORD[] = "name";
constexpr const char VALUE_WORD[] = "value";
// UCI's word for an empty text.
constexpr const char EMPTY_TEXT[] = "<empty>";

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

std::vector<engineOption> buildOptions() {
    constexpr int hashDefault = static_cast<int>(transpositionTable::DEFAULT_MEGABYTES);
    constexpr int hashMost = static_cast<int>(transpositionTable::MAX_MEGABYTES);
    using s = engineSettings;
    return {
        {.name = "Hash",
         .kind = optionKind::SPIN,
         .defaultValue = hashDefault,
         .min = 1,
         .max = hashMost,
         .spin = &s::hashMegabytes,
         .cecp = cecpForm::COMMAND},
        // The game search's threads (lazy SMP; Exact runs on one). Any
        // number up to the most whatever the machine: more threads than
        // cores is the user's choice.
        {.name = "Threads",
         .kind = optionKind::SPIN,
         .defaultValue = 1,
         .min = 1,
         .max = static_cast<int>(MAX_SEARCH_THREADS),
         .spin = &s::threads,
         .cecp = cecpForm::COMMAND},
        {.name = "Clear Hash", .kind = optionKind::BUTTON, .cecp = cecpForm::OPTION},
        {.name = "MultiPV",
         .kind = optionKind::SPIN,
         .defaultValue = 1,
         .min = 1,
         .max = MAX_MULTI_PV,
         .spin = &s::multiPv,
         .cecp = cecpForm::OPTION},
        {.name = "Ponder", .kind = optionKind::CHECK, .check = &s::ponder, .cecp = cecpForm::COMMAND},
        {.name = "Exact", .kind = optionKind::CHECK, .check = &s::exact, .cecp = cecpForm::OPTION},
        // Off unless asked: games and tests that pin the engine's play
        // stay as they are.
        {.name = "OwnBook", .kind = optionKind::CHECK, .check = &s::ownBook, .cecp = cecpForm::OPTION},
        {.name = "Book File", .kind = optionKind::STRING, .text = &s::bookFile, .cecp = cecpForm::OPTION},
        {.name = "Book Depth",
         .kind = optionKind::SPIN,
         .defaultValue = BOOK_DEPTH_MOST,
         .min = 1,
         .max = BOOK_DEPTH_MOST,
         .spin = &s::bookDepth,
         .cecp = cecpForm::OPTION},
        {.name = "Book Variety",
         .kind = optionKind::COMBO,
         .defaultValue = BOOK_WEIGHTED,
         .spin = &s::bookVariety,
         .cecp = cecpForm::OPTION,
         .choices = {"best", "weighted"}},
        {.name = "Move Overhead",
         .kind = optionKind::SPIN,
         .defaultValue = MOVE_OVERHEAD_DEFAULT,
         .min = 0,
         .max = MOVE_OVERHEAD_MOST,
         .spin = &s::moveOverheadMs,
         .cecp = cecpForm::OPTION},
        // UCI's own: analysis front ends and bots set them.
        {.name = "UCI_AnalyseMode", .kind = optionKind::CHECK, .check = &s::analyseMode},
        {.name = "UCI_ShowWDL", .kind = optionKind::CHECK, .check = &s::showWdl},
        // A strength level; UCI's names, CECP's own. The rating is shown
        // even while the limit is off, so that every GUI offers it.
        {.name = "UCI_LimitStrength",
         .kind = optionKind::CHECK,
         .check = &s::limitStrength,
         .cecp = cecpForm::OPTION,
         .cecpName = "Limit Strength"},
        {.name = "UCI_Elo",
         .kind = optionKind::SPIN,
         .defaultValue = DEFAULT_LEVEL_ELO,
         .min = MIN_LEVEL_ELO,
         .max = MAX_LEVEL_ELO,
         .spin = &s::elo,
         .cecp = cecpForm::OPTION,
         .cecpName = "Elo"},
        {.name = "Level Seed",
         .kind = optionKind::SPIN,
         .defaultValue = 0,
         .min = 0,
         .max = INT_MAX,
         .spin = &s::levelSeed,
         .cecp = cecpForm::OPTION},
    };
}

// A whole number in the option's range into value.
bool readSpin(const engineOption &option, const std::string &text, int &value) {
    char *end = nullptr;
    errno = 0;
    const long long number = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0 || number < option.min || number > option.max) return false;
    value = static_cast<int>(number);
    return true;
}

// The place of a COMBO's choice named text (in any case when anyCase).
bool readChoice(const engineOption &option, const std::string &text, bool anyCase, int &value) {
    for (size_t i = 0; i < option.choices.size(); ++i) {
        if (anyCase ? sameText(option.choices[i], text) : text == option.choices[i]) {
            value = static_cast<int>(i);
            return true;
        }
    }
    return false;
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

const std::vector<engineOption> &engineOptions() {
    static const std::vector<engineOption> options = buildOptions();
    return options;
}

engineSettings defaultSettings() {
    engineSettings settings;
    for (const engineOption &option : engineOptions()) {
        if (option.spin != nullptr) settings.*option.spin = option.defaultValue;
        if (option.check != nullptr) settings.*option.check = option.defaultValue != 0;
        if (option.text != nullptr) (settings.*option.text).clear();
    }
    return settings;
}

std::string uciOptionLine(const engineOption &option, const engineSettings &settings) {
    std::string line = "option name " + std::string(option.name) + " type ";
    switch (option.kind) {
    case optionKind::SPIN:
        return line + "spin default " + std::to_string(settings.*option.spin) + " min " + std::to_string(option.min) +
               " max " + std::to_string(option.max);
    case optionKind::CHECK:
        return line + "check default " + (settings.*option.check ? "true" : "false");
    case optionKind::STRING: {
        const std::string &value = settings.*option.text;
        return line + "string default " + (value.empty() ? EMPTY_TEXT : value);
    }
    case optionKind::COMBO:
        line += "combo default " + std::string(option.choices[static_cast<size_t>(settings.*option.spin)]);
        for (const char *choice : option.choices) line += " var " + std::string(choice);
        return line;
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
    request.name = joinUntil(words, at, VALUE_WORD);
    // 2. "value" and the rest of the line as sent: the words are views into
    //    one line, so the text from the first to the end of the last is it.
    request.hasValue = at < words.size();
    if (request.hasValue) ++at;
    request.value.clear();
    if (at < words.size()) {
        const char *from = words[at].data();
        const char *to = words.back().data() + words.back().size();
        request.value.assign(from, static_cast<size_t>(to - from));
    }
    return !request.name.empty();
}

const engineOption *findOption(std::string_view name) {
    for (const engineOption &option : engineOptions())
        if (sameText(option.name, name)) return &option;
    return nullptr;
}

const engineOption *findCecpOption(std::string_view name) {
    for (const engineOption &option : engineOptions())
        if (option.cecp == cecpForm::OPTION && name == option.nameIn(true)) return &option;
    return nullptr;
}

std::string settingsConflict(const engineSettings &settings, bool cecpProtocol) {
    if (!settings.exact || !settings.limitStrength) return "";
    const engineOption *limit = findOption("UCI_LimitStrength");
    return std::string("Exact and ") + limit->nameIn(cecpProtocol) + " cannot both be on";
}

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
    case optionKind::STRING:
        settings.*option.text = request.value == EMPTY_TEXT ? "" : request.value;
        return true;
    case optionKind::COMBO:
        if (readChoice(option, request.value, true, settings.*option.spin)) return true;
        error = "takes one of";
        for (const char *choice : option.choices) error += std::string(" ") + choice;
        return false;
    case optionKind::SPIN:
        break;
    }
    if (readSpin(option, request.value, settings.*option.spin)) return true;
    error = "takes a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
    return false;
}

std::string cecpOptionLine(const engineOption &option, const engineSettings &settings) {
    std::string line = "feature option=\"" + std::string(option.nameIn(true));
    switch (option.kind) {
    case optionKind::SPIN:
        line += " -spin " + std::to_string(settings.*option.spin) + " " + std::to_string(option.min) + " " +
                std::to_string(option.max);
        break;
    case optionKind::CHECK:
        line += " -check " + std::to_string(settings.*option.check ? 1 : 0);
        break;
    case optionKind::STRING:
        // A file: the GUI's dialog offers to browse for it.
        line += " -file " + settings.*option.text;
        break;
    case optionKind::COMBO:
        // The current choice marked with an asterisk.
        line += " -combo";
        for (size_t i = 0; i < option.choices.size(); ++i) {
            line += i == 0 ? " " : " /// ";
            if (static_cast<int>(i) == settings.*option.spin) line += "*";
            line += option.choices[i];
        }
        break;
    case optionKind::BUTTON:
        line += " -button";
        break;
    }
    return line + "\"";
}

bool setCecpOption(const engineOption &option, const std::string &value, engineSettings &settings) {
    switch (option.kind) {
    case optionKind::CHECK:
        if (value != "0" && value != "1") return false;
        settings.*option.check = value == "1";
        return true;
    case optionKind::SPIN:
        return readSpin(option, value, settings.*option.spin);
    case optionKind::COMBO:
        return readChoice(option, value, false, settings.*option.spin);
    case optionKind::STRING:
        settings.*option.text = value;
        return true;
    case optionKind::BUTTON:
        break;
    }
    return true;
}
