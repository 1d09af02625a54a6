// Impulses that change a body's motion at once when a move ends at a contact: against a static surface, against
// another body (either of which may be fixed until hit hard enough), or along the crease of several surfaces.
// Normals are unit vectors pointing from the other surface towards the first body; each adds a separating push of
// 0.01 x mass where stated.
#pragma once

#include "core/Vector3.h"

#include <cstddef>

class CRigidBodyState;
struct PhysicsMaterial;

constexpr float IMPULSE_SEPARATING_PUSH = 0.01f;

// The magnitude that stops s at p along n with restitution e (nothing applied).
float SingleBodyImpulseMagnitude(const CRigidBodyState& s, const TVector3& p, const TVector3& n, float e);
float TwoBodyImpulseMagnitude(const CRigidBodyState& a, const CRigidBodyState& b, const TVector3& p, const TVector3& n);
// Applied to s when the magnitude is positive; the magnitude with the push.
float StaticContactImpulse(CRigidBodyState& s, const TVector3& p, const TVector3& n, const PhysicsMaterial& material);
// A fixed body stays in place unless the impulse passes its break-loose impulse.
float CollideBodies(CRigidBodyState& a, CRigidBodyState& b, const TVector3& p, const TVector3& n);
// For a body with locked rotation that touched several surfaces in one move (normals in contact order).
float MultiContactImpulse(CRigidBodyState& s, const TVector3* normals, size_t count, const PhysicsMaterial& material);
