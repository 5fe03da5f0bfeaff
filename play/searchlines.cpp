/*
 * Plays the moves on one reused scratch board, flipping the side after each, then tests the side
 * left to move for checkmate.
 */
#include "searchlines.h"

#include "legalmoves.h"

lineReport lineReplayer::replay(const std::string &rootFen, const chessMove *moves, const int *scores,
                                unsigned length) {
    lineReport line;
    // 1. The longest prefix that replays legally.
    scratch.setFen(rootFen.c_str());
    const bool rootWhite = (static_cast<unsigned>(scratch.m_nTurn) & 1u) == 0;
    bool white = rootWhite;
    for (unsigned k = 0; k < length; ++k) {
        char text[sizeof scratch.m_moveText];
        snprintf(text, sizeof text, "%s", scratch.moveText(moves[k], false));
        if (!playLegalMove(scratch, white, text)) break;
        line.moves.emplace_back(text);
        // Overwritten per accepted move, so the last playable one's score remains; 0 if none was.
        line.centipawns = scores[k];
        white = !white;
    }
    // 2. A line that ends in mate: its length in moves, for the winner.
    if (!line.moves.empty() && !hasLegalMove(scratch, white) && scratch.kingAttacked(white)) {
        const int moveCount = static_cast<int>((line.moves.size() + 1) / 2);
        // Here white is the mated side: 3 plies give 2, 2 plies give -1.
        line.mateIn = white != rootWhite ? moveCount : -moveCount;
    }
    return line;
}
