// The rescue helicopter's flight: take off, climb, fly out, lift in, fly back, land, treat, release, rest.
#include "people/ChopperPatrol.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Flies one rescue at a time as a chain of sub-states that Work advances once per call. The
// patient is kept as an id, not a pointer, and GetPatient looks it up afresh wherever it is
// needed, so a guest who disappears ends the rescue by way of STAFF_STATE_FORGET_TARGET, where
// Tick clears the id. Climbing and landing change only the height, while FlyStep moves along the
// heading and resets the height from the terrain. Quit either sends the helicopter down to its pad
// or diverts the same chain into a climb and a flight to the entrance.
constexpr int32_t ANIM_FLY = 0;
constexpr int32_t ANIM_IDLE = 7;
constexpr int32_t ANIM_PICKUP = 14;

// Unlike the staff's flat unit, two points on one spot give the east heading.
TVector3 FlatHeading(const TVector3& from, const TVector3& to)
{
    TVector3 d(to.x - from.x, to.y - from.y, 0.0f);
    const float length = d.Length();
    return length > 0.0f ? d * (1.0f / length) : TVector3(1.0f, 0.0f, 0.0f);
}

} // namespace

// Slot 7 and 8 idle on the pad, 14 lowers the stretcher, 59 is the fast rotor, 61 to 63 walk; the rest fly.
TAnimationNames CHOPPER_ANIMATION_NAMES = {
    "fly", "fly",    "fly", "fly", "fly", "fly", "fly", "idle",   "idle", "fly",  "fly",  "fly",  "fly",
    "fly", "pickup", "fly", "fly", "fly", "fly", "fly", "fly",    "fly",  "fly",  "fly",  "fly",  "fly",
    "fly", "fly",    "fly", "fly", "fly", "fly", "fly", "fly",    "fly",  "fly",  "fly",  "fly",  "fly",
    "fly", "fly",    "fly", "fly", "fly", "fly", "fly", "fly",    "fly",  "fly",  "fly",  "fly",  "fly",
    "fly", "fly",    "fly", "fly", "fly", "fly", "fly", "flyfly", "fly",  "walk", "walk", "walk",
};

int32_t CChopperPatrol::NameCounter = 0;

CChopperPatrol::CChopperPatrol() : CStaffMember(STAFF_TYPE_HELICOPTER_PATROL)
{
    m_PreviewFrame = CHOPPER_PREVIEW_FRAME;
}

CChopperPatrol::~CChopperPatrol() { --NameCounter; }

// The x and y arguments are not used: a new helicopter starts at m_HomePoint, which must therefore
// be set before this call. When loading, the position, name, waypoints and sub-state are left as
// they are.
void CChopperPatrol::Init(CResortModel* layer, float x, float y, bool loading)
{
    m_Layer = layer;
    if (!loading)
        m_Position = m_HomePoint;
    m_MeshSlot = PEOPLE_MESH_HELICOPTER;
    m_Animation.SetNames(&CHOPPER_ANIMATION_NAMES);
    m_Animation.SetSequenceList(GetPeopleMeshSequences(PEOPLE_MESH_HELICOPTER));
    // Counted for loaded helicopters as well as new ones, because the destructor takes one off for
    // either. The number is read before the increment, so the first name ends in #0.
    const int32_t number = NameCounter++;
    if (!loading) {
        SetName("ChopperPatrol #" + std::to_string(number));
        if (layer)
            m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
        m_NextWaypoint = m_Position;
        m_TargetPoint = m_Position;
        m_StateMachine.SetSubState(CHOPPER_ON_PAD, true);
    }
}

float CChopperPatrol::GetWagePerTick(const CResortModel* layer) const
{
    return WagePerTick(GetStaffWages().chopperPatrol, layer);
}

// Once fired, the helicopter draws no more wages, though it still has to climb and fly away before
// it leaves.
void CChopperPatrol::PayWages(CResortModel* layer)
{
    if (!m_Fired)
        CStaffMember::PayWages(layer);
}

