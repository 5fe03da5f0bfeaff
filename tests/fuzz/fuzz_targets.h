// The fuzz targets' bodies, shared by the libFuzzer binaries (fuzz_*.cpp)
// and by the unit test that replays the seed corpus and every past finding
// (tests/unit/games/fuzz_corpus_test.cpp).
//
// Each body starts from a fresh game on the engine's one board, feeds it
// the input and checks the board's bookkeeping afterwards. A broken
// invariant aborts, which the fuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "input.h"
#include "log.h"
#include "theboard.h"
#include "xboardmode.h"

namespace fuzzing {

// The fuzzer may ask for any depth ("sd 41", "time 99999"); a search that
// deep would take hours, so the depth is brought back down after each line.
// Everything else about the line is handled as the binary handles it.
constexpr unsigned MAX_FUZZ_DEPTH = 2;
constexpr unsigned START_DEPTH = 2;
// Fixed tie-break draws make every finding reproducible.
constexpr unsigned FUZZ_SEED = 12345;

// What a broken board does: the fuzzers abort, so libFuzzer keeps the
// input; the corpus replay test records a failure instead.
inline void abortOnBrokenBoard(const char *what, int where) {
    fprintf(stderr, "%s at %d\n", what, where);
    abort();
}
inline void (*onBrokenBoard)(const char *what, int where) = abortOnBrokenBoard;

// Squares and jail point at distinct pieces of the two sets; a piece on a
// square is alive and knows its square; a jailed piece is not alive.
inline void checkBoard(const chessBoard &board) {
    int seen[2 * PIECES_PER_SIDE] = {};
    auto indexOf = [&](const chessPiece *piece) -> int {
        if (board.m_whitePieces && piece >= board.m_whitePieces && piece < board.m_whitePieces + PIECES_PER_SIDE)
            return static_cast<int>(piece - board.m_whitePieces);
        if (board.m_blackPieces && piece >= board.m_blackPieces && piece < board.m_blackPieces + PIECES_PER_SIDE)
            return PIECES_PER_SIDE + static_cast<int>(piece - board.m_blackPieces);
        return -1;
    };
    for (int square = 0; square < NUM_SQUARES; ++square) {
        const chessPiece *piece = board.m_board[square];
        if (piece == nullptr) continue;
        const int index = indexOf(piece);
        if (index < 0 || seen[index]++ != 0 || !piece->m_bAlive || piece->m_nPos != square)
            onBrokenBoard("board bookkeeping broken at square", square);
    }
    for (int slot = 0; slot < JAIL_SLOTS; ++slot) {
        const chessPiece *piece = board.m_jail[slot];
        if (piece == nullptr) continue;
        const int index = indexOf(piece);
        if (index < 0 || seen[index]++ != 0 || piece->m_bAlive) onBrokenBoard("jail bookkeeping broken at slot", slot);
    }
}

// A fresh game as the binary starts one, diagnostics going to `log`.
inline void startGame(FILE *log) {
    theBoard.setLog(log);
    theBoard.newGame();
    theBoard.setMaxDepth(START_DEPTH);
    theBoard.setSeed(FUZZ_SEED);
}

inline void capDepth() {
    if (theBoard.getMaxDepth() > MAX_FUZZ_DEPTH) theBoard.setMaxDepth(MAX_FUZZ_DEPTH);
}

// Feeds the input through the real line reader to `handle`, logging each
// line as the binary does, until the input ends or a line ends the mode.
template <typename Handler>
void feedLines(const uint8_t *data, size_t size, const char *prefix, Handler &&handle) {
    // fmemopen wants a buffer it may keep; a copy keeps the input const.
    std::string copy(reinterpret_cast<const char *>(data), size);
    FILE *in = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "r");
    if (in == nullptr) return;
    char line[LINE_SIZE];
    while (readLine(line, in)) {
        logInputLine(prefix, line);
        const int status = handle(line);
        capDepth();
        checkBoard(theBoard);
        if (status != KEEP_GOING) break;
    }
    fclose(in);
}

// The log goes to a sink, so logging runs as it does in a real session.
inline FILE *logSink() {
    static FILE *sink = fopen("/dev/null", "w");
    return sink;
}

// Protocol mode, with no pause before answering a user's move.
inline int fuzzProtocol(const uint8_t *data, size_t size) {
    logFile = logSink();
    startGame(logFile);
    xboardModeSession session;
    session.answerDelay = 0;
    feedLines(data, size, PROTOCOL_LOG_PREFIX, [&](char *line) { return session.handleLine(line); });
    return 0;
}

// Console mode: diagnostics go to standard output, as in the binary.
inline int fuzzConsole(const uint8_t *data, size_t size) {
    logFile = logSink();
    startGame(stdout);
    consoleSession session;
    feedLines(data, size, CONSOLE_LOG_PREFIX, [&](char *line) { return session.handleLine(line); });
    return 0;
}

// Move texts separated by newlines, played from the start position with
// userMove whatever their form.
inline int fuzzUserMove(const uint8_t *data, size_t size) {
    startGame(nullptr);
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string move = text.substr(at, end - at);
        theBoard.userMove(move.c_str());
        checkBoard(theBoard);
        at = end + 1;
    }
    return 0;
}

// A FEN on the first line; if the board takes it, the moves on the next
// lines are played with userMove and the engine searches the position.
inline int fuzzFen(const uint8_t *data, size_t size) {
    startGame(nullptr);
    std::string text(reinterpret_cast<const char *>(data), size);
    const size_t firstEnd = text.find('\n');
    const std::string fen = text.substr(0, firstEnd);
    std::string err;
    if (!theBoard.setFen(fen.c_str(), &err)) return 0;
    checkBoard(theBoard);
    for (size_t at = firstEnd; at != std::string::npos && at < text.size();) {
        const size_t end = text.find('\n', at + 1);
        const std::string move = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        theBoard.userMove(move.c_str());
        checkBoard(theBoard);
        at = end;
    }
    theBoard.think();
    checkBoard(theBoard);
    return 0;
}

} // namespace fuzzing
