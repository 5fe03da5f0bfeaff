// Setting up a position from FEN and writing the position as FEN.
//
// Two readings share one parser. The strict one (tools, tests) refuses any
// field that is not exactly right. The lenient one reads a FEN as GUIs and
// other programs send it: Shredder-FEN castling letters, castling rights
// and en passant squares that the position cannot have (dropped), odd or
// missing clocks (clamped or defaulted); it refuses only what cannot be
// played.
//
// Piece order matters: the search visits pieces in array order. A FEN
// position fills each colour's array like the starting position does:
// squares are scanned in the order newGame places them (White from a1 to h8,
// Black from h8 to a1) and each piece takes the first free slot whose kind in
// the starting position matches its own; pieces left over (promoted extras)
// then take the lowest free slots. The starting position thus loads into
// exactly the arrays of newGame. Unused slots hold unplaced pieces.
//
// Castling rights and en passant live in the pieces' histories: a king or
// a corner piece keeps m_nMoves 0 only where the FEN grants the castling,
// and a pawn only on its start rank. The others get two recorded moves that
// leave them where they stand, so that they neither castle nor count as a
// pawn whose one move was a double step. The pawn that has just made a
// double step gets that move, stamped with the board's current m_nPly.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "chessboard.h"
#include "fen.h"

namespace {

constexpr int MAX_FULLMOVE = 1000000;
// Recorded moves of a piece that FEN shows as having moved (see above).
constexpr int STANDING_MOVES = FEN_STANDING_MOVES;
// Fields of a FEN: placement, side to move, castling, en passant, then the
// halfmove clock and the move number, which may be left out. The lenient
// reading lets castling and en passant be left out too.
constexpr size_t STRICT_MIN_FIELDS = 4;
constexpr size_t LENIENT_MIN_FIELDS = 2;
constexpr size_t MAX_FIELDS = 6;
constexpr size_t HALFMOVE_FIELD = 4;
constexpr size_t FULLMOVE_FIELD = 5;

enum class fenReading { STRICT, LENIENT };

struct castleRight {
    char letter;
    bool white;
    int kingSquare;
    int corner;
};
constexpr castleRight CASTLE_RIGHTS[] = {
    {'K', true, homeRank(true) + KING_HOME, homeRank(true) + KING_SIDE_CORNER},
    {'Q', true, homeRank(true) + KING_HOME, homeRank(true) + QUEEN_SIDE_CORNER},
    {'k', false, homeRank(false) + KING_HOME, homeRank(false) + KING_SIDE_CORNER},
    {'q', false, homeRank(false) + KING_HOME, homeRank(false) + QUEEN_SIDE_CORNER}};
constexpr int CASTLE_RIGHT_COUNT = sizeof CASTLE_RIGHTS / sizeof CASTLE_RIGHTS[0];

unsigned typeOfLetter(char c) {
    static const char LETTERS[] = "PNBRQKpnbrqk";
    const char *p = strchr(LETTERS, c);
    return (p && c) ? static_cast<unsigned>(p - LETTERS) + WPAWN : EMPTY;
}

int parseSquare(const std::string &s) {
    if (s.size() != 2 || s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return NO_SQUARE;
    return (s[0] - 'a') + (s[1] - '1') * BOARD_EDGE;
}

bool parseNumber(const std::string &s, long &value) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    value = strtol(s.c_str(), nullptr, 10);
    return true;
}

// A counter read leniently: an optional sign and digits, clamped to
// low..high however many digits there are; anything else gives fallback.
long clampedNumber(const std::string &s, long low, long high, long fallback) {
    const bool negative = !s.empty() && s[0] == '-';
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return fallback;
    long value = 0;
    for (; i < s.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(s[i]))) return fallback;
        if (value <= high) value = value * 10 + (s[i] - '0'); // past high it only grows
    }
    if (negative || value < low) return low;
    return value > high ? high : value;
}

bool fail(std::string *err, const std::string &message) {
    if (err) *err = message;
    return false;
}

// A position read from FEN, checked before the board is touched.
struct fenPosition {
    unsigned squares[NUM_SQUARES] = {};
    bool whiteToMove = true;
    bool rights[CASTLE_RIGHT_COUNT] = {};
    int epSquare = NO_SQUARE;
    long halfmove = 0;
    long fullmove = 1;
};

