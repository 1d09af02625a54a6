// What the resort model asks of the guests and staff it keeps: their classes belong to the layer above it
// (people/), which implements these in people/LayerPeople.cpp. Only forward declarations: no people header.
#pragma once

#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CCorvaneElement;
class CResortStats;
class CSkier;
class CResortModel;
class CStaffMember;
struct TLayerRegistries;

// The guest the player has selected (its route is coloured in the overhead view) and the guest shown in the
// guest dialog; the logic layer clears them when the guest goes.
extern CSkier* SelectedSkier;
extern CSkier* DialogSkier;

// The numbers of the next "Boarder #" and of the next "Skier #" / "Angel #" guest names (kept in saved games).
extern int32_t BoarderNameCounter;
extern int32_t SkierNameCounter;

// A guest or staff member as the element it is (null for none).
CCorvaneElement* AsElement(CSkier* guest);
CCorvaneElement* AsElement(CStaffMember* member);
const CCorvaneElement* AsElement(const CSkier* guest);
const CCorvaneElement* AsElement(const CStaffMember* member);

// Records of saved games: a guest, and a staff member of a stored type (null for a type nobody makes), ready for
// their Read; the member's type is written before its record.
CSkier* NewGuestForRecord();
CStaffMember* NewStaffMemberForRecord(int32_t staffType);
int32_t StaffTypeOf(const CStaffMember& member);
// The size of a guest object, for fetching one ahead of writing its record.
size_t GuestObjectBytes();
// The bytes the guest's saved record takes, so that a save can make room for every record at once.
size_t GuestRecordBytes(const CSkier& guest);
// Deletes a guest no layer holds (a record that could not be used).
void DeleteGuest(CSkier* guest);

// Deletes a guest of a resort that goes as a whole: no departure news, and no links released in elements that
// may be gone already.
void DeleteGuestQuietly(CSkier* guest);
void DeleteStaffMember(CStaffMember* member);

// The element as a guest when its class id says it is one, else null.
CSkier* AsGuest(CCorvaneElement* element);
// A guest inside a building (no animation) shows no name under the pointer.
bool IsGuestHidden(const CCorvaneElement& guest);

// The element is going: guests heading for it or using it change their plans (and leave its chairs), staff it
// employs quit.
void ReleaseResidentReferencesTo(CResortModel& layer, CCorvaneElement* element);
// The guest is going: it leaves every line and chair it is on.
void GuestLeavesFacilities(CResortModel& layer, CCorvaneElement* guest);
// Takes the element of id off the guest and staff registries when it is theirs.
void EraseResident(TLayerRegistries& registries, int32_t id, const CCorvaneElement* element);
// Every staff member's, then every guest's end of the frame.
void EndFrameResidents(const TLayerRegistries& registries, bool zoomChanged);

// Once per simulation tick: decides at random, from the resort's arrival rate, whether a guest arrives; one who
// would stay pays admission and is registered.
void SpawnArrivingSkier(CResortModel* layer, float dt);

// The tick's walks: snapshots of a registry in id order, an element and the id it had.
using TResidentWalk = std::vector<std::pair<int32_t, CCorvaneElement*>>;
// Appends every staff member to the walk, in id order.
void ListStaffForWalk(const TLayerRegistries& registries, TResidentWalk& walk);
// Every guest's tick over a snapshot in id order (a guest another removed during the walk is skipped): guests
// whose stay ended go into finished, the needs of the others are summed into the stats' averages. The number
// of guests that stay.
int32_t TickGuests(CResortModel& layer, float dt, TResidentWalk& walk, std::vector<CCorvaneElement*>& finished,
                   CResortStats& stats);
// Moving guests of one cell that come too close push each other apart, or fall when one is fast (or on steep
// ground).
void CollideGuests(CResortModel& layer);
// At odds of one in odds a tick, a sasquatch that is free abducts the first guest on its way to a building, lift
// or jump with trees near; true when it did.
bool TrySasquatchAbduction(CResortModel& layer, int32_t odds);

// The follow view's questions and orders to the guest it follows: whether it is the player's own skier (of the
// explore button), the way it faces, taking control of it or giving it back (a guest let go goes on by itself),
// and ending the player's control of it (the own skier leaves the resort, any other guest is let go).
bool IsPlayersOwnGuest(const CSkier* guest);
TVector3 GuestFacing(const CSkier* guest);
void SetGuestUnderControl(CSkier* guest, bool control);
void EndGuestControl(CSkier* guest);
