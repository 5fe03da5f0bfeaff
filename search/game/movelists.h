// The moves of a position as the worker lists them, draws by repetition
// and the fifty-move rule, and the move order: inline, for the nodes and
// the horizon call them at every position.
#pragma once

#include <cstring>

#include "draws.h"
#include "gameworker.h"

namespace gameTree {

// Tells whether the side still has a living piece other than pawns and its king; tryNullMove will
// not pass without one. kindOf gives one kind for both colours, so comparing with the white
// constants serves Black too.
inline bool gameWorker::hasPieces(bool white) const {
    const int first = white ? 0 : BLACK_FIRST;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const unsigned t = kindOf(pos.type[id]);
        if (t != WPAWN && t != WKING) return true;
    }
    return false;
}

// Tries the pseudo-legal moves one by one and stops at the first that leaves the own king
// unattacked. The list is written into moveLists[ply], so a caller still walking its own list at
// that ply would lose it.
inline bool gameWorker::hasLegalMove(bool white, int ply) {
    listedMove *list = moveLists[ply];
    const int n = generate(white, list);
    for (int i = 0; i < n; ++i) {
        undoRecord r;
        make(list[i], r);
        const bool legal = !kingAttacked(white);
        // Taken back before the result is used, so the position is restored on both ways out.
        unmake(r);
        if (legal) return true;
    }
    return false;
}

// The captures and queen promotions of the side, as the generator lists
// them (its entries and victims), in no particular order.
template <bool WHITE>
inline int gameWorker::tacticalMoves(listedMove *out) const {
    using namespace searchTables;
    const uint64_t own = pos.occupied[WHITE ? 0 : 1], enemy = pos.occupied[WHITE ? 1 : 0], all = own | enemy;
    const int first = WHITE ? 0 : BLACK_FIRST;
    int n = 0;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id];
        if (t == WPAWN || t == BPAWN) {
            constexpr int d = WHITE ? EDGE : -EDGE;
            const int f = from % EDGE, r = from / EDGE;
            // A pawn on its last rank has no square ahead: from 60, White's step would give 68,
            // off the board.
            if (r == (WHITE ? EDGE - 1 : 0)) continue;
            const int a = from + d;
            // A push is listed here just when it promotes; other pushes are quiet and left out.
            if (r == (WHITE ? EDGE - 2 : 1) && !(all & searchPosition::bit(a))) out[n++] = listed(id, a, NO_PIECE);
            // The file tests stop captures wrapping round the board: for a white pawn on a4 (24),
            // a - 1 is 31, which is h4.
            if (f > 0 && (enemy & searchPosition::bit(a - 1))) out[n++] = listed(id, a - 1, pos.pieceOn[a - 1]);
            if (f < EDGE - 1 && (enemy & searchPosition::bit(a + 1))) out[n++] = listed(id, a + 1, pos.pieceOn[a + 1]);
            // En passant: the neighbour must be an enemy pawn whose single move so far was the
            // latest one played, with the square behind it empty. The victim does not stand on the
            // target square, so the entry carries GEN_EP and names the victim beside the pawn:
            // from e5 (36) against d5 (35) the target is d6 (43).
            if (r == (WHITE ? 4 : 3)) {
                constexpr unsigned enemyPawn = WHITE ? BPAWN : WPAWN;
                for (int side = -1; side <= 1; side += 2) {
                    if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
                    const int beside = from + side;
                    const int v = pos.pieceOn[beside];
                    if (v != NO_PIECE && pos.type[v] == enemyPawn && pos.moves[v] == 1 && pos.firstPly[v] == pos.ply &&
                        pos.pieceOn[beside + d] == NO_PIECE)
                        out[n++] = listed(id, (beside + d) | GEN_EP, v);
                }
            }
            continue;
        }
        // All pieces block the lines, but just enemy squares are kept; m &= m - 1 drops the lowest
        // set bit after each capture.
        for (uint64_t m = searchPosition::targetsOf(t, from, all) & enemy; m; m &= m - 1) {
            const int to = __builtin_ctzll(m);
            out[n++] = listed(id, to, pos.pieceOn[to]);
        }
    }
    return n;
}

