// Patch levels from the camera, crack-free edge steps and the tessellation into parameter points and triangles.
#include "scene/PatchInstance.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/PatchMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Chooses a detail level per patch from the camera, turns levels into step counts for the four
// edges, and builds parameter points and triangles from those steps. UpdateLOD writes the levels,
// then ComputeEdgeSteps reads each patch's level and its neighbours' to set the steps, so all
// levels must be final before it starts. Tessellate derives everything from the steps: without
// buffers it only stores the counts, with buffers it also writes the geometry. The remaining
// methods answer questions about transparency and world bounds from the mesh and the instance's
// transform.
constexpr float PI_F = 3.14159265358979f;

// An exponent of 3 gives 8 steps. Negative ones can arrive when an edge offset is subtracted, and
// give one step, so the step counts can be used as divisors.
int ClampSteps(int exponent)
{
    if (exponent <= 0)
        return 1;
    if (exponent >= 4)
        return PATCH_MAX_EDGE_STEPS;
    return 1 << exponent;
}

// The larger of the two bends counts; a value of 128 becomes half of pi.
float BendAngle(const TPatch& p) { return float(std::max(p.m_Bend[0], p.m_Bend[1])) * PI_F / 256.0f; }

// Approximate distance between opposite corner control points, in mesh space; callers multiply by
// the world scale.
float PatchSize(const CPatchMesh& mesh, uint32_t i)
{
    return ApproxLength(mesh.GetControlPoint(i, 0, 0).m_Position - mesh.GetControlPoint(i, 3, 3).m_Position);
}

// Writers of the tessellation output at the caller's strides.
struct TOut
{
    uint8_t* indices;
    // Distance between triangles, not single indices, so it must be at least 6 bytes.
    size_t indexStride;
    uint8_t* vertices;
    size_t vertexStride;
    // Both the count and the write position of the next triangle.
    int triangles = 0;
    void Vertex(int index, float u, float v) const
    {
        const float uv[2] = {u, v};
        // Only the first two floats of a vertex are written; other bytes within the stride are
        // left alone.
        std::memcpy(vertices + size_t(index) * vertexStride, uv, sizeof uv);
    }
    void Triangle(int a, int b, int c)
    {
        const uint16_t t[3] = {uint16_t(a), uint16_t(b), uint16_t(c)};
        std::memcpy(indices + size_t(triangles++) * indexStride, t, sizeof t);
    }
};

// One side of a band: point indices and their parameter along the band.
struct TSide
{
    // Parallel to param; the two must have equal length.
    std::vector<int> index;
    std::vector<float> param;
    size_t at = 0;
    bool AtEnd() const { return at + 1 >= index.size(); }
    // Infinity makes a finished side lose the distance comparison.
    float Next() const { return AtEnd() ? std::numeric_limits<float>::infinity() : param[at + 1]; }
};

// edgeFirst: the edge side advances when its next point is strictly nearer (bands of edges 0 and 1); otherwise
// the interior side does (bands of edges 2 and 3). edgeWinding: triangles start with the edge point.
void Band(TOut& out, TSide edge, TSide inner, bool edgeFirst, bool edgeWinding)
{
    // Each round emits one triangle and advances one side, so an edge of s steps and an inner line
    // of n points give s + n - 1 triangles.
    while (!edge.AtEnd() || !inner.AtEnd()) {
        const float e = edge.param[edge.at], i = inner.param[inner.at];
        // The two forms differ only on ties. With both sides at 0.25 and both next points at 0.5,
        // the interior advances when edgeFirst is set, the edge otherwise.
        bool advanceEdge;
        if (edgeFirst)
            advanceEdge = std::fabs(edge.Next() - i) < std::fabs(inner.Next() - e);
        else
            advanceEdge = !(std::fabs(inner.Next() - e) < std::fabs(edge.Next() - i));
        if (edge.AtEnd())
            advanceEdge = false;
        if (inner.AtEnd())
            advanceEdge = true;
        const int ep = edge.index[edge.at], ip = inner.index[inner.at];
        const int next = advanceEdge ? edge.index[edge.at + 1] : inner.index[inner.at + 1];
        // The interior lies on opposite sides of facing edges while both are walked in the same
        // direction. Swapping the first two points keeps the triangles counter-clockwise in (u,
        // v).
        if (edgeWinding)
            out.Triangle(ep, ip, next);
        else
            out.Triangle(ip, ep, next);
        (advanceEdge ? edge.at : inner.at)++;
    }
}

} // namespace

