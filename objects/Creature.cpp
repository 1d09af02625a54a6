// The walking avatar.
#include "objects/Creature.h"

#include "core/BeamInfo.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/Octree.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "hub/GenericCam.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/CombatMessages.h"
#include "objects/ItemType.h"
#include "physics/RigidBodyModel.h"
#include "scene/AnimSequence.h"
#include "scene/AttachObject.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/XFormNode.h"

#include <algorithm>
#include <cmath>

namespace {

// Drives a walking avatar from input or a controller through physics to animation, and keeps it in
// step with its peers. Each Update turns inputs into a heading and wanted speeds, Step turns those
// into forces and a collision move, and the animation state is chosen from the outcome. Air time,
// fall height and the last jump time are shared by steering, jumping, landing and animation,
// mostly through CanJump. Init has to succeed first, since Update and the motion messages do
// nothing without a model. State messages carry the same motion record out through GetMotion and
// back in through ApplyMotion.
constexpr float PI_F = 3.14159265358979f;
constexpr float TWO_PI_F = 2.0f * PI_F;
// Input actions of the bindings (a release comes as the negative number).
constexpr int32_t ACTION_FORWARD = 19;
constexpr int32_t ACTION_BACKWARD = 20;
constexpr int32_t ACTION_LEFT = 21;
constexpr int32_t ACTION_RIGHT = 22;
constexpr int32_t ACTION_JUMP = 31;
constexpr int32_t ACTION_MODE_CRAWL = 37;
constexpr int32_t ACTION_MODE_SLOW = 38;
constexpr int32_t ACTION_MODE_RUN = 39;
constexpr int32_t ACTION_USE = 42;
constexpr int32_t ACTION_NEXT_ITEM = 43;
constexpr int32_t ACTION_PREVIOUS_ITEM = 44;
// How far the body must move in a tick to count as moving, and what counts as airborne.
constexpr float STILL_DISTANCE = 0.01f;
// Both limits have to be reached before CanJump reports the creature airborne, so a small step
// down does not interrupt walking: 0.25 s in the air with a drop of 0.1 still counts as grounded.
constexpr float AIRBORNE_TIME = 0.2f;
constexpr float AIRBORNE_FALL = 0.2f;
constexpr float JUMP_RECOVERY = 0.4f;
// A landing is recorded when the air time reached this value and the fall height exceeded the next
// one, so short hops leave m_LandingTime alone.
constexpr float LANDING_AIR_TIME = 0.4f;
constexpr float LANDING_FALL = 0.35f;
constexpr float STANDING_JUMP_TIME = 0.3f;
constexpr float TRIGGER_WINDOW = 0.2f;
constexpr float DODGE_SPEED = 6.0f;
// What the death view's sweep stops at: the faces of the world.
constexpr uint32_t DEATH_VIEW_MASK = 0x100000;
// The fall of a freshly placed creature: far enough that it lands as from a fall.
constexpr float PLACED_FALL = 10.0f;

// Coordinates run from 0 to the limit, both included. The comparison is negated as a whole so that
// a NaN, which fails every comparison, is refused too.
bool InWorld(const float p[3])
{
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= 0.0f && p[i] <= CREATURE_WORLD_LIMIT))
            return false;
    return true;
}

float WrapAngle(float a)
{
    // fmod keeps the sign of its first argument, so a negative remainder is moved up by a full
    // turn: -0.5 becomes about 5.78.
    a = std::fmod(a, TWO_PI_F);
    return a < 0.0f ? a + TWO_PI_F : a;
}

} // namespace

CCreature::CCreature()
{
    SetFlags(true, false, true, true, true, true, false);
    // The info points back into this object, at the creature and its inventory. Init lists it
    // among the body's secondary infos, which is what lets the body collect pickups.
    m_CollectorInfo.kind = COLLISION_INFO_PICKUP_COLLECTOR;
    m_CollectorInfo.owner = this;
    m_CollectorInfo.collector = &m_Inventory;
}

CCreature::~CCreature()
{
    // OnAdded gave the session pointers to this body's position and velocity, so the record has to
    // go before those members do. The world or its session may already be gone, hence both checks.
    if (CGameWorld* world = GetGameWorld())
        if (CSessionManager* session = world->GetSessionManager())
            session->RemoveRadarRecord(m_Id);
    RemoveControl();
}

float CCreature::WorldTime() const
{
    CGameWorld* world = GetGameWorld();
    return world ? static_cast<float>(world->m_WorldClock) : 0.0f;
}

// Puts the creature in the air: 10 exceeds both airborne limits, so CanJump stays false until Step
// finds walkable ground and clears the air time. The start height lies 10 above the position so
// the measured fall agrees with the stored one; placed at z = 4, it starts from 14 and the
// distance is 10.
void CCreature::ResetFall()
{
    m_AirTime = PLACED_FALL;
    m_FallHeight = PLACED_FALL;
    m_FallStart = m_State.m_Frame.m_Position.z + PLACED_FALL;
}

