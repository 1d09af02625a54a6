/*
 * Carries a sphere in a straight line and reflects its velocity off what it hits. BeginMove makes
 * a beam from the centre to where the velocity leads in dt, and EndMove takes the beam's end as
 * the new centre, so a beam shortened in between stops the sphere there. EndMove and SetRadius
 * rebuild the world box before they update the octree. A contact delegate, when set, replaces the
 * bounce completely.
 */
#include "physics/SphereCollisionObject.h"

#include "core/BeamInfo.h"
#include "core/Octree.h"
#include "physics/CollisionInfo.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"

#include <cmath>

void CSphereCollisionObject::Init(const COrientation& frame, const TVector3& velocity, float radius, CMesh* mesh,
                                  float restitution, float friction)
{
    m_Frame = frame;
    m_Velocity = velocity;
    m_Radius = radius;
    // A zero radius gives 0 here instead of infinity.
    m_InverseRadius = radius != 0.0f ? 1.0f / radius : 0.0f;
    delete m_MeshInstance;
    m_MeshInstance = nullptr;
    if (mesh != nullptr) {
        m_MeshInstance = new CMeshInstance();
        m_MeshInstance->Init(mesh);
        PlaceDisplay();
    }
    // Has to follow the mesh setup, because the display mesh can enlarge the box.
    UpdateLocalBox();
    m_Restitution = restitution;
    m_Friction = friction;
    SetCollisionFlags(true, false, false, true, restitution >= 0.0f, true);
    SetQueryFlags(true, true, false, false, true);
    UpdateWorldBox();
}

void CSphereCollisionObject::UpdateLocalBox()
{
    m_LocalBox.FromCenterRadius(TVector3(), m_Radius);
    if (m_MeshInstance != nullptr && m_MeshInstance->m_Mesh != nullptr) {
        TBox meshBox;
        meshBox.FromCenterRadius(TVector3(), m_MeshInstance->m_Mesh->m_Radius * m_MeshInstance->GetWorldScale());
        m_LocalBox.Merge(meshBox);
    }
}

void CSphereCollisionObject::PlaceDisplay()
{
    if (m_MeshInstance != nullptr)
        m_MeshInstance->SetLocalTransform(m_Frame, true);
}

void CSphereCollisionObject::SetRadius(float radius, COctree* octree)
{
    m_Radius = radius;
    m_InverseRadius = radius != 0.0f ? 1.0f / radius : 0.0f;
    UpdateLocalBox();
    UpdateWorldBox();
    if (IsInOctree() && octree != nullptr)
        octree->UpdateObject(this, 7, 3);
}

bool CSphereCollisionObject::TestIntersection(GenericIntersection* query)
{
    return query->TestSphere(m_Frame.m_Position, m_Radius);
}

void CSphereCollisionObject::Render(CMeshRenderer* context)
{
    PlaceDisplay();
    CCollisionObject::Render(context);
}

bool CSphereCollisionObject::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (m_ContactDelegate != nullptr)
        return m_ContactDelegate->HandleContact(info, contact);
    if (info == nullptr)
        return false;
    if (info->kind == COLLISION_INFO_STATIC) {
        BounceStatic(info, contact);
        return true;
    }
    if (info->kind == COLLISION_INFO_BODY) {
        BounceBody(info, contact);
        return true;
    }
    return false;
}

GenericIntersection* CSphereCollisionObject::BeginMove(float dt)
{
    // Allocated anew for each move; EndMove does not free it, so that is left to the caller.
    return new BeamInfo(m_Frame.m_Position, m_Frame.m_Position + m_Velocity * dt, m_Radius);
}

void CSphereCollisionObject::EndMove(COctree* octree, GenericIntersection* motion)
{
    // The cast is unchecked: motion must be the beam that BeginMove made.
    m_Frame.m_Position = static_cast<BeamInfo*>(motion)->m_End;
    UpdateWorldBox();
    if (IsInOctree() && octree != nullptr)
        octree->UpdateObject(this, 7, 3);
    PlaceDisplay();
}

void CSphereCollisionObject::BounceStatic(CCollisionInfo*, IntersectionHit* contact)
{
    if (m_Restitution < 0.0f || contact == nullptr)
        return;
    const TVector3& n = m_Contact.normal;
    const float h = m_Velocity.Dot(n);
    // Friction shortens the part along the surface, then the normal part is reversed and scaled.
    // With velocity (4, -10), normal (0, 1), friction 0.25 and restitution 0.5, the first line
    // gives (3, -10) and the second adds 15, ending at (3, 5). The normal must have unit length.
    m_Velocity = m_Velocity - (m_Velocity - n * h) * m_Friction;
    m_Velocity = m_Velocity + n * (std::fabs(h) * (m_Restitution + 1.0f));
}
