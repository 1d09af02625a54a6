// Polyhedron trees: shared copies, compound hulls and the integrals of their solids.
#include "physics/convex/PolyhedronNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Returns a raw pointer that no one owns yet; Leaf hands it to a node's m_Polyhedron.
CConvexPolyhedron* HullOf(const std::vector<TVector3>& points)
{
    auto* poly = new CConvexPolyhedron();
    for (const auto& p : points)
        poly->AddVertex(p, "p");
    // EXPECT rather than ASSERT: the ASSERT macros return void on failure, so they would not
    // compile in a function that returns a pointer.
    EXPECT_EQ(poly->BuildHull(), 0);
    return poly;
}

// The low three bits of i pick lo or hi for x, y and z, so 0 to 7 visit each corner once: i = 5
// (binary 101) gives (hi.x, lo.y, hi.z).
std::vector<TVector3> Box(TVector3 lo, TVector3 hi)
{
    std::vector<TVector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    return p;
}

CPolyhedronNode* Leaf(const std::vector<TVector3>& points)
{
    auto* node = new CPolyhedronNode();
    node->m_Polyhedron.Assign(HullOf(points));
    return node;
}

// The reference count tells sharing from copying: each polyhedron must go from one reference to
// two with the clone and back to one when the clone is destroyed.
TEST(PolyhedronNodeTest, CloneSharesPolyhedraAndDestroyRestoresTheCounts)
{
    CPolyhedronNode* root = Leaf(Box({0, 0, 0}, {1, 1, 1}));
    // The children span [0, 0.5], [1, 1.5] and [2, 2.5] in x, each with a polyhedron of its own,
    // so the counts can be followed separately.
    for (int i = 0; i < 3; ++i)
        root->m_Children.push_back(Leaf(Box({float(i), 0, 0}, {float(i) + 0.5f, 1, 1})));
    std::snprintf(root->m_Name, sizeof root->m_Name, "root");
    // A value the unit cube could not yield (its volume is 1), so a clone that recomputed the
    // field instead of copying it would fail.
    root->m_Volume = 7;
    CPolyhedronNode* copy = CPolyhedronNode::Clone(*root);
    ASSERT_EQ(copy->m_Children.size(), 3u);
    EXPECT_EQ(std::string(copy->m_Name), "root");
    EXPECT_EQ(copy->m_Volume, 7.0f);
    EXPECT_EQ(root->m_Polyhedron->m_RefCount, 2);
    for (size_t i = 0; i < 3; ++i) {
        // The nodes must differ while the polyhedra they point to are the same objects.
        EXPECT_NE(copy->m_Children[i], root->m_Children[i]);
        EXPECT_EQ(copy->m_Children[i]->m_Polyhedron.Get(), root->m_Children[i]->m_Polyhedron.Get());
        EXPECT_EQ(root->m_Children[i]->m_Polyhedron->m_RefCount, 2);
    }
    // The copy goes first while root still holds its references; reading root's vertices
    // afterwards shows that the shared polyhedra outlive one of their trees.
    DestroyPolyhedronTree(copy);
    EXPECT_EQ(root->m_Polyhedron->m_RefCount, 1);
    for (auto* child : root->m_Children)
        EXPECT_EQ(child->m_Polyhedron->m_RefCount, 1);
    EXPECT_EQ(root->m_Children[2]->m_Polyhedron->m_Vertices.size(), 8u);
    DestroyPolyhedronTree(root);
}

// The second tetrahedron lies wholly inside the first: its corners have x + y + z of at most 2,
// and the slanted face of the outer one is at 4. Only the outer four corners may survive.
TEST(PolyhedronNodeTest, CompoundHullKeepsTheOuterCorners)
{
    CPolyhedronNode root;
    root.m_Children.push_back(Leaf({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}}));
    root.m_Children.push_back(Leaf({{0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1}}));
    EXPECT_EQ(root.BuildCompoundHull(), 0);
    ASSERT_TRUE(root.m_Polyhedron);
    ASSERT_EQ(root.m_Polyhedron->m_Vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(root.m_Polyhedron->m_Vertices[i]->name), "v" + std::to_string(i));
        EXPECT_EQ(root.m_Polyhedron->m_Vertices[i]->coords, root.m_Children[0]->m_Polyhedron->m_Vertices[i]->coords);
    }
    EXPECT_EQ(root.m_Polyhedron->Check(), 0);
}

