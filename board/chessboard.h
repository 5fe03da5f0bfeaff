// The chessBoard record: squares, piece sets, jail, search state and the
// best-lines table, with the move word and the move result codes. The
// operations of the move generator (movegen/) and the search (search/) are
// declared here too and implemented in their own directories.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "chesspiece.h"

// A move packed into 32 bits:
//   bits 0-7   nch   carried along, always 0
//   bits 8-10  flg   promotion: 0 none, else the piece chosen (PROMO_*)
//   bits 11-15 jail  jail slot of the captured piece, JAIL_NONE if none
//   bits 16-23 src   source square (bits 16-21)
//   bits 24-31 dst   the generator's entry: square, GEN_EP, GEN_CASTLE
using chessMove = unsigned int;

constexpr unsigned MOVE_FLG_SHIFT = 8;
constexpr unsigned MOVE_FLG_MASK = 0x700;
constexpr unsigned MOVE_PROMOTED = 0x100;
constexpr unsigned MOVE_JAIL_SHIFT = 11;
constexpr unsigned MOVE_JAIL_MASK = 0xF800;
constexpr unsigned MOVE_SRC_SHIFT = 16;
constexpr unsigned MOVE_DST_SHIFT = 24;
constexpr unsigned MOVE_EP = 0x40000000;
constexpr unsigned MOVE_CASTLE = 0x80000000;
constexpr unsigned JAIL_NONE = 31;

// Promotion choices stored in flg. The engine's own promotions are queens.
constexpr unsigned PROMO_NONE = 0;
constexpr unsigned PROMO_QUEEN = 1;
constexpr unsigned PROMO_ROOK = 2;
constexpr unsigned PROMO_BISHOP = 3;
constexpr unsigned PROMO_KNIGHT = 4;

inline int moveSrc(chessMove m) { return (m >> MOVE_SRC_SHIFT) & GEN_SQUARE_MASK; }
inline int moveDst(chessMove m) { return (m >> MOVE_DST_SHIFT) & GEN_SQUARE_MASK; }
inline unsigned moveJail(chessMove m) { return (m & MOVE_JAIL_MASK) >> MOVE_JAIL_SHIFT; }
inline unsigned moveFlg(chessMove m) { return (m & MOVE_FLG_MASK) >> MOVE_FLG_SHIFT; }
inline chessMove makeMove(int entry, int src) {
    return (static_cast<unsigned>(entry) << MOVE_DST_SHIFT) | (static_cast<unsigned>(src) << MOVE_SRC_SHIFT);
}

// Move result codes. Every code has the sign bit set.
constexpr int MOVE_OK = 1;
constexpr int ERR_INVALID_DST = static_cast<int>(0x8000002D);
constexpr int ERR_INVALID_SRC = static_cast<int>(0x8000002E);
constexpr int ERR_OUT_OF_BOUNDS = static_cast<int>(0x8000002F);
constexpr int ERR_BAD_MOVE_TEXT = static_cast<int>(0x80000030);
inline bool isMoveError(int result) { return result <= ERR_BAD_MOVE_TEXT; }

constexpr int MAX_LINE = 42;
constexpr unsigned MAX_DEPTH = MAX_LINE - 1;
constexpr unsigned DEFAULT_DEPTH = 4;
constexpr unsigned DEFAULT_BEST_LINES = 8;
constexpr int PIECES_PER_SIDE = 16;
constexpr int JAIL_SLOTS = 32;
constexpr int EMPTY_LINE_SCORE = -2147483647;

// The starting position by slot of each colour's piece array, as white
// kinds (a black piece is the kind plus BLACK_OFFSET). White piece i starts
// on square i, black piece i on square 63 - i. FEN set-up fills slots by
// the same kinds, so that the start position loads into the same arrays.
constexpr unsigned START_SLOT_KINDS[2][PIECES_PER_SIDE] = {
    {WROOK, WKNIGHT, WBISHOP, WQUEEN, WKING, WBISHOP, WKNIGHT, WROOK, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN,
     WPAWN},
    {WROOK, WKNIGHT, WBISHOP, WKING, WQUEEN, WBISHOP, WKNIGHT, WROOK, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN, WPAWN,
     WPAWN},
};
inline int startSquare(bool white, int slot) { return white ? slot : NUM_SQUARES - 1 - slot; }

