// book FILE FEN: the position's book key and what the book holds for it,
// for checking a book by hand. The moves the engine may play come first,
// each with its weight and its share of all weights; then the entries it
// refuses, as stored.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "bookmove.h"
#include "chessboard.h"
#include "command.h"
#include "openingbook.h"
#include "polyglotkey.h"

namespace {

constexpr double PERCENT = 100.0;

// A stored move word as its squares, or its number when it names none.
std::string storedMoveText(const chessBoard &board, uint16_t word) {
    const std::optional<polyglot::moveSquares> m = polyglot::decodeMove(word);
    if (!m) return "move " + std::to_string(word);
    return board.moveText(makeMove(m->to, m->from) | (m->promotion << MOVE_FLG_SHIFT), false);
}

int runBook(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: murtlex-tool book FILE FEN\n");
        return 2;
    }
    chessBoard board;
    board.setLog(nullptr);
    std::string err;
    if (!board.setFen(argv[2], &err)) {
        fprintf(stderr, "murtlex-tool: bad FEN: %s\n", err.c_str());
        return 2;
    }
    openingBook book;
    if (!book.open(argv[1])) {
        fprintf(stderr, "murtlex-tool: %s\n", book.message().c_str());
        return 1;
    }
    printf("key %016" PRIx64 "\n", polyglot::bookKey(board));
    std::vector<polyglot::entry> refused;
    const std::vector<bookMove> moves = book.moves(board, &refused);
    if (!book.isOpen()) {
        fprintf(stderr, "murtlex-tool: %s\n", book.message().c_str());
        return 1;
    }
    unsigned long total = 0;
    for (const bookMove &m : moves) total += m.weight;
    for (const bookMove &m : moves)
        printf("%s %u %.1f%%\n", m.text.c_str(), m.weight, total ? PERCENT * m.weight / total : 0.0);
    for (const polyglot::entry &e : refused)
        printf("refused %s %u\n", storedMoveText(board, e.move).c_str(), static_cast<unsigned>(e.weight));
    if (moves.empty() && refused.empty()) printf("no book moves\n");
    return 0;
}

const toolCommandRegistrar bookCommand({"book", "FILE FEN", runBook});

} // namespace
