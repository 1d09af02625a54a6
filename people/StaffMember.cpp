// The staff member's base: the per-tick driver, walking, leaving, the player's hand and drawing.
#include "people/StaffMember.h"

#include "core/Camera.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "core/WorldServices.h"
#include "people/GuestFacilities.h"
#include "people/PlayerHand.h"
#include "people/Skier.h"
#include "people/SkierMotion.h"
#include "render/SurfaceInfo.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "world/InfoDialogOpeners.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ground matching this mask makes MoveAlongPath walk, whatever the member was doing before.
constexpr uint32_t CF_WALKING_GROUND = CF_OBJECT | CF_PATH;
constexpr uint32_t HELD_OUTLINE = 0xff00ff00u;
// Speeds are distances per tick: MoveAlongPath adds direction times speed to the position once a
// tick.
constexpr float SPEED_SKI_WALK = 8.0f * MPH;
constexpr float SPEED_SKI_CAP = 20.0f * MPH;
constexpr float SPEED_GLIDE_TURN = 30.0f * MPH;
// Compared with the drop in height one direction step ahead; only a steeper drop lets a skier at
// the speed cap change to gliding.
constexpr float GLIDE_STEEP = 0.08716f;
// Turn rates up to this size, either way, count as going straight, for braking as well as for the
// lean animations.
constexpr float TURNING = 0.0086f;
constexpr float TURN_BRAKE = 0.1333333f;
constexpr int32_t RE_AIM_TICKS = 5;
// A vehicle within this (length estimate) of its drive point takes the next point of the path.
constexpr float DRIVE_POINT_REACHED = 2.0f;
// FALLS and LYING are paired by index: the entry picked when a fall starts also picks the pose the
// member lies in afterwards. Keep both in the same order.
constexpr int32_t FALLS[4] = {SKIER_ANIM_FACE_PLANT, SKIER_ANIM_CRASH2, SKIER_ANIM_CRASH3, SKIER_ANIM_YARD_SALE};
constexpr int32_t LYING[4] = {SKIER_ANIM_FACE_PLANT_STILL, SKIER_ANIM_CRASH2_STILL, SKIER_ANIM_CRASH3_STILL,
                              SKIER_ANIM_YARD_SALE_STILL};

float DistanceSquared(const TVector3& a, const TVector3& b) { return (a - b).LengthSquared(); }

} // namespace

// Takes the largest component plus a quarter of the other two, which avoids a square root. (3, 4,
// 0) gives 4 + 3/4 = 4.75 instead of 5, and (3, 4, 12) gives 12 + 7/4 = 13.75 instead of 13. Along
// a single axis it is exact.
float CStaffMember::EstimateLength(const TVector3& v)
{
    float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
    if (a < b)
        std::swap(a, b);
    if (a < c)
        std::swap(a, c);
    return a + (b + c) / 4.0f;
}

TVector3 CStaffMember::FlatUnit(const TVector3& from, const TVector3& to)
{
    TVector3 d(to.x - from.x, to.y - from.y, 0.0f);
    const float length = d.Length();
    // Two points with the same x and y have no direction, and the check avoids dividing by zero
    // for them.
    return length > 0.0f ? d * (1.0f / length) : TVector3();
}

