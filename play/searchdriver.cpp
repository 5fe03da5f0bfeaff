#include "searchdriver.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "gamekey.h"
#include "matescore.h"

namespace {

// Root moves this close to the best (centipawns) make a choice hard.
constexpr int CLOSE_MOVES_CENTIPAWNS = 50;
// How often a level's wait for its time looks at the stop.
constexpr int WAIT_STEP_MILLISECONDS = 1;
// Beyond every value a root move may have, either way.
constexpr int VALUE_BEYOND_ALL = 1 << 30;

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
    return limits.clock.timed() || limits.infinite ? MAX_DEPTH : defaultDepth;
}

searchDriver::searchDriver(chessBoard &searched) : board(searched), search(table) { search.setStop(&token, &deadline); }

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
    // 0. Never inside a running search: its board and stop token are busy.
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
    instability.clear();
    // 2. The deadline the search checks itself; the token halts it only
    //    when a stop was asked (one asked before the search stands).
    deadline.maxNodes = limits.maxNodes;
    setDeadline();
    token.resume();
    // 3. The root, its phase for the chances shown, the options of the
    //    valuation, the root moves asked for. The depth reports replay
    //    their lines from the root's own copy: the search thread never
    //    reads the caller's board.
    search.setRoot(board, limits.history);
    rootFen = board.getFen();
    {
        searchPosition root;
        root.load(board);
        rootPhase = gamePhase(root);
        rootWhiteToMove = (static_cast<unsigned>(board.m_nTurn) & 1u) == 0;
        rootKey = gameKeyOf(board, rootWhiteToMove);
    }
    search.seed(limits.seed != 0 ? limits.seed : static_cast<unsigned>(time(nullptr)));
    options = gameSearchOptions{};
    options.exact = limits.exact;
    options.lines = limits.lines;
    // A strength level: its horizon, its noise, every root move valued.
    level = levelParameters{};
    if (limits.levelElo != 0 && !limits.exact) {
        level = levelFor(limits.levelElo);
        maxDepth = std::min(maxDepth, level.maxDepth);
        options.noise = level.noise;
        options.noiseSeed = limits.levelSeed;
        options.valueAll = true;
    }
    for (const chessMove move : search.rootMoves())
        if (std::find(limits.rootMoves.begin(), limits.rootMoves.end(), board.moveText(move, false)) !=
            limits.rootMoves.end())
            options.rootMoves.add(moveSrc(move), moveDst(move));
    int allowed = 0;
    for (const chessMove move : search.rootMoves()) allowed += options.rootMoves.allows(move) ? 1 : 0;
    if (allowed == 0) {
        // None of the moves asked for is legal: all of them.
        options.rootMoves.clear();
        allowed = static_cast<int>(search.rootMoves().size());
    }
    rootMoveCount.store(allowed);
    depthRunning.store(0);
    depthCompleted.store(0);
    return true;
}

void searchDriver::setDeadline() {
    deadline.hardTicks.store(searchDeadline::NONE);
    if (!isArmed.load() || !budget.timed) return;
    const std::chrono::duration<double> stopAt(budget.stopAt());
    deadline.setHard(limits.start + std::chrono::duration_cast<steadyClock::duration>(stopAt));
}

