/*
 * Steps one wheel through a tick and adds its traction and tyre forces to the vehicle body.
 * BeginMove supplies the sweep, HandleContact passes a hit to SetGroundContact, which solves for
 * the extension, and EndMove commits the predicted extension and rate. UpdateSuspension then turns
 * extension into a force along the ground normal and prepares the next prediction. ApplyTorque and
 * ApplyTireForces read that force as the tyre's load, so UpdateSuspension has to run before them.
 * Grip, spin and the contact are the state these steps share.
 */
#include "physics/Wheel.h"

#include "core/BeamInfo.h"
#include "core/DebugPrintf.h"
#include "core/Octree.h"
#include "physics/PhysicsMaterial.h"
#include "physics/RigidCollisionBody.h"
#include "physics/SecondOrderGeneralSolution.h"
#include "scene/MeshInstance.h"

#include <algorithm>
#include <cmath>

namespace {

// Pulls on a hanging wheel; a wheel on the ground takes its load from the body's m_Force instead.
constexpr float GRAVITY = 9.8f;

TVector3 Normalized(TVector3 v)
{
    v.Normalize();
    return v;
}

} // namespace

// The material pointer aims into this wheel's own model, so it still holds after Init assigns
// another model in place.
CWheel::CWheel()
{
    m_Info.kind = COLLISION_INFO_BODY;
    m_Info.material = &m_Model.m_Parameters.tyreMaterial;
}

void CWheel::Init(CRigidCollisionBody* body, float extension, float extensionRate, const CWheelModel& model)
{
    m_Body = body;
    m_Extension = extension;
    m_ExtensionRate = extensionRate;
    m_Model = model;
    m_Radius = model.m_Radius;
    m_GroundVelocity = TVector3();
    m_Spin = m_SpinAngle = m_SteeringAngle = 0.0f;
    m_SuspensionForce = TVector3();
    m_Gripping = m_Locked = false;
    // The first sweep searches the whole travel.
    m_PredictedExtension = -model.m_SuspensionLength;
    m_PredictedRate = extensionRate;
    SetCollisionFlags(false, false, false, false, true, false);
    SetQueryFlags(true, true, false, false, false);
    UpdatePose(nullptr);
    m_Info.owner = body;
    m_Info.material = &m_Model.m_Parameters.tyreMaterial;
    // Wheels at different places draw different bumps, the same ones on every run.
    m_RandomState =
        12345u + uint32_t(int32_t(model.m_Hub.x * 1000.0f)) * 31u + uint32_t(int32_t(model.m_Hub.y * 1000.0f));
}

// A linear congruential step that relies on unsigned wrap-around; bits 16 to 30 become a value
// from 0 to 1, both ends included. State 1 steps to 1103527590, whose bits give 16838, or about
// 0.514.
float CWheel::Random01()
{
    m_RandomState = m_RandomState * 1103515245u + 12345u;
    return float((m_RandomState >> 16) & 0x7FFF) / 32767.0f;
}

// The part of the body's mass this wheel's spring carries: 1200 with a share of 0.25 gives 300.
// Zero without a body or mass properties.
float CWheel::GetLoadMass() const
{
    const float mass = m_Body && m_Body->m_State.m_MassProperties ? m_Body->m_State.m_MassProperties->mass : 0.0f;
    return mass * m_Model.m_Parameters.loadShare;
}

TVector3 CWheel::GetHubPosition() const
{
    return m_Body ? m_Body->m_State.m_Frame.LocalToWorld(m_Model.m_Hub) : m_Model.m_Hub;
}

TVector3 CWheel::GetSuspensionDirection() const
{
    return m_Body ? m_Body->m_State.m_Frame.LocalToWorldDir(m_Model.m_SuspensionDir) : m_Model.m_SuspensionDir;
}

