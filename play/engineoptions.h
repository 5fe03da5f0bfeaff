// The engine's options: one table that both full protocols show, each in
// its own syntax, under the names and types other engines use, so that
// GUIs show them as usual. UCI: every option as an "option" line, set by
// "setoption". CECP: an option of the table's CECP form OPTION as a
// "feature option" line, set by "option NAME=VALUE"; Hash, Threads and
// Ponder have commands of their own there (memory, cores, hard and easy).
// Both show an option's current value as its default, so that a book named
// on the command line shows in the GUI's dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The values a GUI may set.
struct engineSettings {
    // Megabytes of the search's transposition table.
    int hashMegabytes = 0;
    // Threads the game search runs (helpers beside it); Exact runs on one.
    int threads = 0;
    // Best lines reported per depth.
    int multiPv = 1;
    // The GUI may let the engine think on the opponent's time.
    bool ponder = false;
    // The full-width search's values and best moves, and its rule for ties.
    bool exact = false;
    // The opening book: used at all, its file, the plies of a game it is
    // asked for, and how it chooses (a bookVariety).
    bool ownBook = false;
    std::string bookFile;
    int bookDepth = 0;
    int bookVariety = 0;
    // Milliseconds the GUI's clock loses per move beyond the engine's own
    // measure (lag to a server): kept off every move's time.
    int moveOverheadMs = 0;
    // UCI_AnalyseMode: taken and kept; the search is the same.
    bool analyseMode = false;
    // UCI_ShowWDL: win/draw/loss chances after each score.
    bool showWdl = false;
    // A strength level (search/game/strengthlevel.h): on, and its rating.
    // Never on together with exact.
    bool limitStrength = false;
    int elo = 0;
    // The seed of a level's noise and choices: 0, a new one each game;
    // else this one every game (tests, calibration).
    int levelSeed = 0;
};

// The choices of the Book Variety option, in its order.
enum bookVariety { BOOK_BEST, BOOK_WEIGHTED };

enum class optionKind { SPIN, CHECK, BUTTON, STRING, COMBO };

// How CECP shows an option: not at all, as a feature option, or as a
// command of the protocol's own.
enum class cecpForm { NONE, OPTION, COMMAND };

struct engineOption {
    // UCI's name, and CECP's when cecpName is null.
    const char *name;
    optionKind kind;
    // SPIN: the range and default; CHECK: the default as 0 or 1; COMBO:
    // the default's place among the choices.
    int defaultValue = 0;
    int min = 0;
    int max = 0;
    // The setting the option changes: a number (SPIN, and COMBO as the
    // choice's place), a check, a text (STRING).
    int engineSettings::*spin = nullptr;
    bool engineSettings::*check = nullptr;
    std::string engineSettings::*text = nullptr;
    cecpForm cecp = cecpForm::NONE;
    // COMBO: the choices.
    std::vector<const char *> choices = {};
    // CECP's name when it differs (UCI's own UCI_ names).
    const char *cecpName = nullptr;

    const char *nameIn(bool cecpProtocol) const { return cecpProtocol && cecpName != nullptr ? cecpName : name; }
};

// Ranges and defaults as this machine allows them.
const std::vector<engineOption> &engineOptions();

// The settings every option's default gives.
engineSettings defaultSettings();

// The option's UCI "option name ..." line, without its newline, its
// default the value in settings.
std::string uciOptionLine(const engineOption &option, const engineSettings &settings);
// The option's CECP "feature option=..." line, without its newline (an
// option of form OPTION), its value the one in settings.
std::string cecpOptionLine(const engineOption &option, const engineSettings &settings);

// "setoption name <id> [value <x>]", the words after "setoption" (views
// into one line): the name, its words joined by one blank, and the value,
// the rest of the line as sent (a file name keeps its blanks). False when
// "name" is missing.
struct optionRequest {
    std::string name;
    std::string value;
    bool hasValue = false;
};
bool readSetoption(const std::vector<std::string_view> &words, optionRequest &request);

// The option of that name, in any case; null when there is none.
const engineOption *findOption(std::string_view name);
// The CECP option of that name as shown (form OPTION, exact case); null
// when there is none.
const engineOption *findCecpOption(std::string_view name);

// Settings that cannot hold together: Exact with a strength level. The
// reason, naming both options as the protocol shows them, or "".
std::string settingsConflict(const engineSettings &settings, bool cecpProtocol);

// Takes the request's value into settings; false, with the reason in
// error, when the value does not fit the option (nothing changes then).
// A button takes no value and changes no setting. UCI's values: true or
// false, a whole number, a choice (in any case), any text ("<empty>" for
// none).
bool setOption(const engineOption &option, const optionRequest &request, engineSettings &settings, std::string &error);

// CECP's "option NAME=VALUE" for an option of form OPTION, the name as
// shown: a check takes 0 or 1, a combo one of its choices as shown, a text
// anything. False when the value does not fit.
bool setCecpOption(const engineOption &option, const std::string &value, engineSettings &settings);
