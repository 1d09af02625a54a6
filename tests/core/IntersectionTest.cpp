// Ray, beam and beam-array queries against boxes, triangles, spheres and sphere trees.
#include "core/BeamArrayInfo.h"
#include "core/BeamInfo.h"
#include "core/RayInfo.h"
#include "core/SphereTreeNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectVec(const TVector3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectBox(const TBox& b, const TBox& want)
{
    ExpectVec(b.min, want.min.x, want.min.y, want.min.z, 1e-5f);
    ExpectVec(b.max, want.max.x, want.max.y, want.max.z, 1e-5f);
}

const TVector3 TRI_Q0(-1, -1, 0), TRI_Q1(1, -1, 0), TRI_Q2(0, 1, 0), UP(0, 0, 1);

} // namespace

TEST(RayInfo, Boxes)
{
    struct Case
    {
        const char* what;
        TVector3 start, end;
        TBox box;
        bool hit;
        float t;
        TVector3 point, normal;
    };
    const Case cases[] = {
        {"enters the min x face",
         {0, 0, 0},
         {10, 0, 0},
         TBox({2, -1, -1}, {4, 1, 1}),
         true,
         0.2f,
         {2, 0, 0},
         {1, 0, 0}},
        {"starts inside: where it leaves",
         {0, 0, 0},
         {10, 0, 0},
         TBox({-1, -1, -1}, {1, 1, 1}),
         true,
         0.1f,
         {1, 0, 0},
         {-1, 0, 0}},
        {"both ends inside", {0, 0, 0}, {0.5f, 0, 0}, TBox({-1, -1, -1}, {1, 1, 1}), true, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"enters the max y face",
         {0, 10, 0},
         {0, -10, 0},
         TBox({-1, 4, -1}, {1, 6, 1}),
         true,
         0.2f,
         {0, 6, 0},
         {0, -1, 0}},
        {"both ends below", {-5, -5, -5}, {5, -5, 5}, TBox({-1, -1, -1}, {1, 1, 1}), false, 0, {}, {}},
        {"passes beside", {-5, 2, 0}, {5, 2, 0}, TBox({-1, -1, -1}, {1, 1, 1}), false, 0, {}, {}},
        {"stops short", {0, 0, 0}, {1.5f, 0, 0}, TBox({2, -1, -1}, {4, 1, 1}), false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        RayInfo ray(c.start, c.end);
        EXPECT_EQ(ray.TestBox(c.box), c.hit) << c.what;
        if (!c.hit) {
            EXPECT_FALSE(ray.m_Hit.IsHit()) << c.what;
            continue;
        }
        EXPECT_NEAR(ray.m_Hit.t, c.t, 1e-6f) << c.what;
        ExpectVec(ray.m_Hit.point, c.point.x, c.point.y, c.point.z);
        ExpectVec(ray.m_Hit.normal, c.normal.x, c.normal.y, c.normal.z);
    }
}

TEST(RayInfo, TrianglesOneAndTwoSided)
{
    RayInfo down({0, 0, 5}, {0, 0, -5});
    ASSERT_TRUE(down.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_FLOAT_EQ(down.m_Hit.t, 0.5f);
    EXPECT_FLOAT_EQ(down.m_Hit.u, 0.25f);
    EXPECT_FLOAT_EQ(down.m_Hit.v, 0.5f);
    ExpectVec(down.m_Hit.normal, 0, 0, 1);

    RayInfo up({0, 0, -5}, {0, 0, 5});
    EXPECT_FALSE(up.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_FALSE(up.m_Hit.IsHit()); // a miss leaves the record untouched
    ASSERT_TRUE(up.TestTriangle2Sided(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_FLOAT_EQ(up.m_Hit.t, 0.5f);
    ExpectVec(up.m_Hit.normal, 0, 0, -1); // turned against the incoming segment
    ExpectVec(up.m_Hit.point, 0, 0, 0);

    struct Case
    {
        TVector3 at;
        bool triangle, parallelogram;
    };
    const Case cases[] = {
        {{0.9f, 0.9f, 0}, false, true}, // beyond the hypotenuse, inside the parallelogram
        {{-0.5f, 0, 0}, true, true},
        {{3, 3, 0}, false, false},
        {{-1, -1, 0}, true, true}, // a corner counts
    };
    for (const Case& c : cases) {
        for (bool twoSided : {false, true}) {
            for (bool whole : {false, true}) {
                RayInfo r(c.at + TVector3(0, 0, 2), c.at - TVector3(0, 0, 2));
                const bool hit = twoSided ? r.TestTriangle2Sided(TRI_Q0, TRI_Q1, TRI_Q2, UP, whole)
                                          : r.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, whole);
                EXPECT_EQ(hit, whole ? c.parallelogram : c.triangle)
                    << c.at.x << "," << c.at.y << " twoSided " << twoSided << " whole " << whole;
            }
        }
    }

    // Over many triangles the record ends holding the nearest hit, whatever the order.
    RayInfo pick({0, 0, 10}, {0, 0, -10});
    const float heights[] = {-3, 4, 1, 6, -8};
    for (float h : heights) {
        const TVector3 dz(0, 0, h);
        pick.TestTriangle(TRI_Q0 + dz, TRI_Q1 + dz, TRI_Q2 + dz, UP, false);
    }
    EXPECT_FLOAT_EQ(pick.m_Hit.point.z, 6.0f);
    EXPECT_FALSE(pick.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false)); // farther than the held hit
    EXPECT_FLOAT_EQ(pick.m_Hit.point.z, 6.0f);
}

TEST(RayInfo, Spheres)
{
    RayInfo ray({-5, 0, 0}, {5, 0, 0});
    ASSERT_TRUE(ray.TestSphere({0, 0, 0}, 1));
    EXPECT_NEAR(ray.m_Hit.t, 0.4f, 1e-6f);
    ExpectVec(ray.m_Hit.point, -1, 0, 0);
    ExpectVec(ray.m_Hit.normal, -1, 0, 0);

    RayInfo inside({0, 0, 0}, {5, 0, 0});
    ASSERT_TRUE(inside.TestSphere({0, 0, 0}, 1));
    EXPECT_EQ(inside.m_Hit.t, 0.0f);
    ExpectVec(inside.m_Hit.point, 0, 0, 0);

    EXPECT_FALSE(RayInfo({-5, 2, 0}, {5, 2, 0}).TestSphere({0, 0, 0}, 1));

    // Shorter than sqrt(0.001): a point at the start.
    RayInfo tiny({0.5f, 0, 0}, {0.52f, 0, 0});
    ASSERT_TRUE(tiny.TestSphere({0, 0, 0}, 1));
    EXPECT_EQ(tiny.m_Hit.t, 0.0f);
    ExpectVec(tiny.m_Hit.normal, 1, 0, 0);
    EXPECT_FALSE(RayInfo({1.5f, 0, 0}, {1.52f, 0, 0}).TestSphere({0, 0, 0}, 1));

    // Without INTERSECT_RECORD_HIT the answer is yes or no and nothing is recorded.
    RayInfo yesNo({-5, 0, 0}, {5, 0, 0});
    yesNo.m_Flags = 0;
    EXPECT_TRUE(yesNo.TestSphere({0, 0, 0}, 1));
    EXPECT_FALSE(yesNo.m_Hit.IsHit());
}

TEST(BeamInfo, SpheresTrianglesEdgesAndCorners)
{
    BeamInfo beam({-5, 0, 0}, {5, 0, 0}, 1.0f);
    EXPECT_EQ(beam.m_Kind, INTERSECTION_KIND_BEAM);
    ASSERT_TRUE(beam.TestSphere({0, 0, 0}, 1));
    EXPECT_NEAR(beam.m_Hit.t, 0.3f, 1e-6f);
    ExpectVec(beam.m_Hit.point, -1, 0, 0);
    ExpectVec(beam.m_Hit.normal, -1, 0, 0);

    TBox bounds;
    beam.GetBounds(bounds);
    ExpectBox(bounds, TBox({-6.1f, -1.1f, -1.1f}, {6.1f, 1.1f, 1.1f}));
    // The box test works on the box grown by the radius.
    BeamInfo boxBeam({0, 0, 0}, {10, 0, 0}, 1.0f);
    ASSERT_TRUE(boxBeam.TestBox(TBox({3, -1, -1}, {4, 1, 1})));
    EXPECT_NEAR(boxBeam.m_Hit.t, 0.2f, 1e-6f);

    struct Case
    {
        const char* what;
        TVector3 start, end;
        bool hit;
        float t;
        TVector3 point;
    };
    // A sphere of radius 0.5 dropped onto the triangle in z = 0.
    const Case cases[] = {
        {"face", {0, -0.5f, 5}, {0, -0.5f, -5}, true, 0.45f, {0, -0.5f, 0}},
        {"edge q0-q1 from the side", {0, -5, 0}, {0, 5, 0}, true, 0.35f, {0, -1, 0}},
        {"corner q2 from above and beyond", {0, 1.3f, 5}, {0, 1.3f, -5}, true, 0.46f, {0, 1, 0}},
        {"misses beside", {5, 5, 5}, {5, 5, -5}, false, 0, {}},
        {"moving away", {0, -0.5f, 1}, {0, -0.5f, 5}, false, 0, {}},
    };
    for (const Case& c : cases) {
        BeamInfo b(c.start, c.end, 0.5f);
        EXPECT_EQ(b.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false), c.hit) << c.what;
        if (!c.hit)
            continue;
        EXPECT_NEAR(b.m_Hit.t, c.t, 2e-3f) << c.what;
        ExpectVec(b.m_Hit.point, c.point.x, c.point.y, c.point.z, 2e-3f);
    }

    // From below only the two-sided test hits (clear of the edges, which are met from either side).
    BeamInfo below({0, -0.2f, -5}, {0, -0.2f, 5}, 0.5f);
    EXPECT_FALSE(below.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    ASSERT_TRUE(below.TestTriangle2Sided(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_NEAR(below.m_Hit.t, 0.45f, 1e-5f);
    ExpectVec(below.m_Hit.normal, 0, 0, -1);

    // Starting in contact: with INTERSECT_START_CONTACT the beam hits at once.
    BeamInfo resting({0, -0.5f, 0.3f}, {0, -0.5f, 2}, 0.5f);
    EXPECT_FALSE(resting.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    resting.m_Flags |= INTERSECT_START_CONTACT;
    ASSERT_TRUE(resting.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_EQ(resting.m_Hit.t, 0.0f);
    // ... but with INTERSECT_START_OVER_TRIANGLE only when the start lies over the triangle.
    BeamInfo aside({3, 3, 0.3f}, {3, 3, 2}, 0.5f);
    aside.m_Flags |= INTERSECT_START_CONTACT | INTERSECT_START_OVER_TRIANGLE;
    EXPECT_FALSE(aside.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));

    // A short beam (radius beyond its length) ending in the sphere.
    BeamInfo shortBeam({-1.6f, 0, 0}, {-1.4f, 0, 0}, 0.5f);
    ASSERT_TRUE(shortBeam.IsShort());
    ASSERT_TRUE(shortBeam.TestSphere({0, 0, 0}, 1));
    EXPECT_NEAR(shortBeam.m_Hit.t, 0.5f, 1e-5f);
    ExpectVec(shortBeam.m_Hit.point, -1, 0, 0, 1e-5f);
}

TEST(SphereTree, WalkFitCloneAndBox)
{
    // Root around two leaves at x = -3 and x = +3 (radius 1).
    CSphereTreeNode tree;
    tree.SetChildCount(2);
    tree.m_Children[0].m_Centre.Set(-3, 0, 0);
    tree.m_Children[0].m_Radius = 1;
    tree.m_Children[1].m_Centre.Set(3, 0, 0);
    tree.m_Children[1].m_Radius = 1;
    tree.FitToChildren();
    ExpectVec(tree.m_Centre, 0, 0, 0);
    EXPECT_NEAR(tree.m_Radius, std::sqrt(8.0f * 8.0f + 2.0f * 2.0f + 2.0f * 2.0f) * 0.5f, 1e-5f);
    EXPECT_EQ(tree.GetBox(), TBox({-4, -1, -1}, {4, 1, 1}));
    const float fitted = tree.m_Radius;
    tree.FitToChildren(0.01f);
    EXPECT_NEAR(tree.m_Radius, fitted + 0.01f, 1e-5f);

    COrientation frame;
    frame.m_Position.Set(100, 0, 0);
    CSphereTreeNode* world = tree.CloneTransformed(&frame);
    ExpectVec(world->m_Children[1].m_Centre, 103, 0, 0);
    EXPECT_EQ(world->m_Children[1].m_Stamp, SPHERE_STAMP_NONE);

    // A ray through both leaves: the nearer one wins; the world copy caches the centres for the stamp.
    CSphereTreeNode cache;
    tree.CloneTransformed(nullptr, &cache);
    TSphereTreeQuery q{&tree, &frame, 7, &cache};
    RayInfo ray({90, 0, 0}, {110, 0, 0});
    ASSERT_TRUE(ray.TestSphereTree(q));
    EXPECT_NEAR(ray.m_Hit.t, 0.3f, 1e-5f); // enters the leaf at x = 96
    ExpectVec(cache.m_Children[0].m_Centre, 97, 0, 0);
    EXPECT_EQ(cache.m_Children[0].m_Stamp, 7);
    EXPECT_EQ(ray.m_Flags, INTERSECT_RECORD_HIT); // restored

    // With INTERSECT_FIRST_LEAF the walk ends at the first leaf hit, in tree order: x = +3 from the other side too.
    RayInfo back({110, 0, 0}, {90, 0, 0});
    back.m_Flags |= INTERSECT_FIRST_LEAF;
    ASSERT_TRUE(back.TestSphereTree(q));
    EXPECT_NEAR(back.m_Hit.t, 0.6f, 1e-5f); // leaf 0 (x = 97) is first in the tree
    RayInfo backNearest({110, 0, 0}, {90, 0, 0});
    ASSERT_TRUE(backNearest.TestSphereTree(q));
    EXPECT_NEAR(backNearest.m_Hit.t, 0.3f, 1e-5f); // leaf 1 (x = 103) is nearer

    // A ray that misses the root never reaches the leaves, even if it would hit a leaf placed outside the root.
    CSphereTreeNode odd;
    odd.m_Radius = 0.5f;
    odd.SetChildCount(1);
    odd.m_Children[0].m_Centre.Set(10, 0, 0);
    odd.m_Children[0].m_Radius = 1;
    RayInfo past({10, -5, 0}, {10, 5, 0});
    EXPECT_FALSE(past.TestSphereTree({&odd, nullptr, 0, nullptr}));
    EXPECT_FALSE(past.m_Hit.IsHit());

    delete world;
}

TEST(BeamArrayInfo, NearestBeamWinsFirstOnTies)
{
    BeamArrayInfo arr;
    EXPECT_EQ(arr.m_Kind, INTERSECTION_KIND_BEAM_ARRAY);
    arr.Resize(3);
    arr.m_Beams[0] = BeamInfo({-10, 0, 0}, {10, 0, 0}, 0.5f); // reaches the sphere at t = 0.35
    arr.m_Beams[1] = BeamInfo({-10, 3, 0}, {10, 3, 0}, 0.5f); // misses
    arr.m_Beams[2] = BeamInfo({-10, 0, 1}, {10, 0, 1}, 0.5f); // grazes higher, later
    for (int i = 0; i < 3; ++i)
        arr.m_Beams[i].GetBounds(arr.m_Boxes[i]);
    TBox all;
    arr.GetBounds(all);
    ExpectBox(all, TBox({-10.6f, -0.6f, -0.6f}, {10.6f, 3.6f, 1.6f}));

    ASSERT_TRUE(arr.TestSphere({0, 0, 0}, 2.5f));
    EXPECT_NEAR(arr.m_Hit.t, 0.35f, 1e-5f);

    // Two beams that hit at the same t: the first one's hit stays.
    BeamArrayInfo twins;
    twins.Resize(2);
    twins.m_Beams[0] = BeamInfo({-10, 0, 0.25f}, {10, 0, 0.25f}, 0.5f);
    twins.m_Beams[1] = BeamInfo({-10, 0, -0.25f}, {10, 0, -0.25f}, 0.5f);
    for (int i = 0; i < 2; ++i)
        twins.m_Beams[i].GetBounds(twins.m_Boxes[i]);
    BeamSphereIntersector sphere({0, 0, 0}, 2.0f);
    ASSERT_TRUE(twins.FindNearest(sphere, TBox({-2, -2, -2}, {2, 2, 2})));
    EXPECT_GT(twins.m_Hit.normal.z, 0.0f); // the upper beam's contact

    // A primitive outside every beam's box is not tested.
    EXPECT_FALSE(twins.TestSphere({0, 50, 0}, 1.0f));

    // Flags of the array reach the beams: a zero-length placement probe touching a triangle.
    BeamArrayInfo probe;
    probe.Resize(1);
    probe.m_Beams[0] = BeamInfo({0, -0.5f, 0.2f}, {0, -0.5f, 0.2f}, 0.5f);
    probe.m_Beams[0].GetBounds(probe.m_Boxes[0]);
    probe.m_Flags = INTERSECT_SHARED_INSTANCE | INTERSECT_START_CONTACT;
    EXPECT_TRUE(probe.TestTriangle(TRI_Q0, TRI_Q1, TRI_Q2, UP, false));
    EXPECT_EQ(probe.m_Hit.t, 0.0f);
}
