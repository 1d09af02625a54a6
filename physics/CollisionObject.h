// A collision shape placed in the world's octree.
#pragma once

#include "core/BoundedObject.h"

class CMeshInstance;

class CCollisionObject : public CBoundedObject
{
public:
    // Forgets the lighting baked into the object's mesh instance (after lights changed nearby).
    void ResetLightingCache() {}

    CMeshInstance* m_MeshInstance = nullptr;
};
