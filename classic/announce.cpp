/*
 * Reports a finished game by sending its result line, then logging theBoard's diagram; a side left
 * without a move is first sorted into mate or stalemate.
 */
#include "announce.h"

#include <cstdio>

#include "output.h"
#include "theboard.h"

int announceMate(bool blackWins) {
    char result[RESULT_BUFFER_SIZE];
    snprintf(result, sizeof result, "%s", blackWins ? RESULT_BLACK_MATES : RESULT_WHITE_MATES);
    puts("computer mates");
    sendLine(result);
    logDiagram(theBoard);
    return 1;
}

int announceDraw(const char *result) {
    sendLine(result);
    logDiagram(theBoard);
    return 1;
}

int announceNoMove(bool whiteToMove) {
    // The side to move is the one mated.
    const bool blackWins = whiteToMove;
    // With White to move and its king attacked, blackWins is true, so RESULT_BLACK_MATES is sent.
    if (theBoard.kingAttacked(whiteToMove)) return announceMate(blackWins);
    return announceDraw(RESULT_STALEMATE);
}
