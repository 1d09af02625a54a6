// The random mountain and forest of the map editor: a new height field over the layer's grid size, the terrain
// rebuilt from it, then trees by slope, altitude and density.
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "world/SkiLogicLayer.h"

#include "core/Random.h"
#include "terrain/RandomHeightField.h"
#include "world/SkiWorld.h"

#include <algorithm>

bool CSkiLogicLayer::GenerateRandomMap(int32_t curve, double roughness, const double* controlHeights, bool flatCorner)
{
    // The map is square; its size is the grid's now.
    const int32_t n = m_Terrain.m_Columns;
    if (!controlHeights || n < 1 || m_Terrain.m_Rows != n)
        return false;
    CRandomHeightField field(n);
    field.PlaceControlHeights(controlHeights, m_Play.m_ViewDirection);
    GameSeedRand(GetSimulationClockMs());
    if (flatCorner)
        field.FlattenEntranceCorner();
    field.Generate(curve, roughness);

    // Every pointer into the old cells goes with them: the editor starts over from an empty map.
    DeleteAllElements();
    m_Terrain.m_SelQuads.clear();
    m_Play.m_View.m_SelectionState = 0;
    if (!SetHeightGrid(n + 1, n + 1, field.Heights()))
        return false;
    // No tree map: the forest comes from GenerateRandomTrees.
    BuildTerrain(false);
    BuildQuadTree();
    // The view stays over the same ground point, at the middle zoom.
    if (m_World) {
        m_World->m_ZoomIndex = 2;
        m_World->RefreshCamera();
    }
    if (LevelScreens().redrawMinimap)
        LevelScreens().redrawMinimap(*this);
    if (InputOf(m_World).IsKeyDown('S')) {
        m_Terrain.m_SelQuads.resize(m_Terrain.m_Cells.size());
        for (size_t i = 0; i < m_Terrain.m_Cells.size(); ++i)
            m_Terrain.m_SelQuads[i] = static_cast<int32_t>(i);
        SmoothTerrain(false);
        ClearSelection();
    }
    return true;
}

void CSkiLogicLayer::SubdivideHeights(const THeightPoint& p0, const THeightPoint& p1, const THeightPoint& p2,
                                      int32_t curve, double roughness)
{
    const int32_t n = m_Terrain.m_Columns;
    if (n < 1 || m_Terrain.m_Rows != n ||
        m_Terrain.m_Heights.size() != static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1))
        return;
    CRandomHeightField field(n);
    for (int32_t c = 0; c <= n; ++c)
        for (int32_t r = 0; r <= n; ++r)
            field.At(c, r) = Height(c, r);
    field.Subdivide(p0, p1, p2, curve, roughness);
    m_Terrain.m_Heights = field.Heights();
}

int32_t CSkiLogicLayer::GenerateRandomTrees(double density, int32_t treeLine, bool keepCornerClear)
{
    if (m_Terrain.m_Cells.empty())
        return 0;
    GameSeedRand(GetSimulationClockMs());
    const CTerrainVertex* vertices = m_Terrain.m_Vertices.data();
    const size_t count = m_Terrain.m_Cells.size();
    for (size_t i = 0; i < count; ++i) {
        CQuadBucket& cell = m_Terrain.m_Cells[i];
        cell.RemoveTrees();
        const TVector3& corner = cell.GetCornerVertex(0).m_Position;
        TVector3 normal(0.0f, 0.0f, 1.0f);
        cell.GetNormalAtPoint(vertices, corner.x, corner.y, &normal, false);
        const double h = Height(cell.m_Column, cell.m_Row);
        // A tree line of 0 or below leaves the whole map above it.
        double u = treeLine > 0 ? (treeLine - h) / treeLine : 0.0;
        if (!(u > 0.0))
            u = 0.0;
        const double r = GameRand() * (1.0 / GAME_RAND_MAX);
        if (normal.z * u * density > r && !(keepCornerClear && cell.IsInFirstQuarter()))
            cell.SetFlags(CF_TREES);
    }
    int32_t planted = 0;
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        if (cell.HasFlags(CF_TREES) && cell.PlantRandomTree())
            ++planted;
    // A tree changes the cover of the cells up to two away; with every cell touched that is all of them.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        RefreshTreeCover(cell);
    if (LevelScreens().redrawMinimap)
        LevelScreens().redrawMinimap(*this);
    return planted;
}
