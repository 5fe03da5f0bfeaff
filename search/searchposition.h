// A compact copy of the board for the fast search: pieces by number
// (white 0-15, black 16-31, in set order), squares holding numbers, and
// just the history the generator reads (move counts, the ply of a pawn's
// first move). It lists moves in exactly the order of
// chessPiece::generateMoves and makes them as forwardMove does, but
// without the second generator call that validates a move the search took
// from the generator itself, and with the material balance kept up to date.
#pragma once

#include <cassert>
#include <cstdint>

#include "chessboard.h"
#include "positionkey.h"

// The generator's helpers are inlined into the search's loops so that its
// counters and best move stay in registers. The sanitizer build leaves the
// choice to the compiler: forced there, the instrumented code takes minutes
// to compile.
#ifdef MURTLEX_SANITIZE
#define SEARCH_INLINE inline
#else
#define SEARCH_INLINE inline __attribute__((always_inline))
#endif

constexpr int NO_PIECE = -1;
constexpr int SEARCH_PIECES = 2 * PIECES_PER_SIDE;
constexpr int BLACK_FIRST = PIECES_PER_SIDE;

namespace searchTables {

constexpr int EDGE = BOARD_EDGE;
constexpr int DIRECTIONS = 8;
constexpr int MAX_RAY = 7;
constexpr int STEPS = 8;

// Directions: right, up-right, down-right, left, up-left, down-left, up, down.
constexpr int DIR_DF[DIRECTIONS] = {+1, +1, +1, -1, -1, -1, 0, 0};
constexpr int DIR_DR[DIRECTIONS] = {0, +1, -1, 0, +1, -1, +1, -1};
constexpr int KNIGHT_DF[STEPS] = {-1, +1, +2, +2, +1, -1, -2, -2};
constexpr int KNIGHT_DR[STEPS] = {-2, -2, -1, +1, +2, +2, +1, -1};
constexpr int KING_DF[STEPS] = {-1, 0, +1, -1, +1, -1, 0, +1};
constexpr int KING_DR[STEPS] = {-1, -1, -1, 0, 0, +1, +1, +1};

struct squareTables {
    uint64_t rayBits[NUM_SQUARES][DIRECTIONS];
    uint64_t knightBits[NUM_SQUARES];
    uint64_t kingBits[NUM_SQUARES];
    int8_t ray[NUM_SQUARES][DIRECTIONS][MAX_RAY];
    int8_t rayLength[NUM_SQUARES][DIRECTIONS];
    int8_t knight[NUM_SQUARES][STEPS];
    int8_t knightCount[NUM_SQUARES];
    int8_t king[NUM_SQUARES][STEPS];
    int8_t kingCount[NUM_SQUARES];
};

constexpr squareTables build() {
    squareTables t{};
    for (int s = 0; s < NUM_SQUARES; ++s) {
        const int f = s % EDGE, r = s / EDGE;
        auto on = [](int tf, int tr) { return tf >= 0 && tf < EDGE && tr >= 0 && tr < EDGE; };
        for (int d = 0; d < DIRECTIONS; ++d) {
            int n = 0;
            for (int k = 1; on(f + DIR_DF[d] * k, r + DIR_DR[d] * k); ++k)
                t.ray[s][d][n++] = static_cast<int8_t>((r + DIR_DR[d] * k) * EDGE + f + DIR_DF[d] * k);
            t.rayLength[s][d] = static_cast<int8_t>(n);
            for (int k = 0; k < n; ++k) t.rayBits[s][d] |= uint64_t{1} << t.ray[s][d][k];
        }
        int n = 0;
        for (int i = 0; i < STEPS; ++i)
            if (on(f + KNIGHT_DF[i], r + KNIGHT_DR[i]))
                t.knight[s][n++] = static_cast<int8_t>((r + KNIGHT_DR[i]) * EDGE + f + KNIGHT_DF[i]);
        t.knightCount[s] = static_cast<int8_t>(n);
        for (int k = 0; k < n; ++k) t.knightBits[s] |= uint64_t{1} << t.knight[s][k];
        n = 0;
        for (int i = 0; i < STEPS; ++i)
            if (on(f + KING_DF[i], r + KING_DR[i]))
                t.king[s][n++] = static_cast<int8_t>((r + KING_DR[i]) * EDGE + f + KING_DF[i]);
        t.kingCount[s] = static_cast<int8_t>(n);
        for (int k = 0; k < n; ++k) t.kingBits[s] |= uint64_t{1} << t.king[s][k];
    }
    return t;
}

inline constexpr squareTables TABLES = build();

// Ray groups of the sliding pieces, walked one after the other; the rays
// of a group advance together.
enum : int { RIGHT, UP_RIGHT, DOWN_RIGHT, LEFT, UP_LEFT, DOWN_LEFT, UP, DOWN };

// Rays towards higher squares meet their first occupied square at the
// lowest set bit, the others at the highest.
constexpr bool UPWARD[DIRECTIONS] = {true, true, false, false, true, false, true, false};

// The squares of a ray up to and including its first occupied one.
template <int D>
SEARCH_INLINE uint64_t rayAttack(int s, uint64_t occupied) {
    uint64_t attack = TABLES.rayBits[s][D];
    const uint64_t blockers = attack & occupied;
    if (blockers) {
        const int first = UPWARD[D] ? __builtin_ctzll(blockers) : 63 - __builtin_clzll(blockers);
        attack ^= TABLES.rayBits[first][D];
    }
    return attack;
}

SEARCH_INLINE uint64_t bishopAttack(int s, uint64_t occupied) {
    return rayAttack<UP_RIGHT>(s, occupied) | rayAttack<DOWN_RIGHT>(s, occupied) | rayAttack<UP_LEFT>(s, occupied) |
           rayAttack<DOWN_LEFT>(s, occupied);
}

SEARCH_INLINE uint64_t rookAttack(int s, uint64_t occupied) {
    return rayAttack<RIGHT>(s, occupied) | rayAttack<LEFT>(s, occupied) | rayAttack<UP>(s, occupied) |
           rayAttack<DOWN>(s, occupied);
}

} // namespace searchTables