// Uses the body's current frame, whereas m_Frame keeps the position of the last UpdatePose.
TVector3 CWheel::GetCentre() const { return GetHubPosition() + GetSuspensionDirection() * m_Extension; }
TVector3 CWheel::GetCentreLocal() const { return m_Model.m_Hub + m_Model.m_SuspensionDir * m_Extension; }
TVector3 CWheel::GetSuspensionOffset() const { return m_Model.m_SuspensionDir * m_Extension; }

// Velocity of the tread at the contact point: the wheel's travel plus the spin about the axle. The
// two cancel when it rolls without sliding, which is how ApplyTireForces detects regained grip.
// Meaningful just while there is a contact.
TVector3 CWheel::GetTreadVelocity() const
{
    return m_GroundVelocity + Cross(Axle() * m_Spin, m_Contact.point - m_Frame.m_Position);
}

void CWheel::UpdatePose(COctree* octree)
{
    // Reloading the body's frame drops the turns of the previous call, so the full steering and
    // spin angles can be applied afresh.
    if (m_Body)
        m_Frame = m_Body->m_State.m_Frame;
    m_Frame.m_Position = GetCentre();
    m_Frame.RotateAboutZ(m_SteeringAngle);
    m_Frame.RotateAboutY(-m_SpinAngle);
    m_Box.FromCenterRadius(m_Frame.m_Position, m_Radius);
    // A null octree skips the tree update, as in Init and EndMove; the box and the mesh instance
    // still follow.
    if (IsInOctree() && octree != nullptr)
        octree->UpdateObject(this, 7, 3);
    if (m_MeshInstance)
        m_MeshInstance->SetLocalTransform(m_Frame, true);
}

// Leaves the prediction and the pose alone: m_Frame follows at the next UpdatePose, and the next
// EndMove replaces the extension and its rate with the predicted ones.
void CWheel::SetState(float extension, float extensionRate, float spin)
{
    m_Extension = extension;
    m_ExtensionRate = extensionRate;
    m_Spin = spin;
    m_GroundVelocity = TVector3();
    m_SuspensionForce = TVector3();
}

// Unlocking does not restore the old spin. While locked, ApplyTireForces leaves the spin alone and
// treats forward motion as slip.
void CWheel::SetLocked(bool locked)
{
    m_Locked = locked;
    if (locked)
        m_Spin = 0.0f;
}

bool CWheel::TestIntersection(GenericIntersection* query) { return query->TestSphere(m_Frame.m_Position, m_Radius); }

// Static geometry brings its own material; another rigid body brings the one in its current state,
// or the info's when the owner is not a rigid body. Returns false for other kinds, leaving the
// prediction unchanged.
bool CWheel::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (info == nullptr || contact == nullptr)
        return false;
    if (info->kind == COLLISION_INFO_STATIC) {
        SetGroundContact(contact->point, contact->normal, info->material);
        return true;
    }
    if (info->kind == COLLISION_INFO_BODY) {
        auto* other = dynamic_cast<CRigidCollisionBody*>(info->owner);
        SetGroundContact(contact->point, contact->normal, other ? other->m_State.m_Material : info->material);
        return true;
    }
    return false;
}

// Extensions run from -length to length about the hub. With length 0.3 and a prediction of 0.1, an
// airborne wheel sweeps from 0.1 to 0.3. The query is newly allocated and the wheel keeps no
// pointer to it.
GenericIntersection* CWheel::BeginMove(float)
{
    const TVector3 hub = GetHubPosition();
    const TVector3 dir = GetSuspensionDirection();
    const float length = m_Model.m_SuspensionLength;
    const float from = std::clamp(m_PredictedExtension, -length, length);
    // Once the ground is met, the rest of the move only checks the place it gave: sweeping on would meet the
    // edges of the neighbouring faces under the wheel and tilt the contact.
    const float to = m_ContactObject != nullptr ? from : length;
    return new BeamInfo(hub + dir * from, hub + dir * to, m_Radius);
}

