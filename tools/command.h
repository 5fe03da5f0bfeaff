// The developer tool's sub-commands. Each command file registers itself
// with a static toolCommandRegistrar.
#pragma once

#include <string>

struct toolCommand {
    const char *name;
    const char *usage;                 // arguments, for the help text
    int (*run)(int argc, char **argv); // argv[0] is the command name
};

void registerToolCommand(const toolCommand &command);

struct toolCommandRegistrar {
    explicit toolCommandRegistrar(const toolCommand &command) { registerToolCommand(command); }
};

// Shared argument helpers.
bool parseIntArg(const char *text, int low, int high, int &value);

// The parameters the options before the command set for every search a
// command runs (--mate: the mate-aware valuation).
struct searchParameters;
const searchParameters &toolSearchParameters();
