// The opening book read through its real file code: books the tests write
// (lookup among many keys, castling, promotions, refused moves, the choice
// by weight, broken files) and Debian's book where it is installed.
#include <map>
#include <sstream>

#include "book_support.h"
#include "legalmoves.h"
#include "openingbook.h"

namespace {

constexpr const char *CASTLING_WHITE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char *CASTLING_BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char *KING_MOVED = "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1";
constexpr const char *ROOK_ON_E1 = "4k3/8/8/8/8/8/8/K3R3 w - - 0 1";
constexpr const char *PROMOTION = "7k/4P3/8/8/8/8/8/K7 w - - 0 1";
constexpr const char *EQUAL_WEIGHTS = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char *WEIGHTS_ZERO = "4k3/8/8/8/8/8/8/3K4 w - - 0 1";
constexpr const char *NOT_IN_BOOK = "4k3/8/8/8/8/8/8/2K5 w - - 0 1";
// Few legal moves: ten thousand lookups in a fraction of a second.
constexpr const char *WEIGHTED = "4k3/8/8/8/8/8/8/K7 w - - 0 1";

// Keys spread over the whole range, between and around the test's own.
constexpr int FILLER_ENTRIES = 3000;
uint64_t fillerKey(uint64_t i) {
    uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    return z ^ (z >> 31);
}

struct bookTest : boardFixture {
    bookFiles files;
    openingBook book;
    std::map<std::string, std::vector<storedEntry>> byFen;

    void add(const char *fen, const std::string &move, uint16_t weight) {
        byFen[fen].push_back({keyOfFen(fen), storedMove(move), weight});
    }
    void SetUp() override {
        boardFixture::SetUp();
        add(START_FEN, "e2e4", 300);
        add(START_FEN, "e2e5", 1000); // no such move
        add(START_FEN, "d2d4", 100);
        add(START_FEN, "g1f3", 0);
        byFen[START_FEN].push_back({keyOfFen(START_FEN), 0, 500}); // a1a1, the empty move
        add(CASTLING_WHITE, "e1h1", 10);
        add(CASTLING_WHITE, "e1a1", 10);
        add(CASTLING_BLACK, "e8h8", 10);
        add(CASTLING_BLACK, "e8a8", 10);
        add(KING_MOVED, "e1h1", 10);
        add(KING_MOVED, "e1f1", 10);
        add(ROOK_ON_E1, "e1h1", 10);
        add(PROMOTION, "e7e8n", 10);
        add(PROMOTION, "e7e8q", 10);
        add(PROMOTION, "e7e8", 10); // a promotion must name its piece
        add(PROMOTION, "a1a2q", 10);
        add(PROMOTION, "a1a2", 10);
        add(EQUAL_WEIGHTS, "e1e2", 10);
        add(EQUAL_WEIGHTS, "e1d1", 50);
        add(EQUAL_WEIGHTS, "e1f1", 50);
        add(WEIGHTS_ZERO, "d1d2", 0);
        add(WEIGHTED, "a1a2", 300);
        add(WEIGHTED, "a1a3", 1000); // no such move
        add(WEIGHTED, "a1b1", 100);
        add(WEIGHTED, "a1b2", 0);
        std::vector<storedEntry> all;
        for (const auto &[fen, entries] : byFen) all.insert(all.end(), entries.begin(), entries.end());
        for (int i = 0; i < FILLER_ENTRIES; ++i) all.push_back({fillerKey(i), storedMove("a2a3"), 1});
        ASSERT_TRUE(book.open(files.book("test.bin", all))) << book.message();
        book.seed(1);
    }

    std::vector<bookMove> movesAt(const char *fen) {
        load(fen);
        return book.moves(board);
    }
    // "e2e4:300 d2d4:100" for the moves listed.
    static std::string listed(const std::vector<bookMove> &moves) {
        std::string s;
        for (const bookMove &m : moves) s += (s.empty() ? "" : " ") + m.text + ":" + std::to_string(m.weight);
        return s;
    }
    std::string chosen(const char *fen, bookChoice choice) {
        load(fen);
        const std::optional<bookMove> m = book.choose(board, choice);
        return m ? m->text : "none";
    }
};

TEST_F(bookTest, FindsEachPositionsEntriesAmongManyKeys) {
    for (const auto &[fen, stored] : byFen) {
        const std::vector<polyglot::entry> found = book.entries(stored.front().key);
        ASSERT_EQ(found.size(), stored.size()) << fen;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].key, stored[i].key);
            EXPECT_EQ(found[i].move, stored[i].move) << fen << " entry " << i;
            EXPECT_EQ(found[i].weight, stored[i].weight) << fen << " entry " << i;
        }
    }
    for (int i = 0; i < FILLER_ENTRIES; i += 97) EXPECT_EQ(book.entries(fillerKey(i)).size(), 1u) << i;
    // Below, above and between the keys there are.
    for (uint64_t absent : {uint64_t{0}, ~uint64_t{0}, fillerKey(5) + 1}) EXPECT_TRUE(book.entries(absent).empty());
    EXPECT_TRUE(book.isOpen());
    EXPECT_EQ(book.message(), "");
}

