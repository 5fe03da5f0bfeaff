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
constexpr int EMPTY_LINE_SCORE = -2147483647;

// A piece that a FEN shows as having moved gets this many recorded moves,
// which leave it where it stands (board/fen.cpp).
constexpr int FEN_STANDING_MOVES = 2;
// The largest halfmove clock the lenient FEN reading keeps: the count at
// which a game is drawn whether anyone claims it or not.
constexpr int FEN_MAX_HALFMOVE_CLOCK = 150;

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

// What a front end passes to one search (search/searchparameters.h,
// search/fullwidth/searchcontrol.h).
struct searchParameters;
struct searchControl;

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
    // Releases both piece sets; squares and jail empty. Settings stay.
    void clear();
    // The starting position with new piece sets (see START_SLOT_KINDS);
    // touches only the pieces, the squares and the jail (m_nPly goes on).
    void newGame();
    // Where diagnostics and the search report go; null makes them silent.
    // The stream stays the caller's. Returns 1.
    int setLog(FILE *log);
    // Takes depth when it lies in 1..MAX_DEPTH, else keeps the old one.
    void setMaxDepth(unsigned depth);
    unsigned getMaxDepth() const { return m_nMaxDepth; }
    // The half-move number of the position to search (even: White). Returns 1.
    int setTurn(int turn);
    // Makes the best-lines table hold n empty entries (nothing if it
    // already has n). Returns 1.
    int resizeBestLines(unsigned n);
    // Marks every best-lines entry empty.
    void resetBestLines();
    // The board diagram to out (not to m_pLog); nothing for null. Returns 1.
    int print(FILE *out) const;
    // The message of a move result code to m_pLog; returns the characters
    // written, 0 without a stream.
    int printError(int code);
    // A fixed seed for the search's tie-breaks (tools, tests), or back to
    // seeding with the time.
    void setSeed(unsigned seed);
    void clearSeed();
    // clear, then both piece sets created, unplaced, knowing m_nEdge.
    void freshPieces();

    // FEN (board/fen.cpp). setFen returns 1, or 0 with a message in err
    // and the board untouched. It sets m_nTurn from the side to move and
    // the move number (even = White to move).
    int setFen(const char *fen, std::string *err = nullptr);
    // The same for a FEN as GUIs send it: castling as KQkq or Shredder-FEN
    // file letters (HAha), a castling right without its king and rook at
    // home and an en passant square that no double step can have left are
    // dropped, castling and en passant may be left out, and the clocks are
    // clamped (halfmove 0..FEN_MAX_HALFMOVE_CLOCK, move number at least 1;
    // what is no number counts as 0 and 1). Refused: a bad placement, side
    // or square, not one king a side, more than 16 pieces a side, a pawn on
    // the first or last rank, the side not to move in check. The halfmove
    // clock goes to halfmoveClock.
    int setFenLenient(const char *fen, int *halfmoveClock = nullptr, std::string *err = nullptr);
    std::string getFen() const;

    // Making and unmaking moves (board/chessboard.cpp).
    // Makes the move if the generator lists its destination for the piece
    // on its source square (of either colour): returns MOVE_OK and writes
    // the generator's entry (castling, en passant), the jail slot
    // (JAIL_NONE: no capture) and the promotion into the word, and adds 1
    // to m_nPly. kingTaken is only ever set, when a king
    // is taken, never cleared. A refusal (ERR_INVALID_SRC or
    // ERR_INVALID_DST, noted on m_pLog) changes nothing.
    int forwardMove(chessMove &move, bool &kingTaken);
    // The first empty jail slot; aborts when all are taken.
    int freeJailSlot() const;
    // Unmakes the last move made and not yet unmade, given its word as
    // forwardMove left it (with the generator's entry in the top byte);
    // clears the jail field of an en passant capture. ERR_INVALID_DST,
    // without a stream, when no piece stands on the destination.
    int reverseMove(chessMove &move);
    // "e2e4", "e7e8q", with "*" for a capture if markCapture; the text
    // lives in one buffer that the next call overwrites.
    const char *moveText(chessMove move, bool markCapture) const;
    // Copies the move's text (without the mark) into m_moveText. Returns 1.
    int setMoveText(chessMove move);

    // Check detection: is the king of this colour attacked?
    bool kingAttacked(bool white) const;
    // The living king of this colour, or null.
    chessPiece *king(bool white) const;

    // User move entry (movegen/): plays move text such as "e2e4" through
    // forwardMove; returns its result, or ERR_BAD_MOVE_TEXT for bad text.
    // When played is given, it receives the move word as forwardMove left
    // it (what reverseMove needs).
    int userMove(const char *text, chessMove *played = nullptr);

    // Search (search/).
    // Material balance in centipawns from m_bEngineWhite's side.
    int evaluate() const;
    // Searches m_nMaxDepth plies from the root (m_nDepth 0) and returns the
    // chosen move word, or 0 with m_bNoMove set when the side to move has
    // none. The board is left as found and m_nDepth 0; behind it stay the
    // generated moves added to m_nConsidered and every playable root
    // move's line offered to the best-lines table (m_line and m_lineScore
    // are working storage).
    int search(bool &kingTaken);
    // The same with the parameters of this search and an optional control.
    int search(bool &kingTaken, const searchParameters &parameters, searchControl *control);
    // Offers m_line with this total to the table, which stays sorted.
    void insertBestLine(int score);
    // The root publishes its best line and value (m_pv and its fields).
    void publishRootLine(const chessMove *line, const int *scores, int value);
    // Steps 1-4 of think: reseed, clear the search fields and search for
    // the side to move. Returns the chosen move word (nothing played), or
    // 0 with m_bNoMove set. The front ends' form takes the parameters of
    // this search (copied when it starts) and, when given, a control whose
    // stop check it polls and where it reports positions searched, the
    // root move being searched and whether it was stopped (then the result
    // is void).
    int searchRoot();
    int searchRoot(const searchParameters &parameters, searchControl *control);
    // Searches for the side to move (m_nTurn) and plays the chosen move:
    // leaves the move made on the board, its text in m_moveText (or
    // m_bNoMove set and nothing played), m_nConsidered and the best-lines
    // table of this search, and the report on m_pLog. Returns 1.
    int think();
    int think(const searchParameters &parameters);
    // "N moves considered" and the best lines to m_pLog.
    void printReport();
};
