#include "cecpgame.h"

#include <algorithm>
#include <cstring>

#include "gamekey.h"
#include "output.h"
#include "perft.h"

namespace {

constexpr const char PROMOTION_LETTERS[] = "qrbn";
constexpr int FIRST_RANK = 0;
constexpr int LAST_RANK = BOARD_EDGE - 1;

} // namespace

bool playLegalMove(chessBoard &board, bool white, const char *text, chessMove *played) {
    // 1. The form: two squares, and perhaps a promotion letter.
    const size_t length = strlen(text);
    if (length != MOVE_LENGTH && length != PROMOTION_MOVE_LENGTH) return false;
    if (!startsWithSquares(text)) return false;
    const bool promotionLetter = length == PROMOTION_MOVE_LENGTH;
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
        board.reverseMove(move);
        return false;
    }
    if (played != nullptr) *played = move;
    return true;
}

bool hasLegalMove(chessBoard &board, bool white) { return legalMoveCount(board, white) > 0; }

int legalMoveCount(chessBoard &board, bool white) {
    int count = 0;
    forEachLegalMove(board, white, [&](chessMove) { ++count; });
    return count;
}

void cecpGame::newGame() {
    startBoardPly = gameBoard.m_nPly;
    gameBoard.newGame();
    startFen.clear();
    positioned = true;
    startPly = 0;
    startHistory();
}

bool cecpGame::setPosition(const char *fen) {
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

void cecpGame::startHistory(int quietPlies) {
    moves.clear();
    longestLine = 0;
    endPlies = -1;
    gameBoard.setTurn(plyCount());
    draws.start(gameBoard, quietPlies);
    drawResults.assign(1, nullptr);
    positionKeys.assign(1, gameKeyOf(gameBoard, whiteToMove()));
}

bool cecpGame::playUserMove(const char *text) {
    chessMove move = 0;
    if (!positioned || !playLegalMove(gameBoard, whiteToMove(), text, &move)) return false;
    record(move);
    return true;
}

void cecpGame::playSearchedMove(chessMove move) {
    bool kingTaken = false;
    gameBoard.forwardMove(move, kingTaken);
    gameBoard.setMoveText(move);
    record(move);
}

void cecpGame::record(chessMove move) {
    moves.push_back(move);
    longestLine = std::max(longestLine, plies());
    gameBoard.setTurn(plyCount());
    drawResults.push_back(draws.afterMove(gameBoard));
    positionKeys.push_back(gameKeyOf(gameBoard, whiteToMove()));
}

bool cecpGame::undo() {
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

void cecpGame::rebuild() {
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

std::vector<uint64_t> cecpGame::repeatablePositions() const {
    if (positionKeys.empty()) return {};
    const size_t now = positionKeys.size() - 1;
    const size_t quiet = std::min(now, static_cast<size_t>(std::max(0, quietPlies())));
    return std::vector<uint64_t>(positionKeys.end() - 1 - static_cast<long>(quiet), positionKeys.end() - 1);
}

const char *cecpGame::result() {
    if (!positioned) return nullptr;
    const bool white = whiteToMove();
    if (!hasLegalMove(gameBoard, white)) {
        if (!gameBoard.kingAttacked(white)) return RESULT_STALEMATE;
        return white ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    return drawResults.back();
}

const char *cecpGame::newResult() {
    if (over()) return nullptr;
    const char *line = result();
    if (line != nullptr) endPlies = plies();
    return line;
}