TEST_F(bookTest, ListsTheLegalMovesInFileOrderAndLeavesTheBoard) {
    load(START_FEN);
    const boardSnapshot before(board);
    std::vector<polyglot::entry> refused;
    EXPECT_EQ(listed(book.moves(board, &refused)), "e2e4:300 d2d4:100 g1f3:0");
    EXPECT_TRUE(boardSnapshot(board) == before);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].move, storedMove("e2e5"));
    EXPECT_EQ(refused[1].move, 0);
    EXPECT_EQ(listed(movesAt(NOT_IN_BOOK)), "");
}

TEST_F(bookTest, ReadsCastlingAndPromotionsAsTheEngineWritesThem) {
    const struct {
        const char *fen;
        const char *expected;
    } cases[] = {
        {CASTLING_WHITE, "e1g1:10 e1c1:10"},
        {CASTLING_BLACK, "e8g8:10 e8c8:10"},
        // Without the right the king cannot go to its rook's square.
        {KING_MOVED, "e1f1:10"},
        // Not a king: the rook's own move.
        {ROOK_ON_E1, "e1h1:10"},
        // A pawn reaching the last rank names its piece; nothing else may.
        {PROMOTION, "e7e8n:10 e7e8q:10 a1a2:10"},
    };
    for (const auto &c : cases) EXPECT_EQ(listed(movesAt(c.fen)), c.expected) << c.fen;
}

// The word given with a move is what forwardMove plays: castling moves
// the rook too, a promotion makes the piece named.
TEST_F(bookTest, MoveWordsPlayOnTheBoard) {
    const std::vector<bookMove> castlings = movesAt(CASTLING_BLACK);
    ASSERT_FALSE(castlings.empty());
    chessMove move = castlings.front().move;
    bool kingTaken = false;
    ASSERT_EQ(board.forwardMove(move, kingTaken), MOVE_OK);
    EXPECT_EQ(board.getFen(), "r4rk1/8/8/8/8/8/8/R3K2R b KQ - 0 1");

    const std::vector<bookMove> promotions = movesAt(PROMOTION);
    ASSERT_FALSE(promotions.empty());
    move = promotions.front().move;
    ASSERT_EQ(board.forwardMove(move, kingTaken), MOVE_OK);
    EXPECT_EQ(board.getFen(), "4N2k/8/8/8/8/8/8/K7 w - - 0 1");
}

TEST_F(bookTest, BestIsTheHighestWeightOfTheLegalMovesFirstInTheFile) {
    const struct {
        const char *fen;
        const char *expected;
    } cases[] = {
        {START_FEN, "e2e4"},     // not the heavier e2e5 nor the empty move
        {EQUAL_WEIGHTS, "e1d1"}, // before e1f1 in the file
        {WEIGHTS_ZERO, "none"},  // listed, never played
        {NOT_IN_BOOK, "none"},
    };
    for (const auto &c : cases) EXPECT_EQ(chosen(c.fen, bookChoice::best), c.expected) << c.fen;
    EXPECT_EQ(listed(movesAt(WEIGHTS_ZERO)), "d1d2:0");
    EXPECT_TRUE(book.isOpen());
}

// a1a2 weighs 300, a1b1 100, a1b2 0. Over 10,000 draws a1a2 comes 7,500
// times with a standard deviation of 43: 400 either way cannot happen by
// chance, and a choice by file order or of the best would be far out.
TEST_F(bookTest, WeightedChoiceFollowsTheWeights) {
    constexpr int DRAWS = 10000;
    constexpr int TOLERANCE = 400;
    std::map<std::string, int> counts;
    load(WEIGHTED);
    for (int i = 0; i < DRAWS; ++i) {
        const std::optional<bookMove> m = book.choose(board, bookChoice::weighted);
        ++counts[m ? m->text : "none"];
    }
    EXPECT_NEAR(counts["a1a2"], DRAWS * 3 / 4, TOLERANCE);
    EXPECT_NEAR(counts["a1b1"], DRAWS / 4, TOLERANCE);
    EXPECT_EQ(counts["a1a2"] + counts["a1b1"], DRAWS) << "only the legal moves of some weight";
    EXPECT_EQ(chosen(WEIGHTS_ZERO, bookChoice::weighted), "none");
}