// Takes over whatever SetGroundContact or UpdateSuspension predicted last.
void CWheel::EndMove(COctree*, GenericIntersection*)
{
    m_Extension = m_PredictedExtension;
    m_ExtensionRate = m_PredictedRate;
    UpdatePose(nullptr);
}

void CWheel::SetGroundContact(const TVector3& point, const TVector3& normal, const PhysicsMaterial* material)
{
    m_GroundMaterial = material;
    // The sphere's centre must lie on the contact plane raised by the radius, the current bump and
    // 0.01.
    const TVector3 q = point + normal * (m_Radius + m_BumpOffset + 0.01f);
    const TVector3 hub = GetHubPosition();
    const TVector3 dir = GetSuspensionDirection();
    const float d0 = (hub - q).Dot(normal);
    const float d1 = (hub + dir - q).Dot(normal);
    const float length = m_Model.m_SuspensionLength;
    // Distance to the raised plane changes linearly along the travel, so two samples one unit
    // apart give the crossing. Hub 1 above flat ground, radius 0.3, no bump, travel straight down:
    // d0 is 0.69, d1 is -0.31 and e is 0.69. Travel parallel to the plane has no crossing and
    // takes full length.
    float e = d0 != d1 ? d0 / (d0 - d1) : length;
    // A crossing before the start of the sweep is rejected, and the negated comparison also
    // catches NaN.
    if (!(e > m_PredictedExtension - 1e-6f) || !std::isfinite(e)) {
        DebugPrintf("CWheel: Warning - body may have interpenetrated!\n");
        e = length;
    }
    m_PredictedExtension = std::min(e, length);
    m_PredictedRate = 0.0f;
}

void CWheel::UpdateBumpiness(float dt)
{
    if (m_Body == nullptr)
        return;
    const float speed = ApproxLength(m_Body->m_State.m_Velocity);
    if (m_ContactObject != nullptr) {
        // The chance of a new bump height grows with distance covered: speed 20 and dt 0.01 give
        // 0.2 per tick. A second draw scales the ground's roughness.
        if (speed * dt > Random01())
            m_BumpTarget = Random01() * (m_GroundMaterial ? m_GroundMaterial->roughness : 0.0f);
    } else {
        m_BumpTarget = 0.0f;
    }
    // The offset changes by at most 0.4 per unit travelled, so a standing wheel keeps its height
    // and the suspension sees a slope, not a jump.
    const float step = 0.4f * speed * dt;
    if (m_BumpOffset < m_BumpTarget)
        m_BumpOffset = std::min(m_BumpOffset + step, m_BumpTarget);
    else
        m_BumpOffset = std::max(m_BumpOffset - step, m_BumpTarget);
}

