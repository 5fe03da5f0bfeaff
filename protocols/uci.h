// UCI mode (--uci, or "uci" as the first line in either xboard mode): the
// Universal Chess Interface that most chess GUIs, bots and scripts speak.
// The engine identifies itself and its options, takes positions with their
// moves by the full rules, and searches on "go" within the limits given
// (clock, move time, depth, positions, mate, infinite, ponder, root moves)
// with the search driver the CECP mode uses, reporting each completed depth
// and always answering with exactly one "bestmove".
//
// The loop (session.h) reads input while the search thinks: "isready" is
// answered at once, "stop" and "ponderhit" act on the running search, "go"
// and "quit" stop it and run after its bestmove, and every other command
// waits until the search is over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engineoptions.h"
#include "gamerecord.h"
#include "session.h"
#include "ucigo.h"

class uciSession : public lineSession {
public:
    explicit uciSession(unsigned defaultDepth = DEFAULT_DEPTH);

private:
    using words = std::vector<std::string_view>;

    struct command {
        const char *word;
        int (uciSession::*act)(const words &arguments);
        duringSearch whileSearching;
    };
    static const command COMMANDS[];
    // The first word of the line that is a command, and the words before it.
    static const command *findCommand(const words &line, size_t &at);

    // The loop's questions (session.h).
    void start() override;
    int handleLine(const inputLine &line) override;
    duringSearch reactionTo(const inputLine &line) override;
    // Kept in its turn as a line refused whole, cut to its start.
    void refuseWaiting(const inputLine &line) override;
    bool waitsForGui() const override { return pondering || infinite; }
    // The go a handler asked for: searched here, by the loop, never inside
    // the handler.
    bool workBeforeWaitingLines() override;
    // The root move being searched, now and then.
    void whileSearching() override;

    // A line that cannot be taken (too long, with a NUL byte, or not kept
    // during a search) is refused whole: a position as a refused position,
    // a go with its bestmove.
    int refuseLine(const inputLine &line, const std::string &reason);

    int onDebug(const words &arguments);
    int onGo(const words &arguments);
    int onIsready(const words &);
    int onPonderhit(const words &);
    int onPosition(const words &arguments);
    int onQuit(const words &);
    int onRegister(const words &);
    int onSetoption(const words &arguments);
    int onStop(const words &);
    int onUci(const words &);
    int onUcinewgame(const words &);

    void info(const std::string &text);

    // --- The search of one "go" ---
    // The root moves of a go: every legal one (move texts, in the search's
    // order), and those searchmoves named (empty: all).
    struct rootChoice {
        std::vector<std::string> legal;
        std::vector<std::string> searched;
    };
    // The search of one go, and its one bestmove.
    void think(searchLimits limits);
    rootChoice rootMovesOf(searchLimits &limits);
    // The book's move sent as the go's answer (true), or kept for the
    // ponder hit.
    bool answeredByBook(const searchLimits &limits, const rootChoice &roots);
    // The go's limits with the root moves, the engine's settings and the
    // game's positions.
    void completeLimits(searchLimits &limits, const rootChoice &roots);
    void sendBestmove(const rootChoice &roots, std::string best, const std::string &ponder);
    // One "info" line per line of a completed depth.
    void sendDepth(const depthReport &report);

    int refusePosition(const std::string &reason);
    // A go that is not searched still gets its bestmove: 0000.
    int refuseGo(const std::string &reason);
    // Sets up the FEN (the start position when empty) and plays the moves;
    // the reason when something is refused, else empty.
    static std::string setUp(gameRecord &target, const std::string &fen, const std::vector<std::string> &moves);
    // After a setoption: the engine takes the option's new value.
    void applySettings(const engineOption &option);

    // A book move as the go's answer: at once, named in an info string.
    void answerFromBook(const bookAnswer &answer);

    gameRecord game;
    // False after a refused "position": the engine holds no position then
    // and a "go" searches nothing.
    bool havePosition = true;
    bool debugMode = false;
    // The go read by onGo, until the loop searches it.
    std::optional<searchLimits> goWanted;
    // The book's move for the position pondered on, looked up before the
    // ponder search starts (the search then owns the board): played at
    // once on the ponder hit.
    std::optional<bookAnswer> ponderBookMove;
    // The running go: "go ponder" until "ponderhit"; "go infinite"; when
    // the root move being searched was last shown.
    bool pondering = false;
    bool infinite = false;
    double currentMoveShown = 0;
};
