#include "searchdriver.h"

#include <algorithm>
#include <ctime>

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

// The depth that sees a mate in this many moves: the mated side's last
// ply is the one that finds it has no legal move, so it must be searched.
unsigned pliesToSeeMate(unsigned moves) { return std::min(2 * moves, MAX_DEPTH); }

} // namespace

unsigned depthFor(const searchLimits &limits, unsigned defaultDepth) {
    if (limits.mate > 0 || limits.depth > 0) {
        const unsigned mateDepth = limits.mate > 0 ? pliesToSeeMate(limits.mate) : MAX_DEPTH;
        return limits.depth > 0 ? std::min(limits.depth, mateDepth) : mateDepth;
    }
    return budgetFor(limits.clock).timed || limits.infinite ? MAX_DEPTH : defaultDepth;
}

searchDriver::searchDriver(chessBoard &searched) : board(searched), search(table) {}

searchResult searchDriver::run(const searchLimits &searchAsked, const depthListener &onDepth) {
    if (!isRunning.load()) clearStop();
    if (!begin(searchAsked, onDepth)) {
        searchResult refused;
        refused.end = searchEnd::ABANDONED;
        return refused;
    }
    return deepen();
}

bool searchDriver::begin(const searchLimits &searchAsked, const depthListener &onDepth) {
    // 0. Never inside a running search: its board and stop check are busy.
    if (isRunning.exchange(true)) return false;
    // 1. The limits: the depth, the budget (held while pondering), the
    //    lines.
    limits = searchAsked;
    listener = onDepth;
    maxDepth = depthOf(limits);
    limits.lines = std::clamp(limits.lines, 1u, MAX_GAME_LINES);
    clock = limits.clock;
    budget = limits.infinite ? moveBudget{} : budgetFor(clock);
    armedAt = limits.start;
    isArmed.store(!limits.ponder);
    bestMoveChanges = 0;
    // 2. The root, the options of the valuation, the root moves asked for.
    search.setRoot(board, limits.history);
    search.seed(static_cast<unsigned>(time(nullptr)));
    search.stopFlag.store(false, std::memory_order_relaxed);
    options = gameSearchOptions{};
    options.exact = limits.exact;
    options.lines = limits.lines;
    for (const chessMove move : search.rootMoves())
        if (std::find(limits.rootMoves.begin(), limits.rootMoves.end(), board.moveText(move, false)) !=
            limits.rootMoves.end())
            options.rootMoves.add(moveSrc(move), moveDst(move));
    std::lock_guard<std::mutex> hold(statusLock);
    status = searchProgress{};
    for (const chessMove move : search.rootMoves()) status.rootMoves += options.rootMoves.allows(move) ? 1 : 0;
    if (status.rootMoves == 0) {
        // None of the moves asked for is legal: all of them.
        options.rootMoves.clear();
        status.rootMoves = static_cast<int>(search.rootMoves().size());
    }
    return true;
}

searchResult searchDriver::deepen() {
    searchResult result;
    if (search.rootMoves().empty()) {
        result.noMove = true;
        result.depth = 1;
    }
    for (unsigned depth = 1; depth <= maxDepth && !result.noMove; ++depth) {
        // 1. Start no depth past the budget or the node cap.
        if (depth > 1) {
            if (isArmed.load() && budget.timed && secondsSince(limits.start) >= latestStart()) break;
            if (limits.maxNodes > 0 && search.nodes() >= limits.maxNodes) break;
        }
        // 2. Search it; depth 1 always completes (its stop check only
        //    tells where it stands).
        {
            std::lock_guard<std::mutex> hold(statusLock);
            status.depth = depth;
        }
        search.setStopCheck(&searchDriver::stopCheck, this);
        const gameDepthResult found = search.searchDepth(depth, options);
        publish();
        if (!found.complete) {
            // Stopped part way: a move it proved better than the last
            // depth's stands; without a move, the search was abandoned.
            const bool abandoned = stopAsked.load() == stopKind::ABANDON;
            result.end = abandoned ? searchEnd::ABANDONED : searchEnd::MOVE_NOW;
            if (!abandoned && found.hasMove && found.move != result.move) {
                result.move = found.move;
                result.report = reportOf(found);
                result.report.partial = true;
                if (listener) listener(result.report);
            }
            break;
        }
        // 3. A completed depth: keep its move and report it.
        bestMoveChanges = bestMoveChanges * CHANGE_FADE + (depth > 1 && found.move != result.move ? 1 : 0);
        {
            std::lock_guard<std::mutex> hold(statusLock);
            status.completedDepth = depth;
        }
        result.depth = depth;
        result.move = found.move;
        result.report = reportOf(found);
        if (listener) listener(result.report);
        // 4. A mate asked for, found within its moves, ends the search.
        const int mateIn = result.report.lines.empty() ? 0 : result.report.lines[0].mateIn;
        if (limits.mate > 0 && mateIn > 0 && static_cast<unsigned>(mateIn) <= limits.mate) break;
        const int matePlies = found.lines.empty() ? 0 : found.lines[0].matePlies;
        // On the clock, a mate found within reach ends the search: deeper
        // depths find the same mate and only spend the clock.
        if (isArmed.load() && budget.timed && !limits.exact && matePlies > 0 &&
            static_cast<unsigned>(matePlies) < depth)
            break;
    }
    // 5. What the move cost, and the driver free for the next search.
    result.nodes = search.nodes();
    {
        std::lock_guard<std::mutex> hold(statusLock);
        result.seconds = secondsSince(limits.start);
        result.secondsOnClock = isArmed.load() ? std::max(0.0, secondsSince(armedAt)) : result.seconds;
        result.budget = budget;
        result.clock = clock;
    }
    search.setStopCheck(nullptr, nullptr);
    listener = nullptr;
    isRunning.store(false);
    return result;
}

