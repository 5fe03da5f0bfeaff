// The line reader over each input source (the polling one and the
// reader-thread one that Windows uses): lines arrive whole and in order,
// "is a line waiting?" never waits and says yes once one is there, and the
// end of input ends reading after the last, unfinished line.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "inputsource.h"
#include "linereader.h"

namespace {

using sourceFactory = std::unique_ptr<inputSource> (*)(int);

struct namedSource {
    const char *name;
    sourceFactory open;
};

const namedSource SOURCES[] = {{"polled", openPolledInput}, {"threaded", openThreadedInput}};

// Long enough for a reader thread to pass on what was written.
constexpr auto ARRIVAL_LIMIT = std::chrono::seconds(10);

class inputSourceTest : public testing::TestWithParam<namedSource> {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        readEnd = ends[0];
        writeEnd = ends[1];
        reader = std::make_unique<lineReader>(GetParam().open(readEnd));
    }
    void TearDown() override {
        // Read to the end, so that a reader thread has seen it and left the
        // descriptor before it is closed.
        closeWriter();
        char line[LINE_SIZE];
        while (reader->readLine(line)) {}
        reader.reset();
        close(readEnd);
    }

    void send(const std::string &text) const {
        ASSERT_EQ(write(writeEnd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeWriter() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }
    // Asks until a line is waiting (as a search does), within the limit.
    bool lineArrives() {
        const auto deadline = std::chrono::steady_clock::now() + ARRIVAL_LIMIT;
        while (!reader->lineWaiting()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string nextLine() {
        char line[LINE_SIZE];
        return reader->readLine(line) ? std::string(line) : std::string("<end>");
    }

    int readEnd = -1;
    int writeEnd = -1;
    std::unique_ptr<lineReader> reader;
};

TEST_P(inputSourceTest, NothingWaitingUntilALineIsWhole) {
    EXPECT_FALSE(reader->lineWaiting());
    send("pi");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reader->lineWaiting());
    send("ng 7\n");
    ASSERT_TRUE(lineArrives());
    EXPECT_EQ(nextLine(), "ping 7\n");
    EXPECT_FALSE(reader->lineWaiting());
}

TEST_P(inputSourceTest, LinesOfOneWriteComeOneByOne) {
    send("new\ngo\n?\n");
    ASSERT_TRUE(lineArrives());
    EXPECT_EQ(nextLine(), "new\n");
    EXPECT_TRUE(reader->lineWaiting());
    EXPECT_EQ(nextLine(), "go\n");
    EXPECT_EQ(nextLine(), "?\n");
}

TEST_P(inputSourceTest, TheEndIsSeenWithoutWaitingAndEndsReading) {
    send("force\nquit");
    closeWriter();
    ASSERT_TRUE(lineArrives());
    EXPECT_EQ(nextLine(), "force\n");
    // The last line lacks its newline; then nothing is left.
    ASSERT_TRUE(lineArrives());
    EXPECT_EQ(nextLine(), "quit");
    EXPECT_TRUE(reader->atEnd());
    EXPECT_TRUE(reader->lineWaiting());
    EXPECT_EQ(nextLine(), "<end>");
}

// More than a pipe holds and than the reader thread reads ahead: nothing is
// lost or reordered while the writer waits for room.
TEST_P(inputSourceTest, AFloodArrivesWholeAndInOrder) {
    constexpr int LINES = 30000;
    std::thread writer([this] {
        std::string all;
        for (int i = 0; i < LINES; ++i) all += "ping " + std::to_string(i) + "\n";
        size_t sent = 0;
        while (sent < all.size()) {
            const ssize_t n = write(writeEnd, all.data() + sent, all.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        closeWriter();
    });
    int wrong = 0;
    for (int i = 0; i < LINES; ++i)
        if (nextLine() != "ping " + std::to_string(i) + "\n") ++wrong;
    writer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(nextLine(), "<end>");
}

INSTANTIATE_TEST_SUITE_P(bothSources, inputSourceTest, testing::ValuesIn(SOURCES),
                         [](const testing::TestParamInfo<namedSource> &source) {
                             return std::string(source.param.name);
                         });

} // namespace
