#include "gamerecord.h"

#include <algorithm>
#include <cstring>

#include "gamekey.h"
#include "legalmoves.h"
#include "output.h"

void gameRecord::newGame() {
    startBoardPly = gameBoard.m_nPly;
    gameBoard.newGame();
    startFen.clear();
    positioned = true;
    startPly = 0;
    startHistory();
}

bool gameRecord::setPosition(const char *fen) {
    // 1. A FEN that cannot be played leaves no position; the board keeps
    //    the old one, which nothing plays on any more.
    moves.clear();
    endPlies = -1;
    startBoardPly = gameBoard.m_nPly;
    int halfmoveClock = 0;
    positioned = gameBoard.setFenLenient(fen, &halfmoveClock) != 0;
    if (!positioned) return false;
    // 2. Take it, with the plies the fifty-move rule has already counted.
    startFen = fen;
    startPly = gameBoard.m_nTurn;
    startHistory(halfmoveClock);
    return true;
}

void gameRecord::startHistory(int quietPlies) {
    moves.clear();
    longestLine = 0;
    endPlies = -1;
    gameBoard.setTurn(plyCount());
    draws.start(gameBoard, quietPlies);
    drawResults.assign(1, nullptr);
    positionKeys.assign(1, gameKeyOf(gameBoard, whiteToMove()));
}

bool gameRecord::playUserMove(const char *text) {
    if (!positioned) return false;
    // Both protocols' moves come here: castling written king-takes-rook
    // (e1h1) is played as the castling it means, and kept as that move.
    const std::string standard = castlingAsKingMove(gameBoard, whiteToMove(), text);
    chessMove move = 0;
    if (!playLegalMove(gameBoard, whiteToMove(), standard.c_str(), &move)) return false;
    record(move);
    return true;
}

void gameRecord::playSearchedMove(chessMove move) {
    bool kingTaken = false;
    gameBoard.forwardMove(move, kingTaken);
    gameBoard.setMoveText(move);
    record(move);
}

void gameRecord::record(chessMove move) {
    moves.push_back(move);
    longestLine = std::max(longestLine, plies());
    gameBoard.setTurn(plyCount());
    drawResults.push_back(draws.afterMove(gameBoard));
    positionKeys.push_back(gameKeyOf(gameBoard, whiteToMove()));
}

bool gameRecord::undo() {
    if (moves.empty()) return false;
    // Unmade in place while the pieces remember every move of the game;
    // after a longer game, the start position and the moves but the last.
    if (historiesHoldTheGame()) {
        gameBoard.reverseMove(moves.back());
        moves.pop_back();
    } else {
        moves.pop_back();
        rebuild();
    }
    draws.undoMove();
    drawResults.pop_back();
    positionKeys.pop_back();
    if (plies() < endPlies) endPlies = -1;
    gameBoard.setTurn(plyCount());
    return true;
}

void gameRecord::rebuild() {
    gameBoard.m_nPly = startBoardPly;
    if (startFen.empty())
        gameBoard.newGame();
    else
        gameBoard.setFenLenient(startFen.c_str());
    for (chessMove move : moves) {
        bool kingTaken = false;
        gameBoard.forwardMove(move, kingTaken);
    }
    longestLine = plies();
}

std::vector<uint64_t> gameRecord::repeatablePositions() const {
    if (positionKeys.empty()) return {};
    const size_t now = positionKeys.size() - 1;
    const size_t quiet = std::min(now, static_cast<size_t>(std::max(0, quietPlies())));
    return std::vector<uint64_t>(positionKeys.end() - 1 - static_cast<long>(quiet), positionKeys.end() - 1);
}

const char *gameRecord::result() {
    if (!positioned) return nullptr;
    const bool white = whiteToMove();
    if (!hasLegalMove(gameBoard, white)) {
        if (!gameBoard.kingAttacked(white)) return RESULT_STALEMATE;
        return white ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    return drawResults.back();
}

const char *gameRecord::newResult() {
    if (over()) return nullptr;
    const char *line = result();
    if (line != nullptr) endPlies = plies();
    return line;
}

int gameRecord::recaptureSquare() const {
    if (moves.empty()) return -1;
    const chessMove last = moves.back();
    const unsigned jail = moveJail(last);
    if (jail == JAIL_NONE || gameBoard.m_jail[jail] == nullptr) return -1;
    return pieceInfo[gameBoard.m_jail[jail]->m_nType].value >= KNIGHT_VALUE ? moveDst(last) : -1;
}
