/*
 * Places a ski lift with two clicks, then runs it tick by tick until it is removed. While the lift
 * is held, PlaceAt rebuilds poles and cable and UpdatePlacement decides whether Commit may go on;
 * the second Commit levels the ground and builds cable and chairs again on the new heights. The
 * cable is a closed loop of points that carry their distance from the bottom station, and a chair
 * is just an offset on that loop added to the shared m_CablePosition. Tick advances that position,
 * and MoveChairs places the chairs, unloads them past the top and loads them at the bottom.
 * Stations, poles and chairs also sit in terrain cells, so they must leave those cells before they
 * are destroyed.
 */
#include "facilities/Lift.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/TickLength.h"
#include "facilities/FacilityHooks.h"
#include "facilities/LiftMeshShapes.h"
#include "hub/GameActionLayer.h"
#include "hub/GameWorld.h"
#include "people/GuestStates.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/MeshNode.h"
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

namespace {

// Shared by all lifts. Until a source is set, GetLiftShape returns empty shapes, and a lift built
// then has no cable points and so no chairs.
TLiftShapeSource ShapeSource;
TBrokenMarkerFactory BrokenMarkerFactory = nullptr;
// Lower bound AddPieceLights puts on a light's range, inner range and cone.
constexpr float LIFT_LIGHT_MIN_PARAMETER = 1.0f;

// Silent when there is no cue table or when the cue maps to a negative id.
void PlayCue(int32_t cue)
{
    if (CSoundCueTable* cues = GetSoundCueTable()) {
        const int32_t id = cues->GetCue(cue);
        if (id >= 0)
            PlaySoundById(id);
    }
}

// Indexed by the guest's ability, which must be 0 to 3. UnloadChair drops the rider when
// GameRand() is a multiple of the entry: about 1 in 20 for ability 0, 1 in 5000 for ability 3.
constexpr int32_t FALL_ODDS[4] = {20, 50, 500, 5000};
constexpr float BOARD_DISTANCE_SQUARED = 64.0f;

double Distance(const TVector3& a, const TVector3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t AbilityOf(const CSkier* skier) { return GuestAbility(*skier); }

} // namespace

void SetLiftShapeSource(TLiftShapeSource source) { ShapeSource = std::move(source); }

void SetBrokenMarkerFactory(TBrokenMarkerFactory factory) { BrokenMarkerFactory = factory; }

// An unset source or an empty mesh name gives a default shape. Callers read that as no points, so
// a missing mesh shortens the cable instead of failing.
TLiftPieceShape GetLiftShape(const std::string& meshName)
{
    if (ShapeSource && !meshName.empty())
        return ShapeSource(meshName);
    return TLiftPieceShape{};
}

// The result is a bare object with no definition or layer yet; InitFromDefinition fills those in.
// Numbers other than 0 and 3 give the plain chair lift.
CLift* CreateLiftForDefinition(int32_t number)
{
    if (number == 0)
        return new CRopeTow();
    if (number == 3)
        return new CGondola();
    return new CLift();
}

CLift* CreateLiftOfKind(ELiftKind kind)
{
    if (kind == LIFT_KIND_ROPE_TOW)
        return new CRopeTow();
    if (kind == LIFT_KIND_GONDOLA)
        return new CGondola();
    return new CLift();
}

CLift::CLift() { m_ClassId = CLASS_ID_LIFT; }

// The held piece is let go and the cells are left first, because poles and chairs are members: the
// hand and the cells would otherwise point at destroyed objects.
CLift::~CLift()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
    HideBrokenMarker();
    ReleaseLights();
    // Every piece leaves the cell it entered and the player's hand. The line releases its queued guests as it goes.
    ReleaseHeldPiece();
    LeaveAllCells();
    // LeaveAllCells covers the top station, poles and chairs only, so the lift's own entry at the
    // bottom is taken out here.
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
}

// Returns false for an unknown key, with the layer already set but name, speed and capacity
// untouched. Poles, cable and chairs come later, from PlaceAt and Commit.
bool CLift::InitFromDefinition(CResortModel* layer, int32_t key, float x, float y)
{
    m_Layer = layer;
    m_Line.SetLayer(layer);
    m_Definition = FindLiftDefinition(key);
    if (!m_Definition)
        return false;
    m_DefinitionKey = key;
    // The count belongs to the definition, so lifts of one kind are numbered in the order they are
    // initialised: the first gets 1, the next 2.
    ++m_Definition->m_BuiltCount;
    char name[160];
    std::snprintf(name, sizeof(name), "%s %i", m_Definition->m_Name.c_str(), m_Definition->m_BuiltCount);
    SetName(name);
    m_Speed = m_Definition->m_Speed;
    m_Capacity = m_Definition->m_Capacity;
    m_ShowSkiers = m_Definition->m_ShowSkiers;
    // Time multiplied by speed gives a distance along the cable: 8 seconds at speed 50 is 400
    // units. CreateChairs later stretches it so that a whole number of chairs fits the loop.
    m_ChairSpacing = static_cast<double>(m_Definition->m_SecondsBetweenChairs) * m_Speed;
    m_Removed = false;
    m_FallFlag = false;
    m_ChairsMade = false;
    m_Position = TVector3{x + GRID_ORIGIN, y + GRID_ORIGIN, 0.0f};
    if (layer && layer->HasTerrain())
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    // A placeholder heading, so PlacePoint has something to turn by until BuildCable points the
    // lift from bottom to top.
    m_Direction = TVector3{1.0f, 0.0f, 0.0f};
    m_Exit.m_Position = m_Position;
    m_Exit.m_Mesh = m_Definition->m_MeshObjects[LIFT_MESH_END];
    NamePieces();
    return true;
}

void CLift::NamePieces()
{
    m_Exit.SetName(m_Name);
    for (auto& pole : m_Poles)
        pole.SetName(m_Name);
    for (auto& chair : m_Chairs)
        chair.SetName(m_Name);
}

