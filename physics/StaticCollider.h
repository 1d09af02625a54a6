// Static geometry in collisions: a surface that never moves, carries a static-surface collision info with its
// physics material and forwards contacts to the collision object of the game object that owns it. Mesh instances
// list these through the scene's collision-primitive handle.
#pragma once

#include "physics/CollisionInfo.h"
#include "physics/CollisionObject.h"
#include "scene/StaticCollisionPrimative.h"

class CStaticCollider : public CCollisionObject, public CStaticCollisionPrimative
{
public:
    // Kind 1; owner: this surface; material CONCRETE until set.
    CCollisionInfo m_Info;

    CStaticCollider();
    // The display instance belongs to the mesh's owner, never to the surface.
    ~CStaticCollider() override { m_MeshInstance = nullptr; }

    CCollisionInfo* GetCollisionInfo(CCollisionObject*) override { return &m_Info; }
    // Forwarded to the notify object while that is collidable.
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    // The flag word as the mesh instance's collider lookups read it.
    void PublishFlags() { m_CollisionFlags = m_Flags; }
};
