// The move generator: pseudo-legal moves of one piece in a fixed order,
// and the square-attacked test that castling and check detection use.
#include "chesspiece.h"

namespace {

struct step {
    int df;
    int dr;
};

constexpr step KNIGHT_STEPS[] = {{-1, -2}, {+1, -2}, {+2, -1}, {+2, +1}, {+1, +2}, {-1, +2}, {-2, +1}, {-2, -1}};
constexpr step KING_STEPS[] = {{-1, -1}, {0, -1}, {+1, -1}, {-1, 0}, {+1, 0}, {-1, +1}, {0, +1}, {+1, +1}};

// Sliding pieces walk their rays in groups; the rays of one group advance
// together, one square of distance at a time.
struct rayGroup {
    int count;
    step rays[3];
};
constexpr rayGroup BISHOP_GROUPS[] = {{2, {{+1, +1}, {+1, -1}}}, {2, {{-1, +1}, {-1, -1}}}};
constexpr rayGroup ROOK_GROUPS[] = {{1, {{+1, 0}}}, {1, {{-1, 0}}}, {1, {{0, +1}}}, {1, {{0, -1}}}};
constexpr rayGroup QUEEN_GROUPS[] = {
    {3, {{+1, 0}, {+1, +1}, {+1, -1}}}, {3, {{-1, 0}, {-1, +1}, {-1, -1}}}, {1, {{0, +1}}}, {1, {{0, -1}}}};

constexpr int EDGE = BOARD_EDGE;

bool onBoard(int f, int r) { return f >= 0 && f < EDGE && r >= 0 && r < EDGE; }

// The target rule of every piece but the pawn. Returns whether a ray
// may go on past this square.
bool addTarget(chessPiece *const *squares, bool white, int target, int *out, int &n) {
    const chessPiece *occupant = squares[target];
    if (!occupant) {
        out[n++] = target;
        return true;
    }
    if (pieceInfo[occupant->m_nType].white != white) out[n++] = target;
    return false;
}

void addSteps(chessPiece *const *squares, bool white, int f, int r, const step *steps, int count, int *out, int &n) {
    for (int i = 0; i < count; ++i) {
        const int tf = f + steps[i].df, tr = r + steps[i].dr;
        if (onBoard(tf, tr)) addTarget(squares, white, tr * EDGE + tf, out, n);
    }
}

template <int GROUPS>
void addRays(chessPiece *const *squares, bool white, int f, int r, const rayGroup (&groups)[GROUPS], int *out, int &n) {
    for (const rayGroup &group : groups) {
        bool open[3] = {true, true, true};
        int openCount = group.count;
        for (int dist = 1; openCount > 0; ++dist) {
            for (int i = 0; i < group.count; ++i) {
                if (!open[i]) continue;
                const int tf = f + group.rays[i].df * dist, tr = r + group.rays[i].dr * dist;
                if (!onBoard(tf, tr) || !addTarget(squares, white, tr * EDGE + tf, out, n)) {
                    open[i] = false;
                    --openCount;
                }
            }
        }
    }
}

bool isEnemy(chessPiece *const *squares, int square, bool white) {
    const chessPiece *p = squares[square];
    return p && pieceInfo[p->m_nType].white != white;
}

void addPawnMoves(const chessPiece &pawn, chessPiece *const *squares, int ply, int *out, int &n) {
    const bool white = pawn.m_nType == WPAWN;
    const int d = white ? EDGE : -EDGE;
    const int f = pawn.m_nPos % EDGE, r = pawn.m_nPos / EDGE;
    // 1. No rank ahead: nothing.
    if ((white && r == EDGE - 1) || (!white && r == 0)) return;
    // 2. Step.
    const int a = pawn.m_nPos + d;
    if (!squares[a]) out[n++] = a;
    // 3-4. Captures, left then right.
    if (f > 0 && isEnemy(squares, a - 1, white)) out[n++] = a - 1;
    if (f < EDGE - 1 && isEnemy(squares, a + 1, white)) out[n++] = a + 1;
    // 5. Double step from the start rank.
    if (r == pawnStartRank(white)) {
        if (!squares[a] && !squares[a + d]) out[n++] = a + d;
        return;
    }
    // 6. En passant, left then right: only against a pawn whose double
    // step was the last move made on the board.
    if (r != enPassantCaptureRank(white)) return;
    const int enemyPawn = white ? BPAWN : WPAWN;
    for (int side = -1; side <= 1; side += 2) {
        if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
        const int b = pawn.m_nPos + side;
        const int c = b + d;
        const chessPiece *victim = squares[b];
        if (victim && victim->m_nType == enemyPawn && victim->m_nMoves == 1 && victim->m_posPly[1] == ply &&
            !squares[c])
            out[n++] = c | GEN_EP;
    }
}

bool unmovedCorner(chessPiece *const *squares, int square) {
    const chessPiece *p = squares[square];
    return p && p->m_nMoves == 0;
}

// Castling is offered only when the king is not in check and does not pass
// over or land on an attacked square.
void addCastling(const chessPiece &king, chessPiece *const *squares, int *out, int &n) {
    const bool white = king.m_nType == WKING;
    const int base = homeRank(white);
    const bool enemyWhite = !white;
    int inCheck = -1; // computed at most once
    auto kingSafe = [&] {
        if (inCheck < 0) inCheck = squareAttacked(squares, king.m_nPos, enemyWhite) ? 1 : 0;
        return inCheck == 0;
    };
    // King side: f and g empty and unattacked.
    const int f = base + KING_SIDE_ROOK_TO, g = base + KING_SIDE_KING_TO;
    if (unmovedCorner(squares, base + KING_SIDE_CORNER) && !squares[f] && !squares[g] && kingSafe() &&
        !squareAttacked(squares, f, enemyWhite) && !squareAttacked(squares, g, enemyWhite))
        out[n++] = g | GEN_CASTLE;
    // Queen side: b, c and d empty; d and c unattacked.
    const int b = base + QUEEN_SIDE_KNIGHT, c = base + QUEEN_SIDE_KING_TO, d = base + QUEEN_SIDE_ROOK_TO;
    if (unmovedCorner(squares, base + QUEEN_SIDE_CORNER) && !squares[b] && !squares[c] && !squares[d] && kingSafe() &&
        !squareAttacked(squares, d, enemyWhite) && !squareAttacked(squares, c, enemyWhite))
        out[n++] = c | GEN_CASTLE;
}

bool holds(chessPiece *const *squares, int f, int r, int type) {
    if (!onBoard(f, r)) return false;
    const chessPiece *p = squares[r * EDGE + f];
    return p && p->m_nType == type;
}

bool slidingAttack(chessPiece *const *squares, int f, int r, const step *dirs, int count, int typeA, int typeB) {
    for (int i = 0; i < count; ++i) {
        int tf = f + dirs[i].df, tr = r + dirs[i].dr;
        while (onBoard(tf, tr)) {
            const chessPiece *p = squares[tr * EDGE + tf];
            if (p) {
                if (p->m_nType == typeA || p->m_nType == typeB) return true;
                break;
            }
            tf += dirs[i].df;
            tr += dirs[i].dr;
        }
    }
    return false;
}

constexpr step DIAGONALS[] = {{+1, +1}, {+1, -1}, {-1, +1}, {-1, -1}};
constexpr step ORTHOGONALS[] = {{+1, 0}, {-1, 0}, {0, +1}, {0, -1}};

} // namespace

