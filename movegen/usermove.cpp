// User move entry: a move in coordinate notation (e2e4, e7e8n), played
// with forwardMove.
#include <cctype>
#include <cstring>

#include "chessboard.h"

namespace {

bool isFileChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!isalpha(u)) return false;
    const int lower = tolower(u);
    return isFileLetter(static_cast<char>(lower));
}

// The square of a file letter in either case and a rank digit.
int squareOf(char file, char rank) {
    return squareNamed(static_cast<char>(tolower(static_cast<unsigned char>(file))), rank);
}

// The piece a pawn becomes, from an optional fifth character.
unsigned promotionChoice(char c) {
    switch (tolower(static_cast<unsigned char>(c))) {
    case 'r':
        return PROMO_ROOK;
    case 'b':
        return PROMO_BISHOP;
    case 'n':
        return PROMO_KNIGHT;
    default:
        return PROMO_NONE; // a queen
    }
}

} // namespace

int chessBoard::userMove(const char *text, chessMove *played) {
    // 1-5. The form: file, rank, file, rank.
    if (!text) return ERR_BAD_MOVE_TEXT;
    if (strlen(text) <= 3) return ERR_BAD_MOVE_TEXT;
    if (!isFileChar(text[0]) || !isRankDigit(text[1])) return ERR_BAD_MOVE_TEXT;
    if (!isFileChar(text[2]) || !isRankDigit(text[3])) return ERR_BAD_MOVE_TEXT;

    // 6-7. The word, with the promotion choice in flg; forwardMove uses it
    // only when the move promotes.
    const int src = squareOf(text[0], text[1]);
    const int dst = squareOf(text[2], text[3]);
    chessMove move = makeMove(dst, src) | (promotionChoice(text[4]) << MOVE_FLG_SHIFT);

    // 8. Play it.
    bool kingTaken = false;
    const int result = forwardMove(move, kingTaken);
    if (played) *played = move;
    return result;
}
