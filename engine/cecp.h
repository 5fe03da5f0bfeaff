// CECP mode (--cecp): the full xboard protocol, version 2, as modern GUIs,
// bots and scripts expect it: legality by the full rules, results, undo,
// set-up positions, analysis, thinking output and a real clock, with an
// iterative-deepening search that reads input while it thinks.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "cecpgame.h"
#include "input.h"
#include "linereader.h"
#include "searchdriver.h"
#include "timecontrol.h"

class cecpSession {
public:
    cecpSession();

    // Ignores SIGINT, sends the board's diagnostics to the log and handles
    // the lines of standard input until "quit" (status 0) or the end of
    // input (status 1). The log is closed on return.
    int run();

    // Acts on one input line (already logged). Returns KEEP_GOING, or the
    // exit status after "quit".
    int handleLine(char *line);

private:
    // What a line that arrives while the engine searches does to the search.
    enum class whileSearching {
        AT_ONCE, // handled at once; the search goes on
        QUEUED,  // handled after the search (after the move)
        STOPS,   // the search is abandoned, then the line is handled
        MOVE_NOW // "?": play the best move found so far
    };
    struct command {
        const char *word;
        int (cecpSession::*act)(const char *argument);
        whileSearching duringSearch;
    };
    static const command COMMANDS[];
    static const command *findCommand(const char *word);

    int onAnalyze(const char *);
    int onBk(const char *);
    int onBlack(const char *);
    int onDot(const char *);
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
    int onOtim(const char *argument);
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

    // The next line to handle: one kept while searching, else from input,
    // analysing between lines while nothing waits.
    bool nextLine(char *line);
    // A line of edit mode.
    void editLine(const char *line);
    // A user's move; the engine answers when it is its turn.
    void userMove(const char *text);
    // After a move: the result line when the game is over.
    bool announceIfOver();
    // The position changed: analysis starts again, a finished game may go on.
    void positionChanged();
    // Takes back plies moves (all or nothing).
    bool takeBack(int plies);

    // Searches for the side to move and plays the move, unless abandoned.
    void thinkAndMove();
    // Analysis of the position, deeper and deeper, until a line waits.
    void analyse();
    // A search of the position up to maxDepth within the budget; thinking
    // output when printLines is set.
    searchResult deepen(unsigned maxDepth, const moveBudget &budget, bool printLines);
    // After a completed depth: the hint, and one line of thinking output
    // when print is set.
    void printThinking(const depthReport &report, bool print);
    // The time the move took, its budget and depth, into the log.
    void logTimeUsed(const moveBudget &budget, unsigned depth) const;

    // The search's poll: reads waiting lines and tells what they ask of
    // the search.
    pollVerdict pollWhileSearching();
    void takeLineWhileSearching(char *line);

    cecpGame game;
    lineReader reader;
    // Lines read while searching, handled in order afterwards.
    std::deque<std::string> pendingLines;

    bool forceMode = false;
    bool engineWhite = false;
    bool postThinking = false;
    bool analysing = false;
    bool analysisDone = false;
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
