#include "globals.h"

chessBoard theBoard;
FILE *logFile = nullptr;

void closeLog() {
    if (logFile == nullptr) return;
    if (theBoard.m_pLog == logFile) theBoard.setLog(nullptr);
    fclose(logFile);
    logFile = nullptr;
}
