// The command line, start-up and the log, seen from outside the binary.
#include "frontend_harness.h"

namespace frontend {
namespace {

using cliTest = engineRun;

TEST_F(cliTest, NoArgumentsPrintsBannerAndEndsWithStatusOneAtEndOfInput) {
    runResult r = run({}, "");
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "log.txt"));
    EXPECT_EQ(log(), "");
}

TEST_F(cliTest, HelpPrintsUsageExitsZeroAndLeavesLogUntouched) {
    const std::string previous = "an earlier game's log\n";
    std::ofstream(dir / "log.txt") << previous;
    // Letters after h are never looked at.
    runResult r = run({"-hd"}, "quit\n");
    EXPECT_EQ(r.out, BANNER + usageText(enginePath()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log(), previous);
}

TEST_F(cliTest, LongHelpNamesEveryOptionExitsZeroAndLeavesLogUntouched) {
    const std::string previous = "an earlier game's log\n";
    std::ofstream(dir / "log.txt") << previous;
    // It ends the run at once, as -h does: what follows is not read.
    const std::vector<std::vector<std::string>> cases = {{"--help"}, {"-i", "--help", "5"}, {"--cecp", "--help", "-d"}};
    for (const auto &args : cases) {
        SCOPED_TRACE(args.front() + " ... " + args.back());
        runResult r = run(args, "quit\n");
        EXPECT_EQ(r.status, 0);
        const std::string help = afterBanner(r);
        EXPECT_EQ(help.rfind("\nUsage: " + enginePath() + " ", 0), 0u) << help;
        // Each option opens a line of its own.
        for (const std::string option : {"-i", "-a", "-d <depth>", "-l", "-h", "--cecp", "--uci", "--help"})
            EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << option << "\n" << help;
        EXPECT_EQ(log(), previous);
    }
}

TEST_F(cliTest, BadArgumentsPrintUsageAndExitOneBeforeAnyLog) {
    const std::vector<std::vector<std::string>> cases = {
        {"5"},
        {"-d"},
        {"-i", "-d"},
        {"-x", "quit"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args.front() + " ... " + args.back());
        runResult r = run(args, "quit\n");
        EXPECT_EQ(r.out, BANNER + usageText(enginePath()));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
    }
}

TEST_F(cliTest, EloOutOfItsRangeIsRefusedOnStandardErrorAsAnyBadSwitch) {
    const std::vector<std::vector<std::string>> cases = {
        {"--uci", "--elo", "799"}, {"--cecp", "--elo", "2201"}, {"--uci", "--elo", "1500x"},       {"--elo", ""},
        {"--uci", "--elo"},        {"--elo", "-1000", "--uci"}, {"--elo", "99999999999999999999"},
    };
    for (const auto &args : cases) {
        std::string trace;
        for (const std::string &a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        runResult r = run(args, "uci\nquit\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--elo takes a whole number from 800 to 2200"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
    }
    // Its ends are taken.
    for (const char *elo : {"800", "2200"}) EXPECT_EQ(run({"--uci", "--elo", elo}, "quit\n").status, 0) << elo;
}

TEST_F(cliTest, CecpAndUciStartWithTheProtocolTheOtherModesWithTheBanner) {
    struct startCase {
        std::vector<std::string> args;
        std::string script;
        // What the output starts with.
        std::string start;
        int status;
    };
    const std::vector<startCase> cases = {
        // A GUI's first reply: UCI's id, CECP's features.
        {{"--uci"}, "uci\nquit\n", "id name murtlex ", 0},
        {{"-l", "-d", "3", "--cecp", "--uci"}, "uci\nquit\n", "id name murtlex ", 0},
        {{"--cecp"}, "xboard\nprotover 2\nquit\n", "feature ", 0},
        {{"--uci", "-d", "2", "--cecp"}, "xboard\nprotover 2\nquit\n", "feature ", 0},
        {{"--cecp"}, "uci\nquit\n", "id name murtlex ", 0},
        // The bare executable, the console and self-play keep the banner.
        {{}, "uci\nquit\n", BANNER + "id name murtlex ", 0},
        {{}, "xboard\nprotover 2\nquit\n", BANNER + "feature ", 0},
        {{"--cecp", "-i"}, "q\n", BANNER + diagram(START_RANKS), 1},
        {{"-a", "--uci", "-d", "1"}, "", BANNER, 0},
        // So do the runs that end in their options.
        {{"--uci", "-h"}, "uci\n", BANNER + usageText(enginePath()), 0},
        {{"--cecp", "5"}, "xboard\n", BANNER + usageText(enginePath()), 1},
        {{"--uci", "--help"}, "uci\n", BANNER + "\nUsage: ", 0},
    };
    for (const startCase &c : cases) {
        std::string trace;
        for (const std::string &a : c.args) trace += a + " ";
        SCOPED_TRACE(trace + "< " + c.script);
        runResult r = run(c.args, c.script);
        EXPECT_EQ(r.out.substr(0, c.start.size()), c.start) << r.out.substr(0, 400);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(cliTest, DepthOptionAcceptsOneToFortyOneAndClampsHugeNumbers) {
    struct depthCase {
        std::vector<std::string> args;
        int depth;
    };
    const std::vector<depthCase> cases = {
        {{"-i", "-d", "6"}, 6},
        {{"-i", "-d", "41"}, 41},
        {{"-i", "-d", "50"}, 4},
        {{"-i", "-d", "0"}, 4},
        {{"-i", "-d", "-3"}, 4},
        {{"-i", "-d", "x"}, 4},
        {{"-i", "-d", " 7abc"}, 7},
        // Beyond long: strtol saturates.
        {{"-i", "-d", "99999999999999999999999"}, 4},
        // Beyond int but within long: a cut to int would read 6.
        {{"-i", "-d", "-4294967290"}, 4},
        // d takes the next argument whole; unknown letters and empty
        // arguments are skipped; -l changes nothing.
        {{"-xld", "3", "", "-i"}, 3},
        {{"-id", "5"}, 5},
    };
    for (const depthCase &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        runResult r = run(c.args, "");
        EXPECT_EQ(afterBanner(r), diagram(START_RANKS) + "Max Tree Depth set to: " + std::to_string(c.depth) + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(cliTest, DepthArgumentIsNotReadForLetters) {
    // "-i" after -d is the depth (reads 0), so the run stays in protocol mode.
    runResult r = run({"-d", "-i"}, "xboard\n");
    EXPECT_EQ(afterBanner(r), "feature done=0\n\n");
}

TEST_F(cliTest, UnwritableLogDoesNotStopTheRun) {
    // A directory in the way: no user, root included, can open it as a file.
    std::filesystem::create_directory(dir / "log.txt");
    runResult r = run({}, "xboard\nquit\n");
    EXPECT_EQ(afterBanner(r), "feature done=0\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A run in protocol mode up to the last feature line, then quit.
const char *const FEATURE_SCRIPT = "xboard\nprotover 2\nquit\n";

void expectFeaturesArrived(const runResult &r) {
    EXPECT_NE(r.out.find("feature done=0\n\nfeature usermove=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("feature done=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(cliTest, SymbolicLinkNamedLogIsNotFollowed) {
    // Another user's link in a shared directory must not empty its target.
    const std::filesystem::path target = dir / "precious.txt";
    const std::string contents = "not the engine's to overwrite\n";
    std::ofstream(target) << contents;
    std::filesystem::create_symlink(target, dir / "log.txt");
    expectFeaturesArrived(run({}, FEATURE_SCRIPT));
    EXPECT_EQ(readFile(target), contents);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "log.txt"));
}

TEST_F(cliTest, FifoNamedLogDoesNotBlockStartUp) {
    // Without a reader, opening a FIFO for writing would wait forever; with
    // one it would open, but a FIFO is no log either.
    const std::filesystem::path fifo = dir / "log.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
        const int reader = withReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (withReader) {
            ASSERT_GE(reader, 0);
        }
        expectFeaturesArrived(run({}, FEATURE_SCRIPT));
        if (withReader) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the engine wrote into the FIFO";
            close(reader);
        }
    }
}

TEST_F(cliTest, ReadOnlyDirectoryDoesNotStopTheRun) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    runResult r = run({"-i"}, "p\nq\n");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(afterBanner(r),
              diagram(START_RANKS) + "Max Tree Depth set to: 4\nmove: 0\n" + diagram(START_RANKS) + ">");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
}

TEST_F(cliTest, LongLineArrivesAsPiecesOf127Characters) {
    // 200 characters: the second piece, from character 128 on, is a command.
    const std::string head(127, 'z');
    const std::string tail = "xboard" + std::string(67, ' ');
    runResult r = run({}, head + tail + "\n");
    EXPECT_EQ(afterBanner(r), "feature done=0\n\n");
    // The first piece is logged only as far as it fits behind the prefix.
    EXPECT_EQ(log(), "--> " + head.substr(0, 125) + "--> " + tail + "\n--> feature done=0\n--> \n");
}

TEST_F(cliTest, InputIsLoggedAsDataNotAsFormat) {
    runResult r = run({}, "%s%n%d %x\n");
    EXPECT_EQ(afterBanner(r), "");
    EXPECT_EQ(log(), "--> %s%n%d %x\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(cliTest, ClosedStandardStreamsNeverBecomeTheLog) {
    struct closedCase {
        std::string args;
        // Shell redirections of the engine's descriptors.
        std::string closing;
        int status;
    };
    const std::vector<closedCase> cases = {
        {"", ">&-", 0},   {"--cecp", ">&-", 0}, {"--cecp", ">&- 2>&-", 0},
        {"-i", ">&-", 1}, {"--cecp", "<&-", 1}, {"", "2>&-", 0},
    };
    for (const closedCase &c : cases) {
        SCOPED_TRACE(c.args + " " + c.closing);
        std::filesystem::remove(dir / "log.txt");
        const std::string command = "cd '" + dir.string() + "' && printf 'xboard\\nprotover 2\\nping 1\\nquit\\n' | '" +
                                    enginePath() + "' " + c.args + " " + c.closing;
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // The log holds the log's own lines: input and replies behind their
        // prefixes, never what was written to standard output.
        const std::string text = log();
        EXPECT_EQ(text.find("Murtlex; a lousy chess engine."), std::string::npos) << text;
        EXPECT_EQ(text.find("\nfeature"), std::string::npos) << text;
        EXPECT_EQ(text.find("\npong 1"), std::string::npos) << text;
        EXPECT_EQ(text.find("Max Tree Depth"), std::string::npos) << text;
    }
}

} // namespace
} // namespace frontend
