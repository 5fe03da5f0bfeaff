// selfplay FEN DEPTH SEED [MOVE...]: the engine's self-play mode, started
// from a position instead of the opening, writing log.txt in the current
// directory as `murtlex -a` does. The moves, if any, are played first as a
// user's moves (an even number, so that White starts the self-play); long
// shuffles there take a piece past the capacity of its move history before
// the engine plays the game out. Ends with a line naming the piece that
// moved most: "most moves by one piece: N (name on square S)".
#include <climits>
#include <cstdio>
#include <string>

#include "chessboard.h"
#include "command.h"
#include "log.h"
#include "selfplay.h"
#include "theboard.h"

namespace {

// selfplay FEN DEPTH SEED, then the moves.
constexpr int FIRST_MOVE_ARG = 4;

// The piece with the most recorded moves, of both sets.
const chessPiece *busiestPiece() {
    const chessPiece *busiest = nullptr;
    for (const chessPiece *set : {theBoard.m_whitePieces, theBoard.m_blackPieces})
        for (int i = 0; set != nullptr && i < PIECES_PER_SIDE; ++i)
            if (set[i].m_nType != EMPTY && (busiest == nullptr || set[i].m_nMoves > busiest->m_nMoves))
                busiest = &set[i];
    return busiest;
}

int runSelfPlayFrom(int argc, char **argv) {
    int depth = 0;
    int seed = 0;
    if (argc < 4 || !parseIntArg(argv[2], 1, static_cast<int>(MAX_DEPTH), depth) ||
        !parseIntArg(argv[3], 0, INT_MAX, seed) || (argc - FIRST_MOVE_ARG) % 2 != 0) {
        fprintf(stderr,
                "usage: murtlex-tool %s FEN DEPTH SEED [MOVE...] (White to move, DEPTH 1..%u, an even "
                "number of moves)\n",
                argv[0], MAX_DEPTH);
        return 2;
    }
    std::string err;
    if (!theBoard.setFen(argv[1], &err)) {
        fprintf(stderr, "murtlex-tool: bad FEN: %s\n", err.c_str());
        return 2;
    }
    // Self-play counts plies from 0, White first.
    if (theBoard.m_nTurn % 2 != 0) {
        fprintf(stderr, "murtlex-tool: self-play starts with White to move\n");
        return 2;
    }
    for (int i = FIRST_MOVE_ARG; i < argc; ++i) {
        if (isMoveError(theBoard.userMove(argv[i]))) {
            fprintf(stderr, "murtlex-tool: move %d (%s) cannot be played\n", i - FIRST_MOVE_ARG + 1, argv[i]);
            return 2;
        }
    }
    theBoard.setMaxDepth(static_cast<unsigned>(depth));
    theBoard.setSeed(static_cast<unsigned>(seed));
    openLog();
    const int status = runSelfPlay();
    if (const chessPiece *piece = busiestPiece())
        printf("most moves by one piece: %d (%s on square %d)\n", piece->m_nMoves, pieceInfo[piece->m_nType].name,
               piece->m_nPos);
    return status;
}

const toolCommandRegistrar selfplayRegistrar({"selfplay", "FEN DEPTH SEED [MOVE...]", runSelfPlayFrom});

} // namespace
