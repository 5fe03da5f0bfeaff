// think FEN DEPTH [SEED]: one engine move from a position, with the search
// report on standard output and the move text as the last line.
// think-reference: the same with the straightforward reference search, for
// comparing the two (output and speed). With --mate, a mate the chosen
// line ends in is named before the move ("mate in 3 plies", negative when
// the side to move is mated).
#include <climits>
#include <cstdio>
#include <string>

#include "chessboard.h"
#include "command.h"
#include "matescore.h"
#include "referencesearch.h"

namespace {

int thinkCommand(int argc, char **argv, bool reference) {
    int depth = 0;
    int seed = 0;
    if (argc < 3 || argc > 4 || !parseIntArg(argv[2], 1, static_cast<int>(MAX_DEPTH), depth) ||
        (argc == 4 && !parseIntArg(argv[3], 0, INT_MAX, seed))) {
        fprintf(stderr, "usage: murtlex-tool %s FEN DEPTH [SEED] (DEPTH 1..%u, SEED 0..%d)\n", argv[0], MAX_DEPTH,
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
    const searchParameters &parameters = toolSearchParameters();
    if (reference)
        thinkReference(board, parameters);
    else
        board.think(parameters);
    // In the mate-aware valuation, the chosen line's mate if it is one.
    const int plies = matePlies(board.m_nPvValue, board.m_nPvLength);
    if (parameters.scoring == valuation::mateAware && !board.m_bNoMove && plies != 0)
        printf("mate in %d plies\n", plies);
    puts(board.m_bNoMove ? "none" : board.m_moveText);
    return 0;
}

int runThink(int argc, char **argv) { return thinkCommand(argc, argv, false); }
int runThinkReference(int argc, char **argv) { return thinkCommand(argc, argv, true); }

const toolCommandRegistrar thinkRegistrar({"think", "FEN DEPTH [SEED]", runThink});
const toolCommandRegistrar thinkReferenceRegistrar({"think-reference", "FEN DEPTH [SEED]", runThinkReference});

} // namespace
