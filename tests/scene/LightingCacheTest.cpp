// The lighting cache of the drawing pipeline: an instance whose relight interval runs out keeps its colours while
// nothing lighting reads has changed, and lights again, to the colours a fresh instance gets, when anything has.
#include "core/Octree.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/MeshInstance.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace scenetest;

namespace {

struct TLitScene
{
    TContextFixture f;
    CDirectionalLight sun;
    CAmbientLight ambient;
    CPointLight lamp;
    CSpotLight spot;
    std::unique_ptr<CMesh> mesh = PreparedCube(1.0f);
    CMeshInstance instance;

    TLitScene()
    {
        f.lights.m_BaseColor[0] = f.lights.m_BaseColor[1] = f.lights.m_BaseColor[2] = 0.1f;
        const float sunColor[3] = {0.7f, 0.6f, 0.5f}, ambientColor[3] = {0.2f, 0.2f, 0.3f};
        const float lampColor[3] = {0.5f, 0.3f, 0.1f}, spotColor[3] = {0.2f, 0.4f, 0.2f};
        TVector3 direction(0.3f, 0.6f, -0.7f);
        direction.Normalize();
        sun.Set(sunColor, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        ambient.Set(ambientColor, TBox({-100, -100, -100}, {100, 100, 100}), LIGHT_FLAG_COLLECT, 0);
        lamp.Set(lampColor, {8.0f, 2.0f, 2.0f}, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES, 6.0f, 1.0f, 1);
        COrientation spotFrame;
        // From beside the camera towards the cube.
        spotFrame.m_Position = {5.0f, 0.0f, 0.5f};
        spot.Set(spotColor, spotFrame, 10.0f, 2.0f, 60.0f, 30.0f, 1, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES);
        for (CLight* light : std::initializer_list<CLight*>{&sun, &ambient, &lamp, &spot})
            f.lights.Add(light);
        for (auto& r : mesh->m_FaceRecords)
            for (auto& c : r.m_Corners)
                c.m_Color = 0xFFC8B4A0;
        Prepare(instance);
    }
    void Prepare(CMeshInstance& i)
    {
        i.Init(mesh.get());
        COrientation frame;
        frame.RotateAboutZ(0.4f);
        frame.m_Position = {10, 0, 0};
        i.SetLocalTransform(frame, true);
        // Relit every frame: the interval never keeps old colours by itself.
        i.SetRelightInterval(0, true);
    }
    // The corner colours of one frame with the instance, in drawing order.
    std::vector<uint32_t> Draw(CMeshInstance& i)
    {
        f.rasterizer.m_Draws.clear();
        f.Begin();
        f.context.DrawMesh(&i);
        f.context.FlushDeferred(false);
        f.context.EndFrame();
        std::vector<uint32_t> colors;
        for (const auto& d : f.rasterizer.m_Draws)
            for (uint16_t index : d.indices)
                colors.push_back(d.vertices[index].diffuse);
        return colors;
    }
};

TEST(LightingCacheTest, AnUnchangedInstanceKeepsItsColoursWithoutLightingAgain)
{
    TLitScene s;
    const std::vector<uint32_t> first = s.Draw(s.instance);
    ASSERT_FALSE(first.empty());
    EXPECT_GT(s.f.context.m_LitGroups, 0);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(s.Draw(s.instance), first);
        EXPECT_EQ(s.f.context.m_LitGroups, 0) << "frame " << frame;
        EXPECT_GT(s.f.context.m_KeptGroups, 0) << "frame " << frame;
    }
}

TEST(LightingCacheTest, EveryChangeLightingReadsLightsAgainToAFreshInstancesColours)
{
    struct TCase
    {
        const char* what;
        std::function<void(TLitScene&, CMeshInstance&)> change;
    } cases[] = {
        {"sun colour", [](TLitScene& s, CMeshInstance&) { s.sun.m_Color[1] = 0.9f; }},
        {"sun direction", [](TLitScene& s, CMeshInstance&) { s.sun.m_Frame.m_XAxis = TVector3(0.0f, 0.0f, -1.0f); }},
        {"ambient colour", [](TLitScene& s, CMeshInstance&) { s.ambient.m_Color[2] = 0.6f; }},
        {"ambient box no longer reaching",
         [](TLitScene& s, CMeshInstance&) {
             s.ambient.m_Box = TBox({50, 50, 50}, {60, 60, 60});
         }},
        {"base colour", [](TLitScene& s, CMeshInstance&) { s.f.lights.m_BaseColor[0] = 0.4f; }},
        {"lamp moved", [](TLitScene& s, CMeshInstance&) { s.lamp.m_Frame.m_Position = TVector3(9.0f, -2.0f, 1.5f); }},
        {"lamp radius",
         [](TLitScene& s, CMeshInstance&) {
             const float c[3] = {0.5f, 0.3f, 0.1f};
             s.lamp.Set(c, {8.0f, 2.0f, 2.0f}, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES, 4.0f, 0.5f, 1);
         }},
        {"lamp attenuation", [](TLitScene& s, CMeshInstance&) { s.lamp.m_Attenuation = 2; }},
        {"spot cone",
         [](TLitScene& s, CMeshInstance&) {
             const float c[3] = {0.2f, 0.4f, 0.2f};
             s.spot.Set(c, s.spot.m_Frame, 10.0f, 2.0f, 20.0f, 10.0f, 1, LIGHT_FLAG_COLLECT | LIGHT_FLAG_RANGES);
         }},
        {"light removed", [](TLitScene& s, CMeshInstance&) { s.f.lights.Remove(&s.lamp); }},
        {"light no longer collected", [](TLitScene& s, CMeshInstance&) { s.sun.m_LightFlags = 0; }},
        {"instance moved",
         [](TLitScene&, CMeshInstance& i) {
             COrientation frame = i.m_Local;
             frame.m_Position = TVector3(9.0f, 1.0f, 0.5f);
             i.SetLocalTransform(frame, true);
         }},
        {"instance turned",
         [](TLitScene&, CMeshInstance& i) {
             COrientation frame = i.m_Local;
             frame.RotateAboutZ(0.7f);
             i.SetLocalTransform(frame, true);
         }},
        {"opacity", [](TLitScene&, CMeshInstance& i) { i.SetAlpha(0.5f, true); }},
        {"added colour",
         [](TLitScene&, CMeshInstance& i) {
             i.m_AddedColors.assign(i.m_Mesh->m_NormalGroups.size(), TVector3(0.2f, 0.0f, 0.1f));
         }},
        {"override colours",
         [](TLitScene&, CMeshInstance& i) {
             i.m_ColorOverride.assign(size_t(i.m_Mesh->m_FaceCount) * 3, 0xFF4080C0u);
         }},
    };
    for (const auto& c : cases) {
        TLitScene s;
        const std::vector<uint32_t> before = s.Draw(s.instance);
        s.Draw(s.instance);
        ASSERT_EQ(s.f.context.m_LitGroups, 0) << c.what;
        c.change(s, s.instance);
        const std::vector<uint32_t> after = s.Draw(s.instance);
        EXPECT_GT(s.f.context.m_LitGroups, 0) << c.what;
        EXPECT_NE(after, before) << c.what << ": the change should show";
        // A fresh instance with the same change has never been lit: its colours are the truth.
        CMeshInstance fresh;
        s.Prepare(fresh);
        c.change(s, fresh);
        EXPECT_EQ(s.Draw(fresh), after) << c.what;
        // And the change, once lit, is kept again.
        s.Draw(s.instance);
        EXPECT_EQ(s.f.context.m_LitGroups, 0) << c.what;
    }
}

TEST(LightingCacheTest, ColoursWrittenFromOutsideAreReplacedWhenTheIntervalRunsOut)
{
    TLitScene s;
    const std::vector<uint32_t> dynamic = s.Draw(s.instance);
    // Static lighting writes its own colours (lit at the position only) and a stamp of one frame.
    s.instance.ApplyStaticLights(&s.f.lights, &s.f.context, 1);
    EXPECT_NE(s.Draw(s.instance), dynamic);
    const std::vector<uint32_t> later = s.Draw(s.instance);
    EXPECT_GT(s.f.context.m_LitGroups, 0);
    EXPECT_EQ(later, dynamic);
    // An explicit reset lights again too.
    s.instance.ResetNormalCache(true);
    EXPECT_EQ(s.Draw(s.instance), dynamic);
    EXPECT_GT(s.f.context.m_LitGroups, 0);
}

TEST(LightingCacheTest, ShadowCastingLightsThroughAnOctreeAlwaysLightAgain)
{
    // What a shadow ray meets is not part of the state, so nothing can be kept.
    TLitScene s;
    COctree octree;
    s.f.lights.m_Octree = &octree;
    s.sun.m_LightFlags |= LIGHT_FLAG_SHADOWS;
    s.Draw(s.instance);
    s.Draw(s.instance);
    EXPECT_GT(s.f.context.m_LitGroups, 0);
    EXPECT_EQ(s.f.context.m_KeptGroups, 0);
    // Without the octree there is nothing to trace through, and the colours are kept.
    s.f.lights.m_Octree = nullptr;
    s.Draw(s.instance);
    s.Draw(s.instance);
    EXPECT_EQ(s.f.context.m_LitGroups, 0);
}

} // namespace
