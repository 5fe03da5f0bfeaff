#include "session.h"

#include <cstdio>

#include "firstline.h"
#include "input.h"
#include "log.h"

lineSession::lineSession(int inputFd, unsigned defaultDepth, stopKind stopForLine, bool keepOrder)
    : searcher(board), reader(inputFd), lineStop(stopForLine), answersKeepOrder(keepOrder) {
    searcher.driver.setDefaultDepth(defaultDepth);
    newLevelSeed();
}

void lineSession::useBookAtStart(const std::string &path) {
    settings.bookFile = path;
    settings.ownBook = true;
    if (!book.follow(settings, bookNotice) && logFile != nullptr) fprintf(logFile, "%s\n", bookNotice.c_str());
}

void lineSession::limitStrengthAtStart(int elo) {
    settings.limitStrength = true;
    settings.elo = elo;
}

void lineSession::newLevelSeed() {
    levelSeed = settings.levelSeed != 0 ? splitMix::mix(static_cast<uint64_t>(settings.levelSeed)) : freshLevelSeed();
}

void lineSession::setLevel(searchLimits &limits, const gameRecord &game) const {
    if (!settings.limitStrength || settings.exact) return;
    limits.levelElo = settings.elo;
    limits.levelSeed = levelSeed;
    limits.recaptureSquare = game.recaptureSquare();
}

int lineSession::run(const firstLine *first) {
    ignoreSigint();
    board.setLog(logFile);
    start();
    if (first != nullptr) {
        if (!first->text.empty()) takeFirstLine(*first);
        inputEnded = first->inputEnded;
    }
    inputLine line;
    int status = KEEP_GOING;
    while (status == KEEP_GOING) status = nextLine(line) ? handleLine(line) : EXIT_END_OF_INPUT;
    closeLog();
    board.setLog(nullptr);
    return status;
}

void lineSession::takeFirstLine(const firstLine &first) {
    // As readLine would have taken it.
    inputLine line{first.text, first.tooLong};
    if (line.text.back() == '\n') line.text.pop_back();
    if (line.tooLong) line.text.resize(lineReader::TOO_LONG_START);
    logWholeLine(line.tooLong ? line.text + "... (too long)" : line.text);
    if (!refusedAsRead(line)) keep(std::move(line));
}

bool lineSession::readLine(inputLine &line) {
    const lineReader::wholeLine got = inputEnded ? lineReader::wholeLine::END : reader.readWholeLine(line.text);
    if (got == lineReader::wholeLine::END) {
        inputEnded = true;
        return false;
    }
    // No command is that long: refused whole, never run in parts.
    line.tooLong = got == lineReader::wholeLine::TOO_LONG;
    line.dropped = false;
    logWholeLine(line.tooLong ? line.text + "... (too long)" : line.text);
    return true;
}

bool lineSession::nextLine(inputLine &line) {
    for (;;) {
        // 1. A search the protocol asked for: never inside another one.
        if (workBeforeWaitingLines()) continue;
        // 2. Lines that arrived during a search come next, in order.
        if (!pendingLines.empty()) {
            line = std::move(pendingLines.front());
            pendingLines.pop_front();
            pendingBytes -= line.text.size();
            return true;
        }
        // 3. Thinking while nothing waits (pondering, analysis).
        if (workBeforeInput()) continue;
        if (!readLine(line)) return false;
        if (!refusedAsRead(line)) return true;
    }
}

bool lineSession::lineWaiting() { return !pendingLines.empty() || inputEnded || reader.wholeLineWaiting(); }

void lineSession::keep(inputLine line) {
    pendingBytes += line.text.size();
    pendingLines.push_back(std::move(line));
}

searchResult lineSession::search(const searchLimits &limits, const depthListener &onDepth) {
    // 1. The search starts on its own thread.
    searchResult result;
    result.end = searchEnd::ABANDONED;
    if (!searcher.start(limits)) return result;
    inSearch = true;
    searchTimed = !limits.infinite && limits.clock.timed();
    // 2. While it runs: its reports, and the lines that come.
    while (searcher.waitFor(POLL_INTERVAL, onDepth)) {
        whileSearching();
        takeWaitingLines();
    }
    result = searcher.finish(onDepth);
    // 3. Over, it may still wait for the GUI's word.
    awaitGui();
    inSearch = false;
    return result;
}

void lineSession::waitForGui() {
    searcher.driver.clearStop();
    inSearch = true;
    searchTimed = false;
    awaitGui();
    inSearch = false;
}

void lineSession::awaitGui() {
    while (searcher.driver.stopRequested() == stopKind::NONE && waitsForGui()) {
        inputLine line;
        if (!readLine(line)) {
            inputEndedDuringSearch();
            break;
        }
        takeLineDuringSearch(line);
    }
}

void lineSession::takeWaitingLines() {
    while (searcher.driver.stopRequested() == stopKind::NONE && !inputEnded && reader.wholeLineWaiting()) {
        if (reader.atEnd()) {
            inputEnded = true;
            inputEndedDuringSearch();
            break;
        }
        inputLine line;
        if (!readLine(line)) break;
        takeLineDuringSearch(line);
    }
}

void lineSession::inputEndedDuringSearch() {
    // Nobody is left to wait for, nor to keep a clock.
    if (waitsForGui())
        searcher.driver.stop(lineStop);
    else if (searchTimed)
        searcher.driver.stop(stopKind::MOVE_NOW);
}

void lineSession::takeLineDuringSearch(const inputLine &line) {
    if (refusedAsRead(line)) return;
    const duringSearch kind = reactionTo(line);
    // 1. Move now; answer now unless a line waits before it (where order
    //    counts).
    if (kind == duringSearch::MOVE_NOW) {
        searcher.driver.stop(stopKind::MOVE_NOW);
        return;
    }
    if (kind == duringSearch::ANSWER && (!answersKeepOrder || pendingLines.empty())) {
        answerDuringSearch(line);
        return;
    }
    // 2. A line that ends the search always waits: nothing is read after
    //    it until the search is over. Any other waits while the bytes
    //    waiting stay within the bound.
    if (kind != duringSearch::STOPS && pendingBytes + line.text.size() > MAX_PENDING_BYTES) {
        refuseWaiting(line);
        return;
    }
    keep(line);
    if (kind == duringSearch::STOPS) searcher.driver.stop(lineStop);
}
