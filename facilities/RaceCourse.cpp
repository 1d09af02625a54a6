/*
 * Sizes the grid marking by the piece count plus two, and levels terrain only where there are both
 * terrain and pieces.
 */
#include "facilities/RaceCourse.h"

#include "world/LayerQueries.h"

void CRaceCourse::MarkCells()
{
    const int32_t pieces = static_cast<int32_t>(m_Pieces.size());
    MarkGrid(-1, pieces + 2, pieces + 2, -1, 4, 4, 30, this);
}

void CRaceCourse::ShapeTerrain()
{
    if (!LayerHasTerrain(m_Layer) || m_Pieces.empty())
        return;
    LevelPipeBlocks();
    LayerApplyHeights(m_Layer, true);
}
