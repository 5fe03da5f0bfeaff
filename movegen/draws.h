// The draw rules that end a game: threefold repetition, the fifty-move
// rule and insufficient material, as self-play and the play modes' game
// record keep them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "chessboard.h"

// Plies without a capture or a pawn move that draw the game.
constexpr int FIFTY_MOVE_PLIES = 100;
// Occurrences of one position that draw the game.
constexpr int REPETITIONS_FOR_DRAW = 3;

// What the repetition key takes of an en passant square: the square any
// double step leaves (self-play, as it always has), or only one that a
// legal capture can take, as the rules of chess count a position.
enum class enPassantInKey { AFTER_DOUBLE_STEP, WHEN_CAPTURABLE };

class drawRules {
public:
    explicit drawRules(enPassantInKey epKey = enPassantInKey::AFTER_DOUBLE_STEP) : enPassantKey(epKey) {}

    // Starts a game at the board's position, quietPlies plies after the
    // last capture or pawn move. The board's m_nTurn must name the side to
    // move.
    void start(const chessBoard &board, int quietPlies = 0);

    // Records the position after a move (m_nTurn naming the side now to
    // move) and returns the result text of the draw it reached, or null.
    const char *afterMove(const chessBoard &board);
    // Takes back the last afterMove: the rules count as before it. Nothing
    // after start.
    void undoMove();

    // Plies since the last capture or pawn move.
    int quietPlies() const;

    static bool insufficientMaterial(const chessBoard &board);

private:
    // What a capture or a pawn move always changes.
    struct material {
        uint64_t pawns = 0;
        int pieces = 0;
        bool operator==(const material &) const = default;
    };
    static material materialOf(const chessBoard &board);
    // Pieces, side to move, castling and en passant rights.
    std::string positionKey(const chessBoard &board) const;

    enPassantInKey enPassantKey;

    // The positions from one capture or pawn move to the next: no position
    // of an earlier stretch can repeat in a later one. Each stretch counts
    // its own positions, so a move costs the same however long the game,
    // and a takeback finds the counts of the stretch before it intact.
    struct stretch {
        material pieces;
        // Plies since the last capture or pawn move at its first position.
        int firstQuietPlies = 0;
        // Its first position in keys.
        size_t first = 0;
        std::unordered_map<std::string, int> seen;
    };
    std::vector<stretch> stretches;
    // Every position recorded since start, in order.
    std::vector<std::string> keys;
};
