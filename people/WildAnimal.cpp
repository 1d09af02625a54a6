// The animals' forest test, hiding place, movers, quitting and creation at level start.
#include "people/WildAnimal.h"

#include "core/Random.h"
#include "core/WorldGrid.h"
#include "people/Ram.h"
#include "people/Sasquatch.h"
#include "people/SkierMotion.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <cmath>

namespace {

// The kind the tree planting uses for dead trunks: no cover.
constexpr int32_t TREE_KIND_NO_COVER = 8;
constexpr float RUN_FACTOR = 3.0f;

bool IsWooded(const CQuadBucket& cell) { return cell.HasFlags(CF_TREES) && cell.m_TreeKind != TREE_KIND_NO_COVER; }

float DistanceSquared(const TVector3& a, const TVector3& b) { return (a - b).LengthSquared(); }

template <typename TAnimal>
void SpawnInForest(CResortModel& layer)
{
    const float cell = layer.GetCellSize();
    const int32_t columns = layer.GetColumns(), rows = layer.GetRows();
    // The random columns and rows below are remainders, so an empty grid must be turned away
    // before the division.
    if (columns <= 0 || rows <= 0)
        return;
    auto* animal = new TAnimal();
    const float x = GRID_ORIGIN + static_cast<float>(GameRand() % columns) * cell;
    const float y = GRID_ORIGIN + static_cast<float>(GameRand() % rows) * cell;
    // The random cell corner is a provisional position. ChooseHidingPlace works from m_Layer, so
    // it is called after Init has been given the layer.
    animal->Init(&layer, x, y, false);
    bool none = false;
    const TVector3 place = animal->ChooseHidingPlace(false, none);
    animal->m_Position = place;
    animal->m_TargetPoint = place;
    animal->m_NextWaypoint = place;
    if (!layer.AddStaff(animal)) {
        delete animal;
        return;
    }
    layer.UpdateElementCell(animal);
}

} // namespace

bool IsForestCell(const CResortModel& layer, const CQuadBucket& cell)
{
    if (!IsWooded(cell))
        return false;
    const int32_t columns = layer.GetColumns(), rows = layer.GetRows();
    const auto cells = layer.Cells();
    int32_t wooded = 0;
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t c = cell.m_Column + dc, r = cell.m_Row + dr;
            // The bounds test must come before the row-by-row index: with 10 columns, row 2,
            // column 3 is cell 23. A corner cell has just three neighbours, so all three must be
            // wooded.
            if ((dc || dr) && c >= 0 && r >= 0 && c < columns && r < rows &&
                IsWooded(cells[static_cast<size_t>(r * columns + c)]))
                ++wooded;
        }
    return wooded > 2;
}

TVector3 CWildAnimal::ChooseHidingPlace(bool nearest, bool& none) const
{
    none = true;
    CResortModel* layer = m_Layer;
    if (!layer)
        return TVector3(ANIMAL_NO_FOREST_X, ANIMAL_NO_FOREST_Y, 0.0f);
    TVector3 place(ANIMAL_NO_FOREST_X, ANIMAL_NO_FOREST_Y,
                   layer->GetHeightAt(ANIMAL_NO_FOREST_X, ANIMAL_NO_FOREST_Y, nullptr, false));
    std::vector<const CQuadBucket*> forest;
    for (const CQuadBucket& cell : layer->Cells())
        if (IsForestCell(*layer, cell))
            forest.push_back(&cell);
    if (forest.empty())
        return place;
    none = false;
    const CQuadBucket* chosen = nullptr;
    if (nearest) {
        float best = 0.0f;
        for (const CQuadBucket* cell : forest) {
            const float d = DistanceSquared(cell->m_Centre, m_Position);
            if (!chosen || d < best) {
                chosen = cell;
                best = d;
            }
        }
    } else {
        chosen = forest[static_cast<size_t>(GameRand()) % forest.size()];
    }
    return chosen->m_Centre;
}

void CWildAnimal::PlanToTargetPoint(CResortModel* layer)
{
    m_Path.Clear();
    m_Path.PlanPathTo(layer, this, 0, false);
    m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
}