// Empties the player's hand only if it holds a pole, chair or other part owned by this lift. A
// held lift, this one included, stays in the hand.
void CLift::ReleaseHeldPiece()
{
    CCorvaneElement* held = m_Layer ? m_Layer->GetHeldElement() : nullptr;
    if (!held || held == this)
        return;
    auto* piece = held->GetClassId() == CLASS_ID_LIFT_PART ? dynamic_cast<CSkiLiftElement*>(held) : nullptr;
    if (piece && piece->GetOwner() == this)
        m_Layer->SetHeldElement(nullptr);
}

// Hand and cells let go before the array is cleared, since clearing ends the life of the poles
// they refer to. DropChairs keeps the same order.
void CLift::DropPoles()
{
    ReleaseHeldPiece();
    for (auto& pole : m_Poles)
        pole.LeaveCell();
    m_Poles.Clear();
}

void CLift::DropChairs()
{
    ReleaseHeldPiece();
    for (auto& chair : m_Chairs)
        chair.LeaveCell();
    m_Chairs.Clear();
}

// May be called repeatedly: PlaceAt does so at each move of the top station, and CreateChairs once
// more when building.
void CLift::EnterTopCell()
{
    // Until the second click the top station only borrows the bottom's cell, without an entry of its own.
    if (!m_TopEntered)
        m_Exit.m_Cell = nullptr;
    m_TopEntered = true;
    m_Exit.EnterCellUnder(m_Layer);
}

// A top station that never entered a cell merely has its pointer cleared, because that pointer was
// copied from the bottom station. Afterwards the flag is down, so a second call does not leave the
// top cell twice.
void CLift::LeaveAllCells()
{
    if (m_TopEntered)
        m_Exit.LeaveCell();
    m_Exit.m_Cell = nullptr;
    m_TopEntered = false;
    for (auto& pole : m_Poles)
        pole.LeaveCell();
    for (auto& chair : m_Chairs)
        chair.LeaveCell();
}

// Turns a point of a piece's model about the vertical axis to the lift's heading and moves it to
// the piece. With heading (0, 1), point (10, 0, 5) on a piece at (100, 200, 0) lands at (100, 210,
// 5). Height is only added, never tilted, and a lift without a horizontal heading counts as facing
// +x.
TVector3 CLift::PlacePoint(const TVector3& piece, const TVector3& point) const
{
    float a = m_Direction.x, b = m_Direction.y;
    const float length = std::sqrt(a * a + b * b);
    if (length > 0.0f) {
        a /= length;
        b /= length;
    } else {
        a = 1.0f;
        b = 0.0f;
    }
    return TVector3{piece.x + point.x * a - point.y * b, piece.y + point.x * b + point.y * a, piece.z + point.z};
}

// Each point stores the cable length up to it, so the distances never fall: steps of 30 and then
// 50 give 0, 30 and 80. PlaceChair relies on this order when it searches for a segment.
void CLift::AppendCablePoint(const TVector3& point)
{
    TCablePoint entry;
    entry.m_Position = point;
    if (!m_CablePoints.empty())
        m_LoopLength += Distance(m_CablePoints.back().m_Position, point);
    entry.m_Distance = m_LoopLength;
    m_CablePoints.push_back(entry);
}

// The point is moved to the middle of its cell. In the bottom stage the top station follows along;
// in the top stage poles must be made before the cable, which runs over them. A built lift does
// not move.
void CLift::PlaceAt(CResortModel* layer, float x, float y)
{
    m_Layer = layer;
    m_Line.SetLayer(layer);
    const float wx = x + GRID_ORIGIN + CELL_SIZE * 0.5f, wy = y + GRID_ORIGIN + CELL_SIZE * 0.5f;
    const float wz = layer && layer->HasTerrain() ? layer->GetHeightAt(wx, wy, nullptr, false) : 0.0f;
    if (m_Stage == LIFT_STAGE_BOTTOM) {
        m_Position = TVector3{wx, wy, wz};
        if (layer)
            layer->UpdateElementCell(this);
        m_Exit.m_Position = m_Position;
        m_Exit.m_Cell = m_Cell;
        return;
    }
    if (m_Stage != LIFT_STAGE_TOP)
        return;
    m_Exit.m_Position = TVector3{wx, wy, wz};
    EnterTopCell();
    MakePoles();
    BuildCable();
}

// Divides the line into n whole spans and puts a pole at each inner joint. A length of 1000 with
// spacing 200 gives n = 5 and four poles, at 1/5 to 4/5 of the way; a line of fewer than two spans
// gets none.
void CLift::MakePoles()
{
    DropPoles();
    if (!m_Definition)
        return;
    const TVector3 d{m_Exit.m_Position.x - m_Position.x, m_Exit.m_Position.y - m_Position.y,
                     m_Exit.m_Position.z - m_Position.z};
    const int32_t length = static_cast<int32_t>(ApproxLength(d));
    // A spacing of 0 or less would divide by zero: such a lift gets no poles and is never long enough.
    const int32_t n = m_Definition->m_PoleSpacing > 0 ? length / m_Definition->m_PoleSpacing : 0;
    if (n <= 1)
        return;
    // One pole past what may be built is enough to say "Too Long"; making all of a very long drag's poles is not.
    const int32_t made = std::min(n - 1, std::min(std::max(m_Definition->m_MaxPoles, 0), MAX_LIFT_POLES) + 1);
    m_Poles.Reset(static_cast<size_t>(made));
    for (int32_t k = 1; k <= made; ++k) {
        // Divided by n and not by the number made, so a list cut short still keeps the true
        // spacing and simply stops before the top.
        const float t = static_cast<float>(k) / static_cast<float>(n);
        CLiftPoleInstance& pole = m_Poles[static_cast<size_t>(k - 1)];
        pole.Init(this, m_Definition->m_MeshObjects[LIFT_MESH_MIDDLE]);
        pole.m_Position = TVector3{m_Position.x + d.x * t, m_Position.y + d.y * t, m_Position.z + d.z * t};
        pole.EnterCellUnder(m_Layer);
    }
}

