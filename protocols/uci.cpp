#include "uci.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "firstline.h"
#include "input.h"
#include "legalmoves.h"
#include "log.h"
#include "output.h"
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
constexpr const char NOT_KEPT[] = "too many lines waiting";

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

} // namespace

const uciSession::command uciSession::COMMANDS[] = {
    {"debug", &uciSession::onDebug, duringSearch::ANSWER},
    {"go", &uciSession::onGo, duringSearch::STOPS},
    {"isready", &uciSession::onIsready, duringSearch::ANSWER},
    {"ponderhit", &uciSession::onPonderhit, duringSearch::ANSWER},
    {"position", &uciSession::onPosition, duringSearch::QUEUED},
    {"quit", &uciSession::onQuit, duringSearch::STOPS},
    {"register", &uciSession::onRegister, duringSearch::ANSWER},
    {"setoption", &uciSession::onSetoption, duringSearch::QUEUED},
    {"stop", &uciSession::onStop, duringSearch::MOVE_NOW},
    {"uci", &uciSession::onUci, duringSearch::ANSWER},
    {"ucinewgame", &uciSession::onUcinewgame, duringSearch::QUEUED},
};

uciSession::uciSession(unsigned defaultDepth)
    : lineSession(STDIN_FILENO, defaultDepth, stopKind::MOVE_NOW, false), game(board) {}

const uciSession::command *uciSession::findCommand(const words &line, size_t &at) {
    for (at = 0; at < line.size(); ++at)
        for (const command &c : COMMANDS)
            if (line[at] == c.word) return &c;
    return nullptr;
}

void uciSession::start() {
    game.newGame();
    newLevelSeed();
}

duringSearch uciSession::reactionTo(const inputLine &line) {
    const bool refused = line.tooLong || line.dropped || hasNul(line.text);
    const std::string text = refused ? commandTextOf(line.text, line.tooLong || line.dropped) : textOf(line.text);
    const words all = wordsOf(text);
    size_t at = 0;
    const command *c = all.empty() ? nullptr : findCommand(all, at);
    const duringSearch kind = c == nullptr ? duringSearch::ANSWER : c->whileSearching;
    // A refused line acts on no search: it is refused at once, or in its
    // turn after the bestmove when its command would wait (a position, a
    // go that needs its own bestmove).
    if (!refused) return kind;
    return kind == duringSearch::QUEUED || kind == duringSearch::STOPS ? duringSearch::QUEUED : duringSearch::ANSWER;
}

void uciSession::refuseWaiting(const inputLine &line) {
    inputLine cut{line.text.substr(0, lineReader::TOO_LONG_START)};
    cut.dropped = true;
    keep(std::move(cut));
}

void uciSession::info(const std::string &text) { sendReplyFormatted("info string %s\n", text.c_str()); }

int uciSession::handleLine(const inputLine &line) {
    if (line.dropped) return refuseLine(line, NOT_KEPT);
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
    const std::string text = commandTextOf(line.text, line.tooLong || line.dropped);
    size_t at = 0;
    const command *c = findCommand(wordsOf(text), at);
    if (c != nullptr && c->act == &uciSession::onPosition) return refusePosition(reason);
    if (c != nullptr && c->act == &uciSession::onGo) return refuseGo(reason);
    info(reason + ", ignored: " + textOf(withNulShown(line.text)) + (line.tooLong || line.dropped ? "..." : ""));
    return KEEP_GOING;
}

// --- Commands -------------------------------------------------------------

int uciSession::onUci(const words &) {
    sendReplyFormatted("id name %s\n", ENGINE_NAME);
    sendReplyFormatted("id author %s\n", ENGINE_AUTHOR);
    for (const engineOption &option : engineOptions())
        sendReplyFormatted("%s\n", uciOptionLine(option, settings).c_str());
    sendReply("uciok\n");
    if (!bookNotice.empty()) info(bookNotice);
    bookNotice.clear();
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
    const engineOption *option = findOption(request.name);
    if (option == nullptr) {
        info("unknown option: " + request.name);
        return KEEP_GOING;
    }
    std::string error;
    // Tried on a copy: a value that does not fit, or that cannot hold with
    // the other settings, changes nothing.
    engineSettings trial = settings;
    if (!setOption(*option, request, trial, error)) {
        info(std::string(option->name) + " " + error);
        return KEEP_GOING;
    }
    if (const std::string conflict = settingsConflict(trial, false); !conflict.empty()) {
        info(std::string(option->name) + " refused: " + conflict);
        return KEEP_GOING;
    }
    settings = trial;
    applySettings(*option);
    return KEEP_GOING;
}

