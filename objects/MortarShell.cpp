/*
 * Throws a ball that falls under MORTAR_GRAVITY, either at a given velocity or at a speed solved
 * from the muzzle's elevation and the target's place and motion. AimAt ends in LaunchAt, which
 * fills in the fixed launch values for CProjectile. GetState packs owner, frame and velocity for
 * other machines; HandleMessage unpacks them into ApplyState, which launches the shell on the
 * first state and corrects it on later ones.
 */
#include "objects/MortarShell.h"

#include "hub/GameWorld.h"
#include "objects/CombatMessages.h"

#include <cmath>

void CMortarShell::LaunchAt(const COrientation& frame, const TVector3& velocity, int32_t ownerId)
{
    // The two -1 mean no mesh and no flight sound, so Render draws the flare sprite. Gravity goes
    // in negative because Update adds it to the z velocity.
    Launch(frame, velocity, 0.5f, -1, -1, 20.0f, 10.0f, -MORTAR_GRAVITY);
    SetOwner(ownerId);
}

bool CMortarShell::AimAt(const COrientation& muzzle, const TVector3& target, const TVector3& targetVelocity,
                         int32_t ownerId)
{
    const TVector3& x = muzzle.m_XAxis;
    // The muzzle's elevation above the horizontal, whichever way it points.
    const float theta = std::atan2(std::fabs(x.z), std::sqrt(x.x * x.x + x.y * x.y));
    const float sin2 = std::sin(2.0f * theta);
    const float dz = target.z - muzzle.m_Position.z;
    // A height difference counts as extra level range: at 45 degrees a target 10 units higher is
    // treated as 10 units further away.
    const float offset = dz / std::tan(theta);
    TVector3 aim = target;
    float previous = 0.0f;
    float speed = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        const float dx = aim.x - muzzle.m_Position.x, dy = aim.y - muzzle.m_Position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float b = MORTAR_GRAVITY * (d + offset);
        // Not finite (a level muzzle) counts as out of reach too, and so does a speed no shell may have (an
        // upright muzzle): nothing could carry it to another machine.
        if (!(b / sin2 > 0.0f) || !std::isfinite(b / sin2))
            return false;
        // At 45 degrees over 30 level units b is 900, the speed 30 and the flight time about 1.41.
        speed = std::sqrt(b / sin2);
        if (!(speed <= COMBAT_MAX_SPEED))
            return false;
        const float time = 2.0f * speed * std::sin(theta) / MORTAR_GRAVITY;
        // Adding only the change in flight time keeps aim at target plus velocity times the latest
        // time. The second pass thus solves for the place the target reaches during the first
        // pass's flight.
        aim = aim + targetVelocity * (time - previous);
        previous = time;
    }
    LaunchAt(muzzle, x * speed, ownerId);
    return true;
}

TProjectileState CMortarShell::GetState() const
{
    TProjectileState s;
    s.objectType = STATE_OBJECT_MORTAR_SHELL;
    s.ownerId = m_OwnerId;
    const TVector3* axes[3] = {&m_Frame.m_XAxis, &m_Frame.m_YAxis, &m_Frame.m_ZAxis};
    for (int i = 0; i < 3; ++i)
        s.axes[3 * i] = axes[i]->x, s.axes[3 * i + 1] = axes[i]->y, s.axes[3 * i + 2] = axes[i]->z;
    s.position[0] = m_Frame.m_Position.x, s.position[1] = m_Frame.m_Position.y, s.position[2] = m_Frame.m_Position.z;
    s.velocity[0] = m_Velocity.x, s.velocity[1] = m_Velocity.y, s.velocity[2] = m_Velocity.z;
    return s;
}

void CMortarShell::ApplyState(const TProjectileState& s)
{
    COrientation frame;
    frame.m_XAxis = TVector3(s.axes[0], s.axes[1], s.axes[2]);
    frame.m_YAxis = TVector3(s.axes[3], s.axes[4], s.axes[5]);
    frame.m_ZAxis = TVector3(s.axes[6], s.axes[7], s.axes[8]);
    frame.m_Position = TVector3(s.position[0], s.position[1], s.position[2]);
    const TVector3 velocity(s.velocity[0], s.velocity[1], s.velocity[2]);
    if (!IsLaunched()) {
        LaunchAt(frame, velocity, s.ownerId);
        return;
    }
    // Launch is not repeated here, since it would start the lifetime afresh with each state.
    SetFrame(frame);
    m_Velocity = velocity;
    SetOwner(s.ownerId);
}

bool CMortarShell::HandleMessage(int32_t, TMessageHeader* message)
{
    TProjectileState s;
    if (!ReadProjectileCreate(message, MORTAR_SHELL_STATE_SIZE, STATE_OBJECT_MORTAR_SHELL, s))
        return false;
    ApplyState(s);
    return true;
}

TMessageHeader* CMortarShell::GetStateMessage(bool)
{
    return BuildProjectileStateMessage(GetGameWorld(), m_Id, GetState());
}
