// Legal moves by the engine's own rule: a move is legal when no reply
// captures the mover's king. Visiting them, counting them, and playing a
// move text only when the rules allow it.
#pragma once

#include <string>

#include "chessboard.h"

// True when some move of the other side would capture this side's king.
bool kingCapturable(const chessBoard &board, bool white);

// Plays text (e2e4, e7e8n) for the side given if the rules allow it: that
// side's piece, a move the generator lists (castling, en passant), its own
// king not left attacked, a promotion letter only on a pawn's move to the
// last rank (none means a queen). On success the word as forwardMove left
// it goes to played; otherwise the board is unchanged.
bool playLegalMove(chessBoard &board, bool white, const char *text, chessMove *played = nullptr);

// A castling written as the king taking its own rook (e1h1, e1a1, e8h8,
// e8a8), as some GUIs send it in standard chess: the king's move of that
// castling (e1g1, e1c1, e8g8, e8c8) when the side's king stands on its home
// square and its own rook in that corner, where the text can mean nothing
// else; any other text as it is. Whether the castling is allowed now (the
// right held, the squares free and safe) is left to playLegalMove.
std::string castlingAsKingMove(const chessBoard &board, bool white, const std::string &text);

// Whether the side has a move that does not leave its king attacked.
bool hasLegalMove(chessBoard &board, bool white);

// How many such moves it has.
int legalMoveCount(chessBoard &board, bool white);

// Calls visit(move) for every legal move of the side given, in generator
// order, with the move made on the board; unmakes it afterwards.
template <typename Visit>
void forEachLegalMove(chessBoard &board, bool whiteToMove, Visit visit);

// ---- implementation of the template ----
template <typename Visit>
void forEachLegalMove(chessBoard &board, bool whiteToMove, Visit visit) {
    chessPiece *set = whiteToMove ? board.m_whitePieces : board.m_blackPieces;
    if (!set) return;
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        chessPiece &piece = set[i];
        if (!piece.m_bAlive) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(board.m_board, entries, board.m_nPly);
        for (int k = 0; k < n; ++k) {
            chessMove move = makeMove(entries[k], piece.m_nPos);
            bool kingTaken = false;
            if (isMoveError(board.forwardMove(move, kingTaken))) continue;
            if (!kingCapturable(board, whiteToMove)) visit(move);
            board.reverseMove(move);
        }
    }
}
