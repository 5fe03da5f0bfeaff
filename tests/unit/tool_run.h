// murtlex-tool run as a user runs it from a shell: MURTLEX_TOOL with the
// arguments given (quoted by the caller), its exit status and its output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct toolRun {
    int status;
    std::string out;
};

// withErrors: standard error joins the output; else it is dropped.
inline toolRun runTool(const std::string &args, bool withErrors = false) {
    const char *tool = getenv("MURTLEX_TOOL");
    if (!tool) return {-1, "MURTLEX_TOOL is not set"};
    const std::string command = std::string(tool) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
