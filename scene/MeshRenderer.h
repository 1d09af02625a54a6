// The single render context: the current rasterizer, camera, fog, lights and render flags, the projection of the
// frame, the batch that gathers transformed triangles, the deferred list of transparent items, and the mesh drawing
// pipeline.
#pragma once

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <vector>

class CCamera;
class CDDTexture;
class CFogParams;
class CLightSet;
class CMeshDecal;
class CMesh;
class CMeshInstance;
class CSoftwareRasterizer;
class CTexture;
class CVertexFetchInterface;
struct TMeshFace;
struct TMeshTriangle;
struct TMeshUV;
struct TVertexCacheEntry;
struct TBox;

// What the render context keeps moving between material groups of long scenes: the world's software cursor.
class ICursorRedraw
{
public:
    virtual ~ICursorRedraw() = default;
    virtual void Update() = 0;
};

// Render flags.
constexpr uint32_t RENDER_PERSPECTIVE_CORRECT = 0x01;
constexpr uint32_t RENDER_FOG = 0x02;
constexpr uint32_t RENDER_BILINEAR = 0x10;
constexpr uint32_t RENDER_SORT_TRANSPARENT = 0x40;
constexpr uint32_t RENDER_NO_LOD = 0x80;
// Instances are drawn however small they project (the sprite baker's far zoom level keeps its small meshes).
constexpr uint32_t RENDER_KEEP_SMALL = 0x100;

// The projection of a point at or behind the near plane; "clipped" is always tested on the rhw.
constexpr float CLIPPED_SZ = 1.1754944e-38f;
constexpr float CLIPPED_RHW = -3.4028235e+38f;

constexpr int32_t DEFAULT_VIEWPORT_SIZE = 256;
constexpr uint32_t FIRST_FRAME_COUNTER = 1000;
// Below this projected diameter in pixels an instance is not drawn.
constexpr float MIN_PROJECTED_SIZE = 4.0f;
constexpr float MIN_LOD_DISTANCE = 0.1f;
// Sprite texture coordinates are inset so that bilinear filtering never reads the opposite edge.
constexpr float SPRITE_UV_LOW = 0.02f;
constexpr float SPRITE_UV_HIGH = 0.98f;
// Decals are pulled toward the camera so that they win the depth test against their own face.
constexpr float DECAL_DEPTH_BIAS = 0.0005f;
// Triangle indices are 16-bit: a batch is handed on before it grows past this many vertices.
constexpr int32_t MAX_BATCH_VERTICES = 65535;
// Light collection mask for evaluating intensities.
constexpr uint32_t LIGHT_RAY_MASK = 0x400;

constexpr int32_t DEFERRED_QUAD = 1;
constexpr int32_t DEFERRED_TRIANGLE = 2;

// A point in view space (x depth, y left, z up) and its projection.
struct TViewVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Its screen vertex in the current batch, -1 when none.
    int32_t m_ScreenIndex = -1;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f, rhw = 0.0f;
    uint32_t m_Specular = 0xFF000000u;
};

struct TDeferredItem
{
    int32_t m_Kind = 0;
    float m_Key = 0.0f;
    // Quad: the first of four deferred vertices; triangle: three deferred vertices.
    int32_t m_Vertices[3] = {0, 0, 0};
    CTexture* m_Texture = nullptr;
};

// Point times the 4 x 4 matrix as a row vector, translation in elements 12-14.
TVector3 TransformByMatrix4(const TVector3& p, const TMatrix4& m);
// Divides by the approximate length; a zero length counts as 1.
TVector3 NormalizeApprox(const TVector3& v);
// Each channel (A, R, G, B factors) times its factor, truncated and clamped to 0..255.
uint32_t ModulateColor(uint32_t argb, float a, float r, float g, float b);
// Each channel plus its truncated factor, clamped.
uint32_t AddColor(uint32_t argb, float a, float r, float g, float b);

class CMeshRenderer
{
public:
    float m_ProjectedSize = 0.0f;
    float m_RelightMinSize = 0.0f;
    float m_RelightInvSpan = 0.0f;
    float m_TextureDetail = 1.0f;