struct bestLine {
    int32_t score;
    uint32_t length;
    chessMove moves[MAX_LINE];
    int scores[MAX_LINE];
};

// Where the search's tie-breaks take their random numbers: a generator
// yielding 0..2147483647, reseeded before every search. Tests replace it.
struct searchRandom {
    void (*seed)(unsigned);
    int (*next)();
};
extern const searchRandom LIBC_RANDOM;
// The engine's default: an inline generator (search/enginerandom.h).
extern const searchRandom ENGINE_RANDOM;

class chessBoard {
public:
    chessPiece *m_board[NUM_SQUARES];
    chessPiece *m_whitePieces;
    chessPiece *m_blackPieces;
    chessPiece *m_jail[JAIL_SLOTS];
    int m_nEdge;
    unsigned m_nMaxDepth;
    unsigned m_nDepth;
    int m_nTurn;
    bool m_bEngineWhite;
    // 64 bits: deep searches count more than 2^31 moves.
    long long m_nConsidered;
    char m_moveText[8];
    FILE *m_pLog;
    bool m_bNoMove;
    int m_nPly;
    chessMove m_line[MAX_LINE];
    int m_lineScore[MAX_LINE];
    unsigned m_nBestLines;
    bestLine **m_bestLines;

    // A search that can be interrupted (a front end that reads input while
    // the engine thinks): when m_stopCheck is set, the search calls it with
    // m_stopContext between root moves and about every millisecond at inner
    // nodes. Once it returns true the search unwinds at once, the position
    // is left as it was, and m_bAborted tells that the search is void.
    bool (*m_stopCheck)(void *context) = nullptr;
    void *m_stopContext = nullptr;
    bool m_bAborted = false;

    // The root's own best line from the last search: the chosen move and
    // the continuation it copied (m_nPvLength moves) with the static score
    // after each, and the root's value. After a mate inside the line its
    // tail may hold moves from other lines; replay it before trusting it.
    chessMove m_pv[MAX_LINE] = {};
    int m_pvScore[MAX_LINE] = {};
    unsigned m_nPvLength = 0;
    int m_nPvValue = 0;

    // Tie-break randomness and an optional fixed seed (tools, tests);
    // without one, think seeds with the calendar time.
    searchRandom m_random;
    bool m_bFixedSeed;
    unsigned m_nSeed;

    chessBoard();
    ~chessBoard();
    chessBoard(const chessBoard &) = delete;
    chessBoard &operator=(const chessBoard &) = delete;

    // Set-up and display (board/chessboard.cpp).
    void clear();
    void newGame();
    int setLog(FILE *log);
    void setMaxDepth(unsigned depth);
    unsigned getMaxDepth() const { return m_nMaxDepth; }
    int setTurn(int turn);
    int resizeBestLines(unsigned n);
    void resetBestLines();
    int print(FILE *out) const;
    int printError(int code);
    void setSeed(unsigned seed);
    void clearSeed();
    void freshPieces();

    // FEN (board/fen.cpp). setFen returns 1, or 0 with a message in err
    // and the board untouched. It sets m_nTurn from the side to move and
    // the move number (even = White to move).
    int setFen(const char *fen, std::string *err = nullptr);
    std::string getFen() const;

    // Making and unmaking moves (board/chessboard.cpp).
    int forwardMove(chessMove &move, bool &kingTaken);
    int reverseMove(chessMove &move);
    const char *moveText(chessMove move, bool markCapture) const;
    int setMoveText(chessMove move);

    // Check detection: is the king of this colour attacked?
    bool kingAttacked(bool white) const;
    chessPiece *king(bool white) const;

    // User move entry (movegen/). When played is given, it receives the
    // move word as forwardMove left it (what reverseMove needs).
    int userMove(const char *text, chessMove *played = nullptr);

    // Search (search/).
    int evaluate() const;
    int search(bool &kingTaken);
    void insertBestLine(int score);
    // The root publishes its best line and value (m_pv and its fields).
    void publishRootLine(const chessMove *line, const int *scores, int value);
    // Steps 1-4 of think: reseed, clear the search fields and search for
    // the side to move. Returns the chosen move word (nothing played), or
    // 0 with m_bNoMove set.
    int searchRoot();
    int think();
    void printReport();
};
