// chessBoard: construction, new game, display, error messages, and making
// and unmaking moves.
#include "chessboard.h"

#include <cassert>
#include <cstring>

#include "checkfailure.h"

namespace {

// The rook's move that goes with a castling: its corner and the square it
// lands on. False for a king's destination that is no castling's.
struct castleRook {
    int corner;
    int landing;
};
bool findCastleRook(bool white, int kingDst, castleRook &rook) {
    const int base = homeRank(white);
    if (kingDst == base + KING_SIDE_KING_TO) {
        rook = {base + KING_SIDE_CORNER, base + KING_SIDE_ROOK_TO};
        return true;
    }
    if (kingDst == base + QUEEN_SIDE_KING_TO) {
        rook = {base + QUEEN_SIDE_CORNER, base + QUEEN_SIDE_ROOK_TO};
        return true;
    }
    return false;
}

// The square behind an en passant capture's destination, seen from the
// capturer: where the taken pawn stands.
int enPassantVictimSquare(bool white, int dst) { return white ? dst - BOARD_EDGE : dst + BOARD_EDGE; }

// The board's consistency checks abort with fixed condition texts, which
// readers of the abort message know, however the check is spelt here.
#define BOARD_CHECK(condition, text) ((condition) ? void(0) : failCheck(text, __FILE__, __LINE__, __PRETTY_FUNCTION__))

unsigned promotedType(bool white, unsigned choice) {
    unsigned kind;
    switch (choice) {
    case PROMO_ROOK:
        kind = WROOK;
        break;
    case PROMO_BISHOP:
        kind = WBISHOP;
        break;
    case PROMO_KNIGHT:
        kind = WKNIGHT;
        break;
    default:
        kind = WQUEEN;
        break;
    }
    return white ? kind : kind + BLACK_OFFSET;
}

char promotionLetter(unsigned flg) {
    switch (flg) {
    case PROMO_ROOK:
        return 'r';
    case PROMO_BISHOP:
        return 'b';
    case PROMO_KNIGHT:
        return 'n';
    default:
        return 'q';
    }
}

chessMove withJail(chessMove move, unsigned slot) { return (move & ~MOVE_JAIL_MASK) | (slot << MOVE_JAIL_SHIFT); }

chessMove withFlg(chessMove move, unsigned flg) { return (move & ~MOVE_FLG_MASK) | (flg << MOVE_FLG_SHIFT); }

chessMove withEntry(chessMove move, int entry) {
    constexpr unsigned DST_FIELD = ~0u << MOVE_DST_SHIFT;
    return (move & ~DST_FIELD) | (static_cast<unsigned>(entry) << MOVE_DST_SHIFT);
}

} // namespace

chessBoard::chessBoard()
    : m_board{}, m_whitePieces(nullptr), m_blackPieces(nullptr), m_jail{}, m_nEdge(BOARD_EDGE),
      m_nMaxDepth(DEFAULT_DEPTH), m_nDepth(0), m_nTurn(0), m_bEngineWhite(true), m_nConsidered(0), m_moveText{},
      m_pLog(stdout), m_bNoMove(false), m_nPly(0), m_line{}, m_lineScore{}, m_nBestLines(0), m_bestLines(nullptr),
      m_random(ENGINE_RANDOM), m_bFixedSeed(false), m_nSeed(0) {
    resizeBestLines(DEFAULT_BEST_LINES);
}

chessBoard::~chessBoard() {
    clear();
    for (unsigned i = 0; i < m_nBestLines; ++i) delete m_bestLines[i];
    delete[] m_bestLines;
}

void chessBoard::clear() {
    delete[] m_whitePieces;
    m_whitePieces = nullptr;
    delete[] m_blackPieces;
    m_blackPieces = nullptr;
    for (chessPiece *&square : m_board) square = nullptr;
    for (chessPiece *&slot : m_jail) slot = nullptr;
}

