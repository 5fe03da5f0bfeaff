// The CECP loop's fuzz target body, shared by the libFuzzer binary
// (fuzz_cecp.cpp) and the unit test that replays the seed corpus and every
// past finding (tests/unit/games/fuzz_corpus_test.cpp).
//
// The session runs as the binary runs it: cecpSession::run on its input
// and standard output, here two pipes. The input arrives in pieces, cut at
// each PIECE_MARK byte: the first piece is there at the start; each next
// one arrives when the engine has written a line since the last piece (a
// thinking line: the piece lands in the middle of a search), when the
// engine waits for input, or after PIECE_WAIT; after the last piece the
// input ends. No search goes deeper than CECP_FUZZ_DEPTH, so a run stays
// short whatever depth or clock the input asks for.
//
// Checked besides crashes and sanitizer reports: the board's bookkeeping
// after the run, every pong answering a ping line of the input, in order,
// a quit only for a quit line, and the output ending with a whole line.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "cecp.h"
#include "fuzz_targets.h"

namespace fuzzing {

// The byte that cuts the input into pieces (never sent to the engine).
constexpr char PIECE_MARK = '\x01';
// How long a piece waits at most for the engine to write or to wait.
constexpr auto PIECE_WAIT = std::chrono::milliseconds(20);
// How often the feeder looks at the engine, and the CPU time below which a
// look counts as waiting for input.
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(1);
constexpr long long WAITING_CPU_NANOSECONDS = 100000;
// Deep enough that a search polls its input a few times.
constexpr unsigned CECP_FUZZ_DEPTH = 3;

inline std::vector<std::string> piecesOf(const uint8_t *data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == static_cast<uint8_t>(PIECE_MARK))
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

// The lines of a text, as the engine reads them: up to a NUL byte, blanks
// at both ends dropped.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        line = line.substr(0, line.find('\0'));
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        lines.push_back(first == std::string::npos ? "" : line.substr(first, last + 1 - first));
    }
    return lines;
}

// The arguments of the input's ping lines, in order.
inline std::vector<std::string> pingArguments(const std::vector<std::string> &lines) {
    std::vector<std::string> arguments;
    for (const std::string &line : lines)
        if (line.compare(0, 5, "ping ") == 0) arguments.push_back(line.substr(line.find_first_not_of(" \t", 5)));
    return arguments;
}

// A reply line may be cut to the engine's send buffer: only a pong this
// long may answer a longer ping.
constexpr size_t LONGEST_WHOLE_PONG = 1000;

// Whether every pong of the output answers a ping, in the order of the
// pings (a ping may go unanswered, e.g. in edit mode). Returns the output
// line of the first that does not, or -1.
inline int strayPong(const std::string &output, const std::vector<std::string> &pings) {
    size_t next = 0;
    int lineNumber = 0;
    for (const std::string &line : linesOf(output)) {
        ++lineNumber;
        if (line.compare(0, 5, "pong ") != 0) continue;
        const std::string answer = line.substr(5);
        auto answers = [&](const std::string &ping) {
            return ping == answer ||
                   (answer.size() >= LONGEST_WHOLE_PONG && ping.compare(0, answer.size(), answer) == 0);
        };
        while (next < pings.size() && !answers(pings[next])) ++next;
        if (next == pings.size()) return lineNumber;
        ++next;
    }
    return -1;
}

inline long long cpuNanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return; // the session has gone
        done += static_cast<size_t>(n);
    }
}

inline int fuzzCecp(const uint8_t *data, size_t size) {
    const std::vector<std::string> pieces = piecesOf(data, size);
    std::string input;
    for (const std::string &piece : pieces) input += piece;
    // A piece written after the session has quit must not kill the process.
    signal(SIGPIPE, SIG_IGN);

    // 1. The session reads a pipe; standard output becomes one for the run.
    int in[2];
    int out[2];
    if (pipe(in) != 0) return 0;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return 0;
    }
    fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);

    // 2. The output is read as it comes; its lines pace the input.
    std::string output;
    std::atomic<long> linesWritten{0};
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == '\n') ++linesWritten;
            output.append(buffer, static_cast<size_t>(n));
        }
    });
    std::atomic<bool> sessionOver{false};
    clockid_t engineClock{};
    pthread_getcpuclockid(pthread_self(), &engineClock);
    std::thread feeder([&] {
        for (size_t i = 0; i < pieces.size() && !sessionOver; ++i) {
            const long seen = linesWritten;
            const auto deadline = std::chrono::steady_clock::now() + PIECE_WAIT;
            long long cpu = cpuNanoseconds(engineClock);
            while (i > 0 && !sessionOver && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(LOOK_INTERVAL);
                if (linesWritten != seen) break;
                int unread = 0;
                ioctl(in[1], FIONREAD, &unread);
                const long long now = cpuNanoseconds(engineClock);
                if (unread == 0 && now - cpu < WAITING_CPU_NANOSECONDS) break;
                cpu = now;
            }
            writeAll(in[1], pieces[i]);
        }
        close(in[1]);
    });

    // 3. The session, as the binary runs it, its searches kept shallow.
    logFile = fopen("/dev/null", "w");
    int status;
    {
        cecpSession session(in[0], START_DEPTH);
        session.capSearchDepth(CECP_FUZZ_DEPTH);
        status = session.run();
        // 5. What must hold after any session: the board intact.
        checkBoard(session.playedBoard());
    }
    sessionOver = true;
    feeder.join();

    // 4. The process's own output back; the reader sees the end.
    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    close(in[0]);
    reader.join();
    close(out[0]);

    // 6. And the output.
    const std::vector<std::string> lines = linesOf(input);
    if (const int line = strayPong(output, pingArguments(lines)); line >= 0)
        onBrokenBoard("pong that answers no earlier ping, output line", line);
    const auto isQuit = [](const std::string &line) { return line.substr(0, line.find_first_of(" \t")) == "quit"; };
    if (status == 0 && std::none_of(lines.begin(), lines.end(), isQuit))
        onBrokenBoard("quit without a quit line, status", status);
    if (!output.empty() && output.back() != '\n') onBrokenBoard("output ends inside a line of length", 0);
    return 0;
}

} // namespace fuzzing
