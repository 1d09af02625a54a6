// The facilities' door to the guests and staff they serve: what a line, a lift, a tow, a building or a saved record
// does with a guest or a staff member. The facilities see guests and staff only through these calls (people/
// implements them in people/GuestActions.cpp); the guests see the facilities only through people/GuestFacilities.h.
// InstallFacilityHooks fills the guests' and the layer's hook tables with the facilities' answers, once with the
// facility factory.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

class CCorvaneElement;
class CSkier;
class CResortModel;
class CStaffMember;

void InstallFacilityHooks();

// The guest or staff member as an element of the resort (its id, position and direction).
CCorvaneElement* GuestElement(CSkier* guest);
const CCorvaneElement* GuestElement(const CSkier* guest);
CCorvaneElement* StaffElement(CStaffMember* member);
const CCorvaneElement* StaffElement(const CStaffMember* member);
// The guest the player has selected (its route's run markers are outlined), none when none is.
CSkier* SelectedGuest();
// The guest's spot in the line it stands in (the waypoint index; the waypoint count behind the marked path).
int32_t& GuestLineSpot(CSkier& guest);
int32_t GuestLineSpot(const CSkier& guest);
int32_t GuestSubState(const CSkier& guest);
void SetGuestSubState(CSkier& guest, int32_t subState, bool reset);
// The guest's ability, 0 (beginner) to 3 (expert).
int32_t GuestAbility(const CSkier& guest);
int32_t GuestTargetId(const CSkier& guest);
CCorvaneElement* GuestTarget(const CSkier& guest, CResortModel* layer);
// The run marker's place in the guest's route (0 = front), -1 when absent.
int32_t GuestRouteIndex(const CSkier& guest, const CCorvaneElement* marker);
// The guest leaves its line or ride to choose something else: its targets go and it starts over.
void ReleaseGuest(CSkier& guest);
// A chair's rider sits at the seat facing the lift's way when the lift shows its riders, else is not drawn.
void SeatGuestOnChair(CSkier& rider, const TVector3& seat, const TVector3& facing, bool shown);
// A rope tow's rider is pulled along at the ground point.
void TowGuest(CSkier& rider, const TVector3& ground);
// The tow was too steep for the rider: it lets go and thinks so.
void GuestLosesTowHold(CSkier& rider);
void GuestFallsOffLift(CSkier& rider, int32_t liftId);
int32_t StaffTargetId(const CStaffMember& member);
// One member of staff for a building that employs staff (people/StaffHiring.h).
void HireStaffForBuilding(CResortModel* layer, CCorvaneElement* building);
CCorvaneElement* StaffTarget(const CStaffMember& member, CResortModel* layer);
