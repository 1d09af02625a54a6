// What a collision object hands to whatever touches it: the kind of surface, the object behind it, its material.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

class CCollisionObject;
struct PhysicsMaterial;

constexpr int32_t COLLISION_INFO_STATIC = 1;
constexpr int32_t COLLISION_INFO_BODY = 2;
constexpr int32_t COLLISION_INFO_IMPACT = 3;

struct CCollisionInfo
{
    int32_t kind = COLLISION_INFO_STATIC;
    CCollisionObject* owner = nullptr;
    const PhysicsMaterial* material = nullptr;
    // Static surfaces: the collision object of the game object that receives their contacts, may be null.
    CCollisionObject* notify = nullptr;
    // Impact reports: the impulse applied and the motion it met.
    float impulse = 0.0f;
    TVector3 velocity;
    TVector3 normal;
    float normalSpeed = 0.0f;
    TVector3 tangentialVelocity;

    // The report's velocity parts from velocity and normal.
    void SetImpact(float j, const TVector3& v, const TVector3& n)
    {
        impulse = j;
        velocity = v;
        normal = n;
        normalSpeed = v.Dot(n);
        tangentialVelocity = v - n * normalSpeed;
    }
};
