// The facilities' side of the guests' door (people/GuestFacilities.h) and their answers to the guests' and the
// layer's hook tables.
#include "facilities/FacilityHooks.h"

#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestFacilities.h"
#include "people/GuestStates.h"
#include "world/ResortModel.h"

#include <algorithm>
#include <typeinfo>

namespace {

// The guests ask an element's facility class many times a tick. An element of one of the classes named is cast
// from its type record alone; any other goes through the full cast, which gives the same answer for every element.
template <class T, class... TKnown>
T* KnownCast(CCorvaneElement* element)
{
    if (!element)
        return nullptr;
    // typeid of the dereferenced pointer gives the object's real class, not CCorvaneElement.
    // Comparing addresses is enough, because a miss merely leads to the slower cast below.
    const std::type_info* type = &typeid(*element);
    // The static_cast is valid only because the classes listed are T itself or derived from it.
    // Listing an unrelated class would return a wrong pointer instead of null.
    if (((type == &typeid(TKnown)) || ...))
        return static_cast<T*>(element);
    return dynamic_cast<T*>(element);
}

// The derived lift classes are listed too, so they also take the short way. A new lift class works
// without being added, just more slowly.
CLift* LiftCast(CCorvaneElement* element) { return KnownCast<CLift, CLift, CGondola, CRopeTow>(element); }
CStructure* StructureCast(CCorvaneElement* element) { return KnownCast<CStructure, CStructure>(element); }
CRunMarker* RunMarkerCast(CCorvaneElement* element) { return KnownCast<CRunMarker, CRunMarker>(element); }
CJump* JumpCast(CCorvaneElement* element) { return KnownCast<CJump, CJump>(element); }

CJump* AsJump(CCorvaneElement* element)
{
    // The class id is compared first, so that elements of other kinds are turned away without a
    // cast.
    return element && element->GetClassId() == CLASS_ID_JUMP ? JumpCast(element) : nullptr;
}

// The statistics of a structure, lift, run marker or jump; null for anything else.
CBaseStructureStats* GetElementStats(CCorvaneElement* element)
{
    if (!element)
        return nullptr;
    // The class id selects which cast to try and the cast confirms it. If the two disagree the
    // result is null, not a pointer of the wrong type.
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE:
        if (auto* structure = StructureCast(element))
            return &structure->m_Stats;
        return nullptr;
    case CLASS_ID_LIFT:
        if (auto* lift = LiftCast(element))
            return &lift->m_Stats;
        return nullptr;
    case CLASS_ID_RUN_MARKER:
        if (auto* marker = RunMarkerCast(element))
            return &marker->m_Stats;
        return nullptr;
    case CLASS_ID_JUMP:
        if (CJump* jump = AsJump(element))
            return &jump->m_Stats;
        return nullptr;
    default: return nullptr;
    }
}

// The waiting line of a structure, lift or jump for the route search; null for anything else.
CSkierLine* GetElementSkierLine(CCorvaneElement* element)
{
    if (!element)
        return nullptr;
    // Run markers have statistics but no case here, so they yield null and callers fall back to
    // the marker's position.
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE:
        if (auto* structure = StructureCast(element))
            return &structure->m_Line;
        return nullptr;
    case CLASS_ID_LIFT:
        if (auto* lift = LiftCast(element))
            return &lift->m_Line;
        return nullptr;
    case CLASS_ID_JUMP:
        if (CJump* jump = AsJump(element))
            return &jump->m_Line;
        return nullptr;
    default: return nullptr;
    }
}

