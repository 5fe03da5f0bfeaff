// Polyglot books written by the tests: entries from keys, moves in text and
// weights, stored as the format lays them out, in a file of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "polyglotkey.h"

struct publishedKey {
    const char *moves;
    const char *fen;
    uint64_t key;
};

// The examples of the book format's description.
inline const publishedKey PUBLISHED[] = {
    {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cull},
    {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ull},
    {"e2e4 d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ull},
    {"e2e4 d7d5 e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ull},
    {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ull},
    {"e2e4 d7d5 e4e5 f7f5 e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ull},
    {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
     0x00fdd303c946bdd9ull},
    {"a2a4 b7b5 h2h4 b5b4 c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
     0x3c8123ea7b067637ull},
    {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     0x5c3f9b829b279560ull},
};

struct storedEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// The format's move word for text such as e2e4 or e7e8n, as stored:
// destination file and rank, source file and rank, 3 bits each, then the
// promotion (knight 1, bishop 2, rook 3, queen 4). Castling is stored as
// the king's move to the rook's corner (e1h1).
inline uint16_t storedMove(const std::string &text) {
    const int from = sq(text.c_str()), to = sq(text.c_str() + 2);
    const std::string promotions = "nbrq";
    const size_t promotion = text.size() > 4 ? promotions.find(text[4]) + 1 : 0;
    return static_cast<uint16_t>(to % 8 | (to / 8) << 3 | (from % 8) << 6 | (from / 8) << 9 | promotion << 12);
}

inline uint64_t keyOfFen(const char *fen) {
    chessBoard board;
    board.setLog(nullptr);
    EXPECT_EQ(board.setFen(fen), 1) << fen;
    return polyglot::bookKey(board);
}

// Files named after the test and the process, removed at the end.
struct bookFiles {
    std::vector<std::string> paths;
    ~bookFiles() {
        for (const std::string &p : paths) std::remove(p.c_str());
    }
    std::string path(const std::string &name) {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        paths.push_back(::testing::TempDir() + "murtlex_book_" + test->name() + "_" + std::to_string(getpid()) + "_" +
                        name);
        return paths.back();
    }
    // The bytes as they are.
    std::string write(const std::string &name, const std::string &bytes) {
        const std::string p = path(name);
        FILE *f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr) << p;
        if (!f) return p;
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
        return p;
    }
    // The entries in the order given, big-endian, learn 0.
    static std::string bytesOf(const std::vector<storedEntry> &entries) {
        std::string bytes;
        const auto put = [&](uint64_t value, int count) {
            for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        for (const storedEntry &e : entries) {
            put(e.key, 8);
            put(e.move, 2);
            put(e.weight, 2);
            put(0, 4);
        }
        return bytes;
    }
    // A book: the entries sorted by key, those of one key in the order given.
    std::string book(const std::string &name, std::vector<storedEntry> entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const storedEntry &a, const storedEntry &b) { return a.key < b.key; });
        return write(name, bytesOf(entries));
    }
};
