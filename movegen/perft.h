// Counting legal move sequences (perft), with the engine's own legality
// rule: a move is legal when no reply captures the mover's king.
#pragma once

#include <cstdint>

#include "chessboard.h"

// True when some move of the other side would capture this side's king.
bool kingCapturable(const chessBoard &board, bool white);

// Number of legal move sequences of `depth` plies for the side given.
uint64_t perft(chessBoard &board, int depth, bool whiteToMove);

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
