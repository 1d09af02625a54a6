// The mesh drawing pipeline of the render context: level of detail, motion sub-steps, culling, the per-instance
// vertex cache, lighting per normal group, fog, near clipping, batching, deferral and decals.
#include "scene/MeshRenderer.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/Float4.h"
#include "core/MathUtil.h"
#include "render/SoftwareRasterizer.h"
#include "render/Texture.h"
#include "scene/FogParams.h"
#include "scene/Light.h"
#include "scene/LightSet.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/MeshDecal.h"
#include "scene/MeshInstance.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/VertexFetchInterface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>

namespace {

constexpr float LIGHTING_LIFT = 0.03f;
constexpr uint32_t TEXTURE_TWO_SIDED = MESH_TEXTURE_TRANSPARENT_A | MESH_TEXTURE_TRANSPARENT_B;
// A blend key starts with three pointers (two words each) and the vertex count; the bones' words follow.
constexpr size_t BLEND_KEY_HEADER_WORDS = 7;

uint8_t ClampChannel(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(int32_t(v));
}

// The lit corner: (colour or colour + 1) times the base colour, alpha times the opacity.
uint32_t LitColor(uint32_t base, const TVector3& light, bool secondTexture, float opacity)
{
    const float add = secondTexture ? 1.0f : 0.0f;
    const float r = float((base >> 16) & 0xFF), g = float((base >> 8) & 0xFF), b = float(base & 0xFF);
    const float a = float(base >> 24);
    return uint32_t(ClampChannel(a * opacity)) << 24 | uint32_t(ClampChannel((light.x + add) * r)) << 16 |
           uint32_t(ClampChannel((light.y + add) * g)) << 8 | uint32_t(ClampChannel((light.z + add) * b));
}

uint32_t BaseCornerColor(const CMeshInstance* instance, uint32_t face, int corner)
{
    const size_t i = size_t(face) * 3 + size_t(corner);
    if (i < instance->m_ColorOverride.size())
        return instance->m_ColorOverride[i];
    return instance->m_Mesh->m_FaceRecords[face].m_Corners[corner].m_Color;
}

// Bumped whenever a renderer starts its batch ids again: vertex cache stamps of an earlier generation may equal
// or exceed the new ids, so they are cleared before their instance is drawn. Shared by every renderer, since an
// instance does not know which renderer stamped it (drawing runs on the main thread only).
uint32_t g_VertexCacheGeneration = 0;

// The per-instance arrays the pipeline indexes, brought to the mesh's sizes (a level or a mesh swapped in after
// Init would otherwise be indexed past their ends).
void PrepareInstance(CMeshInstance* instance)
{
    const CMesh* mesh = instance->m_Mesh;
    if (instance->m_VertexCache.size() != mesh->m_VertexCount ||
        instance->m_VertexCacheGeneration != g_VertexCacheGeneration) {
        instance->m_VertexCache.assign(mesh->m_VertexCount, TVertexCacheEntry{});
        instance->m_VertexCacheGeneration = g_VertexCacheGeneration;
    }
    if (instance->m_CornerColors.size() < size_t(mesh->m_FaceCount) * CORNER_COLOR_STRIDE) {
        instance->InvalidateLighting();
        instance->m_CornerColors.assign(size_t(mesh->m_FaceCount) * CORNER_COLOR_STRIDE, 0);
        for (uint32_t f = 0; f < mesh->m_FaceCount; ++f)
            for (int k = 0; k < 3; ++k)
                instance->m_CornerColors[size_t(f) * CORNER_COLOR_STRIDE + size_t(k)] =
                    mesh->m_FaceRecords[f].m_Corners[k].m_Color;
    }
    if (instance->m_GroupStamps.size() < mesh->m_NormalGroups.size())
        instance->m_GroupStamps.resize(mesh->m_NormalGroups.size(), 0);
    if (instance->m_GroupLitEpochs.size() != mesh->m_NormalGroups.size()) {
        instance->m_GroupLitEpochs.assign(mesh->m_NormalGroups.size(), 0);
        instance->InvalidateLighting();
    }
}

bool ValidFace(const CMesh* mesh, int32_t face)
{
    if (face < 0 || uint32_t(face) >= mesh->m_FaceCount || size_t(face) >= mesh->m_FaceRecords.size())
        return false;
    const TMeshTriangle& t = mesh->m_Faces[size_t(face)];
    return t.v[0] < mesh->m_VertexCount && t.v[1] < mesh->m_VertexCount && t.v[2] < mesh->m_VertexCount;
}

} // namespace

// Here rather than beside AddViewVertex, so that the face loop's calls are inlined.
__attribute__((always_inline)) inline int32_t CMeshRenderer::AddProjectedViewVertex(uint32_t vertex, uint32_t specular)
{
    if (size_t(m_ViewCount) + 1 > m_ViewVertices.size())
        m_ViewVertices.resize(std::max(size_t(m_ViewCount) + 1, m_ViewVertices.size() * 2 + 1));
    const float* p = m_Projected.data() + vertex;
    const size_t k = m_ProjectedStride;
    m_ViewVertices[size_t(m_ViewCount)] =
        TViewVertex{p[0], p[k], p[2 * k], -1, p[3 * k], p[4 * k], p[5 * k], p[6 * k], specular};
    return m_ViewCount++;
}

int CMeshRenderer::DrawMesh(CMeshInstance* instance)
{
    if (!instance || !instance->m_Mesh || !m_Fog || !m_Camera || !m_LightSet) {
        DebugPrintf("Invalid Parameters passed to DrawMesh.\n");
        return 0;
    }
    instance->SyncAnimation(*instance);
    instance->Animate();
    DrawInstance(instance);
    return 1;
}

CMeshInstance* CMeshRenderer::SelectLod(CMeshInstance* instance)
{
    const COrientation& world = instance->GetWorldTransform();
    m_ObjectPosition = world.m_Position;
    const TVector3 d3 = m_ObjectPosition - (m_Camera ? m_Camera->m_Frame.m_Position : TVector3());
    const float ax = std::fabs(d3.x), ay = std::fabs(d3.y), az = std::fabs(d3.z);
    const float largest = std::max({ax, ay, az});
    const float d = std::max(largest + 0.25f * (ax + ay + az - largest), MIN_LOD_DISTANCE);
    float size = instance->m_Mesh->m_CentreRadius * instance->GetWorldScale() * 2.0f;
    size = m_Orthographic ? size * m_OrthoScale : size * m_ProjectionScale / d;
    m_ProjectedSize = size;
    if (!(size >= MIN_PROJECTED_SIZE) && !(m_RenderFlags & RENDER_KEEP_SMALL))
        return nullptr;
    if (!instance->m_Owner && instance->m_IntervalFollowsSize &&
        instance->m_ShortestInterval != instance->m_LongestInterval) {
        const float t = (size - m_RelightMinSize) * m_RelightInvSpan;
        int32_t interval = instance->m_ShortestInterval;
        if (t >= 1.0f)
            interval = instance->m_LongestInterval;
        else if (t > 0.0f)
            interval = instance->m_ShortestInterval + int32_t(t * float(instance->m_IntervalSpan));
        instance->SetRelightInterval(interval, true);
    }
    CMeshInstance* lod = instance;
    if (instance->GetLodCount() > 1 && !(m_RenderFlags & RENDER_NO_LOD)) {
        size *= m_LodScale;
        m_ProjectedSize = size;
        lod = instance->SelectLod(size);
    }
    if (!lod) {
        DebugPrintf("Invalid LOD Mesh Instance in DrawMesh.  \n");
        return nullptr;
    }
    if (!lod->m_Mesh) {
        DebugPrintf("Invalid LOD Source Mesh in DrawMesh.  \n");
        return nullptr;
    }
    return lod;
}

void CMeshRenderer::DrawInstance(CMeshInstance* instance)
{
    CMeshInstance* lod = SelectLod(instance);
    if (!lod)
        return;
    CMesh* mesh = lod->m_Mesh;
    mesh->SetFrame(uint32_t(std::max(instance->m_Frame, 0)));
    if (instance->m_Hidden || lod->m_Hidden || !(lod->m_Alpha > 0.0f))
        return;
    if (IsInstanceOutsideView(lod)) {
        ++m_RejectedInstances;
        // Children have bounds of their own.
        DrawChildren(instance);
        return;
    }
    CMeshInstance* previousTextures = m_TextureInstance;
    m_TextureInstance = instance->m_HasSlotOverrides ? instance : (lod->m_HasSlotOverrides ? lod : nullptr);
    const int32_t n = lod->m_SubSteps;
    TMatrix4 current;
    lod->GetWorldTransform().ToMatrix4(current);
    if (n <= 0) {
        SetObjectTransform(current);
        DrawGroups(lod, instance);
    } else {
        TMatrix4 previous;
        lod->GetPreviousWorldTransform().ToMatrix4(previous);
        const bool rotationOnly = mesh->m_Parent != nullptr && m_LastSubSteps == 0;
        for (int32_t k = 0; k <= n; ++k) {
            const float t = float(k) / float(n);
            TMatrix4 step;
            if (rotationOnly)
                InterpolateRotation4(step, previous, current, t);
            else
                InterpolateMatrix4(step, previous, current, t);
            SetObjectTransform(step);
            DrawGroups(lod, instance);
        }
    }
    m_LastSubSteps = n;
    // Detaching inside the loop would move the list; draw from a copy.
    const std::vector<CMeshDecal*> decals = lod->m_Decals;
    for (CMeshDecal* decal : decals)
        DrawDecal(decal);
    m_TextureInstance = previousTextures;
    DrawChildren(instance);
}

