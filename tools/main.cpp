// murtlex-tool: developer commands (perft, divide, and others registered
// by their own files). Options before the command set the search's cache
// for comparing: --cache off|ENTRIES and --threads N; and --mate, the
// mate-aware valuation, for the commands that search.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../search/searchcache.h"
#include "../search/searchparameters.h"
#include "command.h"

namespace {
searchParameters parameters;

std::vector<toolCommand> &commands() {
    static std::vector<toolCommand> list;
    return list;
}

int usage() {
    fprintf(stderr, "usage: murtlex-tool [--cache off|ENTRIES] [--threads N] [--mate] COMMAND ARGS\ncommands:\n");
    for (const toolCommand &c : commands()) fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 2;
}
} // namespace

void registerToolCommand(const toolCommand &command) { commands().push_back(command); }

const searchParameters &toolSearchParameters() { return parameters; }

bool parseIntArg(const char *text, int low, int high, int &value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

constexpr int MAX_TOOL_THREADS = 64;

// Takes the search options at the front of the arguments; false on a bad one.
bool takeSearchOptions(int &argc, char **&argv) {
    searchCacheSettings settings;
    while (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-') {
        if (strcmp(argv[1], "--mate") == 0) {
            parameters.scoring = valuation::mateAware;
            --argc;
            ++argv;
            continue;
        }
        int value = 0;
        if (strcmp(argv[1], "--cache") == 0 && strcmp(argv[2], "off") == 0)
            settings.enabled = false;
        else if (strcmp(argv[1], "--cache") == 0 && parseIntArg(argv[2], 1, INT32_MAX, value))
            settings.entries = static_cast<size_t>(value);
        else if (strcmp(argv[1], "--threads") == 0 && parseIntArg(argv[2], 1, MAX_TOOL_THREADS, value))
            settings.threads = static_cast<unsigned>(value);
        else
            return false;
        argc -= 2;
        argv += 2;
    }
    setSearchCacheSettings(settings);
    return true;
}

int main(int argc, char **argv) {
    if (!takeSearchOptions(argc, argv) || argc < 2) return usage();
    for (const toolCommand &c : commands())
        if (strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
    fprintf(stderr, "murtlex-tool: unknown command '%s'\n", argv[1]);
    return usage();
}
