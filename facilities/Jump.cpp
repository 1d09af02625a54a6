/*
 * Lets the player place a ride as a row of pieces down the slope, then reshapes the ground under
 * it, runs it, saves it and demolishes it. While it is being placed, PlaceAt lays the row again
 * from the start to the pointer, and UpdatePlacement decides whether the spot and the price are
 * acceptable. Commit turns that state into steps: the first success fixes the start, the second
 * pays and builds. Building must level the ground before BuildLine, because the line, run and exit
 * points are computed from the pieces' settled positions. Read rebuilds the same links from a
 * record without charging or levelling again.
 */
#include "facilities/Jump.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "facilities/FacilityHooks.h"
#include "facilities/HalfPipe.h"
#include "facilities/Lift.h"
#include "facilities/RaceCourse.h"
#include "facilities/RunMarker.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "people/GuestStates.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/kit/MoneyText.h"
#include "world/InfoDialogOpeners.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace {

// Fallback for AttachPoint when a mesh slot holds no mesh. It may be empty, so it is tested before
// each call.
TJumpAttachSource AttachSource;

// Coincident points give the zero vector instead of a division by zero, and Along then leaves its
// point where it was. The negated test also sends a NaN length down that path.
TVector3 UnitToward(const TVector3& from, const TVector3& to)
{
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0.0f))
        return TVector3{0.0f, 0.0f, 0.0f};
    return TVector3{dx / length, dy / length, dz / length};
}

TVector3 Along(const TVector3& p, const TVector3& unit, float distance)
{
    return TVector3{p.x + unit.x * distance, p.y + unit.y * distance, p.z + unit.z * distance};
}

int32_t CellCoordinate(float world)
{
    // Floor, not truncation: a point half a cell before the origin gives -1 and falls off the
    // grid, where truncation would put it in cell 0.
    const float f = std::floor((world - GRID_ORIGIN) / CELL_SIZE);
    // Far-away or non-finite points name no cell rather than overflowing the conversion.
    if (!(f > -1.0e6f && f < 1.0e6f))
        return std::numeric_limits<int32_t>::min() / 2;
    // The sentinel above is half the smallest integer, so callers can still add small row and
    // column offsets to it without overflow, and the bounds checks then reject it.
    return static_cast<int32_t>(f);
}

} // namespace

void SetJumpAttachSource(TJumpAttachSource source) { AttachSource = std::move(source); }

// Treats the direction's x and y as cosine and sine, so it must be a unit vector. Local +x turns
// into the way faced: facing (0, -1), the point (1, 0) lands at base + (0, -1) and (0, 1) lands at
// base + (1, 0). The height is added unturned.
TVector3 RotateAttachPoint(const TVector3& direction, const TVector3& base, const TVector3& point)
{
    const float dx = direction.x, dy = direction.y;
    return TVector3{base.x + dx * point.x - dy * point.y, base.y + dx * point.y + dy * point.x, base.z + point.z};
}

// The caller owns the new object. An unknown kind gives null, so the result needs a check.
CJump* CreateJumpForIndex(int32_t index)
{
    switch (index) {
    case JUMP_KIND_JUMP: return new CJump();
    case JUMP_KIND_HALF_PIPE: return new CHalfPipe();
    case JUMP_KIND_RACE_COURSE: return new CRaceCourse();
    default: return nullptr;
    }
}

CJump::CJump()
{
    m_ClassId = CLASS_ID_JUMP;
    m_Stats.m_Condition = 1.0f;
}

CJump::~CJump()
{
    // The dialog goes first, while the facility and its pieces are still whole.
    CloseInfoDialog();
    // Pieces stand in the lists of several cells each (and the facility in its ring's): every such entry goes,
    // found in one pass over the grid, before the pieces are freed.
    if (m_Layer && m_Layer->HasTerrain()) {
        std::unordered_set<const CCorvaneElement*> mine;
        mine.insert(this);
        for (const auto& piece : m_Pieces)
            mine.insert(piece.get());
        CQuadBucket* cells = m_Layer->GetCellArray();
        const size_t count = static_cast<size_t>(m_Layer->GetColumns()) * static_cast<size_t>(m_Layer->GetRows());
        for (size_t k = 0; k < count; ++k)
            std::erase_if(cells[k].m_Elements, [&](CCorvaneElement* e) { return mine.count(e) != 0; });
        if (m_Layer->GetHeldElement() && mine.count(m_Layer->GetHeldElement()))
            m_Layer->SetHeldElement(nullptr);
    }
    m_Cell = nullptr;
    m_Pieces.clear();
}

