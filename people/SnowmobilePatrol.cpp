// The snowmobile patrol's round: wait, drive to the guest, walk over, treat, walk back, drive home.
#include "people/SnowmobilePatrol.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "people/SkiNav.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"

#include <cmath>

namespace {

// Runs one rescue at a time as a chain of substeps on the worker's state machine: Work does the
// current substep on each tick and picks the next. A non-zero m_RescueSkierId starts a round, and
// the guest is looked up from that id whenever needed. Two positions are kept apart, m_Position
// for the vehicle and m_RiderPosition for the rider on foot, who walks back to the first. A failed
// plan skips ahead to the way home or to waiting. WriteKind and ReadKind save and restore the
// round's own fields in one fixed order.
constexpr int32_t VEHICLE_MESH_SLOT = 28;
constexpr int32_t ANIM_WALK = 13;
constexpr int32_t ANIM_FIX = 15;
constexpr int32_t ANIM_RIDE = 57;
constexpr float REACHED_PATIENT = 2.0f;
constexpr float REACHED_VEHICLE = 0.5f;
constexpr float HOME_RANGE = 1.0f;

} // namespace

// The patroller's worker motions: 12 walks, 13 flails, 14 puts down the kit, 15 treats, 57 rides; the rest idle.
TAnimationNames SNOWMOBILE_PATROL_ANIMATION_NAMES = {
    "idle",  "idle",       "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "walk",
    "flail", "putdownbox", "fix",  "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle",       "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle",       "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle", "idle",
    "idle",  "idle",       "idle", "idle", "idle", "Ride", "idle", "idle", "idle", "idle", "idle", "idle",
};

int32_t CSnowmobilePatrol::NameCounter = 0;

CSnowmobilePatrol::CSnowmobilePatrol() : CAvalancheControlGuy(STAFF_TYPE_SNOWMOBILE_PATROL)
{
    m_PreviewFrame = SNOWMOBILE_PATROL_PREVIEW_FRAME;
}

CSnowmobilePatrol::~CSnowmobilePatrol() { --NameCounter; }

void CSnowmobilePatrol::Init(CResortModel* layer, float x, float y, bool loading)
{
    InitRide(layer, x, y, loading, PEOPLE_MESH_SKI_PATROL, VEHICLE_MESH_SLOT, &SNOWMOBILE_PATROL_ANIMATION_NAMES,
             "Snowmobile Patrol", NameCounter);
    // A new patrol starts out waiting; while loading, the substep is left alone, so a round under
    // way is not reset here.
    if (!loading)
        m_StateMachine.SetSubState(SNOWMOBILE_PATROL_WAIT, true);
}

float CSnowmobilePatrol::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().patrol, layer);
}

CSkier* CSnowmobilePatrol::GetPatient() const
{
    // Looking the guest up by id on each call turns one who has gone into null instead of a stale
    // pointer. Work sets m_Layer before its substeps get here, as without it the answer is null
    // too.
    CSkier* patient = m_RescueSkierId != 0 && m_Layer ? m_Layer->FindAnySkier(m_RescueSkierId) : nullptr;
    return patient && !patient->IsRemoved() ? patient : nullptr;
}

void CSnowmobilePatrol::DropPatient()
{
    // The link is cleared only if it names this patrol, so a guest tied to another partner keeps
    // that tie. The id goes last, because GetPatient finds the guest through it.
    if (CSkier* patient = GetPatient(); patient && patient->m_PartnerId == GetElementId())
        patient->m_PartnerId = 0;
    m_RescueSkierId = 0;
}

void CSnowmobilePatrol::Quit()
{
    // The base class goes first because its outcome decides: the patient is given up only if the
    // state is now STAFF_STATE_LEAVING, and otherwise the rescue goes on.
    CStaffMember::Quit();
    if (m_StateMachine.m_State == STAFF_STATE_LEAVING)
        DropPatient();
}

// Naming CStaffMember passes over any handling that CAvalancheControlGuy has for leaving.
bool CSnowmobilePatrol::LeaveResort(CResortModel* layer) { return CStaffMember::LeaveResort(layer); }

