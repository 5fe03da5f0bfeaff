#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input.h"
#include "strengthlevel.h"
#include "version.h"

namespace {

constexpr int EXIT_HELP = 0;
constexpr int EXIT_BAD_ARGUMENT = 1;
constexpr const char DEFAULT_PROGRAM_NAME[] = "murtlex";
constexpr const char CECP_OPTION[] = "--cecp";
constexpr const char UCI_OPTION[] = "--uci";
constexpr const char HELP_OPTION[] = "--help";
constexpr const char BOOK_OPTION[] = "--book";
constexpr const char ELO_OPTION[] = "--elo";

constexpr const char TITLE[] = "Murtlex; a lousy chess engine.";
constexpr const char NOTICE[] =
    "Version " MURTLEX_VERSION ". Speaks the xboard protocol; free to use, change and share.";
constexpr const char *OPTION_LINES[] = {
    "-i         - interactive mode (console)",
    "-l         - log incoming protocol to log.txt",
    "-a         - have it automatically play itself",
    "-d <depth> - set the engine to search to <depth> ply",
    "-h         - this help screen",
};

void printOptionLines() {
    for (const char *line : OPTION_LINES) puts(line);
}

// --help: every option, for someone who found the executable with no one
// to tell how to start it (a double-click on Windows shows only the
// banner, whose lines are the engine's historic usage and stay as they are).
constexpr const char *HELP_LINES[] = {
    "",
    "Without -i or -a the engine is for a chess GUI: it speaks a chess",
    "protocol on standard input and output, the xboard protocol, or UCI when",
    "the first line it reads is \"uci\" (every UCI GUI sends that first).",
    "",
    "  -i          play at the console: m e2e4 (your move), c (the engine",
    "              moves), p (the board), d 5 (the depth), r (a new game),",
    "              q (quit)",
    "  -a          the engine plays itself from the starting position",
    "  -d <depth>  search <depth> plies deep, 1 to 41 (else 4)",
    "  -l          accepted; the log, log.txt, is always written",
    "  -h          the short usage text",
    "  --cecp      the full xboard protocol: clocks, ping, setboard, undo,",
    "              analysis (xboard, WinBoard, python-chess)",
    "  --uci       the Universal Chess Interface from the first line on",
    "  --book <file>  play the openings of a polyglot book (.bin) with",
    "              --cecp and --uci (the OwnBook option, on)",
    "  --elo <n>   play at a strength level of about n, 800 to 2200, with",
    "              --cecp and --uci (UCI_LimitStrength on, UCI_Elo n)",
    "  --help      this text",
    "",
    "Letters may share one dash (-ia); of --cecp and --uci the last one",
    "counts. A GUI takes the engine with no arguments as a UCI engine (Arena,",
    "Cute Chess), or with --cecp as an xboard engine (xboard, WinBoard).",
};

// A run that ends in its options (-h, --help, a bad argument) shows the
// banner first, in every mode: the start-up printed nothing yet.
void printHelp(const char *programName) {
    printBanner();
    puts("");
    printf("Usage: %s [-liadh] [-d depth] [--cecp | --uci] [--book file] [--elo n] [--help]\n",
           programName != nullptr ? programName : DEFAULT_PROGRAM_NAME);
    for (const char *line : HELP_LINES) puts(line);
    puts("");
}

void endWithUsage(const char *programName) {
    printBanner();
    printUsage(programName);
}

} // namespace

void printBanner() {
    puts("");
    puts(TITLE);
    puts(NOTICE);
    puts("");
    puts("restart engine with one one these switches:\n");
    printOptionLines();
    puts("\ntype 'quit' to exit");
}

void printUsage(const char *programName) {
    puts("");
    puts(TITLE);
    puts(NOTICE);
    puts("");
    printf("%s [-liadh]\n", programName != nullptr ? programName : DEFAULT_PROGRAM_NAME);
    printOptionLines();
    puts("");
}

int readOptions(int argc, char **argv, runSettings &settings) {
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // 1. Every argument is a group of letters after a dash.
        if (argument[0] == '\0') continue;
        if (argument[0] != '-') {
            endWithUsage(argv[0]);
            return EXIT_BAD_ARGUMENT;
        }
        // 2. The whole-word options: --help ends the run as -h does; the
        //    others choose the protocol (the last one given), and with -i
        //    or -a they change nothing.
        if (strcmp(argument, HELP_OPTION) == 0) {
            printHelp(argv[0]);
            return EXIT_HELP;
        }
        if (strcmp(argument, BOOK_OPTION) == 0) {
            if (i + 1 >= argc) {
                endWithUsage(argv[0]);
                return EXIT_BAD_ARGUMENT;
            }
            settings.bookFile = argv[++i];
            continue;
        }
        if (strcmp(argument, ELO_OPTION) == 0) {
            const char *value = i + 1 < argc ? argv[++i] : "";
            char *end = nullptr;
            errno = 0;
            const long elo = strtol(value, &end, 10);
            if (end == value || *end != '\0' || errno != 0 || elo < MIN_LEVEL_ELO || elo > MAX_LEVEL_ELO) {
                fprintf(stderr, "%s: --elo takes a whole number from %d to %d, not \"%s\"\n",
                        argv[0] != nullptr ? argv[0] : DEFAULT_PROGRAM_NAME, MIN_LEVEL_ELO, MAX_LEVEL_ELO, value);
                return EXIT_BAD_ARGUMENT; // its own message, no banner
            }
            settings.elo = static_cast<int>(elo);
            continue;
        }
        if (strcmp(argument, CECP_OPTION) == 0 || strcmp(argument, UCI_OPTION) == 0) {
            settings.uci = strcmp(argument, UCI_OPTION) == 0;
            settings.cecp = !settings.uci;
            continue;
        }
        // 3. The letters, left to right; the depth takes the next argument
        //    whole and ends the group.
        for (const char *letter = argument + 1; *letter != '\0'; ++letter) {
            if (*letter == 'i') {
                settings.protocolMode = false;
            } else if (*letter == 'a') {
                settings.selfPlay = true;
            } else if (*letter == 'd') {
                if (i + 1 >= argc) {
                    endWithUsage(argv[0]);
                    return EXIT_BAD_ARGUMENT;
                }
                settings.startDepth = readNumber(argv[++i]);
                break;
            } else if (*letter == 'h') {
                endWithUsage(argv[0]);
                return EXIT_HELP;
            }
            // 'l' and anything else: nothing to do; the log is always kept.
        }
    }
    return KEEP_GOING;
}