void CMeshRenderer::DrawChildren(CMeshInstance* instance)
{
    for (auto& [child, node] : instance->m_SubInstances)
        if (child && child->m_Mesh && (child->m_Mesh->m_Flags & MESH_FLAG_DRAW_WITH_PARENT))
            DrawInstance(child);
}

bool CMeshRenderer::IsInstanceOutsideView(CMeshInstance* lod)
{
    // Projection-only frames keep every vertex: their callers read the projected positions.
    const CMesh* mesh = lod->m_Mesh;
    if (!m_Rasterizer || !m_Camera || !(mesh->m_Radius > 0.0f))
        return false;
    const COrientation& world = lod->GetWorldTransform();
    // A skinned figure's pose may reach past its rest-pose radius.
    float radius = mesh->m_Radius * lod->GetWorldScale() * (mesh->m_Skeleton ? 2.0f : 1.0f);
    // Sub-steps sweep the instance from its previous position.
    if (lod->m_SubSteps > 0)
        radius += (world.m_Position - lod->GetPreviousWorldTransform().m_Position).Length();
    return IsSphereOutsideView(world.m_Position, radius);
}

bool CMeshRenderer::IsSphereOutsideView(const TVector3& centre, float radius) const
{
    if (!(radius >= 0.0f) || !std::isfinite(radius))
        return false;
    const TVector3 c = TransformByMatrix4(centre, m_ViewMatrix);
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
        return false;
    // Wholly at or behind the near plane: near clipping would remove every triangle.
    if (c.x + radius <= m_Near)
        return true;
    // The screen edges with two pixels to spare, so that rounding in the projection never hides a triangle the
    // rasterizer would have kept. A point at view (x, y, z) lands at sx = cx - y * s / x, sy = cy - z * s / x.
    const float left = m_CentreX + 2.0f, right = m_VisibleRight - m_CentreX + 2.0f;
    const float top = m_CentreY + 2.0f, bottom = m_VisibleBottom - m_CentreY + 2.0f;
    if (m_Orthographic) {
        if (!(m_OrthoScale > 0.0f))
            return false;
        const float r = radius * m_OrthoScale;
        return c.y * m_OrthoScale - r > left || -c.y * m_OrthoScale - r > right || c.z * m_OrthoScale - r > top ||
               -c.z * m_OrthoScale - r > bottom;
    }
    const float s = m_ProjectionScale;
    if (!(s > 0.0f) || !(m_Near > 0.0f))
        return false;
    // Each edge is a plane through the eye: s * y - left * x = 0 and so on; outside when the centre lies more than
    // the radius beyond one of them.
    auto beyond = [&](float lateral, float edge) {
        return (s * lateral - edge * c.x) > radius * std::sqrt(s * s + edge * edge);
    };
    return beyond(c.y, left) || beyond(-c.y, right) || beyond(c.z, top) || beyond(-c.z, bottom);
}

void CMeshRenderer::DrawGroups(CMeshInstance* lod, CMeshInstance*)
{
    CMesh* mesh = lod->m_Mesh;
    PrepareInstance(lod);
    // Consecutive drawn groups of one texture go to the rasterizer as one batch: a group only needs screen
    // vertices of its own (its corners' attributes differ from its neighbours'), not a call of its own. The
    // triangles reach the rasterizer in the same order either way. Faces with second textures keep their calls.
    const bool mergeGroups = lod->m_SecondTextures.empty();
    CTexture* openTexture = nullptr;
    float openCoverage = 0.0f;
    bool slotKnown = false, knownDeferred = false;
    // The next group of the known slot joins the open run as it is.
    bool extendable = false;
    // The mesh does not change while it is drawn.
    const uint32_t faceLimit = uint32_t(std::min<size_t>(mesh->m_FaceCount, mesh->m_FaceRecords.size()));
    const uint32_t vertexLimit = mesh->m_VertexCount;
    const TMeshTriangle* const meshFaces = mesh->m_Faces.data();
    const TMeshFace* const faceRecords = mesh->m_FaceRecords.data();
    int32_t knownSlot = -1;
    CTexture* knownTexture = nullptr;
    float knownCoverage = 1.0f;
    const CMaterialGroups* groups = mesh->m_MaterialGroups.get();
    const bool flaggedGroups = !lod->m_GroupFlags.empty();
    const bool meshGroups = !flaggedGroups && groups && groups->m_FaceCount == mesh->m_FaceCount;
    // At most one run a group: the runs are written in place rather than pushed.
    const size_t groupCount = flaggedGroups ? std::min(lod->m_GroupFlags.size(), lod->m_GroupFaceBuffers.size())
                              : meshGroups  ? groups->m_GroupFaces.size()
                                            : 1;
    if (m_FaceRuns.size() < groupCount)
        m_FaceRuns.resize(groupCount);
    TFaceRun* const runs = m_FaceRuns.data();
    int32_t runCount = 0;
    // Only what it uses: a closure over every local would keep the group loop's state out of registers.
    auto closeBatch = [this, lod, runs, &runCount]() {
        if (runCount == 0)
            return;
        EmptyBatch();
        DrawFaceRuns(lod, runs, runCount, true);
        runCount = 0;
    };
    // What sends a group to the deferred list, read once.
    const bool deferAll = lod->m_Alpha < 1.0f;
    const bool deferTwoSided = (m_RenderFlags & RENDER_SORT_TRANSPARENT) != 0;
    // ValidFace against the limits read once.
    const auto validFirst = [faceLimit, vertexLimit, meshFaces](const int32_t* faces) {
        const uint32_t first = uint32_t(faces[0]);
        return first < faceLimit && meshFaces[first].v[0] < vertexLimit && meshFaces[first].v[1] < vertexLimit &&
               meshFaces[first].v[2] < vertexLimit;
    };
    // A group after the cursor's update (count above 0).
    auto placeGroup = [&](const int32_t* faces, int32_t count) __attribute__((always_inline))
    {
        const bool valid = validFirst(faces);
        const int32_t slot = valid ? faceRecords[uint32_t(faces[0])].m_Slot : -1;
        // Most groups continue the open run: what the steps below would do for them, done at once.
        if (extendable && valid && slot == knownSlot) {
            runs[runCount++] = {faces, count};
            return;
        }
        extendable = false;
        // Neighbouring groups mostly share a slot: its texture, flags and coverage are looked up once.
        if (!slotKnown || slot != knownSlot) {
            slotKnown = true;
            knownSlot = slot;
            knownTexture = valid ? SlotTexture(lod, slot) : nullptr;
            knownDeferred = deferAll || (deferTwoSided && (CMesh::TextureFlags(knownTexture) & TEXTURE_TWO_SIDED) != 0);
            knownCoverage = SlotCoverage(lod, slot);
        }
        CTexture* const texture = knownTexture;
        if (knownDeferred) {
            closeBatch();
            EmptyBatch();
            DrawFaces(lod, faces, count, false);
            DeferBatch(texture);
        } else if (mergeGroups && valid) {
            const float coverage = knownCoverage;
            if (runCount > 0 && (texture != openTexture || coverage != openCoverage))
                closeBatch();
            runs[runCount++] = {faces, count};
            openTexture = texture;
            openCoverage = coverage;
            // The open run now has the known slot's texture and coverage (a coverage that is not a number
            // compares unequal to itself, and so closes the run at every group).
            extendable = !std::isnan(coverage);
        } else {
            closeBatch();
            EmptyBatch();
            DrawFaces(lod, faces, count, true);
        }
    };
    // In line at each call: a mesh has many small groups.
    auto drawGroup = [&](const int32_t* faces, int32_t count) __attribute__((always_inline))
    {
        if (count <= 0)
            return;
        if (m_MouseCursor)
            m_MouseCursor->Update();
        placeGroup(faces, count);
    };
    if (flaggedGroups) {
        // A set flag gives how many entries of the group's face buffer are filled.
        for (size_t g = 0; g < groupCount; ++g)
            if (lod->m_GroupFlags[g] != 0)
                drawGroup(lod->m_GroupFaceBuffers[g].data(),
                          int32_t(std::min<size_t>(lod->m_GroupFlags[g], lod->m_GroupFaceBuffers[g].size())));
    } else if (meshGroups) {
        // Face lists are uint32; int32 may alias them.
        const auto facesOf = [](const std::vector<uint32_t>& list) {
            return reinterpret_cast<const int32_t*>(list.data());
        };
        auto group = groups->m_GroupFaces.begin();
        const auto groupEnd = groups->m_GroupFaces.end();
        while (group != groupEnd) {
            if (!extendable) {
                drawGroup(facesOf(*group), int32_t(group->size()));
                ++group;
                continue;
            }
            // The groups that continue the open run, in a loop of their own that keeps only what they need.
            ICursorRedraw* const cursor = m_MouseCursor;
            TFaceRun* out = runs + runCount;
            for (;; ++group) {
                if (group == groupEnd) {
                    runCount = int32_t(out - runs);
                    break;
                }
                const int32_t count = int32_t(group->size());
                if (count <= 0)
                    continue;
                if (cursor)
                    cursor->Update();
                const int32_t* const faces = facesOf(*group);
                if (!validFirst(faces) || faceRecords[uint32_t(faces[0])].m_Slot != knownSlot) {
                    // The group the run stops at takes the general steps.
                    runCount = int32_t(out - runs);
                    placeGroup(faces, count);
                    ++group;
                    break;
                }
                *out++ = {faces, count};
            }
        }
    } else {
        m_AllFaces.resize(mesh->m_FaceCount);
        for (uint32_t f = 0; f < mesh->m_FaceCount; ++f)
            m_AllFaces[f] = int32_t(f);
        drawGroup(m_AllFaces.data(), int32_t(m_AllFaces.size()));
    }
    closeBatch();
}