// Takes x and y measured from the grid's corner and adds the origin itself. It resets condition,
// value, name and direction, so a caller that has these already must put them back, as Read does.
// An unknown type returns false before anything is counted.
bool CJump::InitFromDefinition(CResortModel* layer, int32_t index, float x, float y)
{
    m_Layer = layer;
    m_Line.SetLayer(layer);
    m_Removed = false;
    TJumpDefinition* definition = FindJumpDefinition(index);
    if (!definition) {
        DebugPrintf("CJump: jump type %d is not loaded\n", index);
        return false;
    }
    // Counted before the name is made, so the first facility of a type ends in 1. The count only
    // goes up here.
    ++definition->m_Count;
    m_Definition = definition;
    char name[160];
    std::snprintf(name, sizeof(name), "%s %i", definition->m_Name.c_str(), definition->m_Count);
    SetName(name);
    m_Stats.m_Condition = 1.0f;
    // A first value from the basic cost alone; Commit sets it again from the full price once the
    // length is known.
    m_Stats.InitFromCost(static_cast<float>(definition->m_BasicConstructionCost));
    m_Position = TVector3{x + GRID_ORIGIN, y + GRID_ORIGIN, 0.0f};
    if (layer && layer->HasTerrain())
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    m_Direction = TVector3{1.0f, 0.0f, 0.0f};
    // Pieces already present, as after a load, must point to the same definition as their owner.
    for (auto& piece : m_Pieces)
        piece->m_Definition = definition;
    return true;
}

CSpriteCachedMesh* CJump::GetMesh() { return m_Definition ? m_Definition->m_Meshes[JUMP_MESH_START] : nullptr; }

void CJump::Rotate()
{
    m_Flipped = !m_Flipped;
    FaceRun();
}

// A run has just two ways to go: down -y, or down -x when flipped. Step and the cell arithmetic
// below depend on the same flag, so they must change together.
void CJump::FaceRun()
{
    if (m_Flipped)
        SetDirection(-1.0f, 0.0f, 0.0f);
    else
        SetDirection(0.0f, -1.0f, 0.0f);
}

TVector3 CJump::Step() const { return m_Flipped ? TVector3{-CELL_SIZE, 0.0f, 0.0f} : TVector3{0.0f, -CELL_SIZE, 0.0f}; }

// Charges by piece, not by cell: the shortest jump has 6 pieces and costs 6 times the piece cost
// plus the basic cost, though its ramp alone is three cells long.
double CJump::GetPrice() const
{
    if (!m_Definition)
        return 0.0;
    return static_cast<double>(m_Pieces.size()) * m_Definition->m_CostPerPiece + m_Definition->m_BasicConstructionCost;
}

// A piece's position lies on the uphill edge of its first cell, so one cell is taken off along the
// run: off y when running down -y, off x when flipped. The y step is taken in both cases, because
// a flipped piece spreads toward -y.
void CJump::FirstCell(const TVector3& p, int32_t& column, int32_t& row) const
{
    column = CellCoordinate(m_Flipped ? p.x - CELL_SIZE : p.x);
    row = CellCoordinate(p.y - CELL_SIZE);
}

// Addresses a height relative to a piece: a counts across from 0 to Width(), b counts uphill, so b
// = 0 is the downhill edge of the first cell and b = 1 its uphill edge. Flipped at width 2, a = 0
// to 2 gives rows row - 1 to row + 1. Vertices off the grid give null, which callers must test.
double* CJump::Vertex(int32_t column, int32_t row, int32_t a, int32_t b) const
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return nullptr;
    const int32_t c = m_Flipped ? column + b : column + a;
    const int32_t r = m_Flipped ? row - Width() + 1 + a : row + b;
    if (c < 0 || r < 0 || c >= m_Layer->GetVertexColumns() || r >= m_Layer->GetVertexRows())
        return nullptr;
    return &m_Layer->Height(c, r);
}

CQuadBucket* CJump::CellAt(int32_t column, int32_t row) const
{
    if (!m_Layer || !m_Layer->HasTerrain() || column < 0 || row < 0 || column >= m_Layer->GetColumns() ||
        row >= m_Layer->GetRows())
        return nullptr;
    return m_Layer->GetCellAt(column, row);
}

// The pointer belongs to m_Pieces and dies when the row is laid again.
CSkiJumpElement* CJump::FirstPieceOfKind(int32_t kind) const
{
    for (const auto& piece : m_Pieces)
        if (piece->KindCode() == kind)
            return piece.get();
    return nullptr;
}

// Takes each piece out of its one m_Cell only. That is enough during placement; once
// RegisterPieces has spread pieces over several cells, entries would be left pointing at freed
// pieces.
void CJump::ClearPieces()
{
    for (auto& piece : m_Pieces)
        if (piece->m_Cell) {
            piece->m_Cell->RemoveElement(piece.get());
            piece->m_Cell = nullptr;
        }
    m_Pieces.clear();
}

void CJump::MoveToStartCell()
{
    const float x = std::trunc(m_Position.x) + (m_Flipped ? 0.0f : CELL_SIZE);
    const float y = std::trunc(m_Position.y) - CELL_SIZE;
    CQuadBucket* cell = CellAt(CellCoordinate(x), CellCoordinate(y));
    // Staying in the same cell must change nothing, or the facility would be listed there again on
    // each pointer move.
    if (cell == m_Cell)
        return;
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = cell;
    if (m_Cell) {
        m_Cell->AddElement(this);
        m_Cell->SetFlags(CF_COURSE);
    }
}