// Prepares the shared model, the inventory and the body, then resets motion and animation to a
// creature just placed. A resource that is missing, of another type or unable to make bodies gives
// false with a debug line, before this creature is changed.
bool CCreature::Init(int32_t meshId, const COrientation& frame)
{
    CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // Loading decides the type: a mesh with physical parameters becomes a body model.
    void* object = library && meshId >= 0 ? library->Get(meshId) : nullptr;
    if (!object || library->GetType(meshId) != RESOURCE_RIGID_BODY) {
        DebugPrintf("CCreature: resource %d is not a body model\n", meshId);
        return false;
    }
    auto* model = static_cast<CRigidBodyModel*>(object);
    if (!model || !model->CanMakeBodies() || !model->m_Mesh) {
        DebugPrintf("CCreature: resource %d makes no body\n", meshId);
        return false;
    }
    m_MeshId = meshId;
    COrientation placed = frame;
    CMesh* mesh = model->m_Mesh.get();
    // The node's offset is subtracted as it stands, without turning it by the frame: a node 1
    // above the origin and a frame at z = 5 put the body at z = 4. A mesh without the node keeps
    // the given position.
    if (const int32_t node = mesh->FindNodeIndex(CREATURE_NODE_CENTRE_OFFSET); node >= 0)
        placed.m_Position = placed.m_Position - mesh->m_Nodes[static_cast<size_t>(node)].m_Transform.m_Position;
    // The collision spheres stand on the vertical axis, so the body turns on the spot. Every creature of the model
    // asks for the same, so changing the shared model once is the same as changing it each time.
    CSphereTreeNode& root = model->m_SphereTree;
    root.m_Centre.x = root.m_Centre.y = 0.0f;
    for (int32_t i = 0; i < root.m_ChildCount; ++i)
        root.m_Children[i].m_Centre.x = root.m_Children[i].m_Centre.y = 0.0f;

    m_Inventory.SetOwner(this, this, CREATURE_INVENTORY_CAPACITY);
    // The search keeps a repeated Init from listing the same info twice.
    if (std::find(m_SecondaryInfos.begin(), m_SecondaryInfos.end(), &m_CollectorInfo) == m_SecondaryInfos.end())
        m_SecondaryInfos.push_back(&m_CollectorInfo);
    if (!CRigidCollisionBody::Init(model, placed, TVector3(), TVector3()))
        return false;
    // Contacts must not tip the avatar over. Its axes come from m_Heading instead, which
    // ReadControls writes into the frame.
    m_State.SetRotationLocked(true);

    // The heading is the angle of the X axis in the ground plane, so any tilt in the given frame
    // is ignored here. It also becomes the centre of the permitted heading range.
    m_Heading = m_HeadingCentre = WrapAngle(std::atan2(placed.m_XAxis.y, placed.m_XAxis.x));
    m_Pitch = 0.0f;
    m_Mode = 0;
    m_AnimState = CREATURE_STATE_IDLE;
    m_AnimTime = 0.0f;
    m_ForwardInput = m_SideInput = m_TurnInput = m_PitchInput = 0.0f;
    m_MoveForward = m_MoveSide = 0.0f;
    // Negative means it has not happened yet, which GetTriggerValue tests for. With the clock at 0
    // the last jump then lies 1 s back, longer than the recovery time, so it does not hold up the
    // first jump.
    m_LastJumpTime = m_LandingTime = -1.0f;
    m_JumpRequest = false;
    m_UseHeld = false;
    m_StillTime = 0.0f;
    // Until OnDestroyed stores the real time, the elapsed time in GetViewFrame comes out negative
    // and is held at 0.
    m_DeathTime = FLT_MAX;
    m_LastPosition = placed.m_Position;
    ResetFall();

    // The animation state number doubles as the sequence id. States without a sequence keep a null
    // entry, which IsFinished and SetAnimationFrame both accept.
    const CAnimSequenceList* sequences = mesh->GetSequenceList();
    for (int32_t i = 0; i < CREATURE_ANIMATION_STATES; ++i)
        m_Animations[i] = sequences ? sequences->FindById(i) : nullptr;
    AttachMeshObjects(this, m_MeshInstance);
    return true;
}

// Placing the creature from outside restarts its fall. ApplyMotion calls the base version instead,
// because its fall values come from the record.
void CCreature::SetFrame(const COrientation& frame, COctree* octree)
{
    CRigidCollisionBody::SetFrame(frame, octree);
    ResetFall();
}

// A state out of range or without a sequence counts as finished, so nothing waits for an animation
// that cannot play.
bool CCreature::IsFinished(int32_t state) const
{
    const CAnimSequence* s = state >= 0 && state < CREATURE_ANIMATION_STATES ? m_Animations[state] : nullptr;
    return !s || m_AnimTime >= s->m_Duration;
}

// While one of these states is unfinished, Update does not choose a new one. ApplyMovement also
// takes its velocity from GetActionVelocity rather than from the inputs, and refuses a jump. The
// time parameter plays no part in the answer.
bool CCreature::IsLockedState(int32_t state, float) const
{
    switch (state) {
    case 15:
    case 16:
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
    case 30:
    case 32:
    case 33: return true;
    default: return false;
    }
}

TVector3 CCreature::OntoGround(const TVector3& local) const
{
    const TVector3 v = m_State.m_Frame.LocalToWorldDir(local);
    if (!m_ContactObject)
        return v;
    const TVector3& n = m_Contact.normal;
    // The double cross product removes the part of v along the normal, and the result is stretched
    // back to the original speed so slopes do not slow the walk. With v = (5, 0, 0) and n = (-0.6,
    // 0, 0.8) the projection is (3.2, 0, 2.4), returned as (4, 0, 3). A vector with no part along
    // the surface is returned as it came.
    TVector3 along = Cross(n, Cross(v, n));
    const float speed = v.Length();
    if (!along.Normalize())
        return v;
    return along * speed;
}

TVector3& CCreature::GetActionVelocity(TVector3& out, int32_t state, float time)
{
    out = TVector3();
    if ((state == CREATURE_STATE_DODGE_LEFT || state == CREATURE_STATE_DODGE_RIGHT) && m_ContactObject) {
        const CAnimSequence* s = m_Animations[state];
        const float length = s ? s->m_Duration : 0.0f;
        if (time < length - m_Movement.actionCutOff)
            out = OntoGround(TVector3(0.0f, state == CREATURE_STATE_DODGE_LEFT ? DODGE_SPEED : -DODGE_SPEED, 0.0f));
    }
    return out;
}

