// The think driver: search from the current position, play the chosen move
// and report the search.
#include <ctime>

#include "chessboard.h"

int chessBoard::think() {
    // 1. The root's king-taken flag; nothing reads it afterwards.
    bool rootKingTaken = false;

    // 2. Reseed: with the fixed seed when one is set, else with the time.
    m_random.seed(m_bFixedSeed ? m_nSeed : static_cast<unsigned>(time(nullptr)));

    // The report shows this search's lines only, not lines from earlier
    // positions that may no longer be possible.
    resetBestLines();

    // 3. Clear the search fields; the side searched for is the side to move.
    m_bNoMove = false;
    m_nDepth = 0;
    m_nConsidered = 0;
    m_bEngineWhite = (static_cast<unsigned>(m_nTurn) & 1u) == 0;

    // 4. Search.
    chessMove chosen = static_cast<chessMove>(search(rootKingTaken));

    // 5. Play the move and keep its text for the front end.
    if (!m_bNoMove) {
        forwardMove(chosen, rootKingTaken);
        setMoveText(chosen);
    }

    // 6. The report.
    if (m_pLog) printReport();
    return 1;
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
