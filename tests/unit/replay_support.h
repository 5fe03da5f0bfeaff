// What the protocol tests check an engine's output against: its lines, and
// moves replayed by the full rules.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "gamerecord.h"

namespace frontend {

// Lines of the text, without their newlines.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Plays the moves from the FEN (the start position when empty) by the full
// rules on board; false at the first one they refuse. white: the side to
// move after them.
inline bool replayOn(chessBoard &board, bool &white, const std::vector<std::string> &moves, const std::string &fen) {
    board.setLog(nullptr);
    board.newGame();
    if (!fen.empty() && board.setFen(fen.c_str()) == 0) return false;
    white = (board.m_nTurn & 1) == 0;
    for (const std::string &m : moves) {
        if (!playLegalMove(board, white, m.c_str())) return false;
        white = !white;
    }
    return true;
}

inline bool replays(const std::vector<std::string> &moves, const std::string &fen = "") {
    chessBoard board;
    bool white = true;
    return replayOn(board, white, moves, fen);
}

// After the moves from the FEN, the side to move has no legal move and is
// (or is not) in check.
inline bool endsWithoutAMove(const std::string &fen, const std::vector<std::string> &moves, bool check) {
    chessBoard board;
    bool white = true;
    return replayOn(board, white, moves, fen) && !hasLegalMove(board, white) && board.kingAttacked(white) == check;
}

} // namespace frontend
