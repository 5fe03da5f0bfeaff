// CECP mode (--cecp): the full xboard protocol, version 2, as modern GUIs,
// bots and scripts expect it: legality by the full rules, results, undo,
// set-up positions, analysis, thinking output and a real clock, with an
// iterative-deepening search that reads input while it thinks.
//
// One search at a time, by construction: command handlers never search.
// They ask for a move (moveWanted) or enter analysis, and the loop runs the
// search between lines, from idle. While it runs, the search's poll reads
// the lines that arrive and looks each up in the reaction table (COMMANDS):
// it answers a short list of read-only lines at once, queues the rest, and
// stops the search for a line that changes the game; it never hands a line
// to handleLine.
#pragma once

#include <deque>
#include <string>
#include <unistd.h>

#include "cecpgame.h"
#include "input.h"
#include "linereader.h"
#include "searchdriver.h"
#include "timecontrol.h"

struct firstLine;

class cecpSession {
public:
    explicit cecpSession(int inputFd = STDIN_FILENO);

    // Lines read during a search wait in any number, up to this many bytes
    // in all: 64 of the longest a line may be. Beyond it a line that would
    // wait is refused with an error; "?" and the lines that end the search
    // are still taken, so a GUI can always get its move or its engine back.
    static constexpr size_t MAX_PENDING_BYTES = 64 * lineReader::MAX_WHOLE_LINE;

    // Ignores SIGINT, sends the board's diagnostics to the log and handles
    // the lines of the input until "quit" (status 0) or the end of input
    // (status 1). The log is closed on return. A first line read before
    // the mode was chosen, when given, is handled first.
    int run(const firstLine *first = nullptr);

    // Acts on one input line (already logged), without its newline; a line
    // with a NUL byte is refused whole. Returns KEEP_GOING, or the exit
    // status after "quit". Never searches.
    int handleLine(const std::string &line);

    // No search deeper than depth (a harness keeps its runs short).
    void capSearchDepth(unsigned depth) { driver.capDepth(depth); }

private:
    // What a line that arrives while the engine searches does to the
    // search; each command has a reaction for a search for the engine's
    // move and one for analysis (see COMMANDS).
    enum class whileSearching {
        ANSWER,  // handled at once (read-only replies and display switches)
        QUEUED,  // handled after the search, in order: after the move
        STOPS,   // the search is abandoned (no move), then the line is handled
        MOVE_NOW // "?": play the best move found so far
    };
    struct command {
        const char *word;
        int (cecpSession::*act)(const char *argument);
        whileSearching thinking;
        whileSearching analysing;
    };
    static const command COMMANDS[];
    static const command *findCommand(const std::string &word);

    int onAnalyze(const char *);
    int onBk(const char *);
    int onBlack(const char *);
    int onDot(const char *);
    int onEasy(const char *);
    int onHard(const char *);
    int onMemory(const char *argument);
    int onOption(const char *argument);
    int onEdit(const char *);
    int onExit(const char *);
    int onForce(const char *);
    int onGo(const char *);
    int onHint(const char *);
    int onIgnored(const char *);
    int onLevel(const char *argument);
    int onMoveNow(const char *);
    int onNew(const char *);
    int onNopost(const char *);
    int onPing(const char *argument);
    int onPlayother(const char *);
    int onPost(const char *);
    int onProtover(const char *);
    int onQuit(const char *);
    int onRemove(const char *);
    int onResult(const char *);
    int onSd(const char *argument);
    int onSetboard(const char *argument);
    int onSt(const char *argument);
    int onTime(const char *argument);
    int onUndo(const char *);
    int onUsermove(const char *argument);
    int onWhite(const char *);

    // The next line to handle. First the move asked for, searched from
    // idle; then the lines kept while searching; else a line from input,
    // analysing between lines while nothing waits.
    bool nextLine(std::string &line);
    // Reads one whole line from input and logs it; refuses one that is too
    // long. False at the end of input.
    bool readInputLine(std::string &line);
    // The first line, read before the mode was chosen: queued (and logged)
    // as readInputLine would have taken it.
    void takeFirstLine(const firstLine &first);
    // A line of edit mode.
    void editLine(const char *line);
    // A user's move; when it is then the engine's turn, a move is wanted.
    void userMove(const char *text);
    // After a move: the result line when the game is over, once per game.
    // True when the game is over.
    bool announceIfOver();
    // The position changed: analysis starts again, a finished game may go on.
    void positionChanged();
    // Takes back plies moves (all or nothing).
    bool takeBack(int plies);

    // Searches for the side to move and plays the move, unless abandoned.
    void thinkAndMove();
    // The deepest depth of a search for a move.
    unsigned moveDepth() const;
    // The engine's move, sent, logged and taken off its clock (used: the
    // seconds it took); the result line if it ends the game.
    void playEngineMove(const searchResult &result, const moveBudget &budget, double used);
    // Pondering: thinks on the reply the engine expects, with the clock
    // held, until a line comes: that reply (the clock starts and the search
    // goes on as the engine's own), another move or anything that changes
    // the game (the reply is taken back and the line handled).
    void ponder();
    void takeLineWhilePondering(const std::string &line);
    // Analysis of the position, deeper and deeper, until a line waits.
    void analyse();
    // The one call of the search: the position up to maxDepth within the
    // budget; thinking output when printLines is set.
    searchResult deepen(unsigned maxDepth, const moveBudget &budget, bool printLines, bool armed = true);
    // After a completed depth: the hint, and one line of thinking output
    // when print is set.
    void printThinking(const depthReport &report, bool print);
    // The time the move took, its budget, its depth and the predicted time
    // of the depth not started, into the log.
    void logTimeUsed(const moveBudget &budget, const searchResult &result, double used) const;

    // The search's poll: reads waiting lines and tells what they, or the
    // end of input, ask of the search (timed: it runs on a clock).
    pollVerdict pollWhileSearching(bool timed);
    void takeLineWhileSearching(const std::string &line);

    cecpGame game;
    lineReader reader;
    // hard: think on the opponent's time; easy: not.
    bool ponderEnabled = false;
    // The reply to ponder on after the engine's move, "" for none.
    std::string ponderMove;
    // While pondering: the reply played on the board for it, and whether
    // it came (the ponder hit), how many seconds into the search.
    bool pondering = false;
    std::string ponderExpected;
    bool ponderHit = false;
    double ponderHitAt = 0;
    // option Exact: the full-width search's values and best moves.
    bool exactValues = false;
    // Lines read while searching, handled in order afterwards, and their
    // bytes.
    std::deque<std::string> pendingLines;
    size_t pendingBytes = 0;
    // A handler asked the engine to move; the loop searches next.
    bool moveWanted = false;

    bool forceMode = false;
    bool engineWhite = false;
    bool postThinking = false;
    bool analysing = false;
    bool analysisDone = false;
    // The game's end has been announced (or "result" came): later moves
    // are taken silently and the engine does not move.
    bool gameOver = false;
    bool editing = false;
    bool editWhite = true;
    std::string editSquares;

    clockSettings clockState;
    unsigned defaultDepth = DEFAULT_DEPTH;
    unsigned depthLimit = 0; // sd; 0: none
    int engineMoves = 0;     // since "new", for the engine's own clock

    // The running search, and what the lines read during it ask of it.
    searchDriver driver;
    pollVerdict stopRequest = pollVerdict::GO_ON;
    std::string hint;
};
