// Wildlife control's wait, search, chase and way home.
#include "people/WildlifeControlGuy.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "people/WildAnimal.h"
#include "world/ResortModel.h"

#include <algorithm>

namespace {

// The animals being chased, shared by all members of this kind so that no two pick the same one.
// Work and ReadKind add an id and ReleaseClaim takes one out; a member's own claim is in
// m_ClaimedId.
std::vector<int32_t> g_Claims;
constexpr float CHASE_ARRIVAL = 10.0f;

bool IsClaimed(int32_t id) { return std::find(g_Claims.begin(), g_Claims.end(), id) != g_Claims.end(); }

CWildAnimal* AsAnimal(CResortModel* layer, int32_t id)
{
    return id > 0 ? dynamic_cast<CWildAnimal*>(layer->FindStaff(id)) : nullptr;
}

} // namespace

// Slot 7 "idle", 10 "flail", 63 "Run"; every other slot walks.
TAnimationNames WILDLIFE_ANIMATION_NAMES = {
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "idle", "walk", "walk", "flail", "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "walk", "walk",
    "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk", "walk",  "Run",
};

int32_t CWildlifeControlGuy::NameCounter = 0;

CWildlifeControlGuy::CWildlifeControlGuy() : CStaffMember(STAFF_TYPE_WILDLIFE_CONTROL)
{
    m_PreviewFrame = WILDLIFE_PREVIEW_FRAME;
}

CWildlifeControlGuy::~CWildlifeControlGuy()
{
    --NameCounter;
    // The animal he was after is free for a colleague.
    ReleaseClaim();
}

const std::vector<int32_t>& CWildlifeControlGuy::GetClaims() { return g_Claims; }

// Members keep their m_ClaimedId; a later ReleaseClaim finds no entry and just clears the field.
void CWildlifeControlGuy::ClearClaims() { g_Claims.clear(); }

void CWildlifeControlGuy::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, WILDLIFE_MESH_SLOT, &WILDLIFE_ANIMATION_NAMES, "Wildlife Control", NameCounter);
    // A loaded member's saved motion is restored by CStaffMember::Read after this returns.
    // ReadKind has run by then too, so m_ClaimedId must not be reset here.
    if (!loading)
        m_Animation.SetAnimation(WILDLIFE_ANIM_IDLE, true);
}

float CWildlifeControlGuy::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().maintenance, layer);
}

void CWildlifeControlGuy::ReleaseClaim()
{
    if (m_ClaimedId != 0) {
        auto at = std::find(g_Claims.begin(), g_Claims.end(), m_ClaimedId);
        // Takes out a single entry, so if a colleague's loaded claim names the same id, his entry
        // stays.
        if (at != g_Claims.end())
            g_Claims.erase(at);
    }
    m_ClaimedId = 0;
}

int32_t CWildlifeControlGuy::FindAnimal(CResortModel* layer) const
{
    if (!layer)
        return 0;
    // Takes the first match in the order of the staff registry, not the nearest animal.
    for (const auto& [id, member] : layer->GetStaff()) {
        const auto* animal = dynamic_cast<const CWildAnimal*>(member);
        if (animal && animal->IsWildlife() && !IsClaimed(id) && animal->m_Animation.m_AnimationIndex != -1 &&
            !animal->IsHidden())
            return id;
    }
    return 0;
}