CTexture* CMeshRenderer::SlotTexture(CMeshInstance* instance, int32_t slot) const
{
    if (slot < 0)
        return nullptr;
    // Overrides are looked up rather than copied into the shared mesh, so they never leak to other instances.
    if (m_TextureInstance && m_TextureInstance->m_HasSlotOverrides)
        return size_t(slot) < m_TextureInstance->m_SlotTextureOverrides.size()
                   ? m_TextureInstance->m_SlotTextureOverrides[size_t(slot)]
                   : nullptr;
    return instance->m_Mesh->GetTexture(uint32_t(slot));
}

float CMeshRenderer::SlotCoverage(CMeshInstance* instance, int32_t slot) const
{
    const CMesh* root = instance->m_Mesh->m_Root;
    if (slot < 0 || size_t(slot) >= root->m_Coverage.size())
        return 1.0f;
    return root->m_Coverage[size_t(slot)];
}

void CMeshRenderer::RestartBatchIds()
{
    ++g_VertexCacheGeneration;
    m_BatchId = 0;
    m_CacheEpoch = 0;
    m_ProjectedEpoch = -1;
    m_CheckedEpoch = -1;
    m_BlendKeyEpoch = -1;
    std::fill(m_SoftScreenSlots.begin(), m_SoftScreenSlots.end(), TSoftScreenSlot{INT32_MIN, 0});
}

void CMeshRenderer::SetObjectTransform(const TMatrix4& world)
{
    ++m_BatchId;
    m_CacheEpoch = m_BatchId;
    // Every vertex cache entry made before is stale from here on, so its view vertices may be written over: the
    // array stays the size of one object's vertices instead of growing through the frame out of the caches.
    m_ViewCount = 0;
    m_LightsCollected = false;
    world.Multiply(m_ViewMatrix, m_ObjectToView);
    COrientation frame;
    frame.FromMatrix4(world);
    if (m_Camera) {
        m_CameraInObject = frame.WorldToLocal(m_Camera->m_Frame.m_Position);
        m_ForwardInObject = frame.WorldToLocalDir(m_Camera->m_Frame.m_XAxis);
    }
}

void CMeshRenderer::DrawFaces(CMeshInstance* instance, const int32_t* faces, int32_t count, bool submit)
{
    if (count <= 0 || !ValidFace(instance->m_Mesh, faces[0]))
        return;
    PrepareInstance(instance);
    const TFaceRun run{faces, count};
    DrawFaceRuns(instance, &run, 1, submit);
}

