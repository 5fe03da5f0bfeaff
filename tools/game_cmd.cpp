// game: the game record (play/gamerecord.*) driven by its commands on
// standard input, one a line: new, force, setboard FEN, undo, remove, and
// moves (e2e4, e7e8n, or "usermove e2e4"). After each it prints one line,
//   REPLY | PLACEMENT SIDE CASTLING QUIET-PLIES MOVE-NUMBER | RESULT | MOVES
// REPLY: ok, illegal (a move refused), refused (a FEN refused), nothing (no
// move to take back); the position "none" after a refused FEN; RESULT the
// result line the rules give the position, or "-"; MOVES every move text
// the game accepts, under-promotions too, sorted. An independent rules
// library can then check each line (tests/rules/takebacks_vs_chessjs.mjs).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "gamerecord.h"

namespace {

constexpr char PROMOTION_LETTERS[] = "qrbn";

std::string squareName(int square) {
    return {static_cast<char>('a' + square % BOARD_EDGE), static_cast<char>('1' + square / BOARD_EDGE)};
}

// Every move text the game takes from the side to move, each tried and
// taken back: for each own piece every destination, and for a pawn's move
// to the last rank each promotion letter.
std::vector<std::string> acceptedMoves(chessBoard &board, gameRecord &game) {
    std::vector<std::string> accepted;
    if (!game.hasPosition()) return accepted;
    const bool white = game.whiteToMove();
    for (int from = 0; from < NUM_SQUARES; ++from) {
        const chessPiece *piece = board.m_board[from];
        if (piece == nullptr || piece->isWhite() != white) continue;
        for (int to = 0; to < NUM_SQUARES; ++to) {
            const std::string text = squareName(from) + squareName(to);
            if (!game.playUserMove(text.c_str())) continue;
            game.undo();
            const int toRank = to / BOARD_EDGE;
            const bool promotes = kindOf(piece->m_nType) == WPAWN && (toRank == 0 || toRank == BOARD_EDGE - 1);
            if (!promotes) {
                accepted.push_back(text);
                continue;
            }
            for (const char *letter = PROMOTION_LETTERS; *letter != '\0'; ++letter) {
                const std::string promotion = text + *letter;
                if (!game.playUserMove(promotion.c_str())) continue;
                game.undo();
                accepted.push_back(promotion);
            }
        }
    }
    std::sort(accepted.begin(), accepted.end());
    return accepted;
}

// The FEN's placement, side and castling, then the game's own counts.
std::string positionOf(const chessBoard &board, const gameRecord &game) {
    if (!game.hasPosition()) return "none";
    const std::string fen = board.getFen();
    size_t end = 0;
    for (int field = 0; field < 3; ++field) end = fen.find(' ', end) + 1;
    return fen.substr(0, end) + std::to_string(game.quietPlies()) + " " + std::to_string(game.plyCount() / 2 + 1);
}

// One command, as the CECP session does it; the reply word.
const char *perform(const std::string &line, gameRecord &game) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', space));
    if (word == "new") {
        game.newGame();
    } else if (word == "force") {
        // The game is the same whoever moves.
    } else if (word == "setboard") {
        if (!game.setPosition(argument.c_str())) return "refused";
    } else if (word == "undo" || word == "remove") {
        // All or nothing, as the session takes back.
        const int plies = word == "undo" ? 1 : 2;
        if (game.plies() < plies) return "nothing";
        for (int i = 0; i < plies; ++i) game.undo();
    } else if (!game.playUserMove((word == "usermove" ? argument : line).c_str())) {
        return "illegal";
    }
    return "ok";
}

int runGame(int argc, char **argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: murtlex-tool %s < COMMANDS\n", argv[0]);
        return 2;
    }
    chessBoard board;
    board.setLog(nullptr);
    gameRecord game(board);
    game.newGame();
    for (std::string line; std::getline(std::cin, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        const char *reply = perform(line, game);
        const char *result = game.result();
        std::string resultText = result != nullptr ? result : "-";
        if (!resultText.empty() && resultText.back() == '\n') resultText.pop_back();
        std::string moves;
        for (const std::string &move : acceptedMoves(board, game)) moves += (moves.empty() ? "" : " ") + move;
        printf("%s | %s | %s | %s\n", reply, positionOf(board, game).c_str(), resultText.c_str(), moves.c_str());
        fflush(stdout);
    }
    return 0;
}

const toolCommandRegistrar gameCommand({"game", "< COMMANDS (new, force, setboard FEN, undo, remove, moves)", runGame});

} // namespace
