// The ski-run tool's cut: legs between consecutive nodes graded between the node heights, with a rounded trough
// along the centre line, then cleared of trees and smoothed.
#include "world/SkiLogicLayer.h"

#include "core/DebugPrintf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double HALF_PI = 1.570796326795;

} // namespace

void CSkiLogicLayer::ShapeSkiRunLegs(bool additive, bool followTerrain)
{
    const int32_t columns = m_Columns;
    if (m_Cells.empty() || columns <= 0 || m_Rows <= 0)
        return;
    const size_t cellCount = m_Cells.size();
    for (size_t i = 1; i < m_SkiRunNodes.size(); ++i) {
        const TSkiRunNode& a = m_SkiRunNodes[i - 1];
        const TSkiRunNode& b = m_SkiRunNodes[i];
        // A stored index outside the grid stands for the nearest cell.
        const int32_t ia = std::clamp(a.cell, 0, static_cast<int32_t>(cellCount) - 1);
        const int32_t ib = std::clamp(b.cell, 0, static_cast<int32_t>(cellCount) - 1);
        const double ax = ia % columns, ay = ia / columns;
        const double bx = ib % columns, by = ib / columns;
        const double abx = bx - ax, aby = by - ay;
        const double length2 = abx * abx + aby * aby;
        const double length = std::sqrt(length2);
        const int32_t grow = std::max(a.width, b.width);
        const int32_t c0 = std::clamp(static_cast<int32_t>(std::min(ax, bx)) - grow, 1, columns);
        const int32_t c1 = std::clamp(static_cast<int32_t>(std::max(ax, bx)) + grow, 1, columns);
        const int32_t r0 = std::clamp(static_cast<int32_t>(std::min(ay, by)) - grow, 1, columns);
        const int32_t r1 = std::clamp(static_cast<int32_t>(std::max(ay, by)) + grow, 1, columns);
        for (int32_t rr = r0; rr <= r1; ++rr)
            for (int32_t cc = c0; cc <= c1; ++cc) {
                const int32_t column = std::clamp(cc, 0, columns - 1);
                const int32_t row = std::clamp(rr, 0, m_Rows - 1);
                CQuadBucket& cell = m_Cells[static_cast<size_t>(column + row * columns)];
                const double ex = static_cast<int32_t>((cell.m_Centre.x - GRID_ORIGIN) * 0.1f);
                const double ey = static_cast<int32_t>((cell.m_Centre.y - GRID_ORIGIN) * 0.1f);
                // The nearest point of the leg; a leg of one cell is its start.
                double t = 0.0;
                if (length2 > 0.0)
                    t = std::clamp(((ex - ax) * abx + (ey - ay) * aby) / length2, 0.0, 1.0);
                const bool atA = t <= 0.0;
                const bool atB = length > 0.0 && t >= 1.0;
                const double qx = ax + abx * t, qy = ay + aby * t;
                const double w = atA ? a.width : atB ? b.width : a.width + t * (b.width - a.width);
                const double distance2 = (ex - qx) * (ex - qx) + (ey - qy) * (ey - qy);
                if (!(distance2 < w * w) || cell.HasFlags(CF_SKI_RUN))
                    continue;
                cell.SetFlags(CF_SKI_RUN);
                m_SelQuads.push_back(column + row * columns);
                double& height = Height(column, row);
                const double h0 = height;
                double h = h0;
                if (!followTerrain)
                    h = atA ? a.oldHeight : atB ? b.oldHeight : a.oldHeight + t * (b.oldHeight - a.oldHeight);
                const double depth = atA ? a.depth : atB ? b.depth : a.depth + t * (b.depth - a.depth);
                h -= depth * std::cos(distance2 / (w * w) * HALF_PI);
                h = std::max(h, 0.0);
                if (!additive && !followTerrain)
                    h = std::min(h, h0);
                height = h;
            }
    }
}

void CSkiLogicLayer::ExecuteSkiRun(bool additive, bool followTerrain)
{
    m_SelQuads.clear();
    for (size_t i = 0; i < m_SkiRunNodes.size(); ++i) {
        const TSkiRunNode& node = m_SkiRunNodes[i];
        DebugPrintf("Ski Run Node #%i:  Width: %d  Height: %d  BucketIndex: %i  OldNodeHeight: %f \n",
                    static_cast<int>(i), node.width, node.depth, node.cell, node.oldHeight);
    }
    ShapeSkiRunLegs(additive, followTerrain);
    ApplyHeights(true);
    for (CQuadBucket& cell : m_Cells)
        cell.ClearFlags(CF_SKI_RUN);
    DebugPrintf("Size of m_SelQuads: %d  \n", static_cast<int>(m_SelQuads.size()));
    ClearTrees();
    SmoothTerrain(true);
    m_SelQuads.clear();
    m_SelectionState = 0;
    m_SkiRunNodes.clear();
}