// Field 1, the piece placement, rank 8 first; then the piece counts.
bool parsePlacement(const std::string &field, fenPosition &pos, std::string *err) {
    constexpr int LAST_RANK = BOARD_EDGE - 1;
    int rank = LAST_RANK, file = 0;
    for (char c : field) {
        if (c == '/') {
            if (file != BOARD_EDGE || rank == 0) return fail(err, "bad rank in the piece placement");
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > BOARD_EDGE) return fail(err, "rank too long in the piece placement");
        } else {
            const unsigned type = typeOfLetter(c);
            if (type == EMPTY) return fail(err, std::string("bad piece letter '") + c + "'");
            if (file >= BOARD_EDGE) return fail(err, "rank too long in the piece placement");
            pos.squares[rank * BOARD_EDGE + file++] = type;
        }
    }
    if (rank != 0 || file != BOARD_EDGE) return fail(err, "the piece placement needs 8 ranks of 8 squares");

    int count[2] = {0, 0}, kings[2] = {0, 0};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        const unsigned t = pos.squares[sq];
        if (t == EMPTY) continue;
        const int side = isWhiteType(t) ? 0 : 1;
        ++count[side];
        if (kindOf(t) == WKING) ++kings[side];
        if (kindOf(t) == WPAWN && (sq <= RANK_1_LAST || sq >= RANK_8_FIRST))
            return fail(err, "a pawn on the first or last rank");
    }
    if (count[0] > PIECES_PER_SIDE || count[1] > PIECES_PER_SIDE) return fail(err, "more than 16 pieces of a colour");
    if (kings[0] != 1 || kings[1] != 1) return fail(err, "each side needs exactly one king");
    return true;
}

// Field 2, the side to move.
bool parseSideToMove(const std::string &field, fenReading reading, fenPosition &pos, std::string *err) {
    std::string side = field;
    if (reading == fenReading::LENIENT && side.size() == 1) side[0] = static_cast<char>(tolower(side[0]));
    if (side != "w" && side != "b") return fail(err, "side to move must be w or b");
    pos.whiteToMove = side == "w";
    return true;
}

bool kingAndRookAtHome(const fenPosition &pos, const castleRight &r) {
    const unsigned kingType = r.white ? WKING : BKING;
    const unsigned rookType = r.white ? WROOK : BROOK;
    return pos.squares[r.kingSquare] == kingType && pos.squares[r.corner] == rookType;
}

// The castling right a letter names in the lenient reading: KQkq, or a
// rook's file as Shredder-FEN writes it (HAha for standard chess). Returns
// the index in CASTLE_RIGHTS, CASTLE_RIGHT_COUNT for a file letter whose
// rook cannot castle in standard chess, or -1 for no castling letter.
int lenientRight(char c) {
    const bool white = isupper(static_cast<unsigned char>(c)) != 0;
    const char lower = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const int first = white ? 0 : 2; // K then Q of that colour
    if (lower == 'k' || lower == 'a' + KING_SIDE_CORNER) return first;
    if (lower == 'q' || lower == 'a' + QUEEN_SIDE_CORNER) return first + 1;
    if (isFileLetter(lower)) return CASTLE_RIGHT_COUNT;
    return -1;
}

// Field 3, the castling rights. Strict: KQkq letters, each once, each with
// its king and rook at home. Lenient: KQkq or Shredder-FEN file letters, in
// any order; a right whose king or rook is not at home is dropped.
bool parseCastling(const std::string &field, fenReading reading, fenPosition &pos, std::string *err) {
    if (field == "-") return true;
    for (char c : field) {
        if (reading == fenReading::LENIENT) {
            const int i = lenientRight(c);
            if (i < 0) return fail(err, "bad castling field");
            if (i < CASTLE_RIGHT_COUNT && kingAndRookAtHome(pos, CASTLE_RIGHTS[i])) pos.rights[i] = true;
            continue;
        }
        int i = 0;
        while (i < CASTLE_RIGHT_COUNT && CASTLE_RIGHTS[i].letter != c) ++i;
        if (i == CASTLE_RIGHT_COUNT || pos.rights[i]) return fail(err, "bad castling field");
        if (!kingAndRookAtHome(pos, CASTLE_RIGHTS[i]))
            return fail(err, std::string("castling right ") + c + " without king and rook at home");
        pos.rights[i] = true;
    }
    return true;
}