// Serves as the test for being on the ground throughout, not just for jumping. Fall height is not
// cleared on landing, so the zeroed air time is what makes the first test pass again. The recovery
// time makes this false right after a jump, even while the feet still touch, and that starts the
// rising animation at once.
bool CCreature::CanJump() const
{
    if (m_AirTime >= AIRBORNE_TIME && m_FallHeight >= AIRBORNE_FALL)
        return false;
    return WorldTime() - m_LastJumpTime > JUMP_RECOVERY;
}

void CCreature::HandleInput(const TInputEvent& event)
{
    const int32_t action = event.action;
    const bool press = action > 0;
    switch (press ? action : -action) {
    case ACTION_FORWARD:
        // A release clears the input only if it still points the released way. Forward pressed,
        // backward pressed, forward released leaves -1, so the key still held wins. The other
        // directions work alike.
        if (press)
            m_ForwardInput = 1.0f;
        else if (m_ForwardInput > 0.0f)
            m_ForwardInput = 0.0f;
        break;
    case ACTION_BACKWARD:
        if (press)
            m_ForwardInput = -1.0f;
        else if (m_ForwardInput < 0.0f)
            m_ForwardInput = 0.0f;
        break;
    case ACTION_LEFT:
        if (press)
            m_SideInput = -1.0f;
        else if (m_SideInput < 0.0f)
            m_SideInput = 0.0f;
        break;
    case ACTION_RIGHT:
        if (press)
            m_SideInput = 1.0f;
        else if (m_SideInput > 0.0f)
            m_SideInput = 0.0f;
        break;
    // The request waits until ApplyMovement can use it; letting go of the key before then
    // withdraws it.
    case ACTION_JUMP: m_JumpRequest = press && m_CanJumpFlag; break;
    case ACTION_MODE_CRAWL:
    case ACTION_MODE_SLOW:
    case ACTION_MODE_RUN: {
        // The mode lasts as long as its key is held, and 0 is the mode without a key. Releasing a
        // key whose mode was since replaced by another changes nothing.
        const int32_t mode = (press ? action : -action) == ACTION_MODE_CRAWL  ? 3
                             : (press ? action : -action) == ACTION_MODE_SLOW ? 2
                                                                              : 1;
        if (press)
            m_Mode = mode;
        else if (m_Mode == mode)
            m_Mode = 0;
        break;
    }
    case ACTION_USE: m_UseHeld = press; break;
    case ACTION_NEXT_ITEM:
        if (press)
            m_Inventory.NextItem();
        break;
    case ACTION_PREVIOUS_ITEM:
        if (press)
            m_Inventory.PreviousItem();
        break;
    default: break;
    }
}

// Turns inputs into heading, pitch, body axes and the wanted speeds that ApplyMovement uses
// afterwards. A zero or negative dt is refused because the mouse movement is divided by it.
void CCreature::ReadControls(float dt)
{
    if (!(dt > 0.0f))
        return;
    if (IsLocalPlayerAvatar()) {
        float mx = 0.0f, my = 0.0f;
        InputOf(GetGameWorld()).GetMouseAxes(mx, my);
        // Dividing by dt here cancels the multiplication below, so a mouse movement turns by the
        // same angle whatever the tick length, until the clamp takes hold. A movement of 0.05 in
        // 0.02 s gives 0.25, and with a turn speed of 3 the turn is 0.015 radians, the same as
        // 0.05 * 0.1 * 3.
        m_TurnInput = std::clamp(mx * 0.1f / dt, -1.0f, 1.0f);
        m_PitchInput = std::clamp(my * 0.1f / dt, -1.0f, 1.0f);
    }
    // A positive turn input lowers the heading, which turns the creature to its right.
    m_Heading -= m_TurnInput * m_Movement.turnSpeed * dt;
    if (m_HeadingRange < FLT_MAX)
        m_Heading = std::clamp(m_Heading, m_HeadingCentre - m_HeadingRange, m_HeadingCentre + m_HeadingRange);
    m_Heading = WrapAngle(m_Heading);
    m_Pitch = std::clamp(m_Pitch + m_PitchInput * m_Movement.pitchSpeed * dt, m_Movement.pitchMinimum,
                         m_Movement.pitchMaximum);

    COrientation& frame = m_State.m_Frame;
    // The axes are rebuilt from the heading alone, which keeps the body upright. Z cross X makes Y
    // point left, the reason side inputs change sign wherever they meet local coordinates.
    frame.m_XAxis = TVector3(std::cos(m_Heading), std::sin(m_Heading), 0.0f);
    frame.m_ZAxis = TVector3(0.0f, 0.0f, 1.0f);
    frame.m_YAxis = Cross(frame.m_ZAxis, frame.m_XAxis);

    float f = m_ForwardInput, s = m_SideInput;
    // Only inputs longer than 1 are shortened: forward and right together become about 0.71 each,
    // so a diagonal is no faster, while a controller's gentle 0.3 stays as it is.
    const float length = std::sqrt(f * f + s * s);
    if (length > 1.0f)
        f /= length, s /= length;
    const int32_t mode = std::clamp(m_Mode, 0, CREATURE_MOVEMENT_MODES - 1);
    const float* speeds = m_Movement.speeds[mode];
    // Each mode's row holds the forward, backward and sideways speeds, in that order.
    m_MoveForward = f * (f > 0.0f ? speeds[0] : speeds[1]);
    m_MoveSide = -(s * speeds[2]);

    if (m_UseHeld && m_Inventory.GetSelectedItemType()) {
        // The type is fetched before the use, so the flag read afterwards belongs to the item that
        // was used even if the selection changes. An item that is not automatic clears the held
        // state, making one press one use.
        CItemType* type = m_Inventory.GetSelectedItemType();
        m_Inventory.UseSelected();
        m_UseHeld = type->m_Automatic;
    }
}

