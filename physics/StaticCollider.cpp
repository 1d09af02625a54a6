/*
 * Sets up a collision info that points back at its own collider, and answers false to a contact
 * when there is no collidable notify object to take it.
 */
#include "physics/StaticCollider.h"

#include "physics/PhysicsMaterial.h"

CStaticCollider::CStaticCollider()
{
    m_Info.kind = COLLISION_INFO_STATIC;
    m_Info.owner = this;
    m_Info.material = GetPhysicsMaterial(PHYSICS_MATERIAL_CONCRETE);
}

bool CStaticCollider::HandleContact(CCollisionInfo* info, IntersectionHit* contact)
{
    if (m_Info.notify != nullptr && (m_Info.notify->m_Flags & COLLIDE_COLLIDABLE) != 0)
        return m_Info.notify->HandleContact(info, contact);
    return false;
}
