#include "uci.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "firstline.h"
#include "globals.h"
#include "input.h"
#include "output.h"
#include "perft.h"
#include "version.h"

namespace {

constexpr int EXIT_QUIT = 0;
constexpr const char ENGINE_AUTHOR[] = "the Murtlex developers";
constexpr const char NO_MOVE[] = "0000";
constexpr double MILLISECONDS_PER_SECOND = 1000;
// nps over a search that took no measurable time.
constexpr double MIN_SECONDS = 0.001;
// The root move being searched is shown from a second into the search on,
// twice a second.
constexpr double CURRENT_MOVE_FROM_SECONDS = 1.0;
constexpr double CURRENT_MOVE_EVERY_SECONDS = 0.5;
// Why a line is refused whole.
constexpr const char TOO_LONG[] = "line too long";
constexpr const char WITH_NUL[] = "line with a NUL byte";

// The words of a line, split at blanks of any kind and number.
std::vector<std::string_view> wordsOf(const std::string &line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        if (at > start) words.emplace_back(line.data() + start, at - start);
    }
    return words;
}

std::string joined(std::vector<std::string_view>::const_iterator from,
                   std::vector<std::string_view>::const_iterator to) {
    std::string text;
    for (; from != to; ++from) {
        if (!text.empty()) text += ' ';
        text += *from;
    }
    return text;
}

// The text in which a refused line's command is looked for: a NUL byte
// counts as a blank; of a line too long, only the words its start holds
// whole count (the last may be cut).
std::string commandTextOf(const std::string &text, bool tooLong) {
    std::string readable = text;
    std::replace(readable.begin(), readable.end(), '\0', ' ');
    if (tooLong) {
        size_t end = readable.size();
        while (end > 0 && !isBlank(readable[end - 1])) --end;
        readable.resize(end);
    }
    return readable;
}

// The depth that sees a mate in this many moves: the mated side's last
// ply is the one that finds it has no legal move, so it must be searched.
long long pliesToSeeMate(long long moves) { return 2 * moves; }

} // namespace

const uciSession::command uciSession::COMMANDS[] = {
    {"debug", &uciSession::onDebug, whileSearching::AT_ONCE},
    {"go", &uciSession::onGo, whileSearching::STOPS},
    {"isready", &uciSession::onIsready, whileSearching::AT_ONCE},
    {"ponderhit", &uciSession::onPonderhit, whileSearching::PONDERHIT},
    {"position", &uciSession::onPosition, whileSearching::QUEUED},
    {"quit", &uciSession::onQuit, whileSearching::STOPS},
    {"register", &uciSession::onRegister, whileSearching::AT_ONCE},
    {"setoption", &uciSession::onSetoption, whileSearching::QUEUED},
    {"stop", &uciSession::onStop, whileSearching::STOP},
    {"uci", &uciSession::onUci, whileSearching::AT_ONCE},
    {"ucinewgame", &uciSession::onUcinewgame, whileSearching::QUEUED},
};

uciSession::uciSession() : game(theBoard), driver(theBoard), reader(STDIN_FILENO), settings(defaultUciSettings()) {}

const uciSession::command *uciSession::findCommand(const words &line, size_t &at) {
    for (at = 0; at < line.size(); ++at)
        for (const command &c : COMMANDS)
            if (line[at] == c.word) return &c;
    return nullptr;
}

int uciSession::run(const firstLine *first) {
    ignoreSigint();
    theBoard.setLog(logFile);
    defaultDepth = theBoard.getMaxDepth();
    game.newGame();
    if (first != nullptr) {
        // Only "uci" leads here.
        if (!first->text.empty()) {
            std::string line = first->text;
            if (line.back() == '\n') line.pop_back();
            logWholeLine(line);
            pendingLines.push_back(inputLine{line});
        }
        inputEnded = first->inputEnded;
    }
    int status = KEEP_GOING;
    inputLine line;
    while (status == KEEP_GOING) {
        if (!nextLine(line)) {
            status = EXIT_END_OF_INPUT;
            break;
        }
        status = handleLine(line);
    }
    closeLog();
    return status;
}

bool uciSession::nextLine(inputLine &line) {
    if (!pendingLines.empty()) {
        line = std::move(pendingLines.front());
        pendingLines.pop_front();
        return true;
    }
    return readWholeLine(line);
}

