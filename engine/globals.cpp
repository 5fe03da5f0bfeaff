/*
 * Defines the shared board and log stream; closing detaches the board before the stream goes.
 */
#include "globals.h"

#include "platform.h"

chessBoard theBoard;
FILE *logFile = nullptr;

void closeLog() {
    if (logFile == nullptr) return;
    if (theBoard.m_pLog == logFile) theBoard.setLog(nullptr);
    fclose(logFile);
    logFile = nullptr;
}

void openLog() { logFile = openLogFile(LOG_FILE_NAME); }
