// The beneath-beyond hull: a start tetrahedron, then each point in turn removes the triangles it sees and closes
// the hole with a fan to the horizon, which an edge table of use counts finds.
#include "physics/convex/ConvexHull3D.h"

#include <unordered_map>

namespace {

uint32_t EdgeKey(uint32_t i, uint32_t j) { return i < j ? (i << 16) | j : (j << 16) | i; }

TVector3 Normal(const TVector3* p, const THullTriangle& t) { return Cross(p[t.c] - p[t.a], p[t.b] - p[t.a]); }

// What the visibility test reads of a triangle, side by side so the test of every triangle streams through memory.
struct TFacing
{
    TVector3 normal;
    TVector3 corner;
};

TFacing Facing(const TVector3* p, const THullTriangle& t) { return {Normal(p, t), p[t.a]}; }

} // namespace

bool ConvexHull3D(const TVector3* p, uint32_t n, std::vector<THullTriangle>& out)
{
    if (n < 4 || n > CONVEX_HULL_MAX_POINTS)
        return false;
    uint32_t i1 = 1;
    while (i1 < n && p[i1] == p[0])
        ++i1;
    if (i1 == n)
        return false;
    uint32_t i2 = 1;
    TVector3 m;
    for (; i2 < n; ++i2) {
        if (i2 == i1)
            continue;
        m = Cross(p[i2] - p[0], p[i2] - p[i1]);
        if (m.LengthSquared() > 0.0f)
            break;
    }
    if (i2 == n)
        return false;
    uint32_t i3 = 1;
    float volume = 0.0f;
    for (; i3 < n; ++i3) {
        if (i3 == i1 || i3 == i2)
            continue;
        volume = m.Dot(p[i3] - p[0]);
        if (volume != 0.0f)
            break;
    }
    if (i3 == n)
        return false;

    std::vector<THullTriangle> tris;
    tris.reserve(64);
    // Each triangle's normal and first corner beside it, computed once: the visibility test is the same product
    // every time.
    std::vector<TFacing> normals;
    const auto v0 = uint16_t(0), v1 = uint16_t(i1), v2 = uint16_t(i2), v3 = uint16_t(i3);
    if (volume > 0.0f)
        tris = {{v0, v1, v2}, {v1, v0, v3}, {v0, v2, v3}, {v2, v1, v3}};
    else
        tris = {{v2, v1, v0}, {v0, v1, v3}, {v2, v0, v3}, {v1, v2, v3}};
    for (const THullTriangle& t : tris)
        normals.push_back(Facing(p, t));
    std::unordered_map<uint32_t, int32_t> edges;
    edges.reserve(100);
    const uint32_t corners[4] = {0, i1, i2, i3};
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            edges[EdgeKey(corners[a], corners[b])] = 2;
    const TVector3 q = (p[0] + p[i1] + p[i2] + p[i3]) * 0.25f;
    std::vector<uint8_t> used(n, 0);
    for (uint32_t c : corners)
        used[c] = 1;

    // Edges of the triangles a point removed: only they can have dropped to 0 or 1 uses. The table is walked
    // through this list rather than iterated, since the walk adds entries.
    std::vector<uint32_t> touched;
    for (uint32_t k = 0; k < n; ++k) {
        if (used[k])
            continue;
        used[k] = 1;
        touched.clear();
        const TVector3 pk = p[k];
        // Most points see nothing: find the first visible triangle before touching the lists.
        size_t first = 0;
        while (first < tris.size() && !(normals[first].normal.Dot(pk - normals[first].corner) > 0.0f))
            ++first;
        if (first == tris.size())
            continue;
        size_t kept = first;
        for (size_t t = first; t < tris.size(); ++t) {
            const THullTriangle tri = tris[t];
            if (normals[t].normal.Dot(pk - normals[t].corner) > 0.0f) {
                for (uint32_t key : {EdgeKey(tri.a, tri.b), EdgeKey(tri.b, tri.c), EdgeKey(tri.c, tri.a)}) {
                    --edges[key];
                    touched.push_back(key);
                }
            } else {
                normals[kept] = normals[t];
                tris[kept++] = tri;
            }
        }
        if (touched.empty())
            continue;
        tris.resize(kept);
        normals.resize(kept);
        for (uint32_t key : touched) {
            auto it = edges.find(key);
            if (it == edges.end())
                continue;
            if (it->second == 0) {
                edges.erase(it);
                continue;
            }
            if (it->second != 1)
                continue;
            const uint32_t u = key >> 16, v = key & 0xFFFF;
            if (u == k || v == k)
                continue;
            const TVector3 normal = Cross(p[v] - p[k], p[u] - p[k]);
            if (normal.Dot(p[k] - q) > 0.0f)
                tris.push_back({uint16_t(k), uint16_t(u), uint16_t(v)});
            else
                tris.push_back({uint16_t(k), uint16_t(v), uint16_t(u)});
            normals.push_back(Facing(p, tris.back()));
            it->second = 2;
            ++edges[EdgeKey(k, u)];
            ++edges[EdgeKey(k, v)];
        }
    }
    out.insert(out.end(), tris.begin(), tris.end());
    return true;
}
