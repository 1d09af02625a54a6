// Mesh instances: creation, levels of detail, frames and animation, node and geometry queries, colours, picking.
#include "scene/MeshInstance.h"

#include "scene/MeshDecal.h"

#include "core/GenericIntersection.h"
#include "core/RayInfo.h"
#include "core/StringUtil.h"
#include "scene/AnimSequence.h"
#include "scene/HalfEdgeMesh.h"
#include "scene/KeyframeController.h"
#include "scene/MaterialGroups.h"
#include "scene/Mesh.h"
#include "scene/MeshDecal.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonNodeInstance.h"
#include "scene/StaticCollisionPrimative.h"
#include "scene/VertexFetchInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Gives each placement of a shared mesh its own frame, alpha, corner colours, slot textures and
// world-space geometry. Init ties an instance to its mesh, builds child instances for the
// sub-meshes and then sorts the level-of-detail children into a list for SelectLod. Animate turns
// sequence time into a frame, an alpha and slot textures. The mesh holds a single current frame
// for all its instances, so picking sets it from m_Frame before testing. Changes to alpha or
// full-bright textures rewrite the corner colours and call InvalidateLighting.
float g_MeshDetail = 1.0f;
std::vector<CMeshInstance*> g_GroupBufferInstances;

constexpr float PATCH_ANGLE_THRESHOLD = 3.14159265358979f / 128.0f;
constexpr float LIFT_DISTANCE = 0.03f;

// Number of detailed levels SelectLod may not use: detail 1.0 gives 0, 0.5 gives 1 and 0 gives 2.
// The cast truncates, so 0.6 still gives 0. The constructor reads it once, so SetMeshDetail by
// itself leaves existing instances as they are.
int32_t DetailDrop() { return int32_t((1.0f - g_MeshDetail) * 2.0f); }

} // namespace

void CMeshInstance::SetMeshDetail(float detail) { g_MeshDetail = std::clamp(detail, 0.0f, 1.0f); }
const std::vector<CMeshInstance*>& CMeshInstance::GetGroupBufferInstances() { return g_GroupBufferInstances; }

CMeshInstance::CMeshInstance() : m_DetailDrop(DetailDrop()) {}

// Takes the instance apart in the order decals, children, bones. Decals that the instance does not
// own are unlinked but stay alive for their real owner.
CMeshInstance::~CMeshInstance()
{
    // Detaching takes the decal out of m_Decals, so walk a copy.
    const std::vector<CMeshDecal*> decals = m_Decals;
    for (CMeshDecal* decal : decals) {
        const bool owned = decal->m_OwnedByInstance;
        decal->Detach();
        if (owned)
            delete decal;
    }
    // Children go before the bones because MakeSubMeshInstances may have hung them from those
    // bones.
    for (auto& [child, node] : m_SubInstances)
        delete child;
    m_SubInstances.clear();
    // A sub-mesh instance may borrow its owner's bones; the flag keeps the same nodes from being
    // deleted twice.
    if (m_OwnsSkeletonNodes)
        for (CSkeletonNodeInstance* bone : m_SkeletonNodes)
            delete bone;
    if (!m_GroupFaceBuffers.empty())
        g_GroupBufferInstances.erase(std::remove(g_GroupBufferInstances.begin(), g_GroupBufferInstances.end(), this),
                                     g_GroupBufferInstances.end());
}

