// The game search (gamesearch.h): negamax with alpha-beta, one search job
// per game, on a compact copy of the board (searchPosition) that lists
// moves in the generator's order. Values are from the side to move at each
// node. One seam, the worker's `exact`, chooses the valuation.
//
// By default a node with depth plies left values a move m as
//     -(the child's value, with depth - 1 plies left, checks one more),
// and where the depth runs out the capture search stands pat on the static
// evaluation (evaluation.h, with the bare-king push, gamevalues.h:
// staticValue). A side mated at ply p is worth -(CHECKMATE_VALUE - p), a
// draw 0.
//
// Under Exact the line is the full-width search's sum. A node at ply d with
// q plies left values a move m as
//     t(m) - (the child's value),
// where t(m) is the move's score: the mover's material after m less the
// ply's depth term from the side searched for; on the last ply the score
// after the best pseudo-legal capture stands for the rest of the line. A
// child is searched in the window (t - beta, t - alpha): the parent's,
// shifted by the move's score.
//
// Map (the worker's parts, gameworker.h):
// 1. Root (root.cpp: searchDepth, searchLines, searchRootMove): the first root move
//    with a full window, the rest to prove them worse, tied or better
//    (Exact) or only better (by default); MultiPV repeats it per line.
// 2. Inner nodes by default (node.cpp: search and its steps probeTable,
//    tryNullMove, searchMoves, storeNode): draws and mate-distance pruning,
//    the table, the null move, the moves in order with check extensions
//    and late-move reductions, mate or stalemate, the table again.
// 3. Inner nodes under Exact (exact.cpp: exactSearch, exactChild).
// 4. The end of a line (horizon.h): by default the capture search
//    (horizon, quiesce: captures and queen promotions on the evaluation,
//    standing pat allowed, delta pruning with pruning on); under Exact
//    exactLastPly, the score of the best pseudo-legal capture or
//    promotion, made nowhere.
#include "gamesearch.h"

#include <algorithm>

#include "gameworker.h"

using gameTree::gameWorker;

gameSearch::gameSearch(transpositionTable &shared)
    : table(shared), worker(std::make_unique<gameTree::gameWorker>(*this, shared, 0)) {}

gameSearch::~gameSearch() { stopHelpers(); }

void gameSearch::setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier) {
    activeHelpers.store(0);
    worker->setRoot(board, earlier);
}
const std::vector<chessMove> &gameSearch::rootMoves() const { return worker->rootWords(); }
gameDepthResult gameSearch::searchDepth(unsigned depth, const gameSearchOptions &options) {
    return worker->searchDepth(depth, options);
}

void gameSearch::setStop(stopToken *stop, searchDeadline *limits) {
    token = stop;
    deadline = limits;
}

void gameSearch::startHelpers(unsigned count, const gameSearchOptions &options, unsigned lastDepth) {
    if (token == nullptr || options.exact || !helperThreads.empty()) return;
    count = std::min(count, MAX_SEARCH_THREADS - 1);
    // One line each, no ties proven: what fills the table for this search.
    gameSearchOptions helping = options;
    helping.lines = 1;
    helping.allBest = false;
    while (helpers.size() < count)
        helpers.push_back(
            std::make_unique<gameTree::gameWorker>(*this, table, static_cast<unsigned>(helpers.size()) + 1));
    for (unsigned i = 0; i < count; ++i) helpers[i]->copyRoot(*worker);
    activeHelpers.store(count);
    for (unsigned i = 0; i < count; ++i) {
        // The first helper a depth ahead, the next level, and so on.
        const unsigned first = std::min(1 + (i + 1) % 2, lastDepth);
        gameTree::gameWorker *helper = helpers[i].get();
        helperThreads.emplace_back([helper, helping, first, lastDepth] { helper->help(helping, first, lastDepth); });
    }
}

void gameSearch::stopHelpers() {
    if (helperThreads.empty()) return;
    token->release();
    for (std::thread &t : helperThreads) t.join();
    helperThreads.clear();
}

long long gameSearch::nodes() const {
    long long sum = worker->nodes();
    const unsigned count = activeHelpers.load();
    for (unsigned i = 1; i <= count; ++i) sum += published[i].load(std::memory_order_relaxed);
    return sum;
}

long long gameSearch::publishedNodes() const {
    long long sum = 0;
    const unsigned count = activeHelpers.load();
    for (unsigned i = 0; i <= count; ++i) sum += published[i].load(std::memory_order_relaxed);
    return sum;
}

unsigned gameSearch::selectiveDepth() const { return worker->selectiveDepth(); }
void gameSearch::seed(unsigned s) { worker->seed(s); }
std::vector<rootThreat> gameSearch::rootThreats() { return worker->rootThreats(); }
