// The render context: frames, projection, lines, sprites and quads, the deferred list, fog and the colour helpers.
#include "core/Box.h"
#include "scene/FogParams.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scenetest;

namespace {

// Drives the render context against a rasterizer that records its calls, lines and draws, so
// results are read from those records instead of from pixels. Most tests follow one path: set up
// camera or fog in the fixture, begin a frame, submit geometry, flush, then read the records.
// Camera and fog settings come before the frame begins, because the frame's scales and fog state
// are checked as products of it. Sprites and segments reach the rasterizer only at the flush,
// while lines go out at once. The fog parameters and the colour and vector helpers are also tested
// directly, without a context.
TEST(MeshRendererTest, ConstructionDefaults)
{
    CMeshRenderer r;
    // The count starts at 1000, which is why the frame test below expects 1001 after a single
    // EndFrame.
    EXPECT_EQ(r.m_FrameCounter, 1000u);
    EXPECT_FLOAT_EQ(r.m_TextureDetail, 1.0f);
    EXPECT_FLOAT_EQ(r.m_LodScale, 1.0f);
    EXPECT_EQ(r.m_RenderFlags, 0u);
    EXPECT_EQ(r.m_Rasterizer, nullptr);
}

TEST(MeshRendererTest, BeginFrameViewportFromBoxRasterizerOrDefault)
{
    struct TCase
    {
        bool box;
        bool useRasterizer;
        // The half side is half of the longer side: 640 x 480 gives 320, and 200 x 300 gives 150.
        // The centre is half the width and half the height, measured from the viewport's own
        // corner.
        float width, height, half, cx, cy;
    } cases[] = {
        {false, false, 256, 256, 128, 128, 128},
        {false, true, 640, 480, 320, 320, 240},
        {true, true, 200, 300, 150, 100, 150},
        {true, false, 200, 300, 150, 100, 150},
    };
    for (const auto& c : cases) {
        TContextFixture f;
        // The box spans 200 x 300 and does not start at the origin. The expected centre is (100,
        // 150), not (110, 170), so the box's offset must stay out of the projection. A box also
        // wins over the rasterizer's own 640 x 480.
        const TBox box({10, 20, 0}, {210, 320, 0});
        EXPECT_TRUE(f.context.BeginFrame(c.box ? &box : nullptr, nullptr, c.useRasterizer));
        EXPECT_FLOAT_EQ(f.context.m_Width, c.width);
        EXPECT_FLOAT_EQ(f.context.m_Height, c.height);
        EXPECT_FLOAT_EQ(f.context.m_HalfSide, c.half);
        EXPECT_FLOAT_EQ(f.context.m_CentreX, c.cx);
        EXPECT_FLOAT_EQ(f.context.m_CentreY, c.cy);
        EXPECT_EQ(f.context.m_Rasterizer, c.useRasterizer ? &f.rasterizer : nullptr);
        // Projection-only frames make no rasterizer call at all.
        EXPECT_EQ(f.rasterizer.m_Calls.empty(), !c.useRasterizer);
        // 90 degrees: f equals the half side; the near scale is f / near.
        EXPECT_NEAR(f.context.m_ProjectionScale, c.half, 1e-3f);
        EXPECT_NEAR(f.context.m_NearScale, c.half / NEAR, 1e-3f);
        EXPECT_NEAR(f.context.m_TextureSizeFactor, 2 * c.half, 2e-3f);
    }
}

TEST(MeshRendererTest, SetupAppliesTheFlagsInOrder)
{
    TContextFixture f;
    f.context.Setup(&f.rasterizer, &f.camera, &f.fog, &f.lights, 0x1D);
    const std::vector<std::string> expected = {"Perspective(1)", "EnableFog(0)", "Bilinear(1)",
                                               "Culling(1)",     "ZTest(1,0)",   "ZWrite(1)"};
    // The whole list is compared, so an extra, missing or reordered state call fails here as
    // surely as a wrong argument.
    EXPECT_EQ(f.rasterizer.m_Calls, expected);
    f.rasterizer.m_Calls.clear();
    f.context.SetFlags(RENDER_FOG);
    EXPECT_EQ(f.rasterizer.m_Calls[0], "Perspective(0)");
    EXPECT_EQ(f.rasterizer.m_Calls[1], "EnableFog(1)");
    f.context.SetSortTransparent(true);
    // An exact comparison: SetFlags must have replaced the earlier 0x1D and not merged with it,
    // and SetSortTransparent may touch only its own bit, in both directions.
    EXPECT_EQ(f.context.m_RenderFlags, RENDER_FOG | RENDER_SORT_TRANSPARENT);
    f.context.SetSortTransparent(false);
    EXPECT_EQ(f.context.m_RenderFlags, RENDER_FOG);
}

TEST(MeshRendererTest, BeginAndEndFrameCallsAndCounter)
{
    TContextFixture f;
    f.Begin();
    const std::vector<std::string> begin = {"Culling(1)", "ZWrite(1)", "SetFogParams", "SetFogColor", "BeginScene"};
    EXPECT_EQ(f.rasterizer.m_Calls, begin);
    // Disabled fog is opaque black.
    EXPECT_EQ(f.rasterizer.m_FogColor, 0xFF000000u);
    // Declared after the fixture, so it is destroyed first. EndFrame has to put the default
    // rasterizer back before that, or the context would be left pointing at a dead object.
    CRecordingRasterizer other;
    f.context.EndFrame();
    EXPECT_EQ(f.context.m_FrameCounter, 1001u);
    f.context.BeginFrame(nullptr, &other, true);
    EXPECT_EQ(f.context.m_Rasterizer, &other);
    f.context.EndFrame();
    EXPECT_EQ(f.context.m_Rasterizer, &f.rasterizer) << "EndFrame goes back to the default rasterizer";
    EXPECT_EQ(other.m_Calls.back(), "EndScene");
}

TEST(MeshRendererTest, ProjectVertexPerspective)
{
    TContextFixture f;
    f.Begin(); // 640 x 480: centre (320, 240), f = 320
    struct TCase
    {
        float x, y, z;
    } cases[] = {{2, 0, 0}, {4, 1, -2}, {50, -10, 3}, {101, 5, 5}, {1.0001f, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        TViewVertex v;
        v.x = c.x, v.y = c.y, v.z = c.z;
        f.context.ProjectVertex(v);
        // View space has x as depth, y to the left and z up, hence both subtractions. For (4, 1,
        // -2) the scale is 320 / 4 = 80, so the point lands at (320 - 80, 240 + 160) = (240, 400).
        EXPECT_NEAR(v.sx, 320 - c.y * 320 / c.x, 1e-2f);
        EXPECT_NEAR(v.sy, 240 - c.z * 320 / c.x, 1e-2f);
        // The formula gives 0 at x = NEAR and 1 at x = FAR. It is linear in 1 / x, not in x, so
        // depth steps are finest close to the camera.
        EXPECT_NEAR(v.sz, (FAR - FAR * NEAR / c.x) / (FAR - NEAR), 1e-5f);
        EXPECT_FLOAT_EQ(v.rhw, 1 / c.x);
    }
    // The far plane maps to depth 1, a point just past the near plane to almost 0.
    TViewVertex far;
    far.x = FAR;
    f.context.ProjectVertex(far);
    EXPECT_NEAR(far.sz, 1.0f, 1e-6f);
}

TEST(MeshRendererTest, ProjectVertexMarksPointsAtOrBehindTheNearPlane)
{
    TContextFixture f;
    f.Begin();
    // The near plane itself counts as clipped, so the test is x <= NEAR. That also keeps x = 0
    // away from the division by depth.
    for (float x : {NEAR, 0.5f, 0.0f, -3.0f}) {
        TViewVertex v;
        v.x = x, v.y = 1, v.z = 1;
        f.context.ProjectVertex(v);
        EXPECT_TRUE(CMeshRenderer::IsClipped(v)) << x;
        EXPECT_EQ(v.sx, 0.0f);
        EXPECT_EQ(v.sy, 0.0f);
        EXPECT_EQ(v.sz, 1.1754944e-38f);
        // A projected point has rhw = 1 / x, which is positive, so this negative value can't be
        // mistaken for a real one.
        EXPECT_EQ(v.rhw, -3.4028235e+38f);
    }
}

TEST(MeshRendererTest, ProjectVertexOrthographic)
{
    TContextFixture f;
    f.camera.SetOrthographic();
    // The width has to be set before Begin, since the frame derives its pixels-per-unit scale from
    // it.
    f.camera.SetOrthoWidth(64.0f);
    f.Begin(); // s = 640 / 64 = 10
    EXPECT_FLOAT_EQ(f.context.m_OrthoScale, 10.0f);
    EXPECT_FLOAT_EQ(f.context.m_NearScale, 10.0f);
    struct TCase
    {
        float x, y, z;
    } cases[] = {{2, 0, 0}, {30, 3, -2}, {100, -7, 4}};
    for (const auto& c : cases) {
        TViewVertex v;
        v.x = c.x, v.y = c.y, v.z = c.z;
        f.context.ProjectVertex(v);
        // The offset does not depend on depth: (30, 3, -2) lands at (290, 260), and would do so at
        // any x in view.
        EXPECT_FLOAT_EQ(v.sx, 320 - c.y * 10);
        EXPECT_FLOAT_EQ(v.sy, 240 - c.z * 10);
        EXPECT_FLOAT_EQ(v.sz, (c.x - NEAR) / (FAR - NEAR));
        // Depth is linear in x here, unlike in perspective, yet rhw still carries 1 / x although
        // the position is not divided by it.
        EXPECT_FLOAT_EQ(v.rhw, 1 / c.x);
    }
}

TEST(MeshRendererTest, LinesClipAtTheNearPlane)
{
    TContextFixture f;
    f.Begin();
    // Both ends behind: nothing.
    f.context.AddLine({0.5f, 0, 0}, {-2, 1, 1}, 0xFFFF0000);
    EXPECT_TRUE(f.rasterizer.m_Lines.empty());
    // Both in front: the projected ends.
    f.context.AddLine({2, 1, 0}, {4, 0, 2}, 0xFF00FF00);
    ASSERT_EQ(f.rasterizer.m_Lines.size(), 1u);
    EXPECT_NEAR(f.rasterizer.m_Lines[0].vertices[0].x, 320 - 160, 1e-3f);
    EXPECT_EQ(f.rasterizer.m_Lines[0].vertices[1].diffuse, 0xFF00FF00u);
    // One end behind: it moves onto the near plane, depth 0, rhw 1 / near, on the segment.
    for (bool firstBehind : {true, false}) {
        const TVector3 behind(0, 2, 0), front(3, -1, 2);
        if (firstBehind)
            f.context.AddLine(behind, front, 0xFFFFFFFF);
        else
            f.context.AddLine(front, behind, 0xFFFFFFFF);
        // Lines from earlier steps are still in the record, so only the newest one belongs to this
        // pass.
        const auto& line = f.rasterizer.m_Lines.back();
        const TScreenVertex& cut = line.vertices[firstBehind ? 0 : 1];
        EXPECT_EQ(cut.z, 0.0f);
        EXPECT_FLOAT_EQ(cut.rhw, 1.0f / NEAR);
        // At x = 1 the segment is at t = 1/3: y = 1, z = 2/3.
        EXPECT_NEAR(cut.x, 320 - 1.0f * 320, 1e-3f);
        EXPECT_NEAR(cut.y, 240 - (2.0f / 3.0f) * 320, 1e-3f);
        const TScreenVertex& kept = line.vertices[firstBehind ? 1 : 0];
        EXPECT_FLOAT_EQ(kept.rhw, 1.0f / 3.0f);
    }
}

TEST(MeshRendererTest, FlushWithAnEmptyListMakesNoCall)
{
    TContextFixture f;
    f.Begin();
    // Drops the calls made by Begin. What is left shows that an empty flush does not even switch
    // culling or depth writes off and on again.
    f.rasterizer.m_Calls.clear();
    f.context.FlushDeferred(false);
    EXPECT_TRUE(f.rasterizer.m_Calls.empty());
}

TEST(MeshRendererTest, SpritesAreDeferredAndDrawnFarToNear)
{
    TContextFixture f;
    f.Begin();
    // Neither ascending nor descending, so drawing in submission order or in its reverse would not
    // pass.
    const float depths[] = {5, 40, 12, 80, 2};
    for (float d : depths)
        f.context.DrawSprite({d, 0, 0}, 1.0f, nullptr, 0xFF112233);
    EXPECT_TRUE(f.rasterizer.m_Draws.empty()) << "sprites wait for the flush";
    // Behind the camera and at the near plane: dropped.
    f.context.DrawSprite({NEAR, 0, 0}, 1.0f, nullptr, 0xFFFFFFFF);
    f.context.DrawSprite({-4, 0, 0}, 1.0f, nullptr, 0xFFFFFFFF);
    f.rasterizer.m_Calls.clear();
    f.context.FlushDeferred(false);
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 5u);
    const float order[] = {80, 40, 12, 5, 2};
    for (size_t i = 0; i < 5; ++i) {
        const auto& d = f.rasterizer.m_Draws[i];
        // The rhw identifies the sprite, as it is the reciprocal of the depth it was submitted at.
        EXPECT_FLOAT_EQ(d.vertices[0].rhw, 1 / order[i]);
        EXPECT_EQ(d.triangles, 2);
        // Corners run top left, top right, bottom left, bottom right, and the two triangles share
        // the edge from 1 to 2.
        EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
        EXPECT_FALSE(d.culling);
        EXPECT_FALSE(d.zWrite);
        // Fog off: every deferred vertex carries 0xFF000000.
        for (const auto& v : d.vertices)
            EXPECT_EQ(v.specular, 0xFF000000u);
        // The corners: half size 320 / depth around the centre, texture coordinates inset by 0.02.
        const float half = 320 / order[i];
        EXPECT_NEAR(d.vertices[0].x, 320 - half, 1e-3f);
        EXPECT_NEAR(d.vertices[3].y, 240 + half, 1e-3f);
        EXPECT_FLOAT_EQ(d.vertices[1].u, 0.98f);
        EXPECT_FLOAT_EQ(d.vertices[1].v, 0.02f);
    }
    EXPECT_EQ(f.rasterizer.m_Calls.front(), "Culling(0)");
    EXPECT_EQ(f.rasterizer.m_Calls[1], "ZWrite(0)");
    // The flush ends by turning culling and depth writes back on. Without that, whatever is drawn
    // next in the frame would inherit the sprites' state.
    EXPECT_EQ(f.rasterizer.m_Calls[f.rasterizer.m_Calls.size() - 2], "Culling(1)");
    EXPECT_EQ(f.rasterizer.m_Calls.back(), "ZWrite(1)");
    // The list is empty afterwards.
    f.rasterizer.m_Draws.clear();
    f.context.FlushDeferred(true);
    EXPECT_TRUE(f.rasterizer.m_Draws.empty());
}

TEST(MeshRendererTest, ANaNSortKeyDoesNotBreakTheSort)
{
    TContextFixture f;
    f.Begin();
    for (int i = 0; i < 40; ++i)
        f.context.DrawSprite({float(2 + i), 0, 0}, 1.0f, nullptr, 0xFFFFFFFF);
    // Every ordered comparison with NaN is false, so a plain less-than on the keys is no valid
    // ordering, and std::sort has undefined behaviour with such a comparator. Only the key is
    // spoiled; the vertices keep their real depth.
    f.context.m_Deferred[7].m_Key = std::numeric_limits<float>::quiet_NaN();
    f.context.FlushDeferred(false);
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 40u);
    float last = std::numeric_limits<float>::infinity();
    // Draw 0 is left out, so the sprite with the NaN key may come first whatever its depth. The
    // others must still run from far to near; the small tolerance absorbs the rounding of taking a
    // reciprocal twice.
    for (size_t i = 1; i < 40; ++i) {
        const float depth = 1 / f.rasterizer.m_Draws[i].vertices[0].rhw;
        EXPECT_LE(depth, last + 1e-3f);
        last = depth;
    }
}

