// perft FEN DEPTH and divide FEN DEPTH.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "chessboard.h"
#include "command.h"
#include "perft.h"

namespace {

// Counts the move sequences of a given length from a FEN, as one total or split by first move.
// Both commands go through setUp, which checks the arguments and loads the board before anything
// is counted. The side to move is read from the parity of m_nTurn, even meaning White.
constexpr int MAX_PERFT_DEPTH = 12;

bool setUp(chessBoard &board, int argc, char **argv, int &depth) {
    if (argc != 3 || !parseIntArg(argv[2], 0, MAX_PERFT_DEPTH, depth)) {
        fprintf(stderr, "usage: murtlex-tool %s FEN DEPTH (DEPTH 0..%d)\n", argv[0], MAX_PERFT_DEPTH);
        return false;
    }
    std::string err;
    board.setLog(nullptr);
    if (!board.setFen(argv[1], &err)) {
        fprintf(stderr, "murtlex-tool: bad FEN: %s\n", err.c_str());
        return false;
    }
    return true;
}

int runPerft(int argc, char **argv) {
    chessBoard board;
    int depth = 0;
    if (!setUp(board, argc, argv, depth)) return 2;
    printf("%" PRIu64 "\n", perft(board, depth, board.m_nTurn % 2 == 0));
    return 0;
}

int runDivide(int argc, char **argv) {
    chessBoard board;
    int depth = 0;
    if (!setUp(board, argc, argv, depth)) return 2;
    const bool white = board.m_nTurn % 2 == 0;
    uint64_t total = 0;
    if (depth > 0) {
        // The callback runs with the move already made on the board, so what remains is depth - 1
        // plies with the other side to move.
        forEachLegalMove(board, white, [&](chessMove move) {
            const std::string text = board.moveText(move, false);
            const uint64_t count = perft(board, depth - 1, !white);
            total += count;
            printf("%s: %" PRIu64 "\n", text.c_str(), count);
        });
    } else {
        // At depth 0 the position itself is the one sequence, so no move lines are printed.
        total = 1;
    }
    printf("\n%" PRIu64 "\n", total);
    return 0;
}

const toolCommandRegistrar perftCommand({"perft", "FEN DEPTH", runPerft});
const toolCommandRegistrar divideCommand({"divide", "FEN DEPTH", runDivide});

} // namespace