// The order of the steps matters. Skeleton nodes come first because the vertex fetch is chosen by
// whether there are any, and because sub-mesh instances may hang from them. The level list comes
// after the children it is gathered from. mesh must not be null, since it is read at once.
void CMeshInstance::Init(CMesh* mesh, bool makeGroupBuffers, bool intervalFollowsSize, bool periodicRelighting,
                         int32_t firstInterval, int32_t secondInterval, const TMatrix4* placement,
                         bool makeSubMeshInstances, CMeshInstance* owner)
{
    m_Owner = owner;
    m_IntervalFollowsSize = intervalFollowsSize;
    m_PeriodicRelighting = periodicRelighting;
    m_Mesh = mesh;
    if (mesh->m_VertexCount > 0 && mesh->m_FaceCount > 0) {
        m_LightAccumulators.assign(size_t(mesh->m_VertexCount) * 3, 0.0f);
        // The first three entries of a face's stride are its corner colours, copied from the mesh
        // as a starting point; anything beyond them in the stride starts at 0.
        m_CornerColors.assign(size_t(mesh->m_FaceCount) * CORNER_COLOR_STRIDE, 0);
        for (uint32_t f = 0; f < mesh->m_FaceCount; ++f)
            for (int k = 0; k < 3; ++k)
                m_CornerColors[f * CORNER_COLOR_STRIDE + uint32_t(k)] = mesh->m_FaceRecords[f].m_Corners[k].m_Color;
        m_GroupStamps.assign(mesh->m_NormalGroupCount, 0);
        InvalidateLighting();
        if (makeGroupBuffers && mesh->m_MaterialGroups) {
            m_GroupFlags.assign(mesh->m_MaterialGroups->m_GroupCount, 0);
            m_GroupFaceBuffers.resize(mesh->m_MaterialGroups->m_GroupCount);
            for (uint32_t g = 0; g < mesh->m_MaterialGroups->m_GroupCount; ++g)
                m_GroupFaceBuffers[g].assign(mesh->m_MaterialGroups->GetGroupSize(g), 0);
            g_GroupBufferInstances.push_back(this);
        }
    }
    COrientation local;
    if (placement != nullptr)
        local.FromMatrix4(*placement);
    SetLocalTransform(local, true);
    // With an identity transform the mesh's own positions are already world positions, so a root
    // instance borrows the mesh arrays of the current frame instead of copying them.
    // m_OwnsWorldCaches set to false marks them as borrowed: GetWorldBounds then goes back to the
    // mesh, and BuildWorldGeometry later swaps in stores of its own.
    if ((m_WorldClass & XFORM_NOT_IDENTITY) == 0 && mesh->m_HasFaceNormals && owner == nullptr) {
        m_OwnsWorldCaches = false;
        m_WorldPositions = mesh->GetPositions();
        m_WorldFaceNormals = mesh->GetFaceNormals();
    }
    if (periodicRelighting) {
        // A negative interval stands for no limit and becomes the largest int32. Intervals of 10
        // and -1 therefore give a span of 2147483647 - 10 = 2147483637.
        m_ShortestInterval = firstInterval < 0 ? std::numeric_limits<int32_t>::max() : firstInterval;
        m_LongestInterval = secondInterval < 0 ? std::numeric_limits<int32_t>::max() : secondInterval;
        m_RelightInterval = m_ShortestInterval;
    } else {
        m_ShortestInterval = m_LongestInterval = m_RelightInterval = std::numeric_limits<int32_t>::max();
    }
    m_IntervalSpan = int32_t(int64_t(m_LongestInterval) - int64_t(m_ShortestInterval));
    m_Alpha = 1.0f;
    if (mesh->m_Patches) {
        m_PatchInstance = std::make_unique<CPatchInstance>();
        m_PatchInstance->Init(mesh->m_Patches.get(), this, PATCH_ANGLE_THRESHOLD, true);
    }
    // With a skeleton, keyframe controllers are matched to bones by name. Without one, the first
    // controller drives the whole instance, and Animate reads its scalar as the alpha.
    if (mesh->m_Skeleton)
        CreateSkeletonNodes();
    else if (mesh->m_Keyframes && mesh->m_Keyframes->GetCount() > 0)
        m_Anim.m_Controller = mesh->m_Keyframes->m_Controllers[0].get();
    if (!m_SkeletonNodes.empty())
        m_VertexFetch = std::make_unique<CBlendedVertexFetchInterface>(this);
    else
        m_VertexFetch = std::make_unique<CRigidVertexFetchInterface>(this);
    // Children get group buffers only when this instance ended up with group flags itself, so a
    // mesh without material groups passes none down.
    if (makeSubMeshInstances)
        MakeSubMeshInstances(!m_GroupFlags.empty(), firstInterval, secondInterval);
    BuildLodList();
    const int32_t sequences = mesh->FindNodeIndex(MESH_NODE_SEQUENCES);
    if (sequences >= 0) {
        m_SequenceList = mesh->GetSequenceList();
        // A sequence named idle is started right away, so a new instance has an animation before
        // anyone picks one.
        if (m_SequenceList != nullptr)
            if (const CAnimSequence* idle = m_SequenceList->FindByName("idle"))
                SetAnimation(idle, 0.0f, 0.0f, true, nullptr);
    }
    mesh->CollectNodesByType(MESH_NODE_TEXTURE_ANIMATION, m_TextureAnimationNodes);
    if (owner == nullptr) {
        m_WorldClass |= XFORM_ASSIGNED;
        InvalidateWorld();
    }
}

