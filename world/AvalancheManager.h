// The avalanche-prone cells of the terrain and the danger that builds up on them.
#pragma once

#include "world/Avalanche.h"

#include <cstdint>
#include <vector>

class CQuadBucket;
class CTerrainVertex;
class CResortModel;

constexpr float PRONE_NORMAL_Z = 0.75f;
constexpr float PRONE_MAX_FALL = 0.05f;
constexpr float DANGER_PER_TICK = 0.000055f;
constexpr float FORCED_RELEASE = 100.0f;

class CAvalancheManager
{
public:
    // Rebuilds the prone list, row by row: steep treeless cells falling towards lower x and y whose run-out
    // stays on steep treeless ground. Returns the number of prone cells.
    int32_t FindProneCells(CQuadBucket* cells, int32_t columns, int32_t rows, CTerrainVertex* vertices,
                           int32_t vertexColumns, int32_t vertexRows);
    // The same search for the cell rows firstRow up to endRow, adding to the list: a whole-grid refresh asks for
    // each row once the geometry three rows on either side is final (a run-out moves at most a cell per step).
    void FindProneRows(CQuadBucket* cells, int32_t columns, int32_t rows, const CTerrainVertex* vertices,
                       int32_t firstRow, int32_t endRow);
    // Every prone cell grows more dangerous; a released avalanche slides on.
    void AddDanger(CResortModel* layer, float dt);
    float DangerShare() const;
    // The most dangerous prone cell (ties go to the first after a random start) slides with the chance
    // factor x its danger; a factor of FORCED_RELEASE or more always releases. Nothing while one slides.
    // True when an avalanche was released.
    bool TryRelease(CResortModel& layer, float factor);
    bool IsSliding() const { return m_Avalanche.m_Active; }
    const CAvalanche& GetAvalanche() const { return m_Avalanche; }
    // The level ends or the terrain is replaced: no prone cells, the slide stopped.
    void Clear()
    {
        m_ProneCells.clear();
        m_Avalanche.Stop();
        m_Shelling = false;
    }

    std::vector<CQuadBucket*> m_ProneCells;
    CAvalanche m_Avalanche;
    // Avalanche control is shelling a slope: the overhead view is drawn afresh every frame, as while one slides.
    bool m_Shelling = false;
};
