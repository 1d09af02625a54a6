// The guests' own part of their door to the facilities: the jump hook, and the route and path seams (the facility
// look-ups are the facilities' part, in facilities/FacilityHooks.cpp).
#include "people/GuestFacilities.h"

#include "people/Skier.h"
#include "world/SkiLogicLayer.h"

bool GetGuestJump(CCorvaneElement* element, TGuestJump& out)
{
    const TGuestFacilityHooks& hooks = GetGuestFacilityHooks();
    return element && element->GetClassId() == CLASS_ID_JUMP && hooks.jump && hooks.jump(element, out);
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
