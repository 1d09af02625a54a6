// Camera settings and view volumes: far corners, slices, box and sphere classification, outlines.
#include "core/ViewVolume.h"
#include "core/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

void ExpectVec(const TVector3& v, float x, float y, float z, float eps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A camera at (100, 50, 20) looking along world +y (its Y axis, to the left, is world -x).
CCamera TurnedCamera()
{
    CCamera cam;
    cam.m_Frame.RotateAboutZ(-PI / 2); // X' = Y: looking along +y
    cam.m_Frame.m_Position.Set(100, 50, 20);
    cam.m_Far = 1000.0f;
    cam.SetFieldOfView(PI / 2);
    return cam;
}

} // namespace

TEST(Camera, DefaultsFarCornersAndExtent)
{
    CCamera cam;
    EXPECT_FLOAT_EQ(cam.m_Near, 0.3f);
    EXPECT_FLOAT_EQ(cam.m_Far, 10000.0f);
    EXPECT_NEAR(cam.m_FieldOfView, 2.0943952f, 1e-6f);
    EXPECT_FLOAT_EQ(cam.m_Aspect, 1.0f);
    EXPECT_FALSE(cam.m_Orthographic);
    EXPECT_EQ(cam.m_ViewVolume, nullptr);

    struct Corner
    {
        int i;
        float y, z;
    };
    const float e = 17320.508f;
    const Corner corners[] = {{0, e, e}, {1, -e, e}, {2, e, -e}, {3, -e, -e}};
    for (const Corner& c : corners) {
        TVector3 p;
        cam.GetFarPlaneCorner(p, c.i);
        ExpectVec(p, 10000.0f, c.y, c.z, 0.05f);
    }
    cam.m_Aspect = 2.0f;
    cam.SetOrthographic();
    cam.SetOrthoWidth(40.0f);
    TVector3 p;
    cam.GetFarPlaneCorner(p, 3);
    ExpectVec(p, 10000.0f, -20.0f, -10.0f, 1e-4f);

    CCamera ext;
    ext.SetFieldOfViewFromExtent(10, 10);
    EXPECT_NEAR(ext.m_FieldOfView, PI / 2, 1e-6f);
    EXPECT_NEAR(ext.m_TanHalf, 1.0f, 1e-6f);
    EXPECT_NEAR(ext.m_SinHalf, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(ext.m_CosHalf, std::sqrt(0.5f), 1e-6f);
}

TEST(Camera, ViewMatrixAndVolumePoints)
{
    const CCamera cam = TurnedCamera();
    TMatrix4 view;
    cam.GetViewMatrix(view);
    const TVector3 world(90, 80, 25);
    const TVector4 v = {world.x, world.y, world.z, 1};
    const float out[3] = {v.x * view.m[0] + v.y * view.m[4] + v.z * view.m[8] + view.m[12],
                          v.x * view.m[1] + v.y * view.m[5] + v.z * view.m[9] + view.m[13],
                          v.x * view.m[2] + v.y * view.m[6] + v.z * view.m[10] + view.m[14]};
    const TVector3 local = cam.WorldToView(world);
    EXPECT_NEAR(out[0], local.x, 1e-3f);
    EXPECT_NEAR(out[1], local.y, 1e-3f);
    EXPECT_NEAR(out[2], local.z, 1e-3f);
    ExpectVec(local, 30, 10, 5, 1e-4f); // 30 ahead, 10 to the left (world -x), 5 up

    CCamera c;
    c.m_Near = 1;
    c.m_Far = 11;
    c.SetFieldOfView(PI / 2);
    c.m_Aspect = 2;
    TVector3 p;
    c.GetViewVolumePoint(p, {0, 0, 0});
    ExpectVec(p, 1, -1, -0.5f, 1e-5f); // near bottom right
    c.GetViewVolumePoint(p, {1, 1, 1});
    ExpectVec(p, 11, 11, 5.5f, 1e-4f); // far top left

    // A copy does not share the volume.
    CCamera withVolume;
    withVolume.UpdateViewVolume();
    CCamera copy(withVolume);
    EXPECT_EQ(copy.m_ViewVolume, nullptr);
    copy = withVolume;
    EXPECT_EQ(copy.m_ViewVolume, nullptr);
}

TEST(ViewVolume, WholeViewClassifiesBoxesAndSpheres)
{
    const CCamera cam = TurnedCamera();
    CViewVolume vol;
    vol.FromCamera(cam);
    ASSERT_EQ(vol.m_PlaneCount, 5);

    struct BoxCase
    {
        const char* what;
        TBox box;
        int expected;
    };
    const BoxCase boxes[] = {
        {"far behind", TBox({90, -500, 10}, {110, -400, 30}), -1},
        {"around the whole volume", TBox({-2000, -2000, -2000}, {2000, 2000, 2000}), 0},
        {"small on the axis", TBox({99, 149, 19}, {101, 151, 21}), 1},
        {"cut by a side plane", TBox({190, 140, 15}, {210, 160, 25}), 0}, // 100 ahead, 100 to the right: the edge
        {"beyond the far plane", TBox({90, 1100, 10}, {110, 1200, 30}), -1},
        {"outside a side, inside the bounds", TBox({300, 60, 10}, {320, 70, 30}), -1},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(vol.TestBox(c.box), c.expected) << c.what;

    // Spheres: 1 inside, 0 crossing, -1 outside; a centre on a plane always crosses.
    EXPECT_EQ(vol.TestSphere({100, 150, 20}, 5), 1);
    EXPECT_EQ(vol.TestSphere({100, 150, 20}, 200), 0);
    EXPECT_EQ(vol.TestSphere({100, -100, 20}, 5), -1);
    for (float r : {0.001f, 1.0f, 50.0f}) {
        EXPECT_EQ(vol.TestSphere({200, 150, 20}, r), 0) << r;  // on the right plane (45 degrees)
        EXPECT_EQ(vol.TestSphere({100, 1050, 20}, r), 0) << r; // on the far plane
    }
    // The owning camera answers the same through its clip planes.
    CCamera owner = TurnedCamera();
    EXPECT_EQ(owner.ClipTestSphere({100, 150, 20}, 5), 1);
    EXPECT_EQ(owner.ClipTestSphere({100, -100, 20}, 5), -1);
}

TEST(ViewVolume, OrthographicSliceIsExact)
{
    CCamera cam;
    cam.SetOrthographic();
    cam.SetOrthoWidth(100.0f);
    cam.m_Near = 0;
    cam.m_Far = 200;
    // The middle of the view: depth 50..150, across and up 25 %..75 %: y and z in -25..25.
    const CViewVolume vol(cam, TBox({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}));
    ASSERT_EQ(vol.m_PlaneCount, 6);
    EXPECT_EQ(vol.m_Bounds, TBox({50, -25, -25}, {150, 25, 25}));
    struct BoxCase
    {
        TBox box;
        int expected;
    };
    const BoxCase boxes[] = {
        {TBox({60, -10, -10}, {70, 10, 10}), 1},  {TBox({40, -10, -10}, {60, 10, 10}), 0}, // through the near plane
        {TBox({10, -10, -10}, {40, 10, 10}), -1}, {TBox({60, 30, -10}, {70, 40, 10}), -1},
        {TBox({60, 20, -10}, {70, 40, 10}), 0},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(vol.TestBox(c.box), c.expected) << c.box.min.x << " " << c.box.min.y;
}

TEST(ViewVolume, ConvexHullOutlines)
{
    std::vector<int> hull;
    const TVector2 collinear[] = {{0, 0}, {1, 0}, {2, 0}};
    ConvexHull2D(collinear, 3, hull);
    EXPECT_TRUE(hull.empty());

    // Square with one point inside: pivot, the three other corners clockwise, pivot again.
    const TVector2 square[] = {{1, 1}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {1, 0}};
    ConvexHull2D(square, 5, hull);
    const std::vector<int> expected = {3, 2, 0, 4, 3};
    EXPECT_EQ(hull, expected);

    // Points that all project onto one line leave every outline empty.
    CViewVolume vol;
    const TVector3 line[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    vol.BuildProjections(line, 4);
    for (const auto& outline : vol.m_Outlines)
        EXPECT_TRUE(outline.empty());

    // A full view gets three outlines whose edges face outwards: the eye's projection lies inside each.
    CViewVolume whole;
    whole.FromCamera(TurnedCamera());
    const TVector3 inside(100, 300, 20);
    for (int proj = 0; proj < 3; ++proj) {
        ASSERT_FALSE(whole.m_Outlines[proj].empty()) << proj;
        const float u = inside.GetComponent(proj);
        const float v = inside.GetComponent((proj + 1) % 3);
        for (const TOutlineEdge& e : whole.m_Outlines[proj])
            EXPECT_LE(e.m_NX * u + e.m_NY * v + e.m_D, 0.0f) << proj;
    }
}
