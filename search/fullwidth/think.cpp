// The think driver: search from the current position, play the chosen move
// and report the search.
#include <ctime>

#include "chessboard.h"
#include "referencesearch.h"
#include "searchcontrol.h"
#include "searchparameters.h"

namespace {

using searchFunction = int (*)(chessBoard &, bool &, const searchParameters &, searchControl *);

int fastSearch(chessBoard &b, bool &kingTaken, const searchParameters &parameters, searchControl *control) {
    return b.search(kingTaken, parameters, control);
}
int referenceSearch(chessBoard &b, bool &kingTaken, const searchParameters &parameters, searchControl *) {
    return searchReference(b, kingTaken, parameters);
}

// Steps 1-4 of think; the chosen move word, nothing played.
chessMove searchWith(chessBoard &b, searchFunction searchNode, const searchParameters &parameters,
                     searchControl *control) {
    // 1. The root's king-taken flag; nothing reads it afterwards.
    bool rootKingTaken = false;

    // 2. Reseed: with the fixed seed when one is set, else with the time.
    b.m_random.seed(b.m_bFixedSeed ? b.m_nSeed : static_cast<unsigned>(time(nullptr)));

    // The report shows this search's lines only, not lines from earlier
    // positions that may no longer be possible.
    b.resetBestLines();

    // 3. Clear the search fields; the side searched for is the side to move.
    b.m_bNoMove = false;
    b.m_nDepth = 0;
    b.m_nConsidered = 0;
    b.m_nPvLength = 0;
    b.m_bEngineWhite = (static_cast<unsigned>(b.m_nTurn) & 1u) == 0;

    // 4. Search.
    return static_cast<chessMove>(searchNode(b, rootKingTaken, parameters, control));
}

int thinkWith(chessBoard &b, searchFunction searchNode, const searchParameters &parameters) {
    chessMove chosen = searchWith(b, searchNode, parameters, nullptr);
    bool rootKingTaken = false;

    // 5. Play the move and keep its text for the front end.
    if (!b.m_bNoMove) {
        b.forwardMove(chosen, rootKingTaken);
        b.setMoveText(chosen);
    }

    // 6. The report.
    if (b.m_pLog) b.printReport();
    return 1;
}

} // namespace

int chessBoard::search(bool &kingTaken) { return search(kingTaken, searchParameters{}, nullptr); }

int chessBoard::searchRoot() { return searchRoot(searchParameters{}, nullptr); }

int chessBoard::searchRoot(const searchParameters &parameters, searchControl *control) {
    return static_cast<int>(searchWith(*this, fastSearch, parameters, control));
}

int chessBoard::think() { return think(searchParameters{}); }

int chessBoard::think(const searchParameters &parameters) { return thinkWith(*this, fastSearch, parameters); }

int thinkReference(chessBoard &board, const searchParameters &parameters) {
    return thinkWith(board, referenceSearch, parameters);
}

// "N moves considered", then one line per best-lines entry: the total,
// then the static score and the move of each ply.
void chessBoard::printReport() {
    if (!m_pLog) return;
    fprintf(m_pLog, "%lld moves considered\n", m_nConsidered);
    for (unsigned i = 0; i < m_nBestLines; ++i) {
        const bestLine &entry = *m_bestLines[i];
        fprintf(m_pLog, "[%5d ] ", entry.score);
        const unsigned length = entry.length < static_cast<unsigned>(MAX_LINE) ? entry.length : MAX_LINE;
        for (unsigned j = 0; j < length; ++j)
            fprintf(m_pLog, "%5d %-5s ", entry.scores[j], moveText(entry.moves[j], true));
        fputc('\n', m_pLog);
        fflush(m_pLog);
    }
}