// Empties the board and creates both piece sets, unplaced, each piece
// knowing the edge length.
void chessBoard::freshPieces() {
    clear();
    m_whitePieces = new chessPiece[PIECES_PER_SIDE];
    m_blackPieces = new chessPiece[PIECES_PER_SIDE];
    for (int i = 0; i < PIECES_PER_SIDE; ++i) {
        m_whitePieces[i].m_pEdge = &m_nEdge;
        m_blackPieces[i].m_pEdge = &m_nEdge;
    }
}

void chessBoard::newGame() {
    freshPieces();
    // White pieces 0-7, black pieces 0-7, then the pawns of both in turn.
    auto place = [this](bool white, int slot) {
        chessPiece &piece = white ? m_whitePieces[slot] : m_blackPieces[slot];
        const unsigned kind = START_SLOT_KINDS[white ? 0 : 1][slot];
        const int square = startSquare(white, slot);
        piece.init(square, white ? kind : kind + BLACK_OFFSET);
        m_board[square] = &piece;
    };
    for (int i = 0; i < 8; ++i) place(true, i);
    for (int i = 0; i < 8; ++i) place(false, i);
    for (int i = 8; i < PIECES_PER_SIDE; ++i) {
        place(true, i);
        place(false, i);
    }
}

int chessBoard::setLog(FILE *log) {
    m_pLog = log;
    return 1;
}

void chessBoard::setMaxDepth(unsigned depth) {
    if (depth == m_nMaxDepth || depth == 0 || depth > MAX_DEPTH) return;
    m_nMaxDepth = depth;
}

int chessBoard::setTurn(int turn) {
    m_nTurn = turn;
    return 1;
}

int chessBoard::resizeBestLines(unsigned n) {
    if (n == m_nBestLines) return 1;
    for (unsigned i = 0; i < m_nBestLines; ++i) delete m_bestLines[i];
    delete[] m_bestLines;
    m_nBestLines = n;
    m_bestLines = new bestLine *[n];
    for (unsigned i = 0; i < n; ++i) {
        m_bestLines[i] = new bestLine{};
        m_bestLines[i]->score = EMPTY_LINE_SCORE;
        m_bestLines[i]->length = 0;
    }
    return 1;
}

void chessBoard::resetBestLines() {
    for (unsigned i = 0; i < m_nBestLines; ++i) {
        m_bestLines[i]->score = EMPTY_LINE_SCORE;
        m_bestLines[i]->length = 0;
    }
}

int chessBoard::print(FILE *out) const {
    if (!out) return 1;
    static const char FILES[] = "   a b c d e f g h\n";
    static const char FRAME[] = "  #-|-|-|-|-|-|-|-#\n";
    fputs(FILES, out);
    fputs(FRAME, out);
    for (int rank = 8; rank >= 1; --rank) {
        fprintf(out, "%d |", rank);
        for (int file = 0; file < 8; ++file) {
            const chessPiece *piece = m_board[(rank - 1) * 8 + file];
            const char symbol = piece ? pieceInfo[piece->m_nType].symbol : pieceInfo[EMPTY].symbol;
            if (file < 7)
                fprintf(out, "%c ", symbol);
            else
                fputc(symbol, out);
        }
        fprintf(out, "| %d\n", rank);
    }
    fputs(FRAME, out);
    fputs(FILES, out);
    fputs("\n", out);
    return 1;
}

int chessBoard::printError(int code) {
    if (!m_pLog) return 0;
    const char *message;
    if (code == ERR_INVALID_SRC)
        message = "ERROR: invalid src piece\n";
    else if (code == ERR_OUT_OF_BOUNDS)
        message = "ERROR: tried to move out of bounds\n";
    else if (code == ERR_INVALID_DST)
        message = "ERROR: invalid dst piece\n";
    else
        message = "ERROR: unknown\n";
    return fprintf(m_pLog, "%s", message);
}

void chessBoard::setSeed(unsigned seed) {
    m_bFixedSeed = true;
    m_nSeed = seed;
}

void chessBoard::clearSeed() { m_bFixedSeed = false; }

