// The mechanic's job choice, walk, repair and rest.
#include "people/MaintenanceGuy.h"

#include "core/DebugPrintf.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>

namespace {

// Element ids of the facilities that mechanics have taken, shared by the whole crew. FindWork and
// ReadKind add entries and RemoveClaim takes them out. Each entry stands for one claim, so the
// same id may be listed twice.
std::vector<int32_t> g_Claims;
constexpr int32_t MECHANIC_MESH_SLOT = 12;
// Where the search for the lowest score starts. The fixed parts of ScoreJob add up to 2100 at
// most, so distance is the only part that can grow beyond that.
constexpr float NO_JOB_SCORE = 1.0e9f;
constexpr float WALK_ARRIVAL = 5.0f;

bool IsClaimed(int32_t id) { return std::find(g_Claims.begin(), g_Claims.end(), id) != g_Claims.end(); }

// Erases a single entry, so a second claim on the same id survives. Zero means no claim, and an id
// that is not listed is ignored.
void RemoveClaim(int32_t id)
{
    if (id == 0)
        return;
    auto at = std::find(g_Claims.begin(), g_Claims.end(), id);
    if (at != g_Claims.end())
        g_Claims.erase(at);
}

bool IsRepairable(const CCorvaneElement* element)
{
    const int32_t cls = element->GetClassId();
    return cls == CLASS_ID_STRUCTURE || cls == CLASS_ID_LIFT || cls == CLASS_ID_JUMP;
}

// Distance without a square root: the largest axis difference plus a quarter of the other two.
// Differences of 30, 40 and 0 give 40 + 30 / 4 = 47.5, where the true length is 50.
float EstimateDistance(const TVector3& a, const TVector3& b)
{
    float x = std::fabs(a.x - b.x), y = std::fabs(a.y - b.y), z = std::fabs(a.z - b.z);
    // The two swaps bring the largest difference into x. The order of y and z does not matter, as
    // they are only added.
    if (x < y)
        std::swap(x, y);
    if (x < z)
        std::swap(x, z);
    return x + (y + z) / 4.0f;
}

} // namespace

// Slot 12 walks, 14 puts the tool box down, 15 fixes, 56 idles; every other motion is a flail.
TAnimationNames WORKER_ANIMATION_NAMES = {
    "flail", "flail", "flail", "flail",      "flail", "flail", "flail", "flail", "flail", "flail", "flail",
    "flail", "walk",  "flail", "putdownbox", "fix",   "flail", "flail", "flail", "flail", "flail", "flail",
    "flail", "flail", "flail", "flail",      "flail", "flail", "flail", "flail", "flail", "flail", "flail",
    "flail", "flail", "flail", "flail",      "flail", "flail", "flail", "flail", "flail", "flail", "flail",
    "flail", "flail", "flail", "flail",      "flail", "flail", "flail", "flail", "flail", "flail", "flail",
    "flail", "idle",  "Ride",  "Yellflail",  "flail", "flail", "idle",  "idle",  "idle",
};

int32_t CMaintenanceGuy::NameCounter = 0;

CMaintenanceGuy::CMaintenanceGuy() : CStaffMember(STAFF_TYPE_MAINTENANCE)
{
    m_PreviewFrame = MAINTENANCE_PREVIEW_FRAME;
}

CMaintenanceGuy::~CMaintenanceGuy()
{
    --NameCounter;
    // A claim of a member that is gone would keep the facility from every other mechanic.
    RemoveClaim(m_ClaimedId);
    // A facility keeps a pointer to the mechanic servicing it. Wherever that pointer names this
    // object it is reset, or it would outlive him.
    if (m_Layer)
        for (const auto& [id, element] : m_Layer->GetPlacedElements()) {
            TFacilityCare care;
            if (element && GetFacilityCare(element, care) && care.servicing == this)
                SetFacilityServicing(element, nullptr);
        }
}

const std::vector<int32_t>& CMaintenanceGuy::GetClaims() { return g_Claims; }

// Mechanics keep their own m_ClaimedId; releasing an id that is no longer listed does nothing.
void CMaintenanceGuy::ClearClaims() { g_Claims.clear(); }

void CMaintenanceGuy::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitKind(layer, x, y, loading, MECHANIC_MESH_SLOT, &WORKER_ANIMATION_NAMES, "Maintenance", NameCounter);
    if (!loading)
        m_Animation.SetAnimation(SKIER_ANIM_IDLE_NO_SKIS, true);
}

float CMaintenanceGuy::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().maintenance, layer);
}