// In the first state the start follows the pointer and the row keeps its shortest length; in the
// second the start stays and the pointer sets only the length. A built facility does not move.
void CJump::PlaceAt(CResortModel* layer, float x, float y)
{
    m_Layer = layer;
    m_Line.SetLayer(layer);
    if (m_PlaceState == JUMP_STATE_BUILT)
        return;
    const float wx = x + GRID_ORIGIN, wy = y + GRID_ORIGIN;
    if (m_PlaceState == JUMP_STATE_CHOOSE_START) {
        FaceRun();
        m_Position = TVector3{wx, wy, layer && layer->HasTerrain() ? layer->GetHeightAt(wx, wy, nullptr, false) : 0.0f};
        MoveToStartCell();
    }
    // Needed in both states, since the player may rotate in the middle of a drag and LayPieceRow
    // copies m_Direction into the new pieces.
    FaceRun();
    const double along = m_Flipped ? m_Position.x - wx : m_Position.y - wy;
    // In double: a drag of exactly k cells must count k, not k - 1 from a float tenth.
    const double cells = 0.1 * along;
    // A pointer uphill of the start (or absurdly far) gives the shortest or the longest facility.
    const int32_t length = cells > 1000.0 ? 1000 : cells < -1000.0 ? -1000 : static_cast<int32_t>(cells);
    LayPieces(length);
}

// Between 6 and 26 dragged cells the number of pieces equals the cells dragged. A drag of 11 gives
// n = 5: start, gate, 2 tiles, ramp, 5 tiles, end, which is 11 pieces. Shorter drags give 6
// pieces, longer ones 26.
void CJump::LayPieces(int32_t cellsAlong)
{
    const int32_t n = std::clamp(cellsAlong - 6, 0, 20);
    const int32_t before = n / 2;
    std::vector<std::pair<int32_t, int32_t>> row;
    row.push_back({JUMP_PIECE_START, 1});
    row.push_back({JUMP_PIECE_GATE, 1});
    for (int32_t k = 0; k < before; ++k)
        row.push_back({JUMP_PIECE_TILE, 1});
    // The second number is how many cells the next piece lies further on. Three matches the three
    // cells LevelPieces flattens for a ramp.
    row.push_back({JUMP_PIECE_RAMP, 3});
    for (int32_t k = 0; k < n + 2 - before; ++k)
        row.push_back({JUMP_PIECE_TILE, 1});
    row.push_back({JUMP_PIECE_END, 1});
    LayPieceRow(row);
}

// Here the drag counts tiles only, from 0 to 10, so a row has 4 to 14 pieces and no landing tiles
// after the ramp.
void CJump::LayPipePieces(int32_t cellsAlong)
{
    const int32_t n = std::clamp(cellsAlong, 0, 10);
    std::vector<std::pair<int32_t, int32_t>> row;
    row.push_back({JUMP_PIECE_START, 1});
    row.push_back({JUMP_PIECE_GATE, 1});
    for (int32_t k = 0; k < n; ++k)
        row.push_back({JUMP_PIECE_TILE, 1});
    row.push_back({JUMP_PIECE_RAMP, 2});
    row.push_back({JUMP_PIECE_END, 1});
    LayPieceRow(row);
}

// A rise of 0 means no tile may climb on its way down. The caller must have checked the layer and
// its terrain. Pieces settle here, before a channel is cut, so they rest at rim height.
void CJump::LevelPipeBlocks()
{
    LevelPieces(0.0, 4);
    m_Layer->ApplyHeights(true);
    SettlePieces();
}

// Throws the old row away and builds a new one, so pointers to pieces do not survive a pointer
// move. All pieces take the start's height for now; SettlePieces gives them their own.
void CJump::LayPieceRow(const std::vector<std::pair<int32_t, int32_t>>& kindsAndSteps)
{
    ClearPieces();
    const TVector3 step = Step();
    TVector3 p = m_Position;
    for (const auto& [kind, steps] : kindsAndSteps) {
        auto piece = std::make_unique<CSkiJumpElement>();
        piece->m_Owner = this;
        piece->m_Definition = m_Definition;
        piece->SetKind(kind);
        piece->m_Direction = m_Direction;
        piece->m_Position = p;
        // The flat tile's frame: 3 for a jump and 4 for the others, the same numbers that
        // ShapeTerrain and LevelPipeBlocks pass to LevelPieces.
        piece->m_Frame = kind == JUMP_PIECE_TILE ? (m_Kind == JUMP_KIND_JUMP ? 3 : 4) : 0;
        int32_t column = 0, row = 0;
        FirstCell(p, column, row);
        // A piece past the grid edge has no cell but stays in the row, so it still counts toward
        // length and price.
        piece->m_Cell = CellAt(column, row);
        if (piece->m_Cell) {
            piece->m_Cell->AddElement(piece.get());
            piece->m_Cell->SetFlags(CF_COURSE);
        }
        m_Pieces.push_back(std::move(piece));
        p = TVector3{p.x + step.x * static_cast<float>(steps), p.y + step.y * static_cast<float>(steps), p.z};
    }
}

