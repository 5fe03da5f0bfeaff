// The command line: banner, usage text and option letters.
#pragma once

#include <string>

// Settings of one run, fixed once the options are read.
struct runSettings {
    bool protocolMode = true;
    bool selfPlay = false;
    int startDepth = 4;
    // --cecp: the full protocol in place of the default one.
    bool cecp = false;
    // --uci: the Universal Chess Interface from the first line on.
    bool uci = false;
    // --book FILE: the opening book of the CECP and UCI modes, in use.
    std::string bookFile;
    // --elo N: a strength level from the start (0: none).
    int elo = 0;

    // --cecp and --uci start without the banner: a GUI reads every line
    // from the first one on as the protocol's.
    bool startsQuietly() const { return protocolMode && !selfPlay && (cecp || uci); }
};

// The text the default mode, the console and self-play start with, and the
// runs that end in their options.
void printBanner();

// The usage text, naming the program as it was invoked.
void printUsage(const char *programName);

// Reads the option groups after argv[0] into settings. Returns KEEP_GOING
// to go on, or the exit status after -h, --help or a bad argument (the
// banner and the usage or help printed).
int readOptions(int argc, char **argv, runSettings &settings);
