// How the game search is told to stop: one token that the driver owns and
// every search thread reads, and the limits the main thread checks itself.
//
// The token holds the kind asked for (the first stands): move now (the best
// move so far stands) or abandon (no move). Asking raises its halt, which
// every thread of the search reads about every millisecond and unwinds on;
// halt alone (release) ends the helpers once the main thread is done,
// leaving the kind as it was.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

enum class stopKind : uint8_t {
    NONE,
    MOVE_NOW, // the best move found so far stands
    ABANDON   // the search is void: no move
};

class stopToken {
public:
    // From any thread; the first kind asked stands.
    void request(stopKind kind) {
        stopKind none = stopKind::NONE;
        asked.compare_exchange_strong(none, kind);
        halt.store(true);
    }
    // The helpers stop; nothing is asked.
    void release() { halt.store(true); }
    // Before a search: a halt left by the helpers' release is lifted, one
    // with a kind asked stays (a stop asked before the search started).
    void resume() {
        halt.store(false);
        if (asked.load() != stopKind::NONE) halt.store(true);
    }
    // Forgets any stop, before a search starts.
    void clear() {
        asked.store(stopKind::NONE);
        halt.store(false);
    }
    stopKind kind() const { return asked.load(); }
    bool halted() const { return halt.load(std::memory_order_relaxed); }

private:
    std::atomic<stopKind> asked{stopKind::NONE};
    std::atomic<bool> halt{false};
};

// What ends a search besides the token, checked by its main thread from
// the second depth on: the hard limit of the clock and a cap on the
// positions made. Either ends it as a move now.
struct searchDeadline {
    using clock = std::chrono::steady_clock;
    static constexpr clock::rep NONE = INT64_MAX;
    // The hard limit, in the steady clock's ticks since its epoch; NONE
    // (untimed, or the held budget of a ponder). Set from any thread (the
    // ponder hit).
    std::atomic<clock::rep> hardTicks{NONE};
    // Positions made by all threads; 0: no cap.
    long long maxNodes = 0;

    void setHard(clock::time_point at) { hardTicks.store(at.time_since_epoch().count(), std::memory_order_relaxed); }
    bool passed() const {
        const clock::rep hard = hardTicks.load(std::memory_order_relaxed);
        return hard != NONE && clock::now().time_since_epoch().count() >= hard;
    }
};
