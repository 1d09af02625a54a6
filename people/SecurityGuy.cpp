// The security guard's beat.
#include "people/SecurityGuy.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/SanitationGuy.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"
#include "world/StructureTypes.h"

#include <vector>

namespace {

// Walks a guard between randomly picked structures near him. Work alternates between choosing and
// walking: FindWork draws a structure through FindPatrolStructure, a path is planned to it, and
// arrival leads back to choosing. The hold substate is left alone by Work and shows only in the
// status text. The saved record carries nothing but a version number.
constexpr float BEAT_ARRIVAL = 25.0f;

} // namespace

// Collects every candidate before drawing, which gives each structure in reach its turn in the
// draw whatever its place in the element list.
int32_t FindPatrolStructure(const CStaffMember& member, CResortModel* layer)
{
    if (!layer)
        return 0;
    std::vector<int32_t> near;
    for (const auto& [id, element] : layer->GetPlacedElements()) {
        CStructure* structure = element && !element->IsRemoved() ? AsStructure(element) : nullptr;
        if (!structure || id == member.m_HomeId || StructureType(*structure) == STRUCTURE_ENTRANCE)
            continue;
        // Squared lengths spare a square root: 250000 is 500 squared, and a line ending exactly
        // 500 units away is already out.
        if ((LineLastPoint(StructureLine(*structure)) - member.m_Position).LengthSquared() < PATROL_REACH_SQUARED)
            near.push_back(id);
    }
    // The empty test also guards the modulo against zero. With three ids near, a draw of 7 gives 7
    // % 3 = 1, the second id.
    return near.empty() ? 0 : near[static_cast<size_t>(GameRand()) % near.size()];
}

int32_t CSecurityGuy::NameCounter = 0;

CSecurityGuy::CSecurityGuy() : CStaffMember(STAFF_TYPE_SECURITY) { m_PreviewFrame = SECURITY_PREVIEW_FRAME; }

CSecurityGuy::~CSecurityGuy() { --NameCounter; }

void CSecurityGuy::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, SECURITY_MESH_SLOT, &CLEANER_ANIMATION_NAMES, "Security", NameCounter);
    // Slot 1 of the cleaner's table is an idle motion. A loaded guard is not reset to it.
    if (!loading)
        m_Animation.SetAnimation(1, true);
}

float CSecurityGuy::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().maintenance, layer);
}

bool CSecurityGuy::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    switch (sm.m_SubState) {
    case SECURITY_CHOOSE: {
        // Keeps the previous stop before FindWork replaces it; the draw does not exclude that
        // stop, so he may get it again.
        m_SecondTargetId = m_TargetId;
        m_TargetId = FindWork();
        CCorvaneElement* target = m_TargetId ? layer->FindAny(m_TargetId) : nullptr;
        // With nothing in reach the substate stays on choosing, so he draws again next tick.
        if (!target)
            break;
        TFacilityCare care;
        // A structure without a care point cannot be walked to, so the target is given up through
        // the staff state instead of a path being planned.
        if (!GetFacilityCare(target, care)) {
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            break;
        }
        m_Path.Clear();
        m_Path.PlanPathTo(layer, this, m_TargetId, true);
        m_TargetPoint = care.point;
        // With no path he heads straight for the care point.
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        m_Animation.SetAnimation(CLEANER_ANIM_WALK);
        sm.SetSubState(SECURITY_WALK, true);
        break;
    }
    case SECURITY_WALK:
        m_Animation.SetAnimation(CLEANER_ANIM_WALK);
        if (MoveAlongPath(layer, BEAT_ARRIVAL, false))
            sm.SetSubState(SECURITY_CHOOSE, true);
        break;
    case SECURITY_HOLD: break;
    default: sm.SetSubState(SECURITY_CHOOSE, true); break;
    }
    // Runs after every substate, so height and grid cell follow whatever move was just made.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
    return true;
}

std::string CSecurityGuy::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    return m_StateMachine.m_SubState == SECURITY_HOLD ? "Removing a troublemaker from the park."
                                                      : "On patrol for bad guys.";
}

void CSecurityGuy::WriteKind(CByteWriter& file) const { file.WriteI32(SECURITY_RECORD_VERSION); }

bool CSecurityGuy::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    // Tested before the version: a failed read could leave 0, which is a valid version here.
    if (!file.IsOk())
        return false;
    if (version != SECURITY_RECORD_VERSION) {
        DebugPrintf("CSecurityGuy::Read: unknown security record version %d\n", version);
        file.Fail();
        return false;
    }
    return true;
}