bool CSnowmobilePatrol::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    m_Layer = layer;
    CStaffStateMachine& sm = m_StateMachine;
    const int32_t sub = sm.m_SubState;
    const float step = 0.01f * tickMs;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    // Relies on the order of the substep numbers: 0 to 2 and 7 upwards are on the vehicle, while 3
    // to 6 are on foot and set their animation as they change.
    const bool riding = sub <= SNOWMOBILE_PATROL_DRIVE || sub >= SNOWMOBILE_PATROL_MOUNT;
    if (riding)
        m_Animation.SetAnimation(ANIM_RIDE);
    // The rider walks by steering his facing toward the goal.
    auto walkToward = [&](const TVector3& goal) {
        // The pull toward the goal is added to the old facing, so he turns in a curve. At 33 ms
        // step is 0.33; if he already faces the goal, v is 1.33 long and he moves 1.33 * 0.33,
        // about 0.44 units. The facing is then made a unit vector again, or his speed would build
        // up from tick to tick.
        const TVector3 v = FlatUnit(m_RiderPosition, goal) * step + m_RiderFacing;
        m_RiderPosition += v * step;
        m_RiderPosition.z = layer->GetHeightAt(m_RiderPosition.x, m_RiderPosition.y, nullptr, false);
        m_RiderFacing = FlatUnit(TVector3(), v);
    };
    switch (sub) {
    case SNOWMOBILE_PATROL_WAIT:
        PlaceRider();
        // The id is tested for a new round here, so one that arrives during the drive home waits
        // until that drive has ended.
        if (m_RescueSkierId != 0)
            next(SNOWMOBILE_PATROL_PLAN);
        break;
    case SNOWMOBILE_PATROL_PLAN:
        m_Path.Clear();
        if (GetPatient() && m_Path.PlanPathTo(layer, this, m_RescueSkierId, true)) {
            // The drive starts from where the vehicle stands, not from a point left over from the
            // last drive.
            m_DrivePoint = m_Position;
            m_TargetId = m_RescueSkierId;
            next(SNOWMOBILE_PATROL_DRIVE);
        } else {
            // A guest he cannot reach calls again, perhaps for someone who can.
            DropPatient();
            next(SNOWMOBILE_PATROL_PLAN_HOME);
        }
        break;
    case SNOWMOBILE_PATROL_DRIVE:
        if (DriveToward(tickMs, SNOWMOBILE_PATROL_PARK_DISTANCE))
            next(SNOWMOBILE_PATROL_DISMOUNT);
        break;
    case SNOWMOBILE_PATROL_DISMOUNT:
        StepOffToward(layer, m_TargetPoint);
        next(SNOWMOBILE_PATROL_WALK_OUT);
        m_Animation.SetAnimation(ANIM_WALK, true);
        break;
    case SNOWMOBILE_PATROL_WALK_OUT:
        if (FlatDistance(m_RiderPosition, m_TargetPoint) >= REACHED_PATIENT) {
            walkToward(m_TargetPoint);
        } else {
            m_Animation.SetAnimation(ANIM_FIX, true, -1, 0);
            next(SNOWMOBILE_PATROL_TREAT);
        }
        break;
    case SNOWMOBILE_PATROL_TREAT:
        if (CSkier* patient = GetPatient()) {
            // An injury of 0.5 takes 2500 ms, or 76 ticks of 33 ms. The test is for less than
            // zero, so an injury landing exactly on zero needs one more tick.
            patient->m_Stats.m_Injury -= tickMs * SNOWMOBILE_PATROL_TREAT_RATE;
            if (patient->m_Stats.m_Injury < 0.0f) {
                patient->m_Stats.m_Injury = 0.0f;
                patient->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
                // Healed, the guest owes the patrol nothing: a later fall calls for help afresh.
                if (patient->m_PartnerId == GetElementId())
                    patient->m_PartnerId = 0;
                next(SNOWMOBILE_PATROL_WALK_BACK);
                m_Animation.SetAnimation(ANIM_WALK, true);
                // He was facing the patient, with the vehicle roughly behind him. The pull in
                // walkToward is just 0.33 against a facing of 1 at 33 ms, so without this
                // about-turn he would first walk on away from the vehicle.
                m_RiderFacing = m_RiderFacing * -1.0f;
            }
        } else {
            next(SNOWMOBILE_PATROL_WALK_BACK);
            m_Animation.SetAnimation(ANIM_WALK, true);
            m_RescueSkierId = 0;
        }
        break;
    case SNOWMOBILE_PATROL_WALK_BACK:
        walkToward(m_Position);
        if (FlatDistance(m_RiderPosition, m_Position) < REACHED_VEHICLE) {
            // After a healing the id is kept until here, which lets GetStatusText go on naming the
            // guest during the walk back.
            m_RescueSkierId = 0;
            next(SNOWMOBILE_PATROL_MOUNT);
        }
        break;
    case SNOWMOBILE_PATROL_MOUNT:
        PlaceRider();
        next(SNOWMOBILE_PATROL_PLAN_HOME);
        break;
    case SNOWMOBILE_PATROL_PLAN_HOME:
        m_Path.Clear();
        // With no home or no route to it, he waits where the vehicle stands.
        if (m_HomeId > 0 && m_Path.PlanPathTo(layer, this, m_HomeId, true)) {
            m_TargetId = m_HomeId;
            m_DrivePoint = m_Position;
            next(SNOWMOBILE_PATROL_DRIVE_HOME);
        } else {
            next(SNOWMOBILE_PATROL_WAIT);
        }
        break;
    case SNOWMOBILE_PATROL_DRIVE_HOME:
        if (DriveToward(tickMs, HOME_RANGE))
            next(SNOWMOBILE_PATROL_WAIT);
        break;
    default: next(SNOWMOBILE_PATROL_WAIT); break;
    }
    layer->UpdateElementCell(this);
    return true;
}