searchResult searchDriver::deepen() {
    searchResult result;
    if (search.rootMoves().empty()) {
        result.noMove = true;
        result.depth = 1;
    }
    // The helpers, beside the search to its depth.
    // A level searches on one thread: its choices are the seed's alone.
    if (limits.threads > 1 && !limits.exact && level.elo == 0 && !result.noMove)
        search.startHelpers(limits.threads - 1, options, maxDepth);
    for (unsigned depth = 1; depth <= maxDepth && !result.noMove; ++depth) {
        // 1. Start no depth past the budget or the node cap.
        if (depth > 1) {
            if (isArmed.load() && budget.timed && secondsSince(limits.start) >= instability.latestStart(budget)) break;
            if (limits.maxNodes > 0 && search.nodes() >= limits.maxNodes) break;
            if (level.elo != 0 && search.nodes() >= level.maxNodes) break;
        }
        // 2. Search it; depth 1 always completes (the search looks at no
        //    stop there).
        depthRunning.store(depth);
        const gameDepthResult found = search.searchDepth(depth, options);
        if (!found.complete) {
            // Stopped part way: a move it proved better than the last
            // depth's stands; without a move, the search was abandoned.
            const bool abandoned = token.kind() == stopKind::ABANDON;
            result.end = abandoned ? searchEnd::ABANDONED : searchEnd::MOVE_NOW;
            if (!abandoned && level.elo == 0 && found.hasMove && found.move != result.move) {
                result.move = found.move;
                result.report = reportOf(found);
                result.report.partial = true;
                if (listener) listener(result.report);
            }
            break;
        }
        // 3. A completed depth: keep its move and report it.
        instability.depthCompleted(depth > 1 && found.move != result.move);
        depthCompleted.store(depth);
        result.depth = depth;
        result.move = found.move;
        result.report = reportOf(found);
        if (listener) listener(result.report);
        if (level.elo != 0) lastLevelDepth = found;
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
    // 5. The helpers stop; a level chooses its move and takes its time.
    search.stopHelpers();
    if (level.elo != 0 && !result.noMove && result.end != searchEnd::ABANDONED && !lastLevelDepth.allLines.empty())
        chooseLevelMove(result, lastLevelDepth);
    lastLevelDepth = gameDepthResult{};
    // 6. What the move cost, and the driver free for the next search.
    result.nodes = search.nodes();
    {
        std::lock_guard<std::mutex> hold(statusLock);
        result.seconds = secondsSince(limits.start);
        result.secondsOnClock = isArmed.load() ? std::max(0.0, secondsSince(armedAt)) : result.seconds;
        result.budget = budget;
        result.clock = clock;
    }
    listener = nullptr;
    isRunning.store(false);
    return result;
}

void searchDriver::chooseLevelMove(searchResult &result, const gameDepthResult &last) {
    // 1. Every root move with its value, what it does at once, and whether
    //    it takes back.
    const std::vector<rootThreat> threats = search.rootThreats();
    std::vector<levelCandidate> candidates;
    int best = -VALUE_BEYOND_ALL;
    for (const gameLine &line : last.allLines) {
        if (line.moves.empty()) continue;
        levelCandidate c;
        c.move = line.moves.front();
        c.value = line.value;
        for (const rootThreat &t : threats)
            if (t.move == c.move) {
                c.mates = t.mates;
                c.allowsMate = t.allowsMate;
            }
        c.recaptures =
            limits.recaptureSquare >= 0 && moveDst(c.move) == limits.recaptureSquare && (c.move & MOVE_CASTLE) == 0;
        best = std::max(best, c.value);
        candidates.push_back(c);
    }
    if (candidates.empty()) return;
    // 2. The level's choice, the same for the same root in the same game.
    const size_t chosen = ::chooseLevelMove(candidates, level, levelDraw(limits.levelSeed, rootKey));
    const gameLine *line = nullptr;
    for (const gameLine &l : last.allLines)
        if (!l.moves.empty() && l.moves.front() == candidates[chosen].move) line = &l;
    if (line != nullptr && line->moves.front() != result.move) {
        gameDepthResult shown = last;
        shown.move = line->moves.front();
        shown.value = line->value;
        shown.lines.assign(1, *line);
        result.move = shown.move;
        result.report = reportOf(shown);
        if (listener) listener(result.report);
    }
    // 3. Its time: the harder the choice, the more of the move's share.
    int close = 0;
    for (const levelCandidate &c : candidates) close += best - c.value <= CLOSE_MOVES_CENTIPAWNS ? 1 : 0;
    waitLikeAPerson(static_cast<int>(candidates.size()), close);
}

void searchDriver::waitLikeAPerson(int legalMoves, int closeMoves) {
    // Only a move on the clock waits; a stop, a move now or a ponder not
    // hit ends the wait at once.
    if (!isArmed.load() || !budget.timed) return;
    const double until = levelThinkSeconds(budget, legalMoves, closeMoves);
    while (!token.halted() && secondsSince(limits.start) < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MILLISECONDS));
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
    report.phase = rootPhase;
    report.whiteToMove = rootWhiteToMove;
    // The lines, replayed by the full rules from the root.
    for (const gameLine &line : found.lines) {
        std::vector<int> scores(line.moves.size(), line.centipawns);
        lineReport shown =
            replayer.replay(rootFen, line.moves.data(), scores.data(), static_cast<unsigned>(line.moves.size()));
        if (shown.moves.empty()) continue;
        shown.centipawns = line.centipawns;
        shown.mateIn = mateOf(line, shown);
        report.lines.push_back(std::move(shown));
    }
    return report;
}

wdlChances lineChances(const lineReport &line, int phase, bool whiteToMove) {
    constexpr int CERTAIN = 1000;
    if (line.mateIn > 0) return {CERTAIN, 0, 0};
    if (line.mateIn < 0) return {0, 0, CERTAIN};
    // The model counts from White's side.
    const wdlChances white = wdlOf(whiteToMove ? line.centipawns : -line.centipawns, phase);
    return whiteToMove ? white : wdlChances{white.loss, white.draw, white.win};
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
    setDeadline();
}

searchProgress searchDriver::progress() const {
    std::lock_guard<std::mutex> hold(statusLock);
    searchProgress now;
    now.nodes = search.publishedNodes();
    now.completedDepth = depthCompleted.load();
    now.depth = depthRunning.load();
    now.rootMoves = rootMoveCount.load();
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
