// Shared set-up of the render-context tests: a camera at the origin looking along +x, fog, lights, a context.
#pragma once

#include "core/Camera.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "tests/scene/MeshTestUtil.h"
#include "tests/scene/RecordingRasterizer.h"

#include <cmath>
#include <string>

namespace scenetest {

constexpr float NEAR = 1.0f;
constexpr float FAR = 101.0f;
// 90 degrees: the projection scale equals the viewport's half larger side.
constexpr float RIGHT_ANGLE = 1.5707964f;

struct TContextFixture
{
    CRecordingRasterizer rasterizer;
    CCamera camera;
    CFogParams fog;
    CLightSet lights;
    CMeshRenderer context;

    explicit TContextFixture(uint32_t flags = 0)
    {
        camera.SetFieldOfView(RIGHT_ANGLE);
        camera.m_Near = NEAR;
        camera.m_Far = FAR;
        lights.m_BaseColor[0] = lights.m_BaseColor[1] = lights.m_BaseColor[2] = 1.0f;
        context.Setup(&rasterizer, &camera, &fog, &lights, flags);
        rasterizer.m_Calls.clear();
    }
    bool Begin() { return context.BeginFrame(); }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : rasterizer.m_Calls)
            n += c == call;
        return n;
    }
};

// A cube with everything the drawing pipeline reads: bounds, face normals, smooth normal groups, material groups.
inline std::unique_ptr<CMesh> PreparedCube(float half)
{
    auto cube = meshtest::Reload(*meshtest::MakeCube(half));
    cube->ComputeDerivedBounds();
    cube->RebuildFaceNormals();
    cube->BuildMaterialGroups();
    return cube;
}

// Twice the signed screen area: its sign is the triangle's winding.
inline float Winding(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace scenetest