TEST_F(bookTest, ASeedRepeatsTheChoices) {
    constexpr int DRAWS = 64;
    load(WEIGHTED);
    const auto draws = [&] {
        std::string s;
        for (int i = 0; i < DRAWS; ++i) s += book.choose(board, bookChoice::weighted)->text[2];
        return s;
    };
    book.seed(7);
    const std::string first = draws();
    book.seed(7);
    EXPECT_EQ(draws(), first);
    EXPECT_NE(first.find('a'), std::string::npos) << first;
    EXPECT_NE(first.find('b'), std::string::npos) << first;
}

// What is no sorted whole number of entries is refused at open, with the
// reason; no book is left open.
TEST(bookFile, BrokenFilesAreRefusedWithTheReason) {
    bookFiles files;
    const std::string entry = bookFiles::bytesOf({{1, storedMove("e2e4"), 1}});
    const std::string unsorted = bookFiles::bytesOf({{2, storedMove("e2e4"), 1}, {1, storedMove("e2e4"), 1}});
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {files.path("missing.bin"), "cannot open the book"},
        {files.write("empty.bin", ""), "is empty"},
        {files.write("short.bin", entry.substr(0, 15)), "not a whole number of 16-byte entries"},
        {files.write("long.bin", entry + "x"), "not a whole number of 16-byte entries"},
        {files.write("unsorted.bin", unsorted), "keys out of order"},
        {::testing::TempDir(), "cannot open the book"},
    };
    for (const auto &c : cases) {
        openingBook book;
        EXPECT_FALSE(book.open(c.path)) << c.path;
        EXPECT_FALSE(book.isOpen());
        EXPECT_NE(book.message().find(c.reason), std::string::npos) << book.message();
        EXPECT_NE(book.message().find(c.path), std::string::npos) << book.message();
        chessBoard board;
        board.newGame();
        EXPECT_TRUE(book.moves(board).empty());
    }
}

TEST(bookFile, OpeningAgainReplacesTheBookAndItsMessage) {
    bookFiles files;
    const std::string good = files.book("good.bin", {{keyOfFen(START_FEN), storedMove("d2d4"), 1}});
    openingBook book;
    EXPECT_FALSE(book.open(files.path("missing.bin")));
    ASSERT_TRUE(book.open(good)) << book.message();
    EXPECT_EQ(book.message(), "");
    chessBoard board;
    board.setLog(nullptr);
    board.setFen(START_FEN);
    ASSERT_EQ(book.moves(board).size(), 1u);
    EXPECT_FALSE(book.open(files.write("empty.bin", "")));
    EXPECT_TRUE(book.moves(board).empty());
}

// Checked only at its first and last entries at open, a book shows its
// disorder to the lookups, which close it and say so. Keys descending
// between those two contradict each other wherever two are read; a
// stretch of small keys in the middle is met by the bisection from either
// side.
TEST(bookFile, ALookupThatMeetsDisorderClosesTheBook) {
    constexpr uint64_t ENTRIES = 1000;
    constexpr uint64_t KEY_STEP = 1000;
    const auto bookOf = [](auto keyAt) {
        std::vector<storedEntry> entries{{1, storedMove("e2e4"), 1}};
        for (uint64_t i = 1; i < ENTRIES - 1; ++i) entries.push_back({keyAt(i), storedMove("e2e4"), 1});
        entries.push_back({~uint64_t{0}, storedMove("e2e4"), 1});
        return bookFiles::bytesOf(entries);
    };
    bookFiles files;
    const std::string descending =
        files.write("descending.bin", bookOf([](uint64_t i) { return (ENTRIES - i) * KEY_STEP; }));
    const std::string dip = files.write(
        "dip.bin", bookOf([](uint64_t i) { return i >= 2 * ENTRIES / 5 && i < 3 * ENTRIES / 5 ? 0 : i * KEY_STEP; }));
    const struct {
        std::string path;
        uint64_t key;
    } cases[] = {
        {descending, 20 * KEY_STEP},
        {descending, 990 * KEY_STEP},
        {dip, 20 * KEY_STEP},
        {dip, 990 * KEY_STEP},
    };
    for (const auto &c : cases) {
        openingBook book;
        EXPECT_FALSE(book.open(c.path)) << "read whole at open";
        ASSERT_TRUE(book.open(c.path, bookChecks{0, 2})) << book.message();
        EXPECT_TRUE(book.entries(c.key).empty()) << c.path << " " << c.key;
        EXPECT_FALSE(book.isOpen()) << c.path << " " << c.key;
        EXPECT_NE(book.message().find("keys out of order"), std::string::npos) << book.message();
        EXPECT_TRUE(book.entries(1).empty()) << "closed";
    }
}