// Gives null for id 0, for a missing layer, for an id that no longer finds a guest and for a guest
// already removed. Callers must test the result on each tick and not keep it.
CSkier* CChopperPatrol::GetPatient() const
{
    CSkier* patient = m_RescueSkierId != 0 && m_Layer ? m_Layer->FindAnySkier(m_RescueSkierId) : nullptr;
    return patient && !patient->IsRemoved() ? patient : nullptr;
}

bool CChopperPatrol::Tick(CResortModel* layer)
{
    // Forgetting the target forgets the guest too; it calls again and may be given to someone else.
    if (m_StateMachine.m_State == STAFF_STATE_FORGET_TARGET) {
        // The guest's partner id is cleared only while it still names this helicopter, so a claim
        // made by another rescuer is left standing.
        if (CSkier* patient = GetPatient(); patient && patient->m_PartnerId == GetElementId())
            patient->m_PartnerId = 0;
        m_RescueSkierId = 0;
    }
    // While U is held each helicopter reports where it is on the screen and whether it was drawn there.
    if (layer && InputOf(layer->GetSkiWorld()).IsKeyDown('U'))
        DebugPrintf("X: %f, Y: %f -> %s", m_ScreenPosition.x, m_ScreenPosition.y,
                    m_Drawn ? "RENDERED\n" : "not rendered\n");
    // The helicopter flies over everything: the walking code's off-grid waypoint check must not catch it.
    m_NextWaypoint = m_Position;
    m_WaypointCache = m_Position;
    return CStaffMember::Tick(layer);
}

// Height is set from the ground under the new point rather than adjusted from the old height, so
// the flight follows the slope: over ground at 1010 it is at 1034, over ground at 1015 at 1039. A
// direction with no flat part moves it east.
void CChopperPatrol::FlyStep(float step)
{
    TVector3 d(m_Direction.x, m_Direction.y, 0.0f);
    const float length = d.Length();
    d = length > 0.0f ? d * (1.0f / length) : TVector3(1.0f, 0.0f, 0.0f);
    m_Position.x += d.x * step;
    m_Position.y += d.y * step;
    m_Position.z =
        (m_Layer ? m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f) + CHOPPER_FLIGHT_HEIGHT;
}

