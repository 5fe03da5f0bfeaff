#include "startup.h"

#include <cstdio>

#include "cecp.h"
#include "console.h"
#include "firstline.h"
#include "input.h"
#include "linereader.h"
#include "log.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "selfplay.h"
#include "theboard.h"
#include "uci.h"
#include "xboardmode.h"

namespace {

constexpr size_t INPUT_BUFFER_SIZE = 8192;
constexpr int EXIT_STREAM_ERROR = 0;

void makeUnbuffered() {
    setbuf(stdout, nullptr);
    setbuf(stdin, nullptr);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
}

// False, after the error line, when a stream cannot be line buffered.
bool makeLineBuffered() {
    if (!setLineBuffered(stdin, INPUT_BUFFER_SIZE)) {
        puts("error: couldn't set stdin to line buffered");
        return false;
    }
    if (!setLineBuffered(stdout, INPUT_BUFFER_SIZE)) {
        puts("error: couldn't set stdout to line buffered");
        return false;
    }
    return true;
}

} // namespace

int runEngine(int argc, char **argv) {
    // 1. Standard descriptors open, and nothing may wait in a buffer while
    //    the options are read.
    keepStandardDescriptors();
    makeUnbuffered();
    // 2. Options; -h and bad arguments end here, after the banner and
    //    before the log exists.
    runSettings settings;
    if (int status = readOptions(argc, argv, settings); status != KEEP_GOING) return status;
    // 3. The banner, but not before a GUI's protocol: --cecp and --uci
    //    answer from their first line on. The bare executable keeps it,
    //    also when its first line turns out to be "uci".
    if (!settings.startsQuietly()) printBanner();
    // 4. The log; without one the run goes on silently.
    openLog();
    // 5. Line buffering, so each protocol line leaves at once.
    if (!makeLineBuffered()) return EXIT_STREAM_ERROR;
    // 6. The game and its depth; a depth outside 1..41 is refused by the
    //    board (a negative one turns into a huge unsigned number).
    theBoard.newGame();
    theBoard.setMaxDepth(static_cast<unsigned>(settings.startDepth));
    // 7. The console starts with the position and the depth.
    if (!settings.protocolMode) {
        theBoard.print(stdout);
        sendConsole(DEPTH_LINE_FORMAT, static_cast<int>(theBoard.getMaxDepth()));
    }
    // 8. Exactly one mode.
    if (settings.selfPlay) return runSelfPlay();
    if (!settings.protocolMode) {
        consoleSession console;
        return console.run(stdin);
    }
    if (settings.uci) {
        uciSession uci(theBoard.getMaxDepth());
        if (!settings.bookFile.empty()) uci.useBookAtStart(settings.bookFile);
        if (settings.elo != 0) uci.limitStrengthAtStart(settings.elo);
        return uci.run();
    }
    // 9. In either xboard mode a first line "uci" starts UCI instead. The
    //    default mode reads its lines as fgets does, so the first one too;
    //    SIGINT is ignored before any protocol line is read.
    ignoreSigint();
    const firstLine first = settings.cecp ? readFirstLine(STDIN_FILENO, lineReader::MAX_WHOLE_LINE, lineCut::WHOLE)
                                          : readFirstLine(STDIN_FILENO, LINE_SIZE - 1, lineCut::PIECE);
    if (asksForUci(first.text, settings.cecp)) {
        uciSession uci(theBoard.getMaxDepth());
        if (!settings.bookFile.empty()) uci.useBookAtStart(settings.bookFile);
        if (settings.elo != 0) uci.limitStrengthAtStart(settings.elo);
        return uci.run(&first);
    }
    if (settings.cecp) {
        cecpSession cecp(STDIN_FILENO, theBoard.getMaxDepth());
        if (!settings.bookFile.empty()) cecp.useBookAtStart(settings.bookFile);
        if (settings.elo != 0) cecp.limitStrengthAtStart(settings.elo);
        return cecp.run(&first);
    }
    xboardModeSession protocol;
    return protocol.run(stdin, &first);
}
