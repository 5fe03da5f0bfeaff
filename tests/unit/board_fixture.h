// Shared helpers for tests of the board, generator and moves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chessboard.h"

// Sets up positions for tests, plays moves given as text and compares board states. Squares are
// ints from 0 to 63 counted from a1, rank by rank, and two helpers convert them from and to text.
// A test loads a position through the fixture, then lists a piece's generated entries or plays
// one; a snapshot before and after shows whether unmaking restored the board.
constexpr const char *START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// File plus eight times rank: e4 gives 4 + 3 * 8 = 28. Nothing is checked, so the text must start
// with a square.
inline int sq(const char *name) { return (name[0] - 'a') + (name[1] - '1') * 8; }

inline std::string squareName(int s) {
    return std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
}

// A board set up from FEN, silent unless a test gives it a stream.
struct boardFixture : ::testing::Test {
    chessBoard board;
    void SetUp() override { board.setLog(nullptr); }
    void load(const char *fen) {
        std::string err;
        // ASSERT_EQ returns from load alone, so after a refused FEN the calling test carries on
        // with the failure recorded.
        ASSERT_EQ(board.setFen(fen, &err), 1) << fen << ": " << err;
    }
    // Entries of the piece on `square` as "e3 e4 g1+castle ..." text.
    std::string listOf(const char *square) {
        chessPiece *p = board.m_board[sq(square)];
        if (!p) return "<no piece>";
        int out[MAX_GEN_MOVES];
        const int n = p->generateMoves(board.m_board, out, board.m_nPly);
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += squareName(out[i] & GEN_SQUARE_MASK);
            if (out[i] & GEN_EP) s += "|ep";
            if (out[i] & GEN_CASTLE) s += "|castle";
        }
        return s;
    }
    // Plays a move by its text; fails the test if refused.
    chessMove play(const char *text) {
        const int s = sq(text), d = sq(text + 2);
        chessPiece *p = board.m_board[s];
        EXPECT_NE(p, nullptr) << text;
        int out[MAX_GEN_MOVES];
        const int n = p ? p->generateMoves(board.m_board, out, board.m_nPly) : 0;
        // A target the generator does not list stays a bare square, and forwardMove judges it; a
        // listed one brings the flags that mark castling or en passant.
        int entry = d;
        for (int i = 0; i < n; ++i)
            if ((out[i] & GEN_SQUARE_MASK) == d) entry = out[i];
        chessMove move = makeMove(entry, s);
        bool kingTaken = false;
        EXPECT_EQ(board.forwardMove(move, kingTaken), MOVE_OK) << text;
        return move;
    }
};

// Everything that a move made and unmade must restore.
struct boardSnapshot {
    std::string fen;
    int ply;
    chessPiece *jail[JAIL_SLOTS];
    // Compared as addresses, so a snapshot is meant to be held against another of the same board.
    chessPiece *squares[NUM_SQUARES];
    struct pieceState {
        int type, pos, moves;
        bool alive;
        std::vector<int> history, stamps;
    };
    std::vector<pieceState> pieces;

    explicit boardSnapshot(const chessBoard &b) : fen(b.getFen()), ply(b.m_nPly) {
        std::copy(std::begin(b.m_jail), std::end(b.m_jail), jail);
        std::copy(std::begin(b.m_board), std::end(b.m_board), squares);
        for (const chessPiece *set : {b.m_whitePieces, b.m_blackPieces})
            for (int i = 0; i < PIECES_PER_SIDE; ++i) {
                const chessPiece &p = set[i];
                pieceState s{p.m_nType, p.m_nPos, p.m_nMoves, p.m_bAlive, {}, {}};
                // A piece moved twice gives entries 0 to 2. Slots past m_nMoves are left out of
                // the comparison, and the cap keeps the index below MAX_POS.
                for (int k = 0; k <= std::min(p.m_nMoves, MAX_POS - 1); ++k) {
                    s.history.push_back(p.m_pos[k]);
                    s.stamps.push_back(p.m_posPly[k]);
                }
                pieces.push_back(s);
            }
    }
    bool operator==(const boardSnapshot &o) const {
        if (fen != o.fen || ply != o.ply || !std::equal(jail, jail + JAIL_SLOTS, o.jail) ||
            !std::equal(squares, squares + NUM_SQUARES, o.squares) || pieces.size() != o.pieces.size())
            return false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const pieceState &a = pieces[i], &b = o.pieces[i];
            if (a.type != b.type || a.pos != b.pos || a.moves != b.moves || a.alive != b.alive ||
                a.history != b.history || a.stamps != b.stamps)
                return false;
        }
        return true;
    }
};

// Captures what a board writes to its diagnostic stream.
struct capturedLog {
    FILE *file = tmpfile();
    ~capturedLog() {
        if (file) fclose(file);
    }
    std::string text() {
        fflush(file);
        rewind(file);
        std::string s;
        for (int c; (c = fgetc(file)) != EOF;) s += static_cast<char>(c);
        // Back to the start before emptying, so the next write lands at offset 0 and the next call
        // returns just what came since this one.
        rewind(file);
        if (ftruncate(fileno(file), 0) != 0) s += "<truncate failed>";
        return s;
    }
};
