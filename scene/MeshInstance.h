// One placed, animated copy of a mesh: frame, alpha, corner colours, levels of detail and sub-mesh children.
#pragma once

#include "core/Box.h"
#include "core/Matrix4.h"
#include "scene/StaticCollisionPrimative.h"
#include "scene/XFormNode.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class CAnimSequenceList;
class CHalfEdgeMesh;
class CLightSet;
class CMeshDecal;
class CMeshRenderer;
class CMesh;
class CPatchInstance;
class CSkeletonNodeInstance;
class CTexture;
class CVertexFetchInterface;
class GenericIntersection;

// Words per face in a mesh instance's corner colours: its three corners, packed so a face's colours share fewer
// cache lines.
inline constexpr size_t CORNER_COLOR_STRIDE = 3;

// The drawing pipeline's cache of one vertex: its view vertex and the batch that last used it.
struct TVertexCacheEntry
{
    int32_t m_ViewIndex = -1;
    int32_t m_Stamp = INT32_MIN;
};

// A face's second texture and its three corners' texture coordinates.
struct TSecondTextureRecord
{
    CTexture* m_Texture = nullptr;
    float m_UV[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

class CMeshInstance : public CXFormNode
{
public:
    CMesh* m_Mesh = nullptr;
    int32_t m_Frame = 0;
    std::vector<CTexture*> m_SlotTextureOverrides;
    bool m_HasSlotOverrides = false;
    std::vector<int32_t> m_TextureAnimationNodes;
    int32_t m_SubSteps = 0;
    std::unique_ptr<CPatchInstance> m_PatchInstance;
    std::vector<CSkeletonNodeInstance*> m_SkeletonNodes;
    bool m_OwnsSkeletonNodes = false;
    CAnimSequenceList* m_SequenceList = nullptr;
    std::unique_ptr<CVertexFetchInterface> m_VertexFetch;
    bool m_Hidden = false;
    bool m_OwnsWorldCaches = false;
    // World caches: owned copies, or (not owned) the mesh's own current arrays.
    std::vector<TVector3> m_WorldPositionStore;
    std::vector<TVector3> m_WorldFaceNormalStore;
    const TVector3* m_WorldPositions = nullptr;
    const TVector3* m_WorldFaceNormals = nullptr;
    bool m_PeriodicRelighting = false;
    bool m_IntervalFollowsSize = false;
    float m_ColorScale[3] = {1.0f, 1.0f, 1.0f};
    float m_Alpha = 1.0f;
    std::vector<float> m_LightAccumulators;
    // Per face: three corner colours (CORNER_COLOR_STRIDE words).
    std::vector<uint32_t> m_CornerColors;
    std::vector<uint32_t> m_GroupStamps;
    int32_t m_ShortestInterval = std::numeric_limits<int32_t>::max();
    int32_t m_LongestInterval = std::numeric_limits<int32_t>::max();
    int32_t m_IntervalSpan = 0;
    int32_t m_RelightInterval = std::numeric_limits<int32_t>::max();
    std::vector<uint32_t> m_GroupFlags;
    std::vector<std::vector<int32_t>> m_GroupFaceBuffers;
    std::unique_ptr<CHalfEdgeMesh> m_HalfEdgeMesh;
    // (child or null, attach node) per sub-mesh.
    std::vector<std::pair<CMeshInstance*, uint32_t>> m_SubInstances;
    CMeshInstance* m_Owner = nullptr;
    int32_t m_LevelCount = 0;
    int32_t m_DetailDrop = 0;
    std::vector<std::pair<CMeshInstance*, float>> m_Levels;
    CMeshInstance* m_CurrentLevel = nullptr;
    CMeshInstance* m_ReferenceLevel = this;
    // Per face three colours replacing the mesh's; empty unless set.
    std::vector<uint32_t> m_ColorOverride;
    std::vector<CStaticCollisionPrimative*> m_Colliders;
    // Drawing pipeline state: per vertex, and per face the secondary-texture record (empty, or F entries that may
    // be null; not owned).
    std::vector<TVertexCacheEntry> m_VertexCache;
    // The renderers' batch-id generation the vertex cache's stamps belong to (see CMeshRenderer::RestartBatchIds).
    uint32_t m_VertexCacheGeneration = 0;
    std::vector<const TSecondTextureRecord*> m_SecondTextures;
    // Per normal group: a colour added after lighting; empty unless set.
    std::vector<TVector3> m_AddedColors;
    // The lighting cache: the state the corner colours were last lit from (everything lighting reads, see
    // CMeshRenderer::CheckLightingState), the epoch that state belongs to, and per normal group the epoch its
    // colours were lit in (times two, plus one when lit for a second texture; 0 never). A group whose relight
    // interval runs out is lit again only when its epoch is not the current one.
    std::vector<uint32_t> m_LightingState;
    uint32_t m_LightingEpoch = 1;
    std::vector<uint32_t> m_GroupLitEpochs;
    // A skinned instance's blended vertex positions and the mesh frame and bone transforms they were blended for.
    std::vector<TVector3> m_BlendedPositions;
    std::vector<uint32_t> m_BlendedState;
    // Decals drawn on the instance; the instance deletes the ones it owns and detaches the others.
    std::vector<CMeshDecal*> m_Decals;
    // The static collision surfaces made for the instance's faces and patches (owned; last, so they go first).
    std::vector<std::unique_ptr<CStaticCollisionPrimative>> m_CollisionSurfaces;

    CMeshInstance();
    ~CMeshInstance() override;

    // The mesh detail setting that every new instance takes its detail drop from (0..1, 1 = full detail).
    static void SetMeshDetail(float detail);
    // Instances that made group buffers (the drawing pipeline walks them).
    static const std::vector<CMeshInstance*>& GetGroupBufferInstances();

    void Init(CMesh* mesh, bool makeGroupBuffers = false, bool intervalFollowsSize = false,
              bool periodicRelighting = false, int32_t firstInterval = 0, int32_t secondInterval = 0,
              const TMatrix4* placement = nullptr, bool makeSubMeshInstances = true, CMeshInstance* owner = nullptr);

    CMeshInstance* GetRoot();
    void BuildLodList();
    CMeshInstance* SelectLod(float projectedSize);
    int32_t GetLodCount() const { return m_LevelCount; }
    void SetReferenceLodToSelf() { m_ReferenceLevel = this; }
    void SetReferenceLodToFinest() { m_ReferenceLevel = SelectLod(1.0f); }
    CMeshInstance* GetReferenceLod();
    void SetFrame(int32_t frame);
    void SetRelightInterval(int32_t frames, bool recurse);
    void Animate() override;
    void AdvanceTime(float seconds) override;
    void CreateSkeletonNodes();
    CSkeletonNodeInstance* const* GetSkeletonNodes() const
    {
        return m_SkeletonNodes.empty() ? nullptr : m_SkeletonNodes.data();
    }
    CHalfEdgeMesh* BuildHalfEdgeMesh();
    // The name the physics code uses for the same structure.
    CHalfEdgeMesh* BuildVClipPolyhedron() { return BuildHalfEdgeMesh(); }

    // Queries.
    void GetNodeTransform(uint32_t node, COrientation& out);
    void GetNodePosition(uint32_t node, TVector3& out);
    void GetLiftedVertex(uint32_t vertex, TVector3& out);
    void BuildWorldGeometry();
    TBox GetWorldSphereBox();
    TBox GetWorldBounds();
    void ApplyStaticLights(CLightSet* lights, const CMeshRenderer* renderContext, int32_t interval);
    const TSecondTextureRecord* GetSecondTexture(uint32_t face) const
    {
        return face < m_SecondTextures.size() ? m_SecondTextures[face] : nullptr;
    }
    void ResetNormalCache(bool recurse);
    // Corner colours were written from outside the lighting: every group lights again when its interval next
    // runs out, whatever the lighting state.
    void InvalidateLighting() { ++m_LightingEpoch; }
    void ResetFaceNormalCache(uint32_t face);
    uint32_t GetFaceColorAt(int32_t face, float s, float t, bool sampleTexture, bool meshFace);
    void SetAlpha(float alpha, bool recurse);
    void SetSubSteps(int32_t count, bool recurse);
    void SetSlotTexture(uint32_t slot, CTexture* texture);
    CTexture* GetSlotTexture(uint32_t slot);
    bool IntersectRay(GenericIntersection& query, CMeshInstance*& outInstance, int32_t& outFace);
    CStaticCollisionPrimative* FindPolygonCollider() const;
    CStaticCollisionPrimative* FindPatchColliderForFace(uint32_t face) const;

private:
    void MakeSubMeshInstances(bool makeGroupBuffers, int32_t firstInterval, int32_t secondInterval);
};
