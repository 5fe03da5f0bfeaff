// The last ply's shortcut: a node just above the last ply takes the
// replies' counts once (takeQuietCounts), and each child looks again only
// at the pieces its move can have changed (quietCounts::stale). Whatever a
// child takes from the parent must be what looking at every piece afresh
// gives: the count, the best gain, the king capture, the number of ties
// (the draws) and the winning move. A square missing from a piece's
// dependencies shows here at once, where the search would show it only as
// a wrong count now and then.
#include <gtest/gtest.h>

#include <string>

#include "search_position_support.h"

namespace {

// Deferred draws that pick a winner from the tie numbers, so that the
// runs of ties and the bulk pieces' indexes are read, not only counted.
struct pickingDraws {
    static constexpr bool DEFERRED = true;
    static constexpr bool LINES = true;
    uint64_t count = 0;
    int lastWinningTie(int since, int ties) {
        count += static_cast<uint64_t>(ties);
        if (ties <= since) return -1;
        const int pick = (since * 7 + ties) % (ties - since + 1);
        return pick == 0 ? -1 : since + pick - 1;
    }
    bool laterMoveWins() { return false; }
};

// Deferred draws only counted, as the searches that keep no line have
// them: the node goes on from where the parent saw it (quietCounts::
// prefix) instead of looking at every piece.
struct countingDraws {
    static constexpr bool DEFERRED = true;
    static constexpr bool LINES = false;
    uint64_t count = 0;
    int lastWinningTie(int, int ties) {
        count += static_cast<uint64_t>(ties);
        return -1;
    }
    bool laterMoveWins() { return false; }
};

const int PROMOTION_GAIN = searchPosition::valueOf(WQUEEN) - searchPosition::valueOf(WPAWN);

template <bool WHITE, class Draws>
lastPlyResult leafOf(const searchPosition &pos, const quietCounts *known, uint32_t stale, uint64_t &draws) {
    Draws d;
    const lastPlyResult r = bestLastPlyMove<WHITE>(pos, d, PROMOTION_GAIN, true, 0, known, stale);
    draws = d.count;
    return r;
}

// At a node where `white` moves, every child's last-ply node (the other
// side moving) with and without the parent's counts; then the same one
// ply further down. Returns the number of children compared.
template <class Draws>
int compareChildren(searchPosition &pos, bool white, int plies, const std::string &where) {
    const allMoves moves = listMoves(pos, white);
    quietCounts replies;
    if (white)
        takeQuietCounts<false>(pos, PROMOTION_GAIN, replies);
    else
        takeQuietCounts<true>(pos, PROMOTION_GAIN, replies);
    int compared = 0;
    for (int i = 0; i < moves.n && !::testing::Test::HasFailure(); ++i) {
        bool kingTaken = false;
        const searchUndo undo = pos.make(moves.id[i], moves.entry[i], moves.victim[i], kingTaken);
        const std::string here = where + " " + std::to_string(moves.id[i]) + ":" + std::to_string(moves.entry[i]);
        const uint32_t stale = replies.stale(undo, white ? BLACK_FIRST : 0);
        uint64_t drawsKnown = 0, drawsFresh = 0;
        const lastPlyResult known = white ? leafOf<false, Draws>(pos, &replies, stale, drawsKnown)
                                          : leafOf<true, Draws>(pos, &replies, stale, drawsKnown);
        const lastPlyResult fresh = white ? leafOf<false, Draws>(pos, nullptr, 0, drawsFresh)
                                          : leafOf<true, Draws>(pos, nullptr, 0, drawsFresh);
        EXPECT_EQ(known.count, fresh.count) << here;
        EXPECT_EQ(known.hasMove, fresh.hasMove) << here;
        EXPECT_EQ(known.kingTaken, fresh.kingTaken) << here;
        EXPECT_EQ(known.score, fresh.score) << here;
        EXPECT_EQ(known.word, fresh.word) << here;
        EXPECT_EQ(drawsKnown, drawsFresh) << here;
        ++compared;
        if (plies > 1) compared += compareChildren<Draws>(pos, !white, plies - 1, here);
        pos.unmake(undo);
    }
    return compared;
}

TEST(LastPlyCounts, AChildTakesFromItsParentWhatALookOfItsOwnFinds) {
    // Castling both ways for either side, with sliders and knights that
    // can cover or block the squares the king crosses; en passant that a
    // double step offers and one that is already on offer; promotions;
    // checks.
    struct leafCase {
        const char *fen;
        int plies;
    };
    const leafCase cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", 2},
        {"r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1", 3},
        {"r3k2r/2p1b1p1/1p3p2/pPnq4/P2pN2p/B2P2P1/2Q1PP1P/R4RK1 w kq - 0 23", 2},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 2},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", 2},
        {"4k3/2p1p3/8/1P1P1P2/8/8/8/4K3 b - - 0 1", 3},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
    };
    for (const leafCase &c : cases) {
        bool white = true;
        searchPosition pos = loadPosition(c.fen, white);
        EXPECT_GT(compareChildren<pickingDraws>(pos, white, c.plies, c.fen), 30) << c.fen;
        EXPECT_GT(compareChildren<countingDraws>(pos, white, c.plies, c.fen), 30) << c.fen;
    }
}

} // namespace
