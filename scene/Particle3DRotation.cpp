// Rotation in space.
#include "scene/Particle3DRotation.h"

#include "core/Orientation.h"
#include "scene/NormalTable.h"
#include "scene/ParticleSystem.h"

// Gives each particle a spin axis, an angular velocity and a 3x3 orientation copied from the given
// frame at birth, and turns that matrix by a small step in each Update. The matrix is stored as
// three rows of axes, and both methods must keep to that layout.
void C3DParticleRotation::InitParticle(CParticleSystem* system, const uint8_t* block, TParticle* record,
                                       int32_t /*index*/, const COrientation& frame, const TVector3& /*velocity*/,
                                       CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    if (p.m_Flags & ROTATION_LINK_TO_SPEED) {
        const TVector3 v = system->GetRecordSize() >= PARTICLE_RECORD_VELOCITY ? record->m_Velocity : TVector3();
        // Unlike the planar version this uses the speed without a sign, since the random axis
        // already decides which way the particle turns.
        record->m_AngularVelocity = p.m_VelocityPerSpeed * ApproxLength(v);
    } else {
        record->m_AngularVelocity = RandomAngularVelocity(p);
    }
    record->m_Angle = 0.0f;
    record->m_SpinAxis = ParticleUnitVector();
    const TVector3* rows[3] = {&frame.m_XAxis, &frame.m_YAxis, &frame.m_ZAxis};
    for (int r = 0; r < 3; ++r) {
        record->m_Orientation[3 * r] = rows[r]->x;
        record->m_Orientation[3 * r + 1] = rows[r]->y;
        record->m_Orientation[3 * r + 2] = rows[r]->z;
    }
}

void C3DParticleRotation::Update(CParticleSystem* system, const uint8_t* /*block*/, float dt)
{
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const TVector3 w = r->m_SpinAxis * r->m_AngularVelocity;
        float* m = r->m_Orientation;
        const TVector3 r0(m[0], m[1], m[2]), r1(m[3], m[4], m[5]), r2(m[6], m[7], m[8]);
        COrientation o;
        // The components of w weight the particle's own axes, so the spin axis is fixed in its
        // frame. With w = (0, 0, 1) and dt = 0.1, X becomes X - 0.1Y and Y becomes Y + 0.1X.
        o.m_XAxis = r0 + (r2 * w.y - r1 * w.z) * dt;
        o.m_YAxis = r1 + (r0 * w.z - r2 * w.x) * dt;
        o.m_ZAxis = r2 + (r1 * w.x - r0 * w.y) * dt;
        // The linear step stretches the axes, by about 0.5% in that example, and the error would
        // build up without this.
        if (!o.Orthonormalize())
            o = COrientation();
        const TVector3* rows[3] = {&o.m_XAxis, &o.m_YAxis, &o.m_ZAxis};
        for (int k = 0; k < 3; ++k) {
            m[3 * k] = rows[k]->x;
            m[3 * k + 1] = rows[k]->y;
            m[3 * k + 2] = rows[k]->z;
        }
        i = r->m_Next;
    }
}