void CMeshRenderer::DrawFaceRuns(CMeshInstance* instance, const TFaceRun* runs, int32_t runCount, bool submit)
{
    CMesh* mesh = instance->m_Mesh;
    const int32_t* faces = runs[0].faces;
    CRigidVertexFetchInterface rigid(instance);
    const CVertexFetchInterface& fetch = instance->m_VertexFetch ? *instance->m_VertexFetch : rigid;
    const int32_t slot = mesh->m_FaceRecords[size_t(faces[0])].m_Slot;
    CTexture* texture = SlotTexture(instance, slot);
    const float coverage = SlotCoverage(instance, slot);
    const uint32_t textureFlags = CMesh::TextureFlags(texture);
    const TVector3* faceNormals = mesh->GetFaceNormals();
    const bool skinned = mesh->m_Skeleton != nullptr;
    const bool culling = !texture || (faceNormals && !(textureFlags & TEXTURE_TWO_SIDED) &&
                                      (!m_Rasterizer || m_Rasterizer->IsCullingEnabled()));
    const bool lighting = !texture || !(textureFlags & MESH_TEXTURE_FULL_BRIGHT);
    const TSecondTextureRecord* firstSecond = instance->GetSecondTexture(uint32_t(faces[0]));
    CTexture* currentSecond = firstSecond ? firstSecond->m_Texture : nullptr;
    CTexture* lastSecond = nullptr;
    // A vertex's height for the fog: its own world height when the transform is a plain move, otherwise the
    // instance's position.
    const bool plainMove = instance->IsTranslationOnly() && instance->GetWorldScale() == 1.0f;
    const float objectHeightFactor = HeightFactorAt(m_ObjectPosition);
    // Without fog every vertex gets the factor of no fog: its distance and height need not be worked out.
    const bool fogged = m_Fog && m_Fog->m_Enabled;
    const uint32_t interval = uint32_t(std::max(instance->m_RelightInterval, 0));
    // A skinned figure's blended positions, kept while its bones stay where they were.
    bool blendedChanged = false;
    const TVector3* blended = skinned && instance->m_VertexFetch && !instance->m_SkeletonNodes.empty()
                                  ? BlendedPositions(instance, fetch, blendedChanged)
                                  : nullptr;
    // Meshes in perspective have all their vertices transformed four at a time once per object transform: rigid
    // ones from the mesh's frame (without skeleton nodes the instance's fetch is the rigid one), skinned ones from
    // their blended positions.
    const TVector3* source = blended;
    if (!skinned && instance->m_SkeletonNodes.empty() &&
        size_t(mesh->GetPositions() - mesh->m_AllPositions.data()) + mesh->m_VertexCount <= mesh->m_AllPositions.size())
        source = mesh->GetPositions();
    const bool projected = !m_Orthographic && source != nullptr;
    // A rigid fetch of an instance of this mesh reads these very positions: read them here instead of through a
    // call per lookup.
    const auto* rigidFetch = dynamic_cast<const CRigidVertexFetchInterface*>(&fetch);
    const TVector3* const rigidPositions = rigidFetch && typeid(*rigidFetch) == typeid(CRigidVertexFetchInterface) &&
                                                   source != nullptr && rigidFetch->GetInstance() &&
                                                   rigidFetch->GetInstance()->m_Mesh &&
                                                   rigidFetch->GetInstance()->m_Mesh->GetPositions() == source
                                               ? source
                                               : nullptr;
    // A vertex's object-space position: blended, read directly, or through the fetch.
    const auto positionOf = [&](uint16_t v) {
        TVector3 p;
        if (blended)
            p = blended[v];
        else if (rigidPositions)
            p = rigidPositions[v];
        else
            fetch.GetPosition(v, p);
        return p;
    };
    if (projected && (blendedChanged || m_ProjectedInstance != instance || m_ProjectedMesh != mesh ||
                      m_ProjectedEpoch != m_CacheEpoch)) {
        ProjectAllVertices(source, mesh->m_VertexCount);
        m_ProjectedInstance = instance;
        m_ProjectedMesh = mesh;
        m_ProjectedEpoch = m_CacheEpoch;
    }

    // The software back end takes each triangle as it is made, in the order DrawTriangles would have queued the
    // batch's triangles, without the index list and the batch's second pass (faces with second textures keep the
    // batches that they split).
    CSoftwareRasterizer* const softQueue = submit && instance->m_SecondTextures.empty() && m_Rasterizer &&
                                                   typeid(*m_Rasterizer) == typeid(CSoftwareRasterizer)
                                               ? static_cast<CSoftwareRasterizer*>(m_Rasterizer)
                                               : nullptr;
    // The mesh does not change while it is drawn: its limits for a valid face (see ValidFace) are read once.
    const uint32_t faceLimit = uint32_t(std::min<size_t>(mesh->m_FaceCount, mesh->m_FaceRecords.size()));
    const uint32_t vertexCount = mesh->m_VertexCount;
    const uint32_t uvLimit = uint32_t(std::min<size_t>(mesh->m_UVCount, mesh->m_UVs.size()));
    const size_t groupLimit = mesh->m_NormalGroups.size();
    // Nothing in the loop starts a frame or an object transform.
    const int32_t cacheEpoch = m_CacheEpoch;
    const uint32_t frameCounter = m_FrameCounter;
    // Arrays that keep their places while the instance is drawn (lighting rewrites colours in place), read
    // through locals rather than reloaded from their owners after every store.
    const TMeshTriangle* const meshFaces = mesh->m_Faces.data();
    const TMeshFace* const faceRecords = mesh->m_FaceRecords.data();
    const TMeshUV* const uvs = mesh->m_UVs.data();
    TVertexCacheEntry* const vertexCache = instance->m_VertexCache.data();
    uint32_t* const groupStamps = instance->m_GroupStamps.data();
    uint32_t* const groupLitEpochs = instance->m_GroupLitEpochs.data();
    const uint32_t* const cornerColors = instance->m_CornerColors.data();
    const float* const projectedData = m_Projected.data();
    if (softQueue && projected) {
        // The common case has a loop of its own, made for each mix of the choices that stay the same over it.
        const TSoftRunSetup setup{
            runs,        runCount,    texture,     coverage,       softQueue,          rigidPositions,
            faceNormals, culling,     lighting,    plainMove,      objectHeightFactor, interval,
            faceLimit,   vertexCount, uvLimit,     groupLimit,     meshFaces,          faceRecords,
            uvs,         vertexCache, groupStamps, groupLitEpochs, cornerColors,       projectedData,
            &fetch,      blended};
        if (skinned)
            fogged ? QueueSoftRuns<true, true>(instance, setup) : QueueSoftRuns<true, false>(instance, setup);
        else
            fogged ? QueueSoftRuns<false, true>(instance, setup) : QueueSoftRuns<false, false>(instance, setup);
        return;
    }
    for (int32_t run = 0; run < runCount; ++run) {
        // Each run is a group of its own corner attributes: its corners get screen vertices of their own.
        if (run > 0)
            ++m_BatchId;
        faces = runs[run].faces;
        const int32_t count = runs[run].count;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t f = uint32_t(faces[i]);
            if (f >= faceLimit)
                continue;
            const TMeshTriangle& tri = meshFaces[f];
            if (tri.v[0] >= vertexCount || tri.v[1] >= vertexCount || tri.v[2] >= vertexCount)
                continue;
            const TSecondTextureRecord* second = instance->GetSecondTexture(f);
            lastSecond = second ? second->m_Texture : nullptr;
            if (second && second->m_Texture != currentSecond) {
                if (m_TriangleCount > 0)
                    SubmitBatch(texture, currentSecond, coverage);
                currentSecond = second->m_Texture;
            }
            // 16-bit indices: hand the batch on before it could overflow.
            if (m_BatchCount + 9 > MAX_BATCH_VERTICES) {
                if (submit) {
                    SubmitBatch(texture, currentSecond, coverage);
                } else {
                    DeferBatch(texture);
                    EmptyBatch();
                }
            }
            if (!skinned && faceNormals && culling) {
                TVector3 p0;
                if (rigidPositions)
                    p0 = rigidPositions[tri.v[0]];
                else
                    fetch.GetPosition(tri.v[0], p0);
                const float facing =
                    m_Orthographic ? faceNormals[f].Dot(m_ForwardInObject) : faceNormals[f].Dot(p0 - m_CameraInObject);
                if (facing > 0.0f)
                    continue;
            }
            if (skinned && culling && projected) {
                // The view positions the vertices get below, read before any of them is made: the vertices of a
                // face turned away are not made for it.
                const float* const px = projectedData;
                const size_t k = m_ProjectedStride;
                const uint16_t i0 = tri.v[0], i1 = tri.v[1], i2 = tri.v[2];
                const TVector3 v0(px[i0], px[k + i0], px[2 * k + i0]), v1(px[i1], px[k + i1], px[2 * k + i1]),
                    v2(px[i2], px[k + i2], px[2 * k + i2]);
                const TVector3 n = Cross(v2 - v0, v1 - v0);
                if (n.Dot(v0) > 0.0f)
                    continue;
            }
            int32_t vi[3];
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = tri.v[c];
                TVertexCacheEntry& entry = vertexCache[v];
                if (entry.m_Stamp < cacheEpoch) {
                    if (projected) {
                        uint32_t specular = 0xFF000000u;
                        const size_t k = m_ProjectedStride;
                        if (fogged) {
                            const TVector3 p = positionOf(v);
                            const float h = plainMove ? HeightFactorAt(p + m_ObjectPosition) : objectHeightFactor;
                            specular = FogSpecular(
                                TVector3(projectedData[v], projectedData[k + v], projectedData[2 * k + v]), h);
                        }
                        entry.m_ViewIndex = AddProjectedViewVertex(v, specular);
                    } else {
                        const TVector3 p = positionOf(v);
                        const float h = plainMove ? HeightFactorAt(p + m_ObjectPosition) : objectHeightFactor;
                        const TVector3 view = TransformByMatrix4(p, m_ObjectToView);
                        entry.m_ViewIndex = AddViewVertex(view, FogSpecular(view, h));
                    }
                    entry.m_Stamp = m_BatchId;
                } else if (entry.m_Stamp != m_BatchId) {
                    entry.m_Stamp = m_BatchId;
                    m_ViewVertices[size_t(entry.m_ViewIndex)].m_ScreenIndex = -1;
                }
                vi[c] = entry.m_ViewIndex;
            }
            if (skinned && culling && !projected) {
                const TViewVertex &a = m_ViewVertices[size_t(vi[0])], &b = m_ViewVertices[size_t(vi[1])],
                                  &c = m_ViewVertices[size_t(vi[2])];
                const TVector3 v0(a.x, a.y, a.z), v1(b.x, b.y, b.z), v2(c.x, c.y, c.z);
                const TVector3 n = Cross(v2 - v0, v1 - v0);
                if ((m_Orthographic ? n.x : n.Dot(v0)) > 0.0f)
                    continue;
            }
            const TMeshFace& record = faceRecords[f];
            // Lighting below rewrites colours in place; the array itself keeps its size while drawing.
            const uint32_t* const faceColors = cornerColors + size_t(f) * CORNER_COLOR_STRIDE;
            // Room for the face's corners at once (the batch grows as AddScreenVertex grows it).
            if (size_t(m_BatchCount) + 3 > m_Batch.size())
                m_Batch.resize(std::max(size_t(m_BatchCount) + 3, m_Batch.size() * 2 + 1));
            for (int c = 0; c < 3; ++c) {
                TViewVertex& vv = m_ViewVertices[size_t(vi[c])];
                if (vv.m_ScreenIndex >= 0)
                    continue;
                const int32_t si = m_BatchCount++;
                vv.m_ScreenIndex = si;
                TScreenVertex& s = m_Batch[size_t(si)];
                s = TScreenVertex{vv.sx, vv.sy, vv.sz, vv.rhw, 0u, vv.m_Specular, 0.0f, 0.0f, 0.0f, 0.0f};
                const TMeshCorner& corner = record.m_Corners[c];
                if (corner.m_UVIndex != -1) {
                    if (uint32_t(corner.m_UVIndex) >= uvLimit) {
                        if (texture && texture->GetName()[0] != '\0')
                            DebugPrintf("%s", texture->GetName());
                        DebugPrintf("Bogus UV Index\n");
                    } else {
                        s.u = uvs[size_t(corner.m_UVIndex)].u;
                        s.v = uvs[size_t(corner.m_UVIndex)].v;
                    }
                }
                if (second) {
                    s.u2 = second->m_UV[c][0];
                    s.v2 = second->m_UV[c][1];
                }
                const int32_t group = corner.m_NormalGroup;
                if (group >= 0 && size_t(group) < groupLimit) {
                    uint32_t& stamp = groupStamps[size_t(group)];
                    if (stamp <= frameCounter) {
                        stamp = frameCounter + interval;
                        if (lighting) {
                            // Lit again only when what the lighting reads has changed since the group was lit.
                            if (m_CheckedInstance != instance || m_CheckedEpoch != m_CacheEpoch)
                                CheckLightingState(instance);
                            uint32_t& lit = groupLitEpochs[size_t(group)];
                            const uint32_t current = instance->m_LightingEpoch * 2u + (second ? 1u : 0u);
                            if (lit != current) {
                                LightCorner(instance, f, c, second != nullptr);
                                lit = current;
                                ++m_LitGroups;
                            } else {
                                ++m_KeptGroups;
                            }
                        }
                    }
                } else if (lighting) {
                    // A corner without a normal group is lit on its own from the face's normal, every time.
                    LightUngroupedCorner(instance, f, c, second != nullptr);
                }
                s.diffuse = faceColors[c];
            }
            const TViewVertex &a = m_ViewVertices[size_t(vi[0])], &b = m_ViewVertices[size_t(vi[1])],
                              &c = m_ViewVertices[size_t(vi[2])];
            if (softQueue) {
                if (!IsClipped(a) && !IsClipped(b) && !IsClipped(c)) {
                    softQueue->QueueScreenTriangle(m_Batch[size_t(a.m_ScreenIndex)], m_Batch[size_t(b.m_ScreenIndex)],
                                                   m_Batch[size_t(c.m_ScreenIndex)], texture);
                } else {
                    QueueNearClipped(softQueue, vi, texture);
                }
            } else if (!IsClipped(a) && !IsClipped(b) && !IsClipped(c)) {
                // EmitTriangle's common case, in line.
                if (size_t(m_TriangleCount) * 3 + 3 > m_Indices.size())
                    m_Indices.resize(std::max(size_t(m_TriangleCount) * 3 + 3, m_Indices.size() * 2 + 1));
                uint16_t* const out = m_Indices.data() + size_t(m_TriangleCount) * 3;
                out[0] = uint16_t(a.m_ScreenIndex);
                out[1] = uint16_t(b.m_ScreenIndex);
                out[2] = uint16_t(c.m_ScreenIndex);
                ++m_TriangleCount;
            } else {
                EmitTriangle(vi);
            }
            if (submit && second)
                SubmitBatch(texture, second->m_Texture, coverage);
        }
    }
    if (submit)
        SubmitBatch(texture, lastSecond, coverage);
    else
        RequestTextureSize(texture, coverage, m_InvFar);
}

