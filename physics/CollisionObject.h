// Anything a moving object can hit: a bounded object of the octree that answers intersection queries, hands out a
// collision info describing its surface and reacts to contacts.
#pragma once

#include "core/BoundedObject.h"
#include "core/GenericIntersection.h"

#include <vector>

class CMeshInstance;
struct CCollisionInfo;

// Flag word bits of collision objects (the octree's own bits are in BoundedObject.h).
constexpr uint32_t COLLIDE_COLLIDABLE = 0x4;
constexpr uint32_t COLLIDE_OFFERS_INFOS = 0x8;
constexpr uint32_t COLLIDE_PUSHABLE = 0x10;
constexpr uint32_t COLLIDE_SUB_STEP = 0x20;
constexpr uint32_t COLLIDE_BLOCKING = 0x40;
constexpr uint32_t COLLIDE_RECEIVES_INFO = 0x80;
constexpr uint32_t COLLIDE_ONE_SIDED = 0x100;
constexpr uint32_t COLLIDE_RIGID_BODY = 0x8000;
constexpr uint32_t COLLIDE_SOLID = 0x20000;
constexpr uint32_t COLLIDE_FACE = 0x100000;
constexpr uint32_t COLLIDE_FILTERED = 0x400000;

class CCollisionObject : public CBoundedObject
{
public:
    // Owned, may be null (terrain polygons and obstacles clear it first: theirs belongs to the mesh's owner).
    CMeshInstance* m_MeshInstance = nullptr;
    // The stamp of the last move that already notified this object.
    int32_t m_HandledStamp = 0;
    // Offered to a mover that touches this object when it has COLLIDE_OFFERS_INFOS; not owned.
    std::vector<CCollisionInfo*> m_SecondaryInfos;

    // Collidable, query category A.
    CCollisionObject();
    ~CCollisionObject() override;

    // Sets or clears the collidable, offers-infos, pushable, sub-step, blocking and receives-info bits; the new
    // flag word. Static surfaces are configured with it too.
    uint32_t SetCollisionFlags(bool collidable, bool offersInfos, bool pushable, bool subStep, bool blocking,
                               bool receivesInfo);
    // Stamps the back-references with the frame counter and draws the display instance.
    void Render(CMeshRenderer* context) override;
    // What another object gets when it touches this one; null: the contact carries nothing and never blocks.
    virtual CCollisionInfo* GetCollisionInfo(CCollisionObject* /*other*/) { return nullptr; }
    virtual bool CanCollideWith(CCollisionObject* /*other*/) { return true; }
    // A reaction to touching a surface described by info; false when not handled.
    virtual bool HandleContact(CCollisionInfo* /*info*/, IntersectionHit* /*contact*/) { return false; }

    // Forgets the lighting baked into the object's mesh instance (after lights changed nearby).
    void ResetLightingCache() {}
};