// Runs one case per call, so a sub-state chosen by next does its first work on the following call.
// Movement is a fixed step per call; tickMs does not scale it.
bool CChopperPatrol::Work(CResortModel* layer, float tickMs)
{
    if (!layer)
        return true;
    // GetPatient and FlyStep read m_Layer, not the argument, so it has to be current before the
    // switch.
    m_Layer = layer;
    CStaffStateMachine& sm = m_StateMachine;
    auto next = [&sm](int32_t subState) { sm.SetSubState(subState, true); };
    // Only changes the state. The patient's id stays set until Tick next sees the forget state and
    // clears both sides of the link.
    auto giveUp = [&sm] { sm.SetState(STAFF_STATE_FORGET_TARGET, 0); };
    // Null when there is no home id or the building is gone. The end of the lift, the flight back
    // and the landing each give up in that case, while the way out does not need it.
    CCorvaneElement* home = m_HomeId > 0 ? layer->FindAny(m_HomeId) : nullptr;
    auto face = [&](const TVector3& point) {
        const TVector3 d = FlatHeading(m_Position, point);
        SetDirection(d.x, d.y, 0.0f);
    };
    switch (sm.m_SubState) {
    case CHOPPER_ON_PAD:
        // An exact comparison: the idle animation plays only when the helicopter stands precisely
        // on its home point, which the landing ensures by copying that point.
        m_Animation.SetAnimation(m_Position == m_HomePoint ? ANIM_IDLE : ANIM_FLY);
        if (m_RescueSkierId != 0) {
            m_Animation.SetAnimation(ANIM_FLY);
            next(CHOPPER_TAKE_OFF);
        }
        break;
    case CHOPPER_TAKE_OFF: {
        CSkier* patient = GetPatient();
        if (!patient) {
            giveUp();
            break;
        }
        // A copy taken once. The flight out aims at this spot and does not follow the guest if it
        // moves later.
        m_PickupPoint = patient->m_Position;
        const float pad = std::trunc(layer->GetHeightAt(m_HomePoint.x, m_HomePoint.y, nullptr, false));
        // Whole units above the pad: ground at 1000.7 gives 1000 + 24 = 1024. Starting from 1000.7
        // and rising about 0.222 a tick, the climb takes 105 ticks.
        m_CruiseHeight = static_cast<int32_t>(std::trunc(pad)) + static_cast<int32_t>(CHOPPER_FLIGHT_HEIGHT);
        face(m_PickupPoint);
        m_Position.x += 1.0f;
        m_Animation.SetAnimation(ANIM_FLY);
        next(CHOPPER_CLIMB);
        break;
    }
    case CHOPPER_CLIMB:
        if (static_cast<float>(m_CruiseHeight) > m_Position.z)
            m_Position.z += CHOPPER_CLIMB_STEP;
        else
            next(CHOPPER_FLY_OUT);
        break;
    case CHOPPER_FLY_OUT: {
        if (!GetPatient() || m_Fired) {
            giveUp();
            break;
        }
        // The aim is 24 above the guest, the height FlyStep keeps above the ground. Measured to
        // the guest itself, the distance would stay near 24 and never drop below the pickup
        // distance of 6.5 on level ground.
        const TVector3 over = m_PickupPoint + TVector3(0.0f, 0.0f, CHOPPER_FLIGHT_HEIGHT);
        const float d = (over - m_Position).Length();
        if (d < CHOPPER_PICKUP_DISTANCE) {
            m_Animation.SetAnimation(ANIM_PICKUP, true, -1, 0);
            next(CHOPPER_LIFT_IN);
        } else {
            face(m_PickupPoint);
            // Fast is about 1.33 units a tick and slow about 0.06, so on level ground the last
            // stretch from 15 down to 6.5 takes over 140 ticks.
            FlyStep(d >= CHOPPER_SLOW_DISTANCE ? CHOPPER_OUT_FAST : CHOPPER_OUT_SLOW);
        }
        break;
    }
    case CHOPPER_LIFT_IN: {
        CSkier* patient = GetPatient();
        if (!patient) {
            giveUp();
            break;
        }
        const int32_t length = m_Animation.GetLength();
        // The guest vanishes in the second half of the pickup animation, and the flight back
        // starts at its last frame. With a length of 20 it is hidden from frame 11 and the
        // helicopter turns for home at frame 19.
        if (m_Animation.m_Frame > length / 2)
            patient->m_Animation.SetAnimation(SKIER_ANIM_NONE);
        if (m_Animation.m_Frame >= length - 1) {
            m_Animation.SetAnimation(ANIM_FLY);
            patient->m_Animation.SetAnimation(SKIER_ANIM_NONE);
            next(CHOPPER_FLY_BACK);
            if (!home) {
                giveUp();
                break;
            }
            // Lies at flight height over the pad, so the distance tested on the way back is almost
            // purely horizontal once the helicopter is near it.
            m_LandingPoint.Set(m_HomePoint.x, m_HomePoint.y,
                               std::trunc(layer->GetHeightAt(m_HomePoint.x, m_HomePoint.y, nullptr, false)) +
                                   CHOPPER_FLIGHT_HEIGHT);
            face(m_LandingPoint);
        }
        break;
    }
    case CHOPPER_FLY_BACK: {
        CSkier* patient = GetPatient();
        if (!patient || !home) {
            giveUp();
            break;
        }
        const float d = (m_LandingPoint - m_Position).Length();
        if (d < CHOPPER_LANDING_DISTANCE) {
            next(CHOPPER_LAND);
        } else {
            face(m_LandingPoint);
            // About 1.19 units a tick, then 0.15 within 15 units. On level ground the slow part
            // from 15 to under 5 takes about 68 ticks.
            FlyStep(d >= CHOPPER_SLOW_DISTANCE ? CHOPPER_BACK_FAST : CHOPPER_BACK_SLOW);
        }
        // The guest aboard goes where the helicopter goes (its cell, its dialog's camera).
        patient->m_Position = m_Position;
        break;
    }
    case CHOPPER_LAND:
        if (!home) {
            giveUp();
            break;
        }
        m_Position.z -= CHOPPER_CLIMB_STEP;
        // The descent from 24 above takes roughly 108 ticks. Landing can begin up to 5 units to
        // the side, and copying the whole home point removes that offset along with the slight
        // overshoot below the pad.
        if (m_HomePoint.z > m_Position.z) {
            m_Position = m_HomePoint;
            next(CHOPPER_TREAT);
        }
        break;
    case CHOPPER_TREAT: {
        CSkier* patient = GetPatient();
        if (!patient) {
            giveUp();
            break;
        }
        // An injury of 1.2 goes to 0.7, 0.2 and then 0, held there by the max; the fourth tick
        // finds nothing left to treat and moves on to the release.
        if (patient->m_Stats.m_Injury > 0.0f)
            patient->m_Stats.m_Injury = std::max(0.0f, patient->m_Stats.m_Injury - CHOPPER_TREAT_STEP);
        else
            next(CHOPPER_RELEASE);
        break;
    }
    case CHOPPER_RELEASE:
        if (CSkier* patient = GetPatient()) {
            patient->m_Position.Set(m_Position.x, m_Position.y,
                                    layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false));
            patient->ResetRoute(layer);
            patient->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
            patient->m_PartnerId = 0;
            layer->UpdateElementCell(patient);
            // With the id cleared, GetPatient returns null from the next tick on, so this block
            // runs once and the countdown is not started again.
            m_RescueSkierId = 0;
            m_Countdown = CHOPPER_REST_TICKS;
        }
        // The release tick already lowers the count from 100 to 99, so the state changes on the
        // 101st tick, when the count is read as 0.
        if (m_Countdown <= 0)
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
        --m_Countdown;
        break;
    case CHOPPER_CLIMB_AWAY:
        m_Animation.SetAnimation(ANIM_FLY);
        if (m_Position.z < static_cast<float>(m_CruiseHeight)) {
            m_Position.z += CHOPPER_CLIMB_STEP;
        } else {
            face(m_LandingPoint);
            next(CHOPPER_FLY_AWAY);
        }
        break;
    case CHOPPER_FLY_AWAY:
        // Uses m_LandingPoint, which Quit has moved from above the pad to above the entrance.
        if ((m_LandingPoint - m_Position).Length() > CHOPPER_AWAY_DISTANCE) {
            face(m_LandingPoint);
            FlyStep(CHOPPER_BACK_FAST);
        } else {
            sm.SetState(STAFF_STATE_LEAVING, 2);
        }
        break;
    default: break;
    }
    // Reached from each case, including those that gave up, so the helicopter's cell matches its
    // position after any move.
    layer->UpdateElementCell(this);
    return true;
}

