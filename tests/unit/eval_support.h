// Helpers for the tests of the static evaluation and its tuner: positions
// reached by random play from a few starts (seeded), a FEN's colour-flipped
// mirror, and a FEN loaded into the search's copy of the position.
#pragma once

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "chessboard.h"
#include "legalmoves.h"
#include "searchposition.h"
#include "splitmix.h"

// The starts: the opening, a middlegame full of tactics, an ending with
// pawns, and one with pieces.
inline const char *const PLAYOUT_STARTS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "2r3k1/1b3pp1/p3pn1p/1p6/3N4/P1B1P3/1P3PPP/2R3K1 b - - 0 1",
};

// Every position of `games` random games of at most `plies` plies from
// each start, as FENs.
inline std::vector<std::string> playoutFens(int games, int plies, uint64_t seed) {
    std::vector<std::string> fens;
    for (const char *start : PLAYOUT_STARTS)
        for (int g = 0; g < games; ++g) {
            chessBoard board;
            board.setLog(nullptr);
            board.setFen(start);
            for (int p = 0; p < plies; ++p) {
                const bool white = board.m_nTurn % 2 == 0;
                fens.push_back(board.getFen());
                std::vector<std::string> moves;
                forEachLegalMove(board, white, [&](chessMove m) { moves.emplace_back(board.moveText(m, false)); });
                if (moves.empty()) break;
                playLegalMove(board, white, moves[splitMix::next(seed) % moves.size()].c_str());
                board.setTurn(board.m_nTurn + 1);
            }
        }
    return fens;
}

// The same position with the colours swapped and the board turned upside
// down: the other side to move, castling rights and en passant mirrored.
inline std::string mirroredFen(const std::string &fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, enPassant, half, full;
    in >> placement >> side >> castling >> enPassant >> half >> full;
    auto swapCase = [](std::string s) {
        for (char &c : s) c = static_cast<char>(isupper(static_cast<unsigned char>(c)) ? tolower(c) : toupper(c));
        return s;
    };
    std::vector<std::string> ranks;
    std::istringstream rows(placement);
    for (std::string r; std::getline(rows, r, '/');) ranks.insert(ranks.begin(), swapCase(r));
    std::string flipped;
    for (size_t i = 0; i < ranks.size(); ++i) flipped += (i ? "/" : "") + ranks[i];
    std::string rights = castling == "-" ? "-" : "";
    if (castling != "-") {
        // White's rights first, as FEN writes them.
        const std::string swapped = swapCase(castling);
        for (char c : std::string("KQkq"))
            if (swapped.find(c) != std::string::npos) rights += c;
    }
    std::string ep = enPassant;
    if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
    return flipped + " " + (side == "w" ? "b" : "w") + " " + rights + " " + ep + " " + half + " " + full;
}

// The search's copy of a FEN's position; false when the board refuses it.
inline bool loadFen(const std::string &fen, searchPosition &pos, bool &whiteToMove) {
    chessBoard board;
    board.setLog(nullptr);
    if (!board.setFen(fen.c_str())) return false;
    pos.load(board);
    whiteToMove = board.m_nTurn % 2 == 0;
    return true;
}
