// The avalanche-prone cells of the terrain and the danger that builds up on them.
#pragma once

#include <cstdint>
#include <vector>

class CQuadBucket;
class CTerrainVertex;
class CSkiLogicLayer;

constexpr float PRONE_NORMAL_Z = 0.75f;
constexpr float PRONE_MAX_FALL = 0.05f;
constexpr float DANGER_PER_TICK = 0.000055f;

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
    void AddDanger(CSkiLogicLayer* layer, float dt);
    float DangerShare() const;
    // Releasing and sliding an avalanche belong to the avalanche itself; the tick's debug key asks here.
    void TryRelease(float factor) {}
    void Clear() { m_ProneCells.clear(); }

    std::vector<CQuadBucket*> m_ProneCells;
};
