#include "searchdriver.h"

#include <algorithm>
#include <ctime>

#include "cecpgame.h"
#include "matescore.h"

namespace {

// From a stop to the move sent: the search unwinds and the move is
// written. Measured in milliseconds; more on a busy machine.
constexpr double STOP_LATENCY_SECONDS = 0.01;
// A depth that changes the best move lets the next ones start later: by
// this much per change, the changes fading by half each depth.
constexpr double CHANGE_WEIGHT = 0.6;
constexpr double CHANGE_FADE = 0.5;
constexpr double MOST_INSTABILITY = 2.0;

// The line's mate in moves, as the search valued it (the line may be cut
// short of it). A line that ends in mate where the value says none proves
// a mate only when it is one move, the root's own: longer, the moves
// before were chosen by a search that did not look past the line's end.
int mateOf(const gameLine &found, const lineReport &line) {
    if (found.matePlies != 0) return mateMoves(found.matePlies);
    return line.moves.size() == 1 && line.mateIn == 1 ? 1 : 0;
}

} // namespace

searchDriver::searchDriver(chessBoard &searched) : board(searched), search(table) {}

searchResult searchDriver::run(const searchLimits &searchAsked, const searchListener &listenerAsked) {
    searchResult result;
    // 0. Never inside a running search: its board and stop check are busy.
    if (isRunning) {
        result.end = searchEnd::ABANDONED;
        return result;
    }
    // 1. The root, the options of the valuation, the root moves asked for.
    isRunning = true;
    limits = searchAsked;
    limits.maxDepth = std::clamp(limits.maxDepth, 1u, depthCap);
    limits.lines = std::clamp(limits.lines, 1u, MAX_GAME_LINES);
    listener = &listenerAsked;
    verdict = pollVerdict::GO_ON;
    status = searchProgress{};
    bestMoveChanges = 0;
    search.setRoot(board, limits.history);
    search.seed(static_cast<unsigned>(time(nullptr)));
    search.stopFlag.store(false, std::memory_order_relaxed);
    gameSearchOptions options;
    options.exact = limits.exact;
    options.lines = limits.lines;
    for (const chessMove move : search.rootMoves())
        if (std::find(limits.rootMoves.begin(), limits.rootMoves.end(), board.moveText(move, false)) !=
            limits.rootMoves.end())
            options.rootMoves.add(moveSrc(move), moveDst(move));
    status.rootMoves = 0;
    for (const chessMove move : search.rootMoves()) status.rootMoves += options.rootMoves.allows(move) ? 1 : 0;
    if (status.rootMoves == 0) {
        // None of the moves asked for is legal: all of them.
        options.rootMoves.clear();
        status.rootMoves = static_cast<int>(search.rootMoves().size());
    }
    if (search.rootMoves().empty()) {
        result.noMove = true;
        result.depth = 1;
        listener = nullptr;
        isRunning = false;
        return result;
    }

    for (unsigned depth = 1; depth <= limits.maxDepth; ++depth) {
        // 2. Start no depth past the budget or the node cap.
        if (depth > 1) {
            if (limits.budget.timed && limits.armed && secondsSinceStart() >= latestStart()) break;
            if (limits.maxNodes > 0 && search.nodes() >= limits.maxNodes) break;
        }
        // 3. Search it; depth 1 always completes (no stop check).
        status.depth = depth;
        search.setStopCheck(depth > 1 ? &searchDriver::stopCheck : nullptr, this);
        const gameDepthResult found = search.searchDepth(depth, options);
        status.nodes = search.nodes();
        if (!found.complete) {
            // Stopped part way: a move it proved better than the last
            // depth's stands; without a move, the search was abandoned.
            result.end = verdict == pollVerdict::ABANDON ? searchEnd::ABANDONED : searchEnd::MOVE_NOW;
            if (verdict != pollVerdict::ABANDON && found.hasMove && found.move != result.move) {
                result.move = found.move;
                result.report = reportOf(found);
                result.report.partial = true;
                if (listener->onDepth) listener->onDepth(result.report);
            }
            break;
        }
        // 4. A completed depth: keep its move and report it.
        bestMoveChanges = bestMoveChanges * CHANGE_FADE + (depth > 1 && found.move != result.move ? 1 : 0);
        status.completedDepth = depth;
        result.depth = depth;
        result.move = found.move;
        result.report = reportOf(found);
        if (listener->onDepth) listener->onDepth(result.report);
        // On the clock, a mate found within reach ends the search: deeper
        // depths find the same mate and only spend the clock.
        if (limits.budget.timed && limits.armed && !limits.exact && !found.lines.empty() &&
            found.lines[0].matePlies > 0 && static_cast<unsigned>(found.lines[0].matePlies) < depth)
            break;
    }
    result.nodes = search.nodes();
    search.setStopCheck(nullptr, nullptr);
    listener = nullptr;
    isRunning = false;
    return result;
}

double searchDriver::latestStart() const {
    const double instability = std::min(MOST_INSTABILITY, 1 + CHANGE_WEIGHT * bestMoveChanges);
    return std::min(limits.budget.latestStart * instability, limits.budget.hard);
}

depthReport searchDriver::reportOf(const gameDepthResult &found) {
    depthReport report;
    report.depth = found.depth;
    report.selectiveDepth = search.selectiveDepth();
    report.nodes = search.nodes();
    report.seconds = secondsSinceStart();
    report.move = found.move;
    report.value = found.value;
    // The lines, replayed by the full rules from the root.
    for (const gameLine &line : found.lines) {
        std::vector<int> scores(line.moves.size(), line.centipawns);
        lineReport shown =
            replayer.replay(board, line.moves.data(), scores.data(), static_cast<unsigned>(line.moves.size()));
        if (shown.moves.empty()) continue;
        shown.centipawns = line.centipawns;
        shown.mateIn = mateOf(line, shown);
        report.lines.push_back(std::move(shown));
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
    if (limits.maxNodes > 0 && search.nodes() >= limits.maxNodes) {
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
    now.nodes = search.nodes();
    now.rootMove = search.currentMove.load(std::memory_order_relaxed);
    if (now.rootMove == 0) return now;
    now.currentMove = board.moveText(now.rootMove, false);
    now.currentMoveNumber = search.currentMoveNumber.load(std::memory_order_relaxed);
    return now;
}

double searchDriver::secondsSinceStart() const {
    return std::chrono::duration<double>(steadyClock::now() - limits.start).count();
}

void logSearchReport(chessBoard &board, const searchResult &result) {
    FILE *log = board.m_pLog;
    if (log == nullptr) return;
    const depthReport &r = result.report;
    fprintf(log, "depth %u (%u selective), %lld positions, value %d\n", r.depth, r.selectiveDepth, result.nodes,
            r.value);
    for (const lineReport &line : r.lines) {
        fprintf(log, "[%6d ]", line.mateIn != 0 ? line.mateIn : line.centipawns);
        if (line.mateIn != 0) fprintf(log, " mate");
        for (const std::string &move : line.moves) fprintf(log, " %s", move.c_str());
        fputc('\n', log);
    }
    fflush(log);
}