// Lists quiet moves that may give check, either by landing where the piece attacks the king or by
// leaving a line it was blocking. Captures, promotions and castling are left out, and legality is
// not tested.
inline int gameWorker::quietChecks(bool white, const checkSquares &checks, listedMove *out) const {
    const uint64_t empty = ~(pos.occupied[0] | pos.occupied[1]);
    const int first = white ? 0 : BLACK_FIRST;
    listSink sink{out};
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id], kind = kindOf(t);
        // These need the generator: an uncovering piece may go anywhere, and a pawn's pushes
        // differ from the squares it attacks.
        if (checks.uncovers(from) || kind == WPAWN) {
            // Every quiet move of the piece: a pawn's are one or two.
            moveList moves;
            if (white)
                pos.generate<true>(id, moves);
            else
                pos.generate<false>(id, moves);
            for (int i = 0; i < moves.n; ++i) {
                const int to = moves.entries[i] & GEN_SQUARE_MASK;
                if (moves.victims[i] != NO_PIECE || (moves.entries[i] & GEN_CASTLE)) continue;
                // Both end ranks are tested without asking the colour, since a pawn cannot move
                // back to its own first rank.
                if (kind == WPAWN && (to >= RANK_8_FIRST || to <= RANK_1_LAST)) continue; // a promotion
                // Uncovering is judged by the starting square alone, so such a piece has its quiet
                // moves listed even where one stays on the line.
                if (checks.uncovers(from) || (checks.directFrom(WPAWN) & searchPosition::bit(to)))
                    out[sink.n++] = listed(id, moves.entries[i], NO_PIECE);
            }
            continue;
        }
        // A king cannot attack the other king directly; its uncovering moves were handled above.
        if (kind == WKING) continue;
        for (uint64_t m = searchPosition::targetsOf(t, from, ~empty) & empty & checks.directFrom(kind); m; m &= m - 1)
            out[sink.n++] = listed(id, __builtin_ctzll(m), NO_PIECE);
    }
    return sink.n;
}

// The largest gain of a pseudo-legal move of the side (what it takes plus
// what its promotion adds), as the full-width search's last ply takes it;
// -1 when the side has no move at all.
template <bool WHITE>
inline int gameWorker::bestGain() const {
    using namespace searchTables;
    const uint64_t own = pos.occupied[WHITE ? 0 : 1], enemy = pos.occupied[WHITE ? 1 : 0], all = own | enemy;
    const int first = WHITE ? 0 : BLACK_FIRST;
    // -1 means no move found yet, while 0 means a move that gains nothing; exactLastPly relies on
    // the difference.
    int best = -1;
    bool needCastling = false;
    for (int id = first; id < first + PIECES_PER_SIDE; ++id) {
        if (!pos.alive[id]) continue;
        const int from = pos.squareOf[id];
        const unsigned t = pos.type[id];
        if (t == WPAWN || t == BPAWN) {
            constexpr int d = WHITE ? EDGE : -EDGE;
            const int f = from % EDGE, r = from / EDGE;
            if (r == (WHITE ? EDGE - 1 : 0)) continue;
            const bool promoting = r == (WHITE ? EDGE - 2 : 1);
            const int bonus = promoting ? PROMOTION_GAIN : 0;
            const int a = from + d;
            // A two-step push needs no look of its own: it requires this same square to be empty
            // and gains no more.
            if (!(all & searchPosition::bit(a))) best = std::max(best, bonus);
            if (f > 0 && (enemy & searchPosition::bit(a - 1)))
                best = std::max(best, pos.value[pos.pieceOn[a - 1]] + bonus);
            if (f < EDGE - 1 && (enemy & searchPosition::bit(a + 1)))
                best = std::max(best, pos.value[pos.pieceOn[a + 1]] + bonus);
            // En passant wins PAWN_GAIN and no more, so the costlier test is skipped once best has
            // reached that.
            if (best < PAWN_GAIN && r == (WHITE ? 4 : 3)) {
                constexpr unsigned enemyPawn = WHITE ? BPAWN : WPAWN;
                for (int side = -1; side <= 1; side += 2) {
                    if ((side < 0 && f == 0) || (side > 0 && f == EDGE - 1)) continue;
                    const int v = pos.pieceOn[from + side];
                    if (v != NO_PIECE && pos.type[v] == enemyPawn && pos.moves[v] == 1 && pos.firstPly[v] == pos.ply &&
                        pos.pieceOn[from + side + d] == NO_PIECE)
                        best = std::max(best, PAWN_GAIN);
                }
            }
            continue;
        }
        const uint64_t targets = searchPosition::targetsOf(t, from, all);
        for (uint64_t m = targets & enemy; m; m &= m - 1)
            best = std::max(best, pos.value[pos.pieceOn[__builtin_ctzll(m)]]);
        // An empty target square proves that a quiet move exists, which lifts best from -1 to 0.
        if (targets & ~all) best = std::max(best, 0);
        if ((t == WKING || t == BKING) && pos.moves[id] == 0) needCastling = true;
    }
    // Castling gains nothing, so it matters only when no other move was found; only then is the
    // generator asked.
    if (best < 0 && needCastling) {
        anySink sink;
        for (int id = first; id < first + PIECES_PER_SIDE && !sink.found; ++id)
            if (pos.alive[id] && (pos.type[id] == WKING || pos.type[id] == BKING)) pos.generate<WHITE>(id, sink);
        if (sink.found) best = 0;
    }
    return best;
}