bool StructureProvisions(CResortModel* layer, CCorvaneElement* element, TProvisions& out)
{
    // When the element is not a structure, out is left untouched, so callers must look at the
    // result before reading it.
    auto* structure = element && element->GetClassId() == CLASS_ID_STRUCTURE ? StructureCast(element) : nullptr;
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
    // Asking about something that is not a lift is allowed and gives GUEST_LIFT_NONE, which keeps
    // it apart from the chair lift default below.
    auto* lift = element && element->GetClassId() == CLASS_ID_LIFT ? LiftCast(element) : nullptr;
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
    // The line and the course point into the jump itself and are valid only as long as the jump
    // exists. The exit point and the flags are copies from the moment of the call.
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
    // The table is taken by reference, so the assignments below change the shared one. Calling
    // this function again stores the same answers and does no harm.
    TGuestFacilityHooks& guests = GetGuestFacilityHooks();
    guests.provisions = &StructureProvisions;
    guests.liftKind = &GuestLiftKind;
    guests.jump = &GuestJump;
    // Every guest in the resort pays the entrance's recurring charge per tick as admission income.
    guests.entranceCostPerTick = [](CResortModel* layer) {
        // A missing layer, a missing entrance or an entrance that is not a structure means a
        // charge of 0.
        CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
        auto* structure = entrance && entrance->GetClassId() == CLASS_ID_STRUCTURE ? StructureCast(entrance) : nullptr;
        return structure ? structure->m_Definition.m_RecurringChargePerTick : 0.0f;
    };

    // A selected guest's route outlines the run markers on it.
    SetRouteIndexSource([](const CSkier* guest, const CCorvaneElement* marker) {
        // With no guest selected the index is -1, the answer for a marker that has no place on a
        // route.
        return guest ? GuestRouteIndex(*guest, marker) : -1;
    });

    CResortModel::TFeedingLiftHooks& feeding = CResortModel::FeedingLiftHooks();
    // Jumps alone answer this hook; for other elements it returns false and leaves the point as it
    // was.
    feeding.joinPoint = [](CCorvaneElement* element, TVector3& point) {
        CJump* jump = AsJump(element);
        if (!jump)
            return false;
        point = jump->m_Line.GetFirstPoint();
        return true;
    };
    feeding.setFeedingLift = [](CCorvaneElement* element, CLift* lift) {
        if (CJump* jump = AsJump(element)) {
            // Pointer and id are changed together, because ResolveReferences rebuilds the pointer
            // from the id after a load. An id of 0 stands for no lift.
            jump->m_FeedingLift = lift;
            jump->m_FeedingLiftId = lift ? lift->GetElementId() : 0;
        }
    };
}

// The structure must not be null here, unlike in the As... functions below, which accept null and
// pass it on.
int32_t GetFacilityId(const CStructure* structure) { return structure->GetElementId(); }

CStructure* AsStructure(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_STRUCTURE ? StructureCast(element) : nullptr;
}

CLift* AsLift(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_LIFT ? LiftCast(element) : nullptr;
}

CRunMarker* AsRunMarker(CCorvaneElement* element)
{
    return element && element->GetClassId() == CLASS_ID_RUN_MARKER ? RunMarkerCast(element) : nullptr;
}

CSkierLine* GetGuestLine(CCorvaneElement* element)
{
    // The returned line is a member of the element, so it must not be kept after the element is
    // gone. An element that is no structure, lift or jump gives null.
    if (CStructure* s = AsStructure(element))
        return &s->m_Line;
    if (CLift* lift = AsLift(element))
        return &lift->m_Line;
    TGuestJump jump;
    return GetGuestJump(element, jump) ? jump.line : nullptr;
}

bool IsFacilityUsable(CCorvaneElement* element)
{
    // Removed elements are refused before their class is looked at, so a removed facility counts
    // as unusable even if its flags say it works.
    if (!element || element->IsRemoved())
        return false;
    // A structure must be committed as well as working: one still being placed is neither closed
    // nor broken, yet guests can't use it.
    if (CStructure* s = AsStructure(element))
        return s->IsCommitted() && s->m_Stats.IsWorking();
    // For lifts the building stage takes the place of the committed check.
    if (CLift* lift = AsLift(element))
        return lift->m_Stage == LIFT_STAGE_BUILT && lift->m_Stats.IsWorking();
    TGuestJump jump;
    if (GetGuestJump(element, jump))
        return !jump.closed && !jump.broken;
    return false;
}

// The cast to the base class selects the general overload. Without it the call would match this
// same function and recurse without end. The lift overload below relies on the same cast.
bool IsFacilityUsable(CStructure* structure) { return IsFacilityUsable(static_cast<CCorvaneElement*>(structure)); }

bool IsFacilityUsable(CLift* lift) { return IsFacilityUsable(static_cast<CCorvaneElement*>(lift)); }

int32_t JoinLine(CSkierLine& line, CSkier* guest) { return line.AddSkier(guest); }