void CMeshInstance::MakeSubMeshInstances(bool makeGroupBuffers, int32_t firstInterval, int32_t secondInterval)
{
    for (size_t i = 0; i < m_Mesh->m_SubMeshes.size(); ++i) {
        CMesh* sub = m_Mesh->m_SubMeshes[i].get();
        const uint32_t node = m_Mesh->m_AttachNodes[i];
        if (sub == nullptr || (sub->m_Flags & MESH_FLAG_NO_INSTANCE)) {
            // The null entry keeps m_SubInstances index for index with the mesh's m_SubMeshes and
            // m_AttachNodes. Code that walks the list has to test for null.
            m_SubInstances.emplace_back(nullptr, node);
            continue;
        }
        auto* child = new CMeshInstance();
        // Passing this as owner makes the child a non-root: it never borrows the mesh arrays as
        // world caches in Init, and it can find the owner's bones. Its local transform starts as
        // identity and is given by AddChild below.
        child->Init(sub, makeGroupBuffers, m_IntervalFollowsSize, m_PeriodicRelighting, firstInterval, secondInterval,
                    nullptr, true, this);
        m_SubInstances.emplace_back(child, node);
        CXFormNode* hangFrom = this;
        // The attach node's data string names the bone that carries the sub-mesh. When no bone has
        // that name, the child hangs from the instance itself.
        if (!m_SkeletonNodes.empty() && m_Mesh->m_Skeleton) {
            const int32_t bone = m_Mesh->m_Skeleton->FindBone(m_Mesh->m_Nodes[node].GetDataString());
            if (bone >= 0)
                hangFrom = m_SkeletonNodes[size_t(bone)];
        }
        hangFrom->AddChild(child, m_Mesh->m_Nodes[node].m_Transform);
    }
}

// Fills m_SkeletonNodes either with new nodes or with those of the owner, and records in
// m_OwnsSkeletonNodes who must delete them.
void CMeshInstance::CreateSkeletonNodes()
{
    const CSkeleton* skeleton = m_Mesh->m_Skeleton.get();
    if (skeleton == nullptr)
        return;
    if (m_Mesh->m_Parent != nullptr) {
        const CSkeleton* parentSkeleton = m_Mesh->m_Parent->m_Skeleton.get();
        // A sub-mesh follows its owner's bones only if both skeletons and the owner's node list
        // agree on the bone count, because bones are matched by index alone. Otherwise the list
        // stays as it is, and with an empty list Init picks the rigid vertex fetch.
        if (parentSkeleton != nullptr && parentSkeleton->GetBoneCount() == skeleton->GetBoneCount() &&
            m_Owner != nullptr && m_Owner->m_SkeletonNodes.size() == skeleton->GetBoneCount())
            m_SkeletonNodes = m_Owner->m_SkeletonNodes;
        m_OwnsSkeletonNodes = false;
        return;
    }
    m_OwnsSkeletonNodes = true;
    m_SkeletonNodes.resize(skeleton->GetBoneCount());
    for (uint32_t i = 0; i < skeleton->GetBoneCount(); ++i) {
        const TSkeletonBone& bone = skeleton->m_Bones[i];
        auto* node = new CSkeletonNodeInstance();
        m_SkeletonNodes[i] = node;
        CXFormNode* parent = this;
        if (bone.m_Parent < 0)
            node->m_RootBone = true;
        else
            parent = m_SkeletonNodes[size_t(bone.m_Parent)];
        parent->AddChild(node, bone.m_Rest);
        if (m_Mesh->m_Keyframes)
            node->m_Anim.m_Controller = m_Mesh->m_Keyframes->FindByName(bone.m_Name);
    }
}

CMeshInstance* CMeshInstance::GetRoot()
{
    CMeshInstance* i = this;
    while (i->m_Owner != nullptr)
        i = i->m_Owner;
    return i;
}

// Builds the levels sorted by falling size threshold. The instance itself comes first with the
// largest float, so it fits any size. Children with thresholds 50 and 200 give the list max, 200,
// 50, whatever order they were attached in.
void CMeshInstance::BuildLodList()
{
    m_Levels.assign(1, {this, std::numeric_limits<float>::max()});
    m_LevelCount = 1;
    for (size_t i = 0; i < m_SubInstances.size(); ++i) {
        CMeshInstance* child = m_SubInstances[i].first;
        if (child == nullptr || !(child->m_Mesh->m_Flags & MESH_FLAG_LOD))
            continue;
        float threshold = 1.0f;
        const CMeshNode& node = m_Mesh->m_Nodes[m_SubInstances[i].second];
        // The first four bytes of the attach node's data are the threshold as a float. Missing
        // data, zero, a negative value or NaN leaves the default of 1.
        if (node.m_Data.size() >= 4) {
            float f;
            std::memcpy(&f, node.m_Data.data(), 4);
            if (f > 0.0f)
                threshold = f;
        }
        // The strict comparison puts a new level after those with an equal threshold, so ties keep
        // their attach order.
        auto it = std::find_if(m_Levels.begin(), m_Levels.end(), [&](const auto& e) { return e.second < threshold; });
        m_Levels.insert(it, {child, threshold});
        ++m_LevelCount;
    }
    m_ReferenceLevel = m_Levels.back().first;
}