// Widens each piece from the single cell it has during placement to the two cells it covers
// across. The membership test in join keeps the first cell from listing the piece twice.
void CJump::RegisterPieces()
{
    auto join = [&](CCorvaneElement* element, CQuadBucket* cell) {
        if (!cell)
            return;
        if (!cell->ContainsElement(element))
            cell->AddElement(element);
        cell->SetFlags(CF_COURSE);
    };
    for (size_t k = 0; k < m_Pieces.size(); ++k) {
        CSkiJumpElement* piece = m_Pieces[k].get();
        piece->SetName(m_Name);
        if (!piece->m_Cell)
            continue;
        const int32_t column = piece->m_Cell->m_Column, row = piece->m_Cell->m_Row;
        join(piece, piece->m_Cell);
        // One step across: toward +x on a run down -y, toward -y on a run down -x.
        const int32_t acrossColumn = m_Flipped ? column : column + 1;
        const int32_t acrossRow = m_Flipped ? row - 1 : row;
        join(piece, CellAt(acrossColumn, acrossRow));
        // An end piece is two cells long, so it joins four cells.
        if (k + 1 == m_Pieces.size() && piece->KindCode() == JUMP_PIECE_END) {
            // The end piece's extra row beyond it along the run.
            const int32_t dc = m_Flipped ? -1 : 0, dr = m_Flipped ? 0 : -1;
            join(piece, CellAt(column + dc, row + dr));
            join(piece, CellAt(acrossColumn + dc, acrossRow + dr));
        }
    }
}

// Turns footprint steps into a cell: i counts down the run, with -1 the cell uphill of the start,
// and j counts across toward -x, or toward -y when flipped. Unflipped, the offset first shifts to
// the far column: 10 gives column + 1 for j = 0 and column for j = 1. The outputs are filled even
// when the result is false, which SelectGrid relies on.
bool CJump::GridCell(int32_t i, int32_t j, int32_t offsetX, int32_t& column, int32_t& row) const
{
    const float x = std::trunc(m_Position.x) + (m_Flipped ? 0.0f : static_cast<float>(offsetX));
    const float y = std::trunc(m_Position.y) - CELL_SIZE;
    float px = 0.0f, py = 0.0f;
    if (m_Flipped) {
        px = x - CELL_SIZE * static_cast<float>(i + 1);
        py = y - CELL_SIZE * static_cast<float>(j);
    } else {
        px = x - CELL_SIZE * static_cast<float>(j);
        py = y - CELL_SIZE * static_cast<float>(i);
    }
    column = CellCoordinate(px);
    row = CellCoordinate(py);
    return m_Layer && column >= 0 && row >= 0 && column < m_Layer->GetColumns() && row < m_Layer->GetRows();
}

void CJump::SelectGrid(int32_t along, int32_t across, int32_t offsetX)
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return;
    for (int32_t i = 0; i < along; ++i)
        for (int32_t j = 0; j < across; ++j) {
            int32_t column = 0, row = 0;
            GridCell(i, j, offsetX, column, row);
            // Clamped to the grid: a drag past the edge selects the edge cells, which are never free.
            column = std::clamp(column, 0, m_Layer->GetColumns() - 1);
            row = std::clamp(row, 0, m_Layer->GetRows() - 1);
            m_Layer->SelectCell(m_Layer->CellIndexAt(column, row));
        }
}

// Three more than the pieces, because the ramp covers two extra cells and the end one: 6 pieces
// cover 9 cells.
void CJump::SelectFootprintCells() { SelectGrid(static_cast<int32_t>(m_Pieces.size()) + 3, 2, 10); }

// Both last indices are included, while the footprint counts are not. Cells outside the footprint
// form a border marked only as occupied, and since UpdatePlacement refuses occupied cells, this
// keeps a gap around the facility. A removed facility marks nothing.
void CJump::MarkGrid(int32_t firstAlong, int32_t lastAlong, int32_t footprintAlong, int32_t firstAcross,
                     int32_t lastAcross, int32_t footprintAcross, int32_t offsetX, CCorvaneElement* holder)
{
    if (!m_Layer || !m_Layer->HasTerrain() || m_Removed)
        return;
    for (int32_t i = firstAlong; i <= lastAlong; ++i)
        for (int32_t j = firstAcross; j <= lastAcross; ++j) {
            int32_t column = 0, row = 0;
            // Cells past the grid edge are not there to mark (and are not aliased onto the edge).
            if (!GridCell(i, j, offsetX, column, row))
                continue;
            CQuadBucket* cell = m_Layer->GetCellAt(column, row);
            const bool inside = i >= 0 && i < footprintAlong && j >= 0 && j < footprintAcross;
            cell->SetFlags(inside ? CF_OBJECT | CF_RESTRICTED | CF_OCCUPIED : CF_OCCUPIED);
            // Cells that already have a main element keep it; the holder fills just the empty
            // ones, such as those beneath the long ramp.
            if (holder && !cell->GetMainElement())
                cell->AddElement(holder);
        }
}

