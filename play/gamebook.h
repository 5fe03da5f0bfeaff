// The opening book as the play modes ask it (--cecp, --uci): which file is
// open, whether a move is wanted from it, and the move and the reply to
// ponder on. The options say which book and how (engineoptions.h); the
// protocol says when: only when the engine is to play a move now, never in
// analysis, an infinite search or a ponder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chessboard.h"
#include "engineoptions.h"
#include "openingbook.h"

struct bookAnswer {
    bookMove move;
    // The book's most played reply after the move, "" when it has none.
    std::string reply;
};

class gameBook {
public:
    // Opens the book the settings name when it is not the one open (closes
    // it for none). False, with the reason in message, when the file is
    // refused: the engine plays on without a book.
    bool follow(const engineSettings &settings, std::string &message);
    bool isOpen() const { return book.isOpen(); }

    // A move for the board's position (its turn set), when the settings ask
    // for the book, one is open, the game is within Book Depth plies and
    // the book lists a move of weight above 0 among allowed (move texts;
    // empty: any legal move). message, when set, says why the book was
    // closed during the lookup (a damaged file, found in the position or
    // in the reply after the move, which still stands): say it, once, and
    // play on.
    std::optional<bookAnswer> answer(chessBoard &board, const engineSettings &settings,
                                     const std::vector<std::string> &allowed, std::string &message);
    // Every legal move the book lists for the position, weight 0 too;
    // message as for answer. On a board of its own: bk asks while the
    // search reads the board.
    std::vector<bookMove> listed(const chessBoard &board, std::string &message);

private:
    // The book's moves for the position; when the lookup closes the book,
    // why waits in unsaid.
    std::vector<bookMove> lookUp(chessBoard &board);
    std::optional<std::string> bestReplyAfter(const chessBoard &board, const std::string &move);

    openingBook book;
    // The file open, as the settings named it.
    std::string openPath;
    // Why a lookup closed the book, until a caller took it to say.
    std::string unsaid;
};