// Picks a target velocity, limits the change towards it and adds that change as a force of mass /
// dt, which ApplyForces turns back into velocity over the same dt. Without a matching case the
// target stays the current velocity and steering adds nothing.
void CCreature::ApplyMovement(float dt)
{
    const TVector3 v = m_State.m_Velocity;
    const bool moving = m_MoveForward != 0.0f || m_MoveSide != 0.0f;
    const TVector3 local(m_MoveForward, m_MoveSide, 0.0f);
    float limit = m_Movement.groundAcceleration;
    TVector3 target = v;
    const bool locked = IsLockedState(m_AnimState, m_AnimTime);
    if (locked) {
        // An action replaces the horizontal velocity. The vertical part keeps its current value
        // unless the state brings its own height.
        GetActionVelocity(target, m_AnimState, m_AnimTime);
        if (!UsesActionHeight(m_AnimState, m_AnimTime))
            target.z = v.z;
    } else if (CanJump() && (v.LengthSquared() > 0.0f || moving)) {
        // On the ground, zero inputs give a zero target, so this case also brakes a creature that
        // was let go. An upward part is dropped, so steering does not lift the body: (4, 0, 3) on
        // a slope becomes (4, 0, 0).
        target = OntoGround(local);
        if (target.z > 0.0f)
            target.z = 0.0f;
    } else if (m_Movement.airControl && v.z >= 0.0f && moving) {
        // Air control works while the creature is not falling and leaves its vertical speed alone,
        // with the weaker acceleration as its limit.
        target = m_State.m_Frame.LocalToWorldDir(local);
        target.z = v.z;
        limit = m_Movement.airAcceleration;
    }
    TVector3 delta = target - v;
    const float most = limit * dt;
    // The change is shortened without altering its direction. An acceleration of 40 over 0.02 s
    // allows 0.8, so a wanted change of 4 is scaled by 0.2.
    if (const float d = delta.Length(); d > most && d > 0.0f)
        delta = delta * (most / d);
    const float gravity = m_Model ? -m_Model->m_Parameters.gravity.z : 0.0f;
    const float sinceJump = WorldTime() - m_LastJumpTime;
    // On a steep face the vertical change becomes a push down so the creature slides off. The wait
    // after a jump leaves the jump room to rise past the face: with a jump speed of 5 and gravity
    // of 10 the square has to exceed 0.5, about 0.71 s. It comes after the limit above and is not
    // held to it.
    if (m_Steep && gravity > 0.0f && sinceJump * sinceJump > m_Movement.jumpSpeed / gravity)
        delta.z = -m_Movement.slidePushDown * dt;
    const float mass = m_State.m_MassProperties ? m_State.m_MassProperties->mass : 0.0f;
    m_State.AddForce(delta * (mass / dt));

    // The standing time lets a creature jump that has hardly moved for 0.3 s although CanJump
    // refuses, as when it hangs between steep faces.
    if (m_JumpRequest && !IsDestroyed() && !locked && (CanJump() || m_StillTime > STANDING_JUMP_TIME)) {
        m_JumpRequest = false;
        m_LastJumpTime = WorldTime();
        // The jump tops up the upward speed rather than adding to it: at 2 upwards with a jump
        // speed of 5 it adds 3. A falling creature gets the full 5, less what it is already
        // falling at.
        const float g = std::max(0.0f, m_Movement.jumpSpeed - std::max(0.0f, v.z));
        m_State.AddForce(TVector3(0.0f, 0.0f, g * mass / dt));
    }
}

// Runs one tick of physics: gravity and contact forces, steering, integration, then the collision
// move that renews the contact, the steep flag and the fall counters. Steering therefore works
// with the contact found by the previous move.
void CCreature::Step(float dt)
{
    if (!(dt > 0.0f) || !m_Model)
        return;
    // Both values are taken before the move, because touching ground clears the air time and the
    // landing test below needs the state from before.
    const bool couldJump = CanJump();
    const float airBefore = m_AirTime;
    ApplyGravityAndDrag(1.0f / dt);
    // Contact forces are left out on a steep face, so it does not hold the creature up.
    if (!m_Steep && m_ContactObject)
        ApplyContactForces(dt);
    const TVector3& position = m_State.m_Frame.m_Position;
    // The distance is measured from the last position that counted as a move, not from the
    // previous tick. A creep of 0.004 a tick therefore still counts, on the third tick, at 0.012.
    if ((position - m_LastPosition).Length() >= STILL_DISTANCE) {
        m_StillTime = 0.0f;
        m_LastPosition = position;
    } else {
        m_StillTime += dt;
    }
    ApplyMovement(dt);
    m_State.ApplyForces(dt);
    m_State.ClearForces();
    // One infinite or NaN component spoils the sum, so a single test covers all three.
    if (!std::isfinite(m_State.m_Velocity.x + m_State.m_Velocity.y + m_State.m_Velocity.z)) {
        DebugPrintf("CCreature: motion is not finite, creature stopped\n");
        m_State.m_Velocity = TVector3();
    }
    const bool bodyMoves = m_State.m_Velocity.LengthSquared() > 0.0f;
    // A body at rest on a contact skips the move and keeps its contact, steep flag and fall
    // counters as they are.
    if ((!m_ContactObject || bodyMoves) && (CCollisionObject::m_Flags & COLLIDE_COLLIDABLE) != 0) {
        MoveAndCollide(GetWorldEnvironment(), dt, false, MOVE_START_DEPTH, nullptr);
        // One steep normal among those touched is enough, even with good ground underfoot.
        // Brushing a wall on level ground thus lets the air time run, but the fall height stays
        // small and CanJump still holds.
        m_Steep = std::any_of(m_MoveNormals.begin(), m_MoveNormals.end(),
                              [this](const TVector3& n) { return n.z < m_Movement.walkableNormalZ; });
        const float z = m_State.m_Frame.m_Position.z;
        if (!m_ContactObject || m_Steep) {
            // An air time of exactly 0 marks the first tick off the ground, which fixes the height
            // the fall is measured from.
            if (m_AirTime == 0.0f) {
                m_FallStart = z;
                m_FallHeight = 0.0f;
            }
            m_AirTime += dt;
            // The greatest distance from the start counts in both directions, so the rise of a
            // jump adds to it as well.
            m_FallHeight = std::max(m_FallHeight, std::fabs(m_FallStart - z));
        } else {
            // The fall height is kept on purpose: the landing test below still reads it, and the
            // next fall starts it afresh.
            m_AirTime = 0.0f;
        }
    }
    if (!couldJump && CanJump() && airBefore >= LANDING_AIR_TIME && m_FallHeight > LANDING_FALL)
        m_LandingTime = WorldTime();
    if (m_MeshInstance)
        m_MeshInstance->SetLocalTransform(m_State.m_Frame, true);
}

