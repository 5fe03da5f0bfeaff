// CECP mode (--cecp): the full xboard protocol, version 2, as modern GUIs,
// bots and scripts expect it: legality by the full rules, results, undo,
// set-up positions, analysis, pondering, thinking output and a real clock,
// with an iterative-deepening search that the loop keeps reading input
// beside.
//
// One search at a time, by construction: command handlers never search.
// They ask for a move (moveWanted) or enter analysis, and the loop
// (session.h) runs the search between lines, from idle. While it runs, the
// loop looks each line that arrives up in the reaction table (COMMANDS): a
// short list of read-only lines is answered at once, the rest waits, and a
// line that changes the game abandons the search (no move).
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

#include "engineoptions.h"
#include "gamerecord.h"
#include "input.h"
#include "session.h"
#include "timecontrol.h"

class cecpSession : public lineSession {
public:
    explicit cecpSession(int inputFd = STDIN_FILENO, unsigned defaultDepth = DEFAULT_DEPTH);

private:
    struct command {
        const char *word;
        int (cecpSession::*act)(const char *argument);
        // While the engine thinks on its move, and while it analyses.
        duringSearch thinking;
        duringSearch analysing;
    };
    static const command COMMANDS[];
    static const command *findCommand(const std::string &word);

    int onAnalyze(const char *);
    int onBk(const char *);
    int onBlack(const char *);
    int onCores(const char *argument);
    int onDot(const char *);
    int onEasy(const char *);
    int onHard(const char *);
    int onMemory(const char *argument);
    int onOption(const char *argument);
    int onEdit(const char *);
    int onExclude(const char *argument);
    int onInclude(const char *argument);
    // exclude and include: one root move, or "all".
    int changeExcluded(const char *argument, bool exclude);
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

    // The loop's questions (session.h).
    void start() override;
    // Acts on one input line, without its newline; a line with a NUL byte
    // is refused whole. Never searches.
    int handleLine(const inputLine &line) override;
    duringSearch reactionTo(const inputLine &line) override;
    void answerDuringSearch(const inputLine &line) override;
    // A line too long, and one with a NUL byte (but while pondering, where
    // any line but a few ends the ponder), is refused as it is read.
    bool refusedAsRead(const inputLine &line) override;
    void refuseWaiting(const inputLine &line) override;
    // The move a handler asked for; then pondering, or analysis while
    // nothing waits.
    bool workBeforeWaitingLines() override;
    bool workBeforeInput() override;
    bool waitsForGui() const override { return analysing || pondering; }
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
    // The root moves exclude and include leave: empty while none is
    // excluded (all are searched), else the legal moves left, perhaps none.
    std::vector<std::string> movesLeft();
    bool excludes() const { return allExcluded || !excluded.empty(); }

    // Searches for the side to move and plays the move, unless abandoned.
    void thinkAndMove();
    // The engine's move, sent, logged and taken off its clock (used: the
    // seconds it took); the result line if it ends the game.
    void playEngineMove(const searchResult &result, double used);
    // The book's move for the position when it has one: played as the
    // engine's move. True when it played one.
    bool playBookMove();
    // The move played: sent, the hint and the clock after it.
    void sendEngineMove(chessMove move, const std::string &reply, double used);
    // Pondering: thinks on the reply the engine expects, with the clock
    // held, until a line comes: that reply (the clock starts and the search
    // goes on as the engine's own), another move or anything that changes
    // the game (the reply is taken back and the line handled).
    void ponder();
    // The line is the reply pondered on.
    bool isPonderHit(const inputLine &line) const;
    // Analysis of the position, deeper and deeper, until a line waits.
    void analyse();
    // No position, no legal move, or every move excluded (not during a
    // search: it reads the board).
    bool nothingToAnalyse();
    // The one call of the search: the limits of sd and the clock, for
    // analysis (until stopped) or pondering (the clock held); thinking
    // output when printLines is set.
    searchResult runSearch(bool analysis, bool ponderSearch, bool printLines);
    // The clock of the engine's next move, less the Move Overhead.
    clockLimits clockNow() const;
    // After a completed depth: the hint, and one line of thinking output
    // when print is set.
    void printThinking(const depthReport &report, bool print);

    gameRecord game;
    // Root moves left out (exclude), as move texts; all of them ("exclude
    // all", until an include). Both reset with every new position.
    std::vector<std::string> excluded;
    bool allExcluded = false;
    // The reply to ponder on after the engine's move, "" for none.
    std::string ponderMove;
    // While pondering: the reply played on the board for it, and whether
    // it came (the ponder hit), how many seconds into the search.
    bool pondering = false;
    std::string ponderExpected;
    bool ponderHit = false;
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

    // The memory asked for last that was more than the tables take, and
    // so said (0: none).
    int clampToldFor = 0;
    clockSettings clockState;
    unsigned depthLimit = 0; // sd; 0: none
    int engineMoves = 0;     // since "new", for the engine's own clock
    // When the running search was asked for: the clock counts from there.
    steadyClock::time_point searchStart;
    std::string hint;
};
