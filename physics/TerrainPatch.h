// One Bezier patch of a mesh instance as a static surface, tested on its tessellation through the patch cache.
#pragma once

#include "physics/TerrainPolygon.h"

class CPatchInstance;

class CTerrainPatch : public CTerrainPolygon
{
public:
    // Drops the patch's cached triangles: a later instance at the same address must not find them.
    ~CTerrainPatch() override;

    // m_FaceIndex is the patch index. notify null: the instance's patch collider for that index.
    void Init(CMeshInstance* instance, int32_t patch, CCollisionObject* notify);
    bool TestIntersection(GenericIntersection* query) override;
    void Render(CMeshRenderer*) override {}

private:
    CPatchInstance* GetPatchInstance() const;
};
