#include "cecpgame.h"

#include <cctype>
#include <cstring>

#include "output.h"

namespace {

constexpr size_t MOVE_LENGTH = 4;
constexpr size_t PROMOTION_MOVE_LENGTH = 5;
constexpr const char PROMOTION_LETTERS[] = "qrbn";
constexpr int FIRST_RANK = 0;
constexpr int LAST_RANK = BOARD_EDGE - 1;

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }
int squareOf(const char *name) { return (name[0] - 'a') + (name[1] - '1') * BOARD_EDGE; }

// Counts the legal moves of a side, stopping at `enough`.
int countLegalMoves(chessBoard &board, bool white, int enough) {
    chessPiece *set = white ? board.m_whitePieces : board.m_blackPieces;
    int count = 0;
    for (int i = 0; set != nullptr && i < PIECES_PER_SIDE; ++i) {
        chessPiece &piece = set[i];
        if (!piece.m_bAlive || piece.m_nPos < 0) continue;
        int entries[MAX_GEN_MOVES];
        const int n = piece.generateMoves(board.m_board, entries, board.m_nPly);
        for (int j = 0; j < n; ++j) {
            chessMove move = makeMove(entries[j], piece.m_nPos);
            bool kingTaken = false;
            if (isMoveError(board.forwardMove(move, kingTaken))) continue;
            const bool attacked = board.kingAttacked(white);
            board.reverseMove(move);
            if (!attacked && ++count >= enough) return count;
        }
    }
    return count;
}

} // namespace

bool playLegalMove(chessBoard &board, bool white, const char *text, chessMove *played) {
    // 1. The form: two squares, and perhaps a promotion letter.
    const size_t length = strlen(text);
    if (length != MOVE_LENGTH && length != PROMOTION_MOVE_LENGTH) return false;
    if (!isFile(text[0]) || !isRank(text[1]) || !isFile(text[2]) || !isRank(text[3])) return false;
    const bool promotionLetter = length == PROMOTION_MOVE_LENGTH;
    if (promotionLetter && strchr(PROMOTION_LETTERS, text[MOVE_LENGTH]) == nullptr) return false;
    // 2. A piece of the side to move; a letter only for a pawn reaching the
    //    last rank.
    const chessPiece *piece = board.m_board[squareOf(text)];
    if (piece == nullptr || piece->isWhite() != white) return false;
    const int toRank = squareOf(text + 2) / BOARD_EDGE;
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

bool hasLegalMove(chessBoard &board, bool white) { return countLegalMoves(board, white, 1) > 0; }

int legalMoveCount(chessBoard &board, bool white) { return countLegalMoves(board, white, NUM_SQUARES * MAX_GEN_MOVES); }

void cecpGame::newGame() {
    m_board.newGame();
    m_nStartPly = 0;
    startHistory();
}

bool cecpGame::setPosition(const char *fen) {
    // 1. Try it on a board of its own, so a refusal changes nothing.
    chessBoard trial;
    trial.setLog(nullptr);
    if (trial.setFen(fen) == 0) return false;
    const bool white = (static_cast<unsigned>(trial.m_nTurn) & 1u) == 0;
    if (trial.kingAttacked(!white)) return false;
    // 2. Take it.
    m_board.setFen(fen);
    m_nStartPly = m_board.m_nTurn;
    startHistory();
    return true;
}

void cecpGame::startHistory() {
    m_moves.clear();
    m_board.setTurn(plyCount());
    m_draws.assign(1, drawRules{});
    m_draws.back().start(m_board);
    m_drawResults.assign(1, nullptr);
}

bool cecpGame::playUserMove(const char *text) {
    chessMove move = 0;
    if (!playLegalMove(m_board, whiteToMove(), text, &move)) return false;
    record(move);
    return true;
}

void cecpGame::playSearchedMove(chessMove move) {
    bool kingTaken = false;
    m_board.forwardMove(move, kingTaken);
    m_board.setMoveText(move);
    record(move);
}

void cecpGame::record(chessMove move) {
    m_moves.push_back(move);
    m_board.setTurn(plyCount());
    drawRules next = m_draws.back();
    m_drawResults.push_back(next.afterMove(m_board));
    m_draws.push_back(std::move(next));
}

bool cecpGame::undo() {
    if (m_moves.empty()) return false;
    m_board.reverseMove(m_moves.back());
    m_moves.pop_back();
    m_draws.pop_back();
    m_drawResults.pop_back();
    m_board.setTurn(plyCount());
    return true;
}

const char *cecpGame::result() {
    const bool white = whiteToMove();
    if (!hasLegalMove(m_board, white)) {
        if (!m_board.kingAttacked(white)) return RESULT_STALEMATE;
        return white ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    return m_drawResults.back();
}
