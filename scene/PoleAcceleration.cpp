// The pole acceleration.
#include "scene/PoleAcceleration.h"

#include "core/Orientation.h"

// Pulls particles towards the nearest point on the line through the location along the direction.
// Both ends are transformed when relative to the emitter, so the axis turns with it.
void CPoleAcceleration::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    const TParams p = ReadParams<TParams>(block);
    TVector3 a = p.m_Location, b = p.m_Location + p.m_Direction;
    if (p.m_Flags & ACCELERATION_RELATIVE_TO_EMITTER) {
        COrientation emitter;
        system->GetEmitterTransform(emitter);
        a = emitter.LocalToWorld(a);
        b = emitter.LocalToWorld(b);
    }
    const TVector3 axis = b - a;
    const float lengthSquared = axis.LengthSquared();
    PullTowards(system, p, block, dt, [&](const TVector3& position) {
        // Without a direction there is no line to project on, and the division below would be by
        // zero.
        if (lengthSquared == 0.0f)
            return a;
        return a + axis * ((position - a).Dot(axis) / lengthSquared);
    });
}
