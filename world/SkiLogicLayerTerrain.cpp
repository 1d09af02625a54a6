// Terrain queries of the resort model: cell look-ups, ground height, element cells, tree search, the slope
// read-out and the power coverage.
#include "world/ResortModel.h"

#include "world/CorvaneElement.h"
#include "world/LayerFacilities.h"
#include "world/SkiWorld.h"
#include "world/SkierSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

// The look-up for indexes that may be out of range: both ends are tested, the sign first because
// the conversion to size_t would turn a negative index into a huge one. Callers must handle null.
CQuadBucket* CResortModel::GetCell(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Terrain.m_Cells.size())
        return nullptr;
    return &m_Terrain.m_Cells[static_cast<size_t>(index)];
}

// Column and row are tested apart because a bad column can still give a valid index: in a grid of
// 10 columns, column 10 of row 2 is index 30, which is column 0 of row 3. FloodPower relies on the
// null to stop at the edges.
CQuadBucket* CResortModel::GetCellChecked(int32_t column, int32_t row)
{
    if (column < 0 || column >= m_Terrain.m_Columns || row < 0 || row >= m_Terrain.m_Rows)
        return nullptr;
    return &m_Terrain.m_Cells[static_cast<size_t>(column + row * m_Terrain.m_Columns)];
}

// Out-of-range coordinates go to the nearest border cell. The inner max keeps the clamp's bounds
// in order when the grid has no columns or rows; the result is then not a usable index, so callers
// check for cells first.
int32_t CResortModel::CellIndexAt(int32_t column, int32_t row) const
{
    column = std::clamp(column, 0, std::max(0, m_Terrain.m_Columns - 1));
    row = std::clamp(row, 0, std::max(0, m_Terrain.m_Rows - 1));
    return column + row * m_Terrain.m_Columns;
}

CQuadBucket* CResortModel::GetCellAt(int32_t column, int32_t row)
{
    if (m_Terrain.m_Cells.empty())
        return nullptr;
    return &m_Terrain.m_Cells[static_cast<size_t>(CellIndexAt(column, row))];
}

namespace {

struct TCellCoords
{
    int32_t column;
    int32_t row;
};

// Truncation toward zero, then into the grid: a point a little below the origin still maps to column 0, a far-away
// one to the border, and a coordinate that is not finite to 0. The comparisons come before any conversion, so
// nothing overflows it (a NaN fails them all). Every guest asks this several times a tick.
TCellCoords CellCoordsAtPoint(float x, float y, float invCellSize, int32_t columns, int32_t rows)
{
    const float fc = (x - GRID_ORIGIN) * invCellSize;
    const float fr = (y - GRID_ORIGIN) * invCellSize;
    const auto toIndex = [](float f, int32_t last) {
        if (!(f >= 1.0f))
            return 0;
        if (f < static_cast<float>(last))
            return static_cast<int32_t>(f);
        // Minus infinity and NaN have left at the first test, so only plus infinity is sent to 0
        // here. With a last index of 99, 42.7 gives 42 and 250 gives 99.
        return std::isinf(f) ? 0 : last;
    };
    return {toIndex(fc, std::max(0, columns - 1)), toIndex(fr, std::max(0, rows - 1))};
}

// The ground alone at a point of the cell at: the corners lie where the grid was built (a cell's first corner is
// its column on its row of vertices), so the cell's record, most of a cache line away from anything else asked,
// is not read.
float GroundHeightIn(const TLayerTerrain& terrain, TCellCoords at, float x, float y)
{
    // Each row has one more vertex than it has cells, hence the stride of columns + 1. In a grid
    // of 100 columns the cell at column 5 of row 2 has cell index 205 but first vertex 207.
    return CQuadBucket::GroundHeightAt(terrain.m_Vertices.data(), at.row * (terrain.m_Columns + 1) + at.column,
                                       terrain.m_Columns, x, y);
}

// Files the element under cell (not null), leaving the cell it was under.
void MoveElementToCell(CCorvaneElement* element, CQuadBucket* cell)
{
    // Most of the work is saved here for an element that moves within its cell. It depends on
    // m_Cell naming the cell whose list holds the element, so both must be changed together.
    if (element->m_Cell == cell)
        return;
    if (element->m_Cell)
        element->m_Cell->RemoveElement(element);
    cell->AddElement(element);
    cell->SetFlags(CF_VISITED);
    element->m_Cell = cell;
}

} // namespace

