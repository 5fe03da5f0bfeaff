// pieceInfo and the chessPiece object: placement and the position history.
#include "chesspiece.h"

#include <cassert>

// Values are filled from the named constants during static initialisation.
pieceKind pieceInfo[NUM_TYPES] = {
    {EMPTY, 0, true, '.', "Empty"},           {WPAWN, 0, true, 'P', "White Pawn"},
    {WKNIGHT, 0, true, 'N', "White Knight"},  {WBISHOP, 0, true, 'B', "White Bishop"},
    {WROOK, 0, true, 'R', "White Rook"},      {WQUEEN, 0, true, 'Q', "White Queen"},
    {WKING, 0, true, 'K', "White King"},      {BPAWN, 0, false, 'p', "Black Pawn"},
    {BKNIGHT, 0, false, 'n', "Black Knight"}, {BBISHOP, 0, false, 'b', "Black Bishop"},
    {BROOK, 0, false, 'r', "Black Rook"},     {BQUEEN, 0, false, 'q', "Black Queen"},
    {BKING, 0, false, 'k', "Black King"},
};

namespace {
// Runs its loop once, when the static object below is constructed; code that reads a value before
// that, in another file's static initialiser, still sees 0.
struct pieceValueInit {
    pieceValueInit() {
        const int values[] = {PAWN_VALUE, KNIGHT_VALUE, BISHOP_VALUE, ROOK_VALUE, QUEEN_VALUE, KING_VALUE};
        for (unsigned kind = 0; kind < BLACK_OFFSET; ++kind) {
            // The list follows the enum's order from pawn to king, so kind 4 sets WQUEEN (5) and
            // BQUEEN (11) alike.
            pieceInfo[WPAWN + kind].value = values[kind];
            pieceInfo[BPAWN + kind].value = values[kind];
        }
    }
};
const pieceValueInit initValues;
} // namespace

chessPiece::chessPiece()
    : m_nType(EMPTY), m_nPos(NO_SQUARE), m_nMoves(0), m_pos{}, m_posPly{}, m_pEdge(nullptr), m_bAlive(false) {}

// Needs m_pEdge set first, as freshPieces does. NO_SQUARE is accepted, and m_nMoves is left alone,
// so entry 0 is the current one only for a piece that has not moved.
int chessPiece::init(int pos, unsigned type) {
    if (pos < NO_SQUARE) return 0;
    const int edge = *m_pEdge;
    if (pos >= edge * edge) return 0;
    if (type > MAX_TYPE) return 0;
    m_nPos = pos;
    m_nType = static_cast<int>(type);
    m_pos[0] = pos;
    m_posPly[0] = 0;
    m_bAlive = true;
    return 1;
}

int chessPiece::setPosForward(int pos, int ply) {
    const int edge = *m_pEdge;
    if (pos < NO_SQUARE || pos >= edge * edge) return 0;
    // Counting up first keeps the starting square in entry 0: a new pawn going e2e4 has 12 there
    // and 28 in entry 1.
    ++m_nMoves;
    m_pos[m_nMoves] = pos;
    m_nPos = pos;
    m_posPly[m_nMoves] = ply;
    return 1;
}

int chessPiece::setPosReverse(int pos) {
    const int edge = *m_pEdge;
    if (pos < NO_SQUARE || pos >= edge * edge) return 0;
    assert(m_nMoves > 0);
    // Stepping back exposes the previous square, which must equal pos, so moves are unmade last
    // first; the abandoned entry stays until the next move overwrites it.
    m_nMoves--;
    assert(pos == m_pos[m_nMoves]);
    m_nPos = pos;
    return 1;
}

// Position and history stay, so a promotion can be undone by setting the pawn type again.
int chessPiece::setType(unsigned type) {
    if (type > MAX_TYPE) return 0;
    m_nType = static_cast<int>(type);
    return 1;
}