void LeaveLine(CSkierLine& line, const CSkier* guest) { line.RemoveSkier(guest); }

void LeaveLiftChairs(CCorvaneElement* lift, const CSkier* guest)
{
    if (auto* l = LiftCast(lift))
        l->RemoveRider(guest);
}

void LeaveFacilityForGood(CCorvaneElement* element, const CSkier* guest)
{
    // A guest can be on a chair or still waiting, so both lists of the lift are cleared of the
    // guest. Leaving one out would keep a pointer to a guest who has gone.
    if (auto* lift = LiftCast(element)) {
        lift->RemoveRider(guest);
        lift->m_Line.RemoveSkier(guest);
    } else if (auto* structure = StructureCast(element)) {
        structure->m_Line.RemoveSkier(guest);
    }
}

int32_t LinePlaceOf(const CSkierLine& line, const CSkier* guest) { return line.IndexOf(guest); }

TVector3 NextLineSpot(CSkierLine& line, CSkier* guest, bool advance) { return line.GetNextSpot(guest, advance); }

TVector3 LineJoinPoint(const CSkierLine& line) { return line.GetJoinPoint(); }

TVector3 LineFirstPoint(const CSkierLine& line) { return line.GetFirstPoint(); }

TVector3 LineLastPoint(const CSkierLine& line) { return line.GetLastPoint(); }

bool IsOnLineWaypoints(const CSkierLine& line, const CSkier* guest) { return line.IsOnWaypoints(guest); }

// GetFirstIfAtFront returns a guest or null; callers here need just the yes or no.
bool IsAtLineFront(const CSkierLine& line, CSkier* guest) { return line.GetFirstIfAtFront(guest) != nullptr; }

size_t LineLength(const CSkierLine& line) { return line.Queue().size(); }

size_t LineWaypointCount(const CSkierLine& line) { return line.Waypoints().size(); }

CSkierLine& StructureLine(CStructure& structure) { return structure.m_Line; }

int32_t StructureType(const CStructure& structure) { return structure.m_Definition.m_Type; }

const std::string& StructureName(const CStructure& structure) { return structure.m_Definition.m_Name; }

bool StructureProvides(const CStructure& structure, uint32_t needs) { return structure.m_Definition.Provides(needs); }

float StructurePriceLevel(const CStructure& structure) { return structure.GetPriceLevel(); }

float StructurePrice(const CStructure& structure) { return structure.m_Price; }

bool StructureTakesGuestsInside(const CStructure& structure) { return structure.m_Definition.m_GoInside; }

bool IsStructureCommitted(const CStructure& structure) { return structure.IsCommitted(); }

bool IsStructureClosed(const CStructure& structure) { return structure.m_Stats.m_Closed; }

void AddStructureRevenue(CStructure& structure, float amount) { structure.m_Stats.m_Revenue += amount; }

void AddStructureOccupant(CStructure& structure)
{
    // The occupant count goes down again in RemoveStructureOccupant, while the lifetime count
    // keeps growing until ResetUsage.
    ++structure.m_Stats.m_Occupants;
    ++structure.m_Stats.m_LifetimeGuests;
}

void RemoveStructureOccupant(CStructure& structure)
{
    // A leave without a matching entry stops at 0 and cannot drive the count negative.
    if (structure.m_Stats.m_Occupants > 0)
        --structure.m_Stats.m_Occupants;
}

CSkierLine& LiftLine(CLift& lift) { return lift.m_Line; }

TVector3 LiftTopPosition(const CLift& lift) { return lift.m_Exit.m_Position; }

TVector3 LiftExitPoint(const CLift& lift) { return lift.m_ExitPoint; }

double LiftSteepness(const CLift& lift) { return lift.GetSteepness(); }

bool IsLiftClosed(const CLift& lift) { return lift.m_Stats.m_Closed; }

float LiftWaitPerGuest(const CLift& lift)
{
    const TLiftDefinition* d = lift.m_Definition;
    // Writing the test as not greater than zero also catches a NaN. The capacity check keeps the
    // division below from dividing by zero, and 100 serves as the wait when there is no usable
    // definition.
    if (!d || !(d->m_SecondsBetweenChairs > 0.0f) || d->m_Capacity <= 0)
        return 100.0f;
    // With 8 seconds between chairs of 2 seats the result is 4 x 8 / 2 = 16. With 5 seconds and 4
    // seats it would be 5, which is raised to the minimum of 6.
    return std::max(6.0f, 4.0f * d->m_SecondsBetweenChairs / static_cast<float>(d->m_Capacity));
}

