/*
 * Computes impulses from the velocity of the contact point along the normal and applies them
 * directly to the bodies' velocities. The two magnitude functions only measure; the others call
 * them, add the separating push and change the bodies. A body without a material counts as
 * concrete, and one without mass properties has zero mass and zero inverse mass.
 */
#include "physics/CollisionImpulses.h"

#include "physics/PhysicsMaterial.h"
#include "physics/RigidBodyState.h"

#include <cmath>

namespace {

float Mass(const CRigidBodyState& s) { return s.m_MassProperties ? s.m_MassProperties->mass : 0.0f; }
float InverseMass(const CRigidBodyState& s) { return s.m_MassProperties ? s.m_MassProperties->inverseMass : 0.0f; }

const PhysicsMaterial& MaterialOf(const CRigidBodyState& s)
{
    return s.m_Material ? *s.m_Material : *GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
}

// n . ((I^-1 (r x n)) x r): how much of an impulse along n turns into rotation at r.
float RotationalTerm(const CRigidBodyState& s, const TVector3& p, const TVector3& n)
{
    const TVector3 r = p - s.m_Frame.m_Position;
    TMatrix inverse;
    s.GetWorldInverseInertia(inverse);
    TVector3 w;
    inverse.TransformRows(w, Cross(r, n));
    return n.Dot(Cross(w, r));
}

TVector3 PointVelocity(const CRigidBodyState& s, const TVector3& p)
{
    TVector3 v;
    return s.GetPointVelocity(v, p);
}

// Gives 0 when nothing can respond, as for a rotation-locked body without mass properties.
float Safe(float numerator, float denominator) { return denominator != 0.0f ? numerator / denominator : 0.0f; }

void ApplyTwoBody(CRigidBodyState& a, CRigidBodyState& b, const TVector3& p, const TVector3& n, float j)
{
    // The push is scaled by each body's own mass, so either one gains 0.01 of speed away from the
    // other: for mass 2, 0.02 x 0.5.
    const TVector3 ja = n * (j + IMPULSE_SEPARATING_PUSH * Mass(a));
    const TVector3 jb = -n * (j + IMPULSE_SEPARATING_PUSH * Mass(b));
    a.m_Velocity += ja * InverseMass(a);
    a.ApplyAngularImpulse(Cross(p - a.m_Frame.m_Position, ja));
    b.m_Velocity += jb * InverseMass(b);
    b.ApplyAngularImpulse(Cross(p - b.m_Frame.m_Position, jb));
}

} // namespace

float SingleBodyImpulseMagnitude(const CRigidBodyState& s, const TVector3& p, const TVector3& n, float e)
{
    // For a locked body of mass 2 approaching at 4 with e = 0.5, this is 6 and the denominator
    // 0.5. The impulse of 12 changes the speed by 6, so the body leaves at 2.
    const float numerator = -n.Dot(PointVelocity(s, p)) * (e + 1.0f);
    float denominator = n.LengthSquared() * InverseMass(s);
    if (!s.m_RotationLocked)
        denominator += RotationalTerm(s, p, n);
    return Safe(numerator, denominator);
}

float TwoBodyImpulseMagnitude(const CRigidBodyState& a, const CRigidBodyState& b, const TVector3& p, const TVector3& n)
{
    const float e = MixRestitution(MaterialOf(a), MaterialOf(b));
    const float numerator = -n.Dot(PointVelocity(a, p) - PointVelocity(b, p)) * (e + 1.0f);
    float denominator = n.LengthSquared() * (InverseMass(a) + InverseMass(b));
    if (!a.m_RotationLocked && !b.m_RotationLocked)
        denominator += RotationalTerm(a, p, n) + RotationalTerm(b, p, n);
    return Safe(numerator, denominator);
}

float StaticContactImpulse(CRigidBodyState& s, const TVector3& p, const TVector3& n, const PhysicsMaterial& material)
{
    const float e = MixRestitution(MaterialOf(s), material);
    const float j = SingleBodyImpulseMagnitude(s, p, n, e) + IMPULSE_SEPARATING_PUSH * Mass(s);
    // A body already leaving fast enough is not pulled back. The value is returned all the same,
    // so a result of zero or less means nothing was applied.
    if (!(j > 0.0f))
        return j;
    s.ApplyImpulseAtPoint(n * j, p);
    return j;
}

float CollideBodies(CRigidBodyState& a, CRigidBodyState& b, const TVector3& p, const TVector3& n)
{
    const float e = MixRestitution(MaterialOf(a), MaterialOf(b));
    if (a.m_Fixed) {
        // The normal points towards a, so it is reversed for b. The bare impulse, without the
        // push, is held against the limit, and one equal to it does not free the body.
        const float j = SingleBodyImpulseMagnitude(b, p, -n, e);
        if (j > a.m_BreakLooseImpulse) {
            a.m_Fixed = false;
        } else {
            const float pushed = j + IMPULSE_SEPARATING_PUSH * Mass(b);
            if (pushed > 0.0f)
                b.ApplyImpulseAtPoint(-n * pushed, p);
            return pushed;
        }
    } else if (b.m_Fixed) {
        const float j = SingleBodyImpulseMagnitude(a, p, n, e);
        if (j > b.m_BreakLooseImpulse) {
            b.m_Fixed = false;
        } else {
            const float pushed = j + IMPULSE_SEPARATING_PUSH * Mass(a);
            if (pushed > 0.0f)
                a.ApplyImpulseAtPoint(n * pushed, p);
            return pushed;
        }
    }
    // Also reached when a fixed body has just broken loose: the impulse is worked out anew, now
    // shared by both masses.
    const float j = TwoBodyImpulseMagnitude(a, b, p, n);
    ApplyTwoBody(a, b, p, n, j);
    return j;
}

float MultiContactImpulse(CRigidBodyState& s, const TVector3* normals, size_t count, const PhysicsMaterial& material)
{
    if (normals == nullptr || count == 0)
        return 0.0f;
    const TVector3& first = normals[0];
    const TVector3& last = normals[count - 1];
    // First and last surface do not face each other, so answering the last one is enough. Acting
    // at the body's position gives no spin.
    if (last.Dot(first) >= 0.0f) {
        const TVector3& at = s.m_Frame.m_Position;
        const float j = SingleBodyImpulseMagnitude(s, at, last, MixRestitution(MaterialOf(s), material)) +
                        IMPULSE_SEPARATING_PUSH * Mass(s);
        if (j > 0.0f)
            s.ApplyImpulseAtPoint(last * j, at);
        return j;
    }
    // Opposed surfaces leave only the direction along their crease. Normals (1, 0, 0) and (-0.6,
    // 0.8, 0) give k = (0, 0, 1), so a velocity of (3, -2, 5) keeps just (0, 0, 5).
    TVector3 k = Cross(first, last);
    k.Normalize();
    TVector3 target = k * k.Dot(s.m_Velocity);
    // The surfaces between first and last can still block the crease; moving into one of them
    // stops the body entirely.
    for (size_t i = 1; i + 1 < count; ++i)
        if (target.Dot(normals[i]) < 0.0f)
            target = TVector3();
    const TVector3 impulse = (target - s.m_Velocity) * Mass(s);
    s.m_Velocity += impulse * InverseMass(s);
    return impulse.Length();
}
