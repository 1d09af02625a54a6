// The play layer.
#include "world/CorvaneLayer.h"

#include "world/ResortStats.h"

// A refused height grid returns false before terrain, marks or quad tree are built, but free
// editing is already off and settings loaded.
bool CCorvaneLayer::StartNewResort(int32_t size, const std::vector<double>& heights)
{
    m_FreeEditing = false;
    m_Stats->LoadLevelSettings();
    if (!SetHeightGrid(size, size, heights))
        return false;
    BuildTerrain(false);
    RebuildCellMarks();
    BuildQuadTree();
    m_ShowGrid = false;
    SetMode(MODE_DEFAULT);
    return true;
}
