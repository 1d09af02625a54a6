// One triangle of a mesh instance as a static surface. Its material, sidedness and collidability come from the
// face's texture flag word; the renderer's partial drawing of occluding meshes adds its face when it is drawn.
#pragma once

#include "physics/StaticCollider.h"
#include "scene/OccluderObjectInterface.h"

class CHalfEdgeMesh;
class CMeshInstance;
class CTexture;

// Texture flag word bits read by static surfaces (the top byte is the surface's material row).
constexpr uint32_t TEXTURE_FLAG_TRANSPARENT_A = 0x4;
constexpr uint32_t TEXTURE_FLAG_TRANSPARENT_B = 0x8;
constexpr uint32_t TEXTURE_FLAG_NO_QUERY_A = 0x400;
constexpr uint32_t TEXTURE_FLAG_TWO_SIDED = 0x800;
constexpr uint32_t TEXTURE_FLAG_NOT_COLLIDABLE = 0x1000;
constexpr uint32_t TEXTURE_FLAG_NO_ALPHA_TEST = 0x2000;
constexpr uint32_t TEXTURE_FLAG_MARKED = 0x4000;
constexpr uint32_t TEXTURE_FLAG_NO_QUERY_A2 = 0x800000;

class CTerrainPolygon : public CStaticCollider, public COccluderObjectInterface
{
public:
    int32_t m_FaceIndex = -1;

    // Sets the surface up for one face of the instance; notify null: the instance's polygon collider.
    void Init(CMeshInstance* instance, int32_t face, CCollisionObject* notify);
    // The face's triangle test (one-sided with COLLIDE_ONE_SIDED), alpha-tested where the query asks.
    bool TestIntersection(GenericIntersection* query) override;
    // Adds the face to the instance's partial-render list of its material group.
    void Render(CMeshRenderer* context) override;
    CHalfEdgeMesh* GetOccluderMesh() override;
    int32_t GetFaceIndex() const override { return m_FaceIndex; }

protected:
    // The face's corners and normal from the world caches when the instance has them, else from the mesh.
    bool GetTriangle(TVector3& q0, TVector3& q1, TVector3& q2, TVector3& normal) const;
    CTexture* FaceTexture() const;
    // The texture flag rules both surface kinds share.
    void ApplySurfaceFlags(CTexture* texture, bool transparent, CCollisionObject* notify, bool patch);
};
