// The ski-run tool's cut: legs between consecutive nodes graded between the node heights, with a rounded trough
// along the centre line, then cleared of trees and smoothed.
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "world/SkiLogicLayer.h"

#include "core/DebugPrintf.h"
#include "hub/MouseCursor.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double HALF_PI = 1.570796326795;

} // namespace

// Cuts the legs in node order and each cell at most once: CF_SKI_RUN marks a cell as done, so
// where two legs meet at a shared node the earlier leg decides the height. The flag must be clear
// on entry and is left set for ExecuteSkiRun to clear. Fewer than two nodes make no leg and change
// nothing.
void CSkiLogicLayer::ShapeSkiRunLegs(bool additive, bool followTerrain)
{
    const int32_t columns = m_Terrain.m_Columns;
    if (m_Terrain.m_Cells.empty() || columns <= 0 || m_Terrain.m_Rows <= 0)
        return;
    const size_t cellCount = m_Terrain.m_Cells.size();
    for (size_t i = 1; i < m_Play.m_SkiRunNodes.size(); ++i) {
        const TSkiRunNode& a = m_Play.m_SkiRunNodes[i - 1];
        const TSkiRunNode& b = m_Play.m_SkiRunNodes[i];
        // A stored index outside the grid stands for the nearest cell.
        const int32_t ia = std::clamp(a.cell, 0, static_cast<int32_t>(cellCount) - 1);
        const int32_t ib = std::clamp(b.cell, 0, static_cast<int32_t>(cellCount) - 1);
        const double ax = ia % columns, ay = ia / columns;
        const double bx = ib % columns, by = ib / columns;
        const double abx = bx - ax, aby = by - ay;
        const double length2 = abx * abx + aby * aby;
        const double length = std::sqrt(length2);
        const int32_t grow = std::max(a.width, b.width);
        // The box to search is the leg widened by the larger node width, since the trough can
        // reach that far sideways. The upper bound is one past the last column and is pulled back
        // at the look-up below, so a cell in that column can come up twice; the flag test then
        // skips the repeat.
        const int32_t c0 = std::clamp(static_cast<int32_t>(std::min(ax, bx)) - grow, 1, columns);
        const int32_t c1 = std::clamp(static_cast<int32_t>(std::max(ax, bx)) + grow, 1, columns);
        const int32_t r0 = std::clamp(static_cast<int32_t>(std::min(ay, by)) - grow, 1, columns);
        const int32_t r1 = std::clamp(static_cast<int32_t>(std::max(ay, by)) + grow, 1, columns);
        for (int32_t rr = r0; rr <= r1; ++rr)
            for (int32_t cc = c0; cc <= c1; ++cc) {
                const int32_t column = std::clamp(cc, 0, columns - 1);
                const int32_t row = std::clamp(rr, 0, m_Terrain.m_Rows - 1);
                CQuadBucket& cell = m_Terrain.m_Cells[static_cast<size_t>(column + row * columns)];
                const double ex = static_cast<int32_t>((cell.m_Centre.x - GRID_ORIGIN) * 0.1f);
                const double ey = static_cast<int32_t>((cell.m_Centre.y - GRID_ORIGIN) * 0.1f);
                // The nearest point of the leg; a leg of one cell is its start.
                double t = 0.0;
                // The cell is projected on the leg. For a leg from column 10 to column 20 in one
                // row and a cell at column 13 two rows off, t is 3 * 10 / 100 = 0.3 and the
                // squared distance is 4. The clamp makes cells past an end measure to the node
                // itself, which rounds the ends of the run.
                if (length2 > 0.0)
                    t = std::clamp(((ex - ax) * abx + (ey - ay) * aby) / length2, 0.0, 1.0);
                const bool atA = t <= 0.0;
                const bool atB = length > 0.0 && t >= 1.0;
                const double qx = ax + abx * t, qy = ay + aby * t;
                const double w = atA ? a.width : atB ? b.width : a.width + t * (b.width - a.width);
                const double distance2 = (ex - qx) * (ex - qx) + (ey - qy) * (ey - qy);
                // The comparison is strict, so a width of 0 takes no cell and the division by w *
                // w below never meets a zero.
                if (!(distance2 < w * w) || cell.HasFlags(CF_SKI_RUN))
                    continue;
                cell.SetFlags(CF_SKI_RUN);
                m_Terrain.m_SelQuads.push_back(column + row * columns);
                double& height = Height(column, row);
                const double h0 = height;
                double h = h0;
                // A graded leg starts from the straight line between the heights stored in the
                // nodes, whatever the ground does in between. Following the terrain keeps the
                // cell's present height as the base and only the trough is taken off it.
                if (!followTerrain)
                    h = atA ? a.oldHeight : atB ? b.oldHeight : a.oldHeight + t * (b.oldHeight - a.oldHeight);
                const double depth = atA ? a.depth : atB ? b.depth : a.depth + t * (b.depth - a.depth);
                // The cosine gives the full depth on the centre line and fades to nothing at the
                // edge. With a width of 4 and a depth of 6, a cell 2 away has the ratio 4 / 16 =
                // 0.25, so about 0.92 * 6 = 5.5 is taken off.
                h -= depth * std::cos(distance2 / (w * w) * HALF_PI);
                h = std::max(h, 0.0);
                // Without additive a graded leg may dig but not fill. If the grade gives 87 where
                // the ground is at 80, the cell stays at 80; with additive it is raised to 87.
                if (!additive && !followTerrain)
                    h = std::min(h, h0);
                height = h;
            }
    }
}

