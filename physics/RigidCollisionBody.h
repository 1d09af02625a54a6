// A moving rigid body that collides: its motion (a rigid-body state), its shape and parameters (a shared model) and
// the movement step. It sweeps the first level of its model's sphere tree, or its polyhedron tree when the model
// has one; on a contact it takes an impulse and reports the impact to both sides; resting on something it adds
// the normal force, friction and spin damping of the contact and detects rest.
#pragma once

#include "physics/ActiveCollisionObject.h"
#include "physics/CollisionInfo.h"
#include "physics/RigidBodyState.h"
#include "scene/RigidBodyMotion.h"

#include <cstdint>

class CPolyhedronNode;
class CRigidBodyModel;
class CSphereTreeNode;

// The debug drawing of a body with hulls: its edges, and spheres at the last hull query's two closest points.
constexpr uint32_t HULL_EDGE_ARGB = 0xFF00FF00u;
constexpr uint32_t HULL_CONTACT_ARGB = 0xFFFF0000u;
constexpr float HULL_CONTACT_SPHERE_RADIUS = 0.2f;

class CRigidCollisionBody : public CActiveCollisionObject, public IRigidBodyMotion
{
public:
    CRigidBodyState m_State;
    const CRigidBodyModel* m_Model = nullptr;
    int32_t m_SphereStamp = 1;
    // Copies of the model's sphere tree whose centres are kept in world space: for the current frame and for the
    // predicted one (swapped when a move is committed). Owned.
    CSphereTreeNode* m_WorldTree = nullptr;
    int32_t m_StampCounter = 2;
    CSphereTreeNode* m_NextWorldTree = nullptr;
    // A copy of the model's polyhedron tree, owned; null when the model has none.
    CPolyhedronNode* m_Polyhedra = nullptr;
    bool m_InContact = false;
    bool m_AtRest = false;
    float m_NormalForce = 0.0f;
    // The body of the last body contact; null after a static one.
    CRigidCollisionBody* m_LinkedBody = nullptr;
    const PhysicsMaterial* m_ContactMaterial = nullptr;
    // Kind 2: owner this body, material the state's.
    CCollisionInfo m_Info;

    // The report every body's impacts are written into.
    static CCollisionInfo s_Impact;

    CRigidCollisionBody();
    ~CRigidCollisionBody() override;

    // False (with a debug line) for a model that cannot make bodies (no positive mass).
    bool Init(const CRigidBodyModel* model, const COrientation& frame, const TVector3& velocity,
              const TVector3& angularVelocity);
    // Teleports the body.
    void SetFrame(const COrientation& frame, COctree* octree);
    // Whether the body placed at frame would touch anything collidable and blocking.
    bool TestPlacement(const COrientation& frame, COctree* octree);

    void ApplyGravityAndDrag(float inverseDt);
    void ApplyContactForces(float dt);
    bool IsBelowRestThresholds() const;
    bool IsResting() const;
    // The plain body's tick: gravity and drag, contact forces, the Euler step, then the move unless at rest.
    void Step(COctree* octree, float dt);

    TVector3 GetBodyPosition() const override { return m_State.m_Frame.m_Position; }
    TVector3 GetBodyVelocity() const override { return m_State.m_Velocity; }

    bool TestIntersection(GenericIntersection* query) override;
    void Render(CMeshRenderer* context) override;
    CCollisionInfo* GetCollisionInfo(CCollisionObject*) override { return &m_Info; }
    bool HandleContact(CCollisionInfo* info, IntersectionHit* contact) override;
    GenericIntersection* BeginMove(float dt) override;
    void EndMove(COctree* octree, GenericIntersection* motion) override;

protected:
    virtual void ContactStatic(CCollisionInfo* info, IntersectionHit* contact);
    virtual void ContactBody(CCollisionInfo* info, IntersectionHit* contact);

private:
    void PlaceWorldTree(CSphereTreeNode* tree, const COrientation& frame, int32_t stamp);
    void DrawHullEdges(CMeshRenderer* context, const CPolyhedronNode& node) const;
    void UpdateBox();
};
