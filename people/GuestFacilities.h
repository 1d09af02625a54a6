// The guests' door to the facilities: typed look-ups of elements, what a guest reads of a structure, lift, run
// marker or jump, the lines to queue on, whether a facility takes guests, and the route search's element points.
// The guests see the facilities only through these calls (the facilities implement the facility look-ups in
// facilities/FacilityHooks.cpp, the guests the jump hook and the route seams at the end); the facilities see the
// guests only through facilities/FacilityHooks.h. Only forward declarations and plain data: no facility header.
#pragma once

#include "core/Vector3.h"
#include "people/GuestHooks.h"
#include "world/StructureTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CCorvaneElement;
class CLift;
class CRunMarker;
class CSkier;
class CSkierLine;
class CResortStats;
class CResortModel;
class CStaffMember;
class CStructure;

// Where a guest heading for the resort entrance aims.
constexpr TVector3 ENTRANCE_GATE_POINT{1021.0f, 1021.0f, 1000.0f};

// The element id of a structure.
int32_t GetFacilityId(const CStructure* structure);
// The element as a placed structure, lift or run marker; none for any other element (the entrance stand-in is no
// structure).
CStructure* AsStructure(CCorvaneElement* element);
CLift* AsLift(CCorvaneElement* element);
CRunMarker* AsRunMarker(CCorvaneElement* element);
// The jump's data through the jumps' hook; false when the element is no jump or nothing answers.
bool GetGuestJump(CCorvaneElement* element, TGuestJump& out);
// The line a guest queues on at a structure, lift or jump; none for anything else.
CSkierLine* GetGuestLine(CCorvaneElement* element);
// Exists, not removed, neither closed nor broken (a structure committed, a lift built).
bool IsFacilityUsable(CCorvaneElement* element);
bool IsFacilityUsable(CStructure* structure);
bool IsFacilityUsable(CLift* lift);

// A waiting line, as a guest stands in it.
int32_t JoinLine(CSkierLine& line, CSkier* guest);
void LeaveLine(CSkierLine& line, const CSkier* guest);
// The guest's place in the line (0 = front), -1 when it is not queued.
int32_t LinePlaceOf(const CSkierLine& line, const CSkier* guest);
// Where the guest walks next; with advance it may move up one spot.
TVector3 NextLineSpot(CSkierLine& line, CSkier* guest, bool advance);
TVector3 LineJoinPoint(const CSkierLine& line);
TVector3 LineFirstPoint(const CSkierLine& line);
TVector3 LineLastPoint(const CSkierLine& line);
bool IsOnLineWaypoints(const CSkierLine& line, const CSkier* guest);
// The guest is first in line and near the front.
bool IsAtLineFront(const CSkierLine& line, CSkier* guest);
size_t LineLength(const CSkierLine& line);
size_t LineWaypointCount(const CSkierLine& line);

// A structure, as its guests use it.
CSkierLine& StructureLine(CStructure& structure);
int32_t StructureType(const CStructure& structure);
const std::string& StructureName(const CStructure& structure);
// Serves any need of the EStructureProvides mask.
bool StructureProvides(const CStructure& structure, uint32_t needs);
float StructurePriceLevel(const CStructure& structure);
float StructurePrice(const CStructure& structure);
// Guests go inside (and are not drawn) rather than stand at its counter.
bool StructureTakesGuestsInside(const CStructure& structure);
bool IsStructureCommitted(const CStructure& structure);
// The committed structures of the type (all layers); facilities/Structure.h declares it for the facilities.
int32_t CountStructuresOfType(int32_t type);
bool IsStructureClosed(const CStructure& structure);
void AddStructureRevenue(CStructure& structure, float amount);
// A guest enters (one more occupant and lifetime guest) or leaves (one occupant fewer, never below none).
void AddStructureOccupant(CStructure& structure);
void RemoveStructureOccupant(CStructure& structure);

// The guest leaves the chairs of the lift (anything else is left alone).
void LeaveLiftChairs(CCorvaneElement* lift, const CSkier* guest);
// The guest is going: a lift lets it off its chairs and out of its line, a structure out of its line.
void LeaveFacilityForGood(CCorvaneElement* element, const CSkier* guest);

