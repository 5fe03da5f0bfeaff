#include "searchdriver.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "cecpgame.h"
#include "matescore.h"
#include "perft.h"
#include "searchparameters.h"

namespace {

// The growth of the count from one depth to the next, as last measured,
// and as assumed before two depths have been counted.
constexpr double FIRST_BRANCHING = 30;
double branchingOf(long long lastCount, long long countBefore) {
    return countBefore > 0 ? static_cast<double>(lastCount) / static_cast<double>(countBefore) : FIRST_BRANCHING;
}

// From a stop to the move sent: the search unwinds, its helper thread is
// joined, the move is written. Measured in milliseconds; more on a busy
// machine.
constexpr double STOP_LATENCY_SECONDS = 0.02;

// The growth of the time from one depth to the next. With the cache it is
// far less than the count's (about 10 to 20 times a ply against 25 to 40),
// so a prediction from the count would stop the search a ply early. A
// depth shorter than MEASURABLE_SECONDS tells little (the clock's and the
// cache's noise); with no measure at all FIRST_GROWTH is assumed.
constexpr double MEASURABLE_SECONDS = 0.002;
constexpr double FIRST_GROWTH = 20;
constexpr double MIN_GROWTH = 2;
constexpr double MAX_GROWTH = 50;

// A line's mate in moves, as the search valued it (the line may be cut
// short of it). A line that ends in mate where the value says none proves
// a mate only when it is one move, the root's own: longer, the earlier
// moves were chosen blind to a mate on the last ply, which the search
// never tests (at depth 1, the mate in one).
int mateOf(const lineReport &line, int value, unsigned depth) {
    if (const int plies = matePlies(value, depth); plies != 0) return mateMoves(plies);
    return line.moves.size() == 1 && line.mateIn == 1 ? 1 : 0;
}

} // namespace

searchResult searchDriver::run(const searchLimits &searchAsked, const searchListener &listenerAsked) {
    searchResult result;
    // 0. Never inside a running search: its board and stop check are busy.
    if (isRunning) {
        result.end = searchEnd::ABANDONED;
        return result;
    }
    // 1. One seed for the whole search, so each completed depth chooses
    //    what a single search to that depth would.
    isRunning = true;
    limits = searchAsked;
    limits.maxDepth = std::clamp(limits.maxDepth, 1u, depthCap);
    limits.lines = std::clamp(limits.lines, 1u, DEFAULT_BEST_LINES);
    listener = &listenerAsked;
    verdict = pollVerdict::GO_ON;
    status = searchProgress{};
    // The protocol modes see mates; the root moves asked for, if any of
    // them is legal (else all), filter the root.
    searchParameters parameters;
    parameters.scoring = valuation::mateAware;
    rootFilterOf(limits.rootMoves, parameters.rootMoves);
    rootOrder.clear();
    forEachLegalMove(board, (static_cast<unsigned>(board.m_nTurn) & 1u) == 0, [&](chessMove move) {
        if (parameters.rootMoves.allows(move)) rootOrder.emplace_back(board.moveText(move, false));
    });
    status.rootMoves = static_cast<int>(rootOrder.size());
    lastCount = countBefore = 0;
    lastSeconds = lastGrowth = 0;
    board.setSeed(static_cast<unsigned>(time(nullptr)));
    const unsigned savedDepth = board.getMaxDepth();

    for (unsigned depth = 1; depth <= limits.maxDepth; ++depth) {
        // 2. Stop before a depth that does not fit.
        if (depth > 1 && nextDepthWontFit()) {
            result.nextDepthSeconds = lastSeconds * nextGrowth();
            break;
        }
        // 3. Search it; depth 1 always completes (no stop check).
        status.depth = depth;
        board.setMaxDepth(depth);
        control.stopCheck = depth > 1 ? &searchDriver::stopCheck : nullptr;
        control.context = this;
        const double started = secondsSinceStart();
        const chessMove move = static_cast<chessMove>(board.searchRoot(parameters, &control));
        const double seconds = secondsSinceStart() - started;
        if (control.stopped) {
            // It took longer than this: a growth at least so large.
            if (lastSeconds >= MEASURABLE_SECONDS)
                growthSeen[depth] = std::max(growthSeen[depth], seconds / lastSeconds);
            result.end = verdict == pollVerdict::ABANDON ? searchEnd::ABANDONED : searchEnd::MOVE_NOW;
            break;
        }
        // 4. A completed depth: keep its move, table, counts and times.
        const long long positions = control.positions.load(std::memory_order_relaxed);
        countBefore = lastCount;
        lastCount = positions;
        if (lastSeconds >= MEASURABLE_SECONDS) growthSeen[depth] = seconds / lastSeconds;
        lastGrowth = lastSeconds >= MEASURABLE_SECONDS ? seconds / lastSeconds : 0;
        lastSeconds = seconds;
        status.nodes += positions;
        control.positions.store(0, std::memory_order_relaxed);
        control.rootMove.store(0, std::memory_order_relaxed);
        status.completedDepth = depth;
        result.depth = depth;
        result.move = move;
        result.noMove = board.m_bNoMove;
        result.nodes = status.nodes;
        result.considered = board.m_nConsidered;
        result.tableSize = std::min(board.m_nBestLines, DEFAULT_BEST_LINES);
        for (unsigned i = 0; i < result.tableSize; ++i) result.table[i] = *board.m_bestLines[i];
        if (result.noMove) break;
        // 5. Its report.
        if (listener->onDepth) listener->onDepth(reportOf(depth, move));
    }
    board.setMaxDepth(savedDepth);
    board.clearSeed();
    listener = nullptr;
    isRunning = false;
    return result;
}

