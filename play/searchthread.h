// A session's search on a thread of its own, so that the session's thread
// keeps reading input while the engine thinks: the search never calls the
// protocol. The session starts it, stops or arms it through the driver from
// its own thread, and takes the depth reports there, in order, as it waits.
//
//     searchThread thread(board);
//     thread.start(limits);
//     while (thread.waitFor(POLL_INTERVAL, print)) { ... read input, thread.driver.stop(...) ... }
//     const searchResult result = thread.finish();
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "searchdriver.h"

class searchThread {
public:
    explicit searchThread(chessBoard &board) : driver(board) {}
    ~searchThread();
    searchThread(const searchThread &) = delete;
    searchThread &operator=(const searchThread &) = delete;

    // Starts a search of these limits on the board's position (its turn
    // set); false, and nothing starts, while one runs.
    bool start(const searchLimits &limits);
    // Waits at most `wait` for a depth report or the search's end; hands
    // the reports that came to onDepth, in order, on this thread. True
    // while the search runs.
    bool waitFor(std::chrono::microseconds wait, const depthListener &onDepth);
    // Waits for the search's end (reports to onDepth) and gives its result.
    searchResult finish(const depthListener &onDepth);
    bool running() const { return thread.joinable(); }

    // The search's own: stop, arm, progress, the table and its settings.
    searchDriver driver;

private:
    void deliver(const depthListener &onDepth);

    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<depthReport> reports;
    bool done = false;
    searchResult result;
};