// MakePoles sets the poles on the straight line between the stations, above or below the ground.
// Here each drops to terrain height, which is why it must run after PrepareGround has changed the
// heights.
void CLift::SettlePoles()
{
    CSpriteCachedMesh* middle = m_Definition ? m_Definition->m_MeshObjects[LIFT_MESH_MIDDLE] : nullptr;
    for (auto& pole : m_Poles) {
        pole.Init(this, middle);
        if (m_Layer && m_Layer->HasTerrain())
            pole.m_Position.z = m_Layer->GetHeightAt(pole.m_Position.x, pole.m_Position.y, nullptr, false);
        pole.EnterCellUnder(m_Layer);
    }
}

// The price depends on the poles made so far: a base of 1000 and four poles at 250 each cost 2000.
// Very large sums stop at the greatest int32_t, because converting a larger double is undefined.
int32_t CLift::GetCost() const
{
    if (!m_Definition)
        return 0;
    const double cost = m_Definition->m_BasicConstructionCost +
                        static_cast<double>(m_Poles.size()) * m_Definition->m_ConstructionCostPerPole;
    return cost >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(cost);
}

// Returns the cells the lift needs as sorted, unique indices: a disc round the bottom station and,
// unless bottomOnly is set, a disc round the top and a strip along the line between them. Radii
// are in cells. Without terrain, definition or bottom cell the list is empty.
std::vector<int32_t> CLift::Footprint(bool bottomOnly) const
{
    std::vector<int32_t> cells;
    if (!m_Layer || !m_Layer->HasTerrain() || !m_Definition || !m_Cell)
        return cells;
    const int32_t columns = m_Layer->GetColumns(), rows = m_Layer->GetRows();
    // Room for every cell at once: the lift's path is worked out at every cell the held top station passes.
    auto side = [](float radius) {
        return radius >= 0.0f && radius <= 256.0f ? 2 * static_cast<size_t>(std::ceil(radius)) + 1 : 0;
    };
    size_t room = side(m_Definition->m_StartRadius) * side(m_Definition->m_StartRadius);
    if (!bottomOnly && m_Exit.m_Cell) {
        const size_t across = side(m_Definition->m_PathRadius);
        room += side(m_Definition->m_EndRadius) * side(m_Definition->m_EndRadius) +
                (static_cast<size_t>(std::abs(m_Exit.m_Cell->m_Column - m_Cell->m_Column)) +
                 static_cast<size_t>(std::abs(m_Exit.m_Cell->m_Row - m_Cell->m_Row)) + across) *
                    across;
    }
    cells.reserve(room);
    auto disc = [&](const CQuadBucket* centre, float radius) {
        // The negated comparison also turns away a NaN radius, which a plain "less than zero" test
        // would let through.
        if (!centre || !(radius >= 0.0f) || radius > 256.0f)
            return;
        // The loop covers the enclosing square and the test below cuts it to a circle. With radius
        // 1.5, r is 2: offset (1, 1) gives 2, within 2.25, while (2, 0) gives 4 and is out,
        // leaving a block of 3 by 3.
        const int32_t r = static_cast<int32_t>(std::ceil(radius));
        for (int32_t i = -r; i <= r; ++i)
            for (int32_t j = -r; j <= r; ++j)
                if (static_cast<float>(i * i + j * j) <= radius * radius) {
                    const int32_t c = centre->m_Column + i, w = centre->m_Row + j;
                    if (c >= 0 && c < columns && w >= 0 && w < rows)
                        cells.push_back(m_Layer->CellIndexAt(c, w));
                }
    };
    disc(m_Cell, m_Definition->m_StartRadius);
    if (!bottomOnly && m_Exit.m_Cell) {
        disc(m_Exit.m_Cell, m_Definition->m_EndRadius);
        const float rp = m_Definition->m_PathRadius;
        if (rp > 0.0f && rp <= 256.0f) {
            const int32_t grow = static_cast<int32_t>(std::ceil(rp));
            // The box round both stations, widened by the path radius, limits the cells to test.
            // It starts at column and row 1, whereas the discs may also take 0.
            const int32_t c0 = std::clamp(std::min(m_Cell->m_Column, m_Exit.m_Cell->m_Column) - grow, 1, columns - 1);
            const int32_t c1 = std::clamp(std::max(m_Cell->m_Column, m_Exit.m_Cell->m_Column) + grow, 1, columns - 1);
            const int32_t r0 = std::clamp(std::min(m_Cell->m_Row, m_Exit.m_Cell->m_Row) - grow, 1, rows - 1);
            const int32_t r1 = std::clamp(std::max(m_Cell->m_Row, m_Exit.m_Cell->m_Row) + grow, 1, rows - 1);
            const float ax = m_Position.x, ay = m_Position.y;
            const float bx = m_Exit.m_Position.x - ax, by = m_Exit.m_Position.y - ay;
            const float bb = bx * bx + by * by;
            const float limit = rp * CELL_SIZE;
            for (int32_t c = c0; c <= c1; ++c)
                for (int32_t w = r0; w <= r1; ++w) {
                    const float px = GRID_ORIGIN + (static_cast<float>(c) + 0.5f) * CELL_SIZE - ax;
                    const float py = GRID_ORIGIN + (static_cast<float>(w) + 0.5f) * CELL_SIZE - ay;
                    // t is the nearest point on the line, held between the stations so the strip
                    // ends in round caps. For a line from (0, 0) to (100, 0) and a cell at (130,
                    // 40), t is cut from 1.3 to 1 and the distance is 50. Stations on the same
                    // spot give t = 0 and avoid a division by zero.
                    const float t = bb > 0.0f ? std::clamp((px * bx + py * by) / bb, 0.0f, 1.0f) : 0.0f;
                    const float dx = px - bx * t, dy = py - by * t;
                    if (dx * dx + dy * dy < limit * limit)
                        cells.push_back(m_Layer->CellIndexAt(c, w));
                }
        }
    }
    // Discs and strip overlap near the stations; sorting brings the duplicates together so that
    // unique can drop them.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// Sets m_Placeable, which Commit obeys, so it has to run after PlaceAt for the new position. The
// selection is borrowed to test the footprint and is empty again at the end.
void CLift::UpdatePlacement(CResortModel* layer)
{
    m_Layer = layer;
    m_PointerShape = 0;
    if (m_Stage == LIFT_STAGE_BUILT) {
        m_Placeable = true;
        return;
    }
    if (!layer)
        return;
    layer->ClearSelection();
    layer->SetSelection(Footprint(m_Stage == LIFT_STAGE_BOTTOM));
    // Free ground is the starting answer; the checks below can only turn it to false. The message,
    // however, comes from those checks alone, so a blocked lift of valid length still shows its
    // price.
    m_Placeable = layer->HighlightFlaggedCells(CF_OCCUPIED, 1, 0) == 0;
    if (m_Stage == LIFT_STAGE_TOP && m_Definition) {
        const int32_t poles = static_cast<int32_t>(m_Poles.size());
        const int32_t cost = GetCost();
        const double cash = layer->GetStats() ? layer->GetStats()->m_Cash : 0.0;
        // MakePoles makes up to one pole more than allowed, and that extra pole is what trips this
        // test. Length is judged before money, so an overlong lift says so even when it is also
        // too dear.
        if (poles > m_Definition->m_MaxPoles || poles > MAX_LIFT_POLES) {
            m_PointerShape = POINTER_SHAPE_FORBIDDEN;
            m_HelpText = "Too Long";
            m_Placeable = false;
        } else if (poles < 1) {
            m_PointerShape = POINTER_SHAPE_FORBIDDEN;
            m_HelpText = "Not Long Enough";
            m_Placeable = false;
        } else if (static_cast<double>(cost) > cash) {
            m_PointerShape = POINTER_SHAPE_EXPENSIVE;
            m_HelpText = "Too Expensive";
            m_Placeable = false;
        } else {
            m_HelpText = FormatMoney(-cost, true);
        }
        if (layer->GetSkiWorld())
            layer->GetSkiWorld()->SetHelpText(m_HelpText);
    }
    layer->ClearSelection();
}

// The first accepted click fixes the bottom station and returns false, since the lift is still in
// hand; the second builds it and returns true. False therefore also covers a refused click, and
// m_Stage tells the two apart.
bool CLift::Commit(CResortModel* layer)
{
    m_Layer = layer;
    if (m_Stage == LIFT_STAGE_BUILT) {
        if (layer)
            layer->ClearSelection();
        return true;
    }
    if (!m_Placeable || !layer)
        return false;
    PlayCue(CUE_PLACING_STRUCTURE);
    if (m_Stage == LIFT_STAGE_BOTTOM) {
        m_Stage = LIFT_STAGE_TOP;
        return false;
    }
    if (m_Definition && m_Definition->m_MenuSound >= 0)
        PlaySoundById(m_Definition->m_MenuSound);
    // Taken once, so the money spent and the starting value in m_Stats agree.
    const int32_t cost = GetCost();
    layer->AddElement(this);
    OpenInfoDialog();
    m_Stage = LIFT_STAGE_BUILT;
    if (layer->GetStats())
        layer->GetStats()->Spend(static_cast<float>(cost), EXPENSE_CONSTRUCTION, true);
    m_Stats.InitFromCost(static_cast<float>(cost));
    // The order matters from here on: levelling changes heights, poles settle on them, lights take
    // the settled positions, the cable is strung anew over the poles, and the chairs need its
    // final length.
    PrepareGround();
    SettlePoles();
    MakeLights();
    BuildCable();
    // Has to follow BuildCable, which refills the queue's waypoints and also writes
    // m_ServicePoint; this value replaces that one.
    m_ServicePoint = m_Line.GetJoinPoint();
    CreateChairs();
    MarkCells();
    layer->ClearSelection();
    if (layer->GetStats())
        layer->GetStats()->UpdateLiftRunScore(*layer);
    layer->ShowAllDialogs();
    // Run markers and jumps are linked by distance to m_ExitPoint, which is final only after the
    // last BuildCable.
    layer->AssignNearestLifts();
    if (CResortStats* stats = layer->GetStats()) {
        TRatingInput input;
        layer->GatherRatingInput(input);
        stats->UpdateRating(input);
    }
    layer->RelightTerrain();
    if (CResortModel::LevelScreens().redrawMinimap)
        CResortModel::LevelScreens().redrawMinimap(*layer);
    layer->UpdatePowerCoverage();
    return true;
}

// Levels the two station discs one after the other, each as its own selection, so bottom and top
// can keep different heights. Trees are then cleared over the whole footprint, path included.
void CLift::PrepareGround()
{
    if (!m_Layer || !m_Layer->HasTerrain())
        return;
    const float rs = m_Definition ? m_Definition->m_StartRadius : 0.0f;
    const float re = m_Definition ? m_Definition->m_EndRadius : 0.0f;
    std::vector<int32_t> bottom = Footprint(true);
    m_Layer->SetSelection(bottom);
    m_Layer->FlattenSection(0.0, false);
    m_Position.z = m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    // The top disc alone: the whole footprint less the path is not what the tool needs, so build it directly.
    {
        std::vector<int32_t> top;
        if (m_Exit.m_Cell && re >= 0.0f && re <= 256.0f) {
            const int32_t r = static_cast<int32_t>(std::ceil(re));
            for (int32_t i = -r; i <= r; ++i)
                for (int32_t j = -r; j <= r; ++j)
                    if (static_cast<float>(i * i + j * j) <= re * re) {
                        const int32_t c = m_Exit.m_Cell->m_Column + i, w = m_Exit.m_Cell->m_Row + j;
                        if (c >= 0 && c < m_Layer->GetColumns() && w >= 0 && w < m_Layer->GetRows())
                            top.push_back(m_Layer->CellIndexAt(c, w));
                    }
        }
        m_Layer->SetSelection(top);
        m_Layer->FlattenSection(0.0, false);
    }
    (void)rs;
    m_Layer->ApplyHeights(true);
    // Both heights are read only after the changes are applied; SettlePoles, MakeLights and
    // BuildCable then work from them.
    m_Exit.m_Position.z = m_Layer->GetHeightAt(m_Exit.m_Position.x, m_Exit.m_Position.y, nullptr, false);
    m_Position.z = m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    m_Layer->SetSelection(Footprint(false));
    m_Layer->ClearTrees();
    m_Layer->ClearSelection();
}

void CLift::MarkCells()
{
    if (!m_Layer || !m_Layer->HasTerrain() || !m_Cell || !m_Exit.m_Cell)
        return;
    auto mark = [&](int32_t column, int32_t row, uint32_t flags) {
        if (CQuadBucket* cell = m_Layer->GetCellChecked(column, row))
            cell->m_Flags |= flags;
    };
    // A square of the given range with its corners cut by reach. Range 3 and reach 4 mark 37
    // cells, range 2 and reach 3 mark 21.
    auto diamond = [&](const CQuadBucket* centre, int32_t range, int32_t reach, uint32_t flags) {
        for (int32_t i = -range; i <= range; ++i)
            for (int32_t j = -range; j <= range; ++j)
                if (std::abs(i) + std::abs(j) <= reach)
                    mark(centre->m_Column + i, centre->m_Row + j, flags);
    };
    m_Cell->m_Flags |= CF_LIFT_LINE | CF_OCCUPIED;
    m_Exit.m_Cell->m_Flags |= CF_OCCUPIED;
    for (const auto& pole : m_Poles)
        if (pole.m_Cell)
            pole.m_Cell->m_Flags |= CF_LIFT_STATION | CF_OCCUPIED | CF_RESTRICTED;
    diamond(m_Cell, 3, 4, CF_LIFT_LINE | CF_OCCUPIED | CF_RESTRICTED);
    const double length = Distance(m_Position, m_Exit.m_Position);
    const int32_t dc = m_Exit.m_Cell->m_Column - m_Cell->m_Column, dr = m_Exit.m_Cell->m_Row - m_Cell->m_Row;
    // Walks the line in steps of 30 units and marks a patch at each, so neighbouring patches
    // overlap. With 10 columns between the stations and a length of 300, t = 150 lies 5 columns
    // along. At length 0 the loop does not run, so nothing is divided by zero.
    for (double t = 0.0; t < length; t += 30.0) {
        const int32_t c = m_Cell->m_Column + static_cast<int32_t>(dc * t / length);
        const int32_t r = m_Cell->m_Row + static_cast<int32_t>(dr * t / length);
        for (int32_t i = -2; i <= 2; ++i)
            for (int32_t j = -2; j <= 2; ++j)
                if (std::abs(i) + std::abs(j) <= 3)
                    mark(c + i, r + j, CF_OCCUPIED | CF_RESTRICTED);
    }
    diamond(m_Exit.m_Cell, 2, 3, CF_LIFT_LINE | CF_OCCUPIED | CF_RESTRICTED);
}

// Strings the loop from the bottom station's last point, up over the first half of each pole's
// points, round the top station, back over the other half with the poles reversed, and home
// through the bottom's remaining points. Three poles and two points per piece give 1 + 3 + 2 + 3 +
// 1 = 10 points.
void CLift::BuildCable()
{
    m_LoopLength = 0.0;
    m_CablePoints.clear();
    const TVector3 d{m_Exit.m_Position.x - m_Position.x, m_Exit.m_Position.y - m_Position.y, 0.0f};
    // Must come before any PlacePoint, which turns the points by this heading.
    if (d.x != 0.0f || d.y != 0.0f)
        SetDirection(d.x, d.y, 0.0f);
    if (!m_Definition)
        return;
    const TLiftPieceShape bottom = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_BEGIN]);
    const TLiftPieceShape pole = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_MIDDLE]);
    const TLiftPieceShape top = GetLiftShape(m_Definition->m_Meshes[LIFT_MESH_END]);
    const size_t nb = bottom.m_CablePoints.size(), np = pole.m_CablePoints.size(), nt = top.m_CablePoints.size();
    const size_t firstHalf = np / 2;

    if (nb > 0) {
        m_BottomCableAnchor = PlacePoint(m_Position, bottom.m_CablePoints[nb - 1]);
        AppendCablePoint(m_BottomCableAnchor);
    }
    for (const auto& p : m_Poles)
        for (size_t k = 0; k < firstHalf; ++k)
            AppendCablePoint(PlacePoint(p.m_Position, pole.m_CablePoints[k]));
    if (nt > 0) {
        m_TopCableAnchor = PlacePoint(m_Exit.m_Position, top.m_CablePoints[0]);
        AppendCablePoint(m_TopCableAnchor);
        // The distance of the top station's first point: MoveChairs empties a chair once it is
        // past here.
        m_UnloadDistance = m_CablePoints.back().m_Distance;
        for (size_t k = 1; k < nt; ++k)
            AppendCablePoint(PlacePoint(m_Exit.m_Position, top.m_CablePoints[k]));
    }
    for (auto it = m_Poles.rbegin(); it != m_Poles.rend(); ++it)
        for (size_t k = firstHalf; k < np; ++k)
            AppendCablePoint(PlacePoint(it->m_Position, pole.m_CablePoints[k]));
    for (size_t k = 0; k + 1 < nb; ++k)
        AppendCablePoint(PlacePoint(m_Position, bottom.m_CablePoints[k]));
    // Closes the loop. This last stretch has no point of its own at its end, so PlaceChair treats
    // the first point as lying one full loop further on.
    if (m_CablePoints.size() > 1)
        m_LoopLength += Distance(m_CablePoints.back().m_Position, m_CablePoints.front().m_Position);

    PlaceStationPoints(d, bottom);
}