int32_t CResortModel::CellIndexAtPoint(float x, float y) const
{
    const TCellCoords at = CellCoordsAtPoint(x, y, m_SavedValues.m_InvCellSize, m_Terrain.m_Columns, m_Terrain.m_Rows);
    return at.column + at.row * m_Terrain.m_Columns;
}

CQuadBucket* CResortModel::GetCellAtPoint(float x, float y)
{
    if (m_Terrain.m_Cells.empty())
        return nullptr;
    return &m_Terrain.m_Cells[static_cast<size_t>(CellIndexAtPoint(x, y))];
}

// Whole cell coordinates give the cell's corner, not its centre; add 0.5 to each for the middle.
// Nothing is clamped, so points outside the grid convert as well.
void CResortModel::CellToWorld(float gx, float gy, float& wx, float& wy) const
{
    wx = gx * m_SavedValues.m_CellSize + GRID_ORIGIN;
    wy = gy * m_SavedValues.m_CellSize + GRID_ORIGIN;
}

// The inverse of CellToWorld. It keeps the fraction and the sign, so the result needs truncating
// and clamping before it can serve as an index; CellIndexAtPoint does both.
void CResortModel::WorldToCell(float wx, float wy, float& gx, float& gy) const
{
    gx = (wx - GRID_ORIGIN) * m_SavedValues.m_InvCellSize;
    gy = (wy - GRID_ORIGIN) * m_SavedValues.m_InvCellSize;
}

float CResortModel::GetHeightAt(float x, float y, TVector3* normal, bool objectTest)
{
    if (m_Terrain.m_Cells.empty())
        return GRID_ORIGIN;
    const TCellCoords at = CellCoordsAtPoint(x, y, m_SavedValues.m_InvCellSize, m_Terrain.m_Columns, m_Terrain.m_Rows);
    // A normal or a test against objects needs the cell's own record. The plain ground height
    // needs only the vertices and takes the shorter path below.
    if (normal || objectTest)
        return m_Terrain.m_Cells[static_cast<size_t>(at.column + at.row * m_Terrain.m_Columns)].GetHeightAt(
            m_Terrain.m_Vertices.data(), x, y, normal, objectTest);
    return GroundHeightIn(m_Terrain, at, x, y);
}

// Sets the height and files the element from a single coordinate look-up. The position is changed
// in place and only in z. Without terrain the element gets the default height and stays filed
// where it was.
void CResortModel::SettleOnGround(CCorvaneElement* element)
{
    TVector3& p = *element->GetPosition();
    if (m_Terrain.m_Cells.empty()) {
        p.z = GRID_ORIGIN;
        return;
    }
    // GetHeightAt and UpdateElementCell at one point, which the height does not move off its cell.
    const TCellCoords at =
        CellCoordsAtPoint(p.x, p.y, m_SavedValues.m_InvCellSize, m_Terrain.m_Columns, m_Terrain.m_Rows);
    p.z = GroundHeightIn(m_Terrain, at, p.x, p.y);
    MoveElementToCell(element, &m_Terrain.m_Cells[static_cast<size_t>(at.column + at.row * m_Terrain.m_Columns)]);
}

// Without terrain the ground counts as flat: the normal points straight up and the call still
// reports success. The normal may be null in that case.
bool CResortModel::GetNormalAtPoint(float x, float y, TVector3* normal, bool objectTest)
{
    CQuadBucket* cell = GetCellAtPoint(x, y);
    if (!cell) {
        if (normal)
            normal->Set(0.0f, 0.0f, 1.0f);
        return true;
    }
    return cell->GetNormalAtPoint(m_Terrain.m_Vertices.data(), x, y, normal, objectTest);
}

// For an element that moved without settling on the ground. With no terrain it keeps its old cell.
void CResortModel::UpdateElementCell(CCorvaneElement* element)
{
    const TVector3* p = element->GetPosition();
    if (CQuadBucket* cell = GetCellAtPoint(p->x, p->y))
        MoveElementToCell(element, cell);
}

void CResortModel::RemoveElementFromCells(CCorvaneElement* element)
{
    // Guests, staff and terrain equipment are filed under their own cell only (MoveElementToCell): no walk of the
    // grid. Large elements stand in many cells.
    const int32_t classId = element->GetClassId();
    if (classId == CLASS_ID_SKIER || classId == CLASS_ID_STAFF || classId == CLASS_ID_TERRAIN_EQUIPMENT) {
        if (element->m_Cell)
            element->m_Cell->RemoveElement(element);
        return;
    }
    // A large element's cells are not recorded in it, so the whole grid is asked and the cost
    // grows with the number of cells.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        if (cell.ContainsElement(element))
            cell.RemoveElement(element);
}

