// The logic layer's services around lifts: the nearest lift of every run marker and jump, the lights of the cells,
// the book value of a lift and its part of the rating.
#include "world/SkiLogicLayer.h"

#include "core/DebugPrintf.h"
#include "core/ScratchVector.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "scene/Light.h"
#include "terrain/QuadBucket.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>

namespace {

// A marker or jump looks for lifts whose exit point lies within 1,000 units and no more than 20 units below it.
constexpr float NEAREST_LIFT_START_SQUARED = 1000000.0f;
constexpr float NEAREST_LIFT_MAX_RISE = 20.0f;
// A light without a box of its own reaches this far.
constexpr float DEFAULT_LIGHT_REACH = 60.0f;
// A light enters the cells its box meets and those within this margin of it.
constexpr float LIGHT_CELL_MARGIN = 20.0f;
// The rating group of the lifts.
constexpr int32_t RATING_GROUP_LIFT = 0;

void PlacedLifts(const CSkiLogicLayer& layer, std::vector<CLift*>& lifts)
{
    lifts.clear();
    for (const auto& [id, element] : layer.GetPlacedElements())
        if (element->GetClassId() == CLASS_ID_LIFT && !element->IsRemoved())
            if (auto* lift = dynamic_cast<CLift*>(element))
                lifts.push_back(lift);
    // The registry is a hash map: in id order, so the same resort always links the same lifts.
    std::sort(lifts.begin(), lifts.end(),
              [](const CLift* a, const CLift* b) { return a->GetElementId() < b->GetElementId(); });
}

CLift* NearestLift(const std::vector<CLift*>& lifts, const TVector3& point)
{
    CLift* best = nullptr;
    float bestDistance = NEAREST_LIFT_START_SQUARED;
    for (CLift* lift : lifts) {
        const TVector3& exit = lift->m_ExitPoint;
        const float dx = point.x - exit.x, dy = point.y - exit.y, dz = point.z - exit.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < bestDistance && point.z - exit.z < NEAREST_LIFT_MAX_RISE) {
            bestDistance = d;
            best = lift;
        }
    }
    return best;
}

} // namespace

CSkiLogicLayer::TFeedingLiftHooks& CSkiLogicLayer::FeedingLiftHooks()
{
    static TFeedingLiftHooks hooks;
    return hooks;
}

void CSkiLogicLayer::AssignNearestLifts()
{
    std::vector<CLift*> lifts;
    PlacedLifts(*this, lifts);
    const TFeedingLiftHooks& hooks = FeedingLiftHooks();
    for (const auto& [id, element] : GetPlacedElements()) {
        if (element->IsRemoved())
            continue;
        if (element->GetClassId() == CLASS_ID_RUN_MARKER) {
            if (auto* marker = dynamic_cast<CRunMarker*>(element)) {
                marker->m_FeedingLift = NearestLift(lifts, marker->m_Position);
                marker->m_FeedingLiftId = marker->m_FeedingLift ? marker->m_FeedingLift->GetElementId() : 0;
            }
        } else if (element->GetClassId() == CLASS_ID_JUMP && hooks.joinPoint && hooks.setFeedingLift) {
            TVector3 join;
            if (hooks.joinPoint(element, join))
                hooks.setFeedingLift(element, NearestLift(lifts, join));
        }
    }
}

void CSkiLogicLayer::AddLightToCells(CLight* light)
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

void CSkiLogicLayer::RemoveLightFromCells(CLight* light)
{
    if (!light)
        return;
    // A light may have moved since it entered: every cell lets go of it.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.RemoveLight(light);
}

float CSkiLogicLayer::GetBookValue(CCorvaneElement* element) const
{
    if (element && element->GetClassId() == CLASS_ID_LIFT)
        if (const auto* lift = dynamic_cast<const CLift*>(element))
            return lift->m_Stats.m_Value;
    return 0.0f;
}

void GatherLiftRatingInput(const CSkiLogicLayer& layer, TRatingInput& input)
{
    // Every tick: the list is borrowed, so the rating allocates nothing.
    TScratchVector<CLift*> lifts;
    PlacedLifts(layer, *lifts);
    for (const CLift* lift : *lifts) {
        ++input.groupCount[RATING_GROUP_LIFT];
        if (lift->m_Definition)
            input.groupPoints[RATING_GROUP_LIFT] += lift->m_Definition->m_RatingPoints;
        input.liftSeats += std::floor(static_cast<float>(lift->m_Chairs.size()) *
                                      static_cast<float>(std::max(lift->m_Capacity, 0)) * 0.5f);
    }
}
