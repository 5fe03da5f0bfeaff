// The game search (gamesearch.h): negamax with alpha-beta over the sum of
// the line's scores, one search job per game, on a compact copy of the
// board (searchPosition) that lists moves in the generator's order.
//
// Values are from the side to move at each node. A node at ply d whose
// line has r plies left to sum (its scale) and q plies left to search (its
// depth: q < r after a reduction, q > r after a check extension) values a
// move m as
//     t(m) - (the child's value),
// where t(m) is the move's score: the mover's material after m, counted
// for w plies, less the depth terms of those plies from the side searched
// for. Normally w is 1 and the child has scale r - 1 (w is 0 on the extra
// plies of an extended line once its scale is down to one); on the last
// ply of a line (q = 1) the move's score counts for all r plies left and
// stands for the rest of the line (by default, the material after a
// capture search from the position after m). So every line sums the same
// number of plies, and a child is searched in the window
// (t - beta, t - alpha): the parent's, shifted by the move's score.
//
// Map (the worker's parts, gameworker.h):
// 1. Root (root.cpp: searchDepth, searchLines, searchRootMove): the first root move
//    with a full window, the rest to prove them worse, tied or better
//    (Exact) or only better (by default); MultiPV repeats it per line.
// 2. Inner nodes (node.cpp: search): draws, the table, the null move, the moves in
//    order with check extensions and late-move reductions, the table again.
// 3. The last ply (horizon.h: lastPly, exactLastPly): by default captures, then the
//    quiet moves (only their checks once none can reach alpha), each
//    valued by the capture search after it, a check by a ply more; under
//    Exact the score of the best pseudo-legal capture or promotion, made
//    nowhere.
// 4. Quiescence (horizon.h: quiesce): captures and queen promotions on the material
//    balance, standing pat allowed.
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
