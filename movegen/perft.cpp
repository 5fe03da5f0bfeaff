// perft: counts legal move sequences, for checking the generator.
#include "perft.h"

uint64_t perft(chessBoard &board, int depth, bool whiteToMove) {
    if (depth <= 0) return 1;
    uint64_t total = 0;
    forEachLegalMove(board, whiteToMove,
                     [&](chessMove) { total += depth == 1 ? 1 : perft(board, depth - 1, !whiteToMove); });
    return total;
}