// Turns the placed nodes into terrain and resets the list for the next run. The order matters: the
// preview's cells are dropped first so that m_SelQuads holds just the cells cut, and that list
// stays filled until the trees are cleared and the ground smoothed.
void CSkiLogicLayer::ExecuteSkiRun(bool additive, bool followTerrain)
{
    m_Terrain.m_SelQuads.clear();
    for (size_t i = 0; i < m_Play.m_SkiRunNodes.size(); ++i) {
        const TSkiRunNode& node = m_Play.m_SkiRunNodes[i];
        DebugPrintf("Ski Run Node #%i:  Width: %d  Height: %d  BucketIndex: %i  OldNodeHeight: %f \n",
                    static_cast<int>(i), node.width, node.depth, node.cell, node.oldHeight);
    }
    ShapeSkiRunLegs(additive, followTerrain);
    ApplyHeights(true);
    // ShapeSkiRunLegs skips flagged cells, so a flag left behind would keep the next run from
    // cutting there.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.ClearFlags(CF_SKI_RUN);
    DebugPrintf("Size of m_Terrain.m_SelQuads: %d  \n", static_cast<int>(m_Terrain.m_SelQuads.size()));
    ClearTrees();
    SmoothTerrain(true);
    m_Terrain.m_SelQuads.clear();
    m_Play.m_View.m_SelectionState = 0;
    m_Play.m_SkiRunNodes.clear();
}

namespace {

constexpr int32_t HIGHLIGHT_GREEN = 1;
constexpr int32_t HIGHLIGHT_YELLOW = 2;

} // namespace

