// The game as the CECP mode keeps it on a board: the moves played since the
// start position (as forwardMove left their words, so undo unmakes them
// exactly), the draw rules' state after each, and the full rules for a
// user's move and for the end of the game.
#pragma once

#include <string>
#include <vector>

#include "chessboard.h"
#include "draws.h"

// Plays text (e2e4, e7e8n) for the side given if the rules allow it: that
// side's piece, a move the generator lists (castling, en passant), its own
// king not left attacked, a promotion letter only on a pawn's move to the
// last rank (none means a queen). On success the word as forwardMove left
// it goes to played; otherwise the board is unchanged.
bool playLegalMove(chessBoard &board, bool white, const char *text, chessMove *played = nullptr);

// Whether the side has a move that does not leave its king attacked.
bool hasLegalMove(chessBoard &board, bool white);

// How many such moves it has.
int legalMoveCount(chessBoard &board, bool white);

class cecpGame {
public:
    explicit cecpGame(chessBoard &board) : gameBoard(board) {}

    // The standard position, White to move.
    void newGame();
    // The position of a FEN; false (and nothing changed) when setFen
    // refuses it or the side not to move stands in check.
    bool setPosition(const char *fen);

    // A user's move for the side to move; false when the rules refuse it.
    bool playUserMove(const char *text);
    // A move the search chose for the side to move.
    void playSearchedMove(chessMove move);
    // Takes back the last move; false when there is none.
    bool undo();

    bool whiteToMove() const { return (static_cast<unsigned>(plyCount()) & 1u) == 0; }
    // The ply counter the search takes (setTurn): even means White to move.
    int plyCount() const { return startPly + static_cast<int>(moves.size()); }
    // Moves played since the start position.
    int plies() const { return static_cast<int>(moves.size()); }

    // The result line the rules give the position now (mate, stalemate, or
    // a draw reached by the last move), or null while the game goes on.
    const char *result();

private:
    void record(chessMove move);
    // A new record from the board's position, quietPlies plies after the
    // last capture or pawn move.
    void startHistory(int quietPlies = 0);

    chessBoard &gameBoard;
    int startPly = 0;
    std::vector<chessMove> moves;
    // draws[i] and drawResults[i]: after i moves.
    std::vector<drawRules> draws;
    std::vector<const char *> drawResults;
};