// The exit point lies beyond the top station in the line of travel, at ground height. Old
// waypoints go first because BuildCable runs again at each move of the held station and would
// otherwise pile them up.
void CLift::PlaceStationPoints(const TVector3& direction, const TLiftPieceShape& bottom)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    const float ux = length > 0.0f ? direction.x / length : 1.0f, uy = length > 0.0f ? direction.y / length : 0.0f;
    m_ExitPoint = TVector3{m_Exit.m_Position.x + ux * LIFT_EXIT_DISTANCE, m_Exit.m_Position.y + uy * LIFT_EXIT_DISTANCE,
                           m_Exit.m_Position.z};
    if (m_Layer && m_Layer->HasTerrain())
        m_ExitPoint.z = m_Layer->GetHeightAt(m_ExitPoint.x, m_ExitPoint.y, nullptr, false);

    m_Line.ClearWaypoints();
    for (const TVector3& point : bottom.m_QueuePoints)
        m_Line.AddWaypoint(PlacePoint(m_Position, point));
    m_ServicePoint = bottom.m_HasMaintenancePoint ? PlacePoint(m_Position, bottom.m_MaintenancePoint) : m_Position;
}

// Needs a finished cable. The chair count is rounded down and the spacing stretched to close the
// loop evenly: a loop of 1000 at spacing 300 gives 3 chairs, 333.3 apart. Without cable or spacing
// there are no chairs.
void CLift::CreateChairs()
{
    if (m_Layer)
        EnterTopCell();
    m_CableAttachPoint = TVector3{};
    if (m_Definition) {
        const TLiftPieceShape chair = GetLiftShape(m_Definition->ChairMesh(0));
        if (chair.m_HasChairCablePoint)
            m_CableAttachPoint = chair.m_ChairCablePoint;
    }
    int32_t n = 0;
    if (m_ChairSpacing > 0.0 && m_LoopLength > 0.0 && m_CablePoints.size() > 1) {
        const double chairs = m_LoopLength / m_ChairSpacing;
        // A spacing far below the table's sense (a tiny time between chairs) is bounded, not followed.
        n = chairs >= MAX_LIFT_CHAIRS ? MAX_LIFT_CHAIRS : static_cast<int32_t>(chairs);
    }
    if (n > 0)
        m_ChairSpacing = m_LoopLength / n;
    DropChairs();
    m_Chairs.Reset(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        CLiftChairInstance& chair = m_Chairs[static_cast<size_t>(k)];
        chair.Init(this, k * m_ChairSpacing, m_CableAttachPoint, m_Definition);
        // Seats for a full chair now, so loading riders never allocates while the lift runs.
        const int32_t seats = std::clamp(m_Capacity, 0, MAX_LIFT_CAPACITY);
        chair.m_Riders.reserve(static_cast<size_t>(seats));
    }
    MoveChairs();
    m_ChairsMade = true;
}