// The cases run by priority and the first match returns: airborne, touching down, leaving the
// crawl, sequences that must finish, crawling, and last the table of standing and walking states.
void CCreature::UpdateAnimationState()
{
    const float f = m_MoveForward, s = m_MoveSide, t = m_TurnInput;
    // The direction code: 0 none, 1 forward, 2 left, 3 right, 4 backward, 5 turning right, 6
    // turning left. Movement comes before turning, and an even diagonal counts as sideways.
    int32_t k = 0;
    if (f != 0.0f || s != 0.0f) {
        if (std::fabs(s) >= std::fabs(f))
            k = s > 0.0f ? 2 : 3;
        else
            k = f > 0.0f ? 1 : 4;
    } else if (t > 0.0f) {
        k = 5;
    } else if (t < 0.0f) {
        k = 6;
    }
    auto enter = [this](int32_t state) {
        m_AnimState = state;
        m_AnimTime = 0.0f;
    };
    const int32_t state = m_AnimState;
    if (!CanJump()) {
        // Rising plays through before falling takes over, whatever the vertical speed does
        // meanwhile. From other states the sign of that speed decides, so walking off an edge goes
        // straight to falling.
        if (state == CREATURE_STATE_RISING) {
            if (IsFinished(state))
                enter(CREATURE_STATE_FALLING);
        } else if (state != CREATURE_STATE_FALLING) {
            enter(m_State.m_Velocity.z > 0.0f ? CREATURE_STATE_RISING : CREATURE_STATE_FALLING);
        }
        return;
    }
    if (state == CREATURE_STATE_RISING || state == CREATURE_STATE_FALLING) {
        enter(CREATURE_STATE_LANDING);
        return;
    }
    // The leaving animation plays when the creature stands still. If it moves as crawling ends,
    // the table below goes directly to a walking state.
    if (state >= CREATURE_STATE_CRAWL_ENTER && state <= CREATURE_STATE_DODGE_RIGHT && m_Mode != 3 && k == 0) {
        enter(CREATURE_STATE_CRAWL_LEAVE);
        return;
    }
    // These two finish only while there is no movement or turning; any direction cuts them short.
    if (k == 0 && (state == CREATURE_STATE_CRAWL_LEAVE || state == CREATURE_STATE_LANDING) && !IsFinished(state))
        return;
    if ((state == CREATURE_STATE_ACTION_A || state == CREATURE_STATE_ACTION_B) && !IsFinished(state))
        return;
    // A negative time holds the current state until Update has counted it up to zero.
    if (m_AnimTime < 0.0f)
        return;
    if (m_Mode == 3) {
        // A state outside the crawling group enters it first. Sideways movement plays a dodge,
        // repeated for as long as it is held, and it may interrupt the entering animation;
        // otherwise entering finishes before the plain crawl begins.
        if (state < CREATURE_STATE_CRAWL_ENTER || state > CREATURE_STATE_CRAWL_LEAVE) {
            enter(CREATURE_STATE_CRAWL_ENTER);
        } else if (k == 2 || k == 3) {
            const int32_t dodge = k == 2 ? CREATURE_STATE_DODGE_LEFT : CREATURE_STATE_DODGE_RIGHT;
            if (state != dodge || IsFinished(dodge))
                enter(dodge);
        } else if (state != CREATURE_STATE_CRAWL_ENTER || IsFinished(state)) {
            if (state != CREATURE_STATE_CRAWL)
                enter(CREATURE_STATE_CRAWL);
        }
        return;
    }
    // Rows are the direction codes above, columns the modes 0 to 2: forward in mode 1 is row 1,
    // column 1, state 6. Mode 3 has returned before this point.
    static constexpr int32_t TABLE[7][3] = {{1, 1, 1}, {2, 6, 8},    {4, 4, 10},  {5, 5, 11},
                                            {3, 7, 9}, {41, 41, 41}, {42, 42, 42}};
    const int32_t next = TABLE[k][std::clamp(m_Mode, 0, 2)];
    if (next == state)
        return;
    m_AnimState = next;
    // The idle and turn states start over; the moving states keep their time so a change of gait stays in step.
    if (k == 0 || k == 5 || k == 6)
        m_AnimTime = 0.0f;
}