// With its building still there and a tick's wage covered by the cash, the helicopter is not fired
// but sent to land on its pad. Otherwise it lets its guest go and flies off. Without a layer or
// stats the wage counts as covered.
void CChopperPatrol::Quit()
{
    const CResortStats* stats = m_Layer ? m_Layer->GetStats() : nullptr;
    const bool paid = !stats || static_cast<double>(GetWagePerTick(m_Layer)) <= stats->m_Cash;
    if (m_HomeId > 0 && paid && (!m_Layer || m_Layer->FindAny(m_HomeId))) {
        m_StateMachine.SetState(STAFF_STATE_WORKING, CHOPPER_LAND);
        return;
    }
    if (m_Fired)
        return;
    m_Fired = true;
    const int32_t sub = m_StateMachine.m_SubState;
    if (CSkier* patient = GetPatient()) {
        // A guest aboard (lifted in and not drawn) is put down where the helicopter is.
        if (patient->m_Animation.m_AnimationIndex == SKIER_ANIM_NONE && sub >= CHOPPER_LIFT_IN) {
            const float ground = m_Layer ? m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
            patient->m_Position.Set(m_Position.x, m_Position.y, ground);
            patient->m_Animation.SetAnimation(SKIER_ANIM_FACE_PLANT_STILL);
            if (m_Layer)
                m_Layer->UpdateElementCell(patient);
        }
        if (patient->m_PartnerId == GetElementId())
            patient->m_PartnerId = 0;
    }
    m_RescueSkierId = 0;
    ClearPath(false);
    m_Path.Clear();
    const float ground = m_Layer ? m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
    // Measured from the ground below, not from the pad, as it may be anywhere. Over ground at
    // 1010.6 the target is 1034; a helicopter already flying at 1034.6 is above that and turns for
    // the entrance without climbing.
    m_CruiseHeight = static_cast<int32_t>(std::trunc(ground)) + static_cast<int32_t>(CHOPPER_FLIGHT_HEIGHT);
    CCorvaneElement* entrance = m_Layer ? m_Layer->GetEntrance() : nullptr;
    m_TargetPoint = entrance ? *entrance->GetPosition() : m_Position;
    m_LandingPoint = m_TargetPoint + TVector3(0.0f, 0.0f, CHOPPER_FLIGHT_HEIGHT);
    m_StateMachine.SetState(STAFF_STATE_WORKING, CHOPPER_CLIMB_AWAY);
    if (m_Layer && m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
}

// While working, the same text is given for whatever line is asked, and an empty one when the
// patient can no longer be found.
std::string CChopperPatrol::GetStatusText(int32_t line) const
{
    if (m_StateMachine.m_State != STAFF_STATE_WORKING)
        return CStaffMember::GetStatusText(line);
    if (m_StateMachine.m_SubState == CHOPPER_ON_PAD)
        return "Watching for a skier in need.";
    const CSkier* patient = GetPatient();
    return patient ? "Rescuing " + patient->GetName() : "";
}

// ReadKind takes the fields in exactly this order and accepts a single version, so a change of
// layout must be made in both and given a new version number.
void CChopperPatrol::WriteKind(CByteWriter& file) const
{
    file.WriteI32(CHOPPER_RECORD_VERSION);
    file.WriteI32(m_RescueSkierId);
    file.WriteI32(m_CruiseHeight);
    for (const TVector3* v : {&m_PickupPoint, &m_LandingPoint}) {
        file.WriteF32(v->x);
        file.WriteF32(v->y);
        file.WriteF32(v->z);
    }
}

// An unreadable or unknown record returns false, while a bad value in a readable one is replaced
// and loading goes on.
bool CChopperPatrol::ReadKind(CByteReader& file, CResortModel* layer)
{
    const int32_t version = file.ReadI32();
    if (!file.IsOk())
        return false;
    if (version != CHOPPER_RECORD_VERSION) {
        DebugPrintf("CChopperPatrol::Read: unknown helicopter record version %d\n", version);
        file.Fail();
        return false;
    }
    m_RescueSkierId = file.ReadI32();
    m_CruiseHeight = file.ReadI32();
    for (TVector3* v : {&m_PickupPoint, &m_LandingPoint}) {
        v->x = file.ReadF32();
        v->y = file.ReadF32();
        v->z = file.ReadF32();
        // One coordinate that is not finite resets the whole point, so no mixture of read and
        // replaced values is left.
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            v->Set(0.0f, 0.0f, 0.0f);
    }
    if (!file.IsOk())
        return false;
    // A cruise height past any terrain is no height anyone flew at.
    if (m_CruiseHeight < -100000 || m_CruiseHeight > 100000)
        m_CruiseHeight = 0;
    // The guests must already be in the layer when this runs; an id that finds none is dropped,
    // and the helicopter has no patient.
    if (m_RescueSkierId != 0 && (!layer || !layer->FindAnySkier(m_RescueSkierId))) {
        DebugPrintf("CChopperPatrol::Read: patient %d is no guest\n", m_RescueSkierId);
        m_RescueSkierId = 0;
    }
    return true;
}