// A facility below the worn limit brings its condition, less than one point, so among those
// distance decides. One in better shape brings a flat 100, as much as 100 units of way. A broken
// one at 0.3 and 200 away scores 0.3 - 1000 + 200 = -799.7 and beats a worn one at 0.5 and 50 away
// with 50.5.
float CMaintenanceGuy::ScoreJob(CCorvaneElement* facility, float condition, bool broken, bool serviced) const
{
    float score = condition >= MAINTENANCE_WORN_CONDITION ? 100.0f : condition;
    if (facility->GetElementId() == m_SecondTargetId)
        score += 1000.0f;
    if (serviced)
        score += 1000.0f;
    if (broken)
        score -= 1000.0f;
    return score + EstimateDistance(*facility->GetPosition(), m_Position);
}

// Picks the facility with the lowest score and claims it in the same call, so the next mechanic to
// search already passes it over. m_ClaimedId is overwritten, so an earlier claim has to be
// released first. With nothing to do it returns 0 and claims nothing.
int32_t CMaintenanceGuy::FindWork()
{
    if (!m_Layer)
        return 0;
    CCorvaneElement* best = nullptr;
    float bestScore = NO_JOB_SCORE;
    for (const auto& [id, element] : m_Layer->GetPlacedElements()) {
        if (!element || element->IsRemoved() || !IsRepairable(element) || IsClaimed(id))
            continue;
        TFacilityCare care;
        // Written as a negated "less than" so that a condition that is not a number is skipped
        // too.
        if (!GetFacilityCare(element, care) || care.entrance || !(care.condition < MAINTENANCE_GOOD_CONDITION))
            continue;
        const float score = ScoreJob(element, care.condition, care.broken, care.servicing != nullptr);
        // On equal scores the facility met first stays.
        if (score < bestScore) {
            bestScore = score;
            best = element;
        }
    }
    if (!best)
        return 0;
    m_ClaimedId = best->GetElementId();
    g_Claims.push_back(m_ClaimedId);
    return m_ClaimedId;
}

// A null element, or one without facility care, falls back to the point of the base class.
void CMaintenanceGuy::GetWorkPoint(TVector3& out, CCorvaneElement* element) const
{
    TFacilityCare care;
    if (element && GetFacilityCare(element, care))
        out = care.point;
    else
        CStaffMember::GetWorkPoint(out, element);
}

void CMaintenanceGuy::ReleaseClaim()
{
    RemoveClaim(m_ClaimedId);
    // Zeroed so that a second release cannot erase an entry a colleague has made for the same id
    // since.
    m_ClaimedId = 0;
}

void CMaintenanceGuy::Quit()
{
    // The claim goes before the base class handles the leaving, so the facility is open to
    // colleagues again.
    ReleaseClaim();
    CStaffMember::Quit();
}