inline bool gameWorker::isDraw(int ply) const {
    if (quietPlies[ply] >= FIFTY_MOVE_PLIES) return true;
    const uint64_t key = keys[ply];
    // No repetition can reach back past a capture or pawn move, nor past a null move, for which
    // tryNullMove sets the span to 0.
    const int span = std::min(quietPlies[ply], repetitionSpan[ply]);
    const int earlier = static_cast<int>(earlierKeys.size());
    // The same side must be to move, hence steps of two, and a position needs at least four plies
    // to recur: each side moves out and back.
    for (int back = 4; back <= span; back += 2) {
        const int at = ply - back;
        if (at < -earlier) break;
        // Negative places count back from the end of earlierKeys: at ply 2 with back 4, at is -2,
        // and with 10 earlier keys that reads index 8. A single earlier occurrence is enough for a
        // draw.
        const uint64_t other = at >= 0 ? keys[at] : earlierKeys[static_cast<size_t>(earlier + at)];
        if (other == key) return true;
    }
    return false;
}

// --- Move order -----------------------------------------------------------

inline void gameWorker::orderMoves(int ply, int first, int n, packedSquares tableMove) {
    // Only scores are written here; the list stays as generated until pickMove draws from it. The
    // order of the tests matters, as a move takes the score of the first class it fits.
    const listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    const bool white = whiteAt(ply);
    for (int i = first; i < n; ++i) {
        const listedMove m = list[i];
        const packedSquares squares = squaresOf(m);
        if (squares == tableMove && tableMove != NO_TABLE_MOVE) {
            scores[i] = TABLE_MOVE_SCORE;
        } else if (!isQuiet(m)) {
            // The most valuable victim first, by the least valuable piece.
            scores[i] = CAPTURE_SCORE + gainOf(m) * 8 - pos.value[pieceOf(m)] / CENTIPAWNS;
        } else if (squares == killers[ply][0]) {
            // One point more puts the newer killer before the older.
            scores[i] = KILLER_SCORE + 1;
        } else if (squares == killers[ply][1]) {
            scores[i] = KILLER_SCORE;
        } else {
            // Where the history counts are equal, as when both are still zero, the hint decides.
            const int from = pos.squareOf[pieceOf(m)], to = entryOf(m) & GEN_SQUARE_MASK;
            scores[i] = history[white ? 0 : 1][from][to] + hintOf(m);
        }
    }
}

// The best of moves i..n-1 swapped to place i. Equal scores keep the
// generator's order.
inline listedMove gameWorker::pickMove(int ply, int i, int n) {
    listedMove *list = moveLists[ply];
    int *scores = moveScores[ply];
    int best = i;
    // The strict comparison keeps the earliest of equal scores.
    for (int j = i + 1; j < n; ++j)
        if (scores[j] > scores[best]) best = j;
    if (best != i) {
        const listedMove m = list[best];
        const int s = scores[best];
        // The moves passed over shift up one place instead of trading places with the best. Scores
        // 3, 3, 7 become 7, 3, 3 with the two 3s still in their order; a plain swap would reverse
        // them. Both arrays must shift alike to stay paired.
        std::memmove(&list[i + 1], &list[i], sizeof(listedMove) * static_cast<size_t>(best - i));
        std::memmove(&scores[i + 1], &scores[i], sizeof(int) * static_cast<size_t>(best - i));
        list[i] = m;
        scores[i] = s;
    }
    return list[i];
}

// Must be called after the move is unmade, as searchMoves does, because the history index reads
// the piece's starting square from squareOf.
inline void gameWorker::rememberQuietCutoff(int ply, listedMove m, int depth) {
    const packedSquares squares = squaresOf(m);
    // A move already in the first slot is not entered again, or it would fill both slots and push
    // out the other killer.
    if (killers[ply][0] != squares) {
        killers[ply][1] = killers[ply][0];
        killers[ply][0] = squares;
    }
    int &h = history[whiteAt(ply) ? 0 : 1][pos.squareOf[pieceOf(m)]][entryOf(m) & GEN_SQUARE_MASK];
    // Deeper cutoffs weigh more: depth 6 adds 36, depth 2 adds 4. Once an entry passes the limit,
    // the counts of both sides are halved together, which keeps their proportions roughly intact.
    h += depth * depth;
    if (h > HISTORY_LIMIT)
        for (auto &side : history)
            for (auto &from : side)
                for (int &v : from) v /= 2;
}

// Row ply becomes m followed by the child's line from row ply + 1, so this must run before a
// sibling's search overwrites that row. pvLength is an end index, not a count: at ply 2 with
// pvLength[3] = 5, entries 3 and 4 are copied and pvLength[2] becomes 5.
inline void gameWorker::updatePv(int ply, listedMove m) {
    pv[ply][ply] = m;
    for (int k = ply + 1; k < pvLength[ply + 1]; ++k) pv[ply][k] = pv[ply + 1][k];
    // The maximum keeps m itself in the line when the child's line is empty.
    pvLength[ply] = std::max(pvLength[ply + 1], ply + 1);
}

} // namespace gameTree