// One tick of movement: StartStep aims the heading and finds the cell, the move mode decides
// between standing and walking, and the arrival tests run on the new position. False means not
// there yet, a failed StartStep included.
bool CWildAnimal::AnimalMove(CResortModel* layer, float radius, bool run)
{
    if (!StartStep(layer))
        return false;
    CStaffStateMachine& sm = m_StateMachine;
    const bool ground = OnWalkingGround();
    if (ground)
        sm.m_MoveMode = STAFF_MOVE_WALK;
    // Squares are compared: the arrival radius 6 gives 36, so an animal 5 units off (25) is near
    // and one exactly 6 off is not.
    const float r2 = radius * radius;
    const bool near = DistanceSquared(m_Position, m_TargetPoint) < r2;
    if (near)
        sm.m_MoveMode = STAFF_MOVE_STAND;
    if (sm.m_MoveMode == STAFF_MOVE_STAND) {
        if (near)
            m_Animation.SetAnimation(ANIMAL_ANIM_IDLE);
        UpdateHeading();
        m_Speed = 0.0f;
        // Off the paths a start from standing costs one tick: the mode changes here and the first
        // step follows next tick. On walking ground the mode was already set to walk above.
        if (!near) {
            sm.m_MoveMode = STAFF_MOVE_WALK;
            sm.m_MoveCounter = 15;
        }
    } else if (sm.m_MoveMode == STAFF_MOVE_WALK) {
        m_Animation.SetAnimation(run ? ANIMAL_ANIM_RUN : ANIMAL_ANIM_WALK);
        m_Speed = ground ? SPEED_WALK_PATH : SPEED_WALK;
        if (!ground)
            --sm.m_MoveCounter;
        if (run)
            m_Speed *= RUN_FACTOR;
        // A step longer than the way left would overshoot, so the animal is put on the waypoint:
        // with speed 2 and 1.5 to go, 4 is more than 2.25. The running factor must already be in
        // the speed.
        if (m_Speed * m_Speed <= DistanceSquared(m_Position, m_NextWaypoint))
            m_Position += m_Direction * m_Speed;
        else
            m_Position = m_NextWaypoint;
    }
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
    if (DistanceSquared(m_Position, m_TargetPoint) < r2) {
        m_Path.Clear();
        // WalkIntoCover relies on the waypoint being the target point on arrival, since it moves
        // the animal there.
        m_NextWaypoint = m_TargetPoint;
        return true;
    }
    // At the last waypoint but not yet at the target a new path is planned; if the planner gives
    // no points, the animal heads straight for the target.
    if (DistanceSquared(m_Position, m_NextWaypoint) < r2) {
        if (m_Path.IsEmpty())
            m_Path.PlanPath(layer, this, m_TargetPoint, false);
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
    }
    return false;
}

// Without a cell the answer is false. A cell with CF_TREES and tree kind 8 is not open here,
// although IsForestCell rejects it as a hiding place.
bool CWildAnimal::InTheOpen() const { return m_Cell && !m_Cell->HasFlags(CF_TREES); }

void CWildAnimal::NoteSighting(CResortModel* layer, int32_t news)
{
    ++m_Outings;
    if (CResortStats* stats = layer->GetStats())
        stats->AddNews(news);
}

bool CWildAnimal::AimAtCover()
{
    bool none = false;
    m_TargetPoint = ChooseHidingPlace(true, none);
    return !none;
}

bool CWildAnimal::WalkIntoCover(CResortModel* layer)
{
    if (!AnimalWalkTo(layer, ANIMAL_ARRIVAL))
        return false;
    m_TargetPoint = m_NextWaypoint;
    m_Position = m_NextWaypoint;
    return true;
}

void CWildAnimal::HideInCover()
{
    m_Animation.SetAnimation(SKIER_ANIM_NONE);
    // Outings 5 and 10 move the animal, 3 leaves it where it is. 0 moves it too, and a loaded
    // animal starts at 0 because the count is not saved.
    if (m_Outings % ANIMAL_RELOCATE_OUTINGS == 0) {
        bool none = false;
        m_Position = ChooseHidingPlace(false, none);
        m_TargetPoint = m_Position;
        m_NextWaypoint = m_Position;
    }
    m_Direction.x = -m_Direction.x;
    m_Direction.y = -m_Direction.y;
}

void CWildAnimal::SettleOnGround(CResortModel* layer)
{
    // HideInCover and WalkIntoCover set the position without renewing its cell, so this has to
    // come after them in a tick.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    layer->UpdateElementCell(this);
}

bool CWildAnimal::Read(CByteReader& file, CResortModel* layer)
{
    if (!CStaffMember::Read(file, layer))
        return false;
    if (!layer)
        return true;
    const float right = GRID_ORIGIN + static_cast<float>(layer->GetColumns()) * layer->GetCellSize();
    const float top = GRID_ORIGIN + static_cast<float>(layer->GetRows()) * layer->GetCellSize();
    auto onMap = [&](const TVector3& p) {
        // The right and top edges are outside: a position exactly on them would belong to a column
        // or row one past the last.
        return p.x >= GRID_ORIGIN && p.x < right && p.y >= GRID_ORIGIN && p.y < top;
    };
    if (!onMap(m_Position)) {
        bool none = false;
        m_Position = ChooseHidingPlace(false, none);
        m_TargetPoint = m_Position;
        m_NextWaypoint = m_Position;
        m_Path.Clear();
    }
    return true;
}

void CWildAnimal::Quit()
{
    // Any home id but 0 sends the animal back to work at sub-state 8, the default -1 included;
    // leaving needs the id 0.
    if (m_HomeId != 0) {
        m_StateMachine.SetState(STAFF_STATE_WORKING, 8);
        return;
    }
    // A second call must not restart a departure already under way.
    if (m_StateMachine.m_State == STAFF_STATE_LEAVING)
        return;
    m_StateMachine.SetState(STAFF_STATE_LEAVING, 0);
    ClearPath(false);
}

std::string CWildAnimal::GetStatusText(int32_t line) const
{
    const int32_t state = m_StateMachine.m_State;
    return state == STAFF_STATE_HELD || state == STAFF_STATE_DROPPED ? "Hoping to be dropped in a safe place"
                                                                     : "Thinking...";
}

void SpawnSasquatchInForest(CResortModel& layer) { SpawnInForest<CSasquatch>(layer); }

void SpawnRamInForest(CResortModel& layer) { SpawnInForest<CRam>(layer); }

void RegisterCreatureSpawners()
{
    // Has to run before a level asks for its animals; running it again stores the same two
    // functions.
    CResortModel::CreatureSpawners().spawnSasquatch = &SpawnSasquatchInForest;
    CResortModel::CreatureSpawners().spawnRam = &SpawnRamInForest;
}
