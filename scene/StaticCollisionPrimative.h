// The part of a static collider that mesh instances read: its collision flags and, for a patch collider, its group.
#pragma once

#include <cstdint>

// Bit 29 of the collision flags: the collider stands on a Bezier patch group.
constexpr uint32_t COLLISION_FLAG_PATCH = 0x20000000u;

class CStaticCollisionPrimative
{
public:
    virtual ~CStaticCollisionPrimative() = default;
    bool IsPatchCollider() const { return (m_CollisionFlags & COLLISION_FLAG_PATCH) != 0; }

    uint32_t m_CollisionFlags = 0;
    // Index of the patch group a patch collider covers.
    uint32_t m_PatchGroup = 0;
};