bool uciSession::readWholeLine(inputLine &line) {
    const lineReader::wholeLine got = inputEnded ? lineReader::wholeLine::END : reader.readWholeLine(line.text);
    if (got == lineReader::wholeLine::END) {
        inputEnded = true;
        return false;
    }
    // No command is that long: refused whole in its turn, never run in
    // parts.
    line.tooLong = got == lineReader::wholeLine::TOO_LONG;
    logWholeLine(line.tooLong ? line.text + "... (too long)" : line.text);
    return true;
}

void uciSession::info(const std::string &text) { sendReplyFormatted("info string %s\n", text.c_str()); }

int uciSession::handleLine(const inputLine &line) {
    if (line.tooLong) return refuseLine(line, TOO_LONG);
    if (hasNul(line.text)) return refuseLine(line, WITH_NUL);
    const std::string text = textOf(line.text);
    const words all = wordsOf(text);
    if (all.empty()) return KEEP_GOING;
    // Unknown words before a command are passed over, as the protocol asks.
    size_t at = 0;
    const command *c = findCommand(all, at);
    if (c == nullptr) {
        info("unknown command: " + text);
        return KEEP_GOING;
    }
    if (at > 0) info("ignored: " + joined(all.begin(), all.begin() + static_cast<long>(at)));
    return (this->*c->act)(words(all.begin() + static_cast<long>(at) + 1, all.end()));
}

int uciSession::refuseLine(const inputLine &line, const std::string &reason) {
    // Nothing of it is run; but a GUI that sent a position must not have an
    // older one searched, and one that sent a go waits for a bestmove.
    const std::string text = commandTextOf(line.text, line.tooLong);
    size_t at = 0;
    const command *c = findCommand(wordsOf(text), at);
    if (c != nullptr && c->act == &uciSession::onPosition) return refusePosition(reason);
    if (c != nullptr && c->act == &uciSession::onGo) return refuseGo(reason);
    info(reason + ", ignored: " + textOf(withNulShown(line.text)) + (line.tooLong ? "..." : ""));
    return KEEP_GOING;
}

// --- Commands -------------------------------------------------------------

int uciSession::onUci(const words &) {
    sendReplyFormatted("id name %s\n", ENGINE_NAME);
    sendReplyFormatted("id author %s\n", ENGINE_AUTHOR);
    for (const uciOption &option : uciOptions()) sendReplyFormatted("%s\n", optionLine(option).c_str());
    sendReply("uciok\n");
    return KEEP_GOING;
}

int uciSession::onDebug(const words &arguments) {
    if (arguments.size() == 1 && (arguments[0] == "on" || arguments[0] == "off")) {
        debugMode = arguments[0] == "on";
    } else {
        info("debug takes on or off");
    }
    return KEEP_GOING;
}

int uciSession::onIsready(const words &) {
    sendReply("readyok\n");
    return KEEP_GOING;
}

int uciSession::onRegister(const words &) {
    // Nothing to register: every attempt succeeds.
    sendReply("registration checking\n");
    sendReply("registration ok\n");
    return KEEP_GOING;
}

int uciSession::onSetoption(const words &arguments) {
    optionRequest request;
    if (!readSetoption(arguments, request)) {
        info("setoption takes name <option> [value <value>]");
        return KEEP_GOING;
    }
    const uciOption *option = findOption(request.name);
    if (option == nullptr) {
        info("unknown option: " + request.name);
        return KEEP_GOING;
    }
    std::string error;
    if (!setOption(*option, request, settings, error)) {
        info(std::string(option->name) + " " + error);
        return KEEP_GOING;
    }
    applySettings(*option);
    return KEEP_GOING;
}

int uciSession::onUcinewgame(const words &) {
    game.newGame();
    havePosition = true;
    return KEEP_GOING;
}

