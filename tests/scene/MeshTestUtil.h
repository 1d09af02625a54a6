// Small meshes built in memory for the scene tests.
#pragma once

#include "scene/Mesh.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace meshtest {

// A mesh of the given positions and triangles (vertex order as stored), white corners, no slots.
inline std::unique_ptr<CMesh> MakeMesh(const std::vector<TVector3>& positions,
                                       const std::vector<std::vector<uint16_t>>& triangles, uint32_t frames = 1)
{
    auto m = std::make_unique<CMesh>();
    m->m_VertexCount = uint32_t(positions.size());
    m->m_FaceCount = uint32_t(triangles.size());
    m->m_FrameCount = frames;
    for (uint32_t f = 0; f < frames; ++f)
        m->m_AllPositions.insert(m->m_AllPositions.end(), positions.begin(), positions.end());
    for (const auto& t : triangles) {
        TMeshTriangle tri;
        tri.v[0] = t[0], tri.v[1] = t[1], tri.v[2] = t[2];
        m->m_Faces.push_back(tri);
        m->m_FaceRecords.emplace_back();
    }
    return m;
}

// A unit cube centred on the origin whose faces point outward (12 triangles over 8 shared corners).
inline std::unique_ptr<CMesh> MakeCube(float half = 1.0f)
{
    std::vector<TVector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    // Quads listed counter-clockwise from outside; stored reversed, the winding whose face normal points out.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::vector<uint16_t>> tris;
    for (const auto& q : quads) {
        tris.push_back({uint16_t(q[0]), uint16_t(q[2]), uint16_t(q[1])});
        tris.push_back({uint16_t(q[0]), uint16_t(q[3]), uint16_t(q[2])});
    }
    return MakeMesh(p, tris);
}

// Round trip through the file image, so the mesh gets everything the loader derives.
inline std::unique_ptr<CMesh> Reload(const CMesh& mesh)
{
    const auto bytes = mesh.Write();
    auto out = std::make_unique<CMesh>();
    if (!out->Parse(bytes.data(), bytes.size()))
        return nullptr;
    return out;
}

// Puts in other texture services for the guard's life; declare it before any mesh that holds the services'
// textures, so those meshes are gone before the defaults come back.
struct TTextureServiceGuard
{
    explicit TTextureServiceGuard(const TMeshTextureServices& services) { CMesh::SetTextureServices(services); }
    ~TTextureServiceGuard() { CMesh::SetTextureServices(CMesh::DefaultTextureServices()); }
    TTextureServiceGuard(const TTextureServiceGuard&) = delete;
    TTextureServiceGuard& operator=(const TTextureServiceGuard&) = delete;
};

} // namespace meshtest