// What a made move needs to be unmade.
struct searchUndo {
    uint64_t pieceKey;
    int8_t freshPiece;
    int8_t piece;
    int8_t src;
    int8_t dst;
    int8_t victim; // NO_PIECE when nothing was taken
    int8_t victimSquare;
    int8_t rook; // castling: the corner piece, else NO_PIECE
    int8_t rookFrom;
    int8_t rookTo;
    uint8_t slot; // the jail slot the victim took
    bool promoted;
};

struct searchPosition {
    int8_t pieceOn[NUM_SQUARES];
    uint8_t type[SEARCH_PIECES];
    int8_t squareOf[SEARCH_PIECES];
    bool alive[SEARCH_PIECES];
    int moves[SEARCH_PIECES];
    int firstPly[SEARCH_PIECES]; // the board's m_posPly[1]
    int value[SEARCH_PIECES];    // centipawns of the current type
    int ply;                     // the board's m_nPly
    uint32_t jail;               // occupied jail slots
    int material;                // white minus black, centipawns
    uint64_t occupied[2];        // squares held by white [0] and black [1]
    // The key's words of the living pieces (square, type, unmoved), and
    // the piece whose first move was the last move made (NO_PIECE when
    // there is none): a pawn there may be taken en passant.
    uint64_t pieceKey;
    int8_t freshPiece;

    static uint64_t bit(int s) { return uint64_t{1} << s; }
    static int side(int id) { return isWhitePiece(id) ? 0 : 1; }

    static bool isWhitePiece(int id) { return id < BLACK_FIRST; }
    static int valueOf(unsigned t) { return CENTIPAWNS * pieceInfo[t].value; }

    void load(const chessBoard &b) {
        material = 0;
        for (int id = 0; id < SEARCH_PIECES; ++id) {
            const chessPiece *set = isWhitePiece(id) ? b.m_whitePieces : b.m_blackPieces;
            const chessPiece *p = set ? &set[id % PIECES_PER_SIDE] : nullptr;
            type[id] = static_cast<uint8_t>(p ? p->m_nType : static_cast<int>(EMPTY));
            squareOf[id] = p ? static_cast<int8_t>(p->m_nPos) : NO_SQUARE;
            alive[id] = p && p->m_bAlive;
            moves[id] = p ? p->m_nMoves : 0;
            firstPly[id] = p && p->m_nMoves >= 1 ? p->m_posPly[1] : 0;
            value[id] = valueOf(type[id]);
            if (alive[id]) material += isWhitePiece(id) ? value[id] : -value[id];
        }
        for (int s = 0; s < NUM_SQUARES; ++s) {
            const chessPiece *p = b.m_board[s];
            if (!p)
                pieceOn[s] = NO_PIECE;
            else if (b.m_whitePieces && p >= b.m_whitePieces && p < b.m_whitePieces + PIECES_PER_SIDE)
                pieceOn[s] = static_cast<int8_t>(p - b.m_whitePieces);
            else
                pieceOn[s] = static_cast<int8_t>(BLACK_FIRST + (p - b.m_blackPieces));
        }
        occupied[0] = occupied[1] = 0;
        for (int s = 0; s < NUM_SQUARES; ++s)
            if (pieceOn[s] != NO_PIECE) occupied[side(pieceOn[s])] |= bit(s);
        jail = 0;
        for (int k = 0; k < JAIL_SLOTS; ++k)
            if (b.m_jail[k]) jail |= 1u << k;
        ply = b.m_nPly;
        pieceKey = 0;
        freshPiece = NO_PIECE;
        for (int id = 0; id < SEARCH_PIECES; ++id) {
            if (!alive[id]) continue;
            pieceKey ^= pieceWords(id);
            if (moves[id] == 1 && firstPly[id] == ply) freshPiece = static_cast<int8_t>(id);
        }
    }

