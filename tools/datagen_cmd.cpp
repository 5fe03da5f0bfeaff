// datagen: positions for the tuner from the engine's own games. The game
// search of the play modes plays itself from the standard position after
// a few random plies (seeded), deepening each move until it has made the
// given number of positions (checked between depths, so a seed always
// gives the same games) or reached the depth cap. A game ends by mate,
// stalemate, repetition, the fifty-move rule, insufficient material, or
// after MAX_PLIES plies as a draw. Kept: the positions after the random
// plies where the side to move is not in check and the capture search
// (search/game/capturesearch.h) finds nothing better than the static
// evaluation; one line each, "FEN;result", the result 1.0, 0.5 or 0.0
// from White's side. The first line, a '#' comment, names the command.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capturesearch.h"
#include "chessboard.h"
#include "command.h"
#include "gamerecord.h"
#include "gamesearch.h"
#include "legalmoves.h"
#include "splitmix.h"

namespace {

constexpr int MAX_PLIES = 300;
constexpr int MAX_GAME_DEPTH = 12;
constexpr size_t TABLE_MEGABYTES = 16;

struct datagenOptions {
    int games = 100;
    int seed = 1;
    int nodes = 5000;
    int depth = MAX_GAME_DEPTH;
    int randomPlies = 8;
    const char *out = nullptr;
};

int datagenUsage(const char *name) {
    fprintf(stderr,
            "usage: murtlex-tool %s --out FILE [--games N] [--seed S] [--nodes N] [--depth D] [--random-plies P]\n"
            "  (defaults: 100 games, seed 1, 5000 positions a move, depth cap %d, 8 random plies)\n",
            name, MAX_GAME_DEPTH);
    return 2;
}

// Plays a uniformly chosen legal move; false when there is none.
bool playRandomMove(chessBoard &board, gameRecord &record, uint64_t &state) {
    std::vector<std::string> texts;
    forEachLegalMove(board, record.whiteToMove(),
                     [&](chessMove move) { texts.emplace_back(board.moveText(move, false)); });
    if (texts.empty()) return false;
    return record.playUserMove(texts[splitMix::next(state) % texts.size()].c_str());
}

chessMove searchedMove(gameSearch &search, chessBoard &board, gameRecord &record, const datagenOptions &o) {
    search.setRoot(board, record.repeatablePositions());
    gameSearchOptions options;
    chessMove move = 0;
    for (int d = 1; d <= o.depth; ++d) {
        const gameDepthResult r = search.searchDepth(static_cast<unsigned>(d), options);
        if (!r.hasMove) break;
        move = r.move;
        if ((!r.lines.empty() && r.lines[0].matePlies != 0) || search.nodes() >= o.nodes) break;
    }
    return move;
}

// One game; its kept positions go to kept, and its result from White's side
// is returned.
double playGame(int number, const datagenOptions &o, transpositionTable &table, std::vector<std::string> &kept) {
    chessBoard board;
    board.setLog(nullptr);
    gameRecord record(board);
    record.newGame();
    table.clear();
    gameSearch search(table);
    uint64_t state = static_cast<uint64_t>(o.seed) * 1000003u + static_cast<uint64_t>(number);
    std::vector<std::string> positions;
    const char *result = nullptr;
    while ((result = record.newResult()) == nullptr && record.plies() < MAX_PLIES) {
        if (record.plies() < o.randomPlies) {
            if (!playRandomMove(board, record, state)) break;
            continue;
        }
        searchPosition pos;
        pos.load(board);
        if (isQuietPosition(pos, record.whiteToMove())) positions.push_back(board.getFen());
        const chessMove move = searchedMove(search, board, record, o);
        if (move == 0) break;
        record.playSearchedMove(move);
    }
    if (result == nullptr) result = record.result();
    const double score = result == nullptr                ? 0.5
                         : strncmp(result, "1-0", 3) == 0 ? 1.0
                         : strncmp(result, "0-1", 3) == 0 ? 0.0
                                                          : 0.5;
    for (std::string &p : positions) kept.push_back(std::move(p));
    return score;
}

bool takeOption(int argc, char **argv, int &k, const char *name, int low, int &value) {
    if (strcmp(argv[k], name) != 0 || k + 1 >= argc) return false;
    if (!parseIntArg(argv[k + 1], low, INT_MAX, value)) return false;
    ++k;
    return true;
}

int runDatagen(int argc, char **argv) {
    datagenOptions o;
    for (int k = 1; k < argc; ++k) {
        if (strcmp(argv[k], "--out") == 0 && k + 1 < argc) {
            o.out = argv[++k];
            continue;
        }
        if (takeOption(argc, argv, k, "--games", 1, o.games) || takeOption(argc, argv, k, "--seed", 0, o.seed) ||
            takeOption(argc, argv, k, "--nodes", 1, o.nodes) ||
            takeOption(argc, argv, k, "--random-plies", 0, o.randomPlies))
            continue;
        if (strcmp(argv[k], "--depth") == 0 && k + 1 < argc && parseIntArg(argv[k + 1], 1, MAX_GAME_DEPTH, o.depth)) {
            ++k;
            continue;
        }
        return datagenUsage(argv[0]);
    }
    if (!o.out) return datagenUsage(argv[0]);
    FILE *out = fopen(o.out, "w");
    if (!out) {
        fprintf(stderr, "murtlex-tool: cannot write %s\n", o.out);
        return 1;
    }
    fprintf(out, "# murtlex-tool datagen --games %d --seed %d --nodes %d --depth %d --random-plies %d\n", o.games,
            o.seed, o.nodes, o.depth, o.randomPlies);
    transpositionTable table(TABLE_MEGABYTES);
    const auto started = std::chrono::steady_clock::now();
    long long positions = 0;
    int outcomes[3] = {0, 0, 0};
    for (int g = 0; g < o.games; ++g) {
        std::vector<std::string> kept;
        const double score = playGame(g, o, table, kept);
        ++outcomes[score == 1.0 ? 0 : score == 0.5 ? 1 : 2];
        const char *label = score == 1.0 ? "1.0" : score == 0.5 ? "0.5" : "0.0";
        for (const std::string &fen : kept) fprintf(out, "%s;%s\n", fen.c_str(), label);
        positions += static_cast<long long>(kept.size());
        if ((g + 1) % 10 == 0 || g + 1 == o.games) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            fprintf(stderr, "games %d positions %lld (white %d draw %d black %d) %.0f s\n", g + 1, positions,
                    outcomes[0], outcomes[1], outcomes[2], seconds);
        }
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "murtlex-tool: cannot write %s\n", o.out);
        return 1;
    }
    return 0;
}

const toolCommandRegistrar datagenRegistrar({"datagen",
                                             "--out FILE [--games N] [--seed S] [--nodes N] [--depth D] "
                                             "[--random-plies P]",
                                             runDatagen});

} // namespace