TEST(MeshRendererTest, ClippedSegmentRunsFromTheFirstColourToTheSecond)
{
    TContextFixture f;
    f.Begin();
    f.context.DrawClippedSegment({10, -2, 0}, {10, 2, 0}, 0.5f, nullptr, 0xFF0000FF, 0xFFFF0000);
    // From behind the camera into view: p0 moves onto the near plane.
    f.context.DrawClippedSegment({-5, 0, 1}, {20, 0, 1}, 0.1f, nullptr, 0xFF00FF00, 0xFF00FF00);
    // Wholly behind: nothing.
    f.context.DrawClippedSegment({-5, 0, 1}, {0.5f, 0, 1}, 0.1f, nullptr, 0xFF00FF00, 0xFF00FF00);
    f.context.FlushDeferred(false);
    // Two draws from three segments: the last one ends at x = 0.5, in front of the camera but
    // still short of the near plane at 1.
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 2u);
    const TRecordedDraw* across = nullptr;
    for (const auto& d : f.rasterizer.m_Draws)
        if (d.vertices[0].diffuse != 0xFF00FF00u)
            across = &d;
    // The segment is found by colour, so the test does not depend on which of the two is drawn
    // first. The pointer stays valid because nothing is drawn after the search.
    ASSERT_NE(across, nullptr);
    // Corners 0 and 1 are the p1 end (screen x left of centre, since view y = +2 is to the left).
    EXPECT_EQ(across->vertices[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(across->vertices[1].diffuse, 0xFFFF0000u);
    EXPECT_EQ(across->vertices[2].diffuse, 0xFF0000FFu);
    EXPECT_EQ(across->vertices[3].diffuse, 0xFF0000FFu);
    // The p1 end is centred on 320 - 2 * 320 / 10 = 256 and the p0 end on 384.
    EXPECT_LT(across->vertices[0].x, 320.0f);
    EXPECT_GT(across->vertices[2].x, 320.0f);
}

TEST(MeshRendererTest, FogFactorsOfSpriteCorners)
{
    TContextFixture f;
    TFogSettings s;
    s.m_Uniform = 1;
    s.m_FogDistance = 100.0f;
    f.fog.Set(s);
    f.Begin();
    f.context.DrawSprite({50, 0, 0}, 1.0f, nullptr, 0xFFFFFFFF);
    f.context.DrawSprite({10, 0, 0}, 1.0f, nullptr, 0xFFFFFFFF);
    f.context.FlushDeferred(false);
    ASSERT_EQ(f.rasterizer.m_Draws.size(), 2u);
    // The fog factor travels in the top byte of the specular colour, with 255 meaning no fog. The
    // farther sprite is drawn first: 1 - 50 / 100 = 0.5, then 1 - 10 / 100 = 0.9. The tolerance of
    // 1 allows for rounding to a whole byte.
    EXPECT_NEAR(double(f.rasterizer.m_Draws[0].vertices[0].specular >> 24), 0.5 * 255, 1.0);
    EXPECT_NEAR(double(f.rasterizer.m_Draws[1].vertices[0].specular >> 24), 0.9 * 255, 1.0);
    EXPECT_EQ(f.rasterizer.m_Draws[1].vertices[0].specular & 0xFFFFFF, 0u);
}

TEST(FogParamsTest, ReciprocalsAndFactors)
{
    CFogParams fog;
    EXPECT_FALSE(fog.m_Enabled);
    EXPECT_EQ(fog.GetColor(), 0xFF000000u);
    EXPECT_EQ(fog.DistanceFactor(1000, 1), 1.0f);
    TFogSettings s;
    s.m_LowHeight = s.m_HighHeight = 10.0f;
    s.m_FogDistance = 0.0f;
    fog.Set(s);
    EXPECT_TRUE(fog.m_Enabled);
    // Equal heights and a zero fog distance would both mean dividing by zero. The reciprocals stop
    // at 100000 instead, as if the span were 0.00001.
    EXPECT_FLOAT_EQ(fog.m_InvHeightSpan, 100000.0f);
    EXPECT_FLOAT_EQ(fog.m_InvFogDistance, 100000.0f);
    // Equal heights: from full to none within a hundred-thousandth of a unit.
    EXPECT_FLOAT_EQ(fog.HeightFactor({0, 0, 10.0f}), 1.0f);
    // The product is about 0.00002 * 100000 = 2, so 1 - 2 has to be clamped to 0.
    EXPECT_FLOAT_EQ(fog.HeightFactor({0, 0, 10.00002f}), 0.0f);
    // Floats near 10 are about 0.00000095 apart, which moves the factor by nearly 0.1 per step,
    // hence the wide tolerance.
    EXPECT_NEAR(fog.HeightFactor({0, 0, 10.000005f}), 0.5f, 0.1f);
    // Fog distance 0: everything but the camera's own position is fully fogged.
    EXPECT_FLOAT_EQ(fog.DistanceFactor(0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(fog.DistanceFactor(0.01f, 1.0f), 0.0f);
}

TEST(FogParamsTest, CameraHeightScalesTheFloorsAndMixesTheColour)
{
    TFogSettings s;
    s.m_LowHeight = 0.0f;
    s.m_HighHeight = 100.0f;
    s.m_FogDistance = 1000.0f;
    s.m_NearFloor = 0.4f;
    s.m_LowColor = 0xFF204060;
    s.m_HighColor = 0x80A0C0E0;
    struct TCase
    {
        float cameraZ;
        float factor;
        uint32_t color;
        float nearFog; // the factor of a point right at the camera
    } cases[] = {
        {-5.0f, 1.0f, 0xFF204060, 0.6f},
        {50.0f, 0.5f, 0xBF6080A0, 0.8f},
        {150.0f, 0.0f, 0x80A0C0E0, 1.0f}, // above the high height the floor has no effect
    };
    for (const auto& c : cases) {
        CFogParams fog;
        fog.Set(s);
        // Prepare has to follow Set and precede the reads, because the camera factor, the mixed
        // colour and the effective floor depend on the camera's height.
        fog.Prepare({0, 0, c.cameraZ});
        EXPECT_FLOAT_EQ(fog.m_CameraFactor, c.factor) << c.cameraZ;
        // At height 50 the factor is 0.5, so each channel is the mean of the two colours with the
        // fraction dropped: alpha (255 + 128) / 2 = 191.5 becomes 0xBF.
        EXPECT_EQ(fog.GetColor(), c.color) << c.cameraZ;
        // The floor is scaled by the camera factor: 1 - 0.4 * 0.5 = 0.8 at height 50.
        EXPECT_FLOAT_EQ(fog.DistanceFactor(0.0f, 1.0f), c.nearFog) << c.cameraZ;
        // Far away the distance term wins over the floor.
        EXPECT_NEAR(fog.DistanceFactor(900.0f, 1.0f), 0.1f, 1e-6f) << c.cameraZ;
    }
    // Uniform fog ignores heights entirely.
    s.m_Uniform = 1;
    CFogParams uniform;
    uniform.Set(s);
    uniform.Prepare({0, 0, 1000});
    // With height fog a camera at 1000 would get 0, being far above the high height of 100.
    EXPECT_FLOAT_EQ(uniform.m_CameraFactor, 1.0f);
    EXPECT_FLOAT_EQ(uniform.HeightFactor({0, 0, 500}), 1.0f);
}

TEST(ColorHelpersTest, ModulateAndAddClampEveryChannel)
{
    // The factors come in the order alpha, red, green, blue: 0x80 * 0.5 = 0x40, 0xFF * 1 = 0xFF,
    // 0x40 * 2 = 0x80 and 0x20 * 0.5 = 0x10.
    EXPECT_EQ(ModulateColor(0x80FF4020, 0.5f, 1.0f, 2.0f, 0.5f), 0x40FF8010u);
    EXPECT_EQ(ModulateColor(0xFFFFFFFF, -1.0f, 0.0f, 3.0f, 1.0f), 0x0000FFFFu);
    // Red overflows (240 + 32) and stops at 255, green would fall to -32 and stops at 0, and
    // blue's 16.9 is cut to 16, not rounded.
    EXPECT_EQ(AddColor(0x10F00010, 16.0f, 32.0f, -32.0f, 0.9f), 0x20FF0010u);
    const TVector3 n = NormalizeApprox({4, -2, 2});
    // The divisor is 5, while the true length is about 4.90, so the result is slightly shorter
    // than a unit vector.
    EXPECT_FLOAT_EQ(n.x, 4 / 5.0f);
    EXPECT_FLOAT_EQ(n.y, -2 / 5.0f);
    const TVector3 zero = NormalizeApprox({0, 0, 0});
    EXPECT_TRUE(zero.IsZero());
    TMatrix4 m;
    m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
    m.m[0] = 2;
    const TVector3 t = TransformByMatrix4({1, 1, 1}, m);
    // The translation sits in elements 12 to 14 and a fresh matrix is the identity: x = 1 * 2 + 1,
    // y = 1 + 2, z = 1 + 3.
    EXPECT_EQ(t, TVector3(3, 3, 4));
}

} // namespace
