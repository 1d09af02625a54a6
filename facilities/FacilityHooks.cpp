// The facilities' answers to the guests' and the layer's seams.
#include "facilities/FacilityHooks.h"

#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/GuestStates.h"
#include "people/Skier.h"
#include "people/SkierAquireObjectPath.h"
#include "world/SkiLogicLayer.h"

namespace {

CJump* AsJump(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_JUMP ? dynamic_cast<CJump*>(element) : nullptr;
}

bool StructureProvisions(CSkiLogicLayer* layer, CCorvaneElement* element, TProvisions& out)
{
    auto* structure =
        element && element->GetClassId() == CLASS_ID_STRUCTURE ? dynamic_cast<CStructure*>(element) : nullptr;
    if (!structure)
        return false;
    const TStructureDefinition& d = structure->m_Definition;
    out.rest = d.m_TickRates[RATE_REST];
    out.warmth = d.m_TickRates[RATE_WARMTH];
    out.entertainment = d.m_TickRates[RATE_ENTERTAINMENT];
    out.bathroom = d.m_TickRates[RATE_BATHROOM];
    out.food = d.m_TickRates[RATE_FOOD];
    out.cash = d.m_TickRates[RATE_CASH];
    out.health = d.m_TickRates[RATE_HEALTH];
    out.costPerTick = d.m_RecurringChargePerTick;
    out.lodging = d.m_Type == STRUCTURE_LODGING;
    return true;
}

// The lift kinds guests tell apart: a rope tow, a gondola, and a chair lift for anything else.
int32_t GuestLiftKind(CCorvaneElement* element)
{
    auto* lift = element && element->GetClassId() == CLASS_ID_LIFT ? dynamic_cast<CLift*>(element) : nullptr;
    if (!lift)
        return GUEST_LIFT_NONE;
    switch (lift->m_Kind) {
    case LIFT_KIND_ROPE_TOW: return GUEST_LIFT_ROPE_TOW;
    case LIFT_KIND_GONDOLA: return GUEST_LIFT_GONDOLA;
    default: return GUEST_LIFT_CHAIR;
    }
}

bool GuestJump(CCorvaneElement* element, TGuestJump& out)
{
    CJump* jump = AsJump(element);
    if (!jump)
        return false;
    out.line = &jump->m_Line;
    out.approach = nullptr;
    out.course = &jump->m_RunPath;
    out.exit = jump->m_ExitPoint;
    out.kind = jump->m_Kind;
    out.closed = jump->m_Stats.m_Closed != 0;
    out.broken = jump->m_Stats.m_Broken != 0;
    return true;
}

} // namespace

void InstallFacilityHooks()
{
    TGuestFacilityHooks& guests = GetGuestFacilityHooks();
    guests.provisions = &StructureProvisions;
    guests.liftKind = &GuestLiftKind;
    guests.jump = &GuestJump;
    // Every guest in the resort pays the entrance's recurring charge per tick as admission income.
    guests.entranceCostPerTick = [](CSkiLogicLayer* layer) {
        CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
        auto* structure =
            entrance && entrance->GetClassId() == CLASS_ID_STRUCTURE ? dynamic_cast<CStructure*>(entrance) : nullptr;
        return structure ? structure->m_Definition.m_RecurringChargePerTick : 0.0f;
    };

    TRouteJumpHooks& route = GetRouteJumpHooks();
    route.line = [](CCorvaneElement* element) -> CSkierLine* {
        CJump* jump = AsJump(element);
        return jump ? &jump->m_Line : nullptr;
    };
    route.stats = [](CCorvaneElement* element) -> CBaseStructureStats* {
        CJump* jump = AsJump(element);
        return jump ? &jump->m_Stats : nullptr;
    };
    route.endPoint = [](CCorvaneElement* element, TVector3& out) {
        CJump* jump = AsJump(element);
        if (!jump)
            return false;
        out = jump->m_ExitPoint;
        return true;
    };
    route.feedingLift = [](CCorvaneElement* element) -> CCorvaneElement* {
        CJump* jump = AsJump(element);
        return jump ? jump->m_FeedingLift : nullptr;
    };

    // A selected guest's route outlines the run markers on it.
    SetRouteIndexSource([](const CSkier* guest, const CCorvaneElement* marker) {
        return guest ? guest->m_Route.IndexOf(guest->m_Layer, marker) : -1;
    });

    CSkiLogicLayer::TFeedingLiftHooks& feeding = CSkiLogicLayer::FeedingLiftHooks();
    feeding.joinPoint = [](CCorvaneElement* element, TVector3& point) {
        CJump* jump = AsJump(element);
        if (!jump)
            return false;
        point = jump->m_Line.GetFirstPoint();
        return true;
    };
    feeding.setFeedingLift = [](CCorvaneElement* element, CLift* lift) {
        if (CJump* jump = AsJump(element)) {
            jump->m_FeedingLift = lift;
            jump->m_FeedingLiftId = lift ? lift->GetElementId() : 0;
        }
    };
}