// Runs one tick of the cycle: choose, walk, put the box down, fix, and choose again by way of the
// staff states. Without a job the walk leads home and ends in relaxing. Targets are held by id and
// looked up again in each step that needs them, because a facility can vanish between ticks.
bool CMaintenanceGuy::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    CStaffStateMachine& sm = m_StateMachine;
    switch (sm.m_SubState) {
    case MAINTENANCE_CHOOSE: {
        // Kept before FindWork runs, since ScoreJob reads it to put the last job 1000 points back.
        m_SecondTargetId = m_TargetId;
        m_TargetId = FindWork();
        // The target may become the home building below, so this remembers whether there is real
        // work.
        const bool job = m_TargetId != 0;
        if (job) {
            m_AtDestination = false;
        } else if (m_HomeId <= 0) {
            // With neither a job nor a home he leaves. The return skips the rest of the tick, so
            // nothing touches him after Quit.
            Quit();
            return true;
        } else if (layer->FindAny(m_HomeId)) {
            m_TargetId = m_HomeId;
        }
        CCorvaneElement* target = m_TargetId ? layer->FindAny(m_TargetId) : nullptr;
        // The home is gone as well, so he relaxes where he stands and chooses again later.
        if (!target) {
            m_TargetId = 0;
            m_Animation.SetAnimation(MAINTENANCE_ANIM_PUT_DOWN, true);
            sm.SetSubState(MAINTENANCE_RELAX, true);
            break;
        }
        TFacilityCare care;
        if (!GetFacilityCare(target, care)) {
            ReleaseClaim();
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            break;
        }
        // The first waypoint can be taken only after the new route is planned, and the old route
        // is cleared so none of its points are walked.
        m_Path.Clear();
        m_Path.PlanPathTo(layer, this, m_TargetId, true);
        m_TargetPoint = care.point;
        m_NextWaypoint = m_Path.PopNextPoint();
        // Only a job is being serviced: the home building stays free for a colleague to repair.
        if (job)
            SetFacilityServicing(target, this);
        m_Animation.SetAnimation(MAINTENANCE_ANIM_WALK);
        sm.SetSubState(MAINTENANCE_WALK, true);
        break;
    }
    case MAINTENANCE_WALK: {
        m_Animation.SetAnimation(MAINTENANCE_ANIM_WALK);
        if (!layer->FindAny(m_TargetId)) {
            ReleaseClaim();
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            break;
        }
        // Only a job or a repair clears m_AtDestination. A mechanic who is already home and again
        // finds no work therefore goes straight back to relaxing, without putting the box down
        // again.
        if (m_AtDestination) {
            m_Animation.SetAnimation(MAINTENANCE_ANIM_IDLE, true);
            sm.SetSubState(MAINTENANCE_RELAX, true);
        } else if (MoveAlongPath(layer, WALK_ARRIVAL, false)) {
            m_AtDestination = true;
            m_Animation.SetAnimation(MAINTENANCE_ANIM_PUT_DOWN, true);
            sm.SetSubState(MAINTENANCE_PUT_DOWN, true);
        }
        break;
    }
    case MAINTENANCE_PUT_DOWN:
        // A mesh without the motion does not hold the mechanic up.
        if (m_Animation.IsFinished() || !m_Animation.GetSequenceList()) {
            if (m_TargetId == m_HomeId) {
                m_Animation.SetAnimation(MAINTENANCE_ANIM_IDLE, true);
                sm.SetSubState(MAINTENANCE_RELAX, true);
            } else {
                m_Animation.SetAnimation(MAINTENANCE_ANIM_FIX, true);
                sm.SetSubState(MAINTENANCE_FIX, true);
            }
        }
        break;
    case MAINTENANCE_FIX: {
        // Cleared so that a trip home after this job is really walked.
        m_AtDestination = false;
        CCorvaneElement* target = layer->FindAny(m_TargetId);
        TFacilityCare care;
        if (!target || !GetFacilityCare(target, care)) {
            ReleaseClaim();
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
            break;
        }
        RepairFacility(target, layer->GetStats());
        // care still holds the values from before the repair, so it is read again for the test
        // below.
        GetFacilityCare(target, care);
        // Work starts below 0.92 but runs up to 1.0, so a facility just finished is not due again
        // at once.
        if (care.condition >= 1.0f) {
            SetFacilityServicing(target, nullptr);
            ReleaseClaim();
            // After a building the next choice sees it as the last job; a lift or jump is forgotten.
            if (target->GetClassId() == CLASS_ID_STRUCTURE)
                sm.SetState(STAFF_STATE_READY, 0);
            else
                sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
        }
        break;
    }
    case MAINTENANCE_RELAX:
        // At 150 ticks he still rests; he chooses once the count has passed it.
        if (sm.m_Ticks > MAINTENANCE_RELAX_TICKS)
            sm.SetSubState(MAINTENANCE_CHOOSE, true);
        break;
    default:
        // Another kind's resume step (a Quit that kept the member) starts the cycle again.
        sm.SetSubState(MAINTENANCE_CHOOSE, true);
        break;
    }
    // Walking changes x and y, so the height is taken from the ground afterwards.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    return true;
}

// The target may be gone by now, so each text that names it has one to fall back on. Choosing and
// putting the box down count as fixing here.
std::string CMaintenanceGuy::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    CCorvaneElement* target = GetTarget(m_Layer);
    switch (m_StateMachine.m_SubState) {
    case MAINTENANCE_WALK: return target ? "Walking to " + target->GetName() : "Wandering...";
    case MAINTENANCE_RELAX: return "Waiting for a building to fix.";
    default: return target ? "Fixing " + target->GetName() : "Relaxing...";
    }
}

// ReadKind takes the fields in this same order; a new field needs a higher version and a matching
// test there.
void CMaintenanceGuy::WriteKind(CByteWriter& file) const
{
    file.WriteI32(MAINTENANCE_RECORD_VERSION);
    file.WriteI32(m_ClaimedId);
    file.WriteBool(m_AtDestination);
}

bool CMaintenanceGuy::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version < 1 || version > MAINTENANCE_RECORD_VERSION) {
        DebugPrintf("CMaintenanceGuy::Read: unknown maintenance record version %d\n", version);
        // Marks the reader itself as failed, so later checks of IsOk see it as well.
        file.Fail();
        return false;
    }
    // Older records hold no claim, and the flag follows the version directly. Reading an id there
    // would shift the fields after it.
    if (version >= 3) {
        const int32_t claimed = file.ReadI32();
        // The facilities load after the staff: a claim naming nothing is let go when the walk finds no target.
        // The members of the resort a load replaces still hold theirs until they go, each its own entry.
        m_ClaimedId = claimed > 0 ? claimed : 0;
        // Entered again so that colleagues who search after the load pass this facility over.
        if (m_ClaimedId)
            g_Claims.push_back(m_ClaimedId);
    }
    m_AtDestination = file.ReadBool();
    return file.IsOk();
}