int chessBoard::freeJailSlot() const {
    int i = 0;
    while (i < JAIL_SLOTS && m_jail[i]) ++i;
    BOARD_CHECK(i < JAIL_SLOTS, "i < 32");
    return i;
}

// Makes a move the generator lists for the piece on its source square, and
// records in the word what reverseMove needs.
int chessBoard::forwardMove(chessMove &move, bool &kingTaken) {
    // 1. Source, destination and the moving piece.
    const int src = moveSrc(move);
    const int dst = moveDst(move);
    chessPiece *piece = m_board[src];

    // 2-4. The generator must list the destination for this piece.
    if (!piece) {
        if (m_pLog) fprintf(m_pLog, "forwardMove - move error src:%d invalid\n", src);
        return ERR_INVALID_SRC;
    }
    int entries[MAX_GEN_MOVES];
    const int n = piece->generateMoves(m_board, entries, m_nPly);
    if (n <= 0) {
        if (m_pLog) fprintf(m_pLog, "forwardMove - dst possible moves: %d\n", n);
        return ERR_INVALID_DST;
    }
    int entry = -1;
    for (int k = 0; k < n; ++k) {
        if ((entries[k] & GEN_SQUARE_MASK) == dst) {
            entry = entries[k];
            break;
        }
    }
    if (entry < 0) {
        if (m_pLog) fprintf(m_pLog, "forwardMove - move error dst invalid\n");
        return ERR_INVALID_DST;
    }

    // 5. The word takes the generator's entry, whose castling and en
    // passant flags tell reverseMove what else to put back: a word built
    // from move text names only the destination square.
    move = withEntry(move, entry);

    // The ply stamp of this move.
    const int stamp = ++m_nPly;

    // 6. Capture into the first free jail slot.
    chessPiece *victim = m_board[dst];
    if (!victim) {
        move = withJail(move, JAIL_NONE);
    } else {
        const int i = freeJailSlot();
        move = withJail(move, static_cast<unsigned>(i));
        if (kindOf(static_cast<unsigned>(victim->m_nType)) == WKING) kingTaken = true;
        m_jail[i] = victim;
        m_board[dst] = nullptr;
        victim->m_bAlive = false;
    }

    // 7. The move itself.
    piece->setPosForward(dst, stamp);
    m_board[dst] = piece;
    m_board[src] = nullptr;

    // 8. Promotion: to the piece named in flg, a queen by default. A move
    // that does not promote carries no flag, so reverseMove cannot mistake
    // it for one.
    const bool white = piece->isWhite();
    const bool promotes =
        (piece->m_nType == WPAWN && dst >= RANK_8_FIRST) || (piece->m_nType == BPAWN && dst <= RANK_1_LAST);
    if (promotes) {
        unsigned choice = moveFlg(move);
        if (choice < PROMO_QUEEN || choice > PROMO_KNIGHT) choice = PROMO_QUEEN;
        piece->setType(promotedType(white, choice));
        move = withFlg(move, choice);
    } else {
        move = withFlg(move, PROMO_NONE);
    }

    // 9. Castling moves the rook as well, with the same stamp.
    if (entry & GEN_CASTLE) {
        castleRook c;
        if (findCastleRook(white, dst, c)) {
            chessPiece *rook = m_board[c.corner];
            m_board[c.landing] = rook;
            m_board[c.corner] = nullptr;
            rook->setPosForward(c.landing, stamp);
        }
    }

    // 10. En passant takes the pawn behind the destination.
    if (entry & GEN_EP) {
        const int idx = enPassantVictimSquare(white, dst);
        BOARD_CHECK(m_board[idx] != nullptr, "m_board[idx] != __null");
        const int i = freeJailSlot();
        move = withJail(move, static_cast<unsigned>(i));
        m_jail[i] = m_board[idx];
        m_board[idx]->m_bAlive = false;
        m_board[idx] = nullptr;
    }
    return MOVE_OK;
}