// Picks the level with the lowest threshold that still covers size, starting from the detail drop.
// With thresholds max, 200 and 50 and no drop, size 120 gives the 200 level and size 30 the 50
// level. With a drop of 1, size 500 also gives the 200 level, as the search never goes back above
// its start.
CMeshInstance* CMeshInstance::SelectLod(float size)
{
    size_t i = size_t(std::clamp(m_DetailDrop, 0, m_LevelCount - 1));
    if (m_Levels.empty())
        return this;
    size_t chosen = i;
    for (size_t k = i + 1; k < m_Levels.size(); ++k)
        if (m_Levels[k].second < m_Levels[chosen].second && size <= m_Levels[k].second)
            chosen = k;
    CMeshInstance* level = m_Levels[chosen].first;
    // The level takes over the frame only if its mesh has that many frames; otherwise it keeps the
    // one it had.
    if (m_Frame >= 0 && uint32_t(m_Frame) < level->m_Mesh->m_FrameCount)
        level->m_Frame = m_Frame;
    m_CurrentLevel = level;
    return level;
}

// A level-of-detail child is listed by its owner, so this climbs to the first instance that is not
// such a child and returns the last entry of its list, the one with the lowest threshold.
CMeshInstance* CMeshInstance::GetReferenceLod()
{
    CMeshInstance* i = this;
    while ((i->m_Mesh->m_Flags & MESH_FLAG_LOD) && i->m_Owner != nullptr)
        i = i->m_Owner;
    return i->m_ReferenceLevel;
}

// Clamps to the frames the mesh has: in a mesh of 10 frames, 12 becomes 9 and -3 becomes 0.
// Without a mesh there is one frame, 0.
void CMeshInstance::SetFrame(int32_t frame)
{
    const int32_t last = int32_t(m_Mesh != nullptr ? m_Mesh->m_FrameCount : 1) - 1;
    m_Frame = frame < 0 ? 0 : std::min(frame, last);
}

void CMeshInstance::SetRelightInterval(int32_t frames, bool recurse)
{
    m_RelightInterval = frames;
    if (recurse)
        for (auto& [child, node] : m_SubInstances)
            if (child != nullptr)
                child->SetRelightInterval(frames, true);
}

void CMeshInstance::AdvanceTime(float seconds) { CXFormNode::AdvanceTime(seconds); }

void CMeshInstance::Animate()
{
    const CAnimSequence* seq = m_Anim.m_Sequence;
    if (m_Anim.m_Controller != nullptr) {
        float t = 0.0f;
        if (ControllerTime(seq, m_Anim.m_Time, t)) {
            // SetAlpha rewrites the corner colours and invalidates the lighting, so an equal alpha
            // is passed over.
            const float alpha = m_Anim.m_Controller->EvaluateScalar(t);
            if (alpha != m_Alpha)
                SetAlpha(alpha, false);
        }
    }
    if (seq != nullptr) {
        if (const CAnimSequence* track = seq->FindTrack(ANIM_KIND_VERTEX_FRAMES, 0)) {
            const float mapped = track->MapTime(m_Anim.m_Time);
            // Time becomes a frame offset as a share of the track's length: 0.5 s into a 1 s track
            // of 20 frames gives 10, and a start frame of 100 makes that frame 110. A result that
            // is not finite counts as 0, since converting it to an integer is undefined. SetFrame
            // then limits it to the mesh.
            const float f = mapped * track->m_InverseDuration * float(track->m_Length);
            // A long track from a file can put f past int32: clamp before converting and adding the start.
            const int64_t at = std::isfinite(f) ? int64_t(std::clamp(f, -2.0e9f, 2.0e9f)) : 0;
            SetFrame(int32_t(std::clamp<int64_t>(at + track->m_StartFrame, INT32_MIN, INT32_MAX)));
        }
        for (int n = 0;; ++n) {
            const CAnimSequence* track = seq->FindTrack(ANIM_KIND_TEXTURE, n);
            if (track == nullptr)
                break;
            for (int32_t nodeIndex : m_TextureAnimationNodes) {
                const CMeshNode& node = m_Mesh->m_Nodes[size_t(nodeIndex)];
                // The node data holds a name of up to 64 bytes, a frame count at byte 64, the slot
                // at 68 and texture indices from 76. strnlen stops at 64 because a full-length
                // name has no terminator, and the track name is cut to the same length so that
                // long names still match.
                const std::string name(reinterpret_cast<const char*>(node.m_Data.data()),
                                       strnlen(reinterpret_cast<const char*>(node.m_Data.data()), 64));
                if (!EqualsNoCase(name, track->m_Name.substr(0, 64)))
                    continue;
                uint32_t frames = 0, baseSlot = 0;
                std::memcpy(&frames, node.m_Data.data() + 64, 4);
                std::memcpy(&baseSlot, node.m_Data.data() + 68, 4);
                // An empty track or node has no frame to show.
                const int64_t cap = std::min<int64_t>(track->m_Length, frames) - 1;
                if (cap < 0)
                    break;
                const float f = track->MapTime(m_Anim.m_Time) * track->m_InverseDuration * float(track->m_Length);
                int64_t index = (std::isfinite(f) ? int64_t(f) : 0) + track->m_StartFrame;
                // Clamped to the shorter of track and node, so the read stays within the node's
                // index list: a track length of 8 with 5 node frames gives a cap of 4, and index 6
                // shows entry 4.
                index = std::clamp<int64_t>(index, 0, cap);
                uint32_t textureIndex = 0;
                std::memcpy(&textureIndex, node.m_Data.data() + 76 + size_t(index) * 4, 4);
                CMesh* root = m_Mesh->m_Root;
                // The stored number indexes the root mesh's textures, which sub-meshes share; one
                // past the end clears the slot's texture.
                CTexture* texture = textureIndex < root->m_Textures.size() ? root->m_Textures[textureIndex] : nullptr;
                SetSlotTexture(baseSlot, texture);
                break;
            }
        }
    }
    CXFormNode::Animate();
}

