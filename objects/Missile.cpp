/*
 * Flies a projectile that can turn toward a target, either one given at launch or one found by a
 * periodic cone search ahead of its nose. Each Update lets FindTarget refresh the target point and
 * Steer bend the velocity toward it before the base projectile update runs. The launch speed is
 * stored once and reused at every turn, so steering changes direction but not speed. State
 * messages launch a new missile or correct one already flying.
 */
#include "objects/Missile.h"

#include "core/Octree.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "objects/CombatMessages.h"
#include "objects/EffectMath.h"
#include "scene/ContactEffects.h"

#include <cmath>
#include <vector>

namespace {

constexpr float HALF_PI = 1.57079633f;

} // namespace

void CMissile::Launch(const TVector3& position, const TVector3& velocity, int32_t ownerId, float seekerRange,
                      float turnRate, float seekerAngle, int32_t targetId)
{
    m_SeekerRange = seekerRange;
    m_TurnRate = turnRate;
    m_SeekerAngle = seekerAngle;
    // The cone is used only for angles from 0 up to, but not including, a quarter turn, where the
    // tangent is still finite. Any other angle, such as a negative one, turns the search off.
    m_HasCone = seekerAngle >= 0.0f && seekerAngle < HALF_PI;
    if (m_HasCone) {
        m_CosAngle = std::cos(seekerAngle);
        m_TanAngle = std::tan(seekerAngle);
    }
    m_TargetId = targetId;
    m_SearchTimer = 0.0f;
    m_TargetFound = targetId == -1;
    SetFlags(true, true, true, false, false, true, false);
    COrientation frame;
    frame.m_Position = position;
    // A zero velocity gives no direction to point at, so the frame then keeps its default axes.
    if (velocity.Length() > 0.0f)
        frame.PointAt(position + velocity, false);
    m_Speed = velocity.Length();
    const CGameWorld* world = GetGameWorld();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t sound = library ? library->Find("data/sounds/rocket.wav") : -1;
    CProjectile::Launch(frame, velocity, 0.05f, -1, sound, 20.0f, 6.0f, 0.0f);
    SetOwner(ownerId);
}

bool CMissile::FindTarget(float dt)
{
    CGameWorld* world = GetGameWorld();
    if (world == nullptr)
        return false;
    // A target that still exists is followed wherever it is, with no cone or range test and
    // without touching the search timer. If it has gone, control falls through to the search.
    if (m_TargetId >= 0)
        if (auto* bounded = dynamic_cast<CBoundedObject*>(world->FindObject(m_TargetId)); bounded != nullptr) {
            m_TargetFound = true;
            m_TargetPoint = bounded->m_Box.Center();
            return true;
        }
    m_SearchTimer -= dt;
    // Between searches the last result stands, and the missile keeps steering for the last stored
    // target point.
    if (m_SearchTimer > 0.0f)
        return m_TargetFound;
    m_SearchTimer = MISSILE_SEARCH_INTERVAL;
    if (!m_HasCone) {
        m_TargetFound = false;
        return false;
    }
    ++m_Searches;
    const TVector3& origin = m_Frame.m_Position;
    const TVector3 far = origin + m_Frame.m_XAxis * m_SeekerRange;
    const float w = m_TanAngle * m_SeekerRange;
    // The box spans the missile's position and four points on the rim of the cone's far end. With
    // range 100 and angle 0.5, w is about 54.6. It is only a coarse filter; the dot product below
    // does the real cone test.
    TBox box(origin, origin);
    box.AddPoint(far + m_Frame.m_YAxis * w);
    box.AddPoint(far - m_Frame.m_YAxis * w);
    box.AddPoint(far + m_Frame.m_ZAxis * w);
    box.AddPoint(far - m_Frame.m_ZAxis * w);
    std::vector<CBoundedObject*> found;
    world->GetOctree().QueryBox(box, &found, MISSILE_SEARCH_MASK);
    // Lower than any dot product of two unit vectors, so the cone limit alone decides whether the
    // first candidate counts.
    float best = -2.0f;
    int32_t bestId = -1;
    for (CBoundedObject* object : found) {
        auto* candidate = dynamic_cast<CGameObject*>(object);
        if (candidate == nullptr || candidate == this)
            continue;
        TVector3 d = object->m_Box.Center() - origin;
        const float length = d.Length();
        // An object centred exactly on the missile has no direction, and dividing by its length
        // would fail.
        if (!(length > 0.0f))
            continue;
        const float dot = m_Frame.m_XAxis.Dot(d * (1.0f / length));
        // The candidate closest to the nose direction wins, not the nearest one. At angle 0.5 the
        // dot product must exceed about 0.878, and on a tie the earlier find is kept.
        if (dot > best && dot > m_CosAngle) {
            best = dot;
            bestId = candidate->m_Id;
            m_TargetPoint = object->m_Box.Center();
        }
    }
    m_TargetFound = bestId >= 0;
    if (m_TargetFound)
        m_TargetId = bestId;
    return m_TargetFound;
}

