// The default mode (no --cecp, --uci or -i): a chess GUI drives the engine
// over the original subset of the xboard (CECP) text protocol on standard
// input and output, the board the global one, the search the full-width
// one (think), each line read as fgets reads it.
#pragma once

#include <cstdio>

struct firstLine;

class xboardModeSession {
public:
    // Seconds the engine waits before answering a user's move.
    static constexpr unsigned DEFAULT_ANSWER_DELAY = 2;

    // Half-moves of the game; even means White to move.
    int plyCount = 0;
    // While set, a user's move is played but not answered.
    bool forceMode = false;
    // Time control: the opponent's clock from "otim" (centiseconds), the
    // depth chosen by the last "time" and by the one before it. None of
    // them is reset by "new".
    int oppTime = 0;
    int timeDepth = 0;
    int lastTimeDepth = 0;
    // The binary always waits DEFAULT_ANSWER_DELAY; in-process drivers
    // (tests, fuzzers) may set 0.
    unsigned answerDelay = DEFAULT_ANSWER_DELAY;

    // Ignores SIGINT, sends the board's diagnostics to the log and handles
    // the lines of `in` until "quit" (status 0) or the end of input
    // (status 1). The log is closed on return. A first line read before
    // the mode was chosen, when given, is handled first.
    int run(FILE *in, const firstLine *first = nullptr);

    // Acts on one input line (already logged), which it may shorten.
    // Returns KEEP_GOING, or the exit status after "quit".
    int handleLine(char *line);

private:
    struct command {
        const char *word;
        int (xboardModeSession::*act)(const char *argument);
    };
    static const command COMMANDS[];

    int onWhite(const char *);
    int onBlack(const char *);
    int onForce(const char *);
    int onGo(const char *);
    int onNew(const char *);
    int onIgnored(const char *);
    int onProtover(const char *);
    int onQuit(const char *);
    int onSd(const char *argument);
    int onTime(const char *argument);
    int onOtim(const char *argument);
    int onUsermove(const char *argument);
    int onXboard(const char *);

    // Plays the user's move text; answers it unless in force mode.
    void userMove(const char *text);
    // Searches for the side to move and plays its move; false when that
    // side had none, after the result was announced.
    bool engineThinks();
    // Writes "move %s\n" for the engine's last move and counts it.
    void sendMove();
    void timeControl(int centiseconds);
};