    // 0. The key of the position itself: its pieces, the jail and the pawn
    // that may be taken en passant. A node's key adds its depth and what
    // its search shares (positionKeys).
    uint64_t positionKey() const { return pieceKey ^ positionKeys::ofJail(jail) ^ enPassantWord(freshPiece); }

    // The same for the position after a move the generator listed, without
    // making it (the parts make changes, in the same terms).
    uint64_t positionKeyAfter(int id, int entry, int victim) const {
        using positionKeys::WORDS;
        const int src = squareOf[id], dst = entry & GEN_SQUARE_MASK;
        uint64_t key = pieceKey ^ WORDS.square[id][src] ^ WORDS.square[id][dst];
        if (moves[id] == 0) key ^= WORDS.unmoved[id];
        if (victim != NO_PIECE) key ^= pieceWords(victim);
        const unsigned t = type[id];
        const bool promotes = (t == WPAWN && dst >= RANK_8_FIRST) || (t == BPAWN && dst <= RANK_1_LAST);
        if (promotes) key ^= WORDS.type[id][t] ^ WORDS.type[id][t == WPAWN ? WQUEEN : BQUEEN];
        if (entry & GEN_CASTLE) {
            int rookFrom = 0, rookTo = 0;
            if (castlingRook(id, dst, rookFrom, rookTo)) {
                const int rook = pieceOn[rookFrom];
                key ^= WORDS.square[rook][rookFrom] ^ WORDS.square[rook][rookTo];
                if (moves[rook] == 0) key ^= WORDS.unmoved[rook];
            }
        }
        // A pawn's first move, not promoting, may be taken en passant; the
        // squares beside its destination are as they are now.
        const bool fresh = moves[id] == 0 && (t == WPAWN || t == BPAWN) && !promotes;
        return key ^ positionKeys::ofJail(jailAfter(victim).jail) ^ (fresh ? enPassantWordAt(dst, t) : 0);
    }

    // Where a move that takes `victim` puts it: the first empty jail slot,
    // as forwardMove takes it, and the jail then (JAIL_NONE and the jail
    // as it is when the move takes nothing). make, the key before a move
    // and the move word all take the slot from here.
    struct jailChange {
        unsigned slot;
        uint32_t jail;
    };
    jailChange jailAfter(int victim) const {
        if (victim == NO_PIECE) return {JAIL_NONE, jail};
        assert(jail != ~0u);
        const unsigned slot = static_cast<unsigned>(__builtin_ctz(~jail));
        return {slot, jail | 1u << slot};
    }

    // 1. Is the square attacked by a piece of the given colour? The same
    // test, in the same terms, as squareAttacked on the board.
    bool attacked(int s, bool byWhite) const {
        using namespace searchTables;
        const unsigned offset = byWhite ? 0 : BLACK_OFFSET;
        const uint64_t attackers = occupied[byWhite ? 0 : 1];
        auto holds = [&](int at, unsigned t) { return pieceOn[at] != NO_PIECE && type[pieceOn[at]] == t; };
        const int f = s % EDGE, r = s / EDGE;
        const int pawnRank = byWhite ? r - 1 : r + 1;
        if (pawnRank >= 0 && pawnRank < EDGE) {
            if (f > 0 && holds(pawnRank * EDGE + f - 1, WPAWN + offset)) return true;
            if (f < EDGE - 1 && holds(pawnRank * EDGE + f + 1, WPAWN + offset)) return true;
        }
        for (uint64_t m = TABLES.knightBits[s] & attackers; m; m &= m - 1)
            if (type[pieceOn[__builtin_ctzll(m)]] == WKNIGHT + offset) return true;
        for (uint64_t m = TABLES.kingBits[s] & attackers; m; m &= m - 1)
            if (type[pieceOn[__builtin_ctzll(m)]] == WKING + offset) return true;
        // The first piece on each ray, if the attacker's, may be a slider.
        const uint64_t all = occupied[0] | occupied[1];
        for (uint64_t m = bishopAttack(s, all) & attackers; m; m &= m - 1) {
            const unsigned t = type[pieceOn[__builtin_ctzll(m)]];
            if (t == WBISHOP + offset || t == WQUEEN + offset) return true;
        }
        for (uint64_t m = rookAttack(s, all) & attackers; m; m &= m - 1) {
            const unsigned t = type[pieceOn[__builtin_ctzll(m)]];
            if (t == WROOK + offset || t == WQUEEN + offset) return true;
        }
        return false;
    }