float CStaffMember::FlatDistance(const TVector3& a, const TVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Gives -1 when the world, the library, the sound manager or the named sound is missing, so
// callers need no checks of their own.
int32_t CStaffMember::PlayOneShot(const char* name)
{
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    CSoundMan* sound = GetSoundMan();
    const int32_t id = library ? library->Find(name) : -1;
    return sound && id >= 0 ? sound->Play(id, false, false, 0) : -1;
}

// The direction starts as a unit vector, so there is a facing before the first step. The new state
// also exempts the member from Tick's waypoint check until it has been set up.
CStaffMember::CStaffMember(int32_t staffType) : m_StaffType(staffType)
{
    m_ClassId = CLASS_ID_STAFF;
    m_Direction.Set(1.0f, 0.0f, 0.0f);
    m_StateMachine.SetState(STAFF_STATE_NEW, 0);
}

CStaffMember::~CStaffMember()
{
    // The layer would otherwise keep pointing at a deleted member as the one in the player's hand.
    if (m_Layer && m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
}

// When loading, only the layer is stored; position and waypoints are left alone so that values
// from the saved record are not replaced.
void CStaffMember::Init(CResortModel* layer, float x, float y, bool loading)
{
    m_Layer = layer;
    if (!loading && layer) {
        m_Position.Set(x, y, layer->GetHeightAt(x, y, nullptr, false));
        // A member that has not walked yet heads for where it stands (a waypoint off the grid sends it to state 6).
        m_NextWaypoint = m_Position;
        m_TargetPoint = m_Position;
    }
}

void CStaffMember::InitKind(CResortModel* layer, float x, float y, bool loading, int32_t meshSlot,
                            const TAnimationNames* names, const char* namePrefix, int32_t& nameCounter)
{
    CStaffMember::Init(layer, x, y, loading);
    m_MeshSlot = meshSlot;
    m_Animation.SetNames(names);
    m_Animation.SetSequenceList(GetPeopleMeshSequences(meshSlot));
    // The counter advances for loaded members too, although they get no new name. If it stands at
    // 3, a loaded member uses up 3 and the next one hired is called "#4".
    const int32_t number = nameCounter++;
    if (!loading)
        SetName(std::string(namePrefix) + " #" + std::to_string(number));
}

CSpriteCachedMesh* CStaffMember::GetMesh() { return GetPeopleMesh(m_Layer, m_MeshSlot); }

// The target is kept as an id and looked up at each use, so one that has left the resort gives
// null instead of a stale pointer.
CCorvaneElement* CStaffMember::GetTarget(CResortModel* layer) const
{
    return m_TargetId > 0 && layer ? layer->FindAny(m_TargetId) : nullptr;
}

TVector3 CStaffMember::GetFacing() const
{
    // Height is dropped so that a slope does not tilt the facing. While working, GetFlatHeading
    // may replace the value; the direction set here is what remains if it does not.
    TVector3 out(m_Direction.x, m_Direction.y, 0.0f);
    if (m_StateMachine.m_State == STAFF_STATE_WORKING)
        GetFlatHeading(out);
    return out;
}

// With keepHome true only the route and targets go. With false the member also gives up its job:
// the building's head count drops by one and its staff point becomes free again.
void CStaffMember::ClearPath(bool keepHome)
{
    m_Path.Clear();
    m_TargetId = 0;
    m_SecondTargetId = 0;
    if (keepHome || !m_Layer || m_HomeId <= 0)
        return;
    if (CCorvaneElement* home = m_Layer->FindAny(m_HomeId)) {
        ChangeStaffCounter(home, -1);
        ReleaseStaffPoint(home, m_HomePoint);
    }
    // Clearing the id keeps a second call from lowering the count again. It is cleared even when
    // the building is gone and there was nothing to give back.
    m_HomeId = 0;
}

// Runs once a tick. A wage of zero or less, or a layer without stats, costs nothing and never
// makes the member quit.
void CStaffMember::PayWages(CResortModel* layer)
{
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    const float wage = GetWagePerTick(layer);
    if (!stats || wage <= 0.0f)
        return;
    // Cash is checked before spending, so wages do not push it below zero: with 0.001 in hand and
    // a wage of 0.002, nothing is paid and the member quits.
    if (static_cast<double>(wage) > stats->m_Cash) {
        Quit();
        return;
    }
    stats->Spend(wage, MONEY_WAGES, false);
}

// Does not always end in leaving. A member whose building still stands and whose wage can be paid
// goes back to work in sub-state 8; the others give up their home and walk out.
void CStaffMember::Quit()
{
    const CResortStats* stats = m_Layer ? m_Layer->GetStats() : nullptr;
    const bool paid = !stats || static_cast<double>(GetWagePerTick(m_Layer)) <= stats->m_Cash;
    // Without a layer the building cannot be looked up, so a home id alone counts as a home.
    if (m_HomeId > 0 && paid && (!m_Layer || m_Layer->FindAny(m_HomeId))) {
        m_StateMachine.SetState(STAFF_STATE_WORKING, 8);
        return;
    }
    // Once on its way out a member is not sent back to the start of the walk.
    if (m_StateMachine.m_State == STAFF_STATE_LEAVING)
        return;
    // This must come before the walk out, since the building's count and staff point are given
    // back here and LeaveResort does not do it.
    ClearPath(false);
    m_Path.Clear();
    m_StateMachine.SetState(STAFF_STATE_LEAVING, 0);
    // A member that quits while in the player's hand is let go, so the hand does not keep hold of
    // one that is walking out.
    if (m_Layer && m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
}

// Each tick brings the waypoint heights up to date, runs one step of the current state, puts a
// stray member back on the map, pays the wage and files the member in its cell. False means the
// member is removed.
bool CStaffMember::Tick(CResortModel* layer)
{
    if (m_Removed)
        return false;
    m_Layer = layer;
    CStaffStateMachine& sm = m_StateMachine;
    if (sm.m_MoveMode == STAFF_MOVE_STAND)
        m_Speed = 0.0f;
    if (layer) {
        // Heights are looked up only when a point differs from its cached copy. Other code can
        // therefore set just x and y and rely on z being filled in here before the state runs.
        if (m_NextWaypoint.x != m_WaypointCache.x || m_NextWaypoint.y != m_WaypointCache.y ||
            m_NextWaypoint.z != m_WaypointCache.z) {
            m_NextWaypoint.z = layer->GetHeightAt(m_NextWaypoint.x, m_NextWaypoint.y, nullptr, false);
            m_WaypointCache = m_NextWaypoint;
        }
        if (m_TargetPoint.x != m_TargetCache.x || m_TargetPoint.y != m_TargetCache.y ||
            m_TargetPoint.z != m_TargetCache.z) {
            m_TargetPoint.z = layer->GetHeightAt(m_TargetPoint.x, m_TargetPoint.y, nullptr, false);
            m_TargetCache = m_TargetPoint;
        }
    }
    // Checked before the switch, so the forget state runs in this same tick, leaves the member
    // ready, and work resumes two ticks later. New members are exempt because Init may not have
    // given them a waypoint yet.
    if (sm.m_State != STAFF_STATE_NEW && (m_NextWaypoint.x < GRID_ORIGIN || m_NextWaypoint.y < GRID_ORIGIN)) {
        m_NextWaypoint = STAFF_OFF_GRID_WAYPOINT;
        sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
    }
    // Counted before the state runs. StartStep reads this count to decide when to re-aim, and
    // UpdateHeading sets it back to zero.
    ++sm.m_Ticks;
    m_Animation.Advance();
    m_StepFlag = false;
    // A state set inside this switch takes effect on the next tick. A new member becomes ready on
    // the first tick, working on the second, and calls Work on the third.
    switch (sm.m_State) {
    case STAFF_STATE_NEW: sm.SetState(STAFF_STATE_READY, 0); break;
    case STAFF_STATE_READY: sm.SetState(STAFF_STATE_WORKING, 0); break;
    // Returns at once, so a member on its way out is no longer paid and skips the map check below;
    // MoveAlongPath files it in its cell instead.
    case STAFF_STATE_LEAVING: return LeaveResort(layer);
    case STAFF_STATE_HELD: m_Animation.SetAnimation(SKIER_ANIM_GLIDE_FAST); break;
    case STAFF_STATE_WORKING: Work(layer, STAFF_TICK_MS); break;
    case STAFF_STATE_FORGET_TARGET:
        // The claim is released while the target ids are still set; they are cleared right after.
        ReleaseClaim();
        m_TargetId = 0;
        m_SecondTargetId = 0;
        m_Path.Clear();
        sm.SetState(STAFF_STATE_READY, 0);
        break;
    // Being put down always drops the old target, since the member may now stand far from its
    // route. A fired member heads for the exit instead.
    case STAFF_STATE_DROPPED: sm.SetState(m_Fired ? STAFF_STATE_LEAVING : STAFF_STATE_FORGET_TARGET, 0); break;
    default:
        // A state no code enters (a damaged record): forget the target and start again.
        sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
        break;
    }
    if (layer) {
        // The far edges are measured from the grid's origin, not from zero: 100 columns of 10
        // units end at GRID_ORIGIN + 1000.
        const float right = static_cast<float>(layer->GetColumns()) * layer->GetCellSize() + GRID_ORIGIN;
        const float top = static_cast<float>(layer->GetRows()) * layer->GetCellSize() + GRID_ORIGIN;
        // Also a position that is no number at all.
        if (!(m_Position.x >= GRID_ORIGIN && m_Position.x <= right && m_Position.y >= GRID_ORIGIN &&
              m_Position.y <= top)) {
            m_Position.Set(STAFF_OFF_GRID_RETURN.x, STAFF_OFF_GRID_RETURN.y,
                           layer->GetHeightAt(STAFF_OFF_GRID_RETURN.x, STAFF_OFF_GRID_RETURN.y, nullptr, false));
            sm.SetState(STAFF_STATE_FORGET_TARGET, 0);
        }
    }
    // Comes after the state has run, so a member that quits for lack of money starts leaving on
    // the next tick. Members held by the player are paid too.
    PayWages(layer);
    if (layer)
        layer->UpdateElementCell(this);
    return true;
}

// Moves a vehicle one step with a wide turn instead of a sharp one. The drive point is the
// caller's own variable and is replaced as points are reached; true means the path's end is within
// the radius.
bool CStaffMember::DriveAlongPath(TVector3& drivePoint, float step, float radius)
{
    const TVector3 toward = FlatUnit(m_Position, drivePoint);
    // The pull toward the point is weighted by the step, so a slow vehicle turns slowly. Facing
    // (1, 0) with the point toward (0, 1) and a step of 0.5, the sum (1, 0.5) becomes about (0.89,
    // 0.45).
    TVector3 heading = toward * step + TVector3(m_Direction.x, m_Direction.y, 0.0f);
    const float length = heading.Length();
    // If the pull exactly cancels the old direction the sum has no length, and the vehicle turns
    // straight to the point.
    heading = length > 0.0f ? heading * (1.0f / length) : toward;
    m_Position += heading * step;
    if (m_Layer)
        m_Position.z = m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    m_Direction = heading;
    m_Heading = heading;
    if (EstimateLength(drivePoint - m_Position) < DRIVE_POINT_REACHED)
        drivePoint = m_Path.PopNextPoint();
    // Arrival is judged against the path's end, not the current drive point, and without height,
    // so a slope does not delay it.
    const TVector3 end = m_Path.m_TargetPoint;
    return EstimateLength(TVector3(end.x - m_Position.x, end.y - m_Position.y, 0.0f)) < radius;
}

// Aims at the next waypoint and measures how sharply that turns the member. Setting the tick count
// to zero makes StartStep wait five ticks before aiming again.
void CStaffMember::UpdateHeading()
{
    m_LastHeading = m_Direction;
    m_WaypointDelta = m_NextWaypoint - m_Position;
    float length = EstimateLength(m_WaypointDelta);
    // Standing exactly on the waypoint gives a zero heading rather than a division by zero.
    if (length == 0.0f)
        length = 1.0f;
    // The divisor is the estimate, so the heading is only roughly of length one: an offset of (3,
    // 4, 0) gives about (0.63, 0.84), 5% too long, and steps stretch by the same share.
    m_Heading = m_WaypointDelta * (1.0f / length);
    m_Direction = m_Heading;
    const TVector3 side(m_LastHeading.y, -m_LastHeading.x, 0.0f);
    const float sideLength = EstimateLength(side);
    // The new heading is projected on the old one's sideways vector. Straight on gives 0; from
    // facing +x, a turn to +y gives -1. MoveAlongPath leans left for positive rates and right for
    // negative ones.
    m_TurnRate =
        sideLength > 0.0f ? (m_Heading.x * m_LastHeading.y - m_Heading.y * m_LastHeading.x) / sideLength : 0.0f;
    m_StateMachine.m_Ticks = 0;
}

bool CStaffMember::StartStep(CResortModel* layer)
{
    if (!layer)
        return false;
    if (m_StateMachine.m_Ticks >= RE_AIM_TICKS)
        UpdateHeading();
    // The cell is looked up only when there is none yet. A member that still has no cell cannot
    // step, and MoveAlongPath then returns false without moving it.
    if (!m_Cell)
        m_Cell = layer->GetCellAtPoint(m_Position.x, m_Position.y);
    return m_Cell != nullptr;
}

bool CStaffMember::OnWalkingGround() const { return m_Cell && m_Cell->HasFlags(CF_WALKING_GROUND); }

// One tick of walking or skiing: settle the way of moving, get its speed, move, pick the glide
// animation, then test for arrival. True means the target point is within the radius; false covers
// both still under way and unable to go on.
bool CStaffMember::MoveAlongPath(CResortModel* layer, float radius, bool followTarget)
{
    if (!StartStep(layer))
        return false;
    CStaffStateMachine& sm = m_StateMachine;
    // Sampled one direction vector ahead, so dz below is the local drop: positive downhill,
    // negative uphill.
    const float ahead = layer->GetHeightAt(m_Position.x + m_Direction.x, m_Position.y + m_Direction.y, nullptr, false);
    if (OnWalkingGround()) {
        sm.m_MoveMode = STAFF_MOVE_WALK;
        sm.m_MoveCounter = -1;
    }
    const float waypoint2 = DistanceSquared(m_Position, m_NextWaypoint);
    const float r2 = radius * radius;
    // Tested after the ground check so that standing wins over walking once the member has
    // arrived.
    if (DistanceSquared(m_Position, m_TargetPoint) < r2) {
        sm.m_MoveMode = STAFF_MOVE_STAND;
        sm.m_MoveCounter = -1;
    }
    bool moves = false;
    const float dz = m_Position.z - ahead;
    switch (sm.m_MoveMode) {
    // Setting off costs one tick: this case only turns to the waypoint and changes the mode, and
    // the next tick moves. The heading is renewed every tick here so that the first step goes the
    // right way.
    case STAFF_MOVE_STAND:
        m_Animation.SetAnimation(SKIER_ANIM_WALK_NO_SKIS);
        UpdateHeading();
        m_Speed = 0.0f;
        if (DistanceSquared(m_Position, m_TargetPoint) >= r2) {
            sm.m_MoveMode = STAFF_MOVE_WALK;
            sm.m_MoveCounter = 15;
        }
        break;
    case STAFF_MOVE_SKI_WALK_UP:
        m_Animation.SetAnimation(SKIER_ANIM_SKI_WALK);
        m_Speed = SPEED_SKI_WALK;
        // Once the ground ahead is no higher, the member skis again. The ski case comes back here
        // when its speed runs low without a downhill slope.
        if (m_Position.z >= ahead)
            sm.m_MoveMode = STAFF_MOVE_SKI;
        moves = true;
        break;
    case STAFF_MOVE_WALK:
        m_Animation.SetAnimation(SKIER_ANIM_WALK_NO_SKIS);
        if (OnWalkingGround()) {
            m_Speed = SPEED_WALK_PATH;
        } else {
            m_Speed = SPEED_WALK;
            --sm.m_MoveCounter;
        }
        moves = true;
        break;
    case STAFF_MOVE_SKI:
        m_Animation.SetAnimation(SKIER_ANIM_DOUBLE_POLE, sm.m_MoveCounter <= 0);
        m_Speed = SlopeStep(m_Speed, dz, dz > 0.0f);
        // Too slow to carry on and no slope to help, so the member climbs on skis instead of
        // stopping.
        if (m_Speed <= 0.7f * SPEED_WALK && dz <= 0.0f) {
            sm.m_MoveMode = STAFF_MOVE_SKI_WALK_UP;
        } else if (m_Speed > SPEED_SKI_CAP) {
            // Gliding starts only above the cap, on a steep enough slope and between two pushes;
            // otherwise the speed is just held at the cap.
            if (dz > GLIDE_STEEP && sm.m_MoveCounter <= 0)
                sm.m_MoveMode = STAFF_MOVE_GLIDE_DOWN;
            m_Speed = SPEED_SKI_CAP;
        }
        moves = true;
        break;
    case STAFF_MOVE_GLIDE:
    case STAFF_MOVE_GLIDE_DOWN:
        m_Speed = SlopeStep(m_Speed, dz, dz >= 0.0f);
        // Fast turns cost speed in proportion to their sharpness: a turn rate of 0.3 takes off
        // about 0.04 this tick.
        if (std::fabs(m_TurnRate) > TURNING && m_Speed > SPEED_GLIDE_TURN)
            m_Speed -= TURN_BRAKE * std::fabs(m_TurnRate);
        moves = true;
        break;
    case STAFF_MOVE_START_FALL:
        m_StepFlag = false;
        // Kept in the member because the falling case needs the same index on a later tick to
        // choose the matching lying pose.
        m_FidgetIndex = GameRand() % 4;
        m_Animation.SetAnimation(FALLS[m_FidgetIndex], true);
        sm.m_MoveMode = STAFF_MOVE_FALLING;
        sm.m_MoveCounter = 0;
        break;
    case STAFF_MOVE_FALLING:
        ++sm.m_MoveCounter;
        if (m_Animation.IsFinished()) {
            // The clamp keeps the lookup inside the four entries even if the stored index was not
            // set by the case above.
            m_Animation.SetAnimation(LYING[std::clamp(m_FidgetIndex, 0, 3)], true);
            sm.m_MoveMode = STAFF_MOVE_LYING;
            sm.m_MoveCounter = 60 + GameRand() % 40;
        }
        // A falling member slides on and loses 2% of its speed a tick, about half after 35 ticks.
        m_Speed *= 0.98f;
        moves = true;
        break;
    case STAFF_MOVE_PAUSE:
        m_Speed = 0.0f;
        if (--sm.m_MoveCounter <= 0)
            sm.m_MoveMode = STAFF_MOVE_STAND;
        break;
    case STAFF_MOVE_LYING: break;
    default:
        // A walk no code starts (a damaged record) stands.
        sm.m_MoveMode = STAFF_MOVE_STAND;
        break;
    }
    if (moves) {
        // A step longer than the remaining distance lands exactly on the waypoint; without this a
        // fast member would overshoot and swing back and forth around it. At speed 3 and distance
        // 2, 9 > 4 and the member is put on the point.
        if (m_Speed * m_Speed > waypoint2)
            m_Position = m_NextWaypoint;
        else
            m_Position += m_Direction * m_Speed;
    }
    // A turn plays in order: lean in, lean, lean out, then medium glide. The leaning pose lasts as
    // long as the turn keeps its direction, so changing from left to right passes through leaning
    // out and gliding.
    if (sm.m_MoveMode == STAFF_MOVE_GLIDE || sm.m_MoveMode == STAFF_MOVE_GLIDE_DOWN) {
        const int32_t slot = m_Animation.m_AnimationIndex;
        const bool turning = std::fabs(m_TurnRate) > TURNING;
        int32_t next = slot;
        switch (slot) {
        case SKIER_ANIM_GLIDE_SLOW:
        case SKIER_ANIM_GLIDE_MEDIUM:
        case SKIER_ANIM_GLIDE_FAST:
        case SKIER_ANIM_S_TURNS:
            if (turning)
                next = m_TurnRate > 0.0f ? SKIER_ANIM_ADV_LEAN_IN_LEFT : SKIER_ANIM_ADV_LEAN_IN_RIGHT;
            else
                next = m_Speed > SPEED_GLIDE_TURN ? SKIER_ANIM_S_TURNS
                       : m_Speed > SPEED_SKI_CAP  ? SKIER_ANIM_GLIDE_MEDIUM
                                                  : SKIER_ANIM_GLIDE_SLOW;
            break;
        case SKIER_ANIM_ADV_LEAN_IN_LEFT:
            if (m_Animation.IsFinished())
                next = SKIER_ANIM_ADV_LEAN_LEFT;
            break;
        case SKIER_ANIM_ADV_LEAN_LEFT:
            if (!(turning && m_TurnRate > 0.0f))
                next = SKIER_ANIM_ADV_LEAN_OUT_LEFT;
            break;
        case SKIER_ANIM_ADV_LEAN_OUT_LEFT:
        case SKIER_ANIM_ADV_LEAN_OUT_RIGHT:
            if (m_Animation.IsFinished())
                next = SKIER_ANIM_GLIDE_MEDIUM;
            break;
        case SKIER_ANIM_ADV_LEAN_IN_RIGHT:
            if (m_Animation.IsFinished())
                next = SKIER_ANIM_ADV_LEAN_RIGHT;
            break;
        case SKIER_ANIM_ADV_LEAN_RIGHT:
            if (!(turning && m_TurnRate < 0.0f))
                next = SKIER_ANIM_ADV_LEAN_OUT_RIGHT;
            break;
        // A member that has just begun to glide still has its skiing animation and enters the
        // glide set here.
        default: next = SKIER_ANIM_GLIDE_MEDIUM; break;
        }
        // Set only on a change, so an animation already running is not restarted every tick.
        if (next != slot)
            m_Animation.SetAnimation(next, true);
        // Well below the cap the member needs pushes again. Using half the cap leaves a gap to the
        // speed at which gliding starts, so the modes do not flip back and forth.
        if (m_Speed < SPEED_SKI_CAP / 2.0f)
            sm.m_MoveMode = STAFF_MOVE_SKI;
    }
    if (sm.m_MoveMode == STAFF_MOVE_SKI) {
        // Counts 30 down to 0 and starts over. The ski case passes its restart flag to the pole
        // animation, and may begin a glide, only when the count is at or below zero.
        if (sm.m_MoveCounter <= 0)
            sm.m_MoveCounter = 30;
        else
            --sm.m_MoveCounter;
    }
    // The ground height is taken again before the distance tests below, because those include z.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
    // The rest of the route is dropped and the waypoint set to the target, so the next call does
    // not head for an old corner.
    if (DistanceSquared(m_Position, m_TargetPoint) < r2) {
        m_Path.Clear();
        m_NextWaypoint = m_TargetPoint;
        return true;
    }
    // The target is looked up again only on reaching a waypoint. If it has gone by then, the
    // member returns to the ready state and the caller sees false, the same as while walking.
    if (DistanceSquared(m_Position, m_NextWaypoint) < r2) {
        if (followTarget) {
            CCorvaneElement* target = m_TargetId > 0 ? layer->FindAny(m_TargetId) : nullptr;
            if (!target || target->IsRemoved()) {
                sm.SetState(STAFF_STATE_READY, 0);
                return false;
            }
            m_TargetPoint = target == layer->GetEntrance() ? ENTRANCE_TARGET_POINT : GetRouteJoinPoint(target);
            // A new route is planned only when the old one is used up while the target is still
            // out of reach.
            if (m_Path.IsEmpty())
                m_Path.PlanPathTo(layer, this, m_TargetId, true);
        } else if (m_Path.IsEmpty()) {
            m_Path.PlanPath(layer, this, m_TargetPoint, true);
        }
        // When planning yields no points the member goes straight for the target.
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
    }
    return false;
}

// Sub-state 0 plans the way to the entrance, 1 walks it and 2 removes the member. Only the last
// returns false, which Tick passes on to its caller.
bool CStaffMember::LeaveResort(CResortModel* layer)
{
    CStaffStateMachine& sm = m_StateMachine;
    // Every change also resets the ticks, the timer and the way of moving, so the walk begins from
    // standing.
    auto next = [&sm](int32_t subState) {
        sm.m_PreviousSubState = sm.m_SubState;
        sm.m_SubState = subState;
        sm.m_Ticks = 0;
        sm.m_Timer = 0.0f;
        sm.m_MoveMode = STAFF_MOVE_STAND;
    };
    switch (sm.m_SubState) {
    case 0: {
        CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
        // Without an entrance there is nowhere to walk to: the member goes at once.
        if (!entrance) {
            next(2);
            return true;
        }
        // The id is needed besides the point: the walk below follows its target and looks it up by
        // this id at each waypoint.
        m_TargetId = entrance->GetElementId();
        m_TargetPoint = *entrance->GetPosition();
        m_Path.Clear();
        m_Path.PlanPathTo(layer, this, m_TargetId, true);
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        next(1);
        return true;
    }
    case 1:
        if (MoveAlongPath(layer, 5.0f, true))
            next(2);
        return true;
    case 2: Remove(); return false;
    // A sub-state outside 0 to 2 starts the walk out from the beginning.
    default: next(0); return true;
    }
}

void CStaffMember::CarryCompanion(CResortModel* layer, CSkier* companion)
{
    if (!companion || m_StateMachine.m_State != STAFF_STATE_HELD)
        return;
    // Copies the position only while the member is held, so the guest seen in its place moves with
    // the hand; the guest's cell is then updated to match.
    companion->m_Position = m_Position;
    layer->UpdateElementCell(companion);
}

std::string CStaffMember::CompanionStatusText(const CSkier* companion, int32_t line)
{
    return companion ? companion->GetStatusText(false, line, false) : "Leaving...";
}

// The id of the last dialog is passed in and replaced by the one returned, so the member keeps
// track of its own dialog.
void CStaffMember::OpenInfoDialog() { m_DialogId = OpenInfoDialogFor(this, m_DialogId); }

std::string CStaffMember::GetStatusText(int32_t line) const
{
    switch (m_StateMachine.m_State) {
    case STAFF_STATE_LEAVING: return "Sulking...";
    case STAFF_STATE_HELD:
    case STAFF_STATE_DROPPED: return "Hoping to be dropped in a safe place";
    default: return "Thinking...";
    }
}

void CStaffMember::PlaceAt(CResortModel* layer, float x, float y)
{
    if (!layer || m_StateMachine.m_State != STAFF_STATE_HELD)
        return;
    m_Position = HeldPointAt(*layer, x, y);
}

// Must run before Commit, which relies on the result. A member that is not held counts as
// droppable, so an old refusal does not linger.
void CStaffMember::UpdatePlacement(CResortModel* layer)
{
    if (!layer || m_StateMachine.m_State != STAFF_STATE_HELD) {
        m_CanDrop = true;
        return;
    }
    m_CanDrop = FileHeldElement(*layer, *this);
}

// False means the spot is refused and the member stays in the hand. With nothing held there is
// nothing to refuse, so the answer is true.
bool CStaffMember::Commit(CResortModel* layer)
{
    if (m_StateMachine.m_State != STAFF_STATE_HELD || !layer)
        return true;
    if (!m_CanDrop)
        return false;
    PlayPlacingCue();
    // Drops every staff member in the held state, not just this one. Each then goes through the
    // dropped state on its next Tick, which decides between new work and leaving.
    for (const auto& [id, member] : layer->GetStaff()) {
        if (member && member->m_StateMachine.m_State == STAFF_STATE_HELD) {
            member->m_StateMachine.SetState(STAFF_STATE_DROPPED, 0);
            member->m_StateMachine.m_PreviousState = STAFF_STATE_HELD;
        }
    }
    layer->ShowAllDialogs();
    return true;
}

bool CStaffMember::Draw(CMeshRenderer* renderContext)
{
    CSpriteCachedMesh* mesh = GetMesh();
    // Ski patrollers and ski instructors are seen through their companion guest, so drawing them
    // here as well would show two figures.
    if (m_StaffType == STAFF_TYPE_SKI_PATROL || m_StaffType == STAFF_TYPE_SKI_INSTRUCTOR || !mesh ||
        m_Animation.m_AnimationIndex < 0 || !renderContext)
        return false;
    mesh->RenderMesh(renderContext, m_Position, m_Animation.GetFramePosition(), GetFacing());
    return true;
}

bool CStaffMember::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    CSpriteCachedMesh* mesh = GetMesh();
    if (m_StaffType == STAFF_TYPE_SKI_PATROL || m_StaffType == STAFF_TYPE_SKI_INSTRUCTOR || !mesh ||
        m_Animation.m_AnimationIndex < 0)
        return false;
    // Without a place to draw to, true still tells the caller that this member has something to
    // show.
    if (!renderContext || !target)
        return true;
    const int32_t frame = mesh->SpriteFrameFor(m_Animation.GetFramePosition());
    const TVector3 facing = GetFacing();
    if (m_StateMachine.m_State == STAFF_STATE_HELD && m_Layer) {
        // A held member is drawn at the pointer instead of its projected position, so it stays
        // under the player's hand.
        mesh->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                             frame, facing, false);
        return true;
    }
    // The outline follows the layer's held element, not the member's state, because the held state
    // was already dealt with above.
    const bool held = m_Layer && m_Layer->GetHeldElement() == this;
    mesh->RenderSprite(renderContext, m_ScreenPosition, *target, frame, facing, shadeLevel, held, HELD_OUTLINE);
    return true;
}
