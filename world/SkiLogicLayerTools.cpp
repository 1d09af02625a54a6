// The height and tree operations of the terrain tools, and pushing the height field into the vertices.
#include "world/SkiLogicLayer.h"

#include "core/Random.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double HALF_PI = 1.570796326795;
// One ninth, the share of each of the nine heights in a 3 by 3 block, so SmoothTerrain's weighted
// sum is their plain mean.
constexpr double SMOOTH_WEIGHT = 0.1111111111111111;
// Largest change AdjustSinglePoint makes in one call, up or down, and only when protection is on.
constexpr double MAX_SINGLE_POINT_STEP = 10.0;
// A cell with any of these flags gets no new trees in PlantTrees. The assertion below pins the
// combined value, so renumbering one of the flags stops the build.
constexpr uint32_t NO_TREE_CELL = CF_LIFT_STATION | CF_LIFT_LINE | CF_PATH | CF_MOGULS | CF_OBJECT; // 0x19005
static_assert(NO_TREE_CELL == 0x19005);
} // namespace

// Replaces the selection with the cells between two corners, which may come in either order. Cells
// are stored as row-major indices: with 10 columns, column 3 of row 2 is 3 + 2 * 10 = 23.
void CSkiLogicLayer::SelectRectangle()
{
    // Cleared before the test for an empty grid, so indices from earlier terrain do not survive
    // it.
    m_Terrain.m_SelQuads.clear();
    if (m_Terrain.m_Cells.empty())
        return;
    // Corners off the map are pulled to the border, so a column of -4 counts as 0. A rectangle
    // wholly outside therefore still selects border cells.
    const int32_t c0 =
        std::clamp(std::min(m_Play.m_View.m_SelFirstColumn, m_Play.m_SelSecondColumn), 0, m_Terrain.m_Columns - 1);
    const int32_t c1 =
        std::clamp(std::max(m_Play.m_View.m_SelFirstColumn, m_Play.m_SelSecondColumn), 0, m_Terrain.m_Columns - 1);
    const int32_t r0 =
        std::clamp(std::min(m_Play.m_View.m_SelFirstRow, m_Play.m_SelSecondRow), 0, m_Terrain.m_Rows - 1);
    const int32_t r1 =
        std::clamp(std::max(m_Play.m_View.m_SelFirstRow, m_Play.m_SelSecondRow), 0, m_Terrain.m_Rows - 1);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            m_Terrain.m_SelQuads.push_back(c + r * m_Terrain.m_Columns);
}

// A vertex is protected only if every cell that shares it carries CF_OBJECT or CF_OCCUPIED. One
// free neighbour is enough to let the tools move it, and a vertex with no cell around it counts as
// protected.
bool CSkiLogicLayer::IsVertexProtected(int32_t column, int32_t row)
{
    // Cell (c, r) has vertex (c, r) as its low corner, so vertex (5, 3) is shared by cells (5, 3),
    // (4, 3), (5, 2) and (4, 2).
    const int32_t around[4][2] = {{column, row}, {column - 1, row}, {column, row - 1}, {column - 1, row - 1}};
    for (const auto& at : around) {
        if (at[0] < 0 || at[1] < 0)
            continue;
        const CQuadBucket* cell = GetCellAt(at[0], at[1]);
        if (cell && !(cell->m_Flags & (CF_OBJECT | CF_OCCUPIED)))
            return false;
    }
    return true;
}

