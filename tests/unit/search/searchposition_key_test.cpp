// The search position's key, kept up to date by make and unmake: it must
// be the key recomputed from the pieces after every move and back after
// every unmake, and the key of a child computed without making it must be
// the same. A wrong key shows only as a cache that finds the wrong subtree
// now and then; here it shows at once.
#include <gtest/gtest.h>

#include <string>

#include "search_position_support.h"

namespace {

// Walks every line of `plies` moves, pseudo-legal as the search makes
// them; counts the positions checked.
int walk(searchPosition &pos, bool white, int plies, const std::string &where) {
    EXPECT_EQ(pos.positionKey(), pos.recomputedPositionKey()) << where;
    if (plies == 0 || ::testing::Test::HasFailure()) return 1;
    const allMoves moves = listMoves(pos, white);
    int checked = 1;
    for (int i = 0; i < moves.n; ++i) {
        const uint64_t before = pos.positionKey();
        const uint64_t predicted = pos.positionKeyAfter(moves.id[i], moves.entry[i], moves.victim[i]);
        bool kingTaken = false;
        const searchUndo undo = pos.make(moves.id[i], moves.entry[i], moves.victim[i], kingTaken);
        const std::string here = where + " " + std::to_string(moves.id[i]) + ":" + std::to_string(moves.entry[i]);
        EXPECT_EQ(pos.positionKey(), predicted) << here;
        checked += walk(pos, !white, plies - 1, here);
        pos.unmake(undo);
        EXPECT_EQ(pos.positionKey(), before) << here;
        if (::testing::Test::HasFailure()) break;
    }
    return checked;
}

TEST(PositionKey, FollowsEveryMoveAndItsUndo) {
    // Castling both ways and its loss, en passant on offer and taken,
    // promotions with and without a capture, captures of unmoved pieces,
    // and a position that came from a double step.
    struct keyCase {
        const char *fen;
        int plies;
    };
    const keyCase cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 3},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 3},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1", 4},
    };
    for (const keyCase &c : cases) {
        bool white = true;
        searchPosition pos = loadPosition(c.fen, white);
        EXPECT_GT(walk(pos, white, c.plies, c.fen), 1000) << c.fen;
    }
}

} // namespace
