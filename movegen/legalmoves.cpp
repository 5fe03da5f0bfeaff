/*
 * Checks move texts and counts moves by trial on the real board. A text passes cheap tests of
 * form, piece and promotion letter first; only then is it played, and taken back if the mover's
 * king is left attacked. Counting makes and unmakes moves through forEachLegalMove, which asks
 * kingCapturable after each one. Castling written as king takes rook needs rewriting beforehand,
 * because the generator lists castling under the king's target square.
 */
#include "legalmoves.h"

#include <cstring>

namespace {

constexpr const char PROMOTION_LETTERS[] = "qrbn";
constexpr int FIRST_RANK = 0;
constexpr int LAST_RANK = BOARD_EDGE - 1;

} // namespace

// A side without a king counts as capturable, so forEachLegalMove visits nothing for it. Comparing
// target squares is enough: pawn pushes and castling are generated only onto empty squares, so an
// entry that lands on the king is a capture.
bool kingCapturable(const chessBoard &board, bool white) {
    const chessPiece *king = board.king(white);
    if (!king) return true;
    const chessPiece *enemies = white ? board.m_blackPieces : board.m_whitePieces;
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        const chessPiece &piece = enemies[i];
        if (!piece.m_bAlive) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(board.m_board, entries, board.m_nPly);
        for (int k = 0; k < n; ++k)
            if ((entries[k] & GEN_SQUARE_MASK) == king->m_nPos) return true;
    }
    return false;
}

bool playLegalMove(chessBoard &board, bool white, const char *text, chessMove *played) {
    // 1. The form: two squares, and perhaps a promotion letter.
    const size_t length = strlen(text);
    if (length != MOVE_LENGTH && length != PROMOTION_MOVE_LENGTH) return false;
    if (!startsWithSquares(text)) return false;
    const bool promotionLetter = length == PROMOTION_MOVE_LENGTH;
    // strchr would also match the terminating zero, but the length test ensures a real character
    // here.
    if (promotionLetter && strchr(PROMOTION_LETTERS, text[MOVE_LENGTH]) == nullptr) return false;
    // 2. A piece of the side to move; a letter only for a pawn reaching the
    //    last rank.
    const chessPiece *piece = board.m_board[squareNamed(text[0], text[1])];
    if (piece == nullptr || piece->isWhite() != white) return false;
    const int toRank = squareNamed(text[2], text[3]) / BOARD_EDGE;
    const bool promotes = kindOf(piece->m_nType) == WPAWN && toRank == (white ? LAST_RANK : FIRST_RANK);
    if (promotionLetter && !promotes) return false;
    // 3. A move the generator lists, which the board plays.
    chessMove move = 0;
    if (isMoveError(board.userMove(text, &move))) return false;
    // 4. Its own king must not be left attacked.
    if (board.kingAttacked(white)) {
        // The move must be on the board before the king can be tested, so a refusal has to undo
        // it.
        board.reverseMove(move);
        return false;
    }
    if (played != nullptr) *played = move;
    return true;
}

std::string castlingAsKingMove(const chessBoard &board, bool white, const std::string &text) {
    if (text.size() != MOVE_LENGTH || !startsWithSquares(text.c_str())) return text;
    const int home = homeRank(white);
    const int from = squareNamed(text[0], text[1]);
    const int to = squareNamed(text[2], text[3]);
    if (from != home + KING_HOME) return text;
    int kingTo = NO_SQUARE;
    if (to == home + KING_SIDE_CORNER) kingTo = home + KING_SIDE_KING_TO;
    if (to == home + QUEEN_SIDE_CORNER) kingTo = home + QUEEN_SIDE_KING_TO;
    if (kingTo == NO_SQUARE) return text;
    const chessPiece *king = board.m_board[from];
    const chessPiece *rook = board.m_board[to];
    if (king == nullptr || king->isWhite() != white || kindOf(king->m_nType) != WKING) return text;
    if (rook == nullptr || rook->isWhite() != white || kindOf(rook->m_nType) != WROOK) return text;
    // For e1h1 the king's file is 6, giving 'g', and the rank digit is kept: e1g1.
    return text.substr(0, 2) + static_cast<char>('a' + kingTo % BOARD_EDGE) + text[3];
}

bool hasLegalMove(chessBoard &board, bool white) { return legalMoveCount(board, white) > 0; }

// A promotion counts once, as the generator gives one entry per target square.
int legalMoveCount(chessBoard &board, bool white) {
    int count = 0;
    forEachLegalMove(board, white, [&](chessMove) { ++count; });
    return count;
}