// Built on the first call from the positions of the mesh's current frame, then kept. Later frame
// changes do not rebuild it.
CHalfEdgeMesh* CMeshInstance::BuildHalfEdgeMesh()
{
    if (!m_HalfEdgeMesh) {
        std::vector<uint32_t> triangles;
        triangles.reserve(size_t(m_Mesh->m_FaceCount) * 3);
        for (const auto& f : m_Mesh->m_Faces)
            triangles.insert(triangles.end(), {f.v[0], f.v[1], f.v[2]});
        m_HalfEdgeMesh = std::make_unique<CHalfEdgeMesh>();
        m_HalfEdgeMesh->Build(m_Mesh->GetPositions(), m_Mesh->m_VertexCount, triangles.data(), m_Mesh->m_FaceCount);
    }
    return m_HalfEdgeMesh.get();
}

// A node index out of range gives the instance's own world transform. A negative m_Frame is read
// as frame 0.
void CMeshInstance::GetNodeTransform(uint32_t node, COrientation& out)
{
    UpdateWorldTransform();
    if (node >= m_Mesh->m_Nodes.size()) {
        out = m_World;
        return;
    }
    m_World.Compose(out, m_Mesh->GetNodeFrame(node, uint32_t(std::max(m_Frame, 0))));
}

void CMeshInstance::GetNodePosition(uint32_t node, TVector3& out)
{
    UpdateWorldTransform();
    if (node >= m_Mesh->m_Nodes.size()) {
        out = m_World.m_Position;
        return;
    }
    out = m_World.LocalToWorld(m_Mesh->GetNodeTransformPosition(node, uint32_t(std::max(m_Frame, 0))));
}

// Moves the vertex 0.03 along its normal. The offset is applied after the normal is in world
// space. Positions come from the mesh's current frame, so the wanted frame must be set on the mesh
// beforehand.
void CMeshInstance::GetLiftedVertex(uint32_t vertex, TVector3& out)
{
    if (vertex >= m_Mesh->m_VertexCount) {
        out = TVector3();
        return;
    }
    UpdateWorldTransform();
    const TVector3& p = m_Mesh->GetPositions()[vertex];
    const TVector3& n = m_Mesh->GetVertexNormal(vertex);
    if (m_WorldClass & XFORM_NOT_IDENTITY)
        out = m_World.LocalToWorld(p) + m_World.LocalToWorldDir(n) * LIFT_DISTANCE;
    else
        out = p + n * LIFT_DISTANCE;
}

// Replaces borrowed or older world arrays with transformed copies of the mesh's current frame.
// Positions must be done first, because the normals of a scaled instance are computed from them.
void CMeshInstance::BuildWorldGeometry()
{
    UpdateWorldTransform();
    m_OwnsWorldCaches = true;
    const uint32_t v = m_Mesh->m_VertexCount;
    const TVector3* positions = m_Mesh->GetPositions();
    m_WorldPositionStore.resize(v);
    for (uint32_t i = 0; i < v; ++i)
        m_WorldPositionStore[i] = m_World.LocalToWorld(positions[i]);
    m_WorldPositions = m_WorldPositionStore.data();
    // Cleared before the test so that a mesh without face normals leaves a null pointer rather
    // than normals from an earlier build.
    m_WorldFaceNormalStore.clear();
    m_WorldFaceNormals = nullptr;
    if (const TVector3* normals = m_Mesh->GetFaceNormals()) {
        m_WorldFaceNormalStore.resize(m_Mesh->m_FaceCount);
        for (uint32_t f = 0; f < m_Mesh->m_FaceCount; ++f) {
            if (!(m_WorldClass & XFORM_SCALED)) {
                m_WorldFaceNormalStore[f] = m_World.LocalToWorldDir(normals[f]);
            } else {
                const auto& t = m_Mesh->m_Faces[f];
                const TVector3 &p0 = m_WorldPositionStore[t.v[0]], &p1 = m_WorldPositionStore[t.v[1]],
                               &p2 = m_WorldPositionStore[t.v[2]];
                // Uneven scaling tilts a transformed normal off its face, so a scaled instance
                // computes it anew from the world corners. The operand order fixes the side:
                // corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,-1).
                TVector3 n = Cross(p2 - p0, p1 - p0);
                n.Normalize();
                m_WorldFaceNormalStore[f] = n;
            }
            if (m_WorldClass & XFORM_MIRRORED)
                m_WorldFaceNormalStore[f] = -m_WorldFaceNormalStore[f];
        }
        m_WorldFaceNormals = m_WorldFaceNormalStore.data();
    }
}

