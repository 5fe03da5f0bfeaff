#include "output.h"

#include <cstdarg>
#include <cstdio>

#include "log.h"

void logDiagram(const chessBoard &board) {
    if (logFile == nullptr) return;
    board.print(logFile);
    fflush(logFile);
}

int sendFormatted(const char *format, ...) {
    char logFormat[SEND_BUFFER_SIZE];
    snprintf(logFormat, sizeof logFormat, "%s%s", PROTOCOL_LOG_PREFIX, format);

    va_list args;
    va_start(args, format);
    va_list logArgs;
    va_copy(logArgs, args);
    vfprintf(stdout, format, args);
    if (logFile != nullptr) vfprintf(logFile, logFormat, logArgs);
    va_end(logArgs);
    va_end(args);
    fflush(stdout);
    return 1;
}

int sendConsole(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
    return 1;
}

int sendLine(const char *text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    if (logFile != nullptr) {
        char logText[SEND_BUFFER_SIZE];
        snprintf(logText, sizeof logText, "%s%s", REPLY_LOG_PREFIX, text);
        fputs(logText, logFile);
        fflush(logFile);
    }
    fflush(stdout);
    return 1;
}

int sendReply(const char *text) {
    fputs(text, stdout);
    if (logFile != nullptr) {
        fputs(REPLY_LOG_PREFIX, logFile);
        fputs(text, logFile);
        fflush(logFile);
    }
    fflush(stdout);
    return 1;
}

int sendReplyFormatted(const char *format, ...) {
    char text[SEND_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return sendReply(text);
}

int sendThinking(int depth, int score, long long centiseconds, long long nodes, const char *pv) {
    return sendReplyFormatted("%d %d %lld %lld %s\n", depth, score, centiseconds, nodes, pv);
}

int announceResult(const char *result, const chessBoard &board) {
    sendReply(result);
    logDiagram(board);
    return 1;
}
