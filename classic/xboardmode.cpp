#include "xboardmode.h"

#include <algorithm>
#include <cstring>

#include "announce.h"
#include "firstline.h"
#include "input.h"
#include "log.h"
#include "output.h"
#include "platform.h"
#include "theboard.h"
#include "version.h"

namespace {

constexpr int EXIT_QUIT = 0;

// Promotion letters the default mode accepts, in either case.
constexpr const char PROMOTION_LETTERS[] = "qQrRnNbB";

// Depth chosen by "time" for the engine's clock, in centiseconds: up to
// `upTo` the depth is `depth`; above the last row, TIME_DEPTH_MAX.
struct timeDepthRow {
    int upTo;
    int depth;
};
constexpr timeDepthRow TIME_DEPTHS[] = {{17999, 4}, {49999, 5}, {79999, 6}};
constexpr int TIME_DEPTH_MAX = 7;
// A lead on the clock that earns one ply more at the lowest depth.
constexpr long long TIME_LEAD = 1500;
constexpr int OPP_TIME_MIN = 6000;
constexpr int TIME_DEPTH_RAISED_UP_TO = 4;

bool isPromotionLetter(char c) { return c != '\0' && strchr(PROMOTION_LETTERS, c) != nullptr; }

// Length of the text without its newline.
size_t lengthWithoutNewline(const char *text) {
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    return length;
}

// The text, newline aside, is a move such as e2e4 or e7e8q.
bool isMoveForm(const char *text) {
    size_t length = lengthWithoutNewline(text);
    if (length == MOVE_LENGTH) return startsWithSquares(text);
    if (length == PROMOTION_MOVE_LENGTH) return startsWithSquares(text) && isPromotionLetter(text[MOVE_LENGTH]);
    return false;
}

// A promotion move drops its last character (the newline), so that it
// reads as five characters like a plain move with its newline.
void cutPromotion(char *line) {
    if (startsWithSquares(line) && isPromotionLetter(line[MOVE_LENGTH])) line[strlen(line) - 1] = '\0';
}

bool isBareMove(const char *line) { return strlen(line) == PROMOTION_MOVE_LENGTH && isFileLetter(line[0]); }

void reportIllegal(const char *text) {
    sendReplyFormatted("Illegal move: %.*s\n", static_cast<int>(lengthWithoutNewline(text)), text);
}

int depthForTime(int centiseconds) {
    for (const timeDepthRow &row : TIME_DEPTHS)
        if (centiseconds <= row.upTo) return row.depth;
    return TIME_DEPTH_MAX;
}

} // namespace

// Tested in this order; the first command whose word starts the line wins.
const xboardModeSession::command xboardModeSession::COMMANDS[] = {
    {"white", &xboardModeSession::onWhite},       {"black", &xboardModeSession::onBlack},
    {"force", &xboardModeSession::onForce},       {"go", &xboardModeSession::onGo},
    {"new", &xboardModeSession::onNew},           {"hard", &xboardModeSession::onIgnored},
    {"protover", &xboardModeSession::onProtover}, {"quit", &xboardModeSession::onQuit},
    {"post", &xboardModeSession::onIgnored},      {"random", &xboardModeSession::onIgnored},
    {"rejected", &xboardModeSession::onIgnored},  {"sd ", &xboardModeSession::onSd},
    {"time", &xboardModeSession::onTime},         {"otim", &xboardModeSession::onOtim},
    {"level", &xboardModeSession::onIgnored},     {"usermove ", &xboardModeSession::onUsermove},
    {"variant", &xboardModeSession::onIgnored},   {"xboard", &xboardModeSession::onXboard},
};

int xboardModeSession::run(FILE *in, const firstLine *first) {
    ignoreSigint();
    logBoardInto(theBoard);
    plyCount = 0;
    forceMode = false;
    // The first line, when the start-up read it, is taken as fgets would
    // have read it.
    bool firstWaiting = first != nullptr && !first->text.empty();
    const bool endedWithFirst = first != nullptr && first->inputEnded;
    const auto next = [&](char *line) {
        if (firstWaiting) {
            firstWaiting = false;
            const size_t length = std::min(first->text.size(), static_cast<size_t>(LINE_SIZE - 1));
            memcpy(line, first->text.data(), length);
            line[length] = '\0';
            return true;
        }
        return !endedWithFirst && readLine(line, in);
    };
    return runLinesFrom(next, PROTOCOL_LOG_PREFIX, [this](char *line) { return handleLine(line); });
}