// Runs one sub-state each tick. WAIT leads to LOOK, and LOOK starts a CHASE. The end of the path
// returns to LOOK, while a lost or hidden animal leads to the forget-target state. With no animal
// to chase and the base too far off, LOOK goes to GO_HOME, which plans the way for WALK_HOME, or
// turns to WAIT when he is already there.
bool CWildlifeControlGuy::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    auto scareIfNear = [&](CWildAnimal* animal) {
        if (animal && (*animal->GetPosition() - m_Position).Length() < WILDLIFE_SCARE_DISTANCE)
            animal->SetHidden(true);
    };
    switch (sm.m_SubState) {
    case WILDLIFE_WAIT: {
        m_Animation.SetAnimation(WILDLIFE_ANIM_IDLE);
        CCorvaneElement* home = m_HomeId > 0 ? layer->FindAny(m_HomeId) : nullptr;
        if (!home) {
            Quit();
            break;
        }
        TFacilityCare care;
        // A home without care data counts as not broken; care is read only after GetFacilityCare
        // has succeeded.
        const bool broken = GetFacilityCare(home, care) && care.broken;
        if (sm.m_Ticks > WILDLIFE_WAIT_TICKS && !broken && IsStructureAvailable(home))
            next(WILDLIFE_LOOK);
        break;
    }
    case WILDLIFE_LOOK: {
        scareIfNear(AsAnimal(layer, m_TargetId));
        // The old claim must go before the search, since FindAnimal passes over claimed ids:
        // otherwise an animal still visible at the end of a chase could not be chosen again by the
        // same member.
        ReleaseClaim();
        m_SecondTargetId = m_TargetId;
        m_TargetId = FindAnimal(layer);
        if (CWildAnimal* animal = AsAnimal(layer, m_TargetId)) {
            m_Path.Clear();
            m_Path.PlanPathTo(layer, this, m_TargetId, true);
            g_Claims.push_back(m_TargetId);
            m_ClaimedId = m_TargetId;
            // This is the position at the moment of planning. MoveAlongPath is told not to follow
            // the target, so if the animal has moved by the end of the path, LOOK plans afresh.
            m_TargetPoint = *animal->GetPosition();
            m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
            m_Animation.SetAnimation(WILDLIFE_ANIM_WALK);
            next(WILDLIFE_CHASE);
            break;
        }
        m_Animation.SetAnimation(WILDLIFE_ANIM_IDLE);
        // Within the slack he stays in LOOK and searches again next tick.
        if ((m_HomePoint - m_Position).LengthSquared() > WILDLIFE_HOME_SLACK_SQUARED)
            next(WILDLIFE_GO_HOME);
        break;
    }
    case WILDLIFE_CHASE: {
        CWildAnimal* animal = AsAnimal(layer, m_TargetId);
        if (!animal) {
            ReleaseClaim();
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            return true;
        }
        // Scaring comes before the test, so an animal that hides at once ends the chase in the
        // same tick.
        scareIfNear(animal);
        if (animal->IsHidden() || animal->m_Animation.m_AnimationIndex == -1) {
            ReleaseClaim();
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            break;
        }
        m_Animation.SetAnimation(WILDLIFE_ANIM_WALK);
        if (MoveAlongPath(layer, CHASE_ARRIVAL, false))
            next(WILDLIFE_LOOK);
        break;
    }
    case WILDLIFE_IDLE: break;
    case WILDLIFE_GO_HOME: {
        if (m_HomeId <= 0 || !layer->FindAny(m_HomeId)) {
            Quit();
            break;
        }
        if ((m_HomePoint - m_Position).LengthSquared() < WILDLIFE_AT_HOME_SQUARED) {
            m_Animation.SetAnimation(WILDLIFE_ANIM_IDLE);
            next(WILDLIFE_WAIT);
            break;
        }
        m_Path.Clear();
        m_TargetId = m_HomeId;
        m_TargetPoint = m_HomePoint;
        m_Path.PlanPath(layer, this, m_HomePoint, true);
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        m_Animation.SetAnimation(WILDLIFE_ANIM_WALK);
        next(WILDLIFE_WALK_HOME);
        break;
    }
    case WILDLIFE_WALK_HOME:
        // No search is made on the way; arrival leads back to LOOK and not to WAIT, so he goes on
        // searching from the base.
        if (MoveAlongPath(layer, CHASE_ARRIVAL, false)) {
            m_Animation.SetAnimation(WILDLIFE_ANIM_IDLE);
            next(WILDLIFE_LOOK);
        }
        break;
    // The saved sub-state is loaded unchecked, so an unknown number begins again with a search.
    default: next(WILDLIFE_LOOK); break;
    }
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
    return true;
}

std::string CWildlifeControlGuy::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    switch (m_StateMachine.m_SubState) {
    case WILDLIFE_WAIT: return "Looking for signs of trouble.";
    case WILDLIFE_CHASE: return "Investigating report of animal sighting.";
    case WILDLIFE_GO_HOME:
    case WILDLIFE_WALK_HOME: return "Returning to base.";
    default: return "On patrol for wild animals.";
    }
}

void CWildlifeControlGuy::WriteKind(CByteWriter& file) const
{
    file.WriteI32(WILDLIFE_RECORD_VERSION);
    file.WriteI32(m_ClaimedId);
}

bool CWildlifeControlGuy::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version < 0 || version > WILDLIFE_RECORD_VERSION) {
        DebugPrintf("CWildlifeControlGuy::Read: unknown wildlife control record version %d\n", version);
        file.Fail();
        return false;
    }
    // A version 0 record holds no claim, so nothing further may be read for it.
    if (version >= 1) {
        const int32_t claimed = file.ReadI32();
        // An id naming no animal is let go when the chase finds nothing there.
        m_ClaimedId = claimed > 0 ? claimed : 0;
        // The shared list is not saved itself; it grows back from each loaded member's claim.
        if (m_ClaimedId)
            g_Claims.push_back(m_ClaimedId);
    }
    return file.IsOk();
}
