// murtlex-tool: developer commands (perft, divide, and others registered
// by their own files). Options before the command set the search's cache
// for comparing: --cache off|ENTRIES, --last-ply ENTRIES (a last-ply
// table, none by default) and --threads N; --mate, the mate-aware
// valuation, for the commands that search; and --cache-stats, the last
// search's use of the tables on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command.h"
#include "searchcache.h"
#include "searchparameters.h"

namespace {
searchParameters parameters;

std::vector<toolCommand> &commands() {
    static std::vector<toolCommand> list;
    return list;
}

// The last search's use of the tables, on standard error.
bool showCacheStats = false;
void printCacheStats() {
    const searchCacheStats &s = theSearchCache().lastSearch();
    fprintf(stderr, "cache: %llu probes, %llu hits, %llu lines rebuilt; last ply: %llu probes, %llu hits\n",
            static_cast<unsigned long long>(s.probes), static_cast<unsigned long long>(s.hits),
            static_cast<unsigned long long>(s.rebuilt), static_cast<unsigned long long>(s.lastPlyProbes),
            static_cast<unsigned long long>(s.lastPlyHits));
}

int usage() {
    fprintf(stderr, "usage: murtlex-tool [--cache off|ENTRIES] [--last-ply ENTRIES] [--threads N] [--mate] "
                    "[--cache-stats] COMMAND ARGS\ncommands:\n");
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
        // Flags without a value.
        const bool mate = strcmp(argv[1], "--mate") == 0;
        const bool stats = strcmp(argv[1], "--cache-stats") == 0;
        if (mate || stats) {
            if (mate) parameters.scoring = valuation::mateAware;
            if (stats) showCacheStats = true;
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
        else if (strcmp(argv[1], "--last-ply") == 0 && parseIntArg(argv[2], 1, INT32_MAX, value))
            settings.lastPlyEntries = static_cast<size_t>(value);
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
    for (const toolCommand &c : commands()) {
        if (strcmp(c.name, argv[1]) != 0) continue;
        const int status = c.run(argc - 1, argv + 1);
        if (showCacheStats) printCacheStats();
        return status;
    }
    fprintf(stderr, "murtlex-tool: unknown command '%s'\n", argv[1]);
    return usage();
}
