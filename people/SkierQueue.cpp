// The guest's bookkeeping of queues and targets: the impatience check, leaving every line, forgetting a route,
// the nearest lift, the instructor a companion belongs to, and the building a guest uses.
#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/SkiInstructor.h"
#include "people/Skier.h"
#include "world/ResortModel.h"

namespace {

// Odds per CheckQueue call, so a queued guest looks at its place about once in thirty calls on
// average.
constexpr float LINE_CHECK_ODDS = 0.033f;
constexpr int32_t LONG_WAIT_TICKS = 1800;
// With a long wait of 1800, the first count that can complain is 1830, then 1860, 1890 and so on;
// 1800 itself is not above the limit.
constexpr int32_t WAIT_COMPLAINT_EVERY = 30;
constexpr float WAIT_COMPLAINT_ODDS = 0.2f;

// The line, closed flag and impatience limit of a structure, lift or jump.
struct TQueueTarget
{
    // Borrowed from the element, which keeps the line.
    CSkierLine* line = nullptr;
    bool closed = false;
    int32_t limit = 0;
};

// Tries structure, lift and jump in that order and writes to out only when it returns true. The
// limit is the highest place a guest still puts up with: at a jump place 6 is accepted and place 7
// is not.
bool QueueTargetOf(CCorvaneElement* element, TQueueTarget& out)
{
    if (CStructure* s = AsStructure(element)) {
        out = {&StructureLine(*s), IsStructureClosed(*s), 2};
        return true;
    }
    if (CLift* lift = AsLift(element)) {
        out = {&LiftLine(*lift), IsLiftClosed(*lift), 20};
        return true;
    }
    TGuestJump jump;
    if (GetGuestJump(element, jump) && jump.line) {
        out = {jump.line, jump.closed, 6};
        return true;
    }
    return false;
}

} // namespace

// Returns true when the guest gives up by itself: target closed, place too far back, or wait too
// long. A departure forced by leave does not make the result true. Without a target the state is
// left as it is.
bool CSkier::CheckQueue(CResortModel* layer, bool leave)
{
    ++m_QueueWait;
    bool result = false;
    CCorvaneElement* target = GetTargetElement(layer);
    if (m_TargetId != 0 && !target)
        DebugPrintf("A definite crash avoided.\n");
    TQueueTarget queue;
    const bool queued = target && QueueTargetOf(target, queue);
    if (queued) {
        result = queue.closed;
        // The random draw comes first, so the place in line is looked up only on the few calls
        // that pass it.
        if (GameRandFraction() < LINE_CHECK_ODDS && LinePlaceOf(*queue.line, this) > queue.limit) {
            m_Stats.AddThought(THOUGHT_LINES_TOO_LONG);
            result = true;
        }
    }
    if (!leave && m_QueueWait > LONG_WAIT_TICKS && m_QueueWait % WAIT_COMPLAINT_EVERY == 0 &&
        GameRandFraction() < WAIT_COMPLAINT_ODDS) {
        m_Stats.AddThought(THOUGHT_WAITING_IN_LINE);
        result = true;
    }
    // The guest leaves its line first and changes state only once its place reads -1. Until then
    // the wait count is kept too, so both change together. A target without a line has nothing to
    // leave and the state changes at once.
    if (target && (leave || result)) {
        if (queued)
            LeaveLine(*queue.line, this);
        if (!queued || LinePlaceOf(*queue.line, this) == -1) {
            m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            m_QueueWait = 0;
        }
    }
    return result;
}

// Clears only this guest's side of the partner link. A caller that must also release the partner
// has to save m_PartnerId first, as DoDropped does.
void CSkier::ResetRoute(CResortModel* layer)
{
    m_FellFromLiftId = 0;
    m_TargetId = 0;
    m_PartnerId = 0;
    m_Route.m_Route.clear();
    m_Path.m_Points.clear();
    LeaveAllLines(layer);
}

// Sweeps all placed elements instead of using m_TargetId, so it still works after ResetRoute has
// zeroed the target.
void CSkier::LeaveAllLines(CResortModel* layer)
{
    if (!layer)
        return;
    for (const auto& [id, element] : layer->GetPlacedElements())
        if (CSkierLine* line = GetGuestLine(element))
            LeaveLine(*line, this);
}

// Returns -1 when there is no lift. Squared distances are enough for comparing, and on a tie the
// lift met first stays.
int32_t CSkier::FindNearbyLift(CResortModel* layer) const
{
    if (!layer)
        return -1;
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (const auto& [id, element] : layer->GetPlacedElements()) {
        if (!element || element->GetClassId() != CLASS_ID_LIFT)
            continue;
        const float d = (element->m_Position - m_Position).LengthSquared();
        if (best == -1 || d < bestDistance) {
            best = element->GetElementId();
            bestDistance = d;
        }
    }
    return best;
}

// The link is stored on the instructor, so the staff is searched for the one whose m_CompanionId
// names this guest.
CStaffMember* CSkier::FindInstructor(CResortModel* layer) const
{
    if (!layer || (m_Kind != SKIER_KIND_SKI_INSTRUCTOR && m_Kind != SKIER_KIND_BOARD_INSTRUCTOR))
        return nullptr;
    for (const auto& [id, member] : layer->GetStaff()) {
        if (!member ||
            (member->m_StaffType != STAFF_TYPE_SKI_INSTRUCTOR && member->m_StaffType != STAFF_TYPE_BOARD_INSTRUCTOR))
            continue;
        if (const auto* instructor = dynamic_cast<const CSkiInstructor*>(member);
            instructor && instructor->m_CompanionId == GetElementId())
            return member;
    }
    return nullptr;
}

// Pairs with LeaveStructure: the id stored here tells it which building loses an occupant. Only
// one id is held, so the guest has to leave one building before using the next.
CStructure* CSkierStats::UseStructure(CStructure* structure)
{
    if (!structure)
        return nullptr;
    m_UsedStructure = GetFacilityId(structure);
    AddStructureOccupant(*structure);
    return structure;
}

// The id is zeroed even if the building can no longer be found, so a second call removes no
// occupant twice.
void CSkierStats::LeaveStructure(CResortModel* layer)
{
    if (layer && m_UsedStructure != 0)
        if (CStructure* s = AsStructure(layer->FindAny(m_UsedStructure)))
            RemoveStructureOccupant(*s);
    m_UsedStructure = 0;
}