int xboardModeSession::handleLine(char *line) {
    cutPromotion(line);
    for (const command &c : COMMANDS) {
        size_t length = strlen(c.word);
        if (strncmp(line, c.word, length) == 0) return (this->*c.act)(line + length);
    }
    if (isBareMove(line)) userMove(line);
    return KEEP_GOING;
}

int xboardModeSession::onWhite(const char *) {
    if (plyCount % 2 != 0) ++plyCount;
    return KEEP_GOING;
}

int xboardModeSession::onBlack(const char *) {
    if (plyCount % 2 == 0) ++plyCount;
    return KEEP_GOING;
}

int xboardModeSession::onForce(const char *) {
    forceMode = true;
    return KEEP_GOING;
}

int xboardModeSession::onGo(const char *) {
    if (engineThinks()) {
        sendMove();
        forceMode = false;
    }
    return KEEP_GOING;
}

int xboardModeSession::onNew(const char *) {
    theBoard.newGame();
    plyCount = 0;
    return KEEP_GOING;
}

int xboardModeSession::onIgnored(const char *) { return KEEP_GOING; }

int xboardModeSession::onProtover(const char *) {
    sendFormatted("feature usermove=1\n");
    sendFormatted("feature myname=\"%s\"\n", ENGINE_NAME);
    sendFormatted("feature time=1\n");
    sendFormatted("feature colors=1\n");
    sendFormatted("feature sigint=0\n");
    sendFormatted("feature sigterm=0\n");
    sendFormatted("feature reuse=0\n");
    sendFormatted("feature done=1\n");
    return KEEP_GOING;
}

int xboardModeSession::onQuit(const char *) { return EXIT_QUIT; }

int xboardModeSession::onSd(const char *argument) {
    // A negative depth turns into a huge unsigned one, which is refused.
    theBoard.setMaxDepth(static_cast<unsigned>(readNumber(argument)));
    return KEEP_GOING;
}

int xboardModeSession::onTime(const char *argument) {
    timeControl(readNumber(argument));
    return KEEP_GOING;
}

int xboardModeSession::onOtim(const char *argument) {
    oppTime = readNumber(argument);
    return KEEP_GOING;
}

int xboardModeSession::onUsermove(const char *argument) {
    userMove(argument);
    return KEEP_GOING;
}

int xboardModeSession::onXboard(const char *) {
    sendFormatted("feature done=0\n");
    sendFormatted("\n");
    return KEEP_GOING;
}

void xboardModeSession::userMove(const char *text) {
    // 1. Play the move; a refused move leaves board and count unchanged.
    if (isMoveError(theBoard.userMove(text))) {
        // Silence would tell the GUI the move was taken.
        if (isMoveForm(text)) reportIllegal(text);
        return;
    }
    // 2. Count it; in force mode that is all.
    ++plyCount;
    if (forceMode) return;
    // 3. Answer, after the pause, unless the game is over.
    if (!engineThinks()) return;
    if (answerDelay > 0) pauseSeconds(answerDelay);
    sendMove();
}

bool xboardModeSession::engineThinks() {
    theBoard.setTurn(plyCount);
    theBoard.think();
    if (!theBoard.m_bNoMove) return true;
    announceNoMove(plyCount % 2 == 0);
    forceMode = true;
    return false;
}

void xboardModeSession::sendMove() {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, MOVE_LINE_FORMAT, theBoard.m_moveText);
    ++plyCount;
    sendLine(line);
}

void xboardModeSession::timeControl(int centiseconds) {
    // 1. Depth from the engine's clock.
    int depth = depthForTime(centiseconds);
    // 2. One ply more at the lowest depth when well ahead of an opponent
    //    who still has time. Widened so that no clock value overflows.
    if (static_cast<long long>(centiseconds) - oppTime > TIME_LEAD && oppTime > OPP_TIME_MIN &&
        depth <= TIME_DEPTH_RAISED_UP_TO)
        ++depth;
    // 3. Tell the user when the depth goes down.
    if (depth < lastTimeDepth) {
        printf("[murtlex] maxdepth adjusted to %d\n", depth);
        fflush(stdout);
    }
    // 4. Remember it and use it.
    timeDepth = depth;
    lastTimeDepth = depth;
    theBoard.setMaxDepth(static_cast<unsigned>(depth));
}
