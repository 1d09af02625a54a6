// The resort model's services around lifts: the nearest lift of every run marker and jump and the book value of a
// lift (both answered by the facilities), and the lights of the cells.
#include "world/ResortModel.h"

#include "core/DebugPrintf.h"
#include "scene/Light.h"
#include "terrain/QuadBucket.h"
#include "world/LayerFacilities.h"

#include <algorithm>
#include <cmath>

namespace {

// A light without a box of its own reaches this far.
constexpr float DEFAULT_LIGHT_REACH = 60.0f;
// A light enters the cells its box meets and those within this margin of it.
constexpr float LIGHT_CELL_MARGIN = 20.0f;
} // namespace

CResortModel::TFeedingLiftHooks& CResortModel::FeedingLiftHooks()
{
    static TFeedingLiftHooks hooks;
    return hooks;
}

void CResortModel::AssignNearestLifts() { AssignFeedingLifts(*this); }

void CResortModel::AddLightToCells(CLight* light)
{
    if (!light || !HasTerrain())
        return;
    TBox box = light->m_Box;
    const TVector3& at = light->m_Frame.m_Position;
    const auto finite = [](const TBox& b) {
        return std::isfinite(b.min.x) && std::isfinite(b.max.x) && std::isfinite(b.min.y) && std::isfinite(b.max.y);
    };
    // A broken light (a box or place that is not a number or infinite) reaches no cell: its extent cannot be
    // turned into cell indices.
    if (!finite(box) || !std::isfinite(at.x) || !std::isfinite(at.y)) {
        DebugPrintf("AddLightToCells: light with a non-finite box or position left out\n");
        return;
    }
    // A light without an extent of its own lights the cells around it.
    if (!(box.max.x > box.min.x) || !(box.max.y > box.min.y))
        box = TBox(at - TVector3(DEFAULT_LIGHT_REACH, DEFAULT_LIGHT_REACH, DEFAULT_LIGHT_REACH),
                   at + TVector3(DEFAULT_LIGHT_REACH, DEFAULT_LIGHT_REACH, DEFAULT_LIGHT_REACH));
    auto cellOf = [this](float v, int32_t count) {
        const float c = std::floor((v - GRID_ORIGIN) / CELL_SIZE);
        return static_cast<int32_t>(std::clamp(c, 0.0f, static_cast<float>(count - 1)));
    };
    // Every cell the box meets, grown by a margin on each side, visited a cell size at a time.
    const float x0 = box.min.x - LIGHT_CELL_MARGIN, x1 = box.max.x + CELL_SIZE + LIGHT_CELL_MARGIN;
    const float y0 = box.min.y - LIGHT_CELL_MARGIN, y1 = box.max.y + CELL_SIZE + LIGHT_CELL_MARGIN;
    // The last point visited lies below the end: a whole number of cell sizes past the start.
    const auto last = [](float from, float to) {
        return from + (std::ceil((to - from) / CELL_SIZE) - 1.0f) * CELL_SIZE;
    };
    const int32_t c0 = cellOf(x0, GetColumns()), c1 = cellOf(last(x0, x1), GetColumns());
    const int32_t r0 = cellOf(y0, GetRows()), r1 = cellOf(last(y0, y1), GetRows());
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r)
            if (CQuadBucket* cell = GetCellChecked(c, r))
                cell->AddLight(light);
}

void CResortModel::RemoveLightFromCells(CLight* light)
{
    if (!light)
        return;
    // A light may have moved since it entered: every cell lets go of it.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.RemoveLight(light);
}

float CResortModel::GetBookValue(CCorvaneElement* element) const { return FacilityBookValue(element); }
