#include "cecpgame.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "perft.h"

namespace {

constexpr const char PROMOTION_LETTERS[] = "qrbn";
constexpr int FIRST_RANK = 0;
constexpr int LAST_RANK = BOARD_EDGE - 1;

// The FEN's halfmove clock (its fifth field), 0 when it has none.
int halfmoveClockOf(const char *fen) {
    constexpr int HALFMOVE_FIELD = 4;
    const char *field = fen;
    for (int skipped = 0; skipped < HALFMOVE_FIELD && field != nullptr; ++skipped) {
        field = strchr(field, ' ');
        if (field != nullptr) field += strspn(field, " ");
    }
    if (field == nullptr) return 0;
    const long plies = strtol(field, nullptr, 10);
    return plies > 0 && plies <= FIFTY_MOVE_PLIES ? static_cast<int>(plies) : 0;
}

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
    gameBoard.newGame();
    startPly = 0;
    startHistory();
}

bool cecpGame::setPosition(const char *fen) {
    // 1. Try it on a board of its own, so a refusal changes nothing.
    chessBoard trial;
    trial.setLog(nullptr);
    if (trial.setFen(fen) == 0) return false;
    const bool white = (static_cast<unsigned>(trial.m_nTurn) & 1u) == 0;
    if (trial.kingAttacked(!white)) return false;
    // 2. Take it, with the plies the fifty-move rule has already counted.
    gameBoard.setFen(fen);
    startPly = gameBoard.m_nTurn;
    startHistory(halfmoveClockOf(fen));
    return true;
}

void cecpGame::startHistory(int quietPlies) {
    moves.clear();
    gameBoard.setTurn(plyCount());
    draws.assign(1, drawRules{});
    draws.back().start(gameBoard, quietPlies);
    drawResults.assign(1, nullptr);
}

bool cecpGame::playUserMove(const char *text) {
    chessMove move = 0;
    if (!playLegalMove(gameBoard, whiteToMove(), text, &move)) return false;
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
    gameBoard.setTurn(plyCount());
    drawRules next = draws.back();
    drawResults.push_back(next.afterMove(gameBoard));
    draws.push_back(std::move(next));
}

bool cecpGame::undo() {
    if (moves.empty()) return false;
    gameBoard.reverseMove(moves.back());
    moves.pop_back();
    draws.pop_back();
    drawResults.pop_back();
    gameBoard.setTurn(plyCount());
    return true;
}

const char *cecpGame::result() {
    const bool white = whiteToMove();
    if (!hasLegalMove(gameBoard, white)) {
        if (!gameBoard.kingAttacked(white)) return RESULT_STALEMATE;
        return white ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    return drawResults.back();
}
