/*
 * Decides under which group a facility is saved, creates the empty object a saved record is read
 * into, and afterwards turns the ids in that record into pointers. What it does not recognise is
 * passed along a chain to the next factory. ResolveReferences needs the staff, guests and lifts to
 * be in the layer already, since it finds them by id. InstallFacilityFactory puts this factory at
 * the head of the chain.
 */
#include "facilities/FacilityFactory.h"

#include "facilities/FacilityHooks.h"
#include "facilities/HalfPipe.h"
#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/RaceCourse.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <memory>

int32_t CFacilityElementFactory::GroupOf(const CCorvaneElement& element) const
{
    if (const auto* lift = dynamic_cast<const CLift*>(&element)) {
        switch (lift->m_Kind) {
        case LIFT_KIND_ROPE_TOW: return ELEMENT_GROUP_ROPE_TOWS;
        case LIFT_KIND_GONDOLA: return ELEMENT_GROUP_GONDOLAS;
        default: return ELEMENT_GROUP_CHAIR_LIFTS;
        }
    }
    if (dynamic_cast<const CStructure*>(&element))
        return ELEMENT_GROUP_STRUCTURES;
    if (const auto* jump = dynamic_cast<const CJump*>(&element)) {
        // The kind field, not the C++ class, picks the group here, while Create picks the class
        // from the group. The two switches must therefore stay in step, or a saved element comes
        // back as another class.
        switch (jump->m_Kind) {
        case JUMP_KIND_JUMP: return ELEMENT_GROUP_JUMPS;
        case JUMP_KIND_HALF_PIPE: return ELEMENT_GROUP_HALF_PIPES;
        case JUMP_KIND_RACE_COURSE: return ELEMENT_GROUP_RACE_COURSES;
        default: return ELEMENT_UNSAVEABLE;
        }
    }
    // The qualified call runs the base class version. Without the qualifier it would be a virtual
    // call back into this method and never end.
    return m_Next ? m_Next->GroupOf(element) : CElementFactory::GroupOf(element);
}

CCorvaneElement* CFacilityElementFactory::Create(int32_t group, CResortModel& layer) const
{
    switch (group) {
    case ELEMENT_GROUP_CHAIR_LIFTS: return CreateLiftOfKind(LIFT_KIND_CHAIR);
    case ELEMENT_GROUP_ROPE_TOWS: return CreateLiftOfKind(LIFT_KIND_ROPE_TOW);
    case ELEMENT_GROUP_GONDOLAS: return CreateLiftOfKind(LIFT_KIND_GONDOLA);
    case ELEMENT_GROUP_STRUCTURES: return new CStructure();
    case ELEMENT_GROUP_RUN_MARKERS: return new CRunMarker();
    case ELEMENT_GROUP_JUMPS: return new CJump();
    case ELEMENT_GROUP_HALF_PIPES: return new CHalfPipe();
    case ELEMENT_GROUP_RACE_COURSES: return new CRaceCourse();
    default: return m_Next ? m_Next->Create(group, layer) : nullptr;
    }
}

void CFacilityElementFactory::ResolveReferences(CCorvaneElement& element, CResortModel& layer) const
{
    if (auto* lift = dynamic_cast<CLift*>(&element)) {
        // Id 0 means that nobody is repairing, so no lookup is made.
        lift->m_Stats.m_Repairer = lift->m_Stats.m_RepairerId ? layer.FindStaff(lift->m_Stats.m_RepairerId) : nullptr;
        return;
    }
    if (auto* structure = dynamic_cast<CStructure*>(&element)) {
        auto& stats = structure->m_Stats;
        stats.m_Repairer = stats.m_RepairerId ? layer.FindStaff(stats.m_RepairerId) : nullptr;
        // Queued ids that name no guest (or a guest twice) are the file's mistake: those places are dropped.
        auto& queue = structure->m_Line.Queue();
        // The line is rebuilt in the saved order. Saved ids 7, 0, 9, 7 give a queue of guests 7
        // and 9 when both exist.
        queue.clear();
        for (int32_t id : structure->m_QueueIds) {
            CSkier* skier = id ? layer.FindSkier(id) : nullptr;
            if (skier && std::find(queue.begin(), queue.end(), skier) == queue.end())
                queue.push_back(skier);
        }
        // The ids are used up here. A second pass over the same element would clear the queue and
        // find nothing to refill it with.
        structure->m_QueueIds.clear();
        return;
    }
    if (auto* marker = dynamic_cast<CRunMarker*>(&element)) {
        marker->m_Stats.m_Repairer =
            marker->m_Stats.m_RepairerId ? layer.FindStaff(marker->m_Stats.m_RepairerId) : nullptr;
        // A feeding lift that is gone (or names no lift) leaves the marker unfed until the next reassignment.
        marker->m_FeedingLift =
            marker->m_FeedingLiftId ? dynamic_cast<CLift*>(layer.ID2Pointer(marker->m_FeedingLiftId)) : nullptr;
        return;
    }
    if (auto* jump = dynamic_cast<CJump*>(&element)) {
        jump->m_Stats.m_Repairer = jump->m_Stats.m_RepairerId ? layer.FindStaff(jump->m_Stats.m_RepairerId) : nullptr;
        jump->m_FeedingLift =
            jump->m_FeedingLiftId ? dynamic_cast<CLift*>(layer.ID2Pointer(jump->m_FeedingLiftId)) : nullptr;
        // Queued ids that name no guest (or a guest twice) are the file's mistake: those places are dropped.
        auto& queue = jump->m_Line.Queue();
        queue.clear();
        for (int32_t id : jump->m_QueueIds) {
            CSkier* skier = id ? layer.FindSkier(id) : nullptr;
            if (skier && std::find(queue.begin(), queue.end(), skier) == queue.end())
                queue.push_back(skier);
        }
        // As with structures, this makes the step a one-time one for each loaded record.
        jump->m_QueueIds.clear();
        return;
    }
    if (m_Next)
        m_Next->ResolveReferences(element, layer);
}

void InstallFacilityFactory()
{
    // The static pointer owns the factory for the rest of the program, because SetElementFactory
    // is handed a bare pointer.
    static std::unique_ptr<CFacilityElementFactory> factory;
    InstallFacilityHooks();
    if (factory)
        return;
    // The current factory must be fetched before the new one is installed; afterwards this call
    // would return the new factory and the chain would lead back to itself.
    const CElementFactory* current = &GetElementFactory();
    factory = std::make_unique<CFacilityElementFactory>(current);
    SetElementFactory(factory.get());
}