int searchDriver::rootFilterOf(const std::vector<std::string> &moves, rootMoveSet &filter) {
    int count = 0;
    if (moves.empty()) return 0;
    forEachLegalMove(board, (static_cast<unsigned>(board.m_nTurn) & 1u) == 0, [&](chessMove move) {
        if (std::find(moves.begin(), moves.end(), board.moveText(move, false)) == moves.end()) return;
        filter.add(moveSrc(move), moveDst(move));
        ++count;
    });
    return count;
}

bool searchDriver::nextDepthWontFit() const {
    if (limits.budget.timed && limits.armed) {
        if (secondsSinceStart() + lastSeconds * nextGrowth() > limits.budget.latestEnd) return true;
    }
    if (limits.maxNodes > 0) {
        const double predicted = static_cast<double>(lastCount) * branchingOf(lastCount, countBefore);
        if (static_cast<double>(status.nodes) + predicted > static_cast<double>(limits.maxNodes)) return true;
    }
    return false;
}

double searchDriver::nextGrowth() const {
    // The step to the next depth as an earlier search of the game measured
    // it (the positions are alike), else this search's last step.
    double growth = growthSeen[status.completedDepth + 1];
    if (growth <= 0) growth = lastGrowth > 0 ? lastGrowth : FIRST_GROWTH;
    return std::clamp(growth, MIN_GROWTH, MAX_GROWTH);
}

depthReport searchDriver::reportOf(unsigned depth, chessMove move) {
    depthReport report;
    report.depth = depth;
    report.nodes = status.nodes;
    report.considered = board.m_nConsidered;
    report.seconds = secondsSinceStart();
    report.move = move;
    // 1. The chosen move's own line first.
    report.lines.push_back(replayer.replay(board, board.m_pv, board.m_pvScore, board.m_nPvLength));
    report.lines[0].mateIn = mateOf(report.lines[0], board.m_nPvValue, depth);
    // 2. Then the table's lines of the other root moves, best first.
    const std::string chosen = report.lines[0].moves.empty() ? "" : report.lines[0].moves[0];
    for (unsigned i = 0; i < board.m_nBestLines && report.lines.size() < limits.lines; ++i) {
        const bestLine &entry = *board.m_bestLines[i];
        if (entry.length == 0) break;
        if (chosen == board.moveText(entry.moves[0], false)) continue;
        const unsigned length = std::min(entry.length, static_cast<uint32_t>(MAX_LINE));
        lineReport line = replayer.replay(board, entry.moves, entry.scores, length);
        if (line.moves.empty()) continue;
        line.mateIn = mateOf(line, entry.score, depth);
        report.lines.push_back(std::move(line));
    }
    return report;
}

bool searchDriver::stopCheck(void *context) { return static_cast<searchDriver *>(context)->checkStop(); }

bool searchDriver::checkStop() {
    if (verdict != pollVerdict::GO_ON) return true;
    // 1. The clock: stopped early enough that the move is out by the limit.
    if (limits.budget.timed && limits.armed && secondsSinceStart() >= limits.budget.hard - STOP_LATENCY_SECONDS) {
        verdict = pollVerdict::MOVE_NOW;
        return true;
    }
    // 2. The node cap.
    if (limits.maxNodes > 0 && status.nodes + control.positions.load(std::memory_order_relaxed) >= limits.maxNodes) {
        verdict = pollVerdict::MOVE_NOW;
        return true;
    }
    // 3. The front end.
    if (listener->poll) verdict = listener->poll();
    return verdict != pollVerdict::GO_ON;
}

void searchDriver::arm(const moveBudget &budget) {
    limits.budget = budget;
    limits.armed = true;
}

searchProgress searchDriver::progress() const {
    searchProgress now = status;
    if (!isRunning) return now;
    now.seconds = secondsSinceStart();
    now.nodes += control.positions.load(std::memory_order_relaxed);
    now.rootMove = control.rootMove.load(std::memory_order_relaxed);
    // The search names its root move by the squares only.
    if (now.rootMove == 0) return now;
    const std::string squares = board.moveText(now.rootMove, false);
    for (size_t i = 0; i < rootOrder.size(); ++i) {
        if (rootOrder[i].compare(0, squares.size(), squares) != 0) continue;
        now.currentMove = rootOrder[i];
        now.currentMoveNumber = static_cast<int>(i + 1);
        break;
    }
    return now;
}

double searchDriver::secondsSinceStart() const {
    return std::chrono::duration<double>(steadyClock::now() - limits.start).count();
}

void logSearchReport(chessBoard &board, const searchResult &result) {
    for (unsigned i = 0; i < result.tableSize && i < board.m_nBestLines; ++i) *board.m_bestLines[i] = result.table[i];
    board.m_nConsidered = result.considered;
    board.printReport();
}
