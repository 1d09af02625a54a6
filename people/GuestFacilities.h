// The guest's view of the facilities it uses: typed look-ups of elements, whether a facility takes guests, the
// lines to queue on, and the seams to the route search and the path planner.
#pragma once

#include "core/Vector3.h"
#include "people/GuestHooks.h"

#include <cstdint>

class CCorvaneElement;
class CLift;
class CRunMarker;
class CSkier;
class CSkierLine;
class CSkiLogicLayer;
class CStructure;

// Where a guest heading for the resort entrance aims.
constexpr TVector3 ENTRANCE_GATE_POINT{1021.0f, 1021.0f, 1000.0f};

// The element as a placed structure or lift; none for any other element (the entrance stand-in is no structure).
CStructure* AsStructure(CCorvaneElement* element);
CLift* AsLift(CCorvaneElement* element);
// The jump's data through the jumps' hook; false when the element is no jump or nothing answers.
bool GetGuestJump(CCorvaneElement* element, TGuestJump& out);
// The line a guest queues on at a structure, lift or jump; none for anything else.
CSkierLine* GetGuestLine(CCorvaneElement* element);
// Exists, not removed, neither closed nor broken (a structure committed, a lift built).
bool IsFacilityUsable(CCorvaneElement* element);
// The lift that serves the run marker, none when it has gone.
CLift* FeedingLiftOf(CSkiLogicLayer* layer, CRunMarker& marker);
// The expected wait a queued guest adds at a lift: max(6, 4 x seconds between chairs / chair capacity); a lift
// whose definition gives no usable figures counts as 100 a guest (it is never chosen).
float LiftWaitPerGuest(const CLift& lift);
// The route from the guest to the target (the elements to pass, the target last) into the guest's route;
// false when there is none.
bool SearchGuestRoute(CSkiLogicLayer* layer, CSkier& guest, int32_t targetId);
// The guest's maneuver path to the element (empty when none is planned: the guest heads straight there).
void PlanGuestPath(CSkiLogicLayer* layer, CSkier& guest, int32_t targetId);
// The instructor of the school who takes the guest in its class (-1 when none).
int32_t FindClassInstructor(CSkiLogicLayer* layer, int32_t schoolId);
