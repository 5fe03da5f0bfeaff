#include "searchdriver.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "cecpgame.h"
#include "perft.h"
#include "searchparameters.h"

namespace {

// Branching assumed before two depths have been measured.
constexpr double FIRST_BRANCHING = 30;

// The growth of the count from one depth to the next, as last measured.
double branchingOf(long long lastCount, long long countBefore) {
    return countBefore > 0 ? static_cast<double>(lastCount) / static_cast<double>(countBefore) : FIRST_BRANCHING;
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
    status.rootMoves = legalMoveCount(board, (static_cast<unsigned>(board.m_nTurn) & 1u) == 0);
    // The protocol modes see mates; the root moves asked for, if any of
    // them is legal (else all), filter the root.
    searchParameters parameters;
    parameters.scoring = valuation::mateAware;
    const int filtered = rootFilterOf(limits.rootMoves, parameters.rootMoves);
    if (filtered > 0) status.rootMoves = filtered;
    lastCount = countBefore = 0;
    lastSeconds = 0;
    board.setSeed(static_cast<unsigned>(time(nullptr)));
    const unsigned savedDepth = board.getMaxDepth();

    for (unsigned depth = 1; depth <= limits.maxDepth; ++depth) {
        // 2. Stop before a depth that does not fit.
        if (depth > 1 && nextDepthWontFit()) break;
        // 3. Search it; depth 1 always completes (no stop check).
        status.depth = depth;
        board.setMaxDepth(depth);
        control.stopCheck = depth > 1 ? &searchDriver::stopCheck : nullptr;
        control.context = this;
        const double started = secondsSinceStart();
        const chessMove move = static_cast<chessMove>(board.searchRoot(parameters, &control));
        if (control.stopped) {
            result.end = verdict == pollVerdict::ABANDON ? searchEnd::ABANDONED : searchEnd::MOVE_NOW;
            break;
        }
        // 4. A completed depth: keep its move, table and counts.
        countBefore = lastCount;
        lastCount = board.m_nConsidered;
        lastSeconds = secondsSinceStart() - started;
        status.nodes += board.m_nConsidered;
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
    const double branching = branchingOf(lastCount, countBefore);
    if (limits.budget.timed && limits.armed) {
        const double secondsPerMove = lastCount > 0 ? lastSeconds / static_cast<double>(lastCount) : 0;
        const double predicted = static_cast<double>(lastCount) * branching * secondsPerMove;
        if (secondsSinceStart() + predicted > limits.budget.target) return true;
    }
    if (limits.maxNodes > 0) {
        const double predicted = static_cast<double>(lastCount) * branching;
        if (static_cast<double>(status.nodes) + predicted > static_cast<double>(limits.maxNodes)) return true;
    }
    return false;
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
    // 2. Then the table's lines of the other root moves, best first.
    const std::string chosen = report.lines[0].moves.empty() ? "" : report.lines[0].moves[0];
    for (unsigned i = 0; i < board.m_nBestLines && report.lines.size() < limits.lines; ++i) {
        const bestLine &entry = *board.m_bestLines[i];
        if (entry.length == 0) break;
        if (chosen == board.moveText(entry.moves[0], false)) continue;
        const unsigned length = std::min(entry.length, static_cast<uint32_t>(MAX_LINE));
        lineReport line = replayer.replay(board, entry.moves, entry.scores, length);
        if (!line.moves.empty()) report.lines.push_back(std::move(line));
    }
    return report;
}

bool searchDriver::stopCheck(void *context) { return static_cast<searchDriver *>(context)->checkStop(); }

bool searchDriver::checkStop() {
    if (verdict != pollVerdict::GO_ON) return true;
    // 1. The clock.
    if (limits.budget.timed && limits.armed && secondsSinceStart() >= limits.budget.hard) {
        verdict = pollVerdict::MOVE_NOW;
        return true;
    }
    // 2. The front end.
    if (listener->poll) verdict = listener->poll();
    return verdict != pollVerdict::GO_ON;
}

void searchDriver::arm(const moveBudget &budget) {
    limits.budget = budget;
    limits.armed = true;
}

searchProgress searchDriver::progress() const {
    searchProgress now = status;
    now.seconds = isRunning ? secondsSinceStart() : 0;
    now.rootMove = isRunning ? control.rootMove.load(std::memory_order_relaxed) : 0;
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
