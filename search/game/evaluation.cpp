// The game search's static evaluation (evaluation.h): the terms of both
// sides from their own points of view, summed as weights times counts for
// the middlegame and the endgame, blended by the phase and scaled in
// endings drawn on material. One routine lists the terms; the evaluation
// sums them with the table's weights, the trace keeps their counts, so
// the tuner's linear form is the evaluation itself.
#include "evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "evaluationweights.h"

namespace {

using searchTables::TABLES;

constexpr uint64_t FILE_A = 0x0101010101010101ull;
constexpr uint64_t FILE_H = FILE_A << 7;

struct pawnMasks {
    uint64_t file[BOARD_EDGE];
    uint64_t adjacent[BOARD_EDGE];
    // Squares ahead of a pawn of each colour: on its file, and on its file
    // and the two beside it; and the squares beside and behind it on the
    // files beside (where a pawn may still support it).
    uint64_t ahead[2][NUM_SQUARES];
    uint64_t passedSpan[2][NUM_SQUARES];
    uint64_t supportSpan[2][NUM_SQUARES];
};

constexpr pawnMasks buildMasks() {
    pawnMasks m{};
    for (int f = 0; f < BOARD_EDGE; ++f) {
        m.file[f] = FILE_A << f;
        m.adjacent[f] = (f > 0 ? FILE_A << (f - 1) : 0) | (f < BOARD_EDGE - 1 ? FILE_A << (f + 1) : 0);
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < NUM_SQUARES; ++s) {
            const int f = s % BOARD_EDGE, r = s / BOARD_EDGE;
            for (int r2 = 0; r2 < BOARD_EDGE; ++r2) {
                const bool ahead = c == 0 ? r2 > r : r2 < r;
                const uint64_t rank = uint64_t{0xFF} << (r2 * BOARD_EDGE);
                if (ahead) {
                    m.ahead[c][s] |= m.file[f] & rank;
                    m.passedSpan[c][s] |= (m.file[f] | m.adjacent[f]) & rank;
                } else {
                    m.supportSpan[c][s] |= m.adjacent[f] & rank;
                }
            }
        }
    return m;
}
inline constexpr pawnMasks MASKS = buildMasks();

// A square seen from the side's own end of the board.
constexpr int relative(int side, int s) { return side == 0 ? s : s ^ (NUM_SQUARES - BOARD_EDGE); }
constexpr int foldedIndex(int rel) {
    const int f = rel % BOARD_EDGE;
    return rel / BOARD_EDGE * (BOARD_EDGE / 2) + std::min(f, BOARD_EDGE - 1 - f);
}
constexpr int distance(int a, int b) {
    return std::max(std::abs(a % BOARD_EDGE - b % BOARD_EDGE), std::abs(a / BOARD_EDGE - b / BOARD_EDGE));
}

uint64_t pawnAttacks(int side, uint64_t pawns) {
    return side == 0 ? ((pawns << 7) & ~FILE_H) | ((pawns << 9) & ~FILE_A)
                     : ((pawns >> 9) & ~FILE_H) | ((pawns >> 7) & ~FILE_A);
}

// Piece values for the rules of drawn endings, in pawns.
constexpr int MINOR_PAWNS = 3, ROOK_PAWNS = 5, QUEEN_PAWNS = 9;
// Scales: a side without pawns a minor piece or less ahead; with nothing
// but that minor piece it cannot win at all; bishops on squares of
// opposite colours, alone or with other pieces.
constexpr int SCALE_MINOR_UP = 16, SCALE_BARE_MINOR = 0, SCALE_OPPOSITE_BISHOPS = 32,
              SCALE_OPPOSITE_BISHOPS_PIECES = 48;

struct material {
    int count[2][WKING + 1] = {};
    int bishopColour[2] = {};
    int nonPawn(int side) const {
        return MINOR_PAWNS * (count[side][WKNIGHT] + count[side][WBISHOP]) + ROOK_PAWNS * count[side][WROOK] +
               QUEEN_PAWNS * count[side][WQUEEN];
    }
};

int scaleFor(const material &m, int strong) {
    const int weak = 1 - strong;
    int scale = SCALE_NORMAL;
    if (m.count[strong][WPAWN] == 0 && m.nonPawn(strong) - m.nonPawn(weak) <= MINOR_PAWNS)
        scale = m.nonPawn(strong) <= MINOR_PAWNS ? SCALE_BARE_MINOR : SCALE_MINOR_UP;
    if (m.count[0][WBISHOP] == 1 && m.count[1][WBISHOP] == 1 && m.bishopColour[0] != m.bishopColour[1]) {
        const bool bishopsAlone = m.nonPawn(0) == MINOR_PAWNS && m.nonPawn(1) == MINOR_PAWNS;
        scale = std::min(scale, bishopsAlone ? SCALE_OPPOSITE_BISHOPS : SCALE_OPPOSITE_BISHOPS_PIECES);
    }
    return scale;
}

// What the terms read of the position, found once: each side's pawns and
// king, and the squares its pawns take and its king's zone.
struct positionFacts {
    uint64_t pawns[2] = {0, 0};
    int king[2] = {NO_SQUARE, NO_SQUARE};
    uint64_t all = 0;
    uint64_t allPawns = 0;
    uint64_t pawnTakes[2] = {0, 0};
    uint64_t kingZone[2] = {0, 0};
};

positionFacts factsOf(const searchPosition &pos, material &m) {
    positionFacts f;
    for (int id = 0; id < SEARCH_PIECES; ++id) {
        if (!pos.alive[id]) continue;
        const int side = searchPosition::side(id);
        const unsigned kind = kindOf(pos.type[id]);
        const int s = pos.squareOf[id];
        ++m.count[side][kind];
        if (kind == WPAWN) f.pawns[side] |= searchPosition::bit(s);
        if (kind == WKING) f.king[side] = s;
        if (kind == WBISHOP) m.bishopColour[side] = (s % BOARD_EDGE + s / BOARD_EDGE) & 1;
    }
    f.all = pos.occupied[0] | pos.occupied[1];
    f.allPawns = f.pawns[0] | f.pawns[1];
    for (int side = 0; side < 2; ++side) {
        f.pawnTakes[side] = pawnAttacks(side, f.pawns[side]);
        if (f.king[side] != NO_SQUARE)
            f.kingZone[side] = TABLES.kingBits[f.king[side]] | searchPosition::bit(f.king[side]);
    }
    return f;
}

// The squares a piece of this kind on s reaches, 0 for a pawn or a king.
uint64_t reachOf(unsigned kind, int s, uint64_t all) {
    switch (kind) {
    case WKNIGHT:
        return TABLES.knightBits[s];
    case WBISHOP:
        return searchTables::bishopAttack(s, all);
    case WROOK:
        return searchTables::rookAttack(s, all);
    case WQUEEN:
        return searchTables::bishopAttack(s, all) | searchTables::rookAttack(s, all);
    default:
        return 0;
    }
}

// Pieces: material, square, mobility, attacks on the king's zone, rooks' files.
template <class Terms>
void pieceTerms(const searchPosition &pos, const positionFacts &f, Terms &terms) {
    for (int id = 0; id < SEARCH_PIECES; ++id) {
        if (!pos.alive[id]) continue;
        const int side = searchPosition::side(id), enemy = 1 - side, sign = side == 0 ? 1 : -1;
        const unsigned kind = kindOf(pos.type[id]);
        const int s = pos.squareOf[id];
        if (kind != WKING) terms.add(MATERIAL_PAWN + static_cast<int>(kind - WPAWN), sign);
        terms.add(PST_PAWN + static_cast<int>(kind - WPAWN) * PST_SQUARES + foldedIndex(relative(side, s)), sign);
        if (kind == WPAWN || kind == WKING) continue;
        const uint64_t reach = reachOf(kind, s, f.all);
        const int offset = static_cast<int>(kind - WKNIGHT);
        terms.add(MOBILITY_KNIGHT + offset,
                  sign * __builtin_popcountll(reach & ~pos.occupied[side] & ~f.pawnTakes[enemy]));
        if (const int hits = __builtin_popcountll(reach & f.kingZone[enemy]))
            terms.add(KING_ZONE_KNIGHT + offset, sign * hits);
        if (kind == WROOK) {
            const uint64_t file = MASKS.file[s % BOARD_EDGE];
            if (!(file & f.allPawns))
                terms.add(ROOK_OPEN_FILE, sign);
            else if (!(file & f.pawns[side]))
                terms.add(ROOK_HALF_OPEN_FILE, sign);
        }
    }
}

// Pawns: passed, doubled, isolated, backward.
template <class Terms>
void pawnTerms(const positionFacts &f, Terms &terms) {
    for (int side = 0; side < 2; ++side) {
        const int enemy = 1 - side, sign = side == 0 ? 1 : -1, forward = side == 0 ? BOARD_EDGE : -BOARD_EDGE;
        for (uint64_t p = f.pawns[side]; p; p &= p - 1) {
            const int s = __builtin_ctzll(p);
            const int file = s % BOARD_EDGE, rank = relative(side, s) / BOARD_EDGE;
            const bool doubled = (MASKS.ahead[side][s] & f.pawns[side]) != 0;
            if (doubled) terms.add(DOUBLED_PAWN, sign);
            const bool isolated = !(MASKS.adjacent[file] & f.pawns[side]);
            if (isolated) terms.add(ISOLATED_PAWN, sign);
            const int stop = s + forward;
            if (!isolated && !(MASKS.supportSpan[side][s] & f.pawns[side]) &&
                (f.pawnTakes[enemy] & searchPosition::bit(stop)))
                terms.add(BACKWARD_PAWN, sign);
            if (doubled || (MASKS.passedSpan[side][s] & f.pawns[enemy])) continue;
            terms.add(PASSED_PAWN + rank - 1, sign);
            if (!(MASKS.ahead[side][s] & f.all)) terms.add(PASSED_FREE + rank - 1, sign);
            const int weight = std::max(0, rank - 2);
            if (weight && f.king[side] != NO_SQUARE)
                terms.add(PASSED_OWN_KING, sign * weight * distance(f.king[side], stop));
            if (weight && f.king[enemy] != NO_SQUARE)
                terms.add(PASSED_ENEMY_KING, sign * weight * distance(f.king[enemy], stop));
        }
    }
}

// The king's shelter: pawns before it, files beside it without them.
template <class Terms>
void shelterTerms(const positionFacts &f, Terms &terms) {
    for (int side = 0; side < 2; ++side) {
        if (f.king[side] == NO_SQUARE) continue;
        const int sign = side == 0 ? 1 : -1;
        const int rel = relative(side, f.king[side]);
        const int kf = rel % BOARD_EDGE, kr = rel / BOARD_EDGE;
        for (int file = std::max(0, kf - 1); file <= std::min(BOARD_EDGE - 1, kf + 1); ++file) {
            for (int step = 1; step <= 2 && kr + step < BOARD_EDGE; ++step) {
                const int s = relative(side, (kr + step) * BOARD_EDGE + file);
                if (f.pawns[side] & searchPosition::bit(s)) terms.add(step == 1 ? SHIELD_NEAR : SHIELD_FAR, sign);
            }
            if (!(MASKS.file[file] & f.pawns[side])) terms.add(KING_FILE_HALF_OPEN, sign);
            if (!(MASKS.file[file] & f.allPawns)) terms.add(KING_FILE_OPEN, sign);
        }
    }
}

// Lists every term of the position to terms.add(weight, coefficient),
// White's positive; returns the phase and the material for the scale.
template <class Terms>
int listTerms(const searchPosition &pos, bool whiteToMove, Terms &terms, material &m) {
    const positionFacts f = factsOf(pos, m);
    pieceTerms(pos, f, terms);
    pawnTerms(f, terms);
    shelterTerms(f, terms);
    for (int side = 0; side < 2; ++side)
        if (m.count[side][WBISHOP] >= 2) terms.add(BISHOP_PAIR, side == 0 ? 1 : -1);
    terms.add(TEMPO, whiteToMove ? 1 : -1);
    int phase = 0;
    for (int side = 0; side < 2; ++side)
        phase += m.count[side][WKNIGHT] + m.count[side][WBISHOP] + 2 * m.count[side][WROOK] + 4 * m.count[side][WQUEEN];
    return std::min(phase, PHASE_MAX);
}

struct weightedSum {
    const weightPair *w;
    int mg = 0, eg = 0;
    void add(int index, int coefficient) {
        mg += coefficient * w[index].mg;
        eg += coefficient * w[index].eg;
    }
};

struct traceSink {
    evalTrace &trace;
    void add(int index, int coefficient) { trace.coefficient[index] += coefficient; }
};

int blend(int mg, int eg, int phase) { return (mg * phase + eg * (PHASE_MAX - phase)) / PHASE_MAX; }

} // namespace