// Puts a chair at distance d along the loop by finding the segment that contains d and
// interpolating between its ends. It reads the first cable point unchecked, so the list must not
// be empty; MoveChairs sees to that.
void CLift::PlaceChair(CLiftChairInstance& chair, double d)
{
    const size_t count = m_CablePoints.size();
    size_t segment = 0;
    while (segment + 1 < count && d > m_CablePoints[segment + 1].m_Distance)
        ++segment;
    chair.m_SegmentIndex = static_cast<int32_t>(segment);
    const TCablePoint& previous = m_CablePoints[segment];
    TCablePoint next = segment + 1 < count ? m_CablePoints[segment + 1] : m_CablePoints.front();
    if (segment + 1 >= count)
        next.m_Distance += m_LoopLength;
    const double span = next.m_Distance - previous.m_Distance;
    const double t = span > 0.0 ? std::clamp((d - previous.m_Distance) / span, 0.0, 1.0) : 0.0;
    const TVector3& a = previous.m_Position;
    const TVector3& b = next.m_Position;
    chair.m_Position = TVector3{static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y)),
                                static_cast<float>(a.z + t * (b.z - a.z))};
    // Lets the cable sag between two points: nothing at the ends and 1/24 of the span in the
    // middle. On a span of 240 that is 10 units at t = 0.5 and 7.5 at t = 0.25.
    chair.m_Position.z -= static_cast<float>((span / 24.0) * (1.0 - 4.0 * (t - 0.5) * (t - 0.5)));
    TVector3 dir{b.x - a.x, b.y - a.y, b.z - a.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length > 0.0f)
        chair.m_Direction = TVector3{dir.x / length, dir.y / length, dir.z / length};
    if (m_Layer && m_Layer->HasTerrain())
        chair.EnterCellUnder(m_Layer);
}