// Both pointers are borrowed, and the mesh must not be null.
void CPatchInstance::Init(const CPatchMesh* mesh, CMeshInstance* instance, float angleThreshold, bool makeCopies)
{
    m_Mesh = mesh;
    m_Instance = instance;
    m_AngleThreshold = angleThreshold;
    m_Records.assign(mesh->GetPatchCount(), TPatchRecord());
    for (auto& r : m_Records)
        r.m_Level = 3;
    ComputeEdgeSteps();
    if (makeCopies) {
        // Copied after ComputeEdgeSteps, so the copies already hold valid steps and counts.
        m_RecordCopies = m_Records;
        m_CacheSlots.assign(m_Records.size(), 0xFFFF);
    }
}

void CPatchInstance::UpdateLOD(const CCamera& camera)
{
    if (m_Mesh == nullptr || m_Instance == nullptr)
        return;
    const COrientation& world = m_Instance->GetWorldTransform();
    const float d = ApproxLength(world.m_Position - camera.m_Frame.m_Position);
    const float r = m_Instance->m_Mesh ? m_Instance->m_Mesh->m_Radius : 0.0f;
    const float k = camera.m_TanHalf;
    const float scale = m_Instance->GetWorldScale();
    // From three radii away one distance factor serves every patch; closer in, each patch gets its
    // own.
    if (d >= 3.0f * r) {
        const float f = 1.0f / ((d - r) * k);
        // Small changes are skipped. With r = 100 and k = 1, going from d = 300 to 320 moves r * f
        // from 0.5 to 0.45 and returns; going to 400 gives 0.33 and recomputes.
        if (std::fabs(r * f - m_LastObjectFactor) <= 0.1f)
            return;
        DebugPrintf("Patch Updating Object-Level LOD: CamFOV = %f\n", double(camera.m_FieldOfView));
        DebugPrintf("Patch Updating Mesh-Level LOD\n");
        m_LastObjectFactor = r * f;
        for (uint32_t i = 0; i < m_Records.size(); ++i) {
            int level = 3;
            float h = f * scale * BendAngle(m_Mesh->m_Patches[i]) * PatchSize(*m_Mesh, i);
            // Each added level halves the estimate: 0.35 becomes 0.175, then 0.0875, so two levels
            // are added unless the maximum stops it. Far patches do not go below level 3.
            while (h > 0.1f && level < PATCH_MAX_LEVEL) {
                ++level;
                h *= 0.5f;
            }
            m_Records[i].m_Level = uint16_t(level);
        }
    } else {
        const TVector3 cam = camera.m_Frame.m_Position;
        // 1024 is 32 squared: the levels stay until the camera has moved more than 32 units since
        // the last close-range update. The flag forces the first one through.
        if (m_HasCameraPosition && (cam - m_LastCameraPosition).LengthSquared() <= 1024.0f)
            return;
        DebugPrintf("Patch Updating Face-Level LOD: CamFOV = %f\n", double(camera.m_FieldOfView));
        m_LastCameraPosition = cam;
        m_HasCameraPosition = true;
        // Control points are in mesh space, so the camera is brought there once instead of
        // transforming every patch.
        const TVector3 local = world.WorldToLocal(cam);
        for (uint32_t i = 0; i < m_Records.size(); ++i) {
            // The floor of 32 keeps the divisor from reaching zero when the camera sits on the
            // corner point.
            const float e = std::max(32.0f, ApproxLength(m_Mesh->GetControlPoint(i, 0, 0).m_Position - local));
            const float f = 1.0f / (k * e);
            // Unlike the far case this starts at 0, so a flat patch with no bend stays at the
            // lowest level.
            int level = 0;
            float h = scale * BendAngle(m_Mesh->m_Patches[i]) * f * PatchSize(*m_Mesh, i);
            while (h > 0.1f && level < PATCH_MAX_LEVEL) {
                ++level;
                h *= 0.5f;
            }
            m_Records[i].m_Level = uint16_t(level);
        }
    }
    ComputeEdgeSteps();
}