// Gives the offset to add to a stored vertex screen position to get where it lies now. It is zero
// without a world, vertices or camera, and in any projection that is not orthographic.
void CResortModel::OverheadScreenShift(double& x, double& y) const
{
    x = y = 0.0;
    if (!m_World || m_Terrain.m_Vertices.empty() || !m_Play.m_Projection.orthographic)
        return;
    const CSkiObserverCam* camera = m_World->GetObserverCam();
    if (!camera)
        return;
    // Where vertex (0, 0) lies for the camera now against where the last full projection put it (the view has
    // scrolled since, and the picture with it).
    const TVector3 p = camera->m_Camera.WorldToView(m_Terrain.m_Vertices[0].m_Position);
    // View y runs along screen x and view z along screen y, both subtracted from the centre. With
    // centre 400, p.y 10, scale 8 and a stored origin of 300, the shift is 400 - 80 - 300 = 20.
    x = m_Play.m_Projection.centreX - p.y * m_Play.m_Projection.orthographicScale -
        static_cast<double>(m_Play.m_View.m_ScreenOriginX);
    y = m_Play.m_Projection.centreY - p.z * m_Play.m_Projection.orthographicScale -
        static_cast<double>(m_Play.m_View.m_ScreenOriginY);
}

// Finds the vertex nearest to the pointer over the whole grid, then accepts it only if it is a
// corner of a selected cell. The picked column and row are overwritten even when the result is
// false; the fractions that RaiseWeighted uses change only on success.
bool CSkiLogicLayer::PickSelectionPoint(int32_t pointerX, int32_t pointerY)
{
    if (m_Terrain.m_Vertices.empty())
        return false;
    double shiftX = 0.0, shiftY = 0.0;
    OverheadScreenShift(shiftX, shiftY);
    // A squared distance, so no square root is needed. A vertex more than about 31,600 pixels away
    // cannot win, and if none does, the previous pick stays.
    double best = 1000000000.0;
    for (int32_t r = 0; r < m_Terrain.m_VertexRows; ++r)
        for (int32_t c = 0; c < m_Terrain.m_VertexColumns; ++c) {
            const CTerrainVertex& v = GetVertex(c, r);
            const double dx = v.m_ScreenX + shiftX - static_cast<double>(pointerX);
            const double dy = v.m_ScreenY + shiftY - static_cast<double>(pointerY);
            const double d = dx * dx + dy * dy;
            // The strict comparison lets the first vertex in row order win a tie.
            if (d < best) {
                best = d;
                m_Play.m_PickColumn = c;
                m_Play.m_PickRow = r;
            }
        }
    // Bounds in vertices, not cells: selected columns 3 to 5 span vertices 3 to 6, hence the + 1
    // below.
    int32_t c0 = INT32_MAX, r0 = INT32_MAX, c1 = INT32_MIN, r1 = INT32_MIN;
    bool isCorner = false;
    for (int32_t index : m_Terrain.m_SelQuads) {
        const CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        c0 = std::min(c0, cell->m_Column);
        r0 = std::min(r0, cell->m_Row);
        c1 = std::max(c1, cell->m_Column + 1);
        r1 = std::max(r1, cell->m_Row + 1);
        if ((m_Play.m_PickColumn == cell->m_Column || m_Play.m_PickColumn == cell->m_Column + 1) &&
            (m_Play.m_PickRow == cell->m_Row || m_Play.m_PickRow == cell->m_Row + 1))
            isCorner = true;
    }
    if (!isCorner)
        return false;
    // A selection one vertex wide has no extent to divide by; its fraction takes the lower bound.
    m_Play.m_View.m_PickFx = c1 > c0 ? static_cast<double>(m_Play.m_PickColumn - c0) / (c1 - c0) : 0.0;
    // The pick as a fraction of the selection's extent: in vertices 3 to 6, a pick on 5 gives (5 -
    // 3) / 3 = 0.67.
    m_Play.m_View.m_PickFy = r1 > r0 ? static_cast<double>(m_Play.m_PickRow - r0) / (r1 - r0) : 0.0;
    // RaiseWeighted divides by the distance from the peak to both edges, so a fraction of exactly
    // 0 or 1 would divide by zero. Over 4 cells, 0.01 puts the peak at 0.04 instead of on the
    // edge.
    m_Play.m_View.m_PickFx = m_Play.m_View.m_PickFx <= 0.0   ? 0.01
                             : m_Play.m_View.m_PickFx >= 1.0 ? 0.99
                                                             : m_Play.m_View.m_PickFx;
    m_Play.m_View.m_PickFy = m_Play.m_View.m_PickFy <= 0.0   ? 0.01
                             : m_Play.m_View.m_PickFy >= 1.0 ? 0.99
                                                             : m_Play.m_View.m_PickFy;
    return true;
}