// Field 4, en passant: the square a pawn of the side that just moved
// skipped. Needs the side to move. Lenient: a square that no pawn can just
// have skipped is dropped.
bool parseEnPassant(const std::string &field, fenReading reading, fenPosition &pos, std::string *err) {
    if (field == "-") return true;
    const int ep = parseSquare(field);
    if (ep == NO_SQUARE) return fail(err, "bad en passant square");
    // The skipped square is on the sixth rank when White is to move, else the third.
    const int expectedRank = pos.whiteToMove ? 5 : 2;
    const int ahead = pos.whiteToMove ? ep - BOARD_EDGE : ep + BOARD_EDGE; // where the pawn stands
    const int from = pos.whiteToMove ? ep + BOARD_EDGE : ep - BOARD_EDGE;  // where it came from
    const unsigned pawn = pos.whiteToMove ? BPAWN : WPAWN;
    if (ep / BOARD_EDGE != expectedRank || pos.squares[ahead] != pawn || pos.squares[ep] != EMPTY ||
        pos.squares[from] != EMPTY) {
        if (reading == fenReading::LENIENT) return true;
        return fail(err, "en passant square without a pawn that just made a double step");
    }
    pos.epSquare = ep;
    return true;
}

// Fields 5 and 6, the clocks, optional. Strict: digits, a move number of
// at least 1. Lenient: clamped into range, a default for what is no number.
bool parseClocks(const std::vector<std::string> &fields, fenReading reading, fenPosition &pos, std::string *err) {
    const bool hasHalfmove = fields.size() > HALFMOVE_FIELD, hasFullmove = fields.size() > FULLMOVE_FIELD;
    if (reading == fenReading::LENIENT) {
        if (hasHalfmove) pos.halfmove = clampedNumber(fields[HALFMOVE_FIELD], 0, FEN_MAX_HALFMOVE_CLOCK, 0);
        if (hasFullmove) pos.fullmove = clampedNumber(fields[FULLMOVE_FIELD], 1, MAX_FULLMOVE, 1);
        return true;
    }
    if (hasHalfmove && !parseNumber(fields[HALFMOVE_FIELD], pos.halfmove)) return fail(err, "bad halfmove clock");
    if (hasFullmove && (!parseNumber(fields[FULLMOVE_FIELD], pos.fullmove) || pos.fullmove < 1))
        return fail(err, "bad move number");
    if (pos.fullmove > MAX_FULLMOVE) pos.fullmove = MAX_FULLMOVE;
    return true;
}

// Whether the king of the side not to move stands attacked: a position the
// side to move could only reach by an illegal move, and where it could
// take a king.
bool sideNotToMoveInCheck(const fenPosition &pos) {
    // The attack test reads only piece types: one stand-in piece per type.
    static std::vector<chessPiece> standIns = [] {
        std::vector<chessPiece> pieces(NUM_TYPES);
        for (unsigned t = 0; t < NUM_TYPES; ++t) pieces[t].m_nType = static_cast<int>(t);
        return pieces;
    }();
    chessPiece *squares[NUM_SQUARES] = {};
    int king = NO_SQUARE;
    const unsigned kingType = pos.whiteToMove ? BKING : WKING;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        if (pos.squares[sq] == EMPTY) continue;
        squares[sq] = &standIns[pos.squares[sq]];
        if (pos.squares[sq] == kingType) king = sq;
    }
    return squareAttacked(squares, king, pos.whiteToMove);
}

bool parseFen(const char *text, fenReading reading, fenPosition &pos, std::string *err) {
    if (!text) return fail(err, "no FEN given");
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    const size_t minFields = reading == fenReading::LENIENT ? LENIENT_MIN_FIELDS : STRICT_MIN_FIELDS;
    if (fields.size() < minFields || fields.size() > MAX_FIELDS)
        return fail(err, "a FEN has " + std::to_string(minFields) + " to 6 fields");
    const std::string none = "-";
    const std::string &castling = fields.size() > 2 ? fields[2] : none;
    const std::string &enPassant = fields.size() > 3 ? fields[3] : none;
    if (!(parsePlacement(fields[0], pos, err) && parseSideToMove(fields[1], reading, pos, err) &&
          parseCastling(castling, reading, pos, err) && parseEnPassant(enPassant, reading, pos, err) &&
          parseClocks(fields, reading, pos, err)))
        return false;
    if (reading == fenReading::LENIENT && sideNotToMoveInCheck(pos))
        return fail(err, "the side not to move is in check");
    return true;
}