double searchDriver::latestStart() const {
    const double instability = std::min(MOST_INSTABILITY, 1 + CHANGE_WEIGHT * bestMoveChanges);
    return std::min(budget.latestStart * instability, budget.hard);
}

depthReport searchDriver::reportOf(const gameDepthResult &found) {
    depthReport report;
    report.depth = found.depth;
    report.selectiveDepth = search.selectiveDepth();
    report.nodes = search.nodes();
    report.seconds = secondsSince(limits.start);
    report.hashPermille = table.permilleUsed();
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
    publish();
    // Depth 1 always completes.
    if (status.depth <= 1) return false;
    // 1. The clock: stopped early enough that the move is out by the limit.
    if (isArmed.load() && budget.timed && secondsSince(limits.start) >= budget.hard - STOP_LATENCY_SECONDS)
        stop(stopKind::MOVE_NOW);
    // 2. The node cap.
    if (limits.maxNodes > 0 && search.nodes() >= limits.maxNodes) stop(stopKind::MOVE_NOW);
    // 3. The front end, from its own thread.
    return stopAsked.load() != stopKind::NONE;
}

void searchDriver::publish() {
    std::lock_guard<std::mutex> hold(statusLock);
    status.nodes = search.nodes();
}

void searchDriver::stop(stopKind kind) {
    stopKind none = stopKind::NONE;
    stopAsked.compare_exchange_strong(none, kind);
}

void searchDriver::arm() {
    clockLimits held;
    {
        std::lock_guard<std::mutex> hold(statusLock);
        held = clock;
    }
    arm(held);
}

void searchDriver::arm(const clockLimits &hitClock) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (isArmed.load()) return;
    armedAt = steadyClock::now();
    clock = hitClock;
    budget = budgetFor(clock);
    // Pondered past the latest start: the move at once.
    if (limits.lateHitMovesNow && budget.timed && secondsSince(limits.start) >= budget.latestStart)
        stop(stopKind::MOVE_NOW);
    isArmed.store(true);
}

searchProgress searchDriver::progress() const {
    std::lock_guard<std::mutex> hold(statusLock);
    searchProgress now = status;
    if (!isRunning.load()) return now;
    now.seconds = secondsSince(limits.start);
    // The root move as the search sets it, read as it runs.
    now.rootMove = search.currentMove.load(std::memory_order_relaxed);
    if (now.rootMove == 0) return now;
    now.currentMove = board.moveText(now.rootMove, false);
    now.currentMoveNumber = search.currentMoveNumber.load(std::memory_order_relaxed);
    return now;
}

double searchDriver::secondsSince(steadyClock::time_point from) const {
    return std::chrono::duration<double>(steadyClock::now() - from).count();
}

void logSearch(const chessBoard &board, const searchResult &result, double used) {
    FILE *log = board.m_pLog;
    if (log == nullptr) return;
    const depthReport &r = result.report;
    if (result.depth > 0) {
        fprintf(log, "depth %u (%u selective), %lld positions, value %d\n", r.depth, r.selectiveDepth, result.nodes,
                r.value);
        for (const lineReport &line : r.lines) {
            fprintf(log, "[%6d ]", line.mateIn != 0 ? line.mateIn : line.centipawns);
            if (line.mateIn != 0) fprintf(log, " mate");
            for (const std::string &move : line.moves) fprintf(log, " %s", move.c_str());
            fputc('\n', log);
        }
    }
    if (result.budget.timed)
        fprintf(log, "time used %.3f s of %.3f s (at most %.3f s), clock %.3f s, depth %u\n", used,
                result.budget.target, result.budget.hard, result.clock.remaining, result.depth);
    else
        fprintf(log, "time used %.3f s, depth %u\n", used, result.depth);
    fflush(log);
}