void CPatchInstance::ComputeEdgeSteps()
{
    if (m_Mesh == nullptr)
        return;
    const auto& patches = m_Mesh->m_Patches;
    for (uint32_t i = 0; i < m_Records.size(); ++i) {
        TPatchRecord& rec = m_Records[i];
        const TPatch& p = patches[i];
        const int level = rec.m_Level;
        for (int k = 0; k < 4; ++k) {
            const uint16_t n = p.m_Neighbours[k];
            int exponent;
            if (n == PATCH_NO_NEIGHBOUR || n >= m_Records.size()) {
                // An outer edge has no other side to match and follows the patch's own level; a
                // special border raises it to at least its offset.
                exponent = n == PATCH_SPECIAL_BORDER ? std::max(level, int(p.m_LevelOffsets[k])) : level;
            } else {
                const int ln = m_Records[n].m_Level;
                const int a = p.m_LevelOffsets[k];
                // With no offset on either side, both patches average the same two levels and get
                // equal steps, so no crack opens: 3 and 4 give 3, or 8 steps. With an offset the
                // neighbour's side decides: level 4 less an offset of 1 also gives 3.
                if (a > 0)
                    exponent = std::max(ln, int(patches[n].m_LevelOffsets[p.NeighbourEdge(k)])) - a;
                else
                    exponent = (level + ln) / 2;
            }
            rec.m_Steps[k] = uint8_t(ClampSteps(exponent));
        }
        // Null buffers: only the counts are refreshed, so they stay in line with the new steps.
        Tessellate(rec, nullptr, 0, nullptr, 0);
    }
}

