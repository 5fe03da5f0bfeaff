// A polyglot opening book, opened once and read by seeks. Open checks the
// order of the keys in a few hundred entries spread over the file (in all
// of a small one) and keeps those as an index; a lookup bisects between
// two of them for the first entry of the key. Neither costs more for a
// larger book, and the book is never in memory. One thread at a time.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bookentry.h"
#include "chessboard.h"

enum class bookChoice {
    best,     // the highest weight; of equal weights the first in the file
    weighted, // each move with a probability proportional to its weight
};

struct bookMove {
    // Coordinate notation: e2e4, castling as the king's step (e1g1), a
    // promotion with its letter (e7e8n).
    std::string text;
    // Source, destination and promotion as userMove builds them, which
    // forwardMove (and so gameRecord::playSearchedMove) takes.
    chessMove move;
    unsigned weight; // 0: listed, never chosen
};

// How much of the file open reads to check that the keys are sorted. A
// lookup checks each key it reads against those it read before it, and
// closes the book when they disagree: disorder that open did not see may
// show there.
struct bookChecks {
    // A book of up to this many entries (1 MiB) is read whole.
    uint64_t wholeFileEntries = uint64_t{1} << 16;
    // Entries spread evenly, the first and the last among them (at least
    // those two): checked in a larger book, the index of every book.
    uint64_t samples = 256;
};

class openingBook {
public:
    openingBook();
    openingBook(const openingBook &) = delete;
    openingBook &operator=(const openingBook &) = delete;

    // Opens the book at path, closing the one open before, and seeds the
    // weighted choice from the clock. False for a file that cannot be
    // read, is empty, is no whole number of entries or has its keys out of
    // order: then message() says why and no book is open.
    bool open(const std::string &path, const bookChecks &checks = {});
    void close();
    bool isOpen() const { return file.is_open(); }
    // Why the last open failed, or why a lookup closed the book (keys out
    // of order, a failed read); empty while none did. A lookup that closes
    // the book returns nothing: the caller says this once and plays on.
    const std::string &message() const { return problem; }

    // Seeds the weighted choice (tests, a game to repeat).
    void seed(uint64_t value);

    // The entries filed under key, in file order, as stored.
    std::vector<polyglot::entry> entries(uint64_t key);
    // The book's moves for the side to move that are legal on the board,
    // in file order, those of weight 0 too. Entries that name no legal
    // move go to refused when it is given. The board is left as found.
    std::vector<bookMove> moves(chessBoard &board, std::vector<polyglot::entry> *refused = nullptr);
    // One of those moves by the rule given, never one of weight 0; nothing
    // when none is left.
    std::optional<bookMove> choose(chessBoard &board, bookChoice choice);
    // The same choice among moves of the book's list (those a caller
    // allows: searchmoves, exclusions).
    std::optional<bookMove> choose(const std::vector<bookMove> &listed, bookChoice choice);

private:
    // The entries from index on, or false when the read failed (the book
    // closed).
    bool read(uint64_t index, uint64_t entries, std::vector<polyglot::entry> &out);
    // Reads the samples, and the whole file when it is small enough; false
    // when they are out of order (the book closed).
    bool readIndex(const bookChecks &checks);
    // Closes the book with the reason given; false.
    bool refuse(const std::string &why);
    bool outOfOrder(uint64_t index);
    uint64_t nextRandom();

    std::ifstream file;
    std::string bookPath;
    std::string problem;
    uint64_t count = 0;
    // The index the stream stands at: reading on from there needs no seek.
    uint64_t position = 0;
    std::vector<unsigned char> bytes;
    // The samples' places and keys, in file order.
    struct sample {
        uint64_t index;
        uint64_t key;
    };
    std::vector<sample> samples;
    uint64_t randomState = 0;
};
