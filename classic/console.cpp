#include "console.h"

#include <cctype>
#include <cstring>

#include "input.h"
#include "log.h"
#include "output.h"
#include "theboard.h"

namespace {

constexpr int EXIT_CONSOLE_QUIT = 1;
// A command's argument starts at the line's third character.
constexpr size_t ARGUMENT_OFFSET = 2;
constexpr const char PROMPT[] = ">";

const char *argumentOf(const char *line) {
    size_t length = strlen(line);
    return length >= ARGUMENT_OFFSET ? line + ARGUMENT_OFFSET : line + length;
}

} // namespace

int consoleSession::run(FILE *in) {
    plyCount = 0;
    // The search's report and the board's notes go to the console.
    theBoard.setLog(stdout);
    return runLines(in, CONSOLE_LOG_PREFIX, [this](char *line) { return handleLine(line); });
}

int consoleSession::handleLine(char *line) {
    const char *argument = argumentOf(line);
    switch (tolower(static_cast<unsigned char>(line[0]))) {
    case 'c':
        computerMove();
        break;
    case 'd':
        setDepth(argument);
        break;
    case 'm':
        userMove(argument);
        break;
    case 'p':
        show();
        break;
    case 'q':
        // An upper-case Q still gets its prompt before the mode ends.
        if (line[0] != 'q') sendConsole("%s", PROMPT);
        return EXIT_CONSOLE_QUIT;
    case 'r':
        restart();
        break;
    default:
        break;
    }
    sendConsole("%s", PROMPT);
    return KEEP_GOING;
}

void consoleSession::computerMove() {
    theBoard.setTurn(plyCount);
    theBoard.think();
    // The count moves on even when the side had no move to play.
    sendConsole("move: %d\n", plyCount++);
    theBoard.print(stdout);
}

void consoleSession::setDepth(const char *argument) {
    theBoard.setMaxDepth(static_cast<unsigned>(readNumber(argument)));
    sendConsole(DEPTH_LINE_FORMAT, static_cast<int>(theBoard.getMaxDepth()));
}

void consoleSession::userMove(const char *argument) {
    sendConsole("move: %d\n", plyCount);
    if (!isMoveError(theBoard.userMove(argument))) ++plyCount;
    theBoard.print(stdout);
}

void consoleSession::show() const {
    sendConsole("move: %d\n", plyCount);
    theBoard.print(stdout);
}

void consoleSession::restart() {
    theBoard.clear();
    theBoard.newGame();
    plyCount = 0;
    show();
}