void CPatchInstance::Tessellate(TPatchRecord& rec, void* indices, size_t indexStride, void* vertices,
                                size_t vertexStride) const
{
    const int s0 = rec.m_Steps[0], s1 = rec.m_Steps[1], s2 = rec.m_Steps[2], s3 = rec.m_Steps[3];
    // Interior points per row and column, from the average of opposite edges. Four edges of 4
    // steps give 3 by 3, hence 16 + 9 = 25 vertices and 16 + 18 - 2 = 32 triangles.
    const int nu = (s0 + s2) / 2 - 1, nv = (s1 + s3) / 2 - 1;
    const int sum = s0 + s1 + s2 + s3;
    const bool interior = nu > 0 && nv > 0;
    rec.m_VertexCount = uint16_t(interior ? sum + nu * nv : sum);
    rec.m_TriangleCount = uint16_t(interior ? sum + 2 * nu * nv - 2 : sum - 2);
    // The counts are already stored, so a caller can size its buffers from them before asking for
    // geometry.
    if (indices == nullptr || vertices == nullptr)
        return;
    TOut out{static_cast<uint8_t*>(indices), indexStride, static_cast<uint8_t*>(vertices), vertexStride};
    const int innerCount = interior ? nu * nv : 0;
    // Vertex order is edge 0 with both corners, interior rows, edge 2 with both corners, then the
    // inner points of edges 3 and 1. The writes below must keep it. With 4 steps everywhere the
    // bases are 14, 19 and 22.
    const int base2 = s0 + 1 + innerCount;
    const int base3 = base2 + s2 + 1;
    const int base1 = base3 + s3 - 1;
    auto innerIndex = [&](int i, int j) { return s0 + 1 + (j - 1) * nu + (i - 1); };
    int n = 0;
    for (int i = 0; i < s0; ++i)
        out.Vertex(n++, float(i) / float(s0), 0.0f);
    out.Vertex(n++, 1.0f, 0.0f);
    if (interior)
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i)
                out.Vertex(n++, float(i) / float(nu + 1), float(j) / float(nv + 1));
    for (int i = 0; i < s2; ++i)
        out.Vertex(n++, float(i) / float(s2), 1.0f);
    out.Vertex(n++, 1.0f, 1.0f);
    for (int j = 1; j < s3; ++j)
        out.Vertex(n++, 0.0f, float(j) / float(s3));
    for (int j = 1; j < s1; ++j)
        out.Vertex(n++, 1.0f, float(j) / float(s1));

    // Edge point lists along each edge, corner to corner.
    auto edgeSide = [&](int k) {
        TSide side;
        const int s = rec.m_Steps[k];
        for (int i = 0; i <= s; ++i) {
            int index;
            // Edges 3 and 1 take their corners from edges 0 and 2, so no corner vertex is stored
            // twice.
            switch (k) {
            case 0: index = i < s0 ? i : s0; break;
            case 2: index = base2 + i; break;
            case 3: index = i == 0 ? 0 : i == s ? base2 : base3 + i - 1; break;
            default: index = i == 0 ? s0 : i == s ? base2 + s2 : base1 + i - 1; break;
            }
            side.index.push_back(index);
            side.param.push_back(float(i) / float(s));
        }
        return side;
    };
    if (interior) {
        auto row = [&](int j) {
            TSide side;
            for (int i = 1; i <= nu; ++i) {
                side.index.push_back(innerIndex(i, j));
                side.param.push_back(float(i) / float(nu + 1));
            }
            return side;
        };
        auto column = [&](int i) {
            TSide side;
            for (int j = 1; j <= nv; ++j) {
                side.index.push_back(innerIndex(i, j));
                side.param.push_back(float(j) / float(nv + 1));
            }
            return side;
        };
        Band(out, edgeSide(0), row(1), true, false);
        // The grid between interior points: 2 * (nu - 1) * (nv - 1) triangles, none when either
        // count is 1. Together with the four bands this adds up to m_TriangleCount.
        for (int k = 1; k < nv; ++k)
            for (int j = 1; j < nu; ++j) {
                const int a = innerIndex(j, k), b = innerIndex(j + 1, k);
                const int e = innerIndex(j, k + 1), d = innerIndex(j + 1, k + 1);
                out.Triangle(a, d, e);
                out.Triangle(d, a, b);
            }
        Band(out, edgeSide(2), row(nv), false, true);
        Band(out, edgeSide(3), column(1), false, true);
        Band(out, edgeSide(1), column(nu), true, false);
        return;
    }
    // No interior: a strip from an edge of one step to the opposite edge (of at most two steps).
    int k = 0;
    // Without an interior, one opposite pair sums to at most 3. As steps are at least 1, that pair
    // is 1 and 1 or 1 and 2, and the search finds its single-step edge.
    while (k < 4 && !(rec.m_Steps[k] == 1 && rec.m_Steps[(k + 2) % 4] <= 2))
        ++k;
    if (k == 4)
        k = 0;
    // The boundary counter-clockwise from (0, 0): edge 0, edge 1 upward, edge 2 backward, edge 3 downward.
    std::vector<int> boundary;
    for (int k0 : {0, 1, 2, 3}) {
        TSide side = edgeSide(k0);
        if (k0 >= 2)
            std::reverse(side.index.begin(), side.index.end());
        // The last point is left out because the next edge starts with it; the boundary then holds
        // each vertex once.
        boundary.insert(boundary.end(), side.index.begin(), side.index.end() - 1);
    }
    const int total = int(boundary.size());
    const int cornerPos[4] = {0, s0, s0 + s1, s0 + s1 + s2};
    // Wraps in both directions, since the left chain counts down past 0: with 6 points, -1 becomes
    // 5.
    auto at = [&](int pos) { return boundary[size_t(((pos % total) + total) % total)]; };
    // The two neighbouring edges of edge k, both walked away from edge k: left along edge k + 3 (backward in the
    // boundary), right along edge k + 1.
    const int opposite = rec.m_Steps[(k + 2) % 4];
    std::vector<int> left, right;
    for (int i = 0; i <= rec.m_Steps[(k + 3) % 4]; ++i)
        left.push_back(at(cornerPos[k] - i));
    for (int i = 0; i <= rec.m_Steps[(k + 1) % 4]; ++i)
        right.push_back(at(cornerPos[(k + 1) % 4] + i));
    // With two steps on the opposite edge its midpoint closes the strip: the chains stop one point short and the
    // midpoint takes the last three triangles, so none of them lies along the opposite edge.
    const bool midpoint = opposite == 2;
    const size_t leftEnd = midpoint ? left.size() - 1 : left.size();
    const size_t rightEnd = midpoint ? right.size() - 1 : right.size();
    size_t li = 0, ri = 0;
    while (li + 1 < leftEnd || ri + 1 < rightEnd) {
        const float pl = float(li) / float(left.size() - 1);
        const float pr = float(ri) / float(right.size() - 1);
        // The chain that has covered less of its length advances, which keeps the triangles even;
        // on a tie the right one goes first.
        const bool advanceLeft = ri + 1 >= rightEnd || (li + 1 < leftEnd && pl < pr);
        const int next = advanceLeft ? left[li + 1] : right[ri + 1];
        out.Triangle(left[li], right[ri], next);
        (advanceLeft ? li : ri)++;
    }
    if (midpoint) {
        // Edge (k + 2) % 4 starts at its corner in the boundary, so the next point is its
        // midpoint.
        const int m = at(cornerPos[(k + 2) % 4] + 1);
        out.Triangle(left[li], right[ri], m);
        out.Triangle(left[li], m, left.back());
        out.Triangle(right[ri], right.back(), m);
    }
}