// Unmakes the last move made, as forwardMove left its word.
int chessBoard::reverseMove(chessMove &move) {
    // 1. The piece stands on the destination.
    const int dst = moveDst(move);
    const int src = moveSrc(move);
    chessPiece *piece = m_board[dst];
    if (!piece) {
        if (!m_pLog) return ERR_INVALID_DST;
        fprintf(m_pLog, "reverseMove - move error dst invalid\n");
        assert(0);
        return ERR_INVALID_DST;
    }

    // 2. Back to its source square.
    m_board[src] = piece;
    piece->setPosReverse(src);
    m_board[dst] = nullptr;

    // 3. Any promoted piece becomes a pawn again.
    const bool white = piece->isWhite();
    if (moveFlg(move) != PROMO_NONE) piece->setType(white ? WPAWN : BPAWN);

    // 4. Castling: the rook goes back to its corner.
    if (move & MOVE_CASTLE) {
        castleRook c;
        if (findCastleRook(white, dst, c)) {
            chessPiece *rook = m_board[c.landing];
            m_board[c.landing] = nullptr;
            m_board[c.corner] = rook;
            rook->setPosReverse(c.corner);
        }
    }

    // 5. En passant: the taken pawn returns behind the destination.
    unsigned jail_id = moveJail(move);
    if (move & MOVE_EP) {
        const int idx = enPassantVictimSquare(white, dst);
        BOARD_CHECK(m_board[idx] == nullptr, "m_board[idx] == __null");
        BOARD_CHECK(jail_id != JAIL_NONE, "jail_id != 31");
        chessPiece *pawn = m_jail[jail_id];
        m_board[idx] = pawn;
        m_jail[jail_id] = nullptr;
        pawn->m_bAlive = true;
        move = withJail(move, JAIL_NONE);
        jail_id = JAIL_NONE;
    }

    // 6. An ordinary capture: the victim returns to the destination.
    if (jail_id != JAIL_NONE) {
        BOARD_CHECK(m_jail[jail_id] != nullptr, "m_jail[jail_id] != __null");
        chessPiece *victim = m_jail[jail_id];
        m_board[dst] = victim;
        victim->m_bAlive = true;
        m_jail[jail_id] = nullptr;
    }

    --m_nPly;
    return MOVE_OK;
}

const char *chessBoard::moveText(chessMove move, bool markCapture) const {
    // One buffer per thread: a search may write moves while the session does.
    thread_local static char text[16];
    const int s = moveSrc(move);
    const int d = moveDst(move);
    const unsigned flg = moveFlg(move);
    if (flg != PROMO_NONE)
        snprintf(text, sizeof text, "%c%d%c%d%c", 'a' + s % 8, s / 8 + 1, 'a' + d % 8, d / 8 + 1, promotionLetter(flg));
    else
        snprintf(text, sizeof text, "%c%d%c%d", 'a' + s % 8, s / 8 + 1, 'a' + d % 8, d / 8 + 1);
    if (markCapture && moveJail(move) != JAIL_NONE) strncat(text, "*", sizeof text - strlen(text) - 1);
    return text;
}

int chessBoard::setMoveText(chessMove move) {
    // At most the first 8 characters, the rest NULs; texts are 4 or 5 long.
    const char *text = moveText(move, false);
    const size_t length = strnlen(text, sizeof m_moveText - 1);
    memset(m_moveText, 0, sizeof m_moveText);
    memcpy(m_moveText, text, length);
    return 1;
}

chessPiece *chessBoard::king(bool white) const {
    chessPiece *set = white ? m_whitePieces : m_blackPieces;
    if (!set) return nullptr;
    const int kingType = white ? WKING : BKING;
    for (int i = 0; i < PIECES_PER_SIDE; ++i)
        if (set[i].m_bAlive && set[i].m_nType == kingType) return &set[i];
    return nullptr;
}

bool chessBoard::kingAttacked(bool white) const {
    const chessPiece *k = king(white);
    if (!k || k->m_nPos < 0) return false;
    return squareAttacked(m_board, k->m_nPos, !white);
}
