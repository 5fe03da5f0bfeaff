// The record of a game on a board, as the full protocols (CECP, UCI) and
// the tools keep it: where it started, the moves played since (as forwardMove left their words, so undo unmakes them
// exactly), the draw rules' state after each, and the full rules for a
// user's move and for the end of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chessboard.h"
#include "draws.h"
#include "legalmoves.h"

class gameRecord {
public:
    explicit gameRecord(chessBoard &board) : gameBoard(board) {}

    // The standard position, White to move.
    void newGame();
    // The position of a FEN as GUIs send it (chessBoard::setFenLenient),
    // with the fifty-move count from its halfmove clock. A FEN that cannot
    // be played leaves the game without a position (false): it takes no
    // move until newGame or a good setPosition.
    bool setPosition(const char *fen);
    bool hasPosition() const { return positioned; }

    // A user's move for the side to move; false when the rules refuse it.
    // Castling may be written as the king taking its own rook (e1h1).
    bool playUserMove(const char *text);
    // A move the search chose for the side to move.
    void playSearchedMove(chessMove move);
    // Takes back the last move, leaving everything as it was before it;
    // false when there is none.
    bool undo();

    bool whiteToMove() const { return (static_cast<unsigned>(plyCount()) & 1u) == 0; }
    // The ply counter the search takes (setTurn): even means White to move.
    int plyCount() const { return startPly + static_cast<int>(moves.size()); }
    // Moves played since the start position.
    int plies() const { return static_cast<int>(moves.size()); }
    // Plies since the last capture or pawn move, the set-up clock included.
    int quietPlies() const { return draws.quietPlies(); }
    // The keys (gameKeyOf) of the positions before this one since the last
    // capture or pawn move, oldest first: what a search line may repeat.
    std::vector<uint64_t> repeatablePositions() const;

    // The result line the rules give the position now (mate, stalemate, or
    // a draw reached by the last move), or null while the game goes on.
    const char *result();
    // The result line to announce now: the game has just come to its end.
    // Null while it goes on and once it has ended: the moves after an end
    // (force mode, analysis) end nothing again, until undo goes back
    // behind it.
    const char *newResult();
    // The square where the last move took a piece worth a knight or more,
    // -1 when it took none or less (what a level recaptures).
    int recaptureSquare() const;
    // Whether the game has ended at this position or before it.
    bool over() const { return endPlies >= 0; }

private:
    void record(chessMove move);
    // A new record from the board's position, quietPlies plies after the
    // last capture or pawn move.
    void startHistory(int quietPlies = 0);
    // Sets the start position up again and replays the moves.
    void rebuild();
    // Whether the pieces' histories still hold every move of the game, so
    // that reverseMove can unmake any of them: a history keeps only its
    // latest MAX_POS entries.
    bool historiesHoldTheGame() const { return FEN_STANDING_MOVES + longestLine < MAX_POS; }

    chessBoard &gameBoard;
    bool positioned = false;
    // The start position: the FEN set up, or empty for the standard one,
    // and the board's ply stamp then.
    std::string startFen;
    int startBoardPly = 0;
    int startPly = 0;
    std::vector<chessMove> moves;
    // The most moves played since the start position (or the last rebuild).
    int longestLine = 0;
    // Moves played when the game ended; -1 while it goes on.
    int endPlies = -1;
    // The draw rules over the moves played; drawResults[i]: the draw
    // reached after i moves, or null.
    drawRules draws{enPassantInKey::WHEN_CAPTURABLE};
    std::vector<const char *> drawResults;
    // positionKeys[i]: the game search's key of the position after i moves.
    std::vector<uint64_t> positionKeys;
};