// Converts seconds in a state into a frame of its sequence and shows it. Without a mesh instance
// or a sequence the frame shown last stays.
void CCreature::SetAnimationFrame(int32_t state, float time)
{
    if (state < 0 || state >= CREATURE_ANIMATION_STATES || !m_MeshInstance)
        return;
    const CAnimSequence* s = m_Animations[state];
    if (!s)
        return;
    // At least one frame, so the remainders below do not divide by zero.
    const int32_t n = std::max(1, s->m_Length);
    const float scaled = time * s->m_FramesPerSecond;
    // Clamped before the conversion, since turning a float outside the integer range into an
    // integer is undefined. The time may come from a peer's record.
    const int32_t k = std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, 0.0f, 1.0e6f)) : 0;
    int32_t frame = k;
    switch (s->m_Mode) {
    case ANIM_MODE_ONCE: frame = std::min(k, n - 1); break;
    case ANIM_MODE_LOOP: frame = k % n; break;
    // Odd passes run backwards. With 4 frames, k = 5 is in the second pass and shows 4 - 1 - 1 =
    // 2; the end frames appear twice in a row, at k = 3 and 4.
    case ANIM_MODE_PING_PONG: frame = (k / n) % 2 == 0 ? k % n : n - 1 - k % n; break;
    case ANIM_MODE_LOOP_BACKWARDS: frame = n - 1 - k % n; break;
    case ANIM_MODE_BACKWARDS_ONCE: frame = std::max(n - 1 - k, 0); break;
    default: break;
    }
    m_MeshInstance->SetFrame(s->m_StartFrame + frame);
}

// Order matters: inputs become wanted speeds, Step uses them, and the animation follows what the
// step did. A destroyed creature takes no more controls, but its inventory, physics and animation
// go on.
void CCreature::Update(float dt)
{
    if (!m_Model)
        return;
    if (!IsDestroyed()) {
        if (GetController()) {
            // Inputs are cleared before the controller runs, so it has to renew its steering on
            // each tick; what it leaves unset is zero.
            m_MoveForward = m_MoveSide = 0.0f;
            m_ForwardInput = m_SideInput = m_TurnInput = m_PitchInput = 0.0f;
            UpdateController(dt);
        }
        ReadControls(dt);
    }
    m_Inventory.Update(dt);
    Step(dt);
    m_AnimTime += dt;
    if (!(IsLockedState(m_AnimState, m_AnimTime) && !IsFinished(m_AnimState)))
        UpdateAnimationState();
    SetAnimationFrame(m_AnimState, m_AnimTime);
    UpdateAttachObjects(dt);
}

void CCreature::Render(CMeshRenderer* context)
{
    if (!context)
        return;
    // The cameras have no first-person mode, so the avatar is always drawn.
    CRigidCollisionBody::Render(context);
    m_Inventory.Draw(context);
    RenderAttachObjects(context);
}

// Gives the eye's frame with the pitch applied, or the body's frame if the mesh has no eye node.
// For a destroyed creature whose mesh has a death view node, it goes on to the outside view.
void CCreature::GetViewFrame(COrientation& out)
{
    out = m_State.m_Frame;
    const CMesh* mesh = m_MeshInstance ? m_MeshInstance->m_Mesh : nullptr;
    if (mesh)
        if (const int32_t eye = mesh->FindNodeIndex(CREATURE_NODE_EYE); eye >= 0)
            m_MeshInstance->GetNodeTransform(static_cast<uint32_t>(eye), out);
    out.RotateAboutY(m_Pitch);
    const int32_t deathNode = mesh && IsDestroyed() ? mesh->FindNodeIndex(CREATURE_NODE_DEATH_VIEW) : -1;
    if (deathNode < 0)
        return;
    // The dead look back at themselves from the death view, swinging round; the first second blends over to it.
    const float elapsed = std::max(0.0f, WorldTime() - m_DeathTime);
    COrientation death;
    out.Compose(death, mesh->m_Nodes[static_cast<size_t>(deathNode)].m_Transform);
    // The elapsed seconds serve directly as an angle, so the view swings by one radian a second.
    death.RotateAboutZ(elapsed);
    death.RotateAboutY(-0.4f);
    COrientation view = death;
    if (elapsed < 1.0f)
        view.Interpolate(out, death, elapsed);
    // The view stops in front of the first surface between the eye and where it wants to be.
    CGameWorld* world = GetGameWorld();
    CGenericCam* camera = world ? world->GetCurrentCamera() : nullptr;
    // The sweep is as thick as the camera's near distance, which keeps nearby surfaces from being
    // cut open by the view; 0.3 stands in without a camera.
    const float radius = camera && camera->GetView() ? camera->GetView()->m_Near : 0.3f;
    if (COctree* octree = GetWorldEnvironment(); octree && octree->HasRoot()) {
        BeamInfo sweep(out.m_Position, view.m_Position, radius);
        sweep.m_Flags |= INTERSECT_RECORD_HIT;
        sweep.ResetHit();
        // The hit is a fraction of the way from the eye to the wanted position: 0.5 puts the view
        // halfway. Its direction is kept.
        if (octree->Query(&sweep, nullptr, DEATH_VIEW_MASK) && sweep.m_Hit.t < 1.0f)
            view.m_Position = out.m_Position + (view.m_Position - out.m_Position) * std::max(0.0f, sweep.m_Hit.t);
    }
    out = view;
}

float CCreature::GetRadius() { return m_Model ? m_Model->m_SphereTree.m_Radius : 0.0f; }

// Clears the inputs and not the velocity; the creature slows down through ApplyMovement. Mode and
// a waiting jump stay.
void CCreature::Stop() { m_ForwardInput = m_SideInput = m_TurnInput = m_PitchInput = 0.0f; }

// Starts the action from its beginning, even if it is already playing. Crawling refuses it.
void CCreature::StartActionA()
{
    if (m_Mode != 3)
        m_AnimState = CREATURE_STATE_ACTION_A, m_AnimTime = 0.0f;
}