template <bool Skinned, bool Fogged>
void CMeshRenderer::QueueSoftRuns(CMeshInstance* instance, const TSoftRunSetup& setup)
{
    // DrawFaceRuns' loop for the software queue in perspective (no second textures), with the same steps in an
    // order that gives the same results: the batch's counters and arrays live in locals (the compiler cannot keep
    // members in registers across the stores into the arrays) and are written back around every call that reads
    // or grows them, and each corner's vertex is looked up just before its screen vertex is made.
    const TFaceRun* const runs = setup.runs;
    CTexture* const texture = setup.texture;
    CSoftwareRasterizer* const softQueue = setup.softQueue;
    const TVector3* const rigidPositions = setup.rigidPositions;
    const TVector3* const faceNormals = setup.faceNormals;
    const CVertexFetchInterface* const fetch = setup.fetch;
    const bool culling = setup.culling, lighting = setup.lighting;
    const uint32_t faceLimit = setup.faceLimit, vertexCount = setup.vertexCount, uvLimit = setup.uvLimit;
    // Group numbers are int32: a limit past their range never matters (and negative ones stay at or above it).
    const uint32_t groupLimit = uint32_t(std::min<size_t>(setup.groupLimit, size_t(1) << 31));
    const TMeshTriangle* const meshFaces = setup.meshFaces;
    const TMeshFace* const faceRecords = setup.faceRecords;
    const TMeshUV* const uvs = setup.uvs;
    TVertexCacheEntry* const vertexCache = setup.vertexCache;
    uint32_t* const groupStamps = setup.groupStamps;
    uint32_t* const groupLitEpochs = setup.groupLitEpochs;
    const uint32_t* const cornerColors = setup.cornerColors;
    const float* const projectedData = setup.projectedData;
    const size_t k = m_ProjectedStride;
    // The view positions' components, for a skinned face's culling test.
    const float* const viewX = projectedData;
    const float* const viewY = projectedData + k;
    const float* const viewZ = projectedData + 2 * k;
    const int32_t cacheEpoch = m_CacheEpoch;
    const uint32_t frameCounter = m_FrameCounter;
    const uint32_t interval = setup.interval;
    const TVector3 cameraInObject = m_CameraInObject;
    // A rigid face's culling test, one choice a face: positions read directly or through the fetch.
    const bool cullRigid = faceNormals && culling && rigidPositions;
    const bool cullFetched = faceNormals && culling && !rigidPositions;
    // Nothing in the loop but CheckLightingState itself changes what it checks or the epoch it starts. Until it
    // has run, the epoch to compare with is a value no group's 32-bit epoch equals.
    constexpr uint64_t UNCHECKED = uint64_t(1) << 32;
    uint64_t litEpoch = m_CheckedInstance == instance && m_CheckedEpoch == cacheEpoch
                            ? uint64_t(uint32_t(instance->m_LightingEpoch * 2u))
                            : UNCHECKED;
    int32_t batchId = m_BatchId, batchCount = m_BatchCount, viewCount = m_ViewCount;
    TViewVertex* views = m_ViewVertices.data();
    size_t viewRoom = m_ViewVertices.size();
    TScreenVertex* batch = m_Batch.data();
    size_t batchRoom = m_Batch.size();
    // The batch's nearest rhw as RequestTextureSize finds it (the same maximum in the same order), kept as its
    // screen vertices are made.
    float nearestRhw = m_InvFar;
    // Only counted here: added to the frame's counters at the end.
    int32_t litGroups = 0, keptGroups = 0;
    const auto foldRhw = [&](int32_t from) {
        for (int32_t i = from; i < batchCount; ++i)
            nearestRhw = std::max(nearestRhw, batch[i].rhw);
    };
    foldRhw(0);
    const auto writeBack = [&] {
        m_BatchId = batchId;
        m_BatchCount = batchCount;
        m_ViewCount = viewCount;
    };
    const auto reload = [&] {
        batchId = m_BatchId;
        batchCount = m_BatchCount;
        viewCount = m_ViewCount;
        views = m_ViewVertices.data();
        viewRoom = m_ViewVertices.size();
        batch = m_Batch.data();
        batchRoom = m_Batch.size();
    };
    const auto fetchPosition = [fetch](uint32_t v) __attribute__((noinline))
    {
        TVector3 p;
        fetch->GetPosition(v, p);
        return p;
    };
    // The vertex's view vertex, made or reset for this batch as DrawFaceRuns' vertex cache does.
    const auto viewOf = [&](uint16_t v) __attribute__((always_inline))
    {
        TVertexCacheEntry& entry = vertexCache[v];
        if (entry.m_Stamp < cacheEpoch) {
            uint32_t specular = 0xFF000000u;
            if constexpr (Fogged) {
                const TVector3 p = Skinned ? setup.blended[v] : rigidPositions ? rigidPositions[v] : fetchPosition(v);
                const float h = setup.plainMove ? HeightFactorAt(p + m_ObjectPosition) : setup.objectHeightFactor;
                specular = FogSpecular(TVector3(projectedData[v], projectedData[k + v], projectedData[2 * k + v]), h);
            }
            if (size_t(viewCount) + 1 > viewRoom) [[unlikely]] {
                m_ViewVertices.resize(std::max(size_t(viewCount) + 1, viewRoom * 2 + 1));
                views = m_ViewVertices.data();
                viewRoom = m_ViewVertices.size();
            }
            const float* p = projectedData + v;
            views[viewCount] = TViewVertex{p[0], p[k], p[2 * k], -1, p[3 * k], p[4 * k], p[5 * k], p[6 * k], specular};
            entry.m_ViewIndex = viewCount++;
            entry.m_Stamp = batchId;
        } else if (entry.m_Stamp != batchId) {
            entry.m_Stamp = batchId;
            views[entry.m_ViewIndex].m_ScreenIndex = -1;
        }
        return entry.m_ViewIndex;
    };
    // The corner's texture coordinates (none: 0, 0).
    const auto cornerUV = [&](const TMeshCorner& corner) __attribute__((always_inline))
    {
        // -1 (no coordinates) is never below the limit either.
        const uint32_t uv = uint32_t(corner.m_UVIndex);
        TMeshUV st{0.0f, 0.0f};
        if (uv < uvLimit) {
            st = uvs[uv];
        } else if (corner.m_UVIndex != -1) [[unlikely]] {
            if (texture && texture->GetName()[0] != '\0')
                DebugPrintf("%s", texture->GetName());
            DebugPrintf("Bogus UV Index\n");
        }
        return st;
    };
    // The corner's colour, its group lit first where the group's stamp says it is due.
    const auto litColorOf = [&](uint32_t f, const TMeshCorner& corner, int c) __attribute__((always_inline))
    {
        // A negative group is never below the limit either.
        const uint32_t group = uint32_t(corner.m_NormalGroup);
        if (group < groupLimit) {
            uint32_t& stamp = groupStamps[group];
            if (stamp <= frameCounter) {
                stamp = frameCounter + interval;
                if (lighting) {
                    uint32_t& lit = groupLitEpochs[group];
                    if (lit != litEpoch) [[unlikely]] {
                        // The first group found differing checks the lighting state first (the epoch may move).
                        if (litEpoch == UNCHECKED) [[unlikely]] {
                            CheckLightingState(instance);
                            litEpoch = instance->m_LightingEpoch * 2u;
                        }
                        if (lit != litEpoch) {
                            LightCorner(instance, f, c, false);
                            lit = uint32_t(litEpoch);
                            ++litGroups;
                        } else {
                            ++keptGroups;
                        }
                    } else {
                        ++keptGroups;
                    }
                }
            }
        } else if (lighting) {
            LightUngroupedCorner(instance, f, c, false);
        }
        // Read after the lighting that may rewrite the corner's colour.
        return cornerColors[size_t(f) * CORNER_COLOR_STRIDE + size_t(c)];
    };
    // The corner's screen vertex in this batch, made (with its texture coordinates and lit colour) by the first
    // corner of the batch that uses the view vertex.
    const auto screenOf = [&](int32_t view, uint32_t f, const TMeshCorner& corner, int c) __attribute__((always_inline))
    {
        TViewVertex& vv = views[view];
        if (vv.m_ScreenIndex >= 0)
            return vv.m_ScreenIndex;
        const int32_t si = batchCount++;
        vv.m_ScreenIndex = si;
        nearestRhw = std::max(nearestRhw, vv.rhw);
        const TMeshUV st = cornerUV(corner);
        const uint32_t color = litColorOf(f, corner, c);
        // Written once, whole.
        batch[si] = TScreenVertex{vv.sx, vv.sy, vv.sz, vv.rhw, color, vv.m_Specular, st.u, st.v, 0.0f, 0.0f};
        return si;
    };
    // Without fog a screen vertex reads nothing of its view vertex that the projection does not hold: it is made
    // straight from the projection, and a vertex's screen vertex of this batch is found through its slot (the
    // same one the view vertex's screen index would give: made by the batch's first corner on the vertex).
    TSoftScreenSlot* screenSlots = nullptr;
    if constexpr (!Fogged) {
        if (m_SoftScreenSlots.size() < vertexCount)
            m_SoftScreenSlots.resize(vertexCount, TSoftScreenSlot{INT32_MIN, 0});
        screenSlots = m_SoftScreenSlots.data();
    }
    // The next screen vertex of the batch for a corner on vertex v, made from the projection (its place is the
    // batch's count before).
    const auto newScreen = [&](uint16_t v, uint32_t f, const TMeshCorner& corner, int c) __attribute__((always_inline))
    {
        ++batchCount;
        const float* const p = projectedData + v;
        const float rhw = p[6 * k];
        nearestRhw = std::max(nearestRhw, rhw);
        const TMeshUV st = cornerUV(corner);
        const uint32_t color = litColorOf(f, corner, c);
        return TScreenVertex{p[3 * k], p[4 * k], p[5 * k], rhw, color, 0xFF000000u, st.u, st.v, 0.0f, 0.0f};
    };
    const auto screenAt = [&](uint16_t v, uint32_t f, const TMeshCorner& corner, int c) __attribute__((always_inline))
    {
        TSoftScreenSlot& slot = screenSlots[v];
        if (slot.m_Batch == batchId)
            return slot.m_Screen;
        const int32_t si = batchCount;
        slot = TSoftScreenSlot{batchId, si};
        batch[si] = newScreen(v, f, corner, c);
        return si;
    };
    // "Clipped" is the one rhw value CLIPPED_RHW, so comparing the bits is the same test.
    const auto clipped = [](const TScreenVertex& s) {
        return std::bit_cast<uint32_t>(s.rhw) == std::bit_cast<uint32_t>(CLIPPED_RHW);
    };
    // A triangle the near plane cuts, whose corners on the vertices i have the screen vertices s, without fog: the
    // clipper works from view vertices, which are made now.
    const auto queueClipped = [&](uint16_t i0, uint16_t i1, uint16_t i2, int32_t s0, int32_t s1, int32_t s2) {
        const uint16_t corners[3] = {i0, i1, i2};
        const int32_t screens[3] = {s0, s1, s2};
        int32_t vi[3];
        for (int corner = 0; corner < 3; ++corner) {
            vi[corner] = viewOf(corners[corner]);
            views[vi[corner]].m_ScreenIndex = screens[corner];
        }
        writeBack();
        const int32_t made = batchCount;
        QueueNearClipped(softQueue, vi, texture);
        reload();
        // The points the near plane cut off.
        foldRhw(made);
    };
    const TFaceRun* const lastRun = runs + setup.runCount;
    for (const TFaceRun* run = runs; run < lastRun; ++run) {
        // Each run is a group of its own corner attributes: its corners get screen vertices of their own.
        if (run != runs)
            ++batchId;
        const int32_t* next = run->faces;
        const int32_t* const end = next + run->count;
        // A face alone in its run (as a face whose corners keep attributes of their own is) shares its screen
        // vertices with no other face.
        const bool alone = run->count == 1;
        // A run's first face is valid (see DrawFaceRuns): checked once already, and often the run's only face.
        const int32_t* const firstFace = next;
        while (next < end) {
            const bool checked = next == firstFace;
            const uint32_t f = uint32_t(*next++);
            if (!checked && f >= faceLimit)
                continue;
            const TMeshTriangle& tri = meshFaces[f];
            const uint16_t i0 = tri.v[0], i1 = tri.v[1], i2 = tri.v[2];
            if (!checked && (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount))
                continue;
            if (batchCount + 9 > MAX_BATCH_VERTICES) [[unlikely]] {
                writeBack();
                SubmitBatchAt(texture, setup.coverage, nearestRhw);
                reload();
                nearestRhw = m_InvFar;
            }
            if constexpr (!Skinned) {
                if (cullRigid) {
                    if (faceNormals[f].Dot(rigidPositions[i0] - cameraInObject) > 0.0f)
                        continue;
                } else if (cullFetched) {
                    if (faceNormals[f].Dot(fetchPosition(i0) - cameraInObject) > 0.0f)
                        continue;
                }
            } else if (culling) {
                const TVector3 v0(viewX[i0], viewY[i0], viewZ[i0]), v1(viewX[i1], viewY[i1], viewZ[i1]),
                    v2(viewX[i2], viewY[i2], viewZ[i2]);
                const TVector3 n = Cross(v2 - v0, v1 - v0);
                if (n.Dot(v0) > 0.0f)
                    continue;
            }
            // Room for the face's corners at once (no corner's vertex lookup changes the batch).
            if (size_t(batchCount) + 3 > batchRoom) [[unlikely]] {
                m_Batch.resize(std::max(size_t(batchCount) + 3, batchRoom * 2 + 1));
                batch = m_Batch.data();
                batchRoom = m_Batch.size();
            }
            const TMeshFace& record = faceRecords[f];
            if constexpr (!Fogged) {
                if (alone && i0 != i1 && i1 != i2 && i0 != i2) {
                    // Its three screen vertices are made in place, in the order and with the counts the batch's
                    // would be, and written to the batch only for the near plane's clipper.
                    const int32_t first = batchCount;
                    const TScreenVertex a = newScreen(i0, f, record.m_Corners[0], 0);
                    const TScreenVertex b = newScreen(i1, f, record.m_Corners[1], 1);
                    const TScreenVertex c = newScreen(i2, f, record.m_Corners[2], 2);
                    if (!clipped(a) && !clipped(b) && !clipped(c)) [[likely]] {
                        softQueue->QueueScreenTriangle(a, b, c, texture);
                        continue;
                    }
                    batch[first] = a;
                    batch[first + 1] = b;
                    batch[first + 2] = c;
                    queueClipped(i0, i1, i2, first, first + 1, first + 2);
                    continue;
                }
            }
            int32_t s0, s1, s2;
            int32_t vi[3] = {-1, -1, -1};
            if constexpr (Fogged) {
                vi[0] = viewOf(i0);
                s0 = screenOf(vi[0], f, record.m_Corners[0], 0);
                vi[1] = viewOf(i1);
                s1 = screenOf(vi[1], f, record.m_Corners[1], 1);
                vi[2] = viewOf(i2);
                s2 = screenOf(vi[2], f, record.m_Corners[2], 2);
            } else {
                s0 = screenAt(i0, f, record.m_Corners[0], 0);
                s1 = screenAt(i1, f, record.m_Corners[1], 1);
                s2 = screenAt(i2, f, record.m_Corners[2], 2);
            }
            const TScreenVertex &a = batch[s0], &b = batch[s1], &c = batch[s2];
            if (!clipped(a) && !clipped(b) && !clipped(c)) [[likely]] {
                softQueue->QueueScreenTriangle(a, b, c, texture);
            } else if constexpr (Fogged) {
                writeBack();
                const int32_t made = batchCount;
                QueueNearClipped(softQueue, vi, texture);
                reload();
                // The points the near plane cut off.
                foldRhw(made);
            } else {
                queueClipped(i0, i1, i2, s0, s1, s2);
            }
        }
    }
    writeBack();
    m_LitGroups += litGroups;
    m_KeptGroups += keptGroups;
    SubmitBatchAt(texture, setup.coverage, nearestRhw);
}

