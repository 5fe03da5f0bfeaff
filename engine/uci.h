// UCI mode (--uci, or "uci" as the first line in either xboard mode): the
// Universal Chess Interface that most chess GUIs, bots and scripts speak.
// The engine identifies itself and its options, takes positions with their
// moves by the full rules, and searches on "go" within the limits given
// (clock, move time, depth, positions, mate, infinite, ponder, root moves)
// with the search driver the CECP mode uses, reporting each completed depth
// and always answering with exactly one "bestmove".
//
// The search runs on the main thread and reads input while it thinks:
// "isready" is answered at once, "stop" and "ponderhit" act on the running
// search, "go" and "quit" stop it and run after its bestmove, and every
// other command waits until the search is over.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "cecpgame.h"
#include "linereader.h"
#include "searchdriver.h"
#include "ucigo.h"
#include "ucioptions.h"

struct firstLine;

class uciSession {
public:
    uciSession();

    // Ignores SIGINT, sends the board's diagnostics to the log and handles
    // the lines of standard input until "quit" (status 0) or the end of
    // input (status 1). The log is closed on return. The first line, read
    // before the mode was chosen, when given, is handled first.
    int run(const firstLine *first = nullptr);

private:
    using words = std::vector<std::string_view>;

    // A line as read: its text, or the start of one too long to take.
    struct inputLine {
        std::string text;
        bool tooLong = false;
    };

    // What a line that arrives while the engine searches does.
    enum class whileSearching {
        AT_ONCE, // answered at once; the search goes on
        QUEUED,  // handled after the bestmove
        STOPS,   // the search stops; the line is handled after the bestmove
        STOP,    // "stop"
        PONDERHIT
    };
    struct command {
        const char *word;
        int (uciSession::*act)(const words &arguments);
        whileSearching duringSearch;
    };
    static const command COMMANDS[];
    // The first word of the line that is a command, and the words before it.
    static const command *findCommand(const words &line, size_t &at);

    // Acts on one line (already logged). KEEP_GOING, or the exit status.
    int handleLine(const inputLine &line);
    // A line that cannot be read (too long, or with a NUL byte) is refused
    // whole: a position as a refused position, a go with its bestmove.
    int refuseLine(const inputLine &line, const std::string &reason);

    int onDebug(const words &arguments);
    int onGo(const words &arguments);
    int onIsready(const words &);
    int onPonderhit(const words &);
    int onPosition(const words &arguments);
    int onQuit(const words &);
    int onRegister(const words &);
    int onSetoption(const words &arguments);
    int onStop(const words &);
    int onUci(const words &);
    int onUcinewgame(const words &);

    // Input: whole lines (the reader hands out pieces), logged as read.
    // False at the end of input.
    bool nextLine(inputLine &line);
    bool readWholeLine(inputLine &line);
    void info(const std::string &text);

    // --- The search of one "go" ---
    struct goState;
    void think(const goLimits &limits);
    // The line that arrived during the search, or while an infinite or
    // pondering search waits for "stop".
    void takeLineWhileSearching(const inputLine &line);
    // The stop check's input side; true when the search must end.
    bool pollInput();
    // The search proper: the best move found and the reply expected.
    void search(goState &state, std::string &best, std::string &ponder);
    // The root move being searched, now and then.
    void sendCurrentMove();
    // One "info" line per line of a completed depth.
    void sendDepth(const depthReport &report);
    // The time the search took, its budget and depth, into the log.
    void logTimeUsed(const goState &state, unsigned depth) const;
    // "ponderhit" during a pondering search: the clock starts.
    void ponderHit();

    int refusePosition(const std::string &reason);
    // A go that is not searched still gets its bestmove: 0000.
    int refuseGo(const std::string &reason);
    // Sets up the FEN (the start position when empty) and plays the moves;
    // the reason when something is refused, else empty.
    static std::string setUp(cecpGame &target, const std::string &fen, const std::vector<std::string> &moves);
    // After a setoption: the engine takes the option's new value.
    void applySettings(const uciOption &option);

    cecpGame game;
    searchDriver driver;
    // The depth of a search without a clock or depth: -d, or 4.
    unsigned defaultDepth = DEFAULT_DEPTH;
    // False after a refused "position": the engine holds no position then
    // and a "go" searches nothing.
    bool havePosition = true;
    lineReader reader;
    bool inputEnded = false;
    // Lines read during a search, handled in order after its bestmove.
    std::deque<inputLine> pendingLines;
    uciSettings settings;
    bool debugMode = false;
    // The running search; null between searches.
    goState *running = nullptr;
};