// A rough box that needs no walk over the vertices. It is centred on the instance's world
// position, not on the middle of its geometry.
TBox CMeshInstance::GetWorldSphereBox()
{
    UpdateWorldTransform();
    TBox box;
    box.FromCenterRadius(m_World.m_Position, m_Mesh->m_Radius * m_WorldScale);
    return box;
}

// Covers this instance's triangles and patches but not its children. Without a mesh the result is
// a default box.
TBox CMeshInstance::GetWorldBounds()
{
    if (m_Mesh == nullptr)
        return TBox();
    UpdateWorldTransform();
    TBox box;
    if (m_Mesh->m_FaceCount > 0 && m_Mesh->m_VertexCount > 0) {
        if (m_OwnsWorldCaches && m_WorldPositions != nullptr) {
            box = TBox(m_WorldPositions[0], m_WorldPositions[0]);
            for (uint32_t i = 1; i < m_Mesh->m_VertexCount; ++i)
                box.AddPoint(m_WorldPositions[i]);
        } else {
            // Borrowed positions may belong to another frame, since instances share the mesh's
            // current one, so it is set again before the vertices are transformed one by one.
            m_Mesh->SetFrame(uint32_t(std::max(m_Frame, 0)));
            const TVector3* p = m_Mesh->GetPositions();
            const TVector3 first = m_World.LocalToWorld(p[0]);
            // Starting from the first vertex keeps the result free of whatever a default box
            // holds.
            box = TBox(first, first);
            for (uint32_t i = 1; i < m_Mesh->m_VertexCount; ++i)
                box.AddPoint(m_World.LocalToWorld(p[i]));
        }
        if (m_PatchInstance)
            box.Merge(m_PatchInstance->GetWorldBounds());
    } else if (m_PatchInstance) {
        box = m_PatchInstance->GetWorldBounds();
    }
    return box;
}

void CMeshInstance::ResetNormalCache(bool recurse)
{
    std::fill(m_GroupStamps.begin(), m_GroupStamps.end(), 0u);
    InvalidateLighting();
    if (recurse)
        for (auto& [child, node] : m_SubInstances)
            if (child != nullptr)
                child->ResetNormalCache(true);
}

void CMeshInstance::ResetFaceNormalCache(uint32_t face)
{
    if (face >= m_Mesh->m_FaceCount)
        return;
    InvalidateLighting();
    // A normal group is shared by the corners around a vertex, so clearing these stamps also
    // affects neighbouring faces in the same groups. Corners with a group of -1 have no stamp.
    for (const auto& c : m_Mesh->m_FaceRecords[face].m_Corners)
        if (c.m_NormalGroup >= 0 && size_t(c.m_NormalGroup) < m_GroupStamps.size())
            m_GroupStamps[size_t(c.m_NormalGroup)] = 0;
}

// Blends the three corner colours at (s, t) and optionally multiplies in the texture. Patch faces,
// bad indices and instances without corner colours give opaque white.
uint32_t CMeshInstance::GetFaceColorAt(int32_t face, float s, float t, bool sampleTexture, bool meshFace)
{
    if (!meshFace || face < 0 || uint32_t(face) >= m_Mesh->m_FaceCount || m_CornerColors.empty())
        return 0xFFFFFFFFu;
    const uint32_t* c = &m_CornerColors[size_t(face) * CORNER_COLOR_STRIDE];
    // Two blends along the edges to corner 1, then one between them, work out as x0*(1-s-t) + x1*s
    // + x2*t. With corners 0, 200 and 100 and s = t = 0.25, a is 50, b is 125, tp is 1/3 and the
    // result is 75. At s = 1 the division would be by zero, and tp = 0 gives corner 1.
    const float tp = s == 1.0f ? 0.0f : t / (1.0f - s);
    uint32_t color = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float x0 = float((c[0] >> shift) & 0xFF), x1 = float((c[1] >> shift) & 0xFF),
                    x2 = float((c[2] >> shift) & 0xFF);
        const float a = x0 + (x1 - x0) * s, b = x2 + (x1 - x2) * s;
        color |= uint32_t(std::clamp(int(a + (b - a) * tp), 0, 255)) << shift;
    }
    const int32_t slot = m_Mesh->m_FaceRecords[size_t(face)].m_Slot;
    const auto& services = CMesh::GetTextureServices();
    if (sampleTexture && slot >= 0 && services.m_TexelColor) {
        if (CTexture* texture = GetSlotTexture(uint32_t(slot))) {
            const TMeshUV uv = m_Mesh->GetFaceTexCoord(uint32_t(face), s, t);
            const uint32_t texel = services.m_TexelColor(texture, uv.u, uv.v);
            uint32_t out = 0;
            // Dividing by 256 loses a little: white times white gives 255 * 255 / 256 = 254 per
            // channel, alpha included.
            for (int shift = 0; shift < 32; shift += 8)
                out |= std::min<uint32_t>(((color >> shift) & 0xFF) * ((texel >> shift) & 0xFF) / 256, 255) << shift;
            color = out;
        }
    }
    return color;
}