    std::vector<TViewVertex> m_ViewVertices;
    int32_t m_ViewCount = 0;
    std::vector<TScreenVertex> m_Batch;
    int32_t m_BatchCount = 0;
    std::vector<uint16_t> m_Indices;
    int32_t m_TriangleCount = 0;

    std::vector<TDeferredItem> m_Deferred;
    int32_t m_DeferredCount = 0;
    std::vector<int32_t> m_DeferredOrder;
    std::vector<TScreenVertex> m_DeferredVertices;
    int32_t m_DeferredVertexCount = 0;

    TMatrix4 m_ViewMatrix;
    float m_HalfSide = DEFAULT_VIEWPORT_SIZE * 0.5f;
    float m_Width = DEFAULT_VIEWPORT_SIZE;
    float m_Height = DEFAULT_VIEWPORT_SIZE;
    float m_CentreX = DEFAULT_VIEWPORT_SIZE * 0.5f;
    float m_CentreY = DEFAULT_VIEWPORT_SIZE * 0.5f;

    float m_Far = 0.0f;
    float m_Near = 0.0f;
    float m_InvFar = 0.0f;
    float m_InvNear = 0.0f;
    float m_InvDepthRange = 0.0f;
    float m_FarTimesNear = 0.0f;
    float m_ProjectionScale = 0.0f;
    float m_OrthoScale = 0.0f;
    float m_NearDepth = 0.0f;
    float m_NearScale = 0.0f;
    float m_LodScale = 1.0f;
    float m_TextureSizeFactor = 0.0f;
    bool m_Orthographic = false;

    TMatrix4 m_ObjectToView;
    TVector3 m_ObjectPosition;
    TVector3 m_CameraInObject;
    TVector3 m_ForwardInObject;
    bool m_LightsCollected = false;
    bool m_LightsCollectedSecond = false;

    // Batch ids only grow, by one a batch (tens of thousands a frame in a full scene): vertex cache stamps, screen
    // slots and the epochs below compare against them. From this id on, the next frame starts them again from 0
    // under a new generation, long before they could overflow; an instance's stamps of an older generation are
    // cleared before it is drawn.
    static constexpr int32_t BATCH_ID_RESTART = 1 << 30;
    int32_t m_BatchId = 0;
    int32_t m_CacheEpoch = 0;

    CFogParams* m_Fog = nullptr;
    CLightSet* m_LightSet = nullptr;
    CCamera* m_Camera = nullptr;
    CRasterizerInterface* m_DefaultRasterizer = nullptr;
    // The rasterizer of this frame; null in projection-only frames.
    CRasterizerInterface* m_Rasterizer = nullptr;
    uint32_t m_RenderFlags = 0;
    uint32_t m_FrameCounter = FIRST_FRAME_COUNTER;
    // Redrawn between material groups of long scenes so that it keeps following the mouse; may be null.
    ICursorRedraw* m_MouseCursor = nullptr;
    // The sub-step count of the instance drawn last.
    int32_t m_LastSubSteps = 0;
    // Instances whose bounding sphere lay wholly outside the view volume since BeginFrame (skipped before their
    // vertices were transformed or lit).
    int32_t m_RejectedInstances = 0;
    // Normal groups lit since BeginFrame, and those whose interval ran out but whose lighting state was unchanged
    // (kept their colours).
    int32_t m_LitGroups = 0;
    int32_t m_KeptGroups = 0;
    // The screen area the rasterizer keeps (its frame, at least the viewport), for rejecting whole instances.
    float m_VisibleRight = DEFAULT_VIEWPORT_SIZE;
    float m_VisibleBottom = DEFAULT_VIEWPORT_SIZE;

    CMeshRenderer() = default;
    CMeshRenderer(const CMeshRenderer&) = delete;
    CMeshRenderer& operator=(const CMeshRenderer&) = delete;

    bool Setup(CRasterizerInterface* rasterizer, CCamera* camera, CFogParams* fog, CLightSet* lights, uint32_t flags);
    void SetFlags(uint32_t flags);
    void SetSortTransparent(bool on);
    void SetZTest(bool on);
    void Clear(bool depth, bool target, uint32_t color);
    bool BeginFrame(const TBox* viewport = nullptr, CRasterizerInterface* rasterizer = nullptr,
                    bool useRasterizer = true);
    bool EndFrame();
    void ProjectVertex(TViewVertex& v) const;
    static bool IsClipped(const TViewVertex& v) { return v.rhw == CLIPPED_RHW; }

