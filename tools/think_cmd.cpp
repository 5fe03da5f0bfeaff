// think FEN DEPTH [SEED]: one engine move from a position, with the search
// report on standard output and the move text as the last line.
#include <climits>
#include <cstdio>
#include <string>

#include "chessboard.h"
#include "command.h"

namespace {

int runThink(int argc, char **argv) {
    int depth = 0;
    int seed = 0;
    if (argc < 3 || argc > 4 || !parseIntArg(argv[2], 1, static_cast<int>(MAX_DEPTH), depth) ||
        (argc == 4 && !parseIntArg(argv[3], 0, INT_MAX, seed))) {
        fprintf(stderr, "usage: murtlex-tool think FEN DEPTH [SEED] (DEPTH 1..%u, SEED 0..%d)\n", MAX_DEPTH,
                INT_MAX);
        return 2;
    }
    chessBoard board;
    std::string err;
    if (!board.setFen(argv[1], &err)) {
        fprintf(stderr, "murtlex-tool: bad FEN: %s\n", err.c_str());
        return 2;
    }
    // setFen sets m_nTurn from the side to move, so think searches for it.
    board.setMaxDepth(static_cast<unsigned>(depth));
    if (argc == 4)
        board.setSeed(static_cast<unsigned>(seed));
    else
        board.clearSeed();
    board.setLog(stdout);
    board.think();
    puts(board.m_bNoMove ? "none" : board.m_moveText);
    return 0;
}

const toolCommandRegistrar thinkCommand({"think", "FEN DEPTH [SEED]", runThink});

} // namespace
