#include "cecp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "fen.h"
#include "firstline.h"
#include "legalmoves.h"
#include "log.h"
#include "output.h"
#include "version.h"

namespace {

constexpr int EXIT_QUIT = 0;
constexpr double CENTISECONDS_PER_SECOND = 100;
constexpr double MILLISECONDS_PER_SECOND = 1000;
// Mate scores of the thinking output: MATE_SCORE + N for a mate in N
// moves, -MATE_SCORE - N for being mated in N.
constexpr int MATE_SCORE = 100000;
constexpr size_t EDIT_PIECE_LINE_LENGTH = 3;
// The most of a word an error reply repeats.
constexpr size_t ERROR_WORD_LENGTH = 64;
// A reply built from input: written whole, never cut by a format buffer.
void sendText(const std::string &text) { sendReply(text.c_str()); }

// CECP's reply to a line it does not take: "Error (TYPE): WORD".
void sendError(const char *type, const std::string &word) {
    std::string shown = word.substr(0, ERROR_WORD_LENGTH);
    for (char &c : shown)
        if (c == '\0' || c == '\n') c = ' ';
    sendText(std::string("Error (") + type + "): " + shown + "\n");
}

// A line with a NUL byte: no text can say what was meant, so none of it
// runs. The reply names its first word, NUL bytes shown as ^@.
void refuseNulLine(const std::string &line) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end])) ++end;
    sendError("line with a NUL byte", withNulShown(line.substr(start, end - start)));
}

// A line that has the form of a move: e2e4, or e7e8q.
bool isMoveForm(const char *text) {
    const size_t length = strlen(text);
    return (length == MOVE_LENGTH || length == PROMOTION_MOVE_LENGTH) && startsWithSquares(text);
}

// The first word of the line into word; returns the argument after it,
// blanks skipped.
const char *splitWord(const char *line, std::string &word) {
    size_t length = 0;
    while (line[length] != '\0' && !isBlank(line[length])) ++length;
    word.assign(line, length);
    const char *argument = line + length;
    while (isBlank(*argument)) ++argument;
    return argument;
}

// A legal move of the side to move written as text (e2e4, e7e8q).
bool listsMove(chessBoard &board, bool whiteToMove, const char *text) {
    bool found = false;
    forEachLegalMove(board, whiteToMove,
                     [&](chessMove move) { found = found || std::strcmp(board.moveText(move, false), text) == 0; });
    return found;
}

} // namespace