bool GetGuestLiftRide(CCorvaneElement* element, TGuestLiftRide& out)
{
    auto* lift = element && element->GetClassId() == CLASS_ID_LIFT ? LiftCast(element) : nullptr;
    if (!lift)
        return false;
    const TLiftDefinition* d = lift->m_Definition;
    out.first = lift->m_Line.GetFirstPoint();
    out.top = lift->m_Exit.m_Position;
    // A lift with no definition still gets an answer: speed and capacity come from the lift's own
    // fields, and the gap between chairs is taken as 2 seconds.
    out.speed = d ? d->m_Speed : static_cast<float>(lift->m_Speed);
    out.capacity = static_cast<float>(d ? d->m_Capacity : lift->m_Capacity);
    out.secondsBetweenChairs = d ? d->m_SecondsBetweenChairs : 2.0f;
    out.queued = lift->m_Line.Queue().size();
    return true;
}

int32_t RunMarkerLevel(const CRunMarker& marker) { return marker.m_Definition.m_Type; }

int32_t RunMarkerLevel(const CCorvaneElement& marker)
{
    // The cast is not checked, so the caller must already know that the element is a run marker,
    // for example from its class id.
    return static_cast<const CRunMarker&>(marker).m_Definition.m_Type;
}

CLift* FeedingLiftOf(CResortModel* layer, CRunMarker& marker)
{
    if (marker.m_FeedingLift)
        return marker.m_FeedingLift;
    // When the pointer is not set, the lift is looked up by id, and AsLift rejects an id that now
    // names something else. The result is not stored in the marker, so the lookup repeats on the
    // next call.
    return layer && marker.m_FeedingLiftId != 0 ? AsLift(layer->FindElement(marker.m_FeedingLiftId)) : nullptr;
}

CCorvaneElement* GetFeedingLift(CCorvaneElement* element)
{
    if (!element)
        return nullptr;
    if (element->GetClassId() == CLASS_ID_RUN_MARKER) {
        auto* marker = RunMarkerCast(element);
        // This reads the pointer alone, without the lookup by id that FeedingLiftOf makes, so a
        // marker whose pointer is not set counts as unfed.
        return marker ? marker->m_FeedingLift : nullptr;
    }
    if (CJump* jump = AsJump(element))
        return jump->m_FeedingLift;
    return nullptr;
}

bool IsElementUsable(CCorvaneElement* element)
{
    if (!element)
        return false;
    // This looks at the closed and broken flags but not at removal, commitment or building stage;
    // IsFacilityUsable is the stricter question.
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE:
    case CLASS_ID_LIFT:
    case CLASS_ID_JUMP: {
        // A facility without statistics (the entrance before its building exists) can be neither.
        const CBaseStructureStats* stats = GetElementStats(element);
        return !stats || stats->IsWorking();
    }
    case CLASS_ID_RUN_MARKER: {
        // A run marker is as usable as the lift that feeds it, and its own flags are not
        // consulted. GetElementStats accepts the null of an unfed marker, and the test on the lift
        // then makes the answer false.
        CCorvaneElement* lift = GetFeedingLift(element);
        const CBaseStructureStats* stats = GetElementStats(lift);
        return lift && (!stats || stats->IsWorking());
    }
    default: return false;
    }
}

TVector3 GetRouteExitPoint(CCorvaneElement* element)
{
    // The element must not be null. A failed cast leaves the switch and ends at the element's own
    // position, so there is a point to return in those cases too.
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE:
        // Structures have no separate exit here: a route leaves one at the first point of its
        // waiting line.
        if (auto* structure = StructureCast(element))
            return structure->m_Line.GetFirstPoint();
        break;
    case CLASS_ID_LIFT:
        if (auto* lift = LiftCast(element))
            return lift->m_Exit.m_Position;
        break;
    case CLASS_ID_JUMP:
        if (CJump* jump = AsJump(element))
            return jump->m_ExitPoint;
        break;
    default: break;
    }
    return *element->GetPosition();
}