int uciSession::onUcinewgame(const words &) {
    game.newGame();
    newLevelSeed();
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
    gameRecord trial(trialBoard);
    const std::string refusal = setUp(trial, fen, moves);
    if (!refusal.empty()) return refusePosition(refusal);
    // 3. The game takes it; it cannot fail now.
    setUp(game, fen, moves);
    havePosition = true;
    if (debugMode) info("position " + board.getFen());
    return KEEP_GOING;
}

int uciSession::onGo(const words &arguments) {
    std::string ignored;
    std::string unreadable;
    searchLimits limits = readGo(arguments, game.whiteToMove(), ignored, unreadable);
    if (!unreadable.empty()) return refuseGo("not a whole number: " + unreadable);
    if (!ignored.empty()) info("go: ignored " + ignored);
    goWanted = std::move(limits);
    return KEEP_GOING;
}

bool uciSession::workBeforeWaitingLines() {
    if (!goWanted) return false;
    searchLimits limits = std::move(*goWanted);
    goWanted.reset();
    think(std::move(limits));
    return true;
}

// Between searches there is nothing to stop and no ponder move to hit;
// during one, "stop" ends it before it gets here.
int uciSession::onStop(const words &) { return KEEP_GOING; }

int uciSession::onPonderhit(const words &) {
    // The clock held since the go starts, counted from it.
    if (!searching() || !pondering) return KEEP_GOING;
    pondering = false;
    if (ponderBookMove) {
        // The book knows the position: its move now, not the search's.
        searcher.driver.stop(stopKind::MOVE_NOW);
        return KEEP_GOING;
    }
    searcher.driver.arm();
    return KEEP_GOING;
}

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