void CLift::MoveChairs()
{
    if (m_CablePoints.empty() || m_LoopLength <= 0.0)
        return;
    for (size_t k = 0; k < m_Chairs.size(); ++k) {
        CLiftChairInstance& chair = m_Chairs[k];
        double d = chair.m_LoopOffset + m_CablePosition;
        // Brings d into the range above 0 up to the full loop. Offset 900 plus position 250 on a
        // loop of 1000 becomes 150. Exactly 0 becomes 1000, so such a chair counts as ending its
        // round and not yet as loading.
        if (d <= 0.0)
            d += m_LoopLength;
        if (d > m_LoopLength)
            d -= m_LoopLength;
        PlaceChair(chair, d);
        if (m_ChairsMade) {
            for (CSkier* rider : chair.m_Riders)
                SeatGuestOnChair(*rider, chair.m_Position, m_Direction, m_ShowSkiers);
        }
        if (d > m_UnloadDistance) {
            while (!chair.m_Riders.empty())
                UnloadChair(static_cast<int32_t>(k));
        } else if (d < m_Speed * TICK_SECONDS) {
            // The window is one tick of travel, so a chair loads as it passes the bottom station.
            // The break is needed because the queue may hold guests yet hand none over, which
            // would otherwise loop forever.
            while (static_cast<int32_t>(chair.m_Riders.size()) < m_Capacity && !m_Line.Queue().empty())
                if (!LoadChair(static_cast<int32_t>(k)))
                    break;
        }
    }
}