void CMissile::Steer(float dt)
{
    // The cross product is perpendicular to both the nose and the line to the target, which makes
    // it the axis to turn about. It vanishes when the target lies straight ahead or straight
    // behind, and the course is then left alone.
    TVector3 axis = Cross(m_Frame.m_XAxis, m_TargetPoint - m_Frame.m_Position);
    const float length = axis.Length();
    if (!(length > 0.0f))
        return;
    m_Frame.RotateAboutAxis(axis * (1.0f / length), dt * m_TurnRate);
    // Velocity is rebuilt from the turned nose axis, so flight direction and frame stay aligned.
    m_Velocity = m_Frame.m_XAxis * m_Speed;
}

void CMissile::Update(float dt)
{
    if (Guides() && FindTarget(dt))
        Steer(dt);
    CProjectile::Update(dt);
    const CGameWorld* world = GetGameWorld();
    CContactEffects* effects = world ? world->GetContactEffects() : nullptr;
    // The chance of a puff grows with dt, which keeps the average trail density independent of the
    // frame rate while the product stays below 1.
    if (effects != nullptr && !IsPendingDelete() && EffectUniform() < MISSILE_TRAIL_RATE * dt)
        effects->GetPuffSystem().AddEmitter(PUFF_DUST, m_Frame.m_Position, m_Frame.m_XAxis * -5.0f, 2, 1.0f, 1.0f, 5.0f,
                                            this);
}

TProjectileState CMissile::GetState() const
{
    TProjectileState s;
    s.objectType = STATE_OBJECT_MISSILE;
    s.ownerId = m_OwnerId;
    s.position[0] = m_Frame.m_Position.x, s.position[1] = m_Frame.m_Position.y, s.position[2] = m_Frame.m_Position.z;
    s.velocity[0] = m_Velocity.x, s.velocity[1] = m_Velocity.y, s.velocity[2] = m_Velocity.z;
    s.seekerRange = m_SeekerRange;
    s.turnRate = m_TurnRate;
    s.seekerAngle = m_SeekerAngle;
    s.targetId = m_TargetId;
    return s;
}

void CMissile::ApplyState(const TProjectileState& s)
{
    const TVector3 position(s.position[0], s.position[1], s.position[2]);
    const TVector3 velocity(s.velocity[0], s.velocity[1], s.velocity[2]);
    // A target the sender names but this world does not hold is dropped: the seeker searches instead.
    const CGameWorld* world = GetGameWorld();
    const int32_t target = world && s.targetId >= 0 && world->FindObject(s.targetId) ? s.targetId : -1;
    if (!IsLaunched()) {
        Launch(position, velocity, s.ownerId, s.seekerRange, s.turnRate, s.seekerAngle, target);
        return;
    }
    // A missile already in flight takes position, heading, velocity, target and owner from the
    // state, but keeps the seeker settings from its launch.
    m_Frame.m_Position = position;
    m_Velocity = velocity;
    if (velocity.Length() > 0.0f)
        m_Frame.PointAt(position + velocity, false);
    m_TargetId = target;
    SetOwner(s.ownerId);
}

bool CMissile::HandleMessage(int32_t, TMessageHeader* message)
{
    TProjectileState s;
    if (!ReadProjectileCreate(message, MISSILE_STATE_SIZE, STATE_OBJECT_MISSILE, s))
        return false;
    ApplyState(s);
    return true;
}

TMessageHeader* CMissile::GetStateMessage(bool)
{
    return BuildProjectileStateMessage(GetGameWorld(), m_Id, GetState());
}