    void AddLine(const TVector3& p0, const TVector3& p1, uint32_t argb);
    void AddViewLine(const TVector3& a, const TVector3& b, uint32_t argb);
    void DrawSprite(const TVector3& centre, float halfSize, CTexture* texture, uint32_t argb);
    void DrawRotatedSprite(const TVector3& centre, float c, float s, float halfSize, CTexture* texture, uint32_t argb);
    // The name the game objects use for the rotated sprite.
    void DrawSpriteClipped(const TVector3& centre, float c, float s, float halfSize, CTexture* texture, uint32_t argb)
    {
        DrawRotatedSprite(centre, c, s, halfSize, texture, argb);
    }
    void DrawScreenQuad(const TVector3& centre, float ax, float ay, float bx, float by, CTexture* texture,
                        uint32_t argb);
    void DrawViewQuad(const TVector3& centre, const TVector3& a, const TVector3& b, CTexture* texture, uint32_t argb);
    void DrawBeam(const TVector3& centre, const TVector3& a, const TVector3& b, CTexture* texture, uint32_t argb);
    void DrawClippedSegment(const TVector3& p0, const TVector3& p1, float halfWidth, CTexture* texture, uint32_t argb0,
                            uint32_t argb1);
    void FlushDeferred(bool zWrite);

    // The mesh drawing pipeline.
    int DrawMesh(CMeshInstance* instance);
    void DrawInstance(CMeshInstance* instance);
    CMeshInstance* SelectLod(CMeshInstance* instance);
    // True when a world sphere lies wholly outside the view volume (behind the near plane or beyond an edge of the
    // visible screen), so that nothing of it could reach the rasterizer.
    bool IsSphereOutsideView(const TVector3& centre, float radius) const;
    void SetObjectTransform(const TMatrix4& world);
    void DrawFaces(CMeshInstance* instance, const int32_t* faces, int32_t count, bool submit);
    // Groups of faces of one texture drawn into one batch (the first face of every run is valid).
    struct TFaceRun
    {
        const int32_t* faces;
        int32_t count;
    };
    void DrawFaceRuns(CMeshInstance* instance, const TFaceRun* runs, int32_t runCount, bool submit);
    uint32_t LightCorner(CMeshInstance* instance, uint32_t face, int corner, bool secondTexture);
    // Compares the state the instance's lighting reads now (its lights, pose, skin, mesh frame, alpha, added and
    // override colours) with the state its colours were lit from, and starts a new lighting epoch when they
    // differ (or when lighting depends on more than that state).
    void CheckLightingState(CMeshInstance* instance);
    void DeferBatch(CTexture* texture);
    void DrawDecal(CMeshDecal* decal);
    void ClipTriangleNear(const int32_t viewIndices[3], int clippedCount);
    int32_t MakeNearVertex(int32_t screenIndex, const TViewVertex& a, const TViewVertex& b, float t);
    int32_t AllocTriangle();
    void RequestTextureSize(CTexture* texture, float coverage, float minRhw);

    // The fog specular (factor in the alpha byte) of a view position whose height factor is h.
    uint32_t FogSpecular(const TVector3& view, float h) const;
    float HeightFactorAt(const TVector3& world) const;

private:
    int32_t AddViewVertex(const TVector3& view, uint32_t specular);
    int32_t AddScreenVertex();
    int32_t AddDeferredVertex();
    TDeferredItem& AddDeferredItem();
    void EmptyBatch();
    void RestartBatchIds();
    void SubmitBatch(CTexture* texture, CTexture* second, float coverage);
    // SubmitBatch without a second texture, for a batch whose nearest rhw (RequestTextureSize's maximum from
    // m_InvFar) is already known.
    void SubmitBatchAt(CTexture* texture, float coverage, float nearestRhw);
    void DrawBatch(CTexture* texture, CTexture* second);
    // The texture's device texture, made resident first when it has none; null without a texture.
    CDDTexture* ResidentDevice(CTexture* texture);
    void EmitTriangle(const int32_t viewIndices[3]);
    // Queues a triangle the near plane cuts: its pieces go to the software queue at once, not to the index list.
    void QueueNearClipped(CSoftwareRasterizer* softQueue, const int32_t viewIndices[3], CTexture* texture);
    void DrawGroups(CMeshInstance* instance, CMeshInstance* top);
    void DrawChildren(CMeshInstance* instance);
    bool IsInstanceOutsideView(CMeshInstance* lod);
    CTexture* SlotTexture(CMeshInstance* instance, int32_t slot) const;
    float SlotCoverage(CMeshInstance* instance, int32_t slot) const;
    uint32_t LightUngroupedCorner(CMeshInstance* instance, uint32_t face, int corner, bool secondTexture);
    void CollectLights(CMeshInstance* instance, bool secondTexture);
    TScreenVertex QuadVertex(float x, float y, float sz, float rhw, uint32_t argb, uint32_t specular, float u,
                             float v) const;

