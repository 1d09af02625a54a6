// The benchmark scenes of the mesh drawing pipeline, made of the default data set's meshes: a 200-instance view,
// a resort view (a terrain patch, 200 skiers, 50 lodges, lift towers and trees) and a view of spheres, textured and
// Gouraud-shaded. The scene benchmark times them; a test holds the software back end's pictures of them.
#pragma once

#include "core/Camera.h"
#include "render/SoftwareRasterizer.h"
#include "render/Texture.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int BENCH_SPHERE_RINGS = 11;
constexpr int BENCH_SPHERE_SEGMENTS = 12;
constexpr int BENCH_INSTANCES = 200;

// Two triangles of one colour.
inline void AddBenchQuad(CMesh& m, TMeshTriangle first, TMeshTriangle second, uint32_t color)
{
    for (const TMeshTriangle& t : {first, second}) {
        m.m_Faces.push_back(t);
        TMeshFace face;
        for (auto& corner : face.m_Corners)
            corner.m_Color = color;
        m.m_FaceRecords.push_back(face);
    }
}

// The mesh as a loaded one is: written, parsed back, with its bounds, face normals and material groups.
inline std::unique_ptr<CMesh> FinishBenchMesh(CMesh& m)
{
    m.m_FaceCount = uint32_t(m.m_Faces.size());
    const auto bytes = m.Write();
    auto out = std::make_unique<CMesh>();
    out->Parse(bytes.data(), bytes.size());
    out->ComputeDerivedBounds();
    out->RebuildFaceNormals();
    out->BuildMaterialGroups();
    return out;
}

// A latitude-longitude sphere of 242 triangles with everything the pipeline reads.
inline std::unique_ptr<CMesh> MakeBenchSphere()
{
    auto m = std::make_unique<CMesh>();
    std::vector<TVector3> p;
    for (int r = 0; r <= BENCH_SPHERE_RINGS; ++r)
        for (int s = 0; s < BENCH_SPHERE_SEGMENTS; ++s) {
            const float phi = 3.14159265f * float(r) / BENCH_SPHERE_RINGS;
            const float theta = 6.2831853f * float(s) / BENCH_SPHERE_SEGMENTS;
            p.push_back({std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)});
        }
    m->m_VertexCount = uint32_t(p.size());
    m->m_AllPositions = p;
    for (int r = 0; r < BENCH_SPHERE_RINGS; ++r)
        for (int s = 0; s < BENCH_SPHERE_SEGMENTS; ++s) {
            const uint16_t a = uint16_t(r * BENCH_SPHERE_SEGMENTS + s);
            const uint16_t b = uint16_t(r * BENCH_SPHERE_SEGMENTS + (s + 1) % BENCH_SPHERE_SEGMENTS);
            const uint16_t c = uint16_t(a + BENCH_SPHERE_SEGMENTS), d = uint16_t(b + BENCH_SPHERE_SEGMENTS);
            AddBenchQuad(*m, {a, d, b}, {a, c, d}, 0xFFC0A080);
        }
    return FinishBenchMesh(*m);
}

// A stand-in texture (the data set has no texture art yet): noise, so that every texel differs.
inline std::unique_ptr<CTexture> MakeBenchNoiseTexture()
{
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        const uint32_t n = 160 + ((i * 2654435761u) >> 27);
        texels[i] = 0xFF000000u | n << 16 | n << 8 | n;
    }
    auto t = std::make_unique<CTexture>();
    t->CreateFromPixels(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "bench");
    return t;
}

// Every face of the mesh and its levels on one textured slot, with coordinates mapped from the positions, so that
// the software back end draws them textured and Gouraud-shaded as it would the game's textured art.
inline void TextureBenchMesh(CMesh* mesh, CTexture* texture)
{
    mesh->m_UVs.clear();
    for (uint32_t f = 0; f < mesh->m_FaceCount; ++f) {
        mesh->m_FaceRecords[f].m_Slot = 0;
        for (int c = 0; c < 3; ++c) {
            const TVector3& p = mesh->m_AllPositions[mesh->m_Faces[f].v[c]];
            mesh->m_FaceRecords[f].m_Corners[c].m_UVIndex = int32_t(mesh->m_UVs.size());
            mesh->m_UVs.push_back({(p.x + p.y) * 0.5f, p.z * 0.5f});
        }
    }
    mesh->m_UVCount = uint32_t(mesh->m_UVs.size());
    mesh->m_SlotCount = std::max(mesh->m_SlotCount, 1u);
    mesh->m_SlotTextures.assign(mesh->m_SlotCount, texture);
    mesh->m_TexturesLoaded = true;
    mesh->BuildMaterialGroups();
    for (auto& sub : mesh->m_SubMeshes)
        TextureBenchMesh(sub.get(), texture);
}

