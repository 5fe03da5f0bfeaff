// The root: one depth of iterative deepening, the lines it reports, the
// helpers' deepening and the stop check.
#include "movelists.h"

#include <algorithm>

namespace gameTree {

void gameWorker::setRoot(const chessBoard &board, const std::vector<uint64_t> &earlier) {
    rootPos.load(board);
    rootPlacement = gameKeys::placementOf(rootPos);
    rootWhite = (static_cast<unsigned>(board.m_nTurn) & 1u) == 0;
    earlierKeys = earlier;
    rootQuietPlies = static_cast<int>(earlier.size());
    for (int side = 0; side < 2; ++side) {
        kingId[side] = NO_PIECE;
        piecesLeft[side] = 0;
        for (int id = side * BLACK_FIRST; id < side * BLACK_FIRST + PIECES_PER_SIDE; ++id) {
            if (!rootPos.alive[id]) continue;
            if (rootPos.type[id] == WKING || rootPos.type[id] == BKING) {
                if (kingId[side] == NO_PIECE) kingId[side] = id;
            } else {
                ++piecesLeft[side];
            }
        }
    }
    // The legal root moves, in the generator's order.
    pos = rootPos;
    placement = rootPlacement;
    roots.clear();
    rootWordList.clear();
    listedMove list[MAX_NODE_MOVES];
    const int n = generate(rootWhite, list);
    for (int i = 0; i < n; ++i) {
        const listedMove m = list[i];
        const chessMove word = wordOf(pos, entryOf(m), pos.squareOf[pieceOf(m)], victimOf(m), promotes(m));
        undoRecord r;
        make(m, r);
        const bool legal = !kingAttacked(rootWhite);
        unmake(r);
        if (!legal) continue;
        rootMove rm;
        rm.move = m;
        rm.word = word;
        rm.order = static_cast<int>(roots.size());
        rm.hint = isQuiet(m) ? hintOf(m) : CAPTURE_SCORE + gainOf(m);
        roots.push_back(rm);
        rootWordList.push_back(word);
    }
    nodeCount = 0;
    deepest = 0;
    publish();
    for (auto &k : killers) k[0] = k[1] = NO_TABLE_MOVE;
    for (auto &side : history)
        for (auto &from : side)
            for (int &v : from) v = 0;
    tt.newSearch();
}

void gameWorker::copyRoot(const gameWorker &main) {
    rootPos = main.rootPos;
    rootPlacement = main.rootPlacement;
    rootWhite = main.rootWhite;
    earlierKeys = main.earlierKeys;
    rootQuietPlies = main.rootQuietPlies;
    roots = main.roots;
    rootWordList = main.rootWordList;
    for (int side = 0; side < 2; ++side) {
        kingId[side] = main.kingId[side];
        piecesLeft[side] = main.piecesLeft[side];
    }
    pos = rootPos;
    placement = rootPlacement;
    nodeCount = 0;
    deepest = 0;
    publish();
    for (auto &k : killers) k[0] = k[1] = NO_TABLE_MOVE;
    for (auto &side : history)
        for (auto &from : side)
            for (int &v : from) v = 0;
}

void gameWorker::help(const gameSearchOptions &options, unsigned firstDepth, unsigned lastDepth) {
    for (unsigned depth = firstDepth; depth <= lastDepth && !owner.token->halted(); ++depth)
        searchDepth(depth, options);
    publish();
}

void gameWorker::checkStop() {
    publish();
    if (owner.token == nullptr || (isMain && nominalDepth <= 1)) return;
    // The clock and the node cap: the search itself asks for its move.
    const searchDeadline *deadline = owner.deadline;
    if (isMain && deadline != nullptr &&
        (deadline->passed() || (deadline->maxNodes > 0 && owner.nodes() >= deadline->maxNodes)))
        owner.token->request(stopKind::MOVE_NOW);
    halted = owner.token->halted();
}

gameDepthResult gameWorker::searchDepth(unsigned depth, const gameSearchOptions &options) {
    gameDepthResult result;
    result.depth = depth;
    exact = options.exact;
    selective = !exact && options.selective;
    draws = !exact && options.draws;
    allBest = exact || options.allBest;
    valueAll = !exact && options.valueAll;
    noise = exact ? 0 : options.noise;
    noiseSeed = options.noiseSeed;
    tableSalt = noise == 0 ? 0 : splitMix::mix(options.noiseSeed ^ splitMix::STEP);
    nominalDepth = std::clamp(depth, 1u, MAX_DEPTH);
    halted = false;
    pos = rootPos;
    placement = rootPlacement;
    keys[0] = gameKeys::keyOf(pos, placement, rootWhite);
    quietPlies[0] = rootQuietPlies;
    repetitionSpan[0] = rootQuietPlies;
    for (rootMove &rm : roots) rm.taken = false;
    if (roots.empty()) {
        result.complete = true;
        return result;
    }
    searchLines(result, options);
    // The depth's count, exact for whoever reads it now.
    publish();
    return result;
}

// The value of a root move, searched in the window (alpha, beta).
int gameWorker::searchRootMove(rootMove &rm, int alpha, int beta, bool principal) {
    const long long before = nodeCount;
    undoRecord r;
    const int r0 = static_cast<int>(nominalDepth);
    pvLength[0] = 0;
    make(rm.move, r);
    countNode(); // the root moves are the legal ones
    enterChild(0, r);
    // A tie proof's window of two is searched as a null window is.
    principal = principal || static_cast<long long>(beta) - alpha > 2;
    int value;
    if (!exact) {
        value = -search(1, r0 - 1, -beta, -alpha, principal, true);
    } else if (nominalDepth == 1) {
        // The root is the last ply.
        value = moveScore(0, 0, 1);
        pvLength[1] = 1;
    } else {
        value = exactChild(0, r0 - 1, moveScore(0, 0, 1), alpha, beta, principal);
    }
    unmake(r);
    rm.nodes = nodeCount - before;
    rm.pv.assign(1, rm.move);
    for (int k = 1; k < pvLength[1]; ++k) rm.pv.push_back(pv[1][k]);
    return value;
}

// One pass per line: the best of the moves not yet taken, with its value.
// The root moves allowed, the last depth's best first, then by their last
// values and subtree sizes.
std::vector<gameWorker::rootMove *> gameWorker::rootOrder(const gameSearchOptions &options) {
    std::vector<rootMove *> order;
    bool anyAllowed = false;
    for (rootMove &rm : roots) anyAllowed = anyAllowed || options.rootMoves.allows(rm.word);
    for (rootMove &rm : roots)
        if (!anyAllowed || options.rootMoves.allows(rm.word)) order.push_back(&rm);
    std::stable_sort(order.begin(), order.end(), [](const rootMove *a, const rootMove *b) {
        if (a->lastBest != b->lastBest) return a->lastBest;
        if (a->value != b->value) return a->value > b->value;
        return a->hint > b->hint;
    });
    return order;
}

// A root move after the first: worse, tied (Exact only) or better than
// bestValue, and its value when better.
int gameWorker::valueAgainstBest(rootMove &rm, int bestValue) {
    // Depth 1 is capture searches alone: each move in a full window, made once.
    // A strength level values every move for its choice.
    if (!exact && (nominalDepth == 1 || valueAll)) return searchRootMove(rm, -VALUE_INFINITE, VALUE_INFINITE);
    int v = allBest ? searchRootMove(rm, bestValue - 1, bestValue + 1) : searchRootMove(rm, bestValue, bestValue + 1);
    if (!halted && v > bestValue) v = searchRootMove(rm, bestValue, VALUE_INFINITE);
    return v;
}

// Ties (Exact): in the full-width search's order, the first stays unless a
// draw gives it to a later one; the chosen move's line, if it has none yet.
gameWorker::rootMove *gameWorker::chooseTie(std::vector<rootMove *> &ties, int bestValue, bool &interrupted,
                                            gameDepthResult &result) {
    std::sort(ties.begin(), ties.end(), [](const rootMove *a, const rootMove *b) { return a->order < b->order; });
    for (const rootMove *rm : ties) result.bestMoves.push_back(rm->word);
    rootMove *best = ties.front();
    for (size_t i = 1; i < ties.size(); ++i) {
        randomState = engineRandom::advance(randomState);
        if (engineRandom::laterMoveWins(randomState)) best = ties[i];
    }
    // A tie proven in a narrow window has no line yet.
    if (!interrupted && best->pv.size() < 2 && nominalDepth > 1) {
        searchRootMove(*best, bestValue - 1, bestValue + 1, true);
        interrupted = halted;
    }
    return best;
}

void gameWorker::searchLines(gameDepthResult &result, const gameSearchOptions &options) {
    // 1. The root moves allowed, in order.
    const std::vector<rootMove *> order = rootOrder(options);
    const unsigned wanted = std::clamp(options.lines, 1u, MAX_GAME_LINES);
    std::vector<rootMove *> lines;

    for (unsigned line = 0; line < wanted; ++line) {
        // 2. The first move not taken: its value, exactly.
        rootMove *best = nullptr;
        std::vector<rootMove *> ties;
        int bestValue = -VALUE_INFINITE;
        int number = 0;
        bool interrupted = false;
        for (rootMove *rm : order) {
            if (rm->taken) continue;
            // The move is the one being searched from here on, also for a
            // status asked while the stop check is polled.
            ++number;
            showCurrent(rm->word, number);
            if (pollRoot()) {
                interrupted = true;
                break;
            }
            if (best == nullptr) {
                const int v = searchRootMove(*rm, -VALUE_INFINITE, VALUE_INFINITE);
                if (halted) {
                    interrupted = true;
                    break;
                }
                rm->value = bestValue = v;
                best = rm;
                ties.assign(1, rm);
                continue;
            }
            // 3. The others: worse, tied (Exact only) or better.
            const int v = valueAgainstBest(*rm, bestValue);
            if (halted) {
                interrupted = true;
                break;
            }
            rm->value = v;
            if (v > bestValue) {
                bestValue = v;
                best = rm;
                ties.assign(1, rm);
            } else if (allBest && v == bestValue) {
                ties.push_back(rm);
            }
        }
        showCurrent(0, 0);
        if (best == nullptr) break;
        // 4. Ties (Exact).
        if (allBest && line == 0) best = chooseTie(ties, bestValue, interrupted, result);
        best->taken = true;
        lines.push_back(best);
        if (line == 0) {
            result.hasMove = true;
            result.move = best->word;
            result.value = bestValue;
        }
        if (interrupted) break;
        // The later lines of a tie are its other moves, with the same value.
        if (allBest && line == 0)
            for (rootMove *rm : ties)
                if (rm != best && lines.size() < wanted) {
                    rm->taken = true;
                    lines.push_back(rm);
                    ++line;
                }
    }
    result.complete = !halted;
    // A helper's lines go nowhere.
    if (isMain)
        for (rootMove *rm : lines) result.lines.push_back(lineOf(*rm));
    if (isMain && valueAll && result.complete)
        for (rootMove *rm : order) result.allLines.push_back(lineOf(*rm));
    // The move chosen leads the next depth.
    if (result.hasMove)
        for (rootMove &rm : roots) rm.lastBest = rm.word == result.move;
}

std::vector<rootThreat> gameWorker::rootThreats() {
    std::vector<rootThreat> threats;
    pos = rootPos;
    placement = rootPlacement;
    const bool them = !rootWhite;
    for (const rootMove &rm : roots) {
        rootThreat threat;
        threat.move = rm.word;
        undoRecord r;
        make(rm.move, r);
        if (!hasLegalMove(them, 1)) {
            threat.mates = kingAttacked(them);
        } else {
            // Each reply: does it leave the root's side mated?
            listedMove *replies = moveLists[1];
            const int n = generate(them, replies);
            for (int i = 0; i < n && !threat.allowsMate; ++i) {
                undoRecord reply;
                make(replies[i], reply);
                if (!kingAttacked(them) && kingAttacked(rootWhite) && !hasLegalMove(rootWhite, 2))
                    threat.allowsMate = true;
                unmake(reply);
            }
        }
        unmake(r);
        threats.push_back(threat);
    }
    return threats;
}

// The root line of a move, as words, with its value in centipawns: by
// default the value itself, under Exact the material the line ends in.
gameLine gameWorker::lineOf(const rootMove &rm) {
    // The report's moves are not the search's: the count stays as it was.
    const long long nodesBefore = nodeCount;
    gameLine line;
    line.value = rm.value;
    pos = rootPos;
    placement = rootPlacement;
    std::vector<undoRecord> made;
    made.reserve(rm.pv.size());
    int ply = 0;
    for (const listedMove m : rm.pv) {
        line.moves.push_back(wordOf(pos, entryOf(m), pos.squareOf[pieceOf(m)], victimOf(m), promotes(m)));
        made.emplace_back();
        make(m, made.back());
        ++ply;
    }
    const int end = materialFor(whiteAt(ply));
    line.centipawns = whiteAt(ply) == rootWhite ? end : -end;
    while (!made.empty()) {
        unmake(made.back());
        made.pop_back();
    }
    if (!exact) {
        line.matePlies = checkmatePlies(line.value);
        line.centipawns = line.matePlies != 0 ? line.centipawns : line.value;
    } else if (isMate(line.value)) {
        line.matePlies = matePlies(line.value, nominalDepth);
    }
    nodeCount = nodesBefore;
    return line;
}

} // namespace gameTree
