// murtlex-tool: developer commands (perft, divide, and others registered
// by their own files).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command.h"

namespace {
std::vector<toolCommand> &commands() {
    static std::vector<toolCommand> list;
    return list;
}

int usage() {
    fprintf(stderr, "usage: murtlex-tool COMMAND ARGS\ncommands:\n");
    for (const toolCommand &c : commands()) fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 2;
}
} // namespace

void registerToolCommand(const toolCommand &command) { commands().push_back(command); }

bool parseIntArg(const char *text, int low, int high, int &value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    for (const toolCommand &c : commands())
        if (strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
    fprintf(stderr, "murtlex-tool: unknown command '%s'\n", argv[1]);
    return usage();
}
