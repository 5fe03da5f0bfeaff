#include "inputsource.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

class polledInput : public inputSource {
public:
    explicit polledInput(int fd) : inputFd(fd) {}

    // An interrupted read is retried; an error ends the input.
    size_t read(char *buffer, size_t size) override {
        for (;;) {
            const ssize_t n = ::read(inputFd, buffer, size);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) return 0;
        }
    }

    // POLLHUP and POLLERR count: the read then reports the end at once.
    bool ready() override {
        pollfd descriptor{inputFd, POLLIN, 0};
        return poll(&descriptor, 1, 0) > 0;
    }

private:
    int inputFd;
};

} // namespace

std::unique_ptr<inputSource> openPolledInput(int fd) { return std::make_unique<polledInput>(fd); }

std::unique_ptr<inputSource> openInput(int fd) { return openPolledInput(fd); }