const TVector3* CMeshRenderer::BlendedPositions(CMeshInstance* instance, const CVertexFetchInterface& fetch,
                                                bool& changed)
{
    const CMesh* mesh = instance->m_Mesh;
    std::vector<uint32_t>& key = m_BlendScratch;
    key.clear();
    for (const void* p : {static_cast<const void*>(mesh), static_cast<const void*>(mesh->GetPositions()),
                          static_cast<const void*>(mesh->m_Skeleton.get())}) {
        const uint64_t bits = reinterpret_cast<uintptr_t>(p);
        key.push_back(uint32_t(bits));
        key.push_back(uint32_t(bits >> 32));
    }
    key.push_back(mesh->m_VertexCount);
    for (CSkeletonNodeInstance* bone : instance->m_SkeletonNodes) {
        if (bone)
            AppendOrientationBits(key, bone->GetSkinTransform());
        else
            key.push_back(0u);
    }
    m_BlendKeyInstance = instance;
    m_BlendKeyEpoch = m_CacheEpoch;
    changed = key != instance->m_BlendedState || instance->m_BlendedPositions.size() != mesh->m_VertexCount;
    if (changed) {
        instance->m_BlendedState.swap(key);
        instance->m_BlendedPositions.resize(mesh->m_VertexCount);
        for (uint32_t v = 0; v < mesh->m_VertexCount; ++v)
            fetch.GetPosition(v, instance->m_BlendedPositions[v]);
    }
    return instance->m_BlendedPositions.data();
}

