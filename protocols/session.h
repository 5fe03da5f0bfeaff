// The loop both full protocols run (CECP and UCI): it owns the input and
// runs the engine's search on a thread of its own (searchthread.h). What a
// protocol adds is its command table, its handlers and its output.
//
// The loop:
// - reads whole lines (lineReader); a line too long is cut to its start and
//   marked, and the first line, when the start-up read it, comes first;
// - between searches, hands each line to the protocol's handleLine, in
//   order, after the lines kept during the last search;
// - while a search runs (search), waits on it about every POLL_INTERVAL,
//   hands its depth reports to the protocol on this thread, and takes each
//   line that arrives by its reaction (duringSearch): answered at once,
//   kept for after the search, or stopping it. The search never calls the
//   protocol; a stop is a flag it reads (searchDriver::stop);
// - keeps the lines read during a search in any number, up to
//   MAX_PENDING_BYTES in all;
// - at the end of input during a search, stops a search that waits for
//   the GUI (analysis, infinite, pondering) the protocol's way, and one on
//   the clock with its best move; one to a depth is searched to it, as a
//   script that pipes its commands in asks.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "chessboard.h"
#include "engineoptions.h"
#include "gamebook.h"
#include "gamerecord.h"
#include "linereader.h"
#include "searchthread.h"

struct firstLine;

// What a line that arrives while the engine searches does to the search.
enum class duringSearch {
    ANSWER,  // handled at once; the search goes on
    QUEUED,  // handled after the search, in order
    STOPS,   // the search stops (lineStop), then the line is handled
    MOVE_NOW // the search ends with its best move so far; nothing else
};

// One line as read, without its newline.
struct inputLine {
    std::string text;
    // Longer than lineReader::MAX_WHOLE_LINE: text holds its start.
    bool tooLong = false;
    // Not kept while a search ran (too many lines waiting): text holds its
    // start.
    bool dropped = false;
};

class lineSession {
public:
    // Lines read during a search wait in any number, up to this many bytes
    // in all: 64 of the longest a line may be. Past it a line that would
    // wait is refused (refuseWaiting); the lines that end the search are
    // still taken, so a GUI can always get its move or its engine back.
    static constexpr size_t MAX_PENDING_BYTES = 64 * lineReader::MAX_WHOLE_LINE;
    // How often a running search is looked at: input, reports, progress.
    static constexpr std::chrono::microseconds POLL_INTERVAL{1000};

    virtual ~lineSession() = default;

    // Ignores SIGINT, sends the board's diagnostics to the log and handles
    // the lines of the input until a handler returns a status ("quit") or
    // the input ends (status 1). The log is closed on return. A first line
    // read before the mode was chosen, when given, is handled first.
    int run(const firstLine *first = nullptr);

    // No search deeper than depth (a harness keeps its runs short).
    void capSearchDepth(unsigned depth) { searcher.driver.capDepth(depth); }
    // The board the session plays on (a harness checks it afterwards).
    const chessBoard &playedBoard() const { return board; }
    // --book FILE: the book opened and used from the start. When the file
    // is refused, the reason waits for the protocol's handshake
    // (bookNotice) and the engine plays without a book.
    void useBookAtStart(const std::string &path);
    // --elo N: a strength level from the start (N in its range).
    void limitStrengthAtStart(int elo);

protected:
    // defaultDepth: of a search that asks for no depth and has no clock
    // (-d). lineStop: how a line that ends a search (STOPS), or the end of
    // input during one that waits for the GUI, stops it.
    lineSession(int inputFd, unsigned defaultDepth, stopKind lineStop, bool answersKeepOrder);

    // --- The protocol's part ---
    // Before the first line: the game, the settings.
    virtual void start() {}
    // Acts on one line between searches (already logged). KEEP_GOING, or
    // the exit status.
    virtual int handleLine(const inputLine &line) = 0;
    // What the line does to the running search.
    virtual duringSearch reactionTo(const inputLine &line) = 0;
    // A line answered while a search runs; by default as between searches.
    virtual void answerDuringSearch(const inputLine &line) { handleLine(line); }
    // True when the line was refused as it was read (and is done).
    virtual bool refusedAsRead(const inputLine &) { return false; }
    // A line that would wait past MAX_PENDING_BYTES.
    virtual void refuseWaiting(const inputLine &line) = 0;
    // Work the protocol has before the lines kept during a search (a move
    // asked for), and before reading input (pondering, analysis): true
    // when it did some, and the loop looks again.
    virtual bool workBeforeWaitingLines() { return false; }
    virtual bool workBeforeInput() { return false; }
    // The running search (or the request after it) waits for the GUI's
    // word: analysis, infinite, a ponder not yet hit.
    virtual bool waitsForGui() const = 0;
    // About every POLL_INTERVAL while the search runs.
    virtual void whileSearching() {}

    // --- What the loop gives ---
    // Searches the board's position (its turn set) within limits, taking
    // lines meanwhile, each completed depth to onDepth on this thread;
    // returns once the search is over and waitsForGui no longer holds (or a
    // line stopped it, or the input ended).
    searchResult search(const searchLimits &limits, const depthListener &onDepth);
    // As after a search, without one (nothing to search): lines are taken
    // as during one while waitsForGui holds.
    void waitForGui();
    bool searching() const { return inSearch; }
    // A line waits to be handled (kept, or whole in the input), or the
    // input has ended: the next line comes at once.
    bool lineWaiting();
    // Keeps a line for after the search, as it came.
    void keep(inputLine line);
    // A strength level's seed for a new game: the Level Seed option's, or
    // a new one.
    void newLevelSeed();
    // The level of a search of the game's position, when one is set.
    void setLevel(searchLimits &limits, const gameRecord &game) const;

    // The session's own board: the game record plays on it, and a search
    // takes its root from it as it begins (the search thread then reads
    // its own copy). A line answered during a search still only reads it:
    // the game changes between searches.
    chessBoard board;
    // The search on its thread, and its driver.
    searchThread searcher;
    std::deque<inputLine> pendingLines;
    // The options as the GUI set them (engineoptions.h), and the book they
    // name.
    engineSettings settings = defaultSettings();
    gameBook book;
    // The game's seed of a strength level.
    uint64_t levelSeed = 1;
    // Why the book named at the start was refused, until the protocol
    // said it.
    std::string bookNotice;

private:
    // The next line to handle; false at the end of input.
    bool nextLine(inputLine &line);
    // One whole line from input, logged; false at the end of input.
    bool readLine(inputLine &line);
    void takeFirstLine(const firstLine &first);
    // The lines waiting in the input while the search runs.
    void takeWaitingLines();
    void takeLineDuringSearch(const inputLine &line);
    // The end of input during a search.
    void inputEndedDuringSearch();
    // Lines taken as during a search while waitsForGui holds.
    void awaitGui();

    lineReader reader;
    bool inputEnded = false;
    size_t pendingBytes = 0;
    const stopKind lineStop;
    const bool answersKeepOrder;
    bool inSearch = false;
    bool searchTimed = false;
};