// Gives the bounding box of the selection in vertices, which for a selection with gaps also takes
// in vertices of unselected cells. If no cell counts, the lower bounds stay above the upper ones,
// and callers must test for that before use.
void CSkiLogicLayer::VertexRectangleOfSelection(bool skipOccupied, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1)
{
    c0 = r0 = INT32_MAX;
    c1 = r1 = INT32_MIN;
    for (int32_t index : m_Terrain.m_SelQuads) {
        const CQuadBucket* cell = GetCell(index);
        if (!cell || (skipOccupied && (cell->m_Flags & (CF_OBJECT | CF_OCCUPIED))))
            continue;
        c0 = std::min(c0, cell->m_Column);
        r0 = std::min(r0, cell->m_Row);
        c1 = std::max(c1, cell->m_Column + 1);
        r1 = std::max(r1, cell->m_Row + 1);
    }
}

// Raises the selection's rectangle around the point picked by PickSelectionPoint. Each vertex gets
// the product of a column weight and a row weight, scaled so that the largest product in the
// rectangle corresponds to the full delta; a negative delta lowers the ground.
void CSkiLogicLayer::RaiseWeighted(double delta, bool protect, bool hill)
{
    int32_t c0, r0, c1, r1;
    // Only a protected hill leaves occupied cells out of the rectangle; a peak keeps the full
    // extent and skips protected vertices one by one.
    VertexRectangleOfSelection(hill && protect, c0, r0, c1, r1);
    if (c0 > c1 || r0 > r1)
        return;
    const int32_t w = c1 - c0;
    const int32_t h = r1 - r0;
    if (w <= 0 || h <= 0)
        return;
    const double px = w * m_Play.m_View.m_PickFx;
    const double py = h * m_Play.m_View.m_PickFy;
    // Weight along one axis: 0 at both edges, rising to 1 at p. For size 4 and p = 2, vertex 1
    // gets 0.5 on a peak and cos(45 degrees) = 0.71 on a hill.
    auto weight = [hill](int32_t i, int32_t size, double p) {
        if (hill) {
            const double c = i <= p ? std::cos((1.0 - i / p) * -HALF_PI) : std::cos((i - p) / (size - p) * HALF_PI);
            // The cosine of the rounded HALF_PI is not quite 0; subtracting it brings the edge
            // weight to 0, so the hill joins the ground around it without a step.
            return (c + 1.0) - (std::cos(HALF_PI) + 1.0);
        }
        return i <= p ? i / p : 1.0 - (i - p) / (size - p);
    };
    // A span of w cells has w + 1 vertices, both edges included.
    std::vector<double> a(static_cast<size_t>(w) + 1), b(static_cast<size_t>(h) + 1);
    for (int32_t i = 0; i <= w; ++i)
        a[static_cast<size_t>(i)] = weight(i, w, px);
    for (int32_t j = 0; j <= h; ++j)
        b[static_cast<size_t>(j)] = weight(j, h, py);
    // When the peak falls between vertices, none reaches weight 1. On a 3 by 3 peak with p = 1.5
    // the best weight is 0.67 per axis, 0.44 as a product, and dividing by it still gives the
    // middle vertices the whole delta.
    double largest = 0.0;
    for (double ai : a)
        for (double bj : b)
            largest = std::max(largest, ai * bj);
    // With every weight 0 (a one-cell-wide hill) the normalisation would write NaN into the height field.
    if (!(largest > 0.0) || !std::isfinite(largest))
        return;
    for (int32_t j = 0; j <= h; ++j)
        for (int32_t i = 0; i <= w; ++i) {
            const int32_t c = c0 + i;
            const int32_t r = r0 + j;
            if (protect && IsVertexProtected(c, r))
                continue;
            const double change = delta * a[static_cast<size_t>(i)] * b[static_cast<size_t>(j)] / largest;
            if (std::isfinite(change))
                Height(c, r) += change;
        }
    ApplyHeights(false);
}

