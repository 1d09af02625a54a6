// The guests' and staff's side of the facilities' door (facilities/FacilityHooks.h): what lines, lifts, tows,
// buildings and records do with the guests and staff they serve.
#include "facilities/FacilityHooks.h"

#include "people/Skier.h"
#include "people/StaffMember.h"

#include <algorithm>

namespace {

// How far below a chair's hanger its rider sits.
constexpr float CHAIR_SEAT_DROP = 4.0f;

} // namespace

// The conversion to the base class needs the full class definition, which this file includes;
// callers with just a forward declaration go through here. Null stays null.
CCorvaneElement* GuestElement(CSkier* guest) { return guest; }

const CCorvaneElement* GuestElement(const CSkier* guest) { return guest; }

CCorvaneElement* StaffElement(CStaffMember* member) { return member; }

const CCorvaneElement* StaffElement(const CStaffMember* member) { return member; }

CSkier* SelectedGuest() { return SelectedSkier; }

// Returns the field itself, so the caller can assign the spot through it; the const overload gives
// a copy.
int32_t& GuestLineSpot(CSkier& guest) { return guest.m_LineSpot; }

int32_t GuestLineSpot(const CSkier& guest) { return guest.m_LineSpot; }

int32_t GuestSubState(const CSkier& guest) { return guest.m_StateMachine.m_SubState; }

void SetGuestSubState(CSkier& guest, int32_t subState, bool reset)
{
    guest.m_StateMachine.SetSubState(subState, reset);
}

// Held to 0 to 3 whatever the stats contain: 5 reads as 3 and -1 as 0.
int32_t GuestAbility(const CSkier& guest) { return std::clamp(guest.m_Stats.m_Ability, 0, 3); }

int32_t GuestTargetId(const CSkier& guest) { return guest.m_TargetId; }

CCorvaneElement* GuestTarget(const CSkier& guest, CResortModel* layer) { return guest.GetTargetElement(layer); }

// Searches with the guest's own layer, so m_Layer must be set beforehand.
int32_t GuestRouteIndex(const CSkier& guest, const CCorvaneElement* marker)
{
    return guest.m_Route.IndexOf(guest.m_Layer, marker);
}

// All three ids are cleared before the state changes, so the guest starts afresh with no old
// target.
void ReleaseGuest(CSkier& guest)
{
    guest.m_TargetId = 0;
    guest.m_SecondTargetId = 0;
    guest.m_FellFromLiftId = 0;
    guest.m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
}

// The seat given is the hanger's point. A shown rider hangs 4 lower, so 1050 becomes 1046; a
// hidden one stays at the point itself and keeps its old facing.
void SeatGuestOnChair(CSkier& rider, const TVector3& seat, const TVector3& facing, bool shown)
{
    rider.m_Position = seat;
    if (shown) {
        rider.m_Position.z -= CHAIR_SEAT_DROP;
        rider.m_Animation.SetAnimation(SKIER_ANIM_GLIDE_MEDIUM, 0, -1, -1);
        rider.m_Direction = facing;
    } else {
        rider.m_Animation.m_AnimationIndex = SKIER_ANIM_NONE;
    }
}

void TowGuest(CSkier& rider, const TVector3& ground)
{
    rider.m_Position = ground;
    rider.m_Animation.SetAnimation(SKIER_ANIM_IN_LINE_IDLE2, 0, -1, -1);
}

// The thought is recorded first, then the guest is released like any other, without the fall that
// GuestFallsOffLift starts.
void GuestLosesTowHold(CSkier& rider)
{
    rider.m_Stats.AddThought(THOUGHT_ROPE_TOW_TOO_STEEP);
    ReleaseGuest(rider);
}

void GuestFallsOffLift(CSkier& rider, int32_t liftId) { rider.FallOffLift(liftId); }

int32_t StaffTargetId(const CStaffMember& member) { return member.m_TargetId; }

CCorvaneElement* StaffTarget(const CStaffMember& member, CResortModel* layer) { return member.GetTarget(layer); }