    // 2. The moves of one piece of the given colour, in the generator's
    // order, handed to a sink: quiet(entry, promotes) for a move to an
    // empty square, capture(entry, victim, promotes) for a move that takes
    // a piece (the pawn beside it for en passant). Castling is quiet.
    template <bool WHITE, class Sink>
    SEARCH_INLINE void generate(int id, Sink &sink) const {
        using namespace searchTables;
        const int from = squareOf[id];
        if (from < 0) return;
        switch (type[id]) {
        case WPAWN:
        case BPAWN:
            pawnMoves<WHITE>(from, sink);
            break;
        case WKNIGHT:
        case BKNIGHT:
            steps<WHITE>(TABLES.knight[from], TABLES.knightCount[from], sink);
            break;
        case WBISHOP:
        case BBISHOP:
            group2<WHITE>(from, UP_RIGHT, DOWN_RIGHT, sink);
            group2<WHITE>(from, UP_LEFT, DOWN_LEFT, sink);
            break;
        case WROOK:
        case BROOK:
            ray<WHITE>(from, RIGHT, sink);
            ray<WHITE>(from, LEFT, sink);
            ray<WHITE>(from, UP, sink);
            ray<WHITE>(from, DOWN, sink);
            break;
        case WQUEEN:
        case BQUEEN:
            group3<WHITE>(from, RIGHT, UP_RIGHT, DOWN_RIGHT, sink);
            group3<WHITE>(from, LEFT, UP_LEFT, DOWN_LEFT, sink);
            ray<WHITE>(from, UP, sink);
            ray<WHITE>(from, DOWN, sink);
            break;
        case WKING:
        case BKING:
            steps<WHITE>(TABLES.king[from], TABLES.kingCount[from], sink);
            if (moves[id] == 0) castling<WHITE>(from, sink);
            break;
        default:
            break;
        }
    }

    // 3. How many moves a piece has when none of them can gain anything
    // (no capture, en passant, promotion or castling); -1 when one might,
    // and the piece must be listed move by move.
    template <bool WHITE>
    SEARCH_INLINE int quietOnlyCount(int id) const {
        uint64_t dependsOn;
        return quietOnlyCount<WHITE>(id, dependsOn);
    }

    // The same, and the squares the answer depends on: a move that changes
    // none of them (and does not take the piece) leaves it as it is.
    template <bool WHITE>
    SEARCH_INLINE int quietOnlyCount(int id, uint64_t &dependsOn) const {
        const int from = squareOf[id];
        const uint64_t own = occupied[WHITE ? 0 : 1], enemy = occupied[WHITE ? 1 : 0];
        const unsigned t = type[id];
        if (t == WPAWN || t == BPAWN) return pawnQuietCount<WHITE>(from, enemy, own | enemy, dependsOn);
        const uint64_t targets = targetsOf(t, from, own | enemy);
        dependsOn = targets;
        if ((t == WKING || t == BKING) && moves[id] == 0) {
            const bool castles = mayCastle<WHITE>();
            dependsOn |= castlingDependsOn<WHITE>(from, castles);
            if (castles) return -1;
        }
        if (targets & enemy) return -1;
        return __builtin_popcountll(targets & ~own);
    }

    // The squares a piece other than a pawn reaches or stops at: its
    // moves' targets, its own side's pieces not yet taken out.
    static SEARCH_INLINE uint64_t targetsOf(unsigned t, int from, uint64_t all) {
        using namespace searchTables;
        switch (t) {
        case WKNIGHT:
        case BKNIGHT:
            return TABLES.knightBits[from];
        case WBISHOP:
        case BBISHOP:
            return bishopAttack(from, all);
        case WROOK:
        case BROOK:
            return rookAttack(from, all);
        case WQUEEN:
        case BQUEEN:
            return bishopAttack(from, all) | rookAttack(from, all);
        case WKING:
        case BKING:
            return TABLES.kingBits[from];
        default:
            return 0;
        }
    }

