#include "openingbook.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bookmove.h"
#include "bookposition.h"
#include "legalmoves.h"
#include "polyglotkey.h"
#include "splitmix.h"

namespace {

// More entries under one key than a position has legal moves (at most
// 218) mean a broken file; the cap keeps such a lookup from reading it all.
constexpr size_t MAX_ENTRIES_PER_KEY = 256;

// A lookup bisects by single entries down to a block it reads at once
// (1 KiB): the end of the search and most positions' moves in one read.
constexpr uint64_t BLOCK_ENTRIES = 64;
// The reads of a book checked whole at open (64 KiB).
constexpr uint64_t WHOLE_FILE_READ_ENTRIES = 4096;

constexpr int FIRST_RANK = 0;
constexpr int LAST_RANK = BOARD_EDGE - 1;

struct squarePair {
    int from;
    int to;
    bool operator==(const squarePair &) const = default;
};

// A pawn moving to its last rank must name its piece, no other move may:
// the generator lists a promotion once, as a queen's.
bool promotionFits(const chessBoard &board, const polyglot::moveSquares &m) {
    const chessPiece *piece = board.m_board[m.from];
    const unsigned kind = piece ? kindOf(static_cast<unsigned>(piece->m_nType)) : EMPTY;
    const int toRank = m.to / BOARD_EDGE;
    const bool promotes = kind == WPAWN && toRank == (piece->isWhite() ? LAST_RANK : FIRST_RANK);
    return promotes == (m.promotion != PROMO_NONE);
}

} // namespace

openingBook::openingBook() { seed(0); }

bool openingBook::open(const std::string &path, const bookChecks &checks) {
    close();
    problem.clear();
    bookPath = path;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error) return refuse("cannot open the book " + path + ": " + error.message());
    if (size == 0) return refuse("the book " + path + " is empty");
    if (size % polyglot::ENTRY_BYTES != 0)
        return refuse("the book " + path + " is not a polyglot book: its " + std::to_string(size) +
                      " bytes are not a whole number of 16-byte entries");
    errno = 0;
    // Unbuffered: the reads are of the sizes wanted, far apart.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(path, std::ios::binary);
    if (!file.is_open())
        return refuse("cannot open the book " + path + (errno ? std::string(": ") + strerror(errno) : ""));
    count = size / polyglot::ENTRY_BYTES;
    position = 0;
    if (!readIndex(checks)) return false;
    seed(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
         static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return true;
}

void openingBook::close() {
    if (file.is_open()) file.close();
    file.clear();
    count = 0;
    position = 0;
    samples.clear();
}

bool openingBook::refuse(const std::string &why) {
    problem = why;
    close();
    return false;
}

bool openingBook::outOfOrder(uint64_t index) {
    return refuse("the book " + bookPath + " has its keys out of order (near entry " + std::to_string(index) +
                  "); it is no longer used");
}