// Matched by the whole first word of a line. The last two columns are the
// reaction table: what the line does while a search for the engine's move
// runs (thinking), and while the engine analyses.
//
// Thinking. xboard sends nothing but "?" while the engine is on move, yet a
// script or a slow GUI may; then:
// - "?" moves now;
// - ping waits for the move ("you must not send the pong reply until after
//   you send your move"), and so do the lines that start a search (go,
//   playother, a move, analyze) and the settings for the next move (level,
//   st, sd, time, white, black): they are handled after it, in order;
// - a line that ends the game or changes the position (new, setboard, edit,
//   undo, remove, force, result, quit) abandons the search: no move;
// - exit leaves analysis, which is not running: it waits, and does nothing.
// Analysing. Nothing waits for a move, so nothing is queued (a queued line
// would hold up every later ping until the analysis ends):
// - ".", ping, bk and hint are answered at once; "?" does nothing;
// - every line that changes the position, the sides, the limits or the
//   mode ends the analysis, is handled, and the analysis of the position
//   then starts again from its first depth while still in analysis mode:
//   moves, undo, new, setboard, edit, exit (as the analysis mode
//   commands ask), and go, playother and analyze, which never nest a
//   search in the running one.
// In both: the no-ops, post and nopost, protover, and the error reply to an
// unknown word are answered at once, unless a line already waits (order).
const cecpSession::command cecpSession::COMMANDS[] = {
    // word, act, thinking, analysing
    {"?", &cecpSession::onMoveNow, duringSearch::MOVE_NOW, duringSearch::ANSWER},
    {".", &cecpSession::onDot, duringSearch::ANSWER, duringSearch::ANSWER},
    {"accepted", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"analyze", &cecpSession::onAnalyze, duringSearch::QUEUED, duringSearch::STOPS},
    {"bk", &cecpSession::onBk, duringSearch::ANSWER, duringSearch::ANSWER},
    {"black", &cecpSession::onBlack, duringSearch::QUEUED, duringSearch::STOPS},
    {"computer", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"cores", &cecpSession::onCores, duringSearch::QUEUED, duringSearch::ANSWER},
    {"draw", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"easy", &cecpSession::onEasy, duringSearch::ANSWER, duringSearch::ANSWER},
    {"edit", &cecpSession::onEdit, duringSearch::STOPS, duringSearch::STOPS},
    {"exclude", &cecpSession::onExclude, duringSearch::QUEUED, duringSearch::STOPS},
    {"exit", &cecpSession::onExit, duringSearch::QUEUED, duringSearch::STOPS},
    {"force", &cecpSession::onForce, duringSearch::STOPS, duringSearch::STOPS},
    {"go", &cecpSession::onGo, duringSearch::QUEUED, duringSearch::STOPS},
    {"hard", &cecpSession::onHard, duringSearch::ANSWER, duringSearch::ANSWER},
    {"hint", &cecpSession::onHint, duringSearch::ANSWER, duringSearch::ANSWER},
    {"ics", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"include", &cecpSession::onInclude, duringSearch::QUEUED, duringSearch::STOPS},
    {"level", &cecpSession::onLevel, duringSearch::QUEUED, duringSearch::STOPS},
    {"memory", &cecpSession::onMemory, duringSearch::QUEUED, duringSearch::STOPS},
    {"name", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"new", &cecpSession::onNew, duringSearch::STOPS, duringSearch::STOPS},
    {"nopost", &cecpSession::onNopost, duringSearch::ANSWER, duringSearch::ANSWER},
    {"option", &cecpSession::onOption, duringSearch::QUEUED, duringSearch::STOPS},
    {"otim", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"ping", &cecpSession::onPing, duringSearch::QUEUED, duringSearch::ANSWER},
    {"playother", &cecpSession::onPlayother, duringSearch::QUEUED, duringSearch::STOPS},
    {"post", &cecpSession::onPost, duringSearch::ANSWER, duringSearch::ANSWER},
    {"protover", &cecpSession::onProtover, duringSearch::ANSWER, duringSearch::ANSWER},
    {"quit", &cecpSession::onQuit, duringSearch::STOPS, duringSearch::STOPS},
    {"random", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"rating", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"rejected", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
    {"remove", &cecpSession::onRemove, duringSearch::STOPS, duringSearch::STOPS},
    {"result", &cecpSession::onResult, duringSearch::STOPS, duringSearch::STOPS},
    {"sd", &cecpSession::onSd, duringSearch::QUEUED, duringSearch::STOPS},
    {"setboard", &cecpSession::onSetboard, duringSearch::STOPS, duringSearch::STOPS},
    {"st", &cecpSession::onSt, duringSearch::QUEUED, duringSearch::STOPS},
    {"time", &cecpSession::onTime, duringSearch::QUEUED, duringSearch::STOPS},
    {"undo", &cecpSession::onUndo, duringSearch::STOPS, duringSearch::STOPS},
    {"usermove", &cecpSession::onUsermove, duringSearch::QUEUED, duringSearch::STOPS},
    {"white", &cecpSession::onWhite, duringSearch::QUEUED, duringSearch::STOPS},
    {"xboard", &cecpSession::onIgnored, duringSearch::ANSWER, duringSearch::ANSWER},
};
// A bare move (e2e4) reacts as usermove; an unknown word as an answer.

cecpSession::cecpSession(int inputFd, unsigned defaultDepth)
    : lineSession(inputFd, defaultDepth, stopKind::ABANDON, true), game(board) {}

const cecpSession::command *cecpSession::findCommand(const std::string &word) {
    for (const command &c : COMMANDS)
        if (word == c.word) return &c;
    return nullptr;
}

void cecpSession::start() { game.newGame(); }

bool cecpSession::refusedAsRead(const inputLine &line) {
    if (line.tooLong) {
        // Too long to be a command: refused whole, and never run in parts.
        std::string word;
        splitWord(textOf(line.text).c_str(), word);
        sendError("line too long", word);
        return true;
    }
    // A line with a NUL byte asks nothing of a search: refused as it is
    // read, as a line too long is; a ponder ends on it.
    if (!pondering && hasNul(line.text)) {
        refuseNulLine(line.text);
        return true;
    }
    return false;
}

void cecpSession::refuseWaiting(const inputLine &line) {
    std::string word;
    splitWord(textOf(line.text).c_str(), word);
    if (!word.empty()) sendError("too many lines waiting", word);
}

bool cecpSession::workBeforeWaitingLines() {
    // The move a handler asked for: the one place that searches for a
    // move, between lines, so never inside another search.
    if (!moveWanted) return false;
    moveWanted = false;
    thinkAndMove();
    return true;
}

bool cecpSession::workBeforeInput() {
    // After the engine's move, think on the reply it expects (the lines
    // that already wait are read as the ponder's first); in analysis,
    // think while nothing waits.
    if (!ponderMove.empty()) {
        ponder();
        return true;
    }
    if (analysing && !analysisDone && !editing && !lineWaiting()) {
        analyse();
        return true;
    }
    return false;
}

int cecpSession::handleLine(const inputLine &input) {
    if (hasNul(input.text)) {
        refuseNulLine(input.text);
        return KEEP_GOING;
    }
    const std::string text = textOf(input.text);
    const char *line = text.c_str();
    if (editing) {
        editLine(line);
        return KEEP_GOING;
    }
    std::string word;
    const char *argument = splitWord(line, word);
    if (word.empty()) return KEEP_GOING;
    if (const command *c = findCommand(word)) return (this->*c->act)(argument);
    if (isMoveForm(line)) {
        userMove(line);
        return KEEP_GOING;
    }
    sendError("unknown command", word);
    return KEEP_GOING;
}

duringSearch cecpSession::reactionTo(const inputLine &line) {
    const std::string text = textOf(line.text);
    std::string word;
    splitWord(text.c_str(), word);
    const command *c = findCommand(word);
    // 1. Pondering: the reply expected is the hit; the clock and read-only
    //    lines are taken at once; anything else (another move, a line that
    //    changes the game or the settings) ends the ponder and waits.
    if (pondering) {
        if (isPonderHit(line)) return duringSearch::ANSWER;
        const bool atOnce = c != nullptr && (c->thinking == duringSearch::ANSWER || std::strcmp(c->word, "time") == 0 ||
                                             std::strcmp(c->word, "ping") == 0 || std::strcmp(c->word, "?") == 0);
        return !hasNul(line.text) && atOnce && std::strcmp(c->word, "easy") != 0 ? duringSearch::ANSWER
                                                                                 : duringSearch::STOPS;
    }
    // 2. A bare move reacts as usermove, an unknown word is answered with
    //    an error.
    if (c == nullptr && isMoveForm(text.c_str())) c = findCommand("usermove");
    if (c == nullptr) return duringSearch::ANSWER;
    return analysing ? c->analysing : c->thinking;
}

void cecpSession::answerDuringSearch(const inputLine &line) {
    if (!pondering || !isPonderHit(line)) {
        handleLine(line);
        return;
    }
    // The hit: the clock starts, counted from the search's start, and the
    // search goes on as the engine's own. The time spent pondering counts
    // for the move: past its latest start, the move is played at once.
    ponderHit = true;
    pondering = false;
    if (logFile != nullptr)
        fprintf(logFile, "ponder hit after %.3f s\n",
                std::chrono::duration<double>(steadyClock::now() - searchStart).count());
    searcher.driver.arm(clockNow());
}

bool cecpSession::isPonderHit(const inputLine &line) const {
    if (hasNul(line.text)) return false;
    const std::string text = textOf(line.text);
    std::string word;
    const char *argument = splitWord(text.c_str(), word);
    const command *c = findCommand(word);
    if (c == nullptr && isMoveForm(text.c_str())) return text == ponderExpected;
    return c != nullptr && std::strcmp(c->word, "usermove") == 0 && ponderExpected == argument;
}

// --- Commands -------------------------------------------------------------

int cecpSession::onIgnored(const char *) { return KEEP_GOING; }

int cecpSession::onAnalyze(const char *) {
    analysing = true;
    analysisDone = false;
    return KEEP_GOING;
}

int cecpSession::onBk(const char *) {
    // The book's moves with their shares of the weight, a line each, then
    // an empty line (the GUI shows them as they are).
    std::string message;
    const std::vector<bookMove> moves = game.hasPosition() ? book.listed(board, message) : std::vector<bookMove>{};
    if (!message.empty()) sendText("tellusererror " + message + "\n");
    unsigned long total = 0;
    for (const bookMove &m : moves) total += m.weight;
    if (moves.empty()) sendReply(" no book moves\n");
    for (const bookMove &m : moves)
        sendReplyFormatted(" %s %lu%%\n", m.text.c_str(), total == 0 ? 0ul : (m.weight * 100ul + total / 2) / total);
    sendReply("\n");
    return KEEP_GOING;
}

int cecpSession::onCores(const char *argument) {
    // The search's threads, as the Threads option takes them.
    const engineOption *threads = findOption("Threads");
    const int cores = readNumber(argument);
    if (cores < threads->min || cores > threads->max)
        sendError("bad number of cores", argument);
    else
        settings.threads = cores;
    return KEEP_GOING;
}

int cecpSession::onExclude(const char *argument) { return changeExcluded(argument, true); }

int cecpSession::onInclude(const char *argument) { return changeExcluded(argument, false); }

int cecpSession::changeExcluded(const char *argument, bool exclude) {
    // 1. "all": every move out, or every move back.
    analysisDone = false;
    if (std::strcmp(argument, "all") == 0) {
        allExcluded = exclude;
        excluded.clear();
        return KEEP_GOING;
    }
    // 2. One legal move, taken out or put back; after "exclude all" the
    //    others stay out.
    if (!game.hasPosition() || !listsMove(board, game.whiteToMove(), argument)) {
        sendError("not a legal move", argument);
        return KEEP_GOING;
    }
    if (allExcluded) {
        allExcluded = false;
        forEachLegalMove(board, game.whiteToMove(),
                         [&](chessMove move) { excluded.emplace_back(board.moveText(move, false)); });
    }
    std::erase(excluded, std::string(argument));
    if (exclude) excluded.emplace_back(argument);
    return KEEP_GOING;
}

int cecpSession::onBlack(const char *) {
    engineWhite = true;
    return KEEP_GOING;
}

int cecpSession::onWhite(const char *) {
    engineWhite = false;
    return KEEP_GOING;
}

int cecpSession::onDot(const char *) {
    if (!analysing) return KEEP_GOING;
    // Nothing to search (every move excluded, none legal, no position):
    // the analysis is idle, and says so rather than the counts of a search
    // of before. A stat01 line all the same, for xboard stops asking for
    // them at the first "." left unanswered.
    if (!searching() && nothingToAnalyse()) {
        sendReply("stat01: 0 0 0 0 0\n");
        return KEEP_GOING;
    }
    // The depth being searched with the moves after the current one, or
    // the last completed depth, with none left.
    const searchProgress now = searcher.driver.progress();
    const long long centiseconds = std::llround(now.seconds * CENTISECONDS_PER_SECOND);
    if (now.currentMoveNumber > 0)
        sendReplyFormatted("stat01: %lld %lld %u %d %d %s\n", centiseconds, now.nodes, now.depth,
                           now.rootMoves - now.currentMoveNumber, now.rootMoves, now.currentMove.c_str());
    else
        sendReplyFormatted("stat01: %lld %lld %u 0 %d\n", centiseconds, now.nodes, now.completedDepth, now.rootMoves);
    return KEEP_GOING;
}

int cecpSession::onEasy(const char *) {
    settings.ponder = false;
    return KEEP_GOING;
}

int cecpSession::onHard(const char *) {
    settings.ponder = true;
    return KEEP_GOING;
}

int cecpSession::onMemory(const char *argument) {
    // The megabytes of every table together: the transposition table is
    // the only one.
    const int megabytes = readNumber(argument);
    const int most = findOption("Hash")->max;
    if (megabytes < 1) {
        sendError("bad memory size", argument);
    } else if (!searcher.driver.setHashMegabytes(static_cast<size_t>(std::min(megabytes, most)))) {
        sendText("tellusererror " + std::to_string(megabytes) + " MB are not there; the tables keep " +
                 std::to_string(searcher.driver.hashMegabytes()) + " MB\n");
    } else if (megabytes > most) {
        // Said once as a dialog; xboard sends memory before every game, so
        // the same size asked again goes to its debug file only.
        const std::string told = std::to_string(megabytes) + " MB asked, the tables take at most " +
                                 std::to_string(most) + " MB and have that\n";
        sendText((megabytes == clampToldFor ? "# memory " : "tellusererror memory ") + told);
        clampToldFor = megabytes;
    }
    return KEEP_GOING;
}

int cecpSession::onOption(const char *argument) {
    // NAME=VALUE, split at the first "=".
    const std::string text = argument;
    const size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
    const engineOption *option = findCecpOption(name);
    if (option == nullptr) {
        sendError("unknown option", name);
        return KEEP_GOING;
    }
    // Tried on a copy: a value that does not fit, or that cannot hold with
    // the other settings, changes nothing.
    engineSettings trial = settings;
    if (!setCecpOption(*option, value, trial)) {
        sendError("bad option value", text);
        return KEEP_GOING;
    }
    if (const std::string conflict = settingsConflict(trial, true); !conflict.empty()) {
        sendError(conflict.c_str(), text);
        return KEEP_GOING;
    }
    settings = trial;
    if (option->spin == &engineSettings::levelSeed) newLevelSeed();
    // The analysis running starts again with the new value.
    analysisDone = false;
    std::string message;
    if (option->kind == optionKind::BUTTON) searcher.driver.clearHash();
    if (option->text == &engineSettings::bookFile && !book.follow(settings, message))
        sendText("tellusererror " + message + "\n");
    return KEEP_GOING;
}

int cecpSession::onEdit(const char *) {
    editing = true;
    editWhite = true;
    editSquares =
        game.hasPosition() ? placementOfFen(board.getFen()) : std::string(NUM_SQUARES, EMPTY_PLACEMENT_SQUARE);
    return KEEP_GOING;
}

int cecpSession::onExit(const char *) {
    analysing = false;
    return KEEP_GOING;
}

int cecpSession::onForce(const char *) {
    forceMode = true;
    return KEEP_GOING;
}

int cecpSession::onGo(const char *) {
    if (!game.hasPosition()) {
        sendReply("Error (no position): go\n");
        return KEEP_GOING;
    }
    forceMode = false;
    analysing = false;
    engineWhite = game.whiteToMove();
    moveWanted = true;
    return KEEP_GOING;
}

int cecpSession::onHint(const char *) {
    if (!hint.empty()) sendReplyFormatted("Hint: %s\n", hint.c_str());
    return KEEP_GOING;
}

int cecpSession::onLevel(const char *argument) {
    if (readLevel(argument, clockState)) {
        clockState.secondsPerMove = 0;
        clockState.clockSeconds = clockState.baseSeconds;
        engineMoves = 0;
    }
    return KEEP_GOING;
}

int cecpSession::onMoveNow(const char *) { return KEEP_GOING; } // nothing runs between lines

int cecpSession::onNew(const char *) {
    game.newGame();
    newLevelSeed();
    forceMode = false;
    engineWhite = false;
    depthLimit = 0;
    clockState.clockSeconds = clockState.level ? clockState.baseSeconds : -1;
    engineMoves = 0;
    gameOver = false;
    positionChanged();
    return KEEP_GOING;
}

int cecpSession::onNopost(const char *) {
    postThinking = false;
    return KEEP_GOING;
}

int cecpSession::onPing(const char *argument) {
    sendText(std::string("pong ") + argument + "\n");
    return KEEP_GOING;
}

int cecpSession::onPlayother(const char *) {
    forceMode = false;
    engineWhite = !game.whiteToMove();
    return KEEP_GOING;
}

int cecpSession::onPost(const char *) {
    postThinking = true;
    return KEEP_GOING;
}

int cecpSession::onProtover(const char *) {
    sendFormatted("feature ping=1 setboard=1 usermove=1 time=1 draw=0 sigint=0 sigterm=0 reuse=1 analyze=1 "
                  "colors=0 name=0 pause=0 nps=0 memory=1 smp=1 exclude=1 playother=1 myname=\"%s\"\n",
                  ENGINE_NAME);
    for (const engineOption &option : engineOptions())
        if (option.cecp == cecpForm::OPTION) sendText(cecpOptionLine(option, settings) + "\n");
    sendFormatted("feature done=1\n");
    if (!bookNotice.empty()) sendText("tellusererror " + bookNotice + "\n");
    bookNotice.clear();
    return KEEP_GOING;
}

int cecpSession::onQuit(const char *) { return EXIT_QUIT; }

int cecpSession::onRemove(const char *) {
    takeBack(2);
    return KEEP_GOING;
}

int cecpSession::onResult(const char *) {
    gameOver = true;
    return KEEP_GOING;
}

int cecpSession::onSd(const char *argument) {
    const int depth = readNumber(argument);
    if (depth >= 1 && depth <= static_cast<int>(MAX_DEPTH)) depthLimit = static_cast<unsigned>(depth);
    return KEEP_GOING;
}

int cecpSession::onSetboard(const char *argument) {
    // A refused position leaves none: nothing is played on the old one.
    if (!game.setPosition(argument)) sendReply("tellusererror Illegal position\n");
    gameOver = false;
    positionChanged();
    return KEEP_GOING;
}

int cecpSession::onSt(const char *argument) {
    char *end = nullptr;
    const double seconds = strtod(argument, &end);
    if (end != argument && std::isfinite(seconds) && seconds > 0) {
        clockState.secondsPerMove = seconds;
        clockState.level = false;
    }
    return KEEP_GOING;
}

int cecpSession::onTime(const char *argument) {
    clockState.clockSeconds = std::max(0, readNumber(argument)) / CENTISECONDS_PER_SECOND;
    return KEEP_GOING;
}

int cecpSession::onUndo(const char *) {
    takeBack(1);
    return KEEP_GOING;
}

int cecpSession::onUsermove(const char *argument) {
    userMove(argument);
    return KEEP_GOING;
}

// --- Game -----------------------------------------------------------------

void cecpSession::editLine(const char *line) {
    if (strcmp(line, ".") == 0) {
        editing = false;
        if (!game.setPosition(fenOfPlacement(editSquares, game.whiteToMove()).c_str()))
            sendReply("tellusererror Illegal position\n");
        gameOver = false;
        positionChanged();
    } else if (strcmp(line, "#") == 0) {
        editSquares.assign(NUM_SQUARES, EMPTY_PLACEMENT_SQUARE);
    } else if (strcmp(line, "c") == 0) {
        editWhite = !editWhite;
    } else if (strlen(line) == EDIT_PIECE_LINE_LENGTH && isFileLetter(line[1]) && isRankDigit(line[2])) {
        // Pa4 places a piece of the current colour; xa4 empties the square.
        const char kind = static_cast<char>(toupper(static_cast<unsigned char>(line[0])));
        const size_t square = static_cast<size_t>(squareNamed(line[1], line[2]));
        if (kind == 'X') {
            editSquares[square] = EMPTY_PLACEMENT_SQUARE;
        } else if (strchr("PNBRQK", kind) != nullptr) {
            editSquares[square] = editWhite ? kind : static_cast<char>(tolower(kind));
        }
    }
    // Anything else in edit mode is passed over.
}

void cecpSession::userMove(const char *text) {
    if (!game.playUserMove(text)) {
        sendText(std::string("Illegal move: ") + text + "\n");
        return;
    }
    positionChanged();
    if (announceIfOver()) return;
    if (!forceMode && !analysing && game.whiteToMove() == engineWhite) moveWanted = true;
}

bool cecpSession::announceIfOver() {
    // Announced once: after the end, or after "result", moves are taken
    // silently. The game keeps where it ended, for undo.
    const char *result = game.newResult();
    if (result != nullptr && !gameOver) announceResult(result, board);
    if (!gameOver && !game.over()) return false;
    gameOver = true;
    return true;
}

void cecpSession::positionChanged() {
    analysisDone = false;
    hint.clear();
    excluded.clear();
    allExcluded = false;
}

std::vector<std::string> cecpSession::movesLeft() {
    std::vector<std::string> left;
    if (!excludes()) return left;
    forEachLegalMove(board, game.whiteToMove(), [&](chessMove move) {
        std::string text = board.moveText(move, false);
        if (!allExcluded && std::find(excluded.begin(), excluded.end(), text) == excluded.end())
            left.push_back(std::move(text));
    });
    return left;
}

bool cecpSession::takeBack(int plies) {
    if (game.plies() < plies) return false;
    for (int i = 0; i < plies; ++i) game.undo();
    gameOver = game.over();
    positionChanged();
    return true;
}

// --- Search ---------------------------------------------------------------

void cecpSession::thinkAndMove() {
    // 1. Nothing to think about after the end of the game.
    if (gameOver) return;
    if (!hasLegalMove(board, game.whiteToMove())) {
        announceIfOver();
        return;
    }
    // 2. A move from the book when it has one; none when every move is
    //    excluded (as if there were no legal move: the engine waits).
    if (playBookMove()) return;
    if (excludes() && movesLeft().empty()) {
        sendReply("tellusererror every move is excluded: include one for the engine to move\n");
        return;
    }
    // 3. Deepen within the budget up to sd; without a time control, to sd
    //    or else the default depth.
    const searchResult result = runSearch(false, false, postThinking);
    // 4. A line that changes the game waits; the move is not played.
    if (result.end == searchEnd::ABANDONED || result.depth == 0 || result.noMove) return;
    playEngineMove(result, result.secondsOnClock);
}

void cecpSession::playEngineMove(const searchResult &result, double used) {
    // 1. The move, then the report of the depth that chose it.
    const std::vector<std::string> noLine;
    const std::vector<std::string> &line = result.report.lines.empty() ? noLine : result.report.lines[0].moves;
    sendEngineMove(result.move, line.size() > 1 ? line[1] : "", used);
    logSearch(board, result, used);
    // 2. On the opponent's time, the reply it expects.
    if (!announceIfOver() && settings.ponder && !forceMode) ponderMove = hint;
}

bool cecpSession::playBookMove() {
    const steadyClock::time_point asked = steadyClock::now();
    std::string message;
    const std::optional<bookAnswer> answer = book.answer(board, settings, movesLeft(), message);
    if (!message.empty()) sendText("tellusererror " + message + "\n");
    if (!answer) return false;
    sendEngineMove(answer->move.move, answer->reply, std::chrono::duration<double>(steadyClock::now() - asked).count());
    if (logFile != nullptr) fprintf(logFile, "book move %s\n", answer->move.text.c_str());
    // No ponder: the book answers the next move at once, if it knows it.
    announceIfOver();
    return true;
}

void cecpSession::sendEngineMove(chessMove move, const std::string &reply, double used) {
    // 1. The move; the reply expected is the hint.
    hint = reply;
    game.playSearchedMove(move);
    sendReplyFormatted(MOVE_LINE_FORMAT, board.m_moveText);
    excluded.clear();
    allExcluded = false;
    // 2. The engine's own reckoning of its clock until the next "time".
    if (clockState.clockSeconds >= 0) {
        clockState.clockSeconds = std::max(0.0, clockState.clockSeconds - used) + clockState.incrementSeconds;
        ++engineMoves;
        if (clockState.level && clockState.movesPerPeriod > 0 && engineMoves % clockState.movesPerPeriod == 0)
            clockState.clockSeconds += clockState.baseSeconds;
    }
}

void cecpSession::ponder() {
    // 1. The reply expected, played; not when it ends the game.
    const std::string expected = std::move(ponderMove);
    ponderMove.clear();
    if (expected.empty() || forceMode || analysing || gameOver || !game.playUserMove(expected.c_str())) return;
    if (game.result() != nullptr) {
        game.undo();
        return;
    }
    // 2. Think on it with the clock held, until a line comes (the hit arms
    //    the clock); a search that ends by itself waits for that line.
    pondering = true;
    ponderHit = false;
    ponderExpected = expected;
    const searchResult result = runSearch(false, true, postThinking);
    pondering = false;
    // 3. The hit: the engine's move, the clock counted from the hit. Else
    //    the reply is taken back and the lines that came are handled.
    const bool hit = ponderHit;
    ponderHit = false;
    if (hit && result.end != searchEnd::ABANDONED && result.depth > 0 && !result.noMove) {
        playEngineMove(result, result.secondsOnClock);
        return;
    }
    if (hit) {
        positionChanged();
        return;
    }
    // A miss: back to the position the GUI knows, which never changed, so
    // the moves it excluded there stay out.
    game.undo();
    analysisDone = false;
    hint.clear();
}

bool cecpSession::nothingToAnalyse() {
    return !game.hasPosition() || !hasLegalMove(board, game.whiteToMove()) || (excludes() && movesLeft().empty());
}

void cecpSession::analyse() {
    if (nothingToAnalyse()) {
        analysisDone = true;
        return;
    }
    const searchResult result = runSearch(true, false, true);
    if (result.end == searchEnd::COMPLETED) analysisDone = true;
}

clockLimits cecpSession::clockNow() const {
    clockLimits clock = clockState.limitsFor(game.plies() / 2);
    clock.overhead = settings.moveOverheadMs / MILLISECONDS_PER_SECOND;
    return clock;
}

searchResult cecpSession::runSearch(bool analysis, bool ponderSearch, bool printLines) {
    searchLimits limits;
    limits.depth = depthLimit;
    limits.infinite = analysis;
    if (!analysis) limits.clock = clockNow();
    limits.ponder = ponderSearch;
    limits.lateHitMovesNow = true;
    limits.exact = settings.exact;
    limits.threads = static_cast<unsigned>(settings.threads);
    limits.history = game.repeatablePositions();
    setLevel(limits, game);
    // The exclusions belong to the position the GUI set them for, not to
    // the one pondered on after the reply expected.
    if (!ponderSearch) limits.rootMoves = movesLeft();
    // MultiPV shows in analysis: a game move needs one line.
    if (analysis) limits.lines = static_cast<unsigned>(settings.multiPv);
    searchStart = limits.start;
    return search(limits, [this, printLines](const depthReport &report) { printThinking(report, printLines); });
}

void cecpSession::printThinking(const depthReport &report, bool print) {
    const lineReport &line = report.lines[0];
    // The hint: in analysis the best move, else the reply expected after
    // the engine's move.
    // Nothing changes while pondering: the hint stays the reply pondered
    // on, and a client may be waiting for the answer to a ping, not for
    // thoughts about a move not yet played.
    if (pondering) return;
    const size_t hintPly = analysing ? 0 : 1;
    hint = line.moves.size() > hintPly ? line.moves[hintPly] : "";
    if (!print) return;
    // A line each (several with MultiPV in analysis), the best first.
    for (const lineReport &shown : report.lines) {
        std::string pv;
        for (const std::string &move : shown.moves) {
            if (!pv.empty()) pv += ' ';
            pv += move;
        }
        int score = shown.centipawns;
        if (shown.mateIn > 0) score = MATE_SCORE + shown.mateIn;
        if (shown.mateIn < 0) score = -MATE_SCORE + shown.mateIn;
        sendThinking(static_cast<int>(report.depth), score, std::llround(report.seconds * CENTISECONDS_PER_SECOND),
                     report.nodes, pv.c_str());
    }
}
