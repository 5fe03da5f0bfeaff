#include "selfplay.h"

#include <cstdio>

#include "announce.h"
#include "draws.h"
#include "input.h"
#include "log.h"
#include "output.h"
#include "theboard.h"

namespace {

constexpr int EXIT_GAME_OVER = 0;

// "move %s\n" for the move just played, then the diagram on the console
// and in the log.
void showMove() {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, MOVE_LINE_FORMAT, theBoard.m_moveText);
    sendLine(line);
    theBoard.print(stdout);
    if (logFile != nullptr) theBoard.print(logFile);
}

} // namespace

int runSelfPlay() {
    logBoardInto(theBoard);
    int plyCount = 0;
    drawRules draws;
    theBoard.setTurn(plyCount);
    draws.start(theBoard);

    for (;;) {
        // 1. The side to move thinks and plays, or has no move left.
        theBoard.setTurn(plyCount);
        theBoard.think();
        if (theBoard.m_bNoMove) {
            announceNoMove(plyCount % 2 == 0);
            break;
        }
        // 2. Show the move; the other side is to move now.
        showMove();
        ++plyCount;
        // 3. A drawn position ends the game as a mate does.
        theBoard.setTurn(plyCount);
        if (const char *draw = draws.afterMove(theBoard)) {
            announceDraw(draw);
            break;
        }
    }
    closeLog();
    return EXIT_GAME_OVER;
}
