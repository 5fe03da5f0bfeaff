// The options the UCI mode offers a GUI, under the names and types other
// engines use, so that GUIs show them as usual: their "option" lines, and
// "setoption" read and checked against them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The values a GUI may set.
struct uciSettings {
    // Megabytes of the search's transposition table.
    int hashMegabytes = 0;
    // Threads the search may use (the game search runs on one).
    int threads = 0;
    // Best lines reported per depth.
    int multiPv = 1;
    // The GUI may let the engine think on the opponent's time.
    bool ponder = false;
    // The full-width search's values and best moves, and its rule for ties.
    bool exact = false;
};

enum class optionKind { SPIN, CHECK, BUTTON };

struct uciOption {
    const char *name;
    optionKind kind;
    // SPIN: the range and default; CHECK: the default as 0 or 1.
    int defaultValue = 0;
    int min = 0;
    int max = 0;
    // The setting the option changes (SPIN and CHECK).
    int uciSettings::*spin = nullptr;
    bool uciSettings::*check = nullptr;
};

// Ranges and defaults as this machine allows them.
const std::vector<uciOption> &uciOptions();

// The settings every option's default gives.
uciSettings defaultUciSettings();

// The option's "option name ..." line, without its newline.
std::string optionLine(const uciOption &option);

// "setoption name <id> [value <x>]", the words after "setoption": the
// name and value (words joined by one blank). False when "name" is missing.
struct optionRequest {
    std::string name;
    std::string value;
    bool hasValue = false;
};
bool readSetoption(const std::vector<std::string_view> &words, optionRequest &request);

// The option of that name, in any case; null when there is none.
const uciOption *findOption(std::string_view name);

// Takes the request's value into settings; false, with the reason in
// error, when the value does not fit the option (nothing changes then).
// A button takes no value and changes no setting.
bool setOption(const uciOption &option, const optionRequest &request, uciSettings &settings, std::string &error);