void CMeshRenderer::ProjectAllVertices(const TVector3* positions, uint32_t n)
{
    const size_t stride = (size_t(n) + 3) & ~size_t(3);
    m_ProjectedStride = stride;
    m_Projected.resize(stride * 7);
    if (n == 0)
        return;
    float* out[7];
    for (size_t c = 0; c < 7; ++c)
        out[c] = m_Projected.data() + c * stride;
    const float* e = m_ObjectToView.m;
    const TFloat4 e0 = TFloat4::Splat(e[0]), e1 = TFloat4::Splat(e[1]), e2 = TFloat4::Splat(e[2]);
    const TFloat4 e4 = TFloat4::Splat(e[4]), e5 = TFloat4::Splat(e[5]), e6 = TFloat4::Splat(e[6]);
    const TFloat4 e8 = TFloat4::Splat(e[8]), e9 = TFloat4::Splat(e[9]), e10 = TFloat4::Splat(e[10]);
    const TFloat4 e12 = TFloat4::Splat(e[12]), e13 = TFloat4::Splat(e[13]), e14 = TFloat4::Splat(e[14]);
    const TFloat4 one = TFloat4::Splat(1.0f), nearPlane = TFloat4::Splat(m_Near);
    const TFloat4 centreX = TFloat4::Splat(m_CentreX), centreY = TFloat4::Splat(m_CentreY);
    const TFloat4 scale = TFloat4::Splat(m_ProjectionScale), farPlane = TFloat4::Splat(m_Far);
    const TFloat4 farTimesNear = TFloat4::Splat(m_FarTimesNear), invRange = TFloat4::Splat(m_InvDepthRange);
    const TFloat4 clippedSz = TFloat4::Splat(CLIPPED_SZ), clippedRhw = TFloat4::Splat(CLIPPED_RHW);
    const auto four = [&](uint32_t i, const TVector3& a, const TVector3& b, const TVector3& c, const TVector3& d)
        __attribute__((always_inline))
    {
        const TFloat4 px = TFloat4::Set(a.x, b.x, c.x, d.x), py = TFloat4::Set(a.y, b.y, c.y, d.y),
                      pz = TFloat4::Set(a.z, b.z, c.z, d.z);
        // As TransformByMatrix4: p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], left to right.
        const TFloat4 x = px * e0 + py * e4 + pz * e8 + e12;
        const TFloat4 y = px * e1 + py * e5 + pz * e9 + e13;
        const TFloat4 z = px * e2 + py * e6 + pz * e10 + e14;
        // As ProjectVertex in perspective, with the near plane's clipped values selected afterwards.
        const TFloat4 w = one / x;
        const TFloat4 clipped = LessOrEqual(x, nearPlane);
        const TFloat4 sx = Select(clipped, TFloat4::Zero(), centreX - y * scale * w);
        const TFloat4 sy = Select(clipped, TFloat4::Zero(), centreY - z * scale * w);
        const TFloat4 sz = Select(clipped, clippedSz, (farPlane - farTimesNear * w) * invRange);
        const TFloat4 rhw = Select(clipped, clippedRhw, w);
        x.Store(out[0] + i);
        y.Store(out[1] + i);
        z.Store(out[2] + i);
        sx.Store(out[3] + i);
        sy.Store(out[4] + i);
        sz.Store(out[5] + i);
        rhw.Store(out[6] + i);
    };
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        four(i, positions[i], positions[i + 1], positions[i + 2], positions[i + 3]);
    // The last group repeats the last vertex into the padding.
    if (i < n)
        four(i, positions[i], positions[std::min(i + 1, n - 1)], positions[std::min(i + 2, n - 1)], positions[n - 1]);
}

void CMeshRenderer::EmitTriangle(const int32_t viewIndices[3])
{
    int clipped = 0;
    for (int c = 0; c < 3; ++c)
        clipped += IsClipped(m_ViewVertices[size_t(viewIndices[c])]) ? 1 : 0;
    if (clipped == 0) {
        const int32_t t = AllocTriangle();
        for (int c = 0; c < 3; ++c)
            m_Indices[size_t(t) * 3 + size_t(c)] = uint16_t(m_ViewVertices[size_t(viewIndices[c])].m_ScreenIndex);
        return;
    }
    ClipTriangleNear(viewIndices, clipped);
}

void CMeshRenderer::QueueNearClipped(CSoftwareRasterizer* softQueue, const int32_t viewIndices[3], CTexture* texture)
{
    // The near clip's triangles, queued at once and taken off the list again.
    const int32_t before = m_TriangleCount;
    EmitTriangle(viewIndices);
    for (int32_t t = before; t < m_TriangleCount; ++t) {
        const uint16_t* k = m_Indices.data() + size_t(t) * 3;
        softQueue->QueueScreenTriangle(m_Batch[k[0]], m_Batch[k[1]], m_Batch[k[2]], texture);
    }
    m_TriangleCount = before;
}

void CMeshRenderer::ClipTriangleNear(const int32_t viewIndices[3], int clippedCount)
{
    if (clippedCount >= 3)
        return;
    if (clippedCount <= 0) {
        const int32_t t = AllocTriangle();
        for (int c = 0; c < 3; ++c)
            m_Indices[size_t(t) * 3 + size_t(c)] = uint16_t(m_ViewVertices[size_t(viewIndices[c])].m_ScreenIndex);
        return;
    }
    // Walk the edges in winding order, keeping visible corners and cutting every edge that crosses the near plane;
    // the cut is always measured from the clipped end's neighbour as the edge is described, so both triangles of a
    // shared edge get the same point.
    int32_t polygon[4];
    int n = 0;
    for (int c = 0; c < 3; ++c) {
        const TViewVertex& a = m_ViewVertices[size_t(viewIndices[c])];
        const TViewVertex& b = m_ViewVertices[size_t(viewIndices[(c + 1) % 3])];
        const bool aClipped = IsClipped(a), bClipped = IsClipped(b);
        if (!aClipped)
            polygon[n++] = a.m_ScreenIndex;
        if (aClipped != bClipped) {
            const TViewVertex& from = clippedCount == 1 ? (aClipped ? a : b) : (aClipped ? b : a);
            const TViewVertex& to = &from == &a ? b : a;
            const float t = (m_Near - from.x) / (to.x - from.x);
            // Copies: MakeNearVertex may grow the batch, never the view array.
            const TViewVertex f = from, g = to;
            polygon[n++] = MakeNearVertex(-1, f, g, t);
        }
    }
    for (int k = 1; k + 1 < n; ++k) {
        const int32_t t = AllocTriangle();
        m_Indices[size_t(t) * 3 + 0] = uint16_t(polygon[0]);
        m_Indices[size_t(t) * 3 + 1] = uint16_t(polygon[k]);
        m_Indices[size_t(t) * 3 + 2] = uint16_t(polygon[k + 1]);
    }
}

void CMeshRenderer::SubmitBatch(CTexture* texture, CTexture* second, float coverage)
{
    RequestTextureSize(texture, coverage, m_InvFar);
    DrawBatch(texture, second);
}

void CMeshRenderer::SubmitBatchAt(CTexture* texture, float coverage, float nearestRhw)
{
    if (CDDTexture* device = ResidentDevice(texture))
        device->RequestScreenSize(m_Orthographic ? coverage * m_TextureSizeFactor
                                                 : nearestRhw * m_TextureSizeFactor * coverage);
    DrawBatch(texture, nullptr);
}

void CMeshRenderer::DrawBatch(CTexture* texture, CTexture* second)
{
    if (m_TriangleCount > 0 && m_Rasterizer)
        m_Rasterizer->DrawTriangles(m_Batch.data(), m_BatchCount, m_Indices.data(), m_TriangleCount, texture, second,
                                    m_TextureDetail);
    EmptyBatch();
}

void CMeshRenderer::DeferBatch(CTexture* texture)
{
    const int32_t base = m_DeferredVertexCount;
    for (int32_t i = 0; i < m_BatchCount; ++i) {
        const int32_t d = AddDeferredVertex();
        m_DeferredVertices[size_t(d)] = m_Batch[size_t(i)];
    }
    for (int32_t t = 0; t < m_TriangleCount; ++t) {
        TDeferredItem& item = AddDeferredItem();
        item.m_Kind = DEFERRED_TRIANGLE;
        item.m_Texture = texture;
        float rhwSum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            item.m_Vertices[c] = base + m_Indices[size_t(t) * 3 + size_t(c)];
            rhwSum += m_DeferredVertices[size_t(item.m_Vertices[c])].rhw;
        }
        item.m_Key = 1.0f / rhwSum;
    }
}

CDDTexture* CMeshRenderer::ResidentDevice(CTexture* texture)
{
    if (!texture)
        return nullptr;
    if (!texture->GetDeviceTexture() && m_Rasterizer)
        m_Rasterizer->MakeTextureResident(texture);
    return texture->GetDeviceTexture();
}

void CMeshRenderer::RequestTextureSize(CTexture* texture, float coverage, float minRhw)
{
    CDDTexture* device = ResidentDevice(texture);
    if (!device)
        return;
    if (m_Orthographic) {
        device->RequestScreenSize(coverage * m_TextureSizeFactor);
        return;
    }
    float rhw = minRhw;
    for (int32_t i = 0; i < m_BatchCount; ++i)
        rhw = std::max(rhw, m_Batch[size_t(i)].rhw);
    device->RequestScreenSize(rhw * m_TextureSizeFactor * coverage);
}

void CMeshRenderer::CollectLights(CMeshInstance* instance, bool secondTexture)
{
    if (m_LightsCollected && m_LightsCollectedSecond == secondTexture)
        return;
    const uint32_t mask = (!instance->m_AddedColors.empty() || secondTexture) ? 3u : 1u;
    m_LightSet->CollectAt(instance->GetWorldSphereBox(), mask);
    m_LightSet->TransformLights(instance->GetWorldTransform());
    m_LightsCollected = true;
    m_LightsCollectedSecond = secondTexture;
    if (instance->m_IntervalFollowsSize)
        m_LightSet->Apply(instance->GetWorldTransform().m_Position, false, LIGHT_RAY_MASK);
}

