// Debug spheres, sphere trees and vectors as lines.
#include "scene/DebugShapes.h"
#include "core/SphereTreeNode.h"
#include "tests/scene/SceneTestUtil.h"

#include <gtest/gtest.h>

using namespace scenetest;

namespace {

// Draws debug shapes through a fixture's context and inspects the lines its rasterizer recorded,
// by count, colour and projected position. Begin comes before drawing, and a fresh fixture for
// each case keeps the line counts separate.
TEST(DebugShapesTest, ASphereIsThirtyTwoLinesIndependentOfTheFrameAxes)
{
    TContextFixture plain, turned;
    COrientation a, b;
    a.m_Position = b.m_Position = {20, 1, 2};
    b.RotateAboutZ(0.7f);
    b.RotateAboutX(0.3f);
    plain.Begin();
    turned.Begin();
    DrawDebugSphere(&plain.context, a, 3.0f, 0xFF00FF00);
    DrawDebugSphere(&turned.context, b, 3.0f, 0xFF00FF00);
    ASSERT_EQ(plain.rasterizer.m_Lines.size(), 32u);
    ASSERT_EQ(turned.rasterizer.m_Lines.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        for (int k = 0; k < 2; ++k) {
            EXPECT_FLOAT_EQ(plain.rasterizer.m_Lines[i].vertices[size_t(k)].x,
                            turned.rasterizer.m_Lines[i].vertices[size_t(k)].x);
            EXPECT_EQ(plain.rasterizer.m_Lines[i].vertices[size_t(k)].diffuse, 0xFF00FF00u);
        }
    // The first line runs from the pole (0, 0, r) toward (sin 45, 0, cos 45) x r.
    TViewVertex pole;
    // The sphere's centre (20, 1, 2) plus its radius of 3 along z, projected by the same context
    // to give the expected screen height.
    pole.x = 20, pole.y = 1, pole.z = 5;
    plain.context.ProjectVertex(pole);
    EXPECT_NEAR(plain.rasterizer.m_Lines[0].vertices[0].y, pole.sy, 1e-3f);
}

TEST(DebugShapesTest, TreeDrawsTheRootAndOnlyTheLeaves)
{
    CSphereTreeNode root;
    root.m_Centre = {30, 0, 0};
    root.m_Radius = 5;
    root.SetChildCount(2);
    root.m_Children[0].m_Centre = {28, 0, 0};
    root.m_Children[0].m_Radius = 2;
    // This node is neither root nor leaf and must draw nothing in either case. The leaves are the
    // spheres at 27, 29 and 32, so 3 x 32 = 96 lines, and the flag decides only the root's 32.
    root.m_Children[0].SetChildCount(2); // an inner node below the root
    root.m_Children[0].m_Children[0].m_Centre = {27, 0, 0};
    root.m_Children[0].m_Children[1].m_Centre = {29, 0, 0};
    root.m_Children[1].m_Centre = {32, 0, 0};
    struct TCase
    {
        bool drawInner;
        size_t inner, leaves;
    } cases[] = {{true, 32, 96}, {false, 0, 96}};
    for (const auto& c : cases) {
        TContextFixture f;
        f.Begin();
        DrawDebugSphereTree(&f.context, &root, COrientation(), 0xFFFF0000, 0xFF0000FF, c.drawInner);
        size_t inner = 0, leaves = 0;
        for (const auto& line : f.rasterizer.m_Lines)
            (line.vertices[0].diffuse == 0xFFFF0000u ? inner : leaves) += 1;
        EXPECT_EQ(inner, c.inner);
        EXPECT_EQ(leaves, c.leaves);
    }
}

TEST(DebugShapesTest, VectorIsOneLine)
{
    TContextFixture f;
    f.Begin();
    DrawDebugVector(&f.context, {10, 0, 0}, {0, 1, 0}, 5.0f, 0xFFFFFF00);
    ASSERT_EQ(f.rasterizer.m_Lines.size(), 1u);
    // The tip is at (10, 5, 0). At distance 10 a unit spans 32 pixels and positive y runs left, so
    // x = 320 - 160 = 160.
    EXPECT_NEAR(f.rasterizer.m_Lines[0].vertices[1].x, 320 - 5 * 32, 1e-3f);
}

} // namespace
