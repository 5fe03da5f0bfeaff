// play-search FEN DEPTH [exact] [SEED]: the game search of the play modes
// from a position, one line per completed depth: depth, value, the move
// chosen, the best root moves (under Exact), positions made, seconds and
// the principal line; the move (or "none") as the last line.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "chessboard.h"
#include "command.h"
#include "gamesearch.h"

namespace {

// Searches one position and prints what the search found, either depth by depth with the game
// search or in one call with the plain reference. In the first command the seed and root are set
// before the loop, and the same search object and table then serve each depth in turn. The value
// and best moves of the two commands can be compared for the same FEN and depth.
int runPlaySearch(int argc, char **argv) {
    int depth = 0;
    int seed = 1;
    bool exact = false;
    bool plain = false;
    // Index of the optional seed. A mode word moves it along by one: in "FEN 6 exact 7" the seed
    // is argv[4], in "FEN 6 7" it is argv[3].
    int next = 3;
    if (argc >= 4 && (strcmp(argv[3], "exact") == 0 || strcmp(argv[3], "plain") == 0)) {
        exact = strcmp(argv[3], "exact") == 0;
        plain = !exact;
        next = 4;
    }
    // The count is tested first, so argv[2] is read only when it exists, and anything after the
    // seed is refused.
    if (argc < 3 || argc > next + 1 || !parseIntArg(argv[2], 1, static_cast<int>(MAX_DEPTH), depth) ||
        (argc == next + 1 && !parseIntArg(argv[next], 0, INT_MAX, seed))) {
        fprintf(stderr, "usage: murtlex-tool %s FEN DEPTH [exact|plain] [SEED] (DEPTH 1..%u)\n", argv[0], MAX_DEPTH);
        return 2;
    }
    chessBoard board;
    board.setLog(nullptr);
    std::string err;
    if (!board.setFen(argv[1], &err)) {
        fprintf(stderr, "murtlex-tool: bad FEN: %s\n", err.c_str());
        return 2;
    }
    transpositionTable table;
    gameSearch search(table);
    search.seed(static_cast<unsigned>(seed));
    search.setRoot(board);
    gameSearchOptions options;
    options.exact = exact;
    // Plain leaves exact off, turns the selective and draws options off and asks for allBest, so
    // its best moves are printed too.
    if (plain) {
        options.selective = options.draws = false;
        options.allBest = true;
    }
    // Taken once before depth 1, so the time on each line is the total so far and not that depth's
    // own.
    const auto start = std::chrono::steady_clock::now();
    gameDepthResult last;
    for (int d = 1; d <= depth; ++d) {
        last = search.searchDepth(static_cast<unsigned>(d), options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // This must come before lines[0] is read below. Since last was just overwritten, the final
        // line is then "none".
        if (!last.hasMove) break;
        printf("depth %d value %d move %s nodes %lld seldepth %u time %.3f", d, last.value,
               board.moveText(last.move, false), search.nodes(), search.selectiveDepth(), seconds);
        if (exact || plain) {
            printf(" best");
            for (chessMove m : last.bestMoves) printf(" %s", board.moveText(m, false));
        }
        printf(" pv");
        for (chessMove m : last.lines[0].moves) printf(" %s", board.moveText(m, false));
        printf(" (cp %d", last.lines[0].centipawns);
        if (last.lines[0].matePlies != 0) printf(", mate in %d plies", last.lines[0].matePlies);
        printf(")\n");
    }
    puts(last.hasMove ? board.moveText(last.move, false) : "none");
    return 0;
}

const toolCommandRegistrar playSearchRegistrar({"play-search", "FEN DEPTH [exact|plain] [SEED]", runPlaySearch});

} // namespace

#include "gamereference.h"

namespace {

// play-reference FEN DEPTH: the plain reference of the default valuation.
int runPlayReference(int argc, char **argv) {
    int depth = 0;
    if (argc != 3 || !parseIntArg(argv[2], 1, static_cast<int>(MAX_DEPTH), depth)) {
        fprintf(stderr, "usage: murtlex-tool %s FEN DEPTH\n", argv[0]);
        return 2;
    }
    chessBoard board;
    board.setLog(nullptr);
    if (!board.setFen(argv[1])) {
        fprintf(stderr, "murtlex-tool: bad FEN\n");
        return 2;
    }
    const gameReferenceResult r = searchGameReference(board, static_cast<unsigned>(depth));
    // Having no move is a valid answer, so it exits with 0, unlike the argument and FEN errors.
    if (!r.hasMove) {
        puts("none");
        return 0;
    }
    printf("value %d best", r.value);
    for (chessMove m : r.bestMoves) printf(" %s", board.moveText(m, false));
    printf("\n");
    return 0;
}

const toolCommandRegistrar playReferenceRegistrar({"play-reference", "FEN DEPTH", runPlayReference});

} // namespace