// Straight flanks that meet in a tip at the picked point.
void CSkiLogicLayer::RaisePeak(double delta, bool protect) { RaiseWeighted(delta, protect, false); }
// Cosine flanks, rounded at the top.
void CSkiLogicLayer::RaiseHill(double delta, bool protect) { RaiseWeighted(delta, protect, true); }

// Sets the corners of the selected cells to their mean height plus delta. The mean is finished
// before anything is written, as the writes would otherwise feed back into it.
void CSkiLogicLayer::FlattenSection(double delta, bool protect)
{
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t index : m_Terrain.m_SelQuads) {
        const CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        // A corner shared by several selected cells is counted once for each, so inner vertices
        // weigh more: two adjacent cells give 8 samples from 6 vertices.
        sum += Height(cell->m_Column, cell->m_Row) + Height(cell->m_Column + 1, cell->m_Row) +
               Height(cell->m_Column, cell->m_Row + 1) + Height(cell->m_Column + 1, cell->m_Row + 1);
        count += 4;
    }
    if (count == 0)
        return;
    const double target = sum / count + delta;
    for (int32_t index : m_Terrain.m_SelQuads) {
        CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        // Moguls go from each selected cell, even where protection then keeps its corners in
        // place.
        cell->RemoveMoguls();
        for (int32_t dr = 0; dr <= 1; ++dr)
            for (int32_t dc = 0; dc <= 1; ++dc) {
                const int32_t c = cell->m_Column + dc;
                const int32_t r = cell->m_Row + dr;
                if (!protect || !IsVertexProtected(c, r))
                    Height(c, r) = target;
            }
    }
    ApplyHeights(false);
}

void CSkiLogicLayer::AdjustSinglePoint(double delta, bool protect)
{
    if (m_Terrain.m_Vertices.empty())
        return;
    if (protect) {
        // With protection on, a delta of 25 becomes 10; without it the delta is taken whole.
        delta = std::clamp(delta, -MAX_SINGLE_POINT_STEP, MAX_SINGLE_POINT_STEP);
        if (IsVertexProtected(m_Play.m_HoverColumn, m_Play.m_HoverRow))
            return;
    }
    const int32_t c = std::clamp(m_Play.m_PickColumn, 0, m_Terrain.m_VertexColumns - 1);
    const int32_t r = std::clamp(m_Play.m_PickRow, 0, m_Terrain.m_VertexRows - 1);
    // An infinite or NaN delta would spoil the height for good, so it is dropped.
    if (std::isfinite(delta))
        Height(c, r) += delta;
    ApplyHeights(false);
}