void CJump::MarkCells()
{
    const int32_t pieces = static_cast<int32_t>(m_Pieces.size());
    // With 6 pieces this walks 11 by 4 cells, of which the inner 9 by 2 are the footprint.
    MarkGrid(-1, pieces + 3, pieces + 3, -1, 2, 2, 10, FirstPieceOfKind(JUMP_PIECE_RAMP));
}

// Works from the top down: each piece takes its height from its uphill edge, which the piece
// before it has just set, so the order of m_Pieces keeps the surface joined.
void CJump::LevelPieces(double tileRise, int32_t tileFlatFrame)
{
    const int32_t w = Width();
    for (auto& piece : m_Pieces) {
        int32_t column = 0, row = 0;
        FirstCell(piece->m_Position, column, row);
        const double* reference = Vertex(column, row, 1, 1);
        if (!reference)
            continue;
        const double r = *reference;
        auto set = [&](int32_t b, double h) {
            for (int32_t a = 0; a <= w; ++a)
                if (double* v = Vertex(column, row, a, b))
                    *v = h;
        };
        switch (piece->KindCode()) {
        case JUMP_PIECE_START:
        case JUMP_PIECE_GATE:
            set(0, r);
            set(1, r);
            break;
        case JUMP_PIECE_TILE: {
            const double* edge = Vertex(column, row, 0, 0);
            // The drop to the tile's downhill edge is limited to 10 down and tileRise up, then cut
            // to steps of 2 so that it matches a frame. For a jump, an edge 5 lower gives s = -2,
            // so the edge is set 4 lower and the frame is 3 + 2 = 5. The limits give frames 0 to
            // 8.
            const double d = std::clamp(edge ? *edge - r : 0.0, -10.0, tileRise);
            const int32_t s = static_cast<int32_t>(d / 2.0);
            set(0, r + 2.0 * s);
            set(1, r);
            piece->m_Frame = tileFlatFrame - s;
            break;
        }
        case JUMP_PIECE_RAMP:
            // Four vertex lines make three level cells, the ramp's full length.
            for (int32_t b = -2; b <= 1; ++b)
                set(b, r);
            break;
        default:
            // Three vertex lines level the end piece's two cells.
            for (int32_t b = -1; b <= 1; ++b)
                set(b, r);
            break;
        }
    }
}

void CJump::SettlePieces()
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return;
    for (auto& piece : m_Pieces)
        piece->m_Position.z = m_Layer->GetHeightAt(piece->m_Position.x, piece->m_Position.y, nullptr, false);
}

void CJump::ShapeTerrain()
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return;
    // A rise of 6 is three steps of 2, which takes the frame from 3 down to 0 and no lower.
    LevelPieces(6.0, 3);
    m_Layer->ApplyHeights(true);
    SettlePieces();
}

// The result is zeroed first, so the early exits leave a point that turns into the piece's own
// position. When the slot has a mesh, its answer is final; the fallback source is asked only when
// there is none.
bool CJump::AttachPoint(int32_t slot, const char* name, TVector3& out) const
{
    out = TVector3{0.0f, 0.0f, 0.0f};
    if (!m_Definition || slot < 0 || slot >= JUMP_MESH_COUNT)
        return false;
    if (CSpriteCachedMesh* mesh = m_Definition->m_Meshes[static_cast<size_t>(slot)])
        return mesh->FindAttachPoint(name, out);
    if (AttachSource && AttachSource(m_Definition->m_MeshNames[static_cast<size_t>(slot)], name, out))
        return true;
    DebugPrintf("Warning: Attach point '%s' not found!\n", name);
    return false;
}

// Builds numbered names such as "string,pt3". Callers count up from 0 until a name is missing, so
// a gap in the numbers ends a series.
bool CJump::AttachPoint(int32_t slot, const std::string& stem, int32_t number, TVector3& out) const
{
    char name[96];
    std::snprintf(name, sizeof(name), "%s%d", stem.c_str(), number);
    return AttachPoint(slot, name, out);
}

