// The mass, inverse mass and body-space inertia tensors of a rigid body, and how they come from point masses.
#pragma once

#include "core/Matrix.h"
#include "core/Vector3.h"

#include <cstdint>

// Shared by every body of one model and owned by the model.
struct MassProperties
{
    float mass = 0.0f;
    float inverseMass = 0.0f;
    // Body space, about the centre of mass.
    TMatrix inertia;
    TMatrix inverseInertia;
};

// A point mass of a model: a small solid sphere.
struct TPointMass
{
    TVector3 position;
    float radius = 0.0f;
    float mass = 0.0f;
};

// Each point stands for six samples at +-0.7745966 radius along x, y and z (six points at sqrt(0.6) r have the
// inertia of a solid sphere of radius r), each with a sixth of its mass. Without points (or without positive
// total mass) the body has mass 0, inverse mass FLT_MAX and identity tensors. Returns the centre of mass.
TVector3 PointMassProperties(MassProperties& props, TVector3& centre, uint32_t count, const TPointMass* points);