std::string CSnowmobilePatrol::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    const int32_t sub = m_StateMachine.m_SubState;
    if (sub == SNOWMOBILE_PATROL_WAIT)
        return "Watching for a skier in need.";
    if (sub == SNOWMOBILE_PATROL_PLAN_HOME || sub == SNOWMOBILE_PATROL_DRIVE_HOME)
        return "Returning to base.";
    // The text is empty once the id is cleared or the guest has gone, as it is while mounting.
    if (sub >= SNOWMOBILE_PATROL_PLAN && sub <= SNOWMOBILE_PATROL_MOUNT) {
        const CSkier* patient = GetPatient();
        return patient ? "Rescuing " + patient->GetName() + "." : "";
    }
    return "Thinking...";
}

void CSnowmobilePatrol::WriteKind(CByteWriter& file) const
{
    // The order of the writes is the record format and must match ReadKind.
    file.WriteI32(SNOWMOBILE_PATROL_RECORD_VERSION);
    for (const TVector3* v : {&m_RiderPosition, &m_RiderFacing}) {
        file.WriteF32(v->x);
        file.WriteF32(v->y);
        file.WriteF32(v->z);
    }
    file.WriteI32(m_RescueSkierId);
    for (float c : {m_DrivePoint.x, m_DrivePoint.y, m_DrivePoint.z})
        file.WriteF32(c);
    file.WriteU8(m_ReservedFlag);
    for (float c : {m_ReservedPoint.x, m_ReservedPoint.y, m_ReservedPoint.z})
        file.WriteF32(c);
}

bool CSnowmobilePatrol::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    // Older versions are accepted and newer ones refused: with an unknown layout, whatever follows
    // would be read from the wrong place.
    if (version < 0 || version > SNOWMOBILE_PATROL_RECORD_VERSION) {
        DebugPrintf("CSnowmobilePatrol::Read: unknown snowmobile patrol record version %d\n", version);
        file.Fail();
        return false;
    }
    auto vec = [&file](TVector3& v) {
        v.x = file.ReadF32();
        v.y = file.ReadF32();
        v.z = file.ReadF32();
        // One bad component zeroes the whole vector, which keeps NaN and infinity out of the later
        // distance and steering sums.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            v.Set(0.0f, 0.0f, 0.0f);
    };
    // Version 0 records hold no rider, so both vectors keep the values they already had.
    if (version >= 1) {
        vec(m_RiderPosition);
        vec(m_RiderFacing);
    }
    m_RescueSkierId = file.ReadI32();
    vec(m_DrivePoint);
    m_ReservedFlag = file.ReadU8();
    vec(m_ReservedPoint);
    if (!file.IsOk())
        return false;
    // Guests load before staff: a patient that is no guest of this game is forgotten.
    if (m_RescueSkierId != 0 && (!layer || !layer->FindAnySkier(m_RescueSkierId))) {
        DebugPrintf("CSnowmobilePatrol::Read: patient %d is no guest\n", m_RescueSkierId);
        m_RescueSkierId = 0;
    }
    return true;
}
