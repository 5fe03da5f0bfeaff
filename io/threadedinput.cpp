// The reader-thread input source (inputsource.h).
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "inputsource.h"
#include "platform.h"

namespace {

// Input read ahead of the engine, at most this much: a client that sends
// without end then waits on its pipe as it would with a polling engine.
constexpr size_t READ_AHEAD = 64 * 1024;
constexpr size_t CHUNK_SIZE = 4096;

// What the reader thread and the engine share. The thread keeps it alive:
// it may still wait in a read when the engine has let its source go.
struct sharedInput {
    std::mutex lock;
    std::condition_variable changed;
    std::string received;
    bool ended = false;
};

void readUntilEnd(int fd, const std::shared_ptr<sharedInput> &shared) {
    char chunk[CHUNK_SIZE];
    for (;;) {
        // 1. Wait for room, then read without holding the lock.
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->changed.wait(hold, [&] { return shared->received.size() < READ_AHEAD; });
        }
        const long n = readInput(fd, chunk, sizeof chunk);
        // 2. Hand on what came, or the end.
        std::lock_guard<std::mutex> hold(shared->lock);
        if (n <= 0) {
            shared->ended = true;
            shared->changed.notify_all();
            return;
        }
        shared->received.append(chunk, static_cast<size_t>(n));
        shared->changed.notify_all();
    }
}

class threadedInput : public inputSource {
public:
    explicit threadedInput(int fd) : shared(std::make_shared<sharedInput>()) {
        // Detached: a thread waiting in a read cannot be stopped or joined;
        // at the end of the process it simply ends with it.
        std::thread(readUntilEnd, fd, shared).detach();
    }

    size_t read(char *buffer, size_t size) override {
        std::unique_lock<std::mutex> hold(shared->lock);
        shared->changed.wait(hold, [&] { return !shared->received.empty() || shared->ended; });
        const size_t n = std::min(size, shared->received.size());
        memcpy(buffer, shared->received.data(), n);
        shared->received.erase(0, n);
        shared->changed.notify_all();
        return n;
    }

    bool ready() override {
        std::lock_guard<std::mutex> hold(shared->lock);
        return !shared->received.empty() || shared->ended;
    }

private:
    std::shared_ptr<sharedInput> shared;
};

} // namespace

std::unique_ptr<inputSource> openThreadedInput(int fd) { return std::make_unique<threadedInput>(fd); }
