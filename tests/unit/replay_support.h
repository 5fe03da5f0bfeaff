// What the protocol tests check an engine's output against: its lines, and
// moves replayed by the full rules.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cecpgame.h"

namespace frontend {

// Lines of the text, without their newlines.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Plays the moves from the FEN (the start position when empty) by the full
// rules; false at the first one they refuse.
inline bool replays(const std::vector<std::string> &moves, const std::string &fen = "") {
    chessBoard board;
    board.setLog(nullptr);
    board.newGame();
    if (!fen.empty() && board.setFen(fen.c_str()) == 0) return false;
    bool white = (board.m_nTurn & 1) == 0;
    for (const std::string &m : moves) {
        if (!playLegalMove(board, white, m.c_str())) return false;
        white = !white;
    }
    return true;
}

} // namespace frontend