TVector3 GetRouteJoinPoint(CCorvaneElement* element)
{
    switch (element->GetClassId()) {
    case CLASS_ID_STRUCTURE:
    case CLASS_ID_LIFT:
    case CLASS_ID_JUMP:
        // Facilities are joined at the join point of their line. Run markers have no line, so a
        // route meets them at their own position.
        if (CSkierLine* line = GetElementSkierLine(element))
            return line->GetJoinPoint();
        break;
    default: break;
    }
    return *element->GetPosition();
}

int32_t StructureStaffCount(CCorvaneElement* building)
{
    CStructure* structure = AsStructure(building);
    return structure ? structure->m_Definition.m_StaffCount : 0;
}

bool TakeStaffPoint(CCorvaneElement* building, TVector3& point)
{
    CStructure* structure = AsStructure(building);
    if (!structure)
        return false;
    // The point is chosen and occupied in one call, so that the next worker is not offered the
    // same one. The caller has to keep it, because ReleaseStaffPoint needs it to free the place.
    point = structure->GetFreeLinePoint();
    structure->OccupyLinePoint(point);
    return true;
}

void ReleaseStaffPoint(CCorvaneElement* building, const TVector3& point)
{
    if (CStructure* structure = AsStructure(building))
        structure->ReleaseLinePoint(point);
}

void ChangeStaffCounter(CCorvaneElement* building, int32_t delta)
{
    // The counter is held at 0 or above: a counter of 1 changed by -2 becomes 0, not -1.
    if (CStructure* structure = AsStructure(building))
        structure->m_Stats.m_StaffCounter = std::max(0, structure->m_Stats.m_StaffCounter + delta);
}

bool IsStructureAvailable(CCorvaneElement* building)
{
    CStructure* structure = AsStructure(building);
    return structure && structure->IsAvailable();
}

bool GetFacilityCare(CCorvaneElement* element, TFacilityCare& out)
{
    CBaseStructureStats* stats = GetElementStats(element);
    // Run markers are turned away although they have statistics, so RepairFacility does nothing
    // for them and returns 0.
    if (!stats || element->GetClassId() == CLASS_ID_RUN_MARKER)
        return false;
    // Everything is reset first, so that nothing from an earlier element stays in a struct the
    // caller uses again.
    out = TFacilityCare{};
    out.condition = stats->m_Condition;
    out.broken = stats->m_Broken;
    out.servicing = stats->m_Repairer;
    if (CStructure* structure = AsStructure(element)) {
        out.maintenanceCost = structure->m_Definition.m_MaintenanceCost;
        out.point = structure->m_MaintenancePoint;
        out.entrance = structure->m_Definition.m_Type == STRUCTURE_ENTRANCE;
    } else if (CLift* lift = AsLift(element)) {
        // A lift without a definition has a maintenance cost of 0, so its repair steps restore
        // condition free of charge. The same holds for jumps.
        out.maintenanceCost = lift->m_Definition ? lift->m_Definition->m_MaintenanceCost : 0.0f;
        out.point = lift->m_ServicePoint;
    } else if (CJump* jump = AsJump(element)) {
        out.maintenanceCost = jump->m_Definition ? jump->m_Definition->m_MaintenanceCost : 0.0f;
        out.point = jump->m_MaintenancePoint;
    }
    return true;
}

void SetFacilityServicing(CCorvaneElement* element, CStaffMember* member)
{
    if (CBaseStructureStats* stats = GetElementStats(element)) {
        // Repair clears these two fields at full condition. They are set as a pair here, because
        // the id is what a load uses to find the worker again.
        stats->m_Repairer = member;
        stats->m_RepairerId = member ? StaffElement(member)->GetElementId() : 0;
    }
}

float RepairFacility(CCorvaneElement* element, CResortStats* stats)
{
    TFacilityCare care;
    // GetFacilityCare both decides whether the element can be repaired and supplies the cost
    // passed to Repair. A refused element returns 0 and books no expense.
    CBaseStructureStats* facility = GetFacilityCare(element, care) ? GetElementStats(element) : nullptr;
    return facility ? facility->Repair(care.maintenanceCost, stats) : 0.0f;
}
