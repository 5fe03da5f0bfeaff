#include "gamebook.h"

#include <algorithm>
#include <utility>

#include "gamerecord.h"

bool gameBook::follow(const engineSettings &settings, std::string &message) {
    if (settings.bookFile == openPath && (book.isOpen() || openPath.empty())) return true;
    openPath = settings.bookFile;
    unsaid.clear(); // of the book that was open: no longer the question
    if (openPath.empty()) {
        book.close();
        return true;
    }
    if (book.open(openPath)) return true;
    message = book.message();
    return false;
}

std::optional<bookAnswer> gameBook::answer(chessBoard &board, const engineSettings &settings,
                                           const std::vector<std::string> &allowed, std::string &message) {
    // 1. Asked for, open, and not past the plies it is asked for (counted
    //    from the game's start as the board knows it).
    message.clear();
    if (!settings.ownBook || !book.isOpen() || board.m_nTurn >= settings.bookDepth) return std::nullopt;
    // 2. The book's legal moves that the caller allows.
    std::vector<bookMove> moves = lookUp(board);
    if (!book.isOpen()) {
        message = std::exchange(unsaid, "");
        return std::nullopt;
    }
    if (!allowed.empty())
        std::erase_if(moves, [&](const bookMove &m) {
            return std::find(allowed.begin(), allowed.end(), m.text) == allowed.end();
        });
    // 3. One of them by the variety asked for, and the reply to ponder on.
    const bookChoice choice = settings.bookVariety == BOOK_BEST ? bookChoice::best : bookChoice::weighted;
    const std::optional<bookMove> chosen = book.choose(moves, choice);
    if (!chosen) return std::nullopt;
    // The reply's lookup may find the damage: the move stands, said with it.
    bookAnswer found{*chosen, bestReplyAfter(board, chosen->text).value_or("")};
    message = std::exchange(unsaid, "");
    return found;
}

std::vector<bookMove> gameBook::listed(const chessBoard &board, std::string &message) {
    std::vector<bookMove> moves;
    if (book.isOpen()) {
        // Finding the legal moves makes and unmakes each one: never on the
        // caller's board, which a running search reads (its depth reports).
        chessBoard own;
        own.setLog(nullptr);
        if (own.setFenLenient(board.getFen().c_str())) moves = lookUp(own);
    }
    message = std::exchange(unsaid, "");
    return moves;
}

std::vector<bookMove> gameBook::lookUp(chessBoard &board) {
    const bool wasOpen = book.isOpen();
    std::vector<bookMove> moves = book.moves(board);
    if (wasOpen && !book.isOpen()) unsaid = book.message();
    return moves;
}

std::optional<std::string> gameBook::bestReplyAfter(const chessBoard &board, const std::string &move) {
    // On a board of its own: the caller's board and game stay as they are.
    chessBoard after;
    after.setLog(nullptr);
    gameRecord trial(after);
    if (!trial.setPosition(board.getFen().c_str()) || !trial.playUserMove(move.c_str())) return std::nullopt;
    const std::optional<bookMove> reply = book.choose(lookUp(after), bookChoice::best);
    if (!reply) return std::nullopt;
    return reply->text;
}