// Moves the first guest from the queue to the chair and counts the ride. False means nobody was
// taken. Capacity is not checked here; MoveChairs does that before calling.
bool CLift::LoadChair(int32_t chairIndex)
{
    if (chairIndex < 0 || chairIndex >= static_cast<int32_t>(m_Chairs.size()))
        return false;
    CSkier* skier = m_Line.TakeFirstSkier(SKIER_LINE_ANY_SUBSTATE);
    if (!skier)
        return false;
    ++m_Stats.m_Occupants;
    ++m_Stats.m_LifetimeGuests;
    SetGuestSubState(*skier, LIFT_VISIT_RIDING, true);
    m_Chairs[static_cast<size_t>(chairIndex)].m_Riders.push_back(skier);
    return true;
}

// Takes off one rider, the last to board, so callers repeat it until the chair is empty.
void CLift::UnloadChair(int32_t chairIndex)
{
    if (chairIndex < 0 || chairIndex >= static_cast<int32_t>(m_Chairs.size()))
        return;
    CLiftChairInstance& chair = m_Chairs[static_cast<size_t>(chairIndex)];
    if (chair.m_Riders.empty())
        return;
    CSkier* rider = chair.m_Riders.back();
    chair.m_Riders.pop_back();
    SetGuestSubState(*rider, LIFT_VISIT_GETTING_OFF, true);
    --m_Stats.m_Occupants;
    // The guest is already off the chair and in the getting-off state when the fall is rolled, so
    // GuestFallsOffLift has the last word on the state.
    if (GameRand() % FALL_ODDS[AbilityOf(rider)] == 0) {
        GuestFallsOffLift(*rider, m_ElementId);
        m_FallFlag = true;
    }
}

// Looks through all chairs, since a guest's chair is not recorded here; a guest who is not riding
// changes nothing. Without it MoveChairs would go on seating a guest who is gone.
void CLift::RemoveRider(const CSkier* skier)
{
    for (auto& chair : m_Chairs)
        std::erase(chair.m_Riders, skier);
}

// Rise divided by approximate length between the two cable anchors: 50 up over 200 is 0.25. It is
// negative when the top lies lower, and 0 when the anchors coincide.
double CLift::GetSteepness() const
{
    const TVector3 span{m_TopCableAnchor.x - m_BottomCableAnchor.x, m_TopCableAnchor.y - m_BottomCableAnchor.y,
                        m_TopCableAnchor.z - m_BottomCableAnchor.z};
    const float length = ApproxLength(span);
    return length == 0.0f ? 0.0 : static_cast<double>(span.z) / length;
}

// Called for each tick the lift stands still. Only lifts with one rider per chair let them go; on
// larger chairs the guests stay seated until the cable moves again.
void CLift::ReleaseRidersOfSmallChairs()
{
    if (m_Capacity != 1)
        return;
    for (auto& chair : m_Chairs) {
        for (CSkier* rider : chair.m_Riders)
            CSkierLine::ReleaseSkier(rider);
        chair.m_Riders.clear();
    }
}

// Returns false once the lift is marked removed, which tells the caller to delete it; otherwise
// true. Wear and breakdown come before movement, so a lift that fails now no longer moves in this
// tick.
bool CLift::Tick(CResortModel* layer)
{
    if (m_Removed) {
        // The logic layer deletes the lift now: the resort loses its lights, its score and its link to the runs.
        ReleaseLights();
        if (layer) {
            if (layer->GetStats())
                layer->GetStats()->UpdateLiftRunScore(*layer);
            layer->AssignNearestLifts();
            layer->RelightTerrain();
            if (CResortModel::LevelScreens().redrawMinimap)
                CResortModel::LevelScreens().redrawMinimap(*layer);
        }
        return false;
    }
    m_Layer = layer;
    if (m_InfoDialogId != 0 && !FindDialogById(m_InfoDialogId))
        m_InfoDialogId = 0;
    m_Drawn = false;
    m_Stats.LoseValue();
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (m_Stats.IsWorking() && m_Definition) {
        // Wear lowers the condition down to 0 at the least. Below the breakdown threshold the lift
        // risks failing each tick, and at exactly 0 it fails for certain. The tick in which it
        // breaks is still charged as a running one.
        m_Stats.m_Condition -= m_Definition->m_WearPerTick;
        if (m_Stats.m_Condition <= 0.0f)
            m_Stats.m_Condition = 0.0f;
        if (m_Stats.m_Condition < STATS_BREAKDOWN_CONDITION) {
            const float r = static_cast<float>(GameRand()) / 32767.0f;
            if (r < LIFT_BREAKDOWN_ODDS || m_Stats.m_Condition == 0.0f) {
                m_Stats.m_Broken = true;
                if (stats)
                    stats->AddNews(0);
                ShowBrokenMarker();
            }
        }
        m_Stats.m_RunningCosts += m_Definition->m_OperatingCostPerTick;
        if (stats)
            stats->Spend(m_Definition->m_OperatingCostPerTick, EXPENSE_OPERATIONS, false);
    }
    // A repair clears the broken flag; the marker goes with it. A lift broken without one (read from a saved
    // game) puts it up here, inside the logic layer's turn, so it lies over the view.
    if (!m_Stats.m_Broken && m_BrokenMarker)
        HideBrokenMarker();
    else if (m_Stats.m_Broken && !m_BrokenMarker)
        ShowBrokenMarker();
    if (m_Stats.IsWorking()) {
        ++m_RunningTicks;
        // One subtraction is enough as long as a tick's travel is shorter than the loop.
        m_CablePosition += m_Speed * TICK_SECONDS;
        if (m_CablePosition > m_LoopLength)
            m_CablePosition -= m_LoopLength;
        MoveChairs();
    } else {
        ReleaseRidersOfSmallChairs();
    }
    return true;
}

