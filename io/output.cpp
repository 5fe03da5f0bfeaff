/*
 * Sends the engine's output to stdout and, except for console text, mirrors it into the log while
 * one is open. Streams are flushed after each message, so a client waiting on a pipe gets it at
 * once.
 */
#include "output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "log.h"

void logDiagram(const chessBoard &board) {
    if (logFile == nullptr) return;
    board.print(logFile);
    fflush(logFile);
}

int sendFormatted(const char *format, ...) {
    const std::string logFormat = std::string(PROTOCOL_LOG_PREFIX) + format;

    va_list args;
    va_start(args, format);
    // The first vfprintf uses up args, so the log's pass needs its own copy, taken beforehand.
    va_list logArgs;
    va_copy(logArgs, args);
    vfprintf(stdout, format, args);
    if (logFile != nullptr) vfprintf(logFile, logFormat.c_str(), logArgs);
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
        fputs(REPLY_LOG_PREFIX, logFile);
        fputs(text, logFile);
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
    // Built whole, however long the arguments (an echo of input may be):
    // a line cut to a buffer would lose its newline and run into the next.
    va_list args;
    va_start(args, format);
    va_list measured;
    va_copy(measured, args);
    // With a null buffer and size 0, vsnprintf only reports the length needed. It consumes its
    // argument list, hence the copy; args itself is kept for the real write.
    const int length = vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    // The size passed is one more than the text because vsnprintf also writes a terminating NUL,
    // which lands on the string's own terminator. A negative length, a format error, leaves the
    // text empty.
    if (length > 0) vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return sendReply(text.c_str());
}

int sendThinking(int depth, int score, long long centiseconds, long long nodes, const char *pv) {
    return sendReplyFormatted("%d %d %lld %lld %s\n", depth, score, centiseconds, nodes, pv);
}

int announceResult(const char *result, const chessBoard &board) {
    sendReply(result);
    logDiagram(board);
    return 1;
}
