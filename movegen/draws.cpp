#include "draws.h"

#include <algorithm>
#include <iterator>

#include "results.h"

namespace {

// The FEN fields that name a position for repetition: placement, side to
// move, castling and en passant. The clocks are left out.
constexpr int POSITION_KEY_FIELDS = 4;

bool isLightSquare(int square) { return (square / 8 + square % 8) % 2 != 0; }

// Whether a pawn of the side to move can take en passant without leaving
// its own king attacked.
bool enPassantCapturable(const chessBoard &board, bool whiteToMove) {
    const chessPiece *set = whiteToMove ? board.m_whitePieces : board.m_blackPieces;
    const chessPiece *king = board.king(whiteToMove);
    if (set == nullptr || king == nullptr) return false;
    const int pawnType = whiteToMove ? WPAWN : BPAWN;
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        const chessPiece &pawn = set[i];
        if (!pawn.m_bAlive || pawn.m_nType != pawnType) continue;
        int entries[MAX_GEN_MOVES];
        const int n = pawn.generateMoves(board.m_board, entries, board.m_nPly);
        for (int k = 0; k < n; ++k) {
            if ((entries[k] & GEN_EP) == 0) continue;
            // The capture on a copy of the squares: the pawn moves, the
            // pawn beside it goes.
            const int to = entries[k] & GEN_SQUARE_MASK;
            const int taken = to + (whiteToMove ? -BOARD_EDGE : BOARD_EDGE);
            chessPiece *squares[NUM_SQUARES];
            std::copy(std::begin(board.m_board), std::end(board.m_board), squares);
            squares[to] = squares[pawn.m_nPos];
            squares[pawn.m_nPos] = nullptr;
            squares[taken] = nullptr;
            if (!squareAttacked(squares, king->m_nPos, !whiteToMove)) return true;
        }
    }
    return false;
}

} // namespace

void drawRules::start(const chessBoard &board, int quietPlies) {
    stretches.assign(1, stretch{materialOf(board), quietPlies, 0, {}});
    keys.assign(1, positionKey(board));
    stretches.back().seen[keys.back()] = 1;
}

int drawRules::quietPlies() const {
    if (stretches.empty()) return 0;
    const stretch &now = stretches.back();
    return now.firstQuietPlies + static_cast<int>(keys.size() - now.first) - 1;
}

const char *drawRules::afterMove(const chessBoard &board) {
    // 1. A capture or a pawn move restarts the count and the history.
    const material now = materialOf(board);
    if (stretches.empty() || now != stretches.back().pieces) stretches.push_back(stretch{now, 0, keys.size(), {}});
    // 2. Record the position and count how often it stood on the board.
    keys.push_back(positionKey(board));
    const int seen = ++stretches.back().seen[keys.back()];

    // 3. The rules, strongest first.
    if (insufficientMaterial(board)) return RESULT_NO_MATERIAL;
    if (seen >= REPETITIONS_FOR_DRAW) return RESULT_REPETITION;
    if (quietPlies() >= FIFTY_MOVE_PLIES) return RESULT_FIFTY_MOVES;
    return nullptr;
}

void drawRules::undoMove() {
    if (keys.size() <= 1) return;
    stretch &last = stretches.back();
    const auto entry = last.seen.find(keys.back());
    if (--entry->second == 0) last.seen.erase(entry);
    keys.pop_back();
    if (keys.size() == last.first) stretches.pop_back();
}

bool drawRules::insufficientMaterial(const chessBoard &board) {
    // Everything but the kings; more than two pieces can always mate.
    constexpr int MAX_OTHERS = 2;
    unsigned kinds[MAX_OTHERS] = {};
    int squares[MAX_OTHERS] = {};
    int others = 0;
    for (int square = 0; square < NUM_SQUARES; ++square) {
        const chessPiece *piece = board.m_board[square];
        if (piece == nullptr || kindOf(piece->m_nType) == WKING) continue;
        if (others == MAX_OTHERS) return false;
        kinds[others] = kindOf(piece->m_nType);
        squares[others] = square;
        ++others;
    }
    if (others == 0) return true;
    if (others == 1) return kinds[0] == WKNIGHT || kinds[0] == WBISHOP;
    // One bishop each, both on squares of one colour.
    const chessPiece *first = board.m_board[squares[0]];
    const chessPiece *second = board.m_board[squares[1]];
    return kinds[0] == WBISHOP && kinds[1] == WBISHOP && first->isWhite() != second->isWhite() &&
           isLightSquare(squares[0]) == isLightSquare(squares[1]);
}

drawRules::material drawRules::materialOf(const chessBoard &board) {
    material m;
    for (int square = 0; square < NUM_SQUARES; ++square) {
        const chessPiece *piece = board.m_board[square];
        if (piece == nullptr) continue;
        ++m.pieces;
        if (kindOf(piece->m_nType) == WPAWN) m.pawns |= uint64_t{1} << square;
    }
    return m;
}

std::string drawRules::positionKey(const chessBoard &board) const {
    const std::string fen = board.getFen();
    size_t from = 0;
    size_t end = 0;
    for (int field = 0; field < POSITION_KEY_FIELDS; ++field) {
        end = fen.find(' ', from);
        if (end == std::string::npos) return fen;
        from = end + 1;
    }
    std::string key = fen.substr(0, end);
    // En passant, the last field: "-" unless the rule counts the square.
    const size_t epField = key.rfind(' ') + 1;
    const bool whiteToMove = (static_cast<unsigned>(board.m_nTurn) & 1u) == 0;
    if (enPassantKey == enPassantInKey::WHEN_CAPTURABLE && key.substr(epField) != "-" &&
        !enPassantCapturable(board, whiteToMove)) {
        key.resize(epField);
        key.push_back('-');
    }
    return key;
}
