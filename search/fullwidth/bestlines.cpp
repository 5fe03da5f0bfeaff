// The table of best root lines.
#include "chessboard.h"

// Offers the current line to the table, which stays sorted best first;
// among equal scores the line inserted last stands first.
void chessBoard::insertBestLine(int score) {
    if (m_nBestLines == 0) return;
    // 1. Not better than the worst entry: nothing changes.
    bestLine *worst = m_bestLines[m_nBestLines - 1];
    if (score <= worst->score) return;
    // 2. Overwrite the worst entry.
    worst->score = score;
    worst->length = m_nMaxDepth;
    for (unsigned k = 0; k < m_nMaxDepth; ++k) {
        worst->moves[k] = m_line[k];
        worst->scores[k] = m_lineScore[k];
    }
    // 3. Move it towards the front past every entry that is not better.
    for (unsigned i = m_nBestLines - 1; i > 0 && m_bestLines[i]->score >= m_bestLines[i - 1]->score; --i) {
        bestLine *swap = m_bestLines[i];
        m_bestLines[i] = m_bestLines[i - 1];
        m_bestLines[i - 1] = swap;
    }
}

void chessBoard::publishRootLine(const chessMove *line, const int *scores, int value) {
    for (unsigned k = 0; k < m_nMaxDepth; ++k) {
        m_pv[k] = line[k];
        m_pvScore[k] = scores[k];
    }
    m_nPvLength = m_nMaxDepth;
    m_nPvValue = value;
}
