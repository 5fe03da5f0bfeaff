// Runs the engine binary the way a GUI or a user does: arguments, a working
// directory, a script on standard input through a pipe; collects standard
// output, standard error and the exit status.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chessboard.h"

namespace frontend {

// Square number of a name such as "e2".
inline int squareOf(const std::string &name) { return (name[0] - 'a') + (name[1] - '1') * 8; }

struct runResult {
    std::string out;
    std::string err;
    // Exit status, or -1 when the run was killed or did not exit.
    int status = -1;
    double seconds = 0;
    // The most memory the engine held at once, in KiB.
    long maxResidentKib = 0;
};

// The engine binary: MURTLEX_BIN, which test_paths.cpp points at the one
// the tests were built with unless the caller chose another.
inline std::string enginePath() {
    const char *path = getenv("MURTLEX_BIN");
    return path != nullptr ? path : "";
}

// In a forked child: run the engine in `cwd`; never returns.
[[noreturn]] inline void execInDirectory(const std::string &bin, const std::vector<std::string> &args,
                                         const std::filesystem::path &cwd) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // Started as a shell or a GUI starts it. An ignored signal stays ignored
    // across exec: SIGPIPE, which this harness ignores for itself, and
    // SIGINT, which a shell ignores in a job it runs in the background.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char *> argv{const_cast<char *>(bin.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
}

// Generous: the slowest run here is a self-play game at depth 1.
constexpr int RUN_TIMEOUT_MS = 60000;

inline runResult runEngine(const std::vector<std::string> &args, const std::string &input,
                           const std::filesystem::path &cwd) {
    const std::string bin = enginePath();
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe failed";
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execInDirectory(bin, args, cwd);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);

    runResult result;
    size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > RUN_TIMEOUT_MS) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "engine run timed out";
            break;
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        fds[0].fd = outOpen ? out[0] : -1;
        fds[1].fd = errOpen ? err[0] : -1;
        poll(fds, 3, 200);
        char buffer[4096];
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.out.append(buffer, static_cast<size_t>(n));
            else
                outOpen = false;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n > 0)
                result.err.append(buffer, static_cast<size_t>(n));
            else
                errOpen = false;
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    result.maxResidentKib = usage.ru_maxrss;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    return result;
}

// An engine process kept running while a test talks to it line by line.
// Its standard error goes to errorFile when one is named (a sanitizer's
// report), else where the test's goes.
class liveEngine {
public:
    liveEngine(const std::vector<std::string> &args, const std::filesystem::path &cwd,
               const std::filesystem::path &errorFile = {}) {
        const std::string bin = enginePath();
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe failed";
        childPid = fork();
        if (childPid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (!errorFile.empty()) {
                const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err < 0) _exit(127);
                dup2(err, 2);
                close(err);
            }
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            execInDirectory(bin, args, cwd);
        }
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~liveEngine() {
        if (toChild >= 0) close(toChild);
        close(fromChild);
        if (childPid > 0 && waitpid(childPid, nullptr, WNOHANG) == 0) {
            kill(childPid, SIGKILL);
            waitpid(childPid, nullptr, 0);
        }
    }
    liveEngine(const liveEngine &) = delete;
    liveEngine &operator=(const liveEngine &) = delete;