void CMeshInstance::SetAlpha(float alpha, bool recurse)
{
    // NaN passes through clamp unchanged, and converting it to an integer below would be
    // undefined, so it becomes 0.
    const float k = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    // m_Alpha is shared out over the sub-steps, while the corner colours take the full value: 0.6
    // with 2 sub-steps stores 0.2. Children receive the undivided alpha and divide by their own
    // count.
    m_Alpha = m_SubSteps > 0 ? k / float(m_SubSteps + 1) : k;
    const uint32_t bits = uint32_t(k * 255.0f) << 24;
    InvalidateLighting();
    for (size_t f = 0; f * CORNER_COLOR_STRIDE < m_CornerColors.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            uint32_t& color = m_CornerColors[f * CORNER_COLOR_STRIDE + size_t(c)];
            color = (color & 0x00FFFFFFu) | bits;
        }
    if (recurse)
        for (auto& [child, node] : m_SubInstances)
            if (child != nullptr)
                child->SetAlpha(alpha, true);
}

void CMeshInstance::SetSubSteps(int32_t n, bool recurse)
{
    // A count of 0 or less would divide by zero; the alpha is then left as it is.
    if (n > 0)
        m_Alpha = std::clamp(float(m_SubSteps) * m_Alpha / float(n), 0.0f, 1.0f);
    ResetNormalCache(true);
    m_SubSteps = n;
    if (recurse)
        for (auto& [child, node] : m_SubInstances)
            if (child != nullptr)
                child->SetSubSteps(n, true);
}

// Once there are overrides the mesh is no longer asked, so a null override means no texture rather
// than the mesh's own.
CTexture* CMeshInstance::GetSlotTexture(uint32_t slot)
{
    if (m_HasSlotOverrides)
        return slot < m_SlotTextureOverrides.size() ? m_SlotTextureOverrides[slot] : nullptr;
    return m_Mesh->GetTexture(slot);
}

void CMeshInstance::SetSlotTexture(uint32_t slot, CTexture* texture)
{
    CMesh* root = m_Mesh->m_Root;
    if (!m_HasSlotOverrides) {
        m_HasSlotOverrides = true;
        // The first change copies all the root's slots, so the other slots keep their textures.
        // From then on, textures set on the mesh do not reach this instance.
        m_SlotTextureOverrides.resize(root->m_SlotCount);
        for (uint32_t i = 0; i < root->m_SlotCount; ++i)
            m_SlotTextureOverrides[i] = root->GetTexture(i);
    }
    if (slot >= m_SlotTextureOverrides.size())
        return;
    CTexture* old = m_SlotTextureOverrides[slot];
    m_SlotTextureOverrides[slot] = texture;
    const bool wasBright = (CMesh::TextureFlags(old) & MESH_TEXTURE_FULL_BRIGHT) != 0;
    const bool isBright = (CMesh::TextureFlags(texture) & MESH_TEXTURE_FULL_BRIGHT) != 0;
    // Corner colours depend on the texture only through its full-bright flag, so a swap between
    // two textures of the same kind stops here.
    if (wasBright == isBright || m_CornerColors.empty())
        return;
    InvalidateLighting();
    std::vector<uint32_t> faces;
    m_Mesh->CollectSlotFaces(int32_t(slot), faces);
    for (uint32_t f : faces) {
        for (int c = 0; c < 3; ++c) {
            uint32_t& color = m_CornerColors[size_t(f) * CORNER_COLOR_STRIDE + size_t(c)];
            // Full-bright faces become opaque white. On the way back, override colours are
            // restored directly if there are any; otherwise the face's normal groups are reset
            // below.
            if (isBright)
                color = 0xFFFFFFFFu;
            else if (!m_ColorOverride.empty())
                color = m_ColorOverride[size_t(f) * 3 + size_t(c)];
        }
        if (!isBright && m_ColorOverride.empty())
            ResetFaceNormalCache(f);
    }
}

