// The guests' own part of their door to the facilities: the jump hook, and the route and path seams (the facility
// look-ups are the facilities' part, in facilities/FacilityHooks.cpp).
#include "people/GuestFacilities.h"

#include "people/SkiInstructor.h"
#include "people/Skier.h"
#include "world/ResortModel.h"

bool GetGuestJump(CCorvaneElement* element, TGuestJump& out)
{
    const TGuestFacilityHooks& hooks = GetGuestFacilityHooks();
    return element && element->GetClassId() == CLASS_ID_JUMP && hooks.jump && hooks.jump(element, out);
}

bool SearchGuestRoute(CResortModel* layer, CSkier& guest, int32_t targetId)
{
    if (!layer || !layer->FindAny(targetId))
        return false;
    guest.m_Layer = layer;
    return guest.m_Route.Search(&guest, targetId) && !guest.m_Route.m_Route.empty();
}

void PlanGuestPath(CResortModel* layer, CSkier& guest, int32_t targetId)
{
    guest.m_Path.Clear();
    // Planning may fail (a wall of buildings): the guest then heads straight for its target point.
    guest.m_Path.PlanPathTo(layer, &guest, targetId, false);
}

int32_t FindClassInstructor(CResortModel* layer, int32_t schoolId)
{
    if (!layer || schoolId <= 0)
        return -1;
    int32_t best = -1;
    size_t bestStudents = 0;
    for (const auto& [id, member] : layer->GetStaff()) {
        const auto* instructor = dynamic_cast<const CSkiInstructor*>(member);
        if (!instructor || instructor->IsRemoved() || instructor->m_HomeId != schoolId ||
            instructor->m_StateMachine.m_State == STAFF_STATE_LEAVING || instructor->IsClassCancelled())
            continue;
        const CSkier* companion = instructor->GetCompanion(layer);
        const size_t students = instructor->m_Students.size();
        if (!companion || companion->m_StateMachine.m_TopState != TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS ||
            students >= static_cast<size_t>(MAX_CLASS_STUDENTS))
            continue;
        // The fullest class that has room, so classes fill and start rather than all waiting half empty.
        if (best == -1 || students > bestStudents) {
            best = instructor->GetElementId();
            bestStudents = students;
        }
    }
    return best;
}