int evaluateWith(const weightPair *weights, const searchPosition &pos, bool whiteToMove) {
    weightedSum sum{weights};
    material m;
    const int phase = listTerms(pos, whiteToMove, sum, m);
    int value = blend(sum.mg, sum.eg, phase);
    if (value != 0) value = value * scaleFor(m, value > 0 ? 0 : 1) / SCALE_NORMAL;
    return whiteToMove ? value : -value;
}

int evaluate(const searchPosition &pos, bool whiteToMove) { return evaluateWith(EVALUATION_WEIGHTS, pos, whiteToMove); }

evalTrace traceEvaluation(const searchPosition &pos, bool whiteToMove) {
    evalTrace trace;
    traceSink sink{trace};
    material m;
    trace.phase = listTerms(pos, whiteToMove, sink, m);
    // The scale depends on who is ahead, by the table's weights.
    weightedSum sum{EVALUATION_WEIGHTS};
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) sum.add(i, trace.coefficient[i]);
    const int value = blend(sum.mg, sum.eg, trace.phase);
    trace.scale = value == 0 ? SCALE_NORMAL : scaleFor(m, value > 0 ? 0 : 1);
    return trace;
}

int gamePhase(const searchPosition &pos) {
    int phase = 0;
    for (int id = 0; id < SEARCH_PIECES; ++id) {
        if (!pos.alive[id]) continue;
        const unsigned kind = kindOf(pos.type[id]);
        phase += kind == WKNIGHT || kind == WBISHOP ? 1 : kind == WROOK ? 2 : kind == WQUEEN ? 4 : 0;
    }
    return std::min(phase, PHASE_MAX);
}