int uciSession::onPosition(const words &arguments) {
    // 1. The start: startpos, or fen and its fields up to "moves".
    auto at = arguments.begin();
    std::string fen;
    if (at != arguments.end() && *at == "startpos") {
        ++at;
    } else if (at != arguments.end() && *at == "fen") {
        const auto fields = ++at;
        while (at != arguments.end() && *at != "moves") ++at;
        fen = joined(fields, at);
        if (fen.empty()) return refusePosition("fen without a position");
    } else {
        return refusePosition("position takes startpos or fen <position>, then moves ...");
    }
    std::vector<std::string> moves;
    if (at != arguments.end()) {
        if (*at != "moves") return refusePosition("unknown word " + std::string(*at));
        moves.assign(at + 1, arguments.end());
    }
    // 2. Tried on a board of its own first, so a refusal leaves nothing
    //    half made.
    chessBoard trialBoard;
    trialBoard.setLog(nullptr);
    cecpGame trial(trialBoard);
    const std::string refusal = setUp(trial, fen, moves);
    if (!refusal.empty()) return refusePosition(refusal);
    // 3. The game takes it; it cannot fail now.
    setUp(game, fen, moves);
    havePosition = true;
    if (debugMode) info("position " + theBoard.getFen());
    return KEEP_GOING;
}

int uciSession::onGo(const words &arguments) {
    std::string ignored;
    std::string unreadable;
    const goLimits limits = readGo(arguments, ignored, unreadable);
    if (!unreadable.empty()) return refuseGo("not a whole number: " + unreadable);
    if (!ignored.empty()) info("go: ignored " + ignored);
    think(limits);
    return KEEP_GOING;
}

// Between searches there is nothing to stop and no ponder move to hit.
int uciSession::onStop(const words &) { return KEEP_GOING; }
int uciSession::onPonderhit(const words &) { return KEEP_GOING; }

int uciSession::onQuit(const words &) { return EXIT_QUIT; }

// --- Positions and settings -----------------------------------------------

int uciSession::refusePosition(const std::string &reason) {
    // The GUI believes in a position the engine does not have: search none
    // until the next good one.
    havePosition = false;
    info("position refused, " + reason);
    return KEEP_GOING;
}

int uciSession::refuseGo(const std::string &reason) {
    // Nothing is searched, yet a GUI waits for the bestmove of every go.
    info("go refused, " + reason);
    sendReplyFormatted("bestmove %s\n", NO_MOVE);
    return KEEP_GOING;
}

std::string uciSession::setUp(cecpGame &target, const std::string &fen, const std::vector<std::string> &moves) {
    if (fen.empty()) {
        target.newGame();
    } else if (!target.setPosition(fen.c_str())) {
        return "illegal position: " + fen;
    }
    for (size_t i = 0; i < moves.size(); ++i)
        if (!target.playUserMove(moves[i].c_str()))
            return "illegal move " + moves[i] + " (move " + std::to_string(i + 1) + " of the list)";
    return "";
}

void uciSession::applySettings(const uciOption &option) {
    const std::string name = option.name;
    if (name == "Clear Hash") {
        driver.clearHash();
    } else if (name == "Hash" && !driver.setHashMegabytes(static_cast<size_t>(settings.hashMegabytes))) {
        info("Hash: " + std::to_string(settings.hashMegabytes) + " MB are not there; it stays at " +
             std::to_string(driver.hashMegabytes()) + " MB");
        settings.hashMegabytes = static_cast<int>(driver.hashMegabytes());
        return;
    }
    if (debugMode) info(name + " set");
}

// --- The search of one "go" -----------------------------------------------

struct uciSession::goState {
    goLimits limits;
    // "go ponder" until "ponderhit"; "go infinite".
    bool pondering = false;
    bool infinite = false;
    // The GUI asked for the answer ("stop", or a command that needs the
    // search over).
    bool stopRequested = false;
    // The search found what "go mate" asked for.
    bool mateFound = false;
    // When the go line was read: the clock counts from there.
    steadyClock::time_point started;
    // The legal root moves, in the search's order, and those searchmoves
    // named that are among them (empty: all).
    std::vector<std::string> rootMoves;
    std::vector<std::string> searchMoves;
    // The move's budget, held until ponderhit while pondering.
    moveBudget budget;
    // When the root move being searched was last shown.
    double currentMoveShown = 0;
};

