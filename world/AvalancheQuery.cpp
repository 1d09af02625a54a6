/*
 * Answers questions about avalanche danger and lowers or resets it by shelling. The lists and
 * shares come from the manager's prone cells, while the lookup of a single cell and the shelling
 * work directly on the layer's grid, prone or not. Results are copied out as plain values, so
 * callers hold no pointers to cells.
 */
#include "world/AvalancheQuery.h"

#include "terrain/QuadBucket.h"
#include "world/AvalancheManager.h"
#include "world/ResortModel.h"

std::vector<TProneCell> ListProneCells(const CResortModel& layer)
{
    std::vector<TProneCell> cells;
    if (const CAvalancheManager* manager = layer.GetAvalancheManager()) {
        cells.reserve(manager->m_ProneCells.size());
        for (const CQuadBucket* cell : manager->m_ProneCells)
            cells.push_back({cell->m_Column, cell->m_Row, cell->m_AvalancheDanger});
    }
    return cells;
}

// On false, out keeps its previous content.
bool FindMostDangerousProneCell(const CResortModel& layer, TProneCell& out)
{
    const CAvalancheManager* manager = layer.GetAvalancheManager();
    if (!manager)
        return false;
    const CQuadBucket* best = nullptr;
    for (const CQuadBucket* cell : manager->m_ProneCells)
        if (cell->m_AvalancheDanger > (best ? best->m_AvalancheDanger : 0.0f))
            best = cell;
    if (!best)
        return false;
    out = {best->m_Column, best->m_Row, best->m_AvalancheDanger};
    return true;
}

float GetSlideDanger(const CResortModel& layer, int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= layer.GetColumns() || row >= layer.GetRows())
        return 0.0f;
    // Cells are stored row by row: column 3 of row 2 in a grid 100 wide is index 203.
    return layer
        .Cells()[static_cast<size_t>(row) * static_cast<size_t>(layer.GetColumns()) + static_cast<size_t>(column)]
        .m_AvalancheDanger;
}

float GetDangerShare(const CResortModel& layer)
{
    const CAvalancheManager* manager = layer.GetAvalancheManager();
    return manager ? manager->DangerShare() : 0.0f;
}

void ShellProneSlope(CResortModel& layer, int32_t column, int32_t row)
{
    const int32_t columns = layer.GetColumns();
    const int32_t rows = layer.GetRows();
    for (int32_t dy = -SHELLING_REACH; dy <= SHELLING_REACH; ++dy)
        for (int32_t dx = -SHELLING_REACH; dx <= SHELLING_REACH; ++dx) {
            // Widened so that adding the offset cannot overflow for a column or row near the
            // int32_t limits.
            const int64_t c = static_cast<int64_t>(column) + dx;
            const int64_t r = static_cast<int64_t>(row) + dy;
            if (c < 0 || r < 0 || c >= columns || r >= rows)
                continue;
            // Overwrites rather than reduces: three cells straight out becomes 0.09 and a corner
            // 0.18, even where the danger was lower before.
            layer.Cells()[static_cast<size_t>(r * columns + c)].m_AvalancheDanger =
                static_cast<float>(dx * dx + dy * dy) * SHELLING_DANGER_STEP;
        }
}

bool IsAvalancheSliding(const CResortModel& layer)
{
    const CAvalancheManager* manager = layer.GetAvalancheManager();
    return manager && manager->IsSliding();
}

// Both limits are exclusive, so a share of exactly 0.66f is still "Medium".
const char* AvalancheDangerLabel(float share)
{
    if (share > 0.66f)
        return "High";
    return share > 0.33f ? "Medium" : "Low";
}