    // The same for a piece met once a move gaining `best` (> 0) is known:
    // its number of moves when none of them gains more, and in `ties` how
    // many gain exactly that; -1 when one might gain more or must be
    // looked at on its own (a promotion, en passant, castling).
    template <bool WHITE>
    SEARCH_INLINE int movesGainingAtMost(int id, int best, int &ties) const {
        const int from = squareOf[id];
        const uint64_t own = occupied[WHITE ? 0 : 1], enemy = occupied[WHITE ? 1 : 0];
        const unsigned t = type[id];
        if (t == WPAWN || t == BPAWN) return pawnMovesGainingAtMost<WHITE>(from, best, ties);
        if ((t == WKING || t == BKING) && moves[id] == 0 && mayCastle<WHITE>()) return -1;
        const uint64_t targets = targetsOf(t, from, own | enemy);
        ties = 0;
        for (uint64_t m = targets & enemy; m; m &= m - 1) {
            const int gain = value[pieceOn[__builtin_ctzll(m)]];
            if (gain > best) return -1;
            ties += gain == best;
        }
        return __builtin_popcountll(targets & ~own);
    }

    // 4. Make a move the generator listed, as forwardMove does.
    SEARCH_INLINE searchUndo make(int id, int entry, int victim, bool &kingTaken) {
        using positionKeys::WORDS;
        searchUndo u{};
        u.pieceKey = pieceKey;
        u.freshPiece = freshPiece;
        freshPiece = moves[id] == 0 ? static_cast<int8_t>(id) : NO_PIECE;
        u.piece = static_cast<int8_t>(id);
        u.src = squareOf[id];
        u.dst = static_cast<int8_t>(entry & GEN_SQUARE_MASK);
        u.victim = static_cast<int8_t>(victim);
        u.rook = NO_PIECE;
        const int stamp = ++ply;
        if (victim != NO_PIECE) {
            const unsigned t = type[victim];
            if (t == WKING || t == BKING) kingTaken = true;
            pieceKey ^= pieceWords(victim);
            u.victimSquare = squareOf[victim];
            pieceOn[u.victimSquare] = NO_PIECE;
            occupied[side(victim)] &= ~bit(u.victimSquare);
            alive[victim] = false;
            const jailChange filled = jailAfter(victim);
            u.slot = static_cast<uint8_t>(filled.slot);
            jail = filled.jail;
            material -= isWhitePiece(victim) ? value[victim] : -value[victim];
        }
        pieceOn[u.src] = NO_PIECE;
        pieceOn[u.dst] = static_cast<int8_t>(id);
        occupied[side(id)] ^= bit(u.src) | bit(u.dst);
        pieceKey ^= WORDS.square[id][u.src] ^ WORDS.square[id][u.dst];
        if (moves[id] == 0) pieceKey ^= WORDS.unmoved[id];
        step(id, u.dst, stamp);
        const unsigned t = type[id];
        if ((t == WPAWN && u.dst >= RANK_8_FIRST) || (t == BPAWN && u.dst <= RANK_1_LAST)) {
            const unsigned queen = t == WPAWN ? WQUEEN : BQUEEN;
            const int gain = valueOf(queen) - value[id];
            pieceKey ^= WORDS.type[id][t] ^ WORDS.type[id][queen];
            type[id] = static_cast<uint8_t>(queen);
            value[id] += gain;
            material += isWhitePiece(id) ? gain : -gain;
            u.promoted = true;
        }
        if (entry & GEN_CASTLE) castleRook(u, stamp);
        return u;
    }

    // 5. Unmake it, as reverseMove does.
    SEARCH_INLINE void unmake(const searchUndo &u) {
        const int id = u.piece;
        if (u.rook != NO_PIECE) {
            pieceOn[u.rookTo] = NO_PIECE;
            pieceOn[u.rookFrom] = u.rook;
            occupied[side(u.rook)] ^= bit(u.rookFrom) | bit(u.rookTo);
            squareOf[u.rook] = u.rookFrom;
            --moves[u.rook];
        }
        if (u.promoted) {
            const unsigned pawn = isWhitePiece(id) ? WPAWN : BPAWN;
            const int loss = value[id] - valueOf(pawn);
            type[id] = static_cast<uint8_t>(pawn);
            value[id] -= loss;
            material -= isWhitePiece(id) ? loss : -loss;
        }
        pieceOn[u.dst] = NO_PIECE;
        pieceOn[u.src] = static_cast<int8_t>(id);
        occupied[side(id)] ^= bit(u.src) | bit(u.dst);
        squareOf[id] = u.src;
        --moves[id];
        if (u.victim != NO_PIECE) {
            jail &= ~(1u << u.slot);
            pieceOn[u.victimSquare] = u.victim;
            occupied[side(u.victim)] |= bit(u.victimSquare);
            alive[u.victim] = true;
            material += isWhitePiece(u.victim) ? value[u.victim] : -value[u.victim];
        }
        --ply;
        pieceKey = u.pieceKey;
        freshPiece = u.freshPiece;
    }