void uciSession::think(const goLimits &limits) {
    goState state;
    state.limits = limits;
    state.pondering = limits.ponder;
    state.infinite = limits.infinite;
    state.started = steadyClock::now();
    running = &state;

    // 1. The root moves, in the search's order; searchmoves keeps those it
    //    names (none of them legal: all).
    if (havePosition) {
        forEachLegalMove(theBoard, game.whiteToMove(),
                         [&](chessMove move) { state.rootMoves.emplace_back(theBoard.moveText(move, false)); });
    } else {
        info("no position to search: the last position command was refused");
    }
    if (!limits.searchMoves.empty() && !state.rootMoves.empty()) {
        for (const std::string &m : state.rootMoves)
            if (std::find(limits.searchMoves.begin(), limits.searchMoves.end(), m) != limits.searchMoves.end())
                state.searchMoves.push_back(m);
        if (state.searchMoves.empty()) info("searchmoves: no legal move named, searching all");
    }

    // 2. Search.
    std::string best;
    std::string ponder;
    if (!state.rootMoves.empty()) search(state, best, ponder);

    // 3. An infinite or pondering search waits for its "stop" (or
    //    "ponderhit") even when it ended by itself.
    while (!state.stopRequested && (state.pondering || state.infinite)) {
        inputLine line;
        if (!readWholeLine(line)) break;
        takeLineWhileSearching(line);
    }

    // 4. Exactly one bestmove.
    if (best.empty()) {
        if (!state.searchMoves.empty())
            best = state.searchMoves.front();
        else
            best = state.rootMoves.empty() ? NO_MOVE : state.rootMoves.front();
    }
    if (ponder.empty())
        sendReplyFormatted("bestmove %s\n", best.c_str());
    else
        sendReplyFormatted("bestmove %s ponder %s\n", best.c_str(), ponder.c_str());
    running = nullptr;
}

bool uciSession::pollInput() {
    sendCurrentMove();
    while (!running->stopRequested && reader.wholeLineWaiting()) {
        if (reader.atEnd()) {
            // Nobody is left to send "stop" nor to keep a clock: a search
            // that waits, or one on the clock, answers at once (the deepest
            // completed depth's move); one to a depth or a node count is
            // searched to it, as a script that pipes its commands in asks.
            inputEnded = true;
            if (running->pondering || running->infinite || running->budget.timed) running->stopRequested = true;
            break;
        }
        inputLine line;
        if (!readWholeLine(line)) break;
        takeLineWhileSearching(line);
    }
    return running->stopRequested || running->mateFound;
}

void uciSession::takeLineWhileSearching(const inputLine &line) {
    const bool refused = line.tooLong || hasNul(line.text);
    const std::string text = refused ? commandTextOf(line.text, line.tooLong) : textOf(line.text);
    const words all = wordsOf(text);
    size_t at = 0;
    const command *c = all.empty() ? nullptr : findCommand(all, at);
    whileSearching kind = c == nullptr ? whileSearching::AT_ONCE : c->duringSearch;
    // A refused line acts on no search: it is refused at once, or in its
    // turn after the bestmove when its command would wait (a position, a
    // go that needs its own bestmove).
    if (refused)
        kind = kind == whileSearching::QUEUED || kind == whileSearching::STOPS ? whileSearching::QUEUED
                                                                               : whileSearching::AT_ONCE;
    switch (kind) {
    case whileSearching::AT_ONCE:
        handleLine(line);
        break;
    case whileSearching::QUEUED:
        pendingLines.push_back(line);
        break;
    case whileSearching::STOPS:
        pendingLines.push_back(line);
        running->stopRequested = true;
        break;
    case whileSearching::STOP:
        running->stopRequested = true;
        break;
    case whileSearching::PONDERHIT:
        if (running->pondering) ponderHit();
        break;
    }
}

// --- The search proper ----------------------------------------------------

