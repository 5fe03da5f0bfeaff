/*
 * Owns the log stream and remembers which boards write to it, so that closeLog can detach them
 * before the stream goes. A board handed to logBoardInto must still exist when closeLog runs.
 */
#include "log.h"

#include "platform.h"

FILE *logFile = nullptr;

namespace {
// Few: the default mode's board, and a session's.
chessBoard *boardsLogging[4] = {};
} // namespace

void logBoardInto(chessBoard &board) {
    board.setLog(logFile);
    for (chessBoard *&slot : boardsLogging)
        if (slot == nullptr || slot == &board) {
            slot = &board;
            return;
        }
}

void closeLog() {
    if (logFile == nullptr) return;
    for (chessBoard *&board : boardsLogging) {
        if (board != nullptr && board->m_pLog == logFile) board->setLog(nullptr);
        board = nullptr;
    }
    fclose(logFile);
    logFile = nullptr;
}

void openLog() { logFile = openLogFile(LOG_FILE_NAME); }