bool CPatchInstance::HasTransparentTexture(uint32_t material) const
{
    if (m_Mesh == nullptr || m_Instance == nullptr || m_Instance->m_Mesh == nullptr ||
        material >= m_Mesh->m_Materials.size())
        return false;
    CMesh* root = m_Instance->m_Mesh->m_Root;
    // Slots are resolved through the root mesh; empty ones are skipped, and one transparent
    // texture settles the answer.
    for (uint16_t slot : m_Mesh->m_Materials[material].m_Slots)
        if (CTexture* t = root->GetTexture(slot))
            if (CMesh::TextureFlags(t) & (MESH_TEXTURE_TRANSPARENT_A | MESH_TEXTURE_TRANSPARENT_B))
                return true;
    return false;
}

TBox CPatchInstance::GetWorldBounds() const
{
    TBox box;
    if (m_Mesh == nullptr || m_Mesh->m_Points.empty() || m_Instance == nullptr)
        return box;
    const COrientation& w = m_Instance->GetWorldTransform();
    const TVector3 first = w.LocalToWorld(m_Mesh->m_Points[0].m_Position);
    // Starting from a real point keeps the default box's own extent out of the result.
    box = TBox(first, first);
    for (const auto& p : m_Mesh->m_Points)
        box.AddPoint(w.LocalToWorld(p.m_Position));
    return box;
}

TBox CPatchInstance::GetPatchWorldBounds(uint32_t patch) const
{
    TBox box;
    // A bad patch index or missing mesh or instance returns the default box.
    if (m_Mesh == nullptr || patch >= m_Mesh->GetPatchCount() || m_Instance == nullptr)
        return box;
    const COrientation& w = m_Instance->GetWorldTransform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const TVector3 p = w.LocalToWorld(m_Mesh->GetControlPoint(patch, i, j).m_Position);
            if (i == 0 && j == 0)
                box = TBox(p, p);
            else
                box.AddPoint(p);
        }
    return box;
}