// Needs laid and settled pieces. Run and exit points are appended, so a second call would double
// them.
void CJump::BuildLine()
{
    if (m_Pieces.empty() || !m_Definition)
        return;
    const TVector3& s = m_Pieces.front()->m_Position;
    const TVector3& e = m_Pieces.back()->m_Position;
    TVector3 point;
    // Waypoints already there are kept, not added twice.
    if (m_Line.Waypoints().empty())
        for (int32_t k = 0; k < MAX_JUMP_ATTACH_SERIES && AttachPoint(JUMP_MESH_START, "string,pt", k, point); ++k)
            m_Line.AddWaypoint(RotateAttachPoint(m_Direction, s, point));
    m_MaintenancePoint =
        AttachPoint(JUMP_MESH_START, "string,maint0", point) ? RotateAttachPoint(m_Direction, s, point) : m_Position;
    const TVector3 first = m_Line.GetFirstPoint();
    if (m_Kind == JUMP_KIND_JUMP) {
        const CSkiJumpElement* ramp = FirstPieceOfKind(JUMP_PIECE_RAMP);
        const TVector3 a = ramp ? ramp->m_Position : s;
        for (int32_t k = 0; k < MAX_JUMP_ATTACH_SERIES && AttachPoint(JUMP_MESH_RAMP, "string,pt", k, point); ++k)
            m_RunPath.push_back(RotateAttachPoint(m_Direction, a, point));
        AttachPoint(JUMP_MESH_END, "string,pt0", point);
        const TVector3 x = RotateAttachPoint(m_Direction, e, point);
        // The end point is first drawn back toward the head of the line; the exit then lies on the
        // same straight line, pointing away from the head.
        const TVector3 moved = Along(x, UnitToward(x, first), JUMP_EXIT_APPROACH);
        m_ExitPath.push_back(moved);
        m_ExitPoint = Along(moved, UnitToward(first, moved), JUMP_EXIT_BEYOND);
        AttachPoint(JUMP_MESH_END, "string,sign", point);
        m_SignPoint = RotateAttachPoint(m_Direction, e, point);
        return;
    }
    // The start and end pieces carry no run points, so the loop leaves out both.
    for (size_t i = 1; i + 1 < m_Pieces.size(); ++i) {
        const TVector3& p = m_Pieces[i]->m_Position;
        if (m_Kind == JUMP_KIND_HALF_PIPE) {
            // Wall to wall: the odd pieces take the left points, the even ones the right. The series is counted
            // on the ramp mesh and read from the tile mesh; a point the tile lacks ends the series there.
            const char* stem = (i % 2) == 1 ? "string,ptl" : "string,ptr";
            for (int32_t k = 0; k < MAX_JUMP_ATTACH_SERIES && AttachPoint(JUMP_MESH_RAMP, stem, k, point); ++k) {
                if (!AttachPoint(JUMP_MESH_TILE, stem, k, point))
                    break;
                m_RunPath.push_back(RotateAttachPoint(m_Direction, p, point));
            }
        } else {
            for (int32_t k = 0; k < MAX_JUMP_ATTACH_SERIES && AttachPoint(JUMP_MESH_TILE, "string,pt", k, point); ++k)
                m_RunPath.push_back(RotateAttachPoint(m_Direction, p, point));
        }
    }
    AttachPoint(JUMP_MESH_END, "string,pt0", point);
    const TVector3 x = RotateAttachPoint(m_Direction, e, point);
    m_ExitPath.push_back(x);
    m_ExitPoint = Along(x, UnitToward(first, x), PIPE_EXIT_BEYOND);
}

// A missing table or a negative id plays nothing; 0 is a valid sound.
void CJump::PlayCue(int32_t cue)
{
    const CSoundCueTable* table = GetSoundCueTable();
    const int32_t id = table ? table->GetCue(cue) : -1;
    if (id >= 0)
        PlaySoundById(id);
}

void CJump::RedrawMinimap() const
{
    if (m_Layer && CResortModel::LevelScreens().redrawMinimap)
        CResortModel::LevelScreens().redrawMinimap(*m_Layer);
}

// Borrows the layer's selection to test the footprint: select it, count the occupied cells, clear
// it again. Price matters only while the length is dragged, because fixing the start costs
// nothing.
void CJump::UpdatePlacement(CResortModel* layer)
{
    m_Layer = layer;
    m_PointerShape = 0;
    if (!layer)
        return;
    if (m_PlaceState == JUMP_STATE_BUILT) {
        m_PlacementValid = true;
        return;
    }
    layer->ClearSelection();
    SelectFootprintCells();
    m_PlacementValid = layer->HighlightFlaggedCells(CF_OCCUPIED, 1, 0) == 0;
    if (m_PlaceState == JUMP_STATE_DRAG_LENGTH) {
        const double price = GetPrice();
        // Without statistics the cash counts as 0, so any price above 0 is too expensive. A price
        // equal to the cash is accepted.
        const double cash = layer->GetStats() ? layer->GetStats()->m_Cash : 0.0;
        if (price > cash) {
            m_PointerShape = JUMP_POINTER_SHAPE_EXPENSIVE;
            m_HelpText = "Too Expensive";
            m_PlacementValid = false;
            if (CGameWorld* world = GetGameWorld())
                if (CMouseCursor* cursor = world->GetMouseCursor())
                    cursor->SetShape(JUMP_POINTER_SHAPE_EXPENSIVE);
        } else {
            // Capped before the conversion, which would overflow on a larger price.
            const int32_t whole = price >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(price);
            m_HelpText = FormatMoney(-whole, true);
        }
        if (layer->GetSkiWorld())
            layer->GetSkiWorld()->SetHelpText(m_HelpText);
    }
    layer->ClearSelection();
}