// Tests this instance and then its children, and reports the instance and face that were hit. A
// ray keeps the nearest hit by t.
bool CMeshInstance::IntersectRay(GenericIntersection& query, CMeshInstance*& outInstance, int32_t& outFace)
{
    outInstance = nullptr;
    outFace = -1;
    UpdateWorldTransform();
    m_Mesh->SetFrame(uint32_t(std::max(m_Frame, 0)));
    const bool skipTransparent = (query.m_Flags & INTERSECT_ALPHA_TEST) == 0;
    auto* ray = dynamic_cast<RayInfo*>(&query);
    bool found = false;
    int32_t face = -1;
    if (m_WorldClass & XFORM_NOT_IDENTITY) {
        // Only a segment can be taken into the mesh's space; other queries in world space would meet the mesh
        // where it is not, so a moved instance answers them with no hit of its own.
        if (ray != nullptr) {
            // The ray is moved into mesh space, which avoids transforming all the vertices. Its t
            // is compared directly with the world query's, which relies on t being a fraction of
            // the segment, as that stays the same when both ends are mapped. Point and normal do
            // change and are mapped back.
            RayInfo local(*ray);
            local.m_Start = m_World.WorldToLocal(ray->m_Start);
            local.m_End = m_World.WorldToLocal(ray->m_End);
            if (m_Mesh->IntersectRay(local, skipTransparent, face) && face >= 0 && local.m_Hit.t < query.m_Hit.t) {
                query.m_Hit.t = local.m_Hit.t;
                query.m_Hit.u = local.m_Hit.u;
                query.m_Hit.v = local.m_Hit.v;
                query.m_Hit.point = m_World.LocalToWorld(local.m_Hit.point);
                query.m_Hit.normal = m_World.LocalToWorldDir(local.m_Hit.normal);
                found = true;
            }
        }
    } else if (m_Mesh->IntersectRay(query, skipTransparent, face) && face >= 0) {
        found = true;
    }
    if (found) {
        outInstance = this;
        outFace = face;
    }
    for (auto& [child, node] : m_SubInstances) {
        if (child == nullptr || (child->m_Mesh->m_Flags & MESH_FLAG_LOD))
            continue;
        CMeshInstance* hitInstance = nullptr;
        int32_t hitFace = -1;
        if (ray != nullptr) {
            // The child gets a ray with an empty hit record, so its answer can be compared as a
            // whole: a child hit at t = 0.3 replaces one at 0.4, and a farther one leaves the
            // query untouched.
            RayInfo fresh(ray->m_Start, ray->m_End);
            fresh.m_Flags = ray->m_Flags;
            if (child->IntersectRay(fresh, hitInstance, hitFace) && hitInstance != nullptr &&
                fresh.m_Hit.t < query.m_Hit.t) {
                query.m_Hit = fresh.m_Hit;
                outInstance = hitInstance;
                outFace = hitFace;
                found = true;
            }
        } else if (child->IntersectRay(query, hitInstance, hitFace) && hitInstance != nullptr) {
            outInstance = hitInstance;
            outFace = hitFace;
            found = true;
        }
    }
    return found;
}

// Looks at the middle and then halves the index towards the front: 10 colliders are tried at 5, 2,
// 1 and 0. Not every entry is visited, so this relies on polygon colliders standing before patch
// colliders, which puts one at index 0 if there are any.
CStaticCollisionPrimative* CMeshInstance::FindPolygonCollider() const
{
    const size_t n = m_Colliders.size();
    if (n == 0)
        return nullptr;
    for (size_t i = n / 2;; i /= 2) {
        if (m_Colliders[i] != nullptr && !m_Colliders[i]->IsPatchCollider())
            return m_Colliders[i];
        if (i == 0)
            break;
    }
    return nullptr;
}

// Binary search that needs the patch colliders at the end of the list, in order of their groups'
// face ranges. A face outside those ranges gives null.
CStaticCollisionPrimative* CMeshInstance::FindPatchColliderForFace(uint32_t face) const
{
    if (m_Mesh == nullptr || !m_Mesh->m_Patches)
        return nullptr;
    const auto& groups = m_Mesh->m_Patches->m_Groups;
    size_t lo = 0, hi = m_Colliders.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const CStaticCollisionPrimative* c = m_Colliders[mid];
        if (c == nullptr || !c->IsPatchCollider() || c->m_PatchGroup >= groups.size() ||
            groups[c->m_PatchGroup].m_EndFace <= face) {
            // Null and polygon entries count as lying before the target. With a polygon collider
            // followed by groups for faces 0-9 and 10-19, face 12 first meets the group ending at
            // 10, moves right and finds the last one. m_EndFace is exclusive.
            lo = mid + 1;
        } else if (groups[c->m_PatchGroup].m_FirstFace > face) {
            hi = mid;
        } else {
            return m_Colliders[mid];
        }
    }
    return nullptr;
}
