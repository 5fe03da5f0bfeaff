// Move generation checked by counting legal move sequences against
// published counts, and making and unmaking every move of a tree.
#include "board_fixture.h"
#include "perft.h"

namespace {

// Name and depth together form the test's name, so the pair must be unique within a suite, and the
// name may hold only letters, digits and underscores.
struct perftCase {
    const char *name;
    const char *fen;
    int depth;
    uint64_t nodes;
};

void PrintTo(const perftCase &c, std::ostream *os) { *os << c.name << " depth " << c.depth; }

class perftTest : public boardFixture, public ::testing::WithParamInterface<perftCase> {};

TEST_P(perftTest, MatchesPublishedCount) {
    const perftCase &c = GetParam();
    load(c.fen);
    // The side to move comes from the parity of the turn that load has set: even is White. With
    // the wrong side, the count would be that of another tree.
    EXPECT_EQ(perft(board, c.depth, board.m_nTurn % 2 == 0), c.nodes);
}

const char *const START = START_FEN;
const char *const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char *const ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
const char *const MIDGAME = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
const char *const ROOK_ENDING = "5k2/8/8/8/8/8/8/4K2R w K - 0 1";

// Gives names such as "kiwipete_3", which can be picked out with a test filter. GoogleTest rejects
// duplicate names within one instantiation.
std::string caseName(const ::testing::TestParamInfo<perftCase> &info) {
    return std::string(info.param.name) + "_" + std::to_string(info.param.depth);
}

// From the start each of White's 20 moves leaves Black 20 replies, hence 400. Published counts
// include under-promotions, which the generator leaves out, so a depth that reaches a promotion
// cannot match. Kiwipete stops at 3 because h3xg2 at ply 2 allows g2xh1 at ply 4.
INSTANTIATE_TEST_SUITE_P(Shallow, perftTest,
                         ::testing::Values(perftCase{"start", START, 1, 20}, perftCase{"start", START, 2, 400},
                                           perftCase{"start", START, 3, 8902}, perftCase{"kiwipete", KIWIPETE, 1, 48},
                                           perftCase{"kiwipete", KIWIPETE, 2, 2039},
                                           perftCase{"kiwipete", KIWIPETE, 3, 97862},
                                           perftCase{"endgame", ENDGAME, 1, 14}, perftCase{"endgame", ENDGAME, 2, 191},
                                           perftCase{"endgame", ENDGAME, 3, 2812},
                                           perftCase{"endgame", ENDGAME, 4, 43238},
                                           perftCase{"midgame", MIDGAME, 1, 46}, perftCase{"midgame", MIDGAME, 2, 2079},
                                           perftCase{"midgame", MIDGAME, 3, 89890}),
                         caseName);

// Promotions, counted by an independent rules library (chess.js) without
// its under-promotions, since the generator lists a queen only. make soak
// repeats the count live (tests/rules/perft_vs_chessjs.mjs).
INSTANTIATE_TEST_SUITE_P(
    Promotions, perftTest,
    ::testing::Values(perftCase{"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3,
                                8087},
                      perftCase{"promotioncheck", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1373},
                      perftCase{"pawnraces", "8/P6k/8/8/8/8/6Kp/8 w - - 0 1", 4, 2367},
                      perftCase{"promotioncaptures", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 3253}),
    caseName);

// Minutes under the sanitizers; the release build runs them.
INSTANTIATE_TEST_SUITE_P(Deep, perftTest,
                         ::testing::Values(perftCase{"start", START, 4, 197281}, perftCase{"start", START, 5, 4865609},
                                           perftCase{"endgame", ENDGAME, 5, 674624},
                                           perftCase{"midgame", MIDGAME, 4, 3894594},
                                           perftCase{"rookending", ROOK_ENDING, 6, 661072}),
                         caseName);

// Every move of a two-ply tree, legal or not, made and unmade, restores
// the board exactly.
class makeUnmakeTest : public boardFixture, public ::testing::WithParamInterface<const char *> {
protected:
    // Returns the number of moves made in the whole subtree, so that the caller can tell that the
    // walk did something. Sides alternate by the flag passed down, not by the board's turn.
    int walk(int depth, bool white) {
        int moves = 0;
        chessPiece *set = white ? board.m_whitePieces : board.m_blackPieces;
        for (int i = 0; i < PIECES_PER_SIDE; ++i) {
            // A captured piece stays in its side's array, marked as not alive. At the second ply
            // this skips whatever the first move took.
            if (!set[i].m_bAlive) continue;
            // The buffer belongs to this call and this piece, so the recursion below cannot
            // overwrite the entries still to be tried.
            int entries[MAX_GEN_MOVES];
            const int n = set[i].generateMoves(board.m_board, entries, board.m_nPly);
            for (int k = 0; k < n; ++k) {
                const boardSnapshot before(board);
                chessMove move = makeMove(entries[k], set[i].m_nPos);
                // Moves are not filtered for legality, so a first move may leave the king to be
                // taken by the second. The flag is not read: such a move must be unmade like the
                // others.
                bool kingTaken = false;
                EXPECT_EQ(board.forwardMove(move, kingTaken), MOVE_OK);
                ++moves;
                if (depth > 1) moves += walk(depth - 1, !white);
                // The subtree has unmade its own moves by now, so this move is the last one
                // standing. Moves must be reversed in the opposite order to that in which they
                // were made.
                EXPECT_EQ(board.reverseMove(move), MOVE_OK);
                // Going on from a board that was not restored would only add failures that follow
                // from this one, so this level stops here. The level above still reverses its own
                // move and compares too.
                if (!(boardSnapshot(board) == before)) {
                    ADD_FAILURE() << "not restored after " << board.moveText(move, true) << " in " << before.fen;
                    return moves;
                }
            }
        }
        return moves;
    }
};

TEST_P(makeUnmakeTest, RestoresEverything) {
    load(GetParam());
    // A walk that generated nothing would compare nothing and pass, so at least one move is
    // required.
    EXPECT_GT(walk(2, board.m_nTurn % 2 == 0), 0);
}

// Two plies are enough for the special moves. In the last position d7d5 at ply 1 allows e5xd6 en
// passant at ply 2, Kiwipete lets both sides castle, and the pawn on d7 in the seventh can promote
// by taking on c8 at once.
INSTANTIATE_TEST_SUITE_P(Positions, makeUnmakeTest,
                         ::testing::Values(START, KIWIPETE, ENDGAME, MIDGAME, ROOK_ENDING,
                                           "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                                           "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                                           "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1"));

} // namespace