// A terrain patch: a grid of quads over rolling ground below the eye.
inline std::unique_ptr<CMesh> MakeBenchTerrain(int cells, float size)
{
    auto m = std::make_unique<CMesh>();
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            const float px = size * float(x) / float(cells), py = size * (float(y) / float(cells) - 0.5f);
            m->m_AllPositions.push_back({px, py, -2.0f + 0.08f * px + std::sin(px * 0.3f) * std::cos(py * 0.2f)});
        }
    m->m_VertexCount = uint32_t(m->m_AllPositions.size());
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const uint16_t a = uint16_t(y * (cells + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + cells + 1),
                           d = uint16_t(c + 1);
            AddBenchQuad(*m, {a, b, d}, {a, d, c}, 0xFFE8ECF0);
        }
    return FinishBenchMesh(*m);
}

enum EBenchScene { SCENE_SPHERES, SCENE_DATA_SET_200, SCENE_RESORT };

struct TBenchMeshScene
{
    CCamera camera;
    CFogParams fog;
    CLightSet lights;
    CDirectionalLight sun;
    CAmbientLight ambient;
    CMeshRenderer context;
    std::unique_ptr<CMesh> mesh;
    std::vector<std::unique_ptr<CMesh>> meshes;
    std::unique_ptr<CTexture> texture;
    std::vector<std::unique_ptr<CMeshInstance>> instances;
    uint64_t vertices = 0;
    bool loaded = true;
    std::string gameDir; // where the data set lies (data/meshes)