bool openingBook::read(uint64_t index, uint64_t entries, std::vector<polyglot::entry> &out) {
    if (index != position) file.seekg(static_cast<std::streamoff>(index * polyglot::ENTRY_BYTES));
    bytes.resize(entries * polyglot::ENTRY_BYTES);
    if (!file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return refuse("cannot read the book " + bookPath + " at entry " + std::to_string(index) +
                      "; it is no longer used");
    position = index + entries;
    out.resize(entries);
    for (uint64_t i = 0; i < entries; ++i) out[i] = polyglot::readEntry(bytes.data() + i * polyglot::ENTRY_BYTES);
    return true;
}

bool openingBook::readIndex(const bookChecks &checks) {
    // Evenly spread: sample i at i * (count - 1) / gaps, computed without
    // overflow; the same place may come twice in a short book.
    const uint64_t gaps = std::max<uint64_t>(checks.samples, 2) - 1;
    const uint64_t step = (count - 1) / gaps, rest = (count - 1) % gaps;
    std::vector<uint64_t> places;
    for (uint64_t i = 0; i <= gaps; ++i) {
        const uint64_t index = step * i + rest * i / gaps;
        if (places.empty() || places.back() != index) places.push_back(index);
    }
    std::vector<polyglot::entry> block;
    uint64_t last = 0;
    if (count <= checks.wholeFileEntries) {
        auto next = places.begin();
        for (uint64_t i = 0; i < count; i += block.size()) {
            if (!read(i, std::min(WHOLE_FILE_READ_ENTRIES, count - i), block)) return false;
            for (size_t j = 0; j < block.size(); ++j) {
                if (block[j].key < last) return outOfOrder(i + j);
                last = block[j].key;
                if (next != places.end() && *next == i + j) samples.push_back({*next++, last});
            }
        }
        return true;
    }
    for (uint64_t index : places) {
        if (!read(index, 1, block)) return false;
        if (block[0].key < last) return outOfOrder(index);
        last = block[0].key;
        samples.push_back({index, last});
    }
    return true;
}

std::vector<polyglot::entry> openingBook::entries(uint64_t key) {
    if (!isOpen()) return {};
    // The first entry of the key lies after the last sample under key and
    // no later than the first sample that is not. The keys read bound those
    // between them: below lo all keys are under key, from hi on none is.
    const auto above =
        std::lower_bound(samples.begin(), samples.end(), key, [](const sample &s, uint64_t k) { return s.key < k; });
    if (above == samples.end()) return {}; // beyond the last entry
    uint64_t lo = 0, hi = above->index;
    std::optional<uint64_t> belowLo, atHi = above->key;
    if (above != samples.begin()) {
        lo = std::prev(above)->index + 1;
        belowLo = std::prev(above)->key;
    }
    // Bisection down to one block; a key outside the bounds shows the file
    // out of order.
    std::vector<polyglot::entry> block;
    while (hi - lo > BLOCK_ENTRIES) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (!read(mid, 1, block)) return {};
        const uint64_t k = block[0].key;
        if ((belowLo && k < *belowLo) || k > *atHi) {
            outOfOrder(mid);
            return {};
        }
        if (k < key) {
            lo = mid + 1;
            belowLo = k;
        } else {
            hi = mid;
            atHi = k;
        }
    }
    // Then on from lo, a block at a time: keys under key, then those of
    // key. Every key of a block read is checked, each no smaller than the
    // one before.
    std::vector<polyglot::entry> found;
    uint64_t previous = belowLo.value_or(0);
    for (uint64_t i = lo; i < count; i += block.size()) {
        if (!read(i, std::min(BLOCK_ENTRIES, count - i), block)) return {};
        for (size_t j = 0; j < block.size(); ++j) {
            if (block[j].key < previous || (i + j <= hi && block[j].key > *atHi)) {
                outOfOrder(i + j);
                return {};
            }
            previous = block[j].key;
        }
        for (size_t j = 0; j < block.size(); ++j) {
            const polyglot::entry &e = block[j];
            if (e.key < key) continue;
            if (e.key > key) return found;
            if (found.size() == MAX_ENTRIES_PER_KEY) {
                refuse("the book " + bookPath + " has more than " + std::to_string(MAX_ENTRIES_PER_KEY) +
                       " entries for one position (near entry " + std::to_string(i + j) + "); it is no longer used");
                return {};
            }
            found.push_back(e);
        }
    }
    return found;
}

std::vector<bookMove> openingBook::moves(chessBoard &board, std::vector<polyglot::entry> *refused) {
    const std::vector<polyglot::entry> found = entries(polyglot::bookKey(board));
    if (found.empty()) return {};
    std::vector<squarePair> legal;
    forEachLegalMove(board, polyglot::whiteToMove(board), [&](chessMove move) {
        legal.push_back({moveSrc(move), moveDst(move)});
    });
    std::vector<bookMove> result;
    for (const polyglot::entry &e : found) {
        const std::optional<polyglot::moveSquares> named = polyglot::decodeMove(e.move);
        const polyglot::moveSquares m = named ? polyglot::onBoard(board, *named) : polyglot::moveSquares{};
        const bool isLegal = named && std::find(legal.begin(), legal.end(), squarePair{m.from, m.to}) != legal.end() &&
                             promotionFits(board, m);
        if (!isLegal) {
            if (refused) refused->push_back(e);
            continue;
        }
        const chessMove move = makeMove(m.to, m.from) | (m.promotion << MOVE_FLG_SHIFT);
        result.push_back({board.moveText(move, false), move, e.weight});
    }
    return result;
}

std::optional<bookMove> openingBook::choose(chessBoard &board, bookChoice choice) {
    return choose(moves(board), choice);
}

std::optional<bookMove> openingBook::choose(const std::vector<bookMove> &listed, bookChoice choice) {
    const bookMove *chosen = nullptr;
    if (choice == bookChoice::best) {
        for (const bookMove &m : listed)
            if (m.weight > 0 && (!chosen || m.weight > chosen->weight)) chosen = &m;
    } else {
        uint64_t total = 0;
        for (const bookMove &m : listed) total += m.weight;
        if (total == 0) return std::nullopt;
        // The bias of the remainder is below total / 2^64: none to see.
        uint64_t draw = nextRandom() % total;
        for (const bookMove &m : listed) {
            if (draw < m.weight) {
                chosen = &m;
                break;
            }
            draw -= m.weight;
        }
    }
    if (!chosen) return std::nullopt;
    return *chosen;
}

void openingBook::seed(uint64_t value) { randomState = value; }

uint64_t openingBook::nextRandom() { return splitMix::next(randomState); }