TEST(PolyhedronNodeTest, CompoundHullOfFlatPiecesFails)
{
    CPolyhedronNode root;
    // Two flat pieces in one plane: each is a polyhedron of vertices only.
    for (float x : {0.0f, 2.0f}) {
        // Built by hand because HullOf expects BuildHull to succeed, which three points in a plane
        // cannot give.
        auto* child = new CPolyhedronNode();
        auto* poly = new CConvexPolyhedron();
        for (const TVector3& p : {TVector3(x, 0, 0), TVector3(x + 1, 0, 0), TVector3(x, 1, 0)})
            poly->AddVertex(p, "");
        child->m_Polyhedron.Assign(poly);
        root.m_Children.push_back(child);
    }
    testing::internal::CaptureStderr();
    // Failure is reported by the return value and on stderr, but the polyhedron stays in place
    // with all 3 + 3 gathered vertices and no faces.
    EXPECT_EQ(root.BuildCompoundHull(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error building convex hull of Polyhedron"), std::string::npos);
    ASSERT_TRUE(root.m_Polyhedron);
    EXPECT_EQ(root.m_Polyhedron->m_Vertices.size(), 6u);
    EXPECT_TRUE(root.m_Polyhedron->m_Faces.empty());
}

TEST(PolyhedronNodeTest, MassPropertiesOfKnownSolids)
{
    // Box [x0, x1] x [y0, y1] x [z0, z1]: V = abc, first moments V x centre, second moments integrate to
    // (x1^3 - x0^3) / 3 x bc, products (xy) to (x1^2 - x0^2)(y1^2 - y0^2) / 4 x c.
    const float x0 = 1, x1 = 3, y0 = -1, y1 = 0.5f, z0 = 2, z1 = 2.5f;
    // The edges 2, 1.5 and 0.5 all differ, so a mix-up of axes shows; the volume is 1.5.
    const float a = x1 - x0, b = y1 - y0, c = z1 - z0;
    struct TCase
    {
        const char* what;
        std::vector<TVector3> points;
        float volume;
        TVector3 first;
        TVector3 second;
        // Each component is named by the axis it leaves out: x holds the integral of yz, y that of
        // zx and z that of xy.
        TVector3 products;
        // Distance from the centroid to the farthest vertex. For the tetrahedron that is from
        // (1/4, 1/4, 1/4) to (1, 0, 0), about 0.829, while the origin is only 0.433 away.
        float radius;
    } cases[] = {
        {"offset box",
         Box({x0, y0, z0}, {x1, y1, z1}),
         a * b * c,
         TVector3(2, -0.25f, 2.25f) * (a * b * c),
         {(x1 * x1 * x1 - x0 * x0 * x0) / 3 * b * c, (y1 * y1 * y1 - y0 * y0 * y0) / 3 * a * c,
          (z1 * z1 * z1 - z0 * z0 * z0) / 3 * a * b},
         {(y1 * y1 - y0 * y0) * (z1 * z1 - z0 * z0) / 4 * a, (z1 * z1 - z0 * z0) * (x1 * x1 - x0 * x0) / 4 * b,
          (x1 * x1 - x0 * x0) * (y1 * y1 - y0 * y0) / 4 * c},
         0.5f * std::sqrt(a * a + b * b + c * c)},
        // The corner tetrahedron of the unit cube: V = 1/6, centroid 1/4, x^2 integrates to 1/60, xy to 1/120.
        {"tetrahedron",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         1.0f / 6,
         TVector3(1, 1, 1) * (1.0f / 24),
         TVector3(1, 1, 1) * (1.0f / 60),
         TVector3(1, 1, 1) * (1.0f / 120),
         std::sqrt(0.75f * 0.75f + 2 * 0.25f * 0.25f)},
    };
    for (const auto& tc : cases) {
        CPolyhedronNode* node = Leaf(tc.points);
        node->ComputeMassProperties();
        EXPECT_NEAR(node->m_Volume, tc.volume, 1e-5f) << tc.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(node->m_FirstMoments.GetComponent(i), tc.first.GetComponent(i), 1e-4f) << tc.what << i;
            EXPECT_NEAR(node->m_SecondMoments.GetComponent(i), tc.second.GetComponent(i), 1e-4f) << tc.what << i;
            EXPECT_NEAR(node->m_Products.GetComponent(i), tc.products.GetComponent(i), 1e-4f) << tc.what << i;
        }
        EXPECT_NEAR(node->m_Radius, tc.radius, 1e-5f) << tc.what;
        DestroyPolyhedronTree(node);
    }
}

// The children get their integrals before the root is asked for its own. In x the first moments
// add up as 0.5 + 2 x 2 = 4.5, the second as 1/3 + 26/3 = 9, and xy as 1/4 + 2 = 9/4.
TEST(PolyhedronNodeTest, CompoundMassPropertiesSumTheChildren)
{
    CPolyhedronNode root;
    root.m_Children.push_back(Leaf(Box({0, 0, 0}, {1, 1, 1})));
    root.m_Children.push_back(Leaf(Box({1, 0, 0}, {3, 1, 1})));
    for (auto* child : root.m_Children)
        child->ComputeMassProperties();
    ASSERT_EQ(root.BuildCompoundHull(), 0);
    root.ComputeMassProperties();
    // The two boxes make the box [0, 3] x [0, 1] x [0, 1].
    EXPECT_NEAR(root.m_Volume, 3, 1e-5f);
    EXPECT_NEAR(root.m_FirstMoments.x, 4.5f, 1e-4f);
    EXPECT_NEAR(root.m_SecondMoments.x, 9, 1e-4f);
    EXPECT_NEAR(root.m_Products.z, 9.0f / 4, 1e-4f);
    EXPECT_NEAR(root.m_Radius, std::sqrt(1.5f * 1.5f + 0.5f), 1e-5f);
    // The seam at x = 1 must not split the long sides, so the hull has six faces like a single
    // box.
    EXPECT_EQ(root.m_Polyhedron->m_Faces.size(), 6u);
}

// The order matters: moving first would give (2, 2, 3), which the turn would take to (-2, 2, 3)
// instead of the expected (1, 3, 3).
TEST(PolyhedronNodeTest, QuaternionPlacementRotatesThenMoves)
{
    // A quarter turn about z: (1, 0, 0) -> (0, 1, 0), then moved by (1, 2, 3).
    TQuatTransform q;
    // A quaternion holds the half angle, so a turn of 90 degrees has w = cos 45 and z = sin 45,
    // both the root of 0.5.
    q.w = std::sqrt(0.5f);
    q.z = std::sqrt(0.5f);
    q.tx = 1;
    q.ty = 2;
    q.tz = 3;
    const TVector3 p = q.Apply({1, 0, 0});
    EXPECT_NEAR(p.x, 1, 1e-6f);
    EXPECT_NEAR(p.y, 3, 1e-6f);
    EXPECT_NEAR(p.z, 3, 1e-6f);
}

} // namespace
