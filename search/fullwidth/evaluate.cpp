// Material evaluation from the point of view of the side searched for.
#include "chessboard.h"

namespace {

int material(const chessPiece *set) {
    int sum = 0;
    for (int i = 0; i < PIECES_PER_SIDE; ++i)
        if (set[i].m_bAlive) sum += CENTIPAWNS * pieceInfo[set[i].m_nType].value;
    return sum;
}
} // namespace

int chessBoard::evaluate() const {
    const int white = m_whitePieces ? material(m_whitePieces) : 0;
    const int black = m_blackPieces ? material(m_blackPieces) : 0;
    return m_bEngineWhite ? white - black : black - white;
}