    TBenchMeshScene(CRasterizerInterface* rasterizer, int count, EBenchScene kind, std::string dataDir)
        : gameDir(std::move(dataDir))
    {
        camera.SetFieldOfView(1.2f);
        camera.m_Near = 0.5f;
        camera.m_Far = 500.0f;
        const float sunColor[3] = {0.9f, 0.9f, 0.8f}, ambientColor[3] = {0.3f, 0.3f, 0.35f};
        TVector3 direction(0.4f, 0.5f, -0.75f);
        direction.Normalize();
        sun.Set(sunColor, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        ambient.Set(ambientColor, TBox({-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}), LIGHT_FLAG_COLLECT, 0);
        lights.Add(&sun);
        lights.Add(&ambient);
        context.Setup(rasterizer, &camera, &fog, &lights, 0x1D);
        if (kind == SCENE_SPHERES) {
            mesh = MakeBenchSphere();
            for (int i = 0; i < count; ++i) {
                if (rasterizer && i % 5 >= 3)
                    continue; // 120 of the 200: the whole scene would overflow the normal queue
                COrientation frame;
                frame.m_Position = {8.0f + float(i / 20) * 2.5f, float(i % 20) * 2.2f - 21.0f, float(i % 3) - 1.0f};
                // Relit every frame: the worst case of the lighting step.
                Place(mesh.get(), frame, 0);
            }
            return;
        }
        texture = MakeBenchNoiseTexture();
        CMesh* tree = LoadMesh("data/meshes/tree.mesh");
        CMesh* lodge = LoadMesh("data/meshes/lodge.mesh");
        CMesh* tower = LoadMesh("data/meshes/lifttower.mesh");
        CMesh* skier = LoadMesh("data/meshes/skier.mesh");
        if (!loaded)
            return;
        auto at = [](float x, float y, float z, float turn) {
            COrientation frame;
            frame.RotateAboutZ(turn);
            frame.m_Position = {x, y, z};
            return frame;
        };
        const float ground = -2.0f;
        if (kind == SCENE_DATA_SET_200) {
            // 200 instances in view: 90 trees, 70 skiers, 25 lift towers and 15 lodges, some of them relit every
            // frame (the skiers move), the rest on their usual intervals.
            for (int i = 0; i < 200; ++i) {
                const float x = 12.0f + float(i / 20) * 6.0f, y = (float(i % 20) - 9.5f) * (1.2f + x * 0.06f);
                const float z = ground + 0.08f * x;
                if (i % 20 < 9)
                    Place(tree, at(x, y, z, float(i)), -1);
                else if (i % 20 < 16)
                    Place(skier, at(x, y, z, float(i) * 0.7f), 0);
                else if (i % 20 < 18 || i % 40 < 19)
                    Place(tower, at(x + 1.0f, y, z, 0.0f), -1);
                else
                    Place(lodge, at(x + 3.0f, y, z, float(i) * 0.3f), -1);
            }
            return;
        }
        // The resort: the camera stands on the slope and sees a part of it; the rest lies around and behind.
        meshes.push_back(MakeBenchTerrain(40, 120.0f));
        TextureBenchMesh(meshes.back().get(), texture.get());
        Place(meshes.back().get(), at(-20.0f, 0.0f, 0.0f, 0.0f), -1);
        for (int i = 0; i < 200; ++i) {
            const float angle = float(i) * 2.39996f, r = 8.0f + float(i % 37) * 2.2f;
            const float x = std::cos(angle) * r, y = std::sin(angle) * r;
            Place(skier, at(x, y, ground + 0.08f * x, angle), 0);
        }
        for (int i = 0; i < 50; ++i) {
            const float angle = float(i) * 1.1f, r = 30.0f + float(i % 7) * 12.0f;
            Place(lodge, at(std::cos(angle) * r, std::sin(angle) * r, ground, angle), -1);
        }
        for (int i = 0; i < 20; ++i)
            Place(tower, at(10.0f + float(i) * 8.0f, -6.0f, ground + 0.8f * float(i), 0.0f), -1);
        for (int i = 0; i < 160; ++i) {
            const float angle = float(i) * 0.77f, r = 20.0f + float(i % 29) * 4.0f;
            Place(tree, at(std::cos(angle) * r, std::sin(angle) * r, ground, float(i)), -1);
        }
    }
    CMesh* LoadMesh(const char* relative)
    {
        auto m = std::make_unique<CMesh>();
        if (!m->Load(gameDir + "/" + relative, nullptr, 0, false, false)) {
            loaded = false;
            return nullptr;
        }
        TextureBenchMesh(m.get(), texture.get());
        meshes.push_back(std::move(m));
        return meshes.back().get();
    }
    // Relight interval 0 relights every frame; -1 keeps the instance's own.
    void Place(CMesh* m, const COrientation& frame, int32_t relight)
    {
        auto instance = std::make_unique<CMeshInstance>();
        instance->Init(m);
        instance->SetLocalTransform(frame, true);
        if (relight >= 0)
            instance->SetRelightInterval(relight, true);
        vertices += m->m_VertexCount;
        instances.push_back(std::move(instance));
    }
    // Out of line, so that an instruction count (valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*')
    // can take the measured frames alone.
    __attribute__((noinline)) void MeasuredFrame(bool useRasterizer) { Frame(useRasterizer); }
    __attribute__((noinline)) void Frame(bool useRasterizer)
    {
        context.BeginFrame(nullptr, nullptr, useRasterizer);
        context.Clear(true, true, 0xFF8090B0);
        for (auto& instance : instances)
            context.DrawMesh(instance.get());
        context.FlushDeferred(false);
        context.EndFrame();
    }
};

// A checksum of a software frame's pixels (32-bit FNV-1a over their bytes), so that a change to the pipeline can
// be shown to leave the picture as it was.
inline uint32_t BenchFrameHash(const SurfaceInfo* frame)
{
    uint32_t hash = 2166136261u;
    for (uint32_t y = 0; frame && frame->pixels && y < frame->height; ++y) {
        const auto* row =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(frame->pixels) + ptrdiff_t(y) * frame->pitch);
        for (uint32_t x = 0; x < frame->width; ++x) {
            hash = (hash ^ (row[x] & 0xFFu)) * 16777619u;
            hash = (hash ^ (row[x] >> 8)) * 16777619u;
        }
    }
    return hash;
}
