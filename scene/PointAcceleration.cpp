// The point acceleration.
#include "scene/PointAcceleration.h"

#include "core/Orientation.h"

// Pulls particles towards one point, moved to world space first when it is relative to the
// emitter. The target ignores the particle's position, so PullTowards gets the same point
// throughout.
void CPointAcceleration::Update(CParticleSystem* system, const uint8_t* block, float dt)
{
    const TParams p = ReadParams<TParams>(block);
    TVector3 point = p.m_Location;
    if (p.m_Flags & ACCELERATION_RELATIVE_TO_EMITTER) {
        COrientation emitter;
        system->GetEmitterTransform(emitter);
        point = emitter.LocalToWorld(point);
    }
    PullTowards(system, p, block, dt, [&](const TVector3&) { return point; });
}