    // The key recomputed from the pieces, for checking the kept one.
    uint64_t recomputedPositionKey() const {
        uint64_t key = 0;
        for (int id = 0; id < SEARCH_PIECES; ++id)
            if (alive[id]) key ^= pieceWords(id);
        int8_t fresh = NO_PIECE;
        for (int id = 0; id < SEARCH_PIECES; ++id)
            if (alive[id] && moves[id] == 1 && firstPly[id] == ply) fresh = static_cast<int8_t>(id);
        return key ^ positionKeys::ofJail(jail) ^ enPassantWord(fresh);
    }

private:
    uint64_t pieceWords(int id) const {
        using positionKeys::WORDS;
        assert(squareOf[id] >= 0 && squareOf[id] < NUM_SQUARES);
        return WORDS.square[id][squareOf[id]] ^ WORDS.type[id][type[id]] ^ (moves[id] == 0 ? WORDS.unmoved[id] : 0);
    }

    // The en passant word of a pawn that made its first move to `at` (of
    // type t): it counts when an enemy pawn stands beside it.
    uint64_t enPassantWordAt(int at, unsigned t) const {
        const unsigned enemyPawn = t == WPAWN ? BPAWN : WPAWN;
        const int f = at % searchTables::EDGE;
        auto enemyAt = [&](int s) { return pieceOn[s] != NO_PIECE && type[pieceOn[s]] == enemyPawn; };
        return (f > 0 && enemyAt(at - 1)) || (f < searchTables::EDGE - 1 && enemyAt(at + 1))
                   ? positionKeys::WORDS.enPassant[at]
                   : 0;
    }
    uint64_t enPassantWord(int fresh) const {
        if (fresh == NO_PIECE || !alive[fresh]) return 0;
        const unsigned t = type[fresh];
        return t == WPAWN || t == BPAWN ? enPassantWordAt(squareOf[fresh], t) : 0;
    }

    // Castling: the corner rook's squares for a king going to dst; false
    // when dst is no castling square.
    bool castlingRook(int king, int dst, int &rookFrom, int &rookTo) const {
        const int base = homeRank(isWhitePiece(king));
        const int kingDst = dst - base;
        if (kingDst != KING_SIDE_KING_TO && kingDst != QUEEN_SIDE_KING_TO) return false;
        const bool kingSide = kingDst == KING_SIDE_KING_TO;
        rookFrom = base + (kingSide ? KING_SIDE_CORNER : QUEEN_SIDE_CORNER);
        rookTo = base + (kingSide ? KING_SIDE_ROOK_TO : QUEEN_SIDE_ROOK_TO);
        return true;
    }

    void step(int id, int dst, int stamp) {
        squareOf[id] = static_cast<int8_t>(dst);
        if (++moves[id] == 1) firstPly[id] = stamp;
    }

    void castleRook(searchUndo &u, int stamp) {
        using positionKeys::WORDS;
        int rookFrom = 0, rookTo = 0;
        if (!castlingRook(u.piece, u.dst, rookFrom, rookTo)) return;
        u.rookFrom = static_cast<int8_t>(rookFrom);
        u.rookTo = static_cast<int8_t>(rookTo);
        u.rook = pieceOn[u.rookFrom];
        pieceOn[u.rookTo] = u.rook;
        pieceOn[u.rookFrom] = NO_PIECE;
        occupied[side(u.rook)] ^= bit(u.rookFrom) | bit(u.rookTo);
        pieceKey ^= WORDS.square[u.rook][rookFrom] ^ WORDS.square[u.rook][rookTo];
        if (moves[u.rook] == 0) pieceKey ^= WORDS.unmoved[u.rook];
        step(u.rook, u.rookTo, stamp);
    }

    template <bool WHITE>
    static bool isEnemy(int o) {
        return WHITE ? o >= BLACK_FIRST : (o >= 0 && o < BLACK_FIRST);
    }

    // The target rule: empty, enemy (taken, the ray stops) or own (stops).
    template <bool WHITE, class Sink>
    SEARCH_INLINE bool target(int s, Sink &sink) const {
        const int o = pieceOn[s];
        if (o == NO_PIECE) {
            sink.quiet(s, false);
            return true;
        }
        if (isEnemy<WHITE>(o)) sink.capture(s, o, false);
        return false;
    }

    template <bool WHITE, class Sink>
    SEARCH_INLINE void steps(const int8_t *to, int count, Sink &sink) const {
        for (int i = 0; i < count; ++i) target<WHITE>(to[i], sink);
    }