// Searches the block of five by five cells around the given one, cut at the grid's edges, for a
// cell with trees. It returns the first hit in column order, not the nearest: around (10, 10),
// trees at (8, 12) are found before trees at (11, 10). A cell that has trees itself gives null, as
// does a null cell.
CQuadBucket* CResortModel::FindTreeCellNear(CQuadBucket* cell)
{
    if (!cell || (cell->m_Flags & CF_TREES))
        return nullptr;
    const int32_t i = cell->m_Column;
    const int32_t j = cell->m_Row;
    for (int32_t c = std::max(0, i - 2); c <= std::min(m_Terrain.m_Columns - 1, i + 2); ++c)
        for (int32_t r = std::max(0, j - 2); r <= std::min(m_Terrain.m_Rows - 1, j + 2); ++r) {
            if (c == i && r == j)
                continue;
            CQuadBucket& candidate = m_Terrain.m_Cells[static_cast<size_t>(c + r * m_Terrain.m_Columns)];
            if (candidate.m_Flags & CF_TREES)
                return &candidate;
        }
    return nullptr;
}

CCorvaneElement* CResortModel::FindElementAtCell(int32_t column, int32_t row)
{
    const int32_t index = column + row * m_Terrain.m_Columns;
    CQuadBucket* cell = GetCell(index);
    return cell ? cell->GetMainElement() : nullptr;
}

// Fixes the first point of the measurement and enters state 2, the only state in which SlopeText
// answers. With no valid vertex under the pointer nothing changes, so an earlier measurement goes
// on.
void CResortModel::BeginSlopeMeasure()
{
    if (m_Play.m_HoverVertex < 0 || static_cast<size_t>(m_Play.m_HoverVertex) >= m_Terrain.m_Vertices.size())
        return;
    m_Play.m_SlopeFirstVertex = m_Play.m_HoverVertex;
    m_Play.m_SlopeFirstPoint = m_Terrain.m_Vertices[static_cast<size_t>(m_Play.m_HoverVertex)].m_Position;
    m_Play.m_SlopeState = 2;
}

void CResortModel::EndSlopeMeasure()
{
    m_Play.m_SlopeState = 0;
    ShowAllDialogs();
    SetMode(MODE_DEFAULT);
}

// The limits are tried in rising order and the first that fits wins, so the settings must keep
// that order. An angle exactly on a limit gets the gentler label, and the sign is ignored.
const char* SlopeLabelFor(double degrees)
{
    const TSkierSettings& s = GetSkierSettings();
    const double a = std::fabs(degrees);
    if (a <= s.beginnerMinSlope())
        return "Gentle Slope";
    if (a <= s.beginnerMaxSlope())
        return "Beginner";
    if (a <= s.intermediateMaxSlope())
        return "Intermediate";
    if (a <= s.advancedMaxSlope())
        return "Advanced";
    if (a <= s.expertMaxSlope())
        return "Expert";
    if (a <= s.dangerMaxSlope)
        return "Danger";
    return "Deadly";
}

// Measures from the stored first point to the vertex under the pointer. The distance shown is the
// straight line through space, not its length on the map.
void CResortModel::SlopeText()
{
    if (m_Play.m_SlopeState != 2)
        return;
    // Over a tray or dialog the pointer's help text is the interface's own.
    if (m_World && m_World->m_MouseOverUI)
        return;
    if (m_Play.m_HoverVertex < 0 || static_cast<size_t>(m_Play.m_HoverVertex) >= m_Terrain.m_Vertices.size())
        return;
    m_Play.m_SlopeCurrentVertex = m_Play.m_HoverVertex;
    m_Play.m_SlopeCurrentPoint = m_Terrain.m_Vertices[static_cast<size_t>(m_Play.m_HoverVertex)].m_Position;
    const TVector3 delta = m_Play.m_SlopeCurrentPoint - m_Play.m_SlopeFirstPoint;
    const double d = std::sqrt(static_cast<double>(delta.x) * delta.x + static_cast<double>(delta.y) * delta.y +
                               static_cast<double>(delta.z) * delta.z);
    double angle = 0.0;
    // Points at one height are level, and the test on d keeps a pointer still on the first vertex
    // from dividing by zero.
    if (d != 0.0 && m_Play.m_SlopeFirstPoint.z != m_Play.m_SlopeCurrentPoint.z) {
        const double h = std::sqrt(static_cast<double>(delta.x) * delta.x + static_cast<double>(delta.y) * delta.y);
        // The cosine of the slope is the level distance over the full one. A step of 30 across and
        // 40 up has d = 50 and 30 / 50 = 0.6, about 53.1 degrees; downhill gives the same. The min
        // guards against rounding above 1, for which acos has no result.
        angle = std::acos(std::min(1.0, h / d)) * 180.0 / 3.14159265358979323846;
    }
    const char* label = SlopeLabelFor(angle);
    char text[128];
    std::snprintf(text, sizeof(text), "%0.0lfm, Slope %0.1lf deg, [%s]", d, angle, label);
    if (m_World)
        m_World->SetHelpText(text);
}

