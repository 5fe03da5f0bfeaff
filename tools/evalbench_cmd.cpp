// evalbench [REPEAT]: the cost of the game search's static evaluation
// (search/game/evaluation.h). The positions: those of tools/bench-play.sh
// and of the bench, with every position one and two plies after each;
// each is evaluated REPEAT times (default 100). Prints the positions,
// evaluations per second (and the same for the trace and for the capture
// search on them, once each), and a sum of the values that pins them.
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

#include "capturesearch.h"
#include "chessboard.h"
#include "command.h"
#include "evaluation.h"
#include "legalmoves.h"

namespace {

constexpr const char *EVALBENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N1P3/PP3PPP/R2QKBNR w KQ - 1 6",
    "3rqbk1/pp3r1p/3p1p2/2pRnPp1/4P3/2N3BP/PP2Q1P1/5R1K w - - 8 23",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
};

struct benchPosition {
    searchPosition pos;
    bool white;
};

void collect(chessBoard &board, bool white, int plies, std::vector<benchPosition> &out) {
    benchPosition b;
    b.pos.load(board);
    b.white = white;
    out.push_back(b);
    if (plies == 0) return;
    forEachLegalMove(board, white, [&](chessMove) { collect(board, !white, plies - 1, out); });
}

int runEvalBench(int argc, char **argv) {
    int repeat = 100;
    if (argc > 2 || (argc == 2 && !parseIntArg(argv[1], 1, INT_MAX, repeat))) {
        fprintf(stderr, "usage: murtlex-tool %s [REPEAT]\n", argv[0]);
        return 2;
    }
    std::vector<benchPosition> positions;
    for (const char *fen : EVALBENCH_POSITIONS) {
        chessBoard board;
        board.setLog(nullptr);
        if (!board.setFen(fen)) return 1;
        collect(board, board.m_nTurn % 2 == 0, 2, positions);
    }
    using clock = std::chrono::steady_clock;
    long long sum = 0;
    auto start = clock::now();
    for (int r = 0; r < repeat; ++r)
        for (const benchPosition &b : positions) sum += evaluate(b.pos, b.white);
    const double evalSeconds = std::chrono::duration<double>(clock::now() - start).count();
    long long traced = 0;
    start = clock::now();
    for (const benchPosition &b : positions) traced += traceEvaluation(b.pos, b.white).phase;
    const double traceSeconds = std::chrono::duration<double>(clock::now() - start).count();
    long long searched = 0;
    start = clock::now();
    for (benchPosition &b : positions) searched += captureSearch(b.pos, b.white, -1'000'000, 1'000'000);
    const double searchSeconds = std::chrono::duration<double>(clock::now() - start).count();
    const double n = static_cast<double>(positions.size());
    printf("positions %zu, repeat %d\n", positions.size(), repeat);
    printf("evaluate: %.0f per second (%.1f ns each), sum %lld\n", n * repeat / evalSeconds,
           evalSeconds * 1e9 / (n * repeat), sum / repeat);
    printf("trace: %.0f per second (phase sum %lld)\n", n / traceSeconds, traced);
    printf("capture search: %.0f per second (sum %lld)\n", n / searchSeconds, searched);
    return 0;
}

const toolCommandRegistrar evalBenchRegistrar({"evalbench", "[REPEAT]", runEvalBench});

} // namespace