// A state machine advanced by clicks: 0 picks the start, 1 sets a node's width, 2 its depth, 3
// places the next node and leads back to 1, and any other value executes. The node being set lives
// in m_SkiRunEdit and joins m_SkiRunNodes only when its depth is confirmed. The terrain heights
// stay untouched until ExecuteSkiRun.
void CSkiLogicLayer::SkiRunTool(int32_t frame, int32_t mode)
{
    if (!m_World || m_World->m_MouseOverUI || m_Terrain.m_Cells.empty())
        return;
    CSkiWorld& world = *m_World;
    const int32_t columns = m_Terrain.m_Columns;
    const int32_t cellCount = columns * m_Terrain.m_Rows;
    const int32_t hoverColumn = std::clamp(m_Play.m_HoverColumn, 0, columns - 1);
    const int32_t hoverRow = std::clamp(m_Play.m_HoverRow, 0, m_Terrain.m_Rows - 1);
    const int32_t hover = hoverColumn + hoverRow * columns;

    // Cancel: Escape with the right button up, or the right button let go.
    const bool rightDown = world.m_RightButtonDown != 0;
    const bool cancel =
        (InputOf(m_World).IsKeyDown(VK_ESCAPE) && !rightDown) || (m_Play.m_SkiRunRightWasDown && !rightDown);
    // Stored after the test above, which needs the previous call's value to notice the release.
    m_Play.m_SkiRunRightWasDown = rightDown;
    if (cancel) {
        ClearSelection();
        m_Play.m_SkiRunNodes.clear();
        // Cancelling in the middle of a run drops its nodes and returns to picking a start; only a
        // cancel with no start placed leaves the tool.
        if (m_Play.m_SkiRunState == 0) {
            SetMode(MODE_DEFAULT);
            SetTerrainTool(1);
            if (CMouseCursor* cursor = world.GetMouseCursor())
                cursor->SetShape(1);
        }
        m_Play.m_SkiRunState = 0;
        return;
    }

    bool additive = mode == 1;
    bool followTerrain = mode == 3;
    // Enter forces the executing state within this same call, from whichever state the tool is in.
    // Only confirmed nodes are cut, so a node whose width or depth is still being set is left out.
    // Z or X held with Enter overrides the mode passed in.
    if (InputOf(m_World).IsKeyDown(VK_RETURN)) {
        m_Play.m_SkiRunState = 4;
        if (InputOf(m_World).IsKeyDown('Z')) {
            additive = true;
            followTerrain = false;
        } else if (InputOf(m_World).IsKeyDown('X')) {
            followTerrain = true;
            additive = false;
        }
    }
    // A click counts only when the value differs from the one stored at the end of the last call,
    // so a held button does not run through several states.
    const bool click = world.m_LeftClick != 0 && world.m_LeftClick != m_Play.m_SkiRunPrevClick;
    const bool ready = m_Play.m_SkiRunPlaced >= 2;
    // m_SelQuads holds the cells of finished legs up to m_SkiRunPreviewStart and the current
    // preview after that. Cutting back to the mark before each redraw keeps old previews from
    // piling up.
    const auto cutBack = [this]() {
        if (m_Play.m_SkiRunPreviewStart < m_Terrain.m_SelQuads.size())
            m_Terrain.m_SelQuads.resize(m_Play.m_SkiRunPreviewStart);
        m_Play.m_View.m_SelectionState = m_Terrain.m_SelQuads.empty() ? 0 : 1;
    };
    const auto mark = [this, cellCount](int32_t index, bool select) {
        if (index <= 0 || index >= cellCount)
            return false;
        m_Terrain.m_Cells[static_cast<size_t>(index)].SetFlags(CF_SKI_RUN);
        if (select)
            m_Terrain.m_SelQuads.push_back(index);
        return true;
    };
    // The corridor of width w (cells) between two cells, as the cut takes it.
    const auto corridor = [this, columns](int32_t from, int32_t to, int32_t width) {
        const int32_t fc = from % columns, fr = from / columns, tc = to % columns, tr = to / columns;
        const int32_t c0 = std::clamp(std::min(fc, tc) - width, 1, columns);
        const int32_t c1 = std::clamp(std::max(fc, tc) + width, 1, columns);
        const int32_t r0 = std::clamp(std::min(fr, tr) - width, 1, columns);
        const int32_t r1 = std::clamp(std::max(fr, tr) + width, 1, columns);
        const double dx = (tc - fc) * m_SavedValues.m_CellSize, dy = (tr - fr) * m_SavedValues.m_CellSize;
        const double length2 = dx * dx + dy * dy;
        const double reach = static_cast<double>(width) * m_SavedValues.m_CellSize;
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                const int32_t column = std::min(c, columns - 1), row = std::min(r, m_Terrain.m_Rows - 1);
                const double px = (column - fc) * m_SavedValues.m_CellSize, py = (row - fr) * m_SavedValues.m_CellSize;
                const double t = length2 > 0.0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                const double ex = px - dx * t, ey = py - dy * t;
                if (ex * ex + ey * ey < reach * reach)
                    m_Terrain.m_SelQuads.push_back(column + row * columns);
            }
    };
    // The flags must be set while the highlight is drawn, and are then taken off the listed cells
    // so that they do not count as already cut later on.
    const auto finishPreview = [this]() {
        HighlightFlaggedCells(CF_SKI_RUN, HIGHLIGHT_GREEN, HIGHLIGHT_YELLOW);
        for (int32_t index : m_Terrain.m_SelQuads)
            if (CQuadBucket* cell = GetCell(index))
                cell->ClearFlags(CF_SKI_RUN);
    };

    switch (m_Play.m_SkiRunState) {
    case 0:
        m_Terrain.m_SelQuads.assign(1, hover);
        m_Play.m_View.m_SelectionState = 1;
        HighlightFlaggedCells(CF_SKI_RUN, HIGHLIGHT_GREEN, HIGHLIGHT_YELLOW);
        m_Play.m_SkiRunPlaced = 0;
        world.SetHelpText("Placing Skirun Start");
        if (click) {
            // The ground height under the click is kept with the node and becomes this end of the
            // grade.
            m_Play.m_SkiRunEdit = {hover, 1, 1, Height(hoverColumn, hoverRow)};
            m_Play.m_SkiRunPreviewStart = 0;
            m_Play.m_SkiRunState = 1;
        }
        break;
    case 1: {
        cutBack();
        const int32_t node = std::clamp(m_Play.m_SkiRunEdit.cell, 0, cellCount - 1);
        const int32_t nc = node % columns, nr = node / columns;
        // The pointer mirrored through the node gives the other end of the width strip, so the
        // strip is centred on the node until the grid's edge cuts it short.
        const int32_t mc = std::clamp(2 * nc - hoverColumn, 0, columns);
        const int32_t mr = std::clamp(2 * nr - hoverRow, 0, columns);
        const bool select = m_Play.m_SkiRunNodes.size() < 2;
        int32_t marked = 0;
        if (hoverColumn == nc || hoverRow == nr) {
            const bool sameColumn = hoverColumn == nc;
            const int32_t d = sameColumn ? std::abs(hoverRow - mr) : std::abs(hoverColumn - mc);
            const int32_t step = sameColumn ? columns : 1;
            // With the node at column 20 and the pointer at 23 in the same row, the mirror is 17,
            // d is 6 and i runs from -3 to 3: seven cells and a width of 3. The second bound
            // rounds up because an odd d, which arises when the mirror is clamped, needs one more
            // cell on one side.
            for (int32_t i = -(d / 2); i <= (d + 1) / 2; ++i)
                marked += mark(node + i * step, select);
        } else {
            const int32_t c0 = std::clamp(std::min(hoverColumn, mc) - 1, 1, columns);
            const int32_t c1 = std::clamp(std::max(hoverColumn, mc) + 1, 1, columns);
            const int32_t r0 = std::clamp(std::min(hoverRow, mr) - 1, 1, columns);
            const int32_t r1 = std::clamp(std::max(hoverRow, mr) + 1, 1, columns);
            const double px = hoverColumn * m_SavedValues.m_CellSize + GRID_ORIGIN,
                         py = hoverRow * m_SavedValues.m_CellSize + GRID_ORIGIN;
            const double dx = (mc - hoverColumn) * m_SavedValues.m_CellSize,
                         dy = (mr - hoverRow) * m_SavedValues.m_CellSize;
            const double length2 = dx * dx + dy * dy;
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c) {
                    const int32_t column = std::min(c, columns - 1), row = std::min(r, m_Terrain.m_Rows - 1);
                    const CQuadBucket& cell = m_Terrain.m_Cells[static_cast<size_t>(column + row * columns)];
                    const double ex = cell.m_Centre.x - px, ey = cell.m_Centre.y - py;
                    const double t = length2 > 0.0 ? std::clamp((ex * dx + ey * dy) / length2, 0.0, 1.0) : 0.0;
                    const double ox = ex - dx * t, oy = ey - dy * t;
                    // The limit is compared with a squared distance: for a cell size of 10 it is
                    // 25, so cells whose centre lies within 5 units of the strip's line are taken.
                    if (ox * ox + oy * oy < m_SavedValues.m_CellSize * 2.5)
                        marked += mark(column + row * columns, select);
                }
        }
        m_Play.m_SkiRunEdit.width = marked / 2;
        // The pointer on the node itself marks one cell and gives a width of 0; the corridor is
        // still drawn at least one cell wide so that the leg stays visible.
        if (!m_Play.m_SkiRunNodes.empty())
            corridor(m_Play.m_SkiRunNodes.back().cell, node, std::max(m_Play.m_SkiRunEdit.width, 1));
        world.SetHelpText(ready ? "Setting Skirun Width (Press Enter to execute)" : "Setting Skirun Width");
        if (click) {
            m_Play.m_SkiRunState = 2;
            // From the second node on, the leg just drawn becomes part of the kept cells. The
            // first node has no leg yet, so its strip is dropped at the next cutBack.
            if (!m_Play.m_SkiRunNodes.empty())
                m_Play.m_SkiRunPreviewStart = m_Terrain.m_SelQuads.size();
        }
        finishPreview();
        break;
    }
    case 2: {
        cutBack();
        const int32_t node = std::clamp(m_Play.m_SkiRunEdit.cell, 0, cellCount - 1);
        // The depth is twice the number of rows by which the pointer's row number is below the
        // node's. A node in row 30 with the pointer in row 27 gives k = 3, a diagonal of three
        // marked cells and a depth of 6.
        const int32_t k = node / columns - hoverRow;
        for (int32_t i = k; i >= 1; --i)
            mark(node - (columns + 1) * i, true);
        // The pointer at or above the node's row: no trough.
        m_Play.m_SkiRunEdit.depth = k > 0 ? 2 * k : 0;
        world.SetHelpText(ready ? "Setting Skirun Depth (Press Enter to execute)" : "Setting Skirun Depth");
        if (click) {
            m_Play.m_SkiRunNodes.push_back(m_Play.m_SkiRunEdit);
            // Capped at 2 because only the question whether a first leg exists is asked of it.
            m_Play.m_SkiRunPlaced = std::min(m_Play.m_SkiRunPlaced + 1, 2);
            m_Play.m_SkiRunEdit.width = 1;
            m_Play.m_SkiRunEdit.depth = 1;
            m_Play.m_SkiRunState = 3;
        }
        finishPreview();
        break;
    }
    case 3:
        cutBack();
        world.SetHelpText(ready ? "Placing Skirun Leg (Press Enter to execute)" : "Placing Skirun Leg");
        if (!m_Play.m_SkiRunNodes.empty())
            corridor(m_Play.m_SkiRunNodes.back().cell, hover, std::max(m_Play.m_SkiRunNodes.back().width, 1));
        HighlightFlaggedCells(CF_SKI_RUN, HIGHLIGHT_GREEN, HIGHLIGHT_YELLOW);
        // Cell and height follow the pointer on each call, so the values in place when the click
        // comes are those of the new node.
        m_Play.m_SkiRunEdit.cell = hover;
        m_Play.m_SkiRunEdit.oldHeight = Height(hoverColumn, hoverRow);
        if (click) {
            m_Play.m_SkiRunEdit.width = 1;
            m_Play.m_SkiRunEdit.depth = 1;
            m_Play.m_SkiRunState = 1;
        }
        break;
    default:
        ExecuteSkiRun(additive, followTerrain);
        m_Play.m_SkiRunState = 0;
        m_Play.m_SkiRunPreviewStart = 0;
        break;
    }
    m_Play.m_SkiRunPrevClick = world.m_LeftClick;
    (void)frame;
}