void CCreature::StartActionB()
{
    if (m_Mode != 3)
        m_AnimState = CREATURE_STATE_ACTION_B, m_AnimTime = 0.0f;
}

// Steers without turning the body. The distance is the sum of the x and y differences, and
// dividing by at least 1 eases the approach: at speed 1 a point 4 ahead gives a forward input of
// 1, a point 0.5 ahead gives 0.5. It stops when the point is both within the arrival radius and
// inside the creature's box, height included.
void CCreature::SteerTowards(const TVector3& point, uint32_t, float speed, float arrivalRadius)
{
    const TVector3& here = m_State.m_Frame.m_Position;
    const float m = std::fabs(point.x - here.x) + std::fabs(point.y - here.y);
    const bool inside = point.x >= m_Box.min.x && point.x <= m_Box.max.x && point.y >= m_Box.min.y &&
                        point.y <= m_Box.max.y && point.z >= m_Box.min.z && point.z <= m_Box.max.z;
    if (m >= arrivalRadius || !inside) {
        const TVector3 p = m_State.m_Frame.WorldToLocal(point);
        const float k = speed / std::max(m, 1.0f);
        m_ForwardInput = k * p.x;
        m_SideInput = -k * p.y;
    } else {
        m_ForwardInput = m_SideInput = 0.0f;
    }
}

void CCreature::MoveBy(const TVector3& direction, uint32_t, float speed)
{
    const TVector3 d = m_State.m_Frame.WorldToLocalDir(direction);
    m_ForwardInput = speed * d.x;
    m_SideInput = -speed * d.y;
}

void CCreature::TurnTowards(const TVector3& point)
{
    const TVector3 p = m_State.m_Frame.WorldToLocal(point);
    // The angle is scaled to -1 to 1 and negated, as a positive input turns right: a point
    // directly to the left gives -0.5. A point straight above or below has no direction and leaves
    // the input as it was.
    if (p.x != 0.0f || p.y != 0.0f)
        m_TurnInput = -std::atan2(p.y, p.x) / PI_F;
}

bool CCreature::UseItemAt(int32_t itemType, const TVector3& point)
{
    // The aim is stored before the use so the item can read it, and it remains set afterwards.
    m_Inventory.m_Aim = point;
    m_Inventory.m_AimValid = true;
    return m_Inventory.Use(itemType) == ITEM_USED;
}

void CCreature::OnDestroyed()
{
    CDamageInfo::OnDestroyed();
    m_DeathTime = WorldTime();
}

// Answers 1 or 0 for a numbered event. Numbers 80 to 82 stand for modes 0 to 2 and 85 for mode 3,
// true while the creature moves on the ground. 83 and 84 hold for 0.2 s after a jump or a landing.
// Other numbers are looked up among the running animation's events.
float CCreature::GetTriggerValue(int32_t eventType)
{
    const float now = WorldTime();
    switch (eventType) {
    case 0: return 1.0f;
    case 80:
    case 81:
    case 82:
    case 85: {
        const int32_t mode = eventType == 85 ? 3 : eventType - 80;
        return m_Mode == mode && m_StillTime == 0.0f && CanJump() ? 1.0f : 0.0f;
    }
    case 83: return m_LastJumpTime >= 0.0f && now - m_LastJumpTime < TRIGGER_WINDOW ? 1.0f : 0.0f;
    case 84: return m_LandingTime >= 0.0f && now - m_LandingTime < TRIGGER_WINDOW ? 1.0f : 0.0f;
    default: return m_MeshInstance && IsAnimEventActive(m_MeshInstance->m_Anim, eventType) ? 1.0f : 0.0f;
    }
}

// Grows with the summed axis distance to the player's view and reaches 1 at 200 units, the value
// also given without a player.
float CCreature::GetUpdateDistance(CPlayer* player)
{
    if (!player)
        return 1.0f;
    const TVector3& here = m_State.m_Frame.m_Position;
    const TVector3& view = player->m_ViewPosition;
    return 0.005f * (std::fabs(here.x - view.x) + std::fabs(here.y - view.y) + std::fabs(here.z - view.z));
}

void CCreature::OnAdded(bool)
{
    if (m_Model && !IsInOctree())
        if (COctree* octree = GetWorldEnvironment(); octree && octree->HasRoot())
            octree->InsertObject(this);
    CGameWorld* world = GetGameWorld();
    // The record points at the body's own position and velocity, so it follows the creature
    // without updates. The destructor takes it back.
    if (CSessionManager* session = world ? world->GetSessionManager() : nullptr)
        session->AddRadarRecord(m_Id, TRadarRecord{GetOwnerTeamId(), &m_State.m_Frame.m_Position, &m_State.m_Velocity,
                                                   CREATURE_RADAR_KIND, RADAR_MODE_ALWAYS});
}

// Packs the inputs rather than the resulting speeds, so the receiver works the speeds out itself
// in ReadControls. A position outside the world is logged but still packed.
TCreatureMotion CCreature::GetMotion() const
{
    TCreatureMotion m;
    const TVector3& p = m_State.m_Frame.m_Position;
    m.position[0] = p.x, m.position[1] = p.y, m.position[2] = p.z;
    if (!InWorld(m.position))
        DebugPrintf("CCreature: Error In Current Position! (%f,%f,%f)\n", double(p.x), double(p.y), double(p.z));
    const TVector3& v = m_State.m_Velocity;
    m.velocity[0] = v.x, m.velocity[1] = v.y, m.velocity[2] = v.z;
    m.heading = m_Heading;
    m.mode = static_cast<uint8_t>(std::clamp(m_Mode, 0, 255));
    m.state = static_cast<uint8_t>(std::clamp(m_AnimState, 0, 255));
    m.time = m_AnimTime;
    m.forward = m_ForwardInput;
    m.side = m_SideInput;
    m.fallStart = m_FallStart;
    m.fallHeight = m_FallHeight;
    m.airTime = m_AirTime;
    return m;
}