// Replaces each vertex in the selection's bounding box by the mean of itself and its eight
// neighbours. The result is the number of selected cells without CF_OCCUPIED, not the number of
// vertices changed.
int32_t CSkiLogicLayer::SmoothTerrain(bool protect)
{
    int32_t c0, r0, c1, r1;
    VertexRectangleOfSelection(false, c0, r0, c1, r1);
    if (c0 > c1 || r0 > r1)
        return 0;
    // The outermost ring of vertices is never smoothed.
    c0 = std::max(c0, 1);
    r0 = std::max(r0, 1);
    c1 = std::min(c1, m_Terrain.m_VertexColumns - 2);
    r1 = std::min(r1, m_Terrain.m_VertexRows - 2);
    if (c0 <= c1 && r0 <= r1) {
        // One extra vertex on each side for the neighbours: columns 4 to 6 need 6 - 4 + 3 = 5.
        const int32_t gw = c1 - c0 + 3;
        const int32_t gh = r1 - r0 + 3;
        // The means are taken from a copy of the old heights. Smoothing in place would mix in
        // neighbours already smoothed, and the outcome would depend on the scan order.
        std::vector<double> copy(static_cast<size_t>(gw) * gh);
        for (int32_t j = 0; j < gh; ++j)
            for (int32_t i = 0; i < gw; ++i)
                copy[static_cast<size_t>(j * gw + i)] = Height(c0 - 1 + i, r0 - 1 + j);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                if (protect && IsVertexProtected(c, r))
                    continue;
                double sum = 0.0;
                for (int32_t dj = -1; dj <= 1; ++dj)
                    for (int32_t di = -1; di <= 1; ++di)
                        sum += copy[static_cast<size_t>((r - r0 + 1 + dj) * gw + (c - c0 + 1 + di))];
                // A lone height of 9 among zeros becomes 1, and so does each of its eight
                // neighbours if they are smoothed too.
                Height(c, r) = sum * SMOOTH_WEIGHT;
            }
    }
    ApplyHeights(false);
    int32_t result = 0;
    for (int32_t index : m_Terrain.m_SelQuads)
        if (const CQuadBucket* cell = GetCell(index))
            if (!(cell->m_Flags & CF_OCCUPIED))
                ++result;
    return result;
}

// Marks cells first, then plants in every selected cell that has CF_TREES, including those that
// had it before the call. The result counts all of these, not just the newly marked ones.
int32_t CSkiLogicLayer::PlantTrees(int32_t density)
{
    if (m_World)
        m_World->InvalidateViewCache();
    GameSeedRand(GetSimulationClockMs());
    for (int32_t index : m_Terrain.m_SelQuads) {
        CQuadBucket* cell = GetCell(index);
        if (!cell || (cell->m_Flags & NO_TREE_CELL))
            continue;
        // Density 0 marks every allowed cell, 2 about one in ten, and other values about one in
        // five.
        const bool plant = density == 0 ? true : density == 2 ? GameRand() % 10 == 0 : GameRand() % 5 == 0;
        if (plant)
            cell->SetFlags(CF_TREES);
    }
    int32_t count = 0;
    for (int32_t index : m_Terrain.m_SelQuads) {
        CQuadBucket* cell = GetCell(index);
        if (cell && (cell->m_Flags & CF_TREES)) {
            cell->PlantRandomTree();
            ++count;
        }
    }
    const int32_t limit = m_Terrain.m_Columns * m_Terrain.m_Columns;
    // Tree cover is refreshed in a block of 5 by 5 around each selected cell. With 20 columns and
    // index 105, k = -1 and j = 2 give 105 + 2 - 20 = 87.
    for (int32_t index : m_Terrain.m_SelQuads)
        for (int32_t k = -2; k <= 2; ++k)
            for (int32_t j = -2; j <= 2; ++j) {
                const int32_t at = index + j + k * m_Terrain.m_Columns;
                if (at > 0 && at < limit && static_cast<size_t>(at) < m_Terrain.m_Cells.size())
                    RefreshTreeCover(m_Terrain.m_Cells[static_cast<size_t>(at)]);
            }
    return count;
}

// Counts only the cells whose RemoveTrees reports success, so a selection without trees should be
// expected to give a low count, not an error.
int32_t CResortModel::ClearTrees()
{
    int32_t count = 0;
    for (int32_t index : m_Terrain.m_SelQuads)
        if (CQuadBucket* cell = GetCell(index))
            if (cell->RemoveTrees())
                ++count;
    if (m_World)
        m_World->InvalidateViewCache();
    return count;
}

// Counts the cells that accepted moguls; AddMoguls decides for each cell.
int32_t CSkiLogicLayer::PlaceMoguls()
{
    int32_t count = 0;
    for (int32_t index : m_Terrain.m_SelQuads)
        if (CQuadBucket* cell = GetCell(index))
            if (cell->AddMoguls())
                ++count;
    return count;
}