// More entries under one key than a position has moves: a broken file,
// which the lookup does not read to its end.
TEST(bookFile, AKeyWithMoreEntriesThanMovesClosesTheBook) {
    constexpr int ENTRIES = 300;
    const uint64_t start = keyOfFen(START_FEN);
    bookFiles files;
    const std::string path =
        files.book("crowded.bin", std::vector<storedEntry>(ENTRIES, {start, storedMove("e2e4"), 1}));
    openingBook book;
    ASSERT_TRUE(book.open(path)) << book.message();
    EXPECT_TRUE(book.entries(start).empty());
    EXPECT_FALSE(book.isOpen());
    EXPECT_NE(book.message().find("entries for one position"), std::string::npos) << book.message();
}

// Past the size read whole: sorted, it opens and finds its keys; with a
// stretch out of order, the evenly spread samples see it.
TEST(bookFile, LargeBooksAreSampledAtOpen) {
    constexpr uint64_t ENTRIES = 70000;
    ASSERT_GT(ENTRIES, bookChecks{}.wholeFileEntries);
    std::vector<storedEntry> entries;
    for (uint64_t i = 0; i < ENTRIES; ++i) entries.push_back({fillerKey(i), storedMove("e2e4"), 1});
    bookFiles files;
    const std::string sorted = files.book("sorted.bin", entries);
    openingBook book;
    ASSERT_TRUE(book.open(sorted)) << book.message();
    for (uint64_t i = 0; i < ENTRIES; i += 6999) EXPECT_EQ(book.entries(fillerKey(i)).size(), 1u) << i;

    std::sort(entries.begin(), entries.end(), [](const storedEntry &a, const storedEntry &b) { return a.key < b.key; });
    std::reverse(entries.begin() + ENTRIES / 2, entries.begin() + ENTRIES / 2 + ENTRIES / 20);
    EXPECT_FALSE(book.open(files.write("stretch.bin", bookFiles::bytesOf(entries))));
    EXPECT_NE(book.message().find("keys out of order"), std::string::npos) << book.message();
}

// Debian's gnuchess-book: a polyglot book of the main openings.
constexpr const char *DEBIAN_BOOK = "/usr/share/games/gnuchess/book.bin";

struct debianBookTest : boardFixture {
    openingBook book;
    void SetUp() override {
        boardFixture::SetUp();
        if (access(DEBIAN_BOOK, R_OK) != 0) GTEST_SKIP() << DEBIAN_BOOK << " is not installed (gnuchess-book)";
        ASSERT_TRUE(book.open(DEBIAN_BOOK)) << book.message();
    }
    std::string listedAt(const char *fen) {
        load(fen);
        std::string s;
        for (const bookMove &m : book.moves(board)) s += " " + m.text;
        return s + " ";
    }
    // Whether the rules of the game take text in the position of fen.
    static bool legal(const char *fen, const std::string &text) {
        chessBoard board;
        board.setLog(nullptr);
        board.setFen(fen);
        return playLegalMove(board, board.m_nTurn % 2 == 0, text.c_str());
    }
};

TEST_F(debianBookTest, KnowsTheMainOpenings) {
    const std::string start = listedAt(START_FEN);
    EXPECT_NE(start.find(" e2e4 "), std::string::npos) << start;
    EXPECT_NE(start.find(" d2d4 "), std::string::npos) << start;
    const std::string afterE4 = listedAt("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_NE(afterE4.find(" c7c5 "), std::string::npos) << afterE4;
    EXPECT_NE(afterE4.find(" e7e5 "), std::string::npos) << afterE4;
    // The Ruy Lopez: White castles, stored as e1h1.
    const std::string ruyLopez = listedAt("r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 5");
    EXPECT_NE(ruyLopez.find(" e1g1 "), std::string::npos) << ruyLopez;
}

// Lines chosen by weight from the start: every move the book gives is
// legal by the game's own rules, and the book has moves for the first
// plies of each.
TEST_F(debianBookTest, EveryMoveItGivesIsLegal) {
    constexpr int LINES = 10;
    constexpr int PLIES = 12;
    constexpr int PLIES_ALWAYS_IN_BOOK = 4;
    book.seed(3);
    for (int line = 0; line < LINES; ++line) {
        board.newGame();
        board.setTurn(0);
        for (int ply = 0; ply < PLIES; ++ply) {
            const std::string fen = board.getFen();
            const std::vector<bookMove> listed = book.moves(board);
            if (ply < PLIES_ALWAYS_IN_BOOK) {
                EXPECT_FALSE(listed.empty()) << fen;
            }
            for (const bookMove &m : listed) EXPECT_TRUE(legal(fen.c_str(), m.text)) << fen << " " << m.text;
            const std::optional<bookMove> chosen = book.choose(board, bookChoice::weighted);
            if (!chosen) break;
            ASSERT_TRUE(playLegalMove(board, ply % 2 == 0, chosen->text.c_str())) << fen << " " << chosen->text;
            board.setTurn(ply + 1);
        }
    }
    EXPECT_TRUE(book.isOpen()) << book.message();
}

} // namespace
