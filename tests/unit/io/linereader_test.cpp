// The line reader over a pipe: whole lines however they arrive, never
// waiting while asked whether a line waits, and lines over the cap dropped
// whole.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "linereader.h"

namespace {

struct lineReaderTest : ::testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        // A pipe holds 64 KiB; the writes here may be larger.
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    }
    void TearDown() override {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void send(const std::string &text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void endInput() {
        close(fds[1]);
        fds[1] = -1;
    }
    lineReader::wholeLine next(lineReader &reader, std::string &line) { return reader.readWholeLine(line); }
};

TEST_F(lineReaderTest, ALineWaitsOnlyOnceItsNewlineHasCome) {
    lineReader reader(fds[0]);
    EXPECT_FALSE(reader.wholeLineWaiting());
    send("usermove e2");
    EXPECT_FALSE(reader.wholeLineWaiting());
    send("e4\nping 1\npi");
    ASSERT_TRUE(reader.wholeLineWaiting());
    std::string line;
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::LINE);
    EXPECT_EQ(line, "usermove e2e4");
    EXPECT_TRUE(reader.wholeLineWaiting());
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::LINE);
    EXPECT_EQ(line, "ping 1");
    EXPECT_FALSE(reader.wholeLineWaiting());
    // At the end of input the rest is the last line, then the end.
    endInput();
    EXPECT_TRUE(reader.wholeLineWaiting());
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::LINE);
    EXPECT_EQ(line, "pi");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::END);
}

TEST_F(lineReaderTest, ALineOverTheCapIsDroppedWholeHoweverItArrives) {
    const size_t cap = lineReader::MAX_WHOLE_LINE;
    struct capCase {
        const char *name;
        // A line of this many bytes, written in parts of part bytes, asked
        // about in between.
        size_t length;
        size_t part;
        lineReader::wholeLine first;
        size_t kept;
    };
    const std::vector<capCase> cases = {
        {"at the cap", cap, cap + 1, lineReader::wholeLine::LINE, cap},
        {"one over, at once", cap + 1, cap + 2, lineReader::wholeLine::TOO_LONG, lineReader::TOO_LONG_START},
        {"one over, in small parts", cap + 1, 1000, lineReader::wholeLine::TOO_LONG, lineReader::TOO_LONG_START},
        {"far over", 3 * cap, cap, lineReader::wholeLine::TOO_LONG, lineReader::TOO_LONG_START},
    };
    for (const capCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        lineReader reader(fds[0]);
        const std::string text = std::string(c.length, 'y') + "\n";
        for (size_t at = 0; at < text.size(); at += c.part) {
            send(text.substr(at, c.part));
            // Asking drains what waits, and never waits itself.
            const bool last = at + c.part >= text.size();
            while (reader.wholeLineWaiting() != last) {}
        }
        send("ping 2\n");
        std::string line;
        EXPECT_EQ(next(reader, line), c.first);
        EXPECT_EQ(line, std::string(c.kept, 'y'));
        // The line after it is whole and intact.
        EXPECT_EQ(next(reader, line), lineReader::wholeLine::LINE);
        EXPECT_EQ(line, "ping 2");
    }
    // Over the cap at the end of input, without a newline.
    TearDown();
    SetUp();
    lineReader reader(fds[0]);
    send(std::string(cap + 10, 'z'));
    endInput();
    std::string line;
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::TOO_LONG);
    EXPECT_EQ(next(reader, line), lineReader::wholeLine::END);
}

} // namespace
