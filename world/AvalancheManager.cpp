// Avalanche-prone cells and their danger.
#include "world/AvalancheManager.h"

#include "core/Random.h"
#include "core/WorldGrid.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

int32_t CAvalancheManager::FindProneCells(CQuadBucket* cells, int32_t columns, int32_t rows, CTerrainVertex* vertices,
                                          int32_t vertexColumns, int32_t vertexRows)
{
    m_ProneCells.clear();
    if (!cells || columns <= 0 || rows <= 0)
        return 0;
    FindProneRows(cells, columns, rows, vertices, 0, rows);
    return static_cast<int32_t>(m_ProneCells.size());
}

void CAvalancheManager::FindProneRows(CQuadBucket* cells, int32_t columns, int32_t rows, const CTerrainVertex* vertices,
                                      int32_t firstRow, int32_t endRow)
{
    if (!cells || columns <= 0 || rows <= 0)
        return;
    // Clamped before the conversion: heights that are not numbers (a damaged saved game) give normals that are
    // not numbers either, and their steps must still land on a cell.
    auto index = [](float v, int32_t count) -> int32_t {
        const float f = (v - GRID_ORIGIN) * 0.1f;
        if (!(f > 0.0f))
            return 0;
        return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(f);
    };
    auto cellAt = [&](float x, float y) -> CQuadBucket& { return cells[index(y, rows) * columns + index(x, columns)]; };
    // A scan of many rows reads every cell's flag line from memory, and the cells' stride defeats the hardware
    // prefetch: their lines are asked for ahead (past the array's end the prefetch is dropped unharmed). A single
    // row was just written by the caller and is in cache. Two builds of the loop, so that neither tests the choice.
    constexpr int32_t PREFETCH_CELLS = 16;
    auto scan = [&](auto prefetch) {
        for (int32_t r = std::max(firstRow, 0); r < std::min(endRow, rows); ++r) {
            for (int32_t k = 0; k < columns; ++k) {
                CQuadBucket& cell = cells[r * columns + k];
                if constexpr (decltype(prefetch)::value)
                    __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(&cell.m_Flags) +
                                                                     PREFETCH_CELLS * sizeof(CQuadBucket)));
                if (cell.m_Flags & CF_TREES)
                    continue;
                if (!(cell.m_LowerNormal.z < PRONE_NORMAL_Z && cell.m_UpperNormal.z < PRONE_NORMAL_Z))
                    continue;
                const TVector3 n = (cell.m_LowerNormal + cell.m_UpperNormal) * 0.5f;
                if (n.x > PRONE_MAX_FALL || n.y > PRONE_MAX_FALL)
                    continue;
                const int32_t steps = n.z < 0.4875f ? 1 : n.z < 0.6375f ? 2 : 3;
                float px = static_cast<float>(k) * 10.0f + 1005.0f;
                float py = static_cast<float>(r) * 10.0f + 1005.0f;
                bool prone = true;
                for (int32_t s = 0; s < steps && prone; ++s) {
                    px += n.x * 10.0f;
                    py += n.y * 10.0f;
                    const CQuadBucket& next = cellAt(px, py);
                    TVector3 normal;
                    next.GetNormalAtPoint(vertices, px, py, &normal, false);
                    prone = !(next.m_Flags & CF_TREES) && normal.z <= PRONE_NORMAL_Z;
                }
                if (prone)
                    m_ProneCells.push_back(&cell);
            }
        }
    };
    if (endRow - firstRow > 1)
        scan(std::true_type{});
    else
        scan(std::false_type{});
}

void CAvalancheManager::AddDanger(CResortModel* layer, float dt)
{
    for (CQuadBucket* cell : m_ProneCells)
        cell->m_AvalancheDanger += DANGER_PER_TICK;
    if (m_Avalanche.m_Active && layer)
        m_Avalanche.Update(*layer, dt);
}

bool CAvalancheManager::TryRelease(CResortModel& layer, float factor)
{
    if (m_Avalanche.m_Active || m_ProneCells.empty())
        return false;
    const size_t n = m_ProneCells.size();
    const size_t start = static_cast<size_t>(GameRand()) % n;
    size_t candidate = 0;
    float danger = 0.0f;
    for (size_t i = 1; i <= n; ++i) {
        const size_t index = (start + i) % n;
        if (m_ProneCells[index]->m_AvalancheDanger > danger) {
            candidate = index;
            danger = m_ProneCells[index]->m_AvalancheDanger;
        }
    }
    const float r = static_cast<float>(GameRand()) / 32767.0f;
    if (!(factor * danger > r) && !(factor >= FORCED_RELEASE))
        return false;
    CQuadBucket& cell = *m_ProneCells[candidate];
    m_Avalanche.Start(layer, cell);
    cell.m_AvalancheDanger = 0.0f;
    return true;
}

float CAvalancheManager::DangerShare() const
{
    if (m_ProneCells.empty())
        return 0.0f;
    const auto dangerous = std::count_if(m_ProneCells.begin(), m_ProneCells.end(),
                                         [](const CQuadBucket* c) { return c->m_AvalancheDanger > 1.0f; });
    return static_cast<float>(dangerous) / static_cast<float>(m_ProneCells.size());
}