void CWheel::UpdateSuspension(float dt)
{
    // Cleared first so that the early return below leaves no stale load for the tyre forces.
    m_SuspensionForce = TVector3();
    const TWheelParameters& p = m_Model.m_Parameters;
    const float length = m_Model.m_SuspensionLength;
    if (m_Extension > length) {
        m_Extension = length;
        m_ExtensionRate = 0.0f;
    }
    UpdateBumpiness(dt);
    // Written as negated comparisons so NaN returns too; both values are divisors below.
    if (m_Body == nullptr || !(dt > 0.0f) || !(p.stiffness > 0.0f))
        return;
    const TVector3 dir = GetSuspensionDirection();
    if (m_ContactObject != nullptr) {
        const TVector3 share = m_Body->m_State.m_Force * p.loadShare;
        // The extension where the spring balances this wheel's share of the force gathered on the
        // body so far, so loads such as weight must already be in m_Force. A share of 2940 along
        // the travel and stiffness 20000 give -0.147, a compressed spring.
        const float xeq = -share.Dot(dir) / p.stiffness;
        CSecondOrderGeneralSolution s(GetLoadMass(), p.damping, p.stiffness);
        TVector3 hubVelocity;
        m_Body->m_State.GetPointVelocity(hubVelocity, GetHubPosition());
        m_ExtensionRate = (m_GroundVelocity - hubVelocity).Dot(dir);
        s.SetInitialConditions(m_Extension - xeq, m_ExtensionRate);
        // Spring and damper force averaged over the tick, from the mean displacement and mean
        // velocity of the exact solution. At rest on xeq it reduces to xeq times stiffness, which
        // cancels the load.
        const float magnitude = ((s.Integral(dt) - s.Integral(0.0f)) / dt + xeq) * p.stiffness +
                                (s.Value(dt) - s.Value(0.0f)) / dt * p.damping;
        const TVector3 force = dir * magnitude;
        const TVector3& n = m_Contact.normal;
        // Keeps just the part along the ground normal; ApplyTireForces supplies the forces in the
        // ground plane.
        m_SuspensionForce = n * force.Dot(n);
        // The next sweep searches the whole travel from its top.
        m_PredictedExtension = -length;
        m_PredictedRate = s.Derivative(dt);
    } else {
        // In the air the wheel's own mass swings on the spring. Pointing straight down, mass 10
        // and stiffness 20000 settle 0.0049 beyond the hub.
        const float xeq = dir.z * p.wheelMass * -GRAVITY / p.stiffness;
        CSecondOrderGeneralSolution s(p.wheelMass, p.damping, p.stiffness);
        s.SetInitialConditions(m_Extension - xeq, m_ExtensionRate);
        m_SuspensionForce = dir * (((s.Integral(dt) - s.Integral(0.0f)) / dt + xeq) * p.stiffness +
                                   (s.Value(dt) - s.Value(0.0f)) / dt * p.damping);
        m_PredictedRate = s.Derivative(dt);
        m_PredictedExtension = std::clamp(s.Value(dt) + xeq, -length, length);
    }
}

// Forward speed across the axle divided by the arm from axle to contact: 10 over 0.4 gives 25. A
// zero arm gives 0.
float CWheel::GetGroundSpin() const
{
    if (m_ContactObject == nullptr)
        return 0.0f;
    const TVector3 y = Axle();
    const TVector3& n = m_Contact.normal;
    const TVector3 g = m_GroundVelocity - y * m_GroundVelocity.Dot(y);
    const TVector3 forward = Normalized(Cross(y, n));
    const TVector3 r = m_Contact.point - GetCentre();
    const TVector3 rr = r - y * r.Dot(y);
    const float length = rr.Length();
    return length != 0.0f ? forward.Dot(g) / length : 0.0f;
}

void CWheel::ApplyTorque(float torque, float dt)
{
    const float inertia = m_Model.m_Inertia;
    if (m_ContactObject != nullptr && !m_Locked && torque != 0.0f) {
        const TVector3& n = m_Contact.normal;
        const float normal = m_SuspensionForce.Dot(n);
        const TVector3 forward = Normalized(Cross(Axle(), n));
        const float traction = m_Radius != 0.0f ? torque / m_Radius : 0.0f;
        const PhysicsMaterial& ground = m_GroundMaterial ? *m_GroundMaterial : *GetPhysicsMaterial(0);
        // While friction can hold the traction, the torque pushes the body and the spin is left to
        // ApplyTireForces. Torque 600 at radius 0.3 needs 2000, which a limit of 2940 holds; 900
        // needs 3000, breaks the grip and spins the wheel instead.
        if (m_Gripping && MixStaticFriction(m_Model.m_Parameters.tyreMaterial, ground) * normal > std::fabs(traction)) {
            if (m_Body)
                m_Body->m_State.AddForceAtPoint(forward * traction, GetHubPosition());
            return;
        }
        m_Gripping = false;
    } else if (!(torque > 0.0f)) {
        return;
    }
    if (inertia > 0.0f)
        m_Spin += torque / inertia * dt;
}