void CMeshRenderer::CheckLightingState(CMeshInstance* instance)
{
    m_CheckedInstance = instance;
    m_CheckedEpoch = m_CacheEpoch;
    std::vector<uint32_t>& key = m_LightingScratch;
    key.clear();
    const CMesh* mesh = instance->m_Mesh;
    // Identities of what is read through pointers whose contents do not change while they are in use: the light
    // set, the mesh and its current frame's positions and normals.
    auto appendPointer = [&key](const void* p) {
        const uint64_t bits = reinterpret_cast<uintptr_t>(p);
        key.push_back(uint32_t(bits));
        key.push_back(uint32_t(bits >> 32));
    };
    appendPointer(m_LightSet);
    appendPointer(mesh);
    appendPointer(mesh->GetPositions());
    appendPointer(mesh->GetGroupNormals());
    appendPointer(mesh->GetVertexNormals());
    bool complete = m_LightSet->AppendStateAt(instance->GetWorldSphereBox(), LIGHT_FLAG_COLLECT, key);
    AppendOrientationBits(key, instance->GetWorldTransform());
    const float scalars[2] = {instance->GetWorldScale(), instance->m_Alpha};
    AppendFloatBits(key, scalars, 2);
    key.push_back(instance->m_IntervalFollowsSize ? 1u : 0u);
    // A skinned figure's vertices follow its bones.
    key.push_back(instance->m_VertexFetch ? uint32_t(instance->m_SkeletonNodes.size()) + 1u : 0u);
    if (instance->m_VertexFetch && m_BlendKeyInstance == instance && m_BlendKeyEpoch == m_CacheEpoch &&
        instance->m_BlendedState.size() >= BLEND_KEY_HEADER_WORDS)
        // The bones' words of the blend key made for this very pose (BlendedPositions appends them the same way).
        key.insert(key.end(), instance->m_BlendedState.begin() + BLEND_KEY_HEADER_WORDS,
                   instance->m_BlendedState.end());
    else if (instance->m_VertexFetch)
        for (CSkeletonNodeInstance* bone : instance->m_SkeletonNodes) {
            if (bone)
                AppendOrientationBits(key, bone->GetSkinTransform());
            else
                key.push_back(0u);
        }
    key.push_back(uint32_t(instance->m_AddedColors.size()));
    for (const TVector3& added : instance->m_AddedColors)
        AppendVectorBits(key, added);
    key.push_back(uint32_t(instance->m_ColorOverride.size()));
    key.insert(key.end(), instance->m_ColorOverride.begin(), instance->m_ColorOverride.end());
    if (!complete || key != instance->m_LightingState) {
        instance->m_LightingState.swap(key);
        ++instance->m_LightingEpoch;
    }
}

uint32_t CMeshRenderer::LightCorner(CMeshInstance* instance, uint32_t face, int corner, bool secondTexture)
{
    CMesh* mesh = instance->m_Mesh;
    const int32_t group = mesh->m_FaceRecords[face].m_Corners[corner].m_NormalGroup;
    if (!m_LightSet || group < 0 || size_t(group) >= mesh->m_NormalGroups.size())
        return instance->m_CornerColors[size_t(face) * CORNER_COLOR_STRIDE + size_t(corner)];
    CollectLights(instance, secondTexture);
    CRigidVertexFetchInterface rigid(instance);
    const CVertexFetchInterface& fetch = instance->m_VertexFetch ? *instance->m_VertexFetch : rigid;
    const TNormalGroup& g = mesh->m_NormalGroups[size_t(group)];
    TVector3 n, p;
    fetch.GetGroupNormal(uint32_t(group), n);
    fetch.GetPosition(g.m_Vertex, p);
    if (!instance->m_IntervalFollowsSize) {
        // Intensities are evaluated in world space, where the lights' own frames are.
        const TVector3 lifted = instance->GetWorldTransform().LocalToWorld(p + n * LIGHTING_LIFT);
        m_LightSet->Apply(lifted, true, LIGHT_RAY_MASK);
    }
    TVector3 light = m_LightSet->SumContributions(n, p);
    if (!secondTexture && size_t(group) < instance->m_AddedColors.size())
        light += instance->m_AddedColors[size_t(group)];
    uint32_t result = instance->m_CornerColors[size_t(face) * CORNER_COLOR_STRIDE + size_t(corner)];
    const size_t cornerSlots = size_t(mesh->m_FaceCount) * 3;
    for (uint32_t k = g.m_First; k < g.m_End && k < mesh->m_CornerList.size(); ++k) {
        const uint32_t entry = mesh->m_CornerList[k];
        if (entry >= cornerSlots)
            continue;
        const uint32_t f = entry / 3;
        const int c = int(entry % 3);
        const uint32_t color = LitColor(BaseCornerColor(instance, f, c), light, secondTexture, instance->m_Alpha);
        instance->m_CornerColors[size_t(f) * CORNER_COLOR_STRIDE + size_t(c)] = color;
        if (f == face && c == corner)
            result = color;
    }
    return result;
}

uint32_t CMeshRenderer::LightUngroupedCorner(CMeshInstance* instance, uint32_t face, int corner, bool secondTexture)
{
    CMesh* mesh = instance->m_Mesh;
    CollectLights(instance, secondTexture);
    CRigidVertexFetchInterface rigid(instance);
    const CVertexFetchInterface& fetch = instance->m_VertexFetch ? *instance->m_VertexFetch : rigid;
    const TMeshTriangle& tri = mesh->m_Faces[face];
    TVector3 q[3];
    for (int c = 0; c < 3; ++c)
        fetch.GetPosition(tri.v[c], q[c]);
    TVector3 n = Cross(q[2] - q[0], q[1] - q[0]);
    n.Normalize();
    const TVector3& p = q[corner];
    if (!instance->m_IntervalFollowsSize)
        m_LightSet->Apply(instance->GetWorldTransform().LocalToWorld(p + n * LIGHTING_LIFT), true, LIGHT_RAY_MASK);
    const TVector3 light = m_LightSet->SumContributions(n, p);
    const uint32_t color = LitColor(BaseCornerColor(instance, face, corner), light, secondTexture, instance->m_Alpha);
    instance->m_CornerColors[size_t(face) * CORNER_COLOR_STRIDE + size_t(corner)] = color;
    return color;
}

void CMeshRenderer::DrawDecal(CMeshDecal* decal)
{
    CMeshInstance* instance = decal ? decal->m_Instance : nullptr;
    if (!instance || !instance->m_Mesh)
        return;
    CMesh* mesh = instance->m_Mesh;
    TMatrix4 world;
    instance->GetWorldTransform().ToMatrix4(world);
    SetObjectTransform(world);
    EmptyBatch();
    CRigidVertexFetchInterface rigid(instance);
    const CVertexFetchInterface& fetch = instance->m_VertexFetch ? *instance->m_VertexFetch : rigid;
    const bool plainMove = instance->IsTranslationOnly() && instance->GetWorldScale() == 1.0f;
    const float objectHeightFactor = HeightFactorAt(instance->GetWorldTransform().m_Position);
    const uint32_t alpha = uint32_t(std::clamp(decal->GetFadeAlpha(), 0, 255));
    for (const TDecalStrip& strip : decal->m_Strips) {
        if (!ValidFace(mesh, strip.m_Face))
            continue;
        const TMeshTriangle& tri = mesh->m_Faces[size_t(strip.m_Face)];
        TVector3 q[3];
        for (int c = 0; c < 3; ++c)
            fetch.GetPosition(tri.v[c], q[c]);
        const float h =
            plainMove ? HeightFactorAt(q[0] + instance->GetWorldTransform().m_Position) : objectHeightFactor;
        const int32_t first = std::max(strip.m_First, 0);
        const int32_t end = std::min<int32_t>(strip.m_End, int32_t(decal->m_Points.size()));
        int32_t fan[3] = {-1, -1, -1};
        for (int32_t i = first; i < end; ++i) {
            const TDecalPoint& point = decal->m_Points[size_t(i)];
            const TVector3 p = q[0] + (q[1] - q[0]) * point.s + (q[2] - q[0]) * point.t;
            const TVector3 view = TransformByMatrix4(p, m_ObjectToView);
            const int32_t vi = AddViewVertex(view, FogSpecular(view, h));
            const int32_t si = AddScreenVertex();
            TViewVertex& vv = m_ViewVertices[size_t(vi)];
            vv.m_ScreenIndex = si;
            TScreenVertex& s = m_Batch[size_t(si)];
            s.x = vv.sx, s.y = vv.sy, s.z = vv.sz, s.rhw = vv.rhw;
            s.specular = vv.m_Specular;
            s.u = point.u, s.v = point.v;
            if (decal->m_Blend == 1.0f) {
                s.diffuse = point.m_Color;
            } else {
                uint32_t k = instance->GetFaceColorAt(strip.m_Face, point.s, point.t, false, true);
                k = (k & 0x00FFFFFFu) | (alpha << 24);
                uint32_t out = 0;
                for (int shift = 0; shift <= 24; shift += 8) {
                    const float pc = float((point.m_Color >> shift) & 0xFF);
                    float kc = float(int32_t(float((k >> shift) & 0xFF) * (pc / 256.0f)));
                    if (decal->m_Blend != 0.0f)
                        kc = kc + float(int32_t((pc - kc) * decal->m_Blend));
                    out |= uint32_t(ClampChannel(kc)) << shift;
                }
                s.diffuse = out;
            }
            if (i == first)
                fan[0] = vi;
            else if (i == first + 1)
                fan[2] = vi;
            else {
                fan[1] = fan[2];
                fan[2] = vi;
                EmitTriangle(fan);
            }
        }
    }
    if (!m_Rasterizer)
        return;
    m_Rasterizer->EnableZWrite(false);
    for (int32_t i = 0; i < m_BatchCount; ++i) {
        m_Batch[size_t(i)].z -= DECAL_DEPTH_BIAS;
        m_Batch[size_t(i)].rhw += DECAL_DEPTH_BIAS;
    }
    RequestTextureSize(decal->m_Texture, decal->m_Coverage, m_InvFar);
    if (m_TriangleCount > 0)
        m_Rasterizer->DrawTriangles(m_Batch.data(), m_BatchCount, m_Indices.data(), m_TriangleCount, decal->m_Texture,
                                    nullptr, m_TextureDetail);
    m_Rasterizer->EnableZWrite(true);
}