// Assigns the pieces of one colour to array slots (see the file comment).
void assignSlots(const fenPosition &pos, bool white, int slotSquare[PIECES_PER_SIDE]) {
    const unsigned *slotKinds = START_SLOT_KINDS[white ? 0 : 1];
    for (int i = 0; i < PIECES_PER_SIDE; ++i) slotSquare[i] = NO_SQUARE;
    std::vector<int> leftover;
    for (int k = 0; k < NUM_SQUARES; ++k) {
        const int sq = startSquare(white, k);
        const unsigned t = pos.squares[sq];
        if (t == EMPTY || isWhiteType(t) != white) continue;
        int slot = 0;
        while (slot < PIECES_PER_SIDE && (slotSquare[slot] != NO_SQUARE || slotKinds[slot] != kindOf(t))) ++slot;
        if (slot < PIECES_PER_SIDE)
            slotSquare[slot] = sq;
        else
            leftover.push_back(sq);
    }
    int slot = 0;
    for (int sq : leftover) {
        while (slotSquare[slot] != NO_SQUARE) ++slot;
        slotSquare[slot] = sq;
    }
}

// Sets the board up as the position read (see the file comment).
void placePosition(chessBoard &board, const fenPosition &pos) {
    board.freshPieces();

    // A square keeps an unmoved piece only where a castling right needs it.
    bool keepsUnmoved[NUM_SQUARES] = {};
    for (int i = 0; i < CASTLE_RIGHT_COUNT; ++i) {
        if (!pos.rights[i]) continue;
        keepsUnmoved[CASTLE_RIGHTS[i].kingSquare] = true;
        keepsUnmoved[CASTLE_RIGHTS[i].corner] = true;
    }
    const int epPawnSquare = pos.epSquare == NO_SQUARE
                                 ? NO_SQUARE
                                 : (pos.whiteToMove ? pos.epSquare - BOARD_EDGE : pos.epSquare + BOARD_EDGE);

    for (int side = 0; side < 2; ++side) {
        const bool white = side == 0;
        chessPiece *set = white ? board.m_whitePieces : board.m_blackPieces;
        int slotSquare[PIECES_PER_SIDE];
        assignSlots(pos, white, slotSquare);
        for (int i = 0; i < PIECES_PER_SIDE; ++i) {
            const int sq = slotSquare[i];
            if (sq == NO_SQUARE) continue;
            chessPiece &piece = set[i];
            const unsigned t = pos.squares[sq];
            const int file = sq % BOARD_EDGE;
            const bool corner =
                (file == QUEEN_SIDE_CORNER || file == KING_SIDE_CORNER) && (sq <= RANK_1_LAST || sq >= RANK_8_FIRST);
            if (sq == epPawnSquare) {
                // The double step just made.
                const int from = white ? sq - PAWN_DOUBLE_STEP : sq + PAWN_DOUBLE_STEP;
                piece.init(from, t);
                piece.setPosForward(sq, board.m_nPly);
            } else {
                piece.init(sq, t);
                const bool pawnOffStart = kindOf(t) == WPAWN && sq / BOARD_EDGE != pawnStartRank(white);
                if (((kindOf(t) == WKING || corner) && !keepsUnmoved[sq]) || pawnOffStart) {
                    for (int k = 0; k < STANDING_MOVES; ++k) piece.setPosForward(sq, 0);
                }
            }
            board.m_board[sq] = &piece;
        }
    }
    board.m_nTurn = static_cast<int>((pos.fullmove - 1) * 2 + (pos.whiteToMove ? 0 : 1));
}

} // namespace

int chessBoard::setFen(const char *fen, std::string *err) {
    fenPosition pos;
    if (!parseFen(fen, fenReading::STRICT, pos, err)) return 0;
    placePosition(*this, pos);
    return 1;
}

int chessBoard::setFenLenient(const char *fen, int *halfmoveClock, std::string *err) {
    fenPosition pos;
    if (!parseFen(fen, fenReading::LENIENT, pos, err)) return 0;
    placePosition(*this, pos);
    if (halfmoveClock) *halfmoveClock = static_cast<int>(pos.halfmove);
    return 1;
}