// Run scores and lift assignments are refreshed before the rating input is gathered, so the rating
// is worked out after them.
void CJump::AfterBuildBookkeeping()
{
    CResortStats* stats = m_Layer->GetStats();
    if (stats)
        stats->UpdateLiftRunScore(*m_Layer);
    m_Layer->ShowAllDialogs();
    AssignNearestLifts(*m_Layer);
    if (stats) {
        TRatingInput input;
        m_Layer->GatherRatingInput(input);
        stats->UpdateRating(input);
    }
}

// True means the facility stands; false means placement goes on, also after the first successful
// step. A call on a built facility returns true without charging again.
bool CJump::Commit(CResortModel* layer)
{
    m_Layer = layer;
    if (!layer)
        return false;
    layer->ClearSelection();
    if (m_PlaceState == JUMP_STATE_BUILT)
        return true;
    if (m_PlaceState == JUMP_STATE_CHOOSE_START) {
        if (m_PlacementValid) {
            PlayCue(CUE_PLACING_STRUCTURE);
            m_PlaceState = JUMP_STATE_DRAG_LENGTH;
        }
        return false;
    }
    if (!m_PlacementValid || !m_Definition)
        return false;
    RegisterPieces();
    PlayCue(CUE_PLACING_STRUCTURE);
    layer->AddElement(this);
    OpenInfoDialog();
    m_PlaceState = JUMP_STATE_BUILT;
    const double price = GetPrice();
    if (CResortStats* stats = layer->GetStats())
        stats->Spend(static_cast<float>(price), EXPENSE_CONSTRUCTION, true);
    m_Stats.m_Condition = 1.0f;
    // Replaces the value from InitFromDefinition, so depreciation and the later sale start from
    // what was paid.
    m_Stats.InitFromCost(static_cast<float>(price));
    // The order matters from here: levelling settles the pieces, and BuildLine at the end reads
    // those positions.
    ShapeTerrain();
    AfterBuild();
    MarkCells();
    RedrawMinimap();
    layer->ClearSelection();
    // Selected again so that ClearTrees has the footprint to work on, then cleared so no selection
    // is left behind.
    SelectFootprintCells();
    layer->ClearTrees();
    layer->ClearSelection();
    AfterBuildBookkeeping();
    BuildLine();
    return true;
}

// Returns false once removed and true otherwise, even when broken. A facility that is not working
// still loses value, but admits nobody, does not wear and costs nothing to run.
bool CJump::Tick(CResortModel* layer)
{
    if (m_Removed)
        return false;
    m_Layer = layer;
    for (auto& piece : m_Pieces)
        piece->m_Drawn = false;
    m_Stats.LoseValue();
    if (!m_Stats.IsWorking())
        return true;
    // At most one guest is let in per tick.
    if (CSkier* skier = m_Line.TakeFirstSkier(JUMP_VISIT_AT_FRONT)) {
        SetGuestSubState(*skier, JUMP_VISIT_START, true);
        ++m_Stats.m_LifetimeGuests;
        ++m_Stats.m_Occupants;
    }
    const float wear = m_Definition ? m_Definition->m_WearPerTick : 0.0f;
    const float running = m_Definition ? m_Definition->m_OperatingCostPerTick : 0.0f;
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    m_Stats.m_Condition -= wear;
    if (m_Stats.m_Condition <= 0.0f)
        m_Stats.m_Condition = 0.0f;
    // Below the threshold each tick is a fresh draw from 0 to 1. The clamp above sets the
    // condition to exactly 0, so the equality test is reliable and makes a breakdown certain
    // there.
    if (m_Stats.m_Condition < STATS_BREAKDOWN_CONDITION) {
        const float r = static_cast<float>(GameRand()) / 32767.0f;
        if (r < JUMP_BREAKDOWN_ODDS || m_Stats.m_Condition == 0.0f) {
            m_Stats.m_Broken = true;
            if (stats)
                stats->AddNews(0);
        }
    }
    m_Stats.m_RunningCosts += running;
    if (stats)
        stats->Spend(running, EXPENSE_OPERATIONS, false);
    return true;
}