    // Transforms and projects n object-space positions four at a time for the current object transform, with the
    // same operations (and so the same bits) as TransformByMatrix4 and ProjectVertex one at a time.
    void ProjectAllVertices(const TVector3* positions, uint32_t n);
    // A skinned instance's blended vertex positions, blended again (changed set) only when its mesh frame or a
    // bone's skin transform differs from the last blend.
    const TVector3* BlendedPositions(CMeshInstance* instance, const CVertexFetchInterface& fetch, bool& changed);
    int32_t AddProjectedViewVertex(uint32_t vertex, uint32_t specular);
    // DrawFaceRuns' choices and arrays for the software queue's own loop.
    struct TSoftRunSetup
    {
        const TFaceRun* runs;
        int32_t runCount;
        CTexture* texture;
        float coverage;
        CSoftwareRasterizer* softQueue;
        const TVector3* rigidPositions;
        const TVector3* faceNormals;
        bool culling, lighting, plainMove;
        float objectHeightFactor;
        uint32_t interval, faceLimit, vertexCount, uvLimit;
        size_t groupLimit;
        const TMeshTriangle* meshFaces;
        const TMeshFace* faceRecords;
        const TMeshUV* uvs;
        TVertexCacheEntry* vertexCache;
        uint32_t* groupStamps;
        uint32_t* groupLitEpochs;
        const uint32_t* cornerColors;
        const float* projectedData;
        const CVertexFetchInterface* fetch;
        const TVector3* blended;
    };
    template <bool Skinned, bool Fogged>
    void QueueSoftRuns(CMeshInstance* instance, const TSoftRunSetup& setup);

    // The instance whose texture overrides apply while its groups are drawn.
    CMeshInstance* m_TextureInstance = nullptr;
    // The face list of a mesh without material groups.
    std::vector<int32_t> m_AllFaces;
    // ProjectAllVertices' results, component by component (x, y, z, sx, sy, sz, rhw; each padded to four), and the
    // instance, mesh and object transform they are for.
    std::vector<float> m_Projected;
    size_t m_ProjectedStride = 0;
    const CMeshInstance* m_ProjectedInstance = nullptr;
    const CMesh* m_ProjectedMesh = nullptr;
    int32_t m_ProjectedEpoch = -1;
    // DrawGroups' runs of groups waiting to be drawn as one batch.
    std::vector<TFaceRun> m_FaceRuns;
    // The software queue's loop without fog: per mesh vertex, the batch (m_BatchId) whose screen vertex it last
    // made and that vertex's place. Batch ids only grow, so a slot of an earlier instance never matches; view
    // vertices are made only for the triangles the near plane cuts.
    struct TSoftScreenSlot
    {
        int32_t m_Batch;
        int32_t m_Screen;
    };
    std::vector<TSoftScreenSlot> m_SoftScreenSlots;
    // CheckLightingState's scratch, and the instance and object transform it last ran for.
    std::vector<uint32_t> m_LightingScratch;
    std::vector<uint32_t> m_BlendScratch;
    const CMeshInstance* m_CheckedInstance = nullptr;
    int32_t m_CheckedEpoch = -1;
    // The instance and object transform BlendedPositions last made a blend key for: CheckLightingState takes the
    // bones' part from it instead of working out every skin transform again.
    const CMeshInstance* m_BlendKeyInstance = nullptr;
    int32_t m_BlendKeyEpoch = -1;
};