void uciSession::search(goState &state, std::string &best, std::string &ponder) {
    // 1. The limits: the clock of the side to move (held while pondering,
    //    none when infinite), the depth (without a clock or a wait, the
    //    start depth; for a mate, the depth that sees it, or less when a
    //    depth is named too), positions, lines and root moves.
    const goLimits &asked = state.limits;
    const bool waits = state.infinite || state.pondering;
    state.budget = budgetFor(clockOf(asked, game.whiteToMove()));
    searchLimits limits;
    limits.start = state.started;
    limits.budget = state.infinite ? moveBudget{} : state.budget;
    limits.armed = !state.pondering;
    limits.maxDepth = limits.budget.timed || waits ? MAX_DEPTH : defaultDepth;
    if (asked.mate > 0)
        limits.maxDepth = static_cast<unsigned>(std::min<long long>(pliesToSeeMate(asked.mate), MAX_DEPTH));
    if (asked.depth > 0)
        limits.maxDepth =
            static_cast<unsigned>(std::min<long long>(asked.depth, asked.mate > 0 ? limits.maxDepth : MAX_DEPTH));
    limits.maxNodes = asked.nodes;
    limits.lines = static_cast<unsigned>(settings.multiPv);
    limits.rootMoves = state.searchMoves;
    limits.exact = settings.exact;
    limits.history = game.repeatablePositions();
    if (debugMode) {
        char text[SEND_BUFFER_SIZE];
        snprintf(text, sizeof text, "search to depth %u, budget %.3f s (at most %.3f s)%s", limits.maxDepth,
                 state.budget.target, state.budget.hard, state.budget.timed ? "" : ", untimed");
        info(text);
    }

    // 2. Each completed depth is reported.
    searchListener listener;
    listener.onDepth = [&](const depthReport &report) {
        sendDepth(report);
        const lineReport &line = report.lines.front();
        if (asked.mate > 0 && line.mateIn > 0 && line.mateIn <= asked.mate) state.mateFound = true;
    };
    listener.poll = [&] { return pollInput() ? pollVerdict::MOVE_NOW : pollVerdict::GO_ON; };
    theBoard.setTurn(game.plyCount());
    const searchResult result = driver.run(limits, listener);

    // 3. The move and the reply to ponder on: the line of the depth that
    //    chose the move.
    if (!result.report.lines.empty()) {
        const lineReport &line = result.report.lines.front();
        best = line.moves.front();
        ponder = line.moves.size() > 1 ? line.moves[1] : "";
    }

    // 4. The log: that depth's report and the time it took.
    if (result.depth > 0) logSearchReport(theBoard, result);
    logTimeUsed(state, result.depth);
}

void uciSession::ponderHit() {
    running->pondering = false;
    driver.arm(running->budget);
}

void uciSession::sendDepth(const depthReport &report) {
    const long long milliseconds = std::llround(report.seconds * MILLISECONDS_PER_SECOND);
    const long long nps = std::llround(static_cast<double>(report.nodes) / std::max(report.seconds, MIN_SECONDS));
    const unsigned hashfull = driver.hashPermille();
    for (size_t i = 0; i < report.lines.size(); ++i) {
        const lineReport &line = report.lines[i];
        std::string text = "info depth " + std::to_string(report.depth) + " seldepth " +
                           std::to_string(std::max(report.depth, report.selectiveDepth));
        if (settings.multiPv > 1) text += " multipv " + std::to_string(i + 1);
        text += line.mateIn != 0 ? " score mate " + std::to_string(line.mateIn)
                                 : " score cp " + std::to_string(line.centipawns);
        text += " nodes " + std::to_string(report.nodes) + " nps " + std::to_string(nps) + " time " +
                std::to_string(milliseconds) + " hashfull " + std::to_string(hashfull) + " pv";
        for (const std::string &move : line.moves) text += " " + move;
        sendReplyFormatted("%s\n", text.c_str());
    }
}

void uciSession::logTimeUsed(const goState &state, unsigned depth) const {
    if (logFile == nullptr) return;
    const double used = driver.secondsSinceStart();
    if (state.budget.timed)
        fprintf(logFile, "time used %.3f s of %.3f s (at most %.3f s), clock %.3f s, depth %u\n", used,
                state.budget.target, state.budget.hard, clockOf(state.limits, game.whiteToMove()).remaining, depth);
    else
        fprintf(logFile, "time used %.3f s, depth %u\n", used, depth);
    fflush(logFile);
}

void uciSession::sendCurrentMove() {
    // Not before a second, and at most twice a second.
    const double now = driver.secondsSinceStart();
    if (now < CURRENT_MOVE_FROM_SECONDS || now - running->currentMoveShown < CURRENT_MOVE_EVERY_SECONDS) return;
    const searchProgress progress = driver.progress();
    if (progress.currentMoveNumber == 0) return;
    running->currentMoveShown = now;
    sendReplyFormatted("info depth %u currmove %s currmovenumber %d\n", progress.depth, progress.currentMove.c_str(),
                       progress.currentMoveNumber);
}
