// Debug spheres, sphere trees and vectors.
#include "scene/DebugShapes.h"

#include "core/SphereTreeNode.h"
#include "scene/MeshRenderer.h"

#include <array>
#include <cmath>

namespace {

// Spheres, sphere trees and vectors all end up as coloured segments passed to
// CMeshRenderer::AddLine. A sphere scales and shifts one shared grid of unit directions, so the
// trigonometry runs once, on first use. A tree is walked recursively and draws through the sphere
// call. A null context draws nothing.
constexpr int GRID_POINTS = DEBUG_SPHERE_GRID * DEBUG_SPHERE_GRID;

const std::array<TVector3, GRID_POINTS>& UnitSphereGrid()
{
    static const std::array<TVector3, GRID_POINTS> grid = [] {
        std::array<TVector3, GRID_POINTS> g{};
        for (int j = 0; j < DEBUG_SPHERE_GRID; ++j)
            for (int i = 0; i < DEBUG_SPHERE_GRID; ++i) {
                // Dividing by the grid size less one makes the last column repeat the first: 5
                // columns give 0, 90, 180, 270 and 360 degrees, so rings close without wrapping
                // the index.
                const float theta = float(i) * 6.28318530718f / float(DEBUG_SPHERE_GRID - 1);
                const float phi = float(j) * 3.14159265359f / float(DEBUG_SPHERE_GRID - 1);
                g[size_t(i + DEBUG_SPHERE_GRID * j)] = {std::sin(phi) * std::cos(theta),
                                                        std::sin(theta) * std::sin(phi), std::cos(phi)};
            }
        return g;
    }();
    return grid;
}

} // namespace

void DrawDebugSphere(CMeshRenderer* context, const COrientation& frame, float radius, uint32_t argb)
{
    if (!context)
        return;
    const auto& grid = UnitSphereGrid();
    std::array<TVector3, GRID_POINTS> points;
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = frame.m_Position + grid[k] * radius;
    auto at = [&](int i, int j) -> const TVector3& { return points[size_t(i + DEBUG_SPHERE_GRID * j)]; };
    // Both loops stop one short because each cell reads its neighbours at i + 1 and j + 1.
    for (int j = 0; j + 1 < DEBUG_SPHERE_GRID; ++j)
        for (int i = 0; i + 1 < DEBUG_SPHERE_GRID; ++i) {
            context->AddLine(at(i, j), at(i, j + 1), argb);
            context->AddLine(at(i, j), at(i + 1, j), argb);
        }
}

void DrawDebugSphereTree(CMeshRenderer* context, const CSphereTreeNode* node, const COrientation& frame,
                         uint32_t innerArgb, uint32_t leafArgb, bool drawInner)
{
    if (!context || !node)
        return;
    COrientation sphereFrame = frame;
    // Centres at every depth are relative to the same root frame, which is why the recursion
    // passes on frame and not sphereFrame.
    sphereFrame.m_Position = frame.LocalToWorld(node->m_Centre);
    if (node->m_ChildCount > 0 && node->m_Children) {
        if (drawInner)
            DrawDebugSphere(context, sphereFrame, node->m_Radius, innerArgb);
        for (int32_t i = 0; i < node->m_ChildCount; ++i)
            DrawDebugSphereTree(context, &node->m_Children[i], frame, innerArgb, leafArgb, false);
        return;
    }
    DrawDebugSphere(context, sphereFrame, node->m_Radius, leafArgb);
}

void DrawDebugVector(CMeshRenderer* context, const TVector3& start, const TVector3& direction, float length,
                     uint32_t argb)
{
    // The direction is not normalised: (0, 0, 2) with length 3 ends 6 units from start.
    if (context)
        context->AddLine(start, start + direction * length, argb);
}
