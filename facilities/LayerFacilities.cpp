// The facilities' answers to the resort model (world/LayerFacilities.h): the nearest lift of every run marker and
// jump, a lift's book value and rating, the entrance, power and the definitions of a world.
#include "world/LayerFacilities.h"

#include "core/ScratchVector.h"
#include "facilities/JumpDefinition.h"
#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>

namespace {

// A marker or jump looks for lifts whose exit point lies within 1,000 units and no more than 20 units below it.
constexpr float NEAREST_LIFT_START_SQUARED = 1000000.0f;
constexpr float NEAREST_LIFT_MAX_RISE = 20.0f;
// The rating group of the lifts.
constexpr int32_t RATING_GROUP_LIFT = 0;

void PlacedLifts(const CResortModel& layer, std::vector<CLift*>& lifts)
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

void ClearFacilityDefinitions()
{
    ClearLiftDefinitions();
    ClearStructureDefinitions();
    ClearRunMarkerDefinitions();
    ClearJumpDefinitions();
}

CCorvaneElement* CreateEntranceFacility(CResortModel& layer, int32_t key, float& price)
{
    CStructure* structure = CreateEntranceStructure(layer, key);
    if (structure)
        price = structure->m_Price;
    return structure;
}

void SetEntranceFacilityPrice(CCorvaneElement* entrance, float price)
{
    if (auto* structure = dynamic_cast<CStructure*>(entrance))
        structure->SetItemPrice(price);
}

void SetFacilityPowered(CCorvaneElement* element)
{
    if (auto* structure = dynamic_cast<CStructure*>(element))
        structure->m_Powered = true;
}

void AssignFeedingLifts(CResortModel& layer)
{
    std::vector<CLift*> lifts;
    PlacedLifts(layer, lifts);
    const CResortModel::TFeedingLiftHooks& hooks = CResortModel::FeedingLiftHooks();
    for (const auto& [id, element] : layer.GetPlacedElements()) {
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

float FacilityBookValue(const CCorvaneElement* element)
{
    if (element && element->GetClassId() == CLASS_ID_LIFT)
        if (const auto* lift = dynamic_cast<const CLift*>(element))
            return lift->m_Stats.m_Value;
    return 0.0f;
}

void GatherLiftRatingInput(const CResortModel& layer, TRatingInput& input)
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
