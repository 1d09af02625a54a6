// The simplest mover: a sphere with a velocity that sweeps straight ahead and bounces with its own restitution
// and friction. The collision part of projectiles, mines, fire, pickups and shrapnel.
#pragma once

#include "core/Orientation.h"
#include "physics/ActiveCollisionObject.h"

class CMesh;

class CSphereCollisionObject : public CActiveCollisionObject
{
public:
    // When set, handles every contact instead of the sphere.
    CCollisionObject* m_ContactDelegate = nullptr;
    // The sphere's box (or its display mesh's, whichever is larger) around the centre.
    TBox m_LocalBox;
    COrientation m_Frame;
    TVector3 m_Velocity;
    // -1: no sphere yet.
    float m_Radius = -1.0f;
    float m_InverseRadius = -1.0f;
    // Below 0 the sphere never bounces (and never blocks).
    float m_Restitution = 0.0f;
    // The fraction of the velocity along the surface that a bounce removes.
    float m_Friction = 0.0f;

    void Init(const COrientation& frame, const TVector3& velocity, float radius, CMesh* mesh, float restitution,
              float friction);
    bool HasRadius() const { return m_Radius > 0.0f; }
    void SetRadius(float radius, COctree* octree);
    // Copies rotation and position; the box follows at the next EndMove.
    void SetFrame(const COrientation& frame) { m_Frame = frame; }

    bool TestIntersection(GenericIntersection* query) override;
    void Render(CMeshRenderer* context) override;
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    GenericIntersection* BeginMove(float dt) override;
    void EndMove(COctree* octree, GenericIntersection* motion) override;
    virtual void BounceStatic(CCollisionInfo* info, IntersectionHit* contact);
    virtual void BounceBody(CCollisionInfo* info, IntersectionHit* contact) { BounceStatic(info, contact); }

private:
    void UpdateLocalBox();
    void UpdateWorldBox() { m_Box = m_LocalBox, m_Box.Translate(m_Frame.m_Position); }
    void PlaceDisplay();
};