void CWheel::ApplyTireForces(float dt)
{
    // A wheel that lands therefore starts out sliding and must earn its grip again.
    if (m_ContactObject == nullptr)
        m_Gripping = false;
    const TVector3& n = m_Contact.normal;
    const float normal = n.Dot(m_SuspensionForce);
    if (m_ContactObject != nullptr && normal > 0.0f && m_Body != nullptr && dt > 0.0f) {
        const TWheelParameters& p = m_Model.m_Parameters;
        const PhysicsMaterial& ground = m_GroundMaterial ? *m_GroundMaterial : *GetPhysicsMaterial(0);
        const TVector3 y = Axle();
        const TVector3 forward = Normalized(Cross(y, n));
        const TVector3 side = Cross(n, forward);
        const TVector3& gv = m_GroundVelocity;
        const float mass = m_Body->m_State.m_MassProperties ? m_Body->m_State.m_MassProperties->mass : 0.0f;
        const float vSide = side.Dot(gv);
        float slip = 0.0f;
        if (!m_Gripping || m_Locked) {
            const float vf = forward.Dot(gv);
            // With axle +y and normal +z, forward is +x and the test gives -1, so slip is ground
            // speed less tread speed: speed 10, spin 20 and radius 0.4 leave 2.
            slip = forward.y * y.x - forward.x * y.y > 0.0f ? vf + m_Spin * m_Radius : vf - m_Spin * m_Radius;
        }
        const TVector3 centre = GetCentre();
        if (m_Gripping) {
            const float limit = MixStaticFriction(p.tyreMaterial, ground) * normal;
            // The force that would stop the sideways motion within one tick: 300 of mass at 0.1
            // with dt 0.01 needs 3000. Beyond the limit grip ends and both forces are clamped.
            float fs = -(mass * p.loadShare * vSide / dt);
            float fl = -(mass * p.loadShare * slip / dt);
            if (limit < std::fabs(fl) || limit < std::fabs(fs)) {
                m_Gripping = false;
                fs = std::clamp(fs, -limit, limit);
                fl = std::clamp(fl, -limit, limit);
            }
            // Rolling resistance comes after the clamp, so it is not held to the friction limit.
            fl -= MixRoughness(p.tyreMaterial, ground) * forward.Dot(gv) * normal;
            m_Body->m_State.AddForceAtPoint(forward * fl + side * fs, centre);
            if (m_Gripping && !m_Locked)
                m_Spin = GetGroundSpin();
        } else {
            float fs = MixDynamicFriction(p.slideMaterial, ground) * normal;
            if (vSide > 0.0f)
                fs = -fs;
            // Below speed 2 friction fades in proportion, half at 1, so it does not flip at full
            // strength around zero.
            if (std::fabs(vSide) < 2.0f)
                fs = std::fabs(vSide) * fs * 0.5f;
            float fl = MixDynamicFriction(p.tyreMaterial, ground) * normal;
            if (slip > 0.0f)
                fl = -fl;
            if (!m_Locked && m_Model.m_Inertia > 0.0f) {
                const float target = GetGroundSpin();
                // Uses the full friction force, so it must precede the low-slip fade below. The
                // min and max stop the spin at the rolling value without overshoot.
                const float step = dt * std::fabs(m_Radius * fl) / m_Model.m_Inertia * 3.0f;
                m_Spin = m_Spin < target ? std::min(m_Spin + step, target) : std::max(m_Spin - step, target);
            }
            if (std::fabs(slip) < 2.0f)
                fl = std::fabs(slip) * fl * 0.5f;
            m_Body->m_State.AddForceAtPoint(side * fs + forward * fl, centre);
            // Tested after the spin update; a tread speed below 0.5 restores grip for the next
            // tick.
            if (GetTreadVelocity().LengthSquared() < 0.25f)
                m_Gripping = true;
        }
    }
    m_SpinAngle += dt * m_Spin;
}
