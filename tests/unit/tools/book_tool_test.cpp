// murtlex-tool book FILE FEN, run as a user runs it, on books the test
// writes.
#include <cstring>

#include "book_support.h"
#include "tool_run.h"

namespace {

// Standard error joins the output because the tool prints its refusals there, and the tests below
// look for those words in the same string as the normal report.
toolRun runBookTool(const std::string &args) { return runTool("book " + args, true); }

// Single quotes make the shell pass a FEN, which holds spaces, as one argument. The text itself
// must hold no single quote, as that would end the quoting early.
std::string quoted(const std::string &s) { return "'" + s + "'"; }

TEST(bookTool, PrintsTheKeyThenTheMovesThenWhatItRefuses) {
    bookFiles files;
    const uint64_t start = keyOfFen(START_FEN);
    const std::string book = files.book("tool.bin", {{start, storedMove("e2e4"), 300},
                                                     {start, storedMove("e2e5"), 1000},
                                                     {start, storedMove("d2d4"), 100},
                                                     {start + 1, storedMove("a2a3"), 1}});
    toolRun run = runBookTool(quoted(book) + " " + quoted(START_FEN));
    EXPECT_EQ(run.status, 0);
    // Shares count playable moves only: 300 + 100 = 400 gives 75.0% and 25.0%, and the 1000 of the
    // refused e2e5 stays out of the total. The a2a3 entry is stored under another key, so it must
    // not show up.
    EXPECT_EQ(run.out, "key 463b96181691fc9c\ne2e4 300 75.0%\nd2d4 100 25.0%\nrefused e2e5 1000\n");

    run = runBookTool(quoted(book) + " '4k3/8/8/8/8/8/8/4K3 w - - 0 1'");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("no book moves"), std::string::npos) << run.out;
}

TEST(bookTool, PrintsThePublishedKeysOfTheFormatsExamples) {
    bookFiles files;
    const std::string book = files.book("keys.bin", {{1, storedMove("e2e4"), 1}});
    for (const publishedKey &c : PUBLISHED) {
        char expected[32];
        snprintf(expected, sizeof expected, "key %016llx\n", static_cast<unsigned long long>(c.key));
        const toolRun run = runBookTool(quoted(book) + " " + quoted(c.fen));
        // Only the key line is compared; what the tool prints after it for these positions is left
        // open.
        EXPECT_EQ(run.out.substr(0, strlen(expected)), expected) << c.fen << "\n" << run.out;
    }
}

TEST(bookTool, SaysWhyItRefusesABookOrItsArguments) {
    bookFiles files;
    const toolRun missing = runBookTool(quoted(files.path("missing.bin")) + " " + quoted(START_FEN));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("cannot open the book"), std::string::npos) << missing.out;
    const toolRun empty = runBookTool(quoted(files.write("empty.bin", "")) + " " + quoted(START_FEN));
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("is empty"), std::string::npos) << empty.out;
    // The book here is empty too, yet the status is 2 and not 1: the FEN is checked before the
    // book is opened.
    EXPECT_EQ(runBookTool(quoted(files.write("x.bin", "")) + " 'no fen'").status, 2);
    EXPECT_EQ(runBookTool(quoted(START_FEN)).status, 2);
}

} // namespace