    template <bool WHITE, class Sink>
    SEARCH_INLINE void ray(int from, int d, Sink &sink) const {
        const int8_t *r = searchTables::TABLES.ray[from][d];
        const int n = searchTables::TABLES.rayLength[from][d];
        for (int k = 0; k < n && target<WHITE>(r[k], sink); ++k) {}
    }

    template <bool WHITE, class Sink>
    SEARCH_INLINE void group2(int from, int d0, int d1, Sink &sink) const {
        const auto &T = searchTables::TABLES;
        const int8_t *r0 = T.ray[from][d0], *r1 = T.ray[from][d1];
        int n0 = T.rayLength[from][d0], n1 = T.rayLength[from][d1];
        for (int k = 0; k < n0 || k < n1; ++k) {
            if (k < n0 && !target<WHITE>(r0[k], sink)) n0 = k;
            if (k < n1 && !target<WHITE>(r1[k], sink)) n1 = k;
        }
    }

    template <bool WHITE, class Sink>
    SEARCH_INLINE void group3(int from, int d0, int d1, int d2, Sink &sink) const {
        const auto &T = searchTables::TABLES;
        const int8_t *r0 = T.ray[from][d0], *r1 = T.ray[from][d1], *r2 = T.ray[from][d2];
        int n0 = T.rayLength[from][d0], n1 = T.rayLength[from][d1], n2 = T.rayLength[from][d2];
        for (int k = 0; k < n0 || k < n1 || k < n2; ++k) {
            if (k < n0 && !target<WHITE>(r0[k], sink)) n0 = k;
            if (k < n1 && !target<WHITE>(r1[k], sink)) n1 = k;
            if (k < n2 && !target<WHITE>(r2[k], sink)) n2 = k;
        }
    }

    template <bool WHITE>
    SEARCH_INLINE int pawnQuietCount(int from, uint64_t enemy, uint64_t all, uint64_t &dependsOn) const {
        constexpr int EDGE = searchTables::EDGE;
        constexpr int d = WHITE ? EDGE : -EDGE;
        const int f = from % EDGE, r = from / EDGE;
        dependsOn = 0;
        if (r == (WHITE ? EDGE - 1 : 0)) return 0;
        const int a = from + d;
        const bool start = r == pawnStartRank(WHITE);
        dependsOn = bit(a) | (f > 0 ? bit(a - 1) : 0) | (f < EDGE - 1 ? bit(a + 1) : 0) | (start ? bit(a + d) : 0);
        // Promotions and en passant go move by move, and so do captures.
        // En passant also reads the pawns beside (the square behind them
        // is already above).
        if (r == enPassantCaptureRank(WHITE)) {
            dependsOn |= (f > 0 ? bit(from - 1) : 0) | (f < EDGE - 1 ? bit(from + 1) : 0);
            return -1;
        }
        if (r == (WHITE ? EDGE - 2 : 1)) return -1;
        if ((f > 0 && (enemy & bit(a - 1))) || (f < EDGE - 1 && (enemy & bit(a + 1)))) return -1;
        if (all & bit(a)) return 0;
        return start && !(all & bit(a + d)) ? 2 : 1;
    }

    template <bool WHITE>
    SEARCH_INLINE int pawnMovesGainingAtMost(int from, int best, int &ties) const {
        constexpr int EDGE = searchTables::EDGE;
        constexpr int d = WHITE ? EDGE : -EDGE;
        const int f = from % EDGE, r = from / EDGE;
        ties = 0;
        if (r == (WHITE ? EDGE - 1 : 0)) return 0;
        if (r == (WHITE ? EDGE - 2 : 1) || r == enPassantCaptureRank(WHITE)) return -1;
        const int a = from + d;
        int n = 0;
        for (int side = -1; side <= 1; side += 2) {
            if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
            const int v = pieceOn[a + side];
            if (!isEnemy<WHITE>(v)) continue;
            if (value[v] > best) return -1;
            ties += value[v] == best;
            ++n;
        }
        if (pieceOn[a] != NO_PIECE) return n;
        const bool start = r == pawnStartRank(WHITE);
        return n + (start && pieceOn[a + d] == NO_PIECE ? 2 : 1);
    }

    // Whether the castling test could list anything: an unmoved corner
    // with the squares between empty, before any attack test.
    template <bool WHITE>
    SEARCH_INLINE bool mayCastle() const {
        constexpr int base = homeRank(WHITE);
        auto unmovedCorner = [&](int s) { return pieceOn[s] != NO_PIECE && moves[pieceOn[s]] == 0; };
        const uint64_t all = occupied[0] | occupied[1];
        return (unmovedCorner(base + KING_SIDE_CORNER) &&
                !(all & (bit(base + KING_SIDE_ROOK_TO) | bit(base + KING_SIDE_KING_TO)))) ||
               (unmovedCorner(base + QUEEN_SIDE_CORNER) &&
                !(all &
                  (bit(base + QUEEN_SIDE_KNIGHT) | bit(base + QUEEN_SIDE_KING_TO) | bit(base + QUEEN_SIDE_ROOK_TO))));
    }