// Recomputes the coverage from nothing: the structures are switched off first and those the flood
// reaches are switched on again, so the order must stay. Once the level has ended the last state
// is kept.
void CResortModel::UpdatePowerCoverage()
{
    if (m_LevelEnded)
        return;
    std::vector<TPowerPlant> plants;
    CollectPowerPlants(plants);
    SetStructuresUnpowered();
    for (CCorvaneElement* element : FloodPower(plants))
        SetFacilityPowered(element);
}

void CResortModel::CollectPowerPlants(std::vector<TPowerPlant>& plants)
{
    std::vector<std::pair<CQuadBucket*, int32_t>> found;
    CollectStructurePowerPlants(this, found);
    for (const auto& [cell, budget] : found)
        plants.push_back(TPowerPlant{cell, budget});
}

void CResortModel::SetStructuresUnpowered() { SetLayerStructuresUnpowered(this); }

// Spreads power breadth first from each plant in turn. An entry's cost counts the open cells
// crossed since the last cell that carries power for free. CF_POWERED is kept from plant to plant,
// while m_SearchMark starts again for each: 0 is unseen, 1 queued, 2 handled. A structure standing
// in several cells can be listed more than once.
std::vector<CCorvaneElement*> CResortModel::FloodPower(const std::vector<TPowerPlant>& plants)
{
    std::vector<CCorvaneElement*> powered;
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.ClearFlags(CF_POWERED);
    struct TEntry
    {
        CQuadBucket* cell;
        int32_t cost;
    };
    std::deque<TEntry> queue;
    static constexpr int32_t OFFSETS[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int32_t reach = m_SavedValues.m_WorldParams.m_PowerReach;
    for (const TPowerPlant& plant : plants) {
        if (!plant.cell)
            continue;
        queue.clear();
        queue.push_back({plant.cell, 0});
        int32_t count = 0;
        for (CQuadBucket& cell : m_Terrain.m_Cells)
            cell.m_SearchMark = 0;
        // The budget is the number of object cells this plant may newly power, and a budget of 0
        // powers nothing. Once it is used up, cells still queued are left to later plants.
        while (!queue.empty() && count < plant.budget) {
            const TEntry entry = queue.front();
            queue.pop_front();
            CQuadBucket* q = entry.cell;
            q->m_SearchMark = 2;
            // Cells powered by an earlier plant cost this one no budget, but the flood still
            // passes through them to whatever lies beyond.
            if (!(q->m_Flags & CF_POWERED)) {
                q->SetFlags(CF_POWERED);
                if (q->m_Flags & CF_OBJECT) {
                    ++count;
                    if (CCorvaneElement* main = q->GetMainElement())
                        if (main->GetClassId() == CLASS_ID_STRUCTURE)
                            powered.push_back(main);
                }
            }
            for (const auto& offset : OFFSETS) {
                CQuadBucket* n = GetCellChecked(q->m_Column + offset[0], q->m_Row + offset[1]);
                if (!n || n->m_SearchMark != 0)
                    continue;
                const bool border = n->m_Column == 0 || n->m_Row == 0 || n->m_Column == m_Terrain.m_Columns - 1 ||
                                    n->m_Row == m_Terrain.m_Rows - 1;
                // Objects, and restricted cells away from the border, are entered at any cost and
                // set it back to 0. With a reach of 2, an object behind two open cells is
                // therefore powered, while one behind three is not, unless another way leads to
                // it. Restricted border cells count as open ground.
                if ((n->m_Flags & CF_OBJECT) || ((n->m_Flags & CF_RESTRICTED) && !border)) {
                    queue.push_back({n, 0});
                    // Marked when queued rather than when handled, so a cell with several
                    // neighbours in the flood enters the queue once.
                    n->m_SearchMark = 1;
                } else if (entry.cost < reach) {
                    queue.push_back({n, entry.cost + 1});
                    n->m_SearchMark = 1;
                }
            }
        }
    }
    return powered;
}
