// bench [DEPTH]: think from a fixed set of positions at a fixed depth and
// seed; one line per position (move, moves considered, time, speed), then
// the total of moves considered, a signature that changes only when the
// search's behaviour does, and the total time.
#include <chrono>
#include <cstdio>
#include <string>

#include "chessboard.h"
#include "command.h"

namespace {

constexpr int DEFAULT_BENCH_DEPTH = 5;
constexpr int MAX_BENCH_DEPTH = 8;
constexpr unsigned BENCH_SEED = 1;

// The start, then middlegames and endgames with checks, captures,
// promotions, en passant and castling rights.
constexpr const char *BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
};

int runBench(int argc, char **argv) {
    int depth = DEFAULT_BENCH_DEPTH;
    if (argc > 2 || (argc == 2 && !parseIntArg(argv[1], 1, MAX_BENCH_DEPTH, depth))) {
        fprintf(stderr, "usage: murtlex-tool bench [DEPTH] (DEPTH 1..%d, default %d)\n", MAX_BENCH_DEPTH,
                DEFAULT_BENCH_DEPTH);
        return 2;
    }
    using clock = std::chrono::steady_clock;
    long long signature = 0;
    double totalSeconds = 0;
    int index = 0;
    for (const char *fen : BENCH_POSITIONS) {
        chessBoard board;
        std::string err;
        if (!board.setFen(fen, &err)) {
            fprintf(stderr, "murtlex-tool: bench position %d: %s\n", index + 1, err.c_str());
            return 1;
        }
        board.setLog(nullptr);
        board.setMaxDepth(static_cast<unsigned>(depth));
        board.setSeed(BENCH_SEED);
        const clock::time_point start = clock::now();
        board.think();
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        signature += board.m_nConsidered;
        totalSeconds += seconds;
        const double speed = seconds > 0 ? static_cast<double>(board.m_nConsidered) / seconds : 0;
        printf("%d %-6s %12lld moves considered %8.3f s %12.0f moves/s\n", ++index,
               board.m_bNoMove ? "none" : board.m_moveText, board.m_nConsidered, seconds, speed);
    }
    printf("signature %lld total %.3f s\n", signature, totalSeconds);
    return 0;
}

const toolCommandRegistrar benchRegistrar({"bench", "[DEPTH]", runBench});

} // namespace