    void send(const std::string &text) {
        ASSERT_EQ(write(toChild, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads until `text` appears after the end of the last text waited
    // for; false on timeout or end of output. Not "ends with": an engine
    // that goes on writing (analysis, thinking lines) may put more behind
    // the text in the same read.
    bool waitFor(const std::string &text) {
        size_t found = std::string::npos;
        const bool seen = waitUntil([&](const std::string &out) {
            found = out.find(text, waitedUpTo);
            return found != std::string::npos;
        });
        if (seen) waitedUpTo = found + text.size();
        return seen;
    }
    // Reads until done(output so far) holds; false on timeout or end of
    // output.
    template <typename Predicate>
    bool waitUntil(Predicate &&done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_TIMEOUT_MS);
        while (!done(received)) {
            pollfd fd{fromChild, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&fd, 1, 200) < 0) return false;
            if (fd.revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                const ssize_t n = read(fromChild, buffer, sizeof buffer);
                if (n <= 0) return false;
                received.append(buffer, static_cast<size_t>(n));
            }
        }
        return true;
    }
    // Reads what the engine has written so far, without waiting for more.
    void readAvailable() {
        for (;;) {
            pollfd fd{fromChild, POLLIN, 0};
            if (poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP))) return;
            char buffer[4096];
            const ssize_t n = read(fromChild, buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    void sendSignal(int sig) { kill(childPid, sig); }
    // Closes the input: the engine reads the end of it.
    void closeInput() {
        if (toChild >= 0) close(toChild);
        toChild = -1;
    }
    // Closes the input and waits for the end. The wait status.
    int finish() {
        closeInput();
        int status = 0;
        waitpid(childPid, &status, 0);
        childPid = -1;
        return status;
    }
    const std::string &output() const { return received; }

private:
    pid_t childPid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string received;
    // Where the text last waited for ended in received.
    size_t waitedUpTo = 0;
};

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t countOf(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A move in coordinate notation: e2e4, or e7e8q for a promotion.
inline bool isMoveText(const std::string &text) {
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    return (text.size() == 4 || (text.size() == 5 && text[4] == 'q')) && file(text[0]) && rank(text[1]) &&
           file(text[2]) && rank(text[3]);
}

// The engine's moves in its output: the X of every line "move X".
inline std::vector<std::string> engineMovesIn(const std::string &out) {
    std::vector<std::string> moves;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("move ", 0) == 0) moves.push_back(line.substr(5));
    return moves;
}

// When text starts with an engine's move line, "move e2e4" and an empty
// line, returns the move and the length of those lines; else "" and 0.
inline std::string leadingMove(const std::string &text, size_t &length) {
    length = 0;
    const std::string MOVE = "move ";
    const size_t end = text.find("\n\n");
    if (text.rfind(MOVE, 0) != 0 || end == std::string::npos) return "";
    const std::string move = text.substr(MOVE.size(), end - MOVE.size());
    if (!isMoveText(move)) return "";
    length = end + 2;
    return move;
}

// The text every run starts with.
inline const std::string NOTICE = "Version 0.42b. Speaks the xboard protocol; free to use, change and share.\n";
inline const std::string OPTION_LINES = "-i         - interactive mode (console)\n"
                                        "-l         - log incoming protocol to log.txt\n"
                                        "-a         - have it automatically play itself\n"
                                        "-d <depth> - set the engine to search to <depth> ply\n"
                                        "-h         - this help screen\n";
inline const std::string BANNER = "\nMurtlex; a lousy chess engine.\n" + NOTICE +
                                  "\nrestart engine with one one these switches:\n\n" + OPTION_LINES +
                                  "\ntype 'quit' to exit\n";

// The banner's title, which no output of --cecp or --uci holds.
inline const std::string TITLE_LINE = "Murtlex; a lousy chess engine.\n";

inline std::string usageText(const std::string &program) {
    return "\nMurtlex; a lousy chess engine.\n" + NOTICE + "\n" + program + " [-liadh]\n" + OPTION_LINES + "\n";
}

// The board diagram of eight ranks given from rank 8 down, as "rnbqkbnr".
inline std::string diagram(const std::vector<std::string> &ranks) {
    std::string text = "   a b c d e f g h\n  #-|-|-|-|-|-|-|-#\n";
    for (int r = 0; r < 8; ++r) {
        const int rank = 8 - r;
        text += std::to_string(rank) + " |";
        for (int f = 0; f < 8; ++f) {
            text += ranks[static_cast<size_t>(r)][static_cast<size_t>(f)];
            if (f < 7) text += ' ';
        }
        text += "| " + std::to_string(rank) + "\n";
    }
    return text + "  #-|-|-|-|-|-|-|-#\n   a b c d e f g h\n\n";
}

inline const std::vector<std::string> START_RANKS = {"rnbqkbnr", "pppppppp", "........", "........",
                                                     "........", "........", "PPPPPPPP", "RNBQKBNR"};

// Moves of a game, one line each, played in force mode (either protocol).
inline std::string forced(const std::vector<std::string> &moves) {
    std::string script = "force\n";
    for (const std::string &m : moves) script += m + "\n";
    return script;
}

inline const std::vector<std::string> FOOLS_MATE = {"f2f3", "e7e5", "g2g4", "d8h4"};
inline const std::vector<std::string> SCHOLARS_MATE = {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"};
// A known short game that ends with Black stalemated.
inline const std::vector<std::string> STALEMATE_GAME = {"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4",
                                                        "a6h6", "a5c7", "f7f6", "c7d7", "e8f7", "d7b7", "d8d3",
                                                        "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"};

// A fresh working directory for one run, removed afterwards.
class engineRun : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        char pattern[] = "/tmp/murtlex-frontend-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    runResult run(const std::vector<std::string> &args, const std::string &input) {
        return runEngine(args, input, dir);
    }
    std::string log() const { return readFile(dir / "log.txt"); }

    // Output after the banner, which the default mode, the console and
    // self-play start with.
    static std::string afterBanner(const runResult &r) {
        EXPECT_EQ(r.out.substr(0, BANNER.size()), BANNER);
        return r.out.size() >= BANNER.size() ? r.out.substr(BANNER.size()) : "";
    }
    // Output of a run in --cecp or --uci, which a GUI reads from the first
    // line on: no banner anywhere in it.
    static std::string quietStart(const runResult &r) {
        EXPECT_EQ(r.out.find(TITLE_LINE), std::string::npos) << r.out;
        return r.out;
    }
};

} // namespace frontend
