/*
 * Supplies the shared parts of collidable objects: default flags, drawing and flag setup. A new
 * object starts out collidable and in query category A, and it deletes its mesh instance at the
 * end unless the pointer was cleared before.
 */
#include "physics/CollisionObject.h"

#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

CCollisionObject::CCollisionObject() { m_Flags |= COLLIDE_COLLIDABLE | BOUNDED_QUERY_A; }

CCollisionObject::~CCollisionObject() { delete m_MeshInstance; }

void CCollisionObject::Render(CMeshRenderer* context)
{
    if (context == nullptr)
        return;
    // Stamped even when there is no mesh to draw.
    SetFrameStamp(int32_t(context->m_FrameCounter));
    if (m_MeshInstance != nullptr)
        context->DrawMesh(m_MeshInstance);
}

uint32_t CCollisionObject::SetCollisionFlags(bool collidable, bool offersInfos, bool pushable, bool subStep,
                                             bool blocking, bool receivesInfo)
{
    const std::pair<uint32_t, bool> bits[] = {{COLLIDE_COLLIDABLE, collidable}, {COLLIDE_OFFERS_INFOS, offersInfos},
                                              {COLLIDE_PUSHABLE, pushable},     {COLLIDE_SUB_STEP, subStep},
                                              {COLLIDE_BLOCKING, blocking},     {COLLIDE_RECEIVES_INFO, receivesInfo}};
    // Bits outside the table, such as COLLIDE_FILTERED, keep their value.
    for (const auto& [bit, on] : bits)
        m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit);
    return m_Flags;
}