    // The squares an unmoved king's castling reads: its home rank (the
    // corners and the squares between) and, when it may castle, whatever
    // decides whether the enemy attacks a square the king stands on or
    // crosses: the pawn, knight and king squares around it and each ray up
    // to its first piece.
    template <bool WHITE>
    uint64_t castlingDependsOn(int from, bool castles) const {
        using namespace searchTables;
        constexpr int base = homeRank(WHITE);
        uint64_t squares = uint64_t{0xFF} << base;
        if (!castles) return squares;
        const uint64_t all = occupied[0] | occupied[1];
        for (int s : {from, base + KING_SIDE_ROOK_TO, base + KING_SIDE_KING_TO, base + QUEEN_SIDE_ROOK_TO,
                      base + QUEEN_SIDE_KING_TO})
            squares |= TABLES.knightBits[s] | TABLES.kingBits[s] | bishopAttack(s, all) | rookAttack(s, all);
        return squares;
    }

    template <bool WHITE, class Sink>
    SEARCH_INLINE void pawnMoves(int from, Sink &sink) const {
        constexpr int EDGE = searchTables::EDGE;
        constexpr int d = WHITE ? EDGE : -EDGE;
        const int f = from % EDGE, r = from / EDGE;
        // 1. No rank ahead: nothing. Every move to the last rank promotes.
        if (r == (WHITE ? EDGE - 1 : 0)) return;
        const bool promotes = r == (WHITE ? EDGE - 2 : 1);
        // 2. Step, 3-4. captures left then right.
        const int a = from + d;
        if (pieceOn[a] == NO_PIECE) sink.quiet(a, promotes);
        if (f > 0 && isEnemy<WHITE>(pieceOn[a - 1])) sink.capture(a - 1, pieceOn[a - 1], promotes);
        if (f < EDGE - 1 && isEnemy<WHITE>(pieceOn[a + 1])) sink.capture(a + 1, pieceOn[a + 1], promotes);
        // 5. Double step from the start rank.
        if (r == pawnStartRank(WHITE)) {
            if (pieceOn[a] == NO_PIECE && pieceOn[a + d] == NO_PIECE) sink.quiet(a + d, false);
            return;
        }
        // 6. En passant against a pawn whose double step was the last move.
        if (r != enPassantCaptureRank(WHITE)) return;
        constexpr unsigned enemyPawn = WHITE ? BPAWN : WPAWN;
        for (int side = -1; side <= 1; side += 2) {
            if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
            const int b = from + side;
            const int v = pieceOn[b];
            if (v != NO_PIECE && type[v] == enemyPawn && moves[v] == 1 && firstPly[v] == ply &&
                pieceOn[b + d] == NO_PIECE)
                sink.capture((b + d) | GEN_EP, v, false);
        }
    }

    template <bool WHITE, class Sink>
    void castling(int from, Sink &sink) const {
        constexpr int base = homeRank(WHITE);
        constexpr bool enemyWhite = !WHITE;
        int inCheck = -1;
        auto kingSafe = [&] {
            if (inCheck < 0) inCheck = attacked(from, enemyWhite) ? 1 : 0;
            return inCheck == 0;
        };
        auto unmovedCorner = [&](int s) { return pieceOn[s] != NO_PIECE && moves[pieceOn[s]] == 0; };
        constexpr int fTo = base + KING_SIDE_ROOK_TO, gTo = base + KING_SIDE_KING_TO;
        if (unmovedCorner(base + KING_SIDE_CORNER) && pieceOn[fTo] == NO_PIECE && pieceOn[gTo] == NO_PIECE &&
            kingSafe() && !attacked(fTo, enemyWhite) && !attacked(gTo, enemyWhite))
            sink.quiet(gTo | GEN_CASTLE, false);
        constexpr int bSq = base + QUEEN_SIDE_KNIGHT, cTo = base + QUEEN_SIDE_KING_TO, dTo = base + QUEEN_SIDE_ROOK_TO;
        if (unmovedCorner(base + QUEEN_SIDE_CORNER) && pieceOn[bSq] == NO_PIECE && pieceOn[cTo] == NO_PIECE &&
            pieceOn[dTo] == NO_PIECE && kingSafe() && !attacked(dTo, enemyWhite) && !attacked(cTo, enemyWhite))
            sink.quiet(cTo | GEN_CASTLE, false);
    }
};