// Takes the lift out of the resort but leaves the object alive; the next Tick returns false and so
// has it deleted. The refund is the current value in m_Stats, not the price paid.
void CLift::Remove()
{
    m_Removed = true;
    // Riders get off through UnloadChair, so their state and the occupant count are kept right,
    // and they may also fall.
    for (size_t k = 0; k < m_Chairs.size(); ++k)
        while (!m_Chairs[k].m_Riders.empty())
            UnloadChair(static_cast<int32_t>(k));
    m_Line.Clear();
    if (m_Layer) {
        m_Layer->ReleaseReferencesTo(this);
        if (m_Layer->GetStats())
            m_Layer->GetStats()->Earn(m_Stats.m_Value, EXPENSE_CONSTRUCTION, true);
        ReleaseHeldPiece();
        LeaveAllCells();
        if (m_Cell)
            m_Cell->RemoveElement(this);
        m_Cell = nullptr;
        m_Layer->RemoveElementFromCells(this);
        m_Layer->ClearSelection();
        // MarkCells merges its flags into cells that other elements may have marked too, so they
        // cannot simply be cleared; the marks are worked out anew once the lift has left its
        // cells.
        m_Layer->RebuildCellMarks();
    }
    PlayCue(CUE_DESTROY_STRUCTURE);
}

CSpriteCachedMesh* CLift::GetMesh() { return m_Definition ? m_Definition->m_MeshObjects[LIFT_MESH_BEGIN] : nullptr; }

void CLift::OpenInfoDialog() { m_InfoDialogId = OpenInfoDialogFor(this, m_InfoDialogId); }

void CLift::HideInfoDialog()
{
    // The dialog is kept by id and looked up at each use, so one that has closed in the meantime
    // is just not found.
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Hide();
}

void CLift::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Show();
}

void CLift::CloseInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
}

// Does nothing if a marker is already up or if factory or world is missing. Tick tries again for
// as long as the lift is broken.
void CLift::ShowBrokenMarker()
{
    if (m_BrokenMarker || !BrokenMarkerFactory)
        return;
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    m_BrokenMarker = BrokenMarkerFactory(m_ElementId);
    if (m_BrokenMarker)
        world->InsertLayer(m_BrokenMarker);
}

void CLift::HideBrokenMarker()
{
    // The world deletes a layer once its remove bit is set; the lift only lets go of it. A marker no longer on the
    // stack (the world tearing its layers down) is not touched.
    CGameWorld* world = GetGameWorld();
    if (m_BrokenMarker && world) {
        const auto& layers = world->GetLayers();
        if (std::find(layers.begin(), layers.end(), m_BrokenMarker) != layers.end())
            m_BrokenMarker->m_Flags |= OBJECT_PENDING_DELETE;
    }
    m_BrokenMarker = nullptr;
}

// Makes one light for each marker in the piece's night mesh, carrying the marker's frame over to
// the piece's position and heading. The definition is a copy, so raising its values to the minimum
// leaves the mesh alone.
void CLift::AddPieceLights(CSpriteCachedMesh* nightMesh, const TVector3& position)
{
    const CMesh* mesh = nightMesh ? nightMesh->GetSourceMeshObject() : nullptr;
    if (!mesh)
        return;
    COrientation piece;
    piece.m_Position = position;
    const TVector3 ahead{position.x + m_Direction.x, position.y + m_Direction.y, position.z};
    if (m_Direction.x != 0.0f || m_Direction.y != 0.0f)
        piece.PointAt(ahead, true);
    for (const TLiftLightMarker& marker : LiftLightMarkers(*mesh)) {
        CLightDef def = marker.m_Light;
        COrientation frame;
        piece.Compose(frame, marker.m_Frame);
        def.m_Position = frame.m_Position;
        for (int k = 0; k < 3; ++k)
            def.m_Axes[k] = frame.GetAxis(k);
        def.m_Range = std::max(def.m_Range, LIFT_LIGHT_MIN_PARAMETER);
        def.m_InnerRange = std::max(def.m_InnerRange, LIFT_LIGHT_MIN_PARAMETER);
        def.m_Cone = std::max(def.m_Cone, LIFT_LIGHT_MIN_PARAMETER);
        CLight* light = CreateLight(def);
        if (!light)
            continue;
        DebugPrintf(def.m_Kind == LIGHT_POINT ? "Pointlight.\n" : "Otherlight.\n");
        m_Lights.push_back(light);
    }
}

// Releases the old lights first, so a second call does not double them. They enter the cells only
// after all have been made.
void CLift::MakeLights()
{
    ReleaseLights();
    if (!m_Definition)
        return;
    AddPieceLights(m_Definition->m_MeshObjects[LIFT_MESH_BEGIN_N], m_Position);
    for (const auto& pole : m_Poles)
        AddPieceLights(m_Definition->m_MeshObjects[LIFT_MESH_MIDDLE_N], pole.m_Position);
    AddPieceLights(m_Definition->m_MeshObjects[LIFT_MESH_END_N], m_Exit.m_Position);
    if (m_Layer)
        for (CLight* light : m_Lights)
            m_Layer->AddLightToCells(light);
}

// A light leaves the cells before it is deleted, so no cell keeps a dead pointer. Calling it again
// is harmless because the list is emptied.
void CLift::ReleaseLights()
{
    for (CLight* light : m_Lights) {
        if (m_Layer)
            m_Layer->RemoveLightFromCells(light);
        delete light;
    }
    m_Lights.clear();
}

// Breaks the lift outright with its condition at 0. One already broken keeps the condition it had.
void CLift::HitByAvalanche()
{
    if (m_Stats.m_Broken)
        return;
    m_Stats.m_Broken = true;
    m_Stats.m_Condition = 0.0f;
    ShowBrokenMarker();
}
