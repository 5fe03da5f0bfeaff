// Console mode: a person at a terminal drives the engine with one-letter
// commands.
#pragma once

#include <cstdio>

class consoleSession {
public:
    // Half-moves of the game; even means White to move.
    int plyCount = 0;

    // Handles the lines of `in` until q or the end of input; closes the log
    // and returns the exit status (1 in both cases).
    int run(FILE *in);

    // Acts on one input line (already logged) and writes the prompt.
    // Returns KEEP_GOING, or the exit status after q.
    int handleLine(char *line);

private:
    void computerMove();
    void setDepth(const char *argument);
    void userMove(const char *argument);
    void show() const;
    void restart();
};