// A lift, as its guests ride it.
CSkierLine& LiftLine(CLift& lift);
TVector3 LiftTopPosition(const CLift& lift);
TVector3 LiftExitPoint(const CLift& lift);
double LiftSteepness(const CLift& lift);
bool IsLiftClosed(const CLift& lift);
// The expected wait a queued guest adds at a lift: max(6, 4 x seconds between chairs / chair capacity); a lift
// whose definition gives no usable figures counts as 100 a guest (it is never chosen).
float LiftWaitPerGuest(const CLift& lift);
// What the route search weighs of a ride: from the line's front to the top, the speed and the loading rate, the
// guests queued.
struct TGuestLiftRide
{
    TVector3 first;
    TVector3 top;
    float speed = 0.0f;
    float capacity = 0.0f;
    float secondsBetweenChairs = 0.0f;
    size_t queued = 0;
};
// False when the element is no lift.
bool GetGuestLiftRide(CCorvaneElement* element, TGuestLiftRide& out);

// The run marker's difficulty (its definition's type).
int32_t RunMarkerLevel(const CRunMarker& marker);
// The same of an element known to be a run marker (its class id says so).
int32_t RunMarkerLevel(const CCorvaneElement& marker);
// The lift that serves the run marker, none when it has gone.
CLift* FeedingLiftOf(CResortModel* layer, CRunMarker& marker);
// The lift a run marker or jump is fed by, null when none.
CCorvaneElement* GetFeedingLift(CCorvaneElement* element);

// The route search's view of the elements: a structure, jump or lift that is neither broken nor closed, a run
// marker whose feeding lift is; where a guest leaves an element (a structure's first line point, a lift's top
// station, a jump's end) and where it arrives (its line's join point); anything else (the guest) is its position.
bool IsElementUsable(CCorvaneElement* element);
TVector3 GetRouteExitPoint(CCorvaneElement* element);
TVector3 GetRouteJoinPoint(CCorvaneElement* element);

// The route from the guest to the target (the elements to pass, the target last) into the guest's route;
// false when there is none.
bool SearchGuestRoute(CResortModel* layer, CSkier& guest, int32_t targetId);
// The guest's maneuver path to the element (empty when none is planned: the guest heads straight there).
void PlanGuestPath(CResortModel* layer, CSkier& guest, int32_t targetId);
// The instructor of the school who takes the guest in its class (-1 when none).
int32_t FindClassInstructor(CResortModel* layer, int32_t schoolId);

// The staff's view of the buildings that employ them and of the facilities they look after.
// The building's staff_count (how many members it may employ); 0 for an element that is no structure.
int32_t StructureStaffCount(CCorvaneElement* building);
// Takes the building's first free staff point; false when the element is no structure.
bool TakeStaffPoint(CCorvaneElement* building, TVector3& point);
void ReleaseStaffPoint(CCorvaneElement* building, const TVector3& point);
// The members the building employs, raised or lowered (never below none).
void ChangeStaffCounter(CCorvaneElement* building, int32_t delta);
// Powered, and so able to send its members out.
bool IsStructureAvailable(CCorvaneElement* building);
// What a mechanic reads of a structure, lift or jump.
struct TFacilityCare
{
    float condition = 1.0f;
    bool broken = false;
    CStaffMember* servicing = nullptr;
    float maintenanceCost = 0.0f;
    // Where a mechanic stands to work on it.
    TVector3 point;
    // The resort entrance: never repaired.
    bool entrance = false;
};
// False for an element that is no structure, lift or jump.
bool GetFacilityCare(CCorvaneElement* element, TFacilityCare& out);
void SetFacilityServicing(CCorvaneElement* element, CStaffMember* member);
// One tick of repair: condition + 0.01 up to 1 (then it works again), the repaired share of the cost booked as
// maintenance. The money spent; 0 for an element that is no structure, lift or jump.
float RepairFacility(CCorvaneElement* element, CResortStats* stats);
