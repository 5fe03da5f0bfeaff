#include "searchthread.h"

searchThread::~searchThread() {
    if (!thread.joinable()) return;
    driver.stop(stopKind::ABANDON);
    thread.join();
}

bool searchThread::start(const searchLimits &limits) {
    if (thread.joinable()) return false;
    done = false;
    reports.clear();
    // 1. Everything stop, arm and progress need is set before the thread
    //    starts; a stop asked before the first depth is kept.
    driver.clearStop();
    const auto post = [this](const depthReport &report) {
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(report);
        changed.notify_all();
    };
    if (!driver.begin(limits, post)) return false;
    // 2. The search; its end is posted like a report.
    thread = std::thread([this] {
        searchResult found = driver.deepen();
        std::lock_guard<std::mutex> hold(lock);
        result = std::move(found);
        done = true;
        changed.notify_all();
    });
    return true;
}

void searchThread::deliver(const depthListener &onDepth) {
    // Handed on without the lock: onDepth may stop or arm the search.
    std::unique_lock<std::mutex> hold(lock);
    while (!reports.empty()) {
        const depthReport report = std::move(reports.front());
        reports.pop_front();
        hold.unlock();
        if (onDepth) onDepth(report);
        hold.lock();
    }
}

bool searchThread::waitFor(std::chrono::microseconds wait, const depthListener &onDepth) {
    if (!thread.joinable()) return false;
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, wait, [this] { return done || !reports.empty(); });
    }
    deliver(onDepth);
    std::lock_guard<std::mutex> hold(lock);
    return !done;
}

searchResult searchThread::finish(const depthListener &onDepth) {
    searchResult found;
    found.end = searchEnd::ABANDONED;
    if (!thread.joinable()) return found;
    thread.join();
    deliver(onDepth);
    std::lock_guard<std::mutex> hold(lock);
    return result;
}