std::string chessBoard::getFen() const {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const chessPiece *p = m_board[rank * 8 + file];
            if (!p) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += pieceInfo[p->m_nType].symbol;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    const bool whiteToMove = m_nTurn % 2 == 0;
    fen += whiteToMove ? " w " : " b ";

    std::string rights;
    for (const castleRight &r : CASTLE_RIGHTS) {
        const chessPiece *k = m_board[r.kingSquare];
        const chessPiece *rook = m_board[r.corner];
        const unsigned kingType = r.white ? WKING : BKING;
        const unsigned rookType = r.white ? WROOK : BROOK;
        if (k && rook && static_cast<unsigned>(k->m_nType) == kingType && k->m_nMoves == 0 &&
            static_cast<unsigned>(rook->m_nType) == rookType && rook->m_nMoves == 0)
            rights += r.letter;
    }
    fen += rights.empty() ? "-" : rights;

    // En passant: a pawn of the side that just moved, whose one move was a
    // double step made as the last move on the board.
    std::string ep = "-";
    const chessPiece *set = whiteToMove ? m_blackPieces : m_whitePieces;
    for (int i = 0; set && i < PIECES_PER_SIDE; ++i) {
        const chessPiece &p = set[i];
        const bool pawn = p.m_nType == (whiteToMove ? static_cast<int>(BPAWN) : static_cast<int>(WPAWN));
        const bool blackPawn = whiteToMove;
        if (pawn && p.m_bAlive && p.m_nMoves == 1 && p.m_posPly[1] == m_nPly &&
            p.m_pos[0] / BOARD_EDGE == pawnStartRank(!blackPawn) &&
            p.m_nPos / BOARD_EDGE == doubleStepRank(!blackPawn)) {
            const int skipped = (p.m_pos[0] + p.m_nPos) / 2;
            ep = std::string(1, static_cast<char>('a' + skipped % 8)) + static_cast<char>('1' + skipped / 8);
        }
    }
    fen += " " + ep + " 0 " + std::to_string(m_nTurn / 2 + 1);
    return fen;
}

// The 64 squares of the FEN's placement, a1 first, EMPTY_PLACEMENT_SQUARE where empty.
std::string placementOfFen(const std::string &fen) {
    std::string squares(NUM_SQUARES, EMPTY_PLACEMENT_SQUARE);
    int rank = BOARD_EDGE - 1;
    int file = 0;
    for (char c : fen) {
        if (c == ' ') break;
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (rank >= 0 && file < BOARD_EDGE) {
            squares[static_cast<size_t>(rank * BOARD_EDGE + file)] = c;
            ++file;
        }
    }
    return squares;
}

// A FEN of a placement: the placement, the side to move, the castling rights
// of kings and rooks at home, no en passant, the clocks at their start.
std::string fenOfPlacement(const std::string &squares, bool whiteToMove) {
    std::string fen;
    for (int rank = BOARD_EDGE - 1; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < BOARD_EDGE; ++file) {
            const char c = squares[static_cast<size_t>(rank * BOARD_EDGE + file)];
            if (c == EMPTY_PLACEMENT_SQUARE) {
                ++empty;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    fen += whiteToMove ? " w " : " b ";
    struct homeRight {
        char letter;
        int king;
        int rook;
        char kingLetter;
        char rookLetter;
    };
    constexpr homeRight RIGHTS[] = {
        {'K', KING_HOME, KING_SIDE_CORNER, 'K', 'R'},
        {'Q', KING_HOME, QUEEN_SIDE_CORNER, 'K', 'R'},
        {'k', homeRank(false) + KING_HOME, homeRank(false) + KING_SIDE_CORNER, 'k', 'r'},
        {'q', homeRank(false) + KING_HOME, homeRank(false) + QUEEN_SIDE_CORNER, 'k', 'r'},
    };
    std::string rights;
    for (const homeRight &r : RIGHTS)
        if (squares[static_cast<size_t>(r.king)] == r.kingLetter &&
            squares[static_cast<size_t>(r.rook)] == r.rookLetter)
            rights += r.letter;
    fen += rights.empty() ? "-" : rights;
    fen += " - 0 1";
    return fen;
}