// Carries the height field into the vertices, then brings everything built on them up to date, and
// returns the number of avalanche-prone cells. With all false it writes only the corners of the
// selected cells, so the selection must still be the edited one when a tool calls this.
int32_t CSkiLogicLayer::ApplyHeights(bool all)
{
    if (m_Terrain.m_Cells.empty())
        return 0;
    AdvanceBoxGeneration();
    if (m_World)
        m_World->InvalidateViewCache();
    bool proneFound = false;
    if (all) {
        // True means the prone cells were already found on the way, and the search at the end is
        // skipped.
        proneFound = RefreshWholeGrid();
    } else {
        std::vector<int32_t> vertices;
        vertices.reserve(m_Terrain.m_SelQuads.size() * 4);
        for (int32_t index : m_Terrain.m_SelQuads) {
            const CQuadBucket* cell = GetCell(index);
            if (!cell)
                continue;
            for (int32_t corner = 0; corner < 4; ++corner)
                vertices.push_back(cell->GetCornerVertexIndex(corner));
        }
        // Neighbouring cells share corners, so duplicates are dropped before the work: two
        // adjacent cells push 8 indices and leave 6.
        std::sort(vertices.begin(), vertices.end());
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        std::vector<int32_t> cells;
        cells.reserve(vertices.size() * 4);
        for (int32_t index : vertices) {
            CTerrainVertex& v = m_Terrain.m_Vertices[static_cast<size_t>(index)];
            // The height field is stored without the grid offset; vertex positions include it.
            v.m_Position.z = static_cast<float>(Height(v.m_Column, v.m_Row) + GRID_ORIGIN);
            v.m_NormalDirty = true;
            // PickSelectionPoint compares the pointer with the stored screen positions, so they
            // have to follow the new height.
            v.Project(m_Play.m_ViewMatrix);
            v.ComputeScreenPosition(m_Play.m_Projection);
            // A moved vertex bends every cell around it, selected or not. One cell inside the grid
            // has 4 vertices with 4 cells each, 16 entries that reduce to 9 cells.
            const int32_t adjacent[4] = {v.GetAdjacentCell(0), v.GetAdjacentCell(1), v.GetAdjacentCell(2),
                                         v.GetAdjacentCell(3)};
            cells.insert(cells.end(), std::begin(adjacent), std::end(adjacent));
        }
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        for (int32_t index : cells)
            m_Terrain.m_Cells[static_cast<size_t>(index)].UpdateGeometry(false);
        std::vector<CQuadBucketNode*> leaves;
        leaves.reserve(cells.size());
        for (int32_t index : cells)
            leaves.push_back(&m_Terrain.m_Cells[static_cast<size_t>(index)]);
        // Runs after UpdateGeometry, so that the boxes above the leaves are rebuilt from the new
        // shapes.
        RecomputeAncestorBoxes(leaves.data(), leaves.size());
        // The rim vertices around the edit share the changed triangles: their normals are stale too.
        for (int32_t index : cells)
            for (int32_t corner = 0; corner < 4; ++corner)
                m_Terrain
                    .m_Vertices[static_cast<size_t>(
                        m_Terrain.m_Cells[static_cast<size_t>(index)].GetCornerVertexIndex(corner))]
                    .m_NormalDirty = true;
        if (m_HasSunLight)
            for (int32_t index : cells)
                m_Terrain.m_Cells[static_cast<size_t>(index)].ComputeLighting();
    }
    // Elements snap last, when the terrain under them is final. All placed elements are visited,
    // not just those near the edit.
    for (auto& [id, element] : m_Registries.m_PlacedElements)
        element->SnapToTerrain(this);
    if (proneFound)
        return static_cast<int32_t>(m_AvalancheManager->m_ProneCells.size());
    return m_AvalancheManager->FindProneCells(m_Terrain.m_Cells.data(), m_Terrain.m_Columns, m_Terrain.m_Rows,
                                              m_Terrain.m_Vertices.data(), m_Terrain.m_VertexColumns,
                                              m_Terrain.m_VertexRows);
}