bool squareAttacked(chessPiece *const *squares, int square, bool byWhite) {
    const int f = square % EDGE, r = square / EDGE;
    const int offset = byWhite ? 0 : static_cast<int>(BLACK_OFFSET);
    // A pawn attacks diagonally forward, so look one rank behind the square.
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (holds(squares, f - 1, pawnRank, WPAWN + offset) || holds(squares, f + 1, pawnRank, WPAWN + offset)) return true;
    for (const step &s : KNIGHT_STEPS)
        if (holds(squares, f + s.df, r + s.dr, WKNIGHT + offset)) return true;
    for (const step &s : KING_STEPS)
        if (holds(squares, f + s.df, r + s.dr, WKING + offset)) return true;
    return slidingAttack(squares, f, r, DIAGONALS, 4, WBISHOP + offset, WQUEEN + offset) ||
           slidingAttack(squares, f, r, ORTHOGONALS, 4, WROOK + offset, WQUEEN + offset);
}

int chessPiece::generateMoves(chessPiece *const *squares, int *out, int ply) const {
    if (m_nType < static_cast<int>(WPAWN) || m_nType > static_cast<int>(MAX_TYPE)) return -1;
    if (!out) return 0;
    if (m_nPos < 0) return 0;
    const bool white = pieceInfo[m_nType].white;
    const int f = m_nPos % EDGE, r = m_nPos / EDGE;
    int n = 0;
    switch (m_nType) {
    case WPAWN:
    case BPAWN:
        addPawnMoves(*this, squares, ply, out, n);
        break;
    case WKNIGHT:
    case BKNIGHT:
        addSteps(squares, white, f, r, KNIGHT_STEPS, 8, out, n);
        break;
    case WBISHOP:
    case BBISHOP:
        addRays(squares, white, f, r, BISHOP_GROUPS, out, n);
        break;
    case WROOK:
    case BROOK:
        addRays(squares, white, f, r, ROOK_GROUPS, out, n);
        break;
    case WQUEEN:
    case BQUEEN:
        addRays(squares, white, f, r, QUEEN_GROUPS, out, n);
        break;
    default:
        addSteps(squares, white, f, r, KING_STEPS, 8, out, n);
        if (m_nMoves == 0) addCastling(*this, squares, out, n);
        break;
    }
    return n;
}
