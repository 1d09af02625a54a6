// A static obstacle: a bounding-sphere tree placed in the world (with, optionally, the mesh instance it stands for,
// which exact ray queries test instead).
#pragma once

#include "physics/StaticCollider.h"

class CSphereTreeNode;

class CStaticObstacle : public CStaticCollider
{
public:
    // World space, owned.
    CSphereTreeNode* m_WorldTree = nullptr;

    ~CStaticObstacle() override;

    // The tree is copied into world space through frame. The material comes from the top byte of the flag word of
    // the instance mesh's first texture, when it has one.
    void Init(const CSphereTreeNode& tree, const COrientation& frame, CMeshInstance* instance,
              CCollisionObject* notify);
    bool TestIntersection(GenericIntersection* query) override;
};
