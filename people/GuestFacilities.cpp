// The guest's view of the facilities: typed look-ups, usability, lines and the route and path seams.
#include "people/GuestFacilities.h"

#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "world/SkiLogicLayer.h"

#include <algorithm>
#include <cmath>

CStructure* AsStructure(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_STRUCTURE ? dynamic_cast<CStructure*>(element) : nullptr;
}

CLift* AsLift(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_LIFT ? dynamic_cast<CLift*>(element) : nullptr;
}

bool GetGuestJump(CCorvaneElement* element, TGuestJump& out)
{
    const TGuestFacilityHooks& hooks = GetGuestFacilityHooks();
    return element && element->GetClassId() == CLASS_ID_JUMP && hooks.jump && hooks.jump(element, out);
}

CSkierLine* GetGuestLine(CCorvaneElement* element)
{
    if (CStructure* s = AsStructure(element))
        return &s->m_Line;
    if (CLift* lift = AsLift(element))
        return &lift->m_Line;
    TGuestJump jump;
    return GetGuestJump(element, jump) ? jump.line : nullptr;
}

bool IsFacilityUsable(CCorvaneElement* element)
{
    if (!element || element->IsRemoved())
        return false;
    if (CStructure* s = AsStructure(element))
        return s->IsCommitted() && s->m_Stats.IsWorking();
    if (CLift* lift = AsLift(element))
        return lift->m_Stage == LIFT_STAGE_BUILT && lift->m_Stats.IsWorking();
    TGuestJump jump;
    if (GetGuestJump(element, jump))
        return !jump.closed && !jump.broken;
    return false;
}

CLift* FeedingLiftOf(CSkiLogicLayer* layer, CRunMarker& marker)
{
    if (marker.m_FeedingLift)
        return marker.m_FeedingLift;
    return layer && marker.m_FeedingLiftId != 0 ? AsLift(layer->FindElement(marker.m_FeedingLiftId)) : nullptr;
}

float LiftWaitPerGuest(const CLift& lift)
{
    const TLiftDefinition* d = lift.m_Definition;
    if (!d || !(d->m_SecondsBetweenChairs > 0.0f) || d->m_Capacity <= 0)
        return 100.0f;
    return std::max(6.0f, 4.0f * d->m_SecondsBetweenChairs / static_cast<float>(d->m_Capacity));
}

bool SearchGuestRoute(CSkiLogicLayer* layer, CSkier& guest, int32_t targetId)
{
    if (!layer || !layer->FindAny(targetId))
        return false;
    guest.m_Layer = layer;
    return guest.m_Route.Search(&guest, targetId) && !guest.m_Route.m_Route.empty();
}

void PlanGuestPath(CSkiLogicLayer* layer, CSkier& guest, int32_t targetId)
{
    guest.m_Path.Clear();
    // Planning may fail (a wall of buildings): the guest then heads straight for its target point.
    guest.m_Path.PlanPathTo(layer, &guest, targetId, false);
}

int32_t FindClassInstructor(CSkiLogicLayer* layer, int32_t schoolId) { return -1; }
