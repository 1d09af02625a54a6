// The guests' and staff's answers to the resort model (world/LayerPeople.h).
#include "world/LayerPeople.h"

#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "world/LayerRegistries.h"
#include "world/ResortModel.h"

// These conversions need the complete class definitions included here; code that has only forward
// declarations cannot turn a guest or staff pointer into its base.
CCorvaneElement* AsElement(CSkier* guest) { return guest; }
CCorvaneElement* AsElement(CStaffMember* member) { return member; }
const CCorvaneElement* AsElement(const CSkier* guest) { return guest; }
const CCorvaneElement* AsElement(const CStaffMember* member) { return member; }

CSkier* NewGuestForRecord() { return new CSkier(); }
CStaffMember* NewStaffMemberForRecord(int32_t staffType) { return CreateStaffMember(staffType); }
int32_t StaffTypeOf(const CStaffMember& member) { return member.m_StaffType; }
size_t GuestObjectBytes() { return sizeof(CSkier); }

namespace {
// A guest record (people/Skier.cpp, SerializeGuest): the fields every guest writes, then 12 bytes a path point.
constexpr size_t GUEST_RECORD_FIXED_BYTES = 447;
constexpr size_t GUEST_RECORD_POINT_BYTES = 12;
} // namespace

// The size grows with the guest's current path: 10 points give 447 + 12 * 10 = 567 bytes, an empty
// path just 447. It must stay in step with what SerializeGuest writes.
size_t GuestRecordBytes(const CSkier& guest)
{
    return GUEST_RECORD_FIXED_BYTES + GUEST_RECORD_POINT_BYTES * guest.m_Path.m_Points.size();
}
void DeleteGuest(CSkier* guest) { delete guest; }

void DeleteGuestQuietly(CSkier* guest)
{
    if (!guest)
        return;
    // Cleared before the delete, so the destructor starts with no layer to reach through this
    // field.
    guest->m_Layer = nullptr;
    delete guest;
}

void DeleteStaffMember(CStaffMember* member) { delete member; }

CSkier* AsGuest(CCorvaneElement* element)
{
    // The null test comes first because the class id is read through the pointer, and the id test
    // guards a static_cast that checks nothing at run time.
    return element && element->GetClassId() == CLASS_ID_SKIER ? static_cast<CSkier*>(element) : nullptr;
}

// The caller must pass a guest: unlike AsGuest, the cast here is unchecked. Hidden means that no
// animation is selected (index -1).
bool IsGuestHidden(const CCorvaneElement& guest)
{
    return static_cast<const CSkier&>(guest).m_Animation.m_AnimationIndex == SKIER_ANIM_NONE;
}

void ReleaseResidentReferencesTo(CResortModel& layer, CCorvaneElement* element)
{
    const int32_t id = element->GetElementId();
    for (const auto& [sid, skier] : layer.GetSkiers()) {
        if (skier->m_TargetId == id) {
            skier->m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            // A guest riding the lift that goes must not stay seated on its chairs.
            CCorvaneElement* ridden = skier->m_LiftId ? layer.FindAny(skier->m_LiftId) : nullptr;
            if (ridden && ridden->GetClassId() == CLASS_ID_LIFT)
                LeaveLiftChairs(ridden, skier);
        }
        // Tested separately from the target, so a guest that matches both gets both state changes,
        // this one last.
        if (skier->m_Stats.GetUsedStructure() == id)
            skier->m_StateMachine.SetState(TOP_LEVEL_LODGING_DELETE, 0, true);
    }
    for (const auto& [sid, staff] : layer.GetStaff()) {
        if (staff->m_HomeId == id) {
            // The building is going: its staff count drops with each member it sends away.
            ChangeStaffCounter(element, -1);
            // The home is cleared first, so Quit runs on a member that no longer refers to the
            // building.
            staff->SetHome(0);
            staff->Quit();
        }
    }
}

// Asks every placed element instead of relying on the guest's current target. The element must be
// a guest, as the cast is unchecked.
void GuestLeavesFacilities(CResortModel& layer, CCorvaneElement* guest)
{
    auto* skier = static_cast<CSkier*>(guest);
    for (const auto& [pid, placed] : layer.GetPlacedElements())
        LeaveFacilityForGood(placed, skier);
    // Jumps too, whose lines the guest reaches through the facilities' hooks.
    skier->LeaveAllLines(&layer);
}

// Tries both registries, so the caller need not know whether the resident is a guest or staff.
void EraseResident(TLayerRegistries& registries, int32_t id, const CCorvaneElement* element)
{
    registries.m_Skiers.Erase(id, element);
    registries.m_Staff.Erase(id, element);
}

void EndFrameResidents(const TLayerRegistries& registries, bool zoomChanged)
{
    for (const auto& [id, e] : registries.m_Staff)
        e->EndFrame(zoomChanged);
    for (const auto& [id, e] : registries.m_Skiers)
        e->EndFrame(zoomChanged);
}

bool IsPlayersOwnGuest(const CSkier* guest) { return guest != nullptr && guest->m_PlayerGuest; }

// Without a guest the answer is the unit vector along x, so callers still get a usable direction.
TVector3 GuestFacing(const CSkier* guest) { return guest ? guest->GetFacing() : TVector3(1.0f, 0.0f, 0.0f); }

void SetGuestUnderControl(CSkier* guest, bool control)
{
    if (guest)
        guest->m_StateMachine.SetState(control ? TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL : TOP_LEVEL_GOD_LET_YOU_GO, 0,
                                       true);
}

// The player's own guest leaves the park; any other gets the same state as SetGuestUnderControl
// sets with control false.
void EndGuestControl(CSkier* guest)
{
    if (!guest)
        return;
    if (guest->m_PlayerGuest)
        guest->LeavePark();
    else
        guest->m_StateMachine.SetState(TOP_LEVEL_GOD_LET_YOU_GO, 0, true);
}
