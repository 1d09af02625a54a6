#include "facilities/HalfPipe.h"

#include "world/LayerQueries.h"

void CHalfPipe::MarkCells()
{
    const int32_t pieces = static_cast<int32_t>(m_Pieces.size());
    MarkGrid(-1, pieces + 2, pieces + 2, -1, 4, 4, 30, FirstPieceOfKind(JUMP_PIECE_RAMP));
}

void CHalfPipe::ShapeTerrain()
{
    if (!LayerHasTerrain(m_Layer) || m_Pieces.empty())
        return;
    LevelPipeBlocks();
    // The channel is added after every block is levelled, so its depth below the rim is the profile exactly;
    // the pieces keep the heights of the levelled ground.
    int32_t column = 0, row = 0;
    FirstCell(m_Pieces.front()->m_Position, column, row);
    const int32_t lines = static_cast<int32_t>(m_Pieces.size()) - 1;
    for (int32_t t = 0; t < lines; ++t)
        for (int32_t a = 0; a <= 4; ++a)
            if (double* v = Vertex(column, row, a, -t))
                *v += HALF_PIPE_PROFILE[a];
    LayerApplyHeights(m_Layer, true);
}