std::string uciSession::setUp(gameRecord &target, const std::string &fen, const std::vector<std::string> &moves) {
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

void uciSession::applySettings(const engineOption &option) {
    const std::string name = option.name;
    std::string message;
    if (option.text == &engineSettings::bookFile && !book.follow(settings, message)) {
        info(message);
        return;
    }
    if (option.spin == &engineSettings::levelSeed) newLevelSeed();
    if (name == "Clear Hash") {
        searcher.driver.clearHash();
    } else if (name == "Hash" && !searcher.driver.setHashMegabytes(static_cast<size_t>(settings.hashMegabytes))) {
        info("Hash: " + std::to_string(settings.hashMegabytes) + " MB are not there; it stays at " +
             std::to_string(searcher.driver.hashMegabytes()) + " MB");
        settings.hashMegabytes = static_cast<int>(searcher.driver.hashMegabytes());
        return;
    }
    if (debugMode) info(name + " set");
}

// --- The search of one "go" -----------------------------------------------

void uciSession::think(searchLimits limits) {
    pondering = limits.ponder;
    infinite = limits.infinite;
    currentMoveShown = 0;
    // 1. The root moves, and those searchmoves keeps.
    const rootChoice roots = rootMovesOf(limits);
    // 2. A move from the book, when it knows one and one is wanted now.
    if (answeredByBook(limits, roots)) {
        pondering = infinite = false;
        return;
    }
    // 3. The limits as the go gave them, with the engine's settings.
    completeLimits(limits, roots);
    // 4. Search, each completed depth reported; the move and the reply to
    //    ponder on are the line of the depth that chose the move, logged
    //    with the time it took. An infinite or pondering search waits for
    //    its "stop" (or "ponderhit") even when it ended by itself, or had
    //    nothing to search.
    std::string best;
    std::string ponder;
    if (!roots.legal.empty()) {
        const searchResult result = search(limits, [this](const depthReport &report) { sendDepth(report); });
        if (!result.report.lines.empty()) {
            const lineReport &line = result.report.lines.front();
            best = line.moves.front();
            ponder = line.moves.size() > 1 ? line.moves[1] : "";
        }
        logSearch(board, result, result.seconds);
    } else {
        waitForGui();
    }
    // 5. Exactly one bestmove.
    sendBestmove(roots, best, ponder);
    pondering = infinite = false;
}

uciSession::rootChoice uciSession::rootMovesOf(searchLimits &limits) {
    // The legal moves, in the search's order; searchmoves keeps those it
    // names (none of them legal: all).
    rootChoice roots;
    if (havePosition) {
        forEachLegalMove(board, game.whiteToMove(),
                         [&](chessMove move) { roots.legal.emplace_back(board.moveText(move, false)); });
    } else {
        info("no position to search: the last position command was refused");
    }
    if (limits.rootMoves.empty() || roots.legal.empty()) return roots;
    // Castling may be named king-takes-rook (e1h1) here as in position.
    for (std::string &m : limits.rootMoves) m = castlingAsKingMove(board, game.whiteToMove(), m);
    for (const std::string &m : roots.legal)
        if (std::find(limits.rootMoves.begin(), limits.rootMoves.end(), m) != limits.rootMoves.end())
            roots.searched.push_back(m);
    if (roots.searched.empty()) info("searchmoves: no legal move named, searching all");
    return roots;
}

bool uciSession::answeredByBook(const searchLimits &limits, const rootChoice &roots) {
    // Not in a search that waits for the GUI, nor for a mate asked for. A
    // ponder keeps the book's move for its hit.
    ponderBookMove.reset();
    if (roots.legal.empty() || limits.infinite || limits.mate != 0) return false;
    std::string message;
    std::optional<bookAnswer> fromBook = book.answer(board, settings, roots.searched, message);
    if (!message.empty()) info(message);
    if (!fromBook) return false;
    if (limits.ponder) {
        ponderBookMove = std::move(fromBook);
        return false;
    }
    answerFromBook(*fromBook);
    return true;
}

void uciSession::completeLimits(searchLimits &limits, const rootChoice &roots) {
    limits.rootMoves = roots.searched;
    limits.lines = static_cast<unsigned>(settings.multiPv);
    limits.exact = settings.exact;
    limits.threads = static_cast<unsigned>(settings.threads);
    limits.history = game.repeatablePositions();
    limits.clock.overhead = settings.moveOverheadMs / MILLISECONDS_PER_SECOND;
    setLevel(limits, game);
    if (!debugMode) return;
    const moveBudget budget = budgetFor(limits.clock);
    char text[SEND_BUFFER_SIZE];
    snprintf(text, sizeof text, "search to depth %u, budget %.3f s (at most %.3f s)%s", searcher.driver.depthOf(limits),
             budget.target, budget.hard, budget.timed ? "" : ", untimed");
    info(text);
}

void uciSession::sendBestmove(const rootChoice &roots, std::string best, const std::string &ponder) {
    // After a ponder hit in the book, the book's move.
    if (ponderBookMove && !pondering) {
        answerFromBook(*ponderBookMove);
        ponderBookMove.reset();
        return;
    }
    ponderBookMove.reset();
    // A search that proved no move (stopped at once) plays the first allowed.
    if (best.empty()) {
        if (!roots.searched.empty())
            best = roots.searched.front();
        else
            best = roots.legal.empty() ? NO_MOVE : roots.legal.front();
    }
    if (ponder.empty())
        sendReplyFormatted("bestmove %s\n", best.c_str());
    else
        sendReplyFormatted("bestmove %s ponder %s\n", best.c_str(), ponder.c_str());
}

void uciSession::answerFromBook(const bookAnswer &answer) {
    info("book move " + answer.move.text);
    if (logFile != nullptr) fprintf(logFile, "book move %s\n", answer.move.text.c_str());
    if (answer.reply.empty())
        sendReplyFormatted("bestmove %s\n", answer.move.text.c_str());
    else
        sendReplyFormatted("bestmove %s ponder %s\n", answer.move.text.c_str(), answer.reply.c_str());
}

void uciSession::sendDepth(const depthReport &report) {
    const long long milliseconds = std::llround(report.seconds * MILLISECONDS_PER_SECOND);
    const long long nps = std::llround(static_cast<double>(report.nodes) / std::max(report.seconds, MIN_SECONDS));
    for (size_t i = 0; i < report.lines.size(); ++i) {
        const lineReport &line = report.lines[i];
        std::string text = "info depth " + std::to_string(report.depth) + " seldepth " +
                           std::to_string(std::max(report.depth, report.selectiveDepth));
        if (settings.multiPv > 1) text += " multipv " + std::to_string(i + 1);
        text += line.mateIn != 0 ? " score mate " + std::to_string(line.mateIn)
                                 : " score cp " + std::to_string(line.centipawns);
        if (settings.showWdl) {
            const wdlChances chances = lineChances(line, report.phase, report.whiteToMove);
            text += " wdl " + std::to_string(chances.win) + " " + std::to_string(chances.draw) + " " +
                    std::to_string(chances.loss);
        }
        text += " nodes " + std::to_string(report.nodes) + " nps " + std::to_string(nps) + " time " +
                std::to_string(milliseconds) + " hashfull " + std::to_string(report.hashPermille) + " pv";
        for (const std::string &move : line.moves) text += " " + move;
        sendReplyFormatted("%s\n", text.c_str());
    }
}

void uciSession::whileSearching() {
    // Not before a second, and at most twice a second.
    const searchProgress progress = searcher.driver.progress();
    const double now = progress.seconds;
    if (now < CURRENT_MOVE_FROM_SECONDS || now - currentMoveShown < CURRENT_MOVE_EVERY_SECONDS) return;
    if (progress.currentMoveNumber == 0) return;
    currentMoveShown = now;
    sendReplyFormatted("info depth %u currmove %s currmovenumber %d\n", progress.depth, progress.currentMove.c_str(),
                       progress.currentMoveNumber);
}