wdlChances wdlOf(int whiteValue, int phase) {
    return wdlFrom(WDL_MODEL[wdlBucketOf(std::clamp(phase, 0, PHASE_MAX))], whiteValue);
}

wdlChances wdlFrom(const wdlParameters &model, int whiteValue) {
    const int v = std::clamp(whiteValue, WDL_KNOTS[0], WDL_KNOTS[WDL_KNOT_COUNT - 1]);
    const int k = wdlKnotBelow(v);
    const int span = WDL_KNOTS[k + 1] - WDL_KNOTS[k], into = v - WDL_KNOTS[k];
    auto between = [&](const int *table) {
        return static_cast<int>(
            (static_cast<long>(table[k]) * (span - into) + static_cast<long>(table[k + 1]) * into + span / 2) / span);
    };
    const int win = between(model.win);
    const int loss = std::min(between(model.loss), 1000 - win);
    return {win, 1000 - win - loss, loss};
}

namespace {
const char *const KIND_NAMES[] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
const char *const SINGLE_NAMES[] = {"passed_own_king", "passed_enemy_king",   "doubled_pawn",
                                    "isolated_pawn",   "backward_pawn",       "mobility_knight",
                                    "mobility_bishop", "mobility_rook",       "mobility_queen",
                                    "shield_near",     "shield_far",          "king_file_half_open",
                                    "king_file_open",  "king_zone_knight",    "king_zone_bishop",
                                    "king_zone_rook",  "king_zone_queen",     "bishop_pair",
                                    "rook_open_file",  "rook_half_open_file", "tempo"};
static_assert(sizeof SINGLE_NAMES / sizeof SINGLE_NAMES[0] == EVAL_WEIGHT_COUNT - PASSED_OWN_KING);
} // namespace

std::string evalWeightName(int index) {
    if (index < PST_PAWN) return std::string("material.") + KIND_NAMES[index];
    if (index < PASSED_PAWN) {
        const int k = (index - PST_PAWN) / PST_SQUARES, e = (index - PST_PAWN) % PST_SQUARES;
        return std::string("pst.") + KIND_NAMES[k] + "[" + std::to_string(e) + "]";
    }
    if (index < PASSED_FREE) return "passed_pawn[" + std::to_string(index - PASSED_PAWN) + "]";
    if (index < PASSED_OWN_KING) return "passed_free[" + std::to_string(index - PASSED_FREE) + "]";
    return SINGLE_NAMES[index - PASSED_OWN_KING];
}