// Detaches the facility but does not free it or its pieces. The flag is raised first, so Tick
// stops and MarkCells does nothing from then on, including while the marks are rebuilt.
void CJump::Remove()
{
    m_Removed = true;
    m_Line.Clear();
    if (!m_Layer)
        return;
    m_Layer->ReleaseReferencesTo(this);
    // Demolition is a sale at the current (depreciated) value, like every other facility's.
    if (m_PlaceState == JUMP_STATE_BUILT && m_Layer->GetStats())
        m_Layer->GetStats()->Earn(m_Stats.m_Value, EXPENSE_CONSTRUCTION, true);
    m_Layer->RemoveElementFromCells(this);
    m_Cell = nullptr;
    if (m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
    for (auto& piece : m_Pieces) {
        m_Layer->RemoveElementFromCells(piece.get());
        if (m_Layer->GetHeldElement() == piece.get())
            m_Layer->SetHeldElement(nullptr);
        piece->m_Cell = nullptr;
    }
    m_Layer->ClearSelection();
    // Comes after the facility and its pieces have left the cells.
    m_Layer->RebuildCellMarks();
    RedrawMinimap();
    PlayCue(CUE_DESTROY_STRUCTURE);
}

bool CJump::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    // The casts give Serialize constant views, so saving cannot alter the facility or the layer.
    return Serialize(ar, *static_cast<const CJump*>(this), static_cast<const CResortModel*>(layer));
}

bool CJump::Read(CByteReader& file, CResortModel* layer)
{
    m_Layer = layer;
    m_Line.SetLayer(layer);
    // Kept aside because the record overwrites m_Kind, and the two are compared below.
    const int32_t expectedKind = m_Kind;
    CLoadArchive ar(file);
    // The whole record (pieces included) is consumed before anything is decided.
    if (!Serialize(ar, *this, layer))
        return false;
    if (m_ClassId != CLASS_ID_JUMP) {
        DebugPrintf("CJump::Read: a record of class %d among the jumps\n", m_ClassId);
        return false;
    }
    if (!FindJumpDefinition(m_Kind)) {
        DebugPrintf("CJump::Read: jump type %d is not loaded\n", m_Kind);
        return false;
    }
    if (m_Kind != expectedKind) {
        DebugPrintf("CJump::Read: a facility of kind %d saved among kind %d\n", m_Kind, expectedKind);
        return false;
    }
    // The type is bound and counted again (the name comes from its count); the saved statistics and the run's
    // facing stay, so a load neither repairs nor revalues the facility nor turns its attach points.
    const CJumpStats saved = m_Stats;
    const TVector3 at = m_Position;
    // Resets statistics, position and direction, which is why the lines around it save and restore
    // them. The height is deliberately left as newly read from the ground.
    InitFromDefinition(layer, m_Kind, m_Position.x - GRID_ORIGIN, m_Position.y - GRID_ORIGIN);
    m_Stats = saved;
    // The saved x and y exactly (not shifted to grid units and back, which rounds), on the ground as it is now.
    m_Position.x = at.x;
    m_Position.y = at.y;
    FaceRun();
    if (m_Cell && !m_Cell->ContainsElement(this))
        m_Cell->AddElement(this);
    // Marks it as built, so PlaceAt and Commit leave it alone. Nothing is spent or levelled on
    // this path.
    m_PlaceState = JUMP_STATE_BUILT;
    m_PlacementValid = true;
    RegisterPieces();
    AfterBuild();
    BuildLine();
    return true;
}

// Works over all placed facilities, since one new lift can change the answer for any jump. With no
// lifts the feeding lift becomes null.
void AssignNearestLifts(CResortModel& layer)
{
    AssignNearestLiftsToMarkers(layer);
    std::vector<CLift*> lifts;
    std::vector<CJump*> jumps;
    for (const auto& [id, element] : layer.GetPlacedElements()) {
        if (auto* lift = dynamic_cast<CLift*>(element))
            lifts.push_back(lift);
        else if (auto* jump = dynamic_cast<CJump*>(element))
            jumps.push_back(jump);
    }
    for (CJump* jump : jumps) {
        CLift* best = nullptr;
        float bestDistance = std::numeric_limits<float>::max();
        for (CLift* lift : lifts) {
            const float dx = lift->m_Position.x - jump->m_Position.x, dy = lift->m_Position.y - jump->m_Position.y;
            const float d = dx * dx + dy * dy;
            // Compares squared ground distances, which order the same as real ones: offsets (30,
            // 40) give 2500 and beat (0, 60) with 3600. On a tie the lower id wins, so the result
            // does not depend on the order of the elements.
            if (d < bestDistance || (d == bestDistance && best && lift->GetElementId() < best->GetElementId())) {
                bestDistance = d;
                best = lift;
            }
        }
        jump->m_FeedingLift = best;
    }
}

void CJump::OpenInfoDialog() { m_InfoDialogId = OpenInfoDialogFor(this, m_InfoDialogId); }

// The dialog is held by id and looked up each time, so one that can no longer be found is skipped.
// An id of 0 means none.
void CJump::HideInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Hide();
}

void CJump::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Show();
}

void CJump::CloseInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
    // Cleared so that a later call, such as the destructor's, does nothing.
    m_InfoDialogId = 0;
}