// Returns whether the position was taken. Heading, mode, animation, inputs, velocity and fall
// values are applied either way.
bool CCreature::ApplyMotion(const TCreatureMotion& m)
{
    bool placed = false;
    if (!InWorld(m.position)) {
        DebugPrintf("CCreature: Error In Position Update! (%f,%f,%f)\n", double(m.position[0]), double(m.position[1]),
                    double(m.position[2]));
    } else {
        COrientation frame = m_State.m_Frame;
        frame.m_Position = TVector3(m.position[0], m.position[1], m.position[2]);
        COctree* octree = GetWorldEnvironment();
        // A body already in the octree keeps its old position if the new one would overlap
        // something; a later record can still move it.
        if (octree && IsInOctree() && TestPlacement(frame, octree)) {
            DebugPrintf("Warning: Inconsistency in position - cannot update right now.\n");
        } else {
            // The base version is called because the creature's own SetFrame would restart the
            // fall, whose values follow from the record.
            CRigidCollisionBody::SetFrame(frame, octree);
            placed = true;
        }
    }
    m_Heading = WrapAngle(m.heading);
    // A peer's bytes are held to what the tables have.
    m_Mode = std::min<int32_t>(m.mode, CREATURE_MOVEMENT_MODES - 1);
    m_AnimState = std::min<int32_t>(m.state, CREATURE_MAX_STATE);
    m_AnimTime = m.time;
    m_ForwardInput = std::clamp(m.forward, -1.0f, 1.0f);
    m_SideInput = std::clamp(m.side, -1.0f, 1.0f);
    m_State.m_Velocity = TVector3(m.velocity[0], m.velocity[1], m.velocity[2]);
    m_FallStart = m.fallStart;
    m_FallHeight = m.fallHeight;
    m_AirTime = m.airTime;
    return placed;
}

// Takes the total damage, not an amount to add, so applying the same message twice does no harm.
// OnDestroyed runs on the change from alive to destroyed, which keeps the time of death from being
// moved by later messages.
void CCreature::ApplyDamage(float damage)
{
    const bool was = IsDestroyed();
    m_Damage = std::max(0.0f, damage);
    if (!was && IsDestroyed())
        OnDestroyed();
}

bool CCreature::HandleMessage(int32_t, TMessageHeader* message)
{
    if (!message || message->size < 9)
        return false;
    const auto size = static_cast<uint32_t>(message->size);
    switch (message->type) {
    case MSG_CREATE_ANNOUNCE:
    case MSG_CREATE_QUIET: {
        TCreatureState state;
        if (size < CREATURE_STATE_SIZE || !ReadCombatPayload(message, size, state))
            return false;
        // A create message also serves as a full update: the first builds the body and sets the
        // owner, later ones go straight to the motion and damage. The frame carries the position
        // alone; ApplyMotion adds the heading and replaces the fall values Init has set.
        if (!m_Model) {
            COrientation frame;
            frame.m_Position = TVector3(state.motion.position[0], state.motion.position[1], state.motion.position[2]);
            if (!InWorld(state.motion.position) || !Init(state.meshId, frame))
                return false;
            SetOwner(state.ownerId);
        }
        ApplyMotion(state.motion);
        ApplyDamage(state.damage);
        return true;
    }
    case CONTROL_MSG_CONTROL_STATE: {
        TCreatureControlState state;
        if (!m_Model || size < CREATURE_CONTROL_STATE_SIZE || !ReadCombatPayload(message, size, state))
            return false;
        ApplyMotion(state.motion);
        return true;
    }
    case CONTROL_MSG_CONTROLLER_UPDATE: {
        TCreatureControllerUpdate update;
        // Needs no model, as it carries nothing but the damage total.
        if (size < CREATURE_CONTROLLER_UPDATE_SIZE || !ReadCombatPayload(message, size, update))
            return false;
        ApplyDamage(update.damage);
        return true;
    }
    case CONTROL_MSG_ITEM_USE:
    case CONTROL_MSG_INVENTORY: return m_Inventory.HandleMessage(message);
    default: return false;
    }
}

// Written as a quiet create message, so a receiver without this creature can build it and one that
// has it just updates it. Null until Init has given it a model.
TMessageHeader* CCreature::GetStateMessage(bool)
{
    CGameWorld* world = GetGameWorld();
    if (!world || !m_Model)
        return nullptr;
    TCreatureState state;
    state.stamp = world->m_WorldStamp;
    state.ownerId = m_OwnerId;
    state.meshId = m_MeshId;
    state.motion = GetMotion();
    state.damage = m_Damage;
    return BuildCombatMessage(*world, m_Id, MSG_CREATE_QUIET, state);
}

// The shorter record for regular updates: stamp and motion, without owner, mesh or damage.
// HandleMessage refuses it on a creature that has no model yet.
TMessageHeader* CCreature::GetControlStateMessage()
{
    CGameWorld* world = GetGameWorld();
    if (!world || !m_Model)
        return nullptr;
    return BuildCombatMessage(*world, m_Id, CONTROL_MSG_CONTROL_STATE,
                              TCreatureControlState{world->m_WorldStamp, GetMotion()});
}

TMessageHeader* CCreature::GetControllerUpdateMessage()
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    return BuildCombatMessage(*world, m_Id, CONTROL_MSG_CONTROLLER_UPDATE,
                              TCreatureControllerUpdate{world->m_WorldStamp, m_Damage});
}
