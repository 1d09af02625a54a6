/*
 * Carries a building from a piece in the player's hand to demolition. InitFromDefinition copies a
 * definition, PlaceAt and UpdatePlacement move the piece and test its cells, and Commit levels the
 * ground, charges the cost and lists it. Tick then admits guests, applies wear and books costs,
 * while the draw calls set a flag that EndFrame reads. Two points place everything: the position
 * shifts with rotation to a footprint corner, while the anchor stays at the chosen point and
 * carries meshes, lights and smoke. The entrance skips Commit and is set up by
 * CreateEntranceStructure.
 */
#include "facilities/Structure.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/TickLength.h"
#include "core/WorldServices.h"
#include "facilities/FacilityHooks.h"
#include "facilities/LiftMeshShapes.h"
#include "people/GuestStates.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/TerrainEquipment.h"
#include "world/InfoDialogOpeners.h"
#include "world/LayerFacilities.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The list does not own its structures; each one takes itself out in LeaveList, at the latest from
// its destructor.
std::vector<CStructure*> Structures;
int32_t TypeCounts[STRUCTURE_TYPE_LISTS] = {};

// A cue of the cue table, once, flat.
void PlayCue(int32_t cue)
{
    if (const CSoundCueTable* cues = GetSoundCueTable())
        PlaySoundById(cues->GetCue(cue));
}

int32_t FindSound(const std::string& name)
{
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    // The result is -1 without a world, a library or a name, and callers play a sound only for 0
    // or more.
    return library && !name.empty() ? library->Find(name.c_str()) : -1;
}

int32_t ZoomOf(const CResortModel* layer)
{
    // Without a world the middle zoom step is assumed.
    return layer && layer->GetSkiWorld() ? std::clamp(layer->GetSkiWorld()->m_ZoomIndex, 0, 2) : 1;
}

// Types up to STRUCTURE_STAFF_HOUSING use their own number as the slot and the entrance takes the
// last one. Other types get -1, so they can be listed but are counted as 0.
int32_t CountSlot(int32_t type)
{
    if (type >= 0 && type <= STRUCTURE_STAFF_HOUSING)
        return type;
    return type == STRUCTURE_ENTRANCE ? STRUCTURE_TYPE_LISTS - 1 : -1;
}

} // namespace

const std::vector<CStructure*>& AllStructures() { return Structures; }

int32_t CountStructuresOfType(int32_t type)
{
    const int32_t slot = CountSlot(type);
    return slot < 0 ? 0 : TypeCounts[slot];
}

void CollectStructurePowerPlants(const CResortModel* layer, std::vector<std::pair<CQuadBucket*, int32_t>>& plants)
{
    // A plant also needs a cell, since coverage is measured from it, and the layer must find this
    // same object under its id.
    for (const CStructure* s : Structures)
        // Only the layer's own: while a saved game loads, the resort it replaces still exists.
        if (s->m_Layer == layer && s->IsPowerPlant() && s->m_Stats.IsWorking() && !s->IsRemoved() && s->m_Cell &&
            layer->FindElement(s->GetElementId()) == s)
            plants.emplace_back(s->m_Cell, s->m_Definition.m_UtilityCoverage);
}

void SetLayerStructuresUnpowered(const CResortModel* layer)
{
    for (CStructure* s : Structures)
        if (s->m_Layer == layer)
            s->m_Powered = false;
}

void CStructureStats::SetClosed(bool closed)
{
    // The flag is set before the coverage update so that the update sees the new state.
    m_Closed = closed;
    if (m_Owner.IsPowerPlant() && m_Owner.m_Layer)
        m_Owner.m_Layer->UpdatePowerCoverage();
}

bool CStructureStats::HasNoPower() const { return m_Owner.m_Definition.m_UsesElectricity && !m_Owner.m_Powered; }

CStructure::CStructure() : m_Stats(*this)
{
    m_ClassId = CLASS_ID_STRUCTURE;
    // South matches both rotation flags being false, the state that Rotate starts from.
    m_Direction = TVector3{0.0f, -1.0f, 0.0f};
}

CStructure::~CStructure()
{
    // Leaving the list first keeps the file-wide loops from meeting a destroyed structure.
    LeaveList();
    ReleaseLights();
}

namespace {
// The lamps reach at least one unit.
constexpr float STRUCTURE_LIGHT_MIN_PARAMETER = 1.0f;
} // namespace

void CStructure::MakeLights()
{
    // Old lamps go first, so a call after an upgrade does not double them. Position, anchor and
    // direction must be final by now, because the lamps are placed once and do not follow the
    // building.
    ReleaseLights();
    CSpriteCachedMesh* night = m_Meshes[STRUCTURE_MESH_NIGHT];
    const CMesh* mesh = night ? night->GetSourceMeshObject() : nullptr;
    if (!mesh || !m_Layer)
        return;
    for (const TLiftLightMarker& marker : LiftLightMarkers(*mesh)) {
        CLightDef def = marker.m_Light;
        def.m_Position = PlaceMeshPoint(marker.m_Frame.m_Position, m_Anchor);
        def.m_Range = std::max(def.m_Range, STRUCTURE_LIGHT_MIN_PARAMETER);
        def.m_InnerRange = std::max(def.m_InnerRange, STRUCTURE_LIGHT_MIN_PARAMETER);
        def.m_Cone = std::max(def.m_Cone, STRUCTURE_LIGHT_MIN_PARAMETER);
        CLight* light = CreateLight(def);
        if (!light)
            continue;
        m_Lights.push_back(light);
        m_Layer->AddLightToCells(light);
    }
}

void CStructure::ReleaseLights()
{
    // The structure owns its lights, and a light has to leave the cells before it is deleted or
    // they would keep a dangling pointer.
    for (CLight* light : m_Lights) {
        // Cells of a terrain already freed hold nothing to take the light out of.
        if (m_Layer && m_Layer->HasTerrain())
            m_Layer->RemoveLightFromCells(light);
        delete light;
    }
    m_Lights.clear();
}

void CStructure::EnterList()
{
    // The m_Listed flag keeps the list and the counts in step when entering or leaving is asked
    // for twice.
    if (m_Listed)
        return;
    m_Listed = true;
    Structures.push_back(this);
    const int32_t slot = CountSlot(m_Definition.m_Type);
    if (slot >= 0)
        ++TypeCounts[slot];
}

void CStructure::LeaveList()
{
    if (!m_Listed)
        return;
    m_Listed = false;
    Structures.erase(std::remove(Structures.begin(), Structures.end(), this), Structures.end());
    // The slot comes from the current definition, so the type must stay the same while the
    // structure is listed for the counts to balance.
    const int32_t slot = CountSlot(m_Definition.m_Type);
    if (slot >= 0)
        --TypeCounts[slot];
}

bool CStructure::InitFromDefinition(CResortModel* layer, int32_t type, int32_t key, float x, float y)
{
    TStructureDefinition* definition = FindStructureDefinitionByType(type, key);
    // An unknown type or key fails before anything in the structure has changed.
    if (!definition)
        return false;
    m_Layer = layer;
    m_Line.SetLayer(layer);
    m_Removed = false;
    // The shared count rises before the copy is taken, so the third structure of a definition is
    // named with a 3 and its own copy holds 3 too.
    ++definition->m_Count;
    m_Definition = *definition;
    m_Price = m_Definition.m_ItemCost;
    char name[128];
    std::snprintf(name, sizeof(name), "%s %i", definition->m_Name.c_str(), definition->m_Count);
    SetName(name);
    // The arguments are measured from the corner of the grid; GRID_ORIGIN turns them into world
    // coordinates.
    const float wx = x + GRID_ORIGIN, wy = y + GRID_ORIGIN;
    const float wz = layer && layer->HasTerrain() ? layer->GetHeightAt(wx, wy, nullptr, false) : 0.0f;
    m_Position = TVector3{wx, wy, wz};
    m_Anchor = m_Position;
    BindDefinitionLooks();
    m_Direction = TVector3{0.0f, -1.0f, 0.0f};
    const float cost = m_Definition.m_StructureCost;
    // The value starts at the full building cost, and both its floor and its loss per tick are
    // fixed shares of that cost.
    m_Stats.m_Condition = 1.0f;
    m_Stats.m_Value = cost;
    m_Stats.m_MinimumValue = STATS_MINIMUM_VALUE_SHARE * cost;
    m_Stats.m_ValueLossPerTick = STATS_VALUE_LOSS_SHARE * cost;
    return true;
}

void CStructure::BindDefinitionLooks()
{
    m_Meshes = m_Definition.m_SpriteMeshes;
    m_SoundId = FindSound(m_Definition.m_MenuSound);
}

void CStructure::ApplyUpgrade(const TStructureDefinition* definition)
{
    if (!definition)
        return;
    // Read now, because the definition passed in may be the listed one whose count is raised
    // below.
    const int32_t countBefore = definition->m_Count;
    // The copy keeps the count from before this upgrade, so the first upgrade to a definition is numbered 0.
    m_Definition = *definition;
    if (TStructureDefinition* listed = FindStructureDefinitionByType(definition->m_Type, definition->m_Key))
        ++listed->m_Count;
    // An upgrade puts the item price back to the default and drops a price set by the player.
    m_Price = m_Definition.m_ItemCost;
    char name[128];
    std::snprintf(name, sizeof(name), "%s %i", definition->m_Name.c_str(), countBefore);
    SetName(name);
    BindDefinitionLooks();
    // A held piece has no lamps yet; Commit makes them once the place is final.
    if (m_State == STRUCTURE_STATE_BUILT)
        MakeLights();
    // The upgrade cost is added to what is left, not to the first price: 400 left plus an upgrade
    // of 1000 gives 1400, and the floor and the loss are taken from 1400.
    m_Stats.m_Value += m_Definition.m_StructureCost;
    m_Stats.m_Condition = 1.0f;
    m_Stats.m_MinimumValue = STATS_MINIMUM_VALUE_SHARE * m_Stats.m_Value;
    m_Stats.m_ValueLossPerTick = STATS_VALUE_LOSS_SHARE * m_Stats.m_Value;
}

void CStructure::SetItemPrice(float price)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    m_Price =
        std::clamp(price, m_Definition.m_ItemCostMin, std::max(m_Definition.m_ItemCostMin, m_Definition.m_ItemCostMax));
}

float CStructure::GetPriceLevel() const
{
    // The minimum price gives 0. With a minimum of 10, a price of 15 and an inverse range of 0.1
    // the level is 0.5.
    return (m_Price - m_Definition.m_ItemCostMin) * m_Definition.m_InversePriceRange;
}

// Flags and direction have to change together: the footprint and placement code read the flags,
// mesh points use the direction. The position is not shifted here, so a held piece needs another
// PlaceAt after turning.
void CStructure::Rotate()
{
    // (A, B): (F, F) south -> (T, T) east -> (F, T) north -> (T, F) west -> start.
    if (!m_FlagA && !m_FlagB) {
        m_FlagA = m_FlagB = true;
        m_Direction = TVector3{1.0f, 0.0f, 0.0f};
    } else if (m_FlagA && m_FlagB) {
        m_FlagA = false;
        m_Direction = TVector3{0.0f, 1.0f, 0.0f};
    } else if (!m_FlagA && m_FlagB) {
        m_FlagA = true;
        m_FlagB = false;
        m_Direction = TVector3{-1.0f, 0.0f, 0.0f};
    } else {
        m_FlagA = false;
        m_Direction = TVector3{0.0f, -1.0f, 0.0f};
    }
}

std::vector<std::pair<float, float>> CStructure::FootprintPoints() const
{
    std::vector<std::pair<float, float>> points;
    // A size of 0 gives no points, which UpdatePlacement treats as not placeable.
    const int32_t sx = std::clamp(m_Definition.m_SizeX, 0, 64), sy = std::clamp(m_Definition.m_SizeY, 0, 64);
    // With flag A the cells run toward lower x, so the first one starts a cell to the left of the
    // position. Size X then lies along x; without flag A it lies along y, so an unturned 3 by 2
    // building covers two columns and three rows.
    const float x0 = std::trunc(m_Position.x) - (m_FlagA ? CELL_SIZE : 0.0f);
    const float y0 = std::trunc(m_Position.y - CELL_SIZE);
    for (int32_t i = 0; i < sy; ++i)
        for (int32_t j = 0; j < sx; ++j) {
            const float fi = static_cast<float>(i) * CELL_SIZE, fj = static_cast<float>(j) * CELL_SIZE;
            if (m_FlagA)
                points.emplace_back(x0 - fj, y0 - fi);
            else
                points.emplace_back(x0 + fi, y0 - fj);
        }
    return points;
}

std::vector<CQuadBucket*> CStructure::Footprint() const
{
    std::vector<CQuadBucket*> cells;
    if (!m_Layer || !m_Layer->HasTerrain())
        return cells;
    for (const auto& [x, y] : FootprintPoints()) {
        // A point off the grid names no cell (the grid lookup would clamp it onto the edge).
        const float gx = x - GRID_ORIGIN, gy = y - GRID_ORIGIN;
        const bool inside = gx >= 0.0f && gy >= 0.0f && gx < static_cast<float>(m_Layer->GetColumns()) * CELL_SIZE &&
                            gy < static_cast<float>(m_Layer->GetRows()) * CELL_SIZE;
        // Points off the grid stay in the result as null, so it has one entry per point and
        // callers can tell that the footprint sticks out.
        cells.push_back(inside ? m_Layer->GetCellAtPoint(x, y) : nullptr);
    }
    return cells;
}

void CStructure::PlaceAt(CResortModel* layer, float x, float y)
{
    if (m_State != STRUCTURE_STATE_HELD)
        return;
    m_Layer = layer;
    m_Line.SetLayer(layer);
    float sx = 0.0f, sy = 0.0f;
    const float w = CELL_SIZE, ex = static_cast<float>(m_Definition.m_SizeX),
                ey = static_cast<float>(m_Definition.m_SizeY);
    // The shift makes the anchor a corner of the footprint in each of the four turns, so the
    // building swings around the chosen point. Facing east, a 2 by 3 building moves its position
    // by two cells in x and three in y, and its cells then run back to the anchor.
    if (m_FlagB) {
        if (m_FlagA) {
            sx = ex * w;
            sy = ey * w;
        } else {
            sx = -ey * w;
            sy = ex * w;
        }
    }
    const float px = x + GRID_ORIGIN + sx, py = y + GRID_ORIGIN + sy;
    const float pz = layer && layer->HasTerrain() ? layer->GetHeightAt(px, py, nullptr, false) : 0.0f;
    m_Position = TVector3{px, py, pz};
    UpdatePlacement(layer);
    // Set after UpdatePlacement, which still works with the old anchor. The height is borrowed
    // from the position until the next SnapToTerrain gives the anchor its own.
    m_Anchor = TVector3{x + GRID_ORIGIN, y + GRID_ORIGIN, m_Position.z};
}

void CStructure::UpdatePlacement(CResortModel* layer)
{
    m_Layer = layer;
    if (m_State != STRUCTURE_STATE_HELD || !layer)
        return;
    // The layer's selection serves as a work area for the footprint, so it is emptied before and
    // after, and a selection made earlier is lost.
    layer->ClearSelection();
    const std::vector<CQuadBucket*> cells = Footprint();
    bool inside = !cells.empty();
    for (CQuadBucket* cell : cells) {
        if (!cell) {
            inside = false;
            continue;
        }
        layer->SelectCell(cell->m_CellIndex);
    }
    const auto points = FootprintPoints();
    if (!points.empty()) {
        // A held piece lives in the list of one cell, the one under its first footprint point. The
        // lists are touched only when that cell changes.
        CQuadBucket* cell = layer->GetCellAtPoint(points.front().first, points.front().second);
        if (cell != m_Cell) {
            if (m_Cell)
                m_Cell->RemoveElement(this);
            m_Cell = cell;
            if (m_Cell)
                m_Cell->AddElement(this);
        }
    }
    // A footprint that leaves the grid cannot be built, whatever the cells inside say.
    m_Placeable = inside && layer->HighlightFlaggedCells(CF_OCCUPIED, 1, 0) == 0;
    layer->ClearSelection();
    SnapToTerrain(layer);
}

void CStructure::SnapToTerrain(CResortModel* layer)
{
    if (!layer || !layer->HasTerrain())
        return;
    m_Line.SnapPointsToTerrain(layer);
    // Position and anchor can stand on different ground, so each takes the height at its own
    // point. This has to be repeated after the ground is reshaped.
    m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    m_Anchor.z = layer->GetHeightAt(m_Anchor.x, m_Anchor.y, nullptr, false);
}

bool CStructure::Commit(CResortModel* layer)
{
    // A structure that is no longer held reports success at once, so a second call does not charge
    // or hire again.
    if (m_State != STRUCTURE_STATE_HELD)
        return true;
    m_Layer = layer;
    if (!layer)
        return false;
    // The test is repeated because cells may have been taken since the piece last moved.
    UpdatePlacement(layer);
    PlayCue(CUE_PLACING_STRUCTURE);
    // The placing cue has already played by now, and a refused piece stays held with nothing
    // charged.
    if (!m_Placeable)
        return false;
    if (CSoundMan* sound = GetSoundMan(); sound && m_SoundId >= 0) {
        m_SoundSlot = sound->Play(m_SoundId, false, false, MachineEngineVolume(ZoomOf(layer)));
        m_TicksSinceSound = 0;
    }
    layer->AddElement(this);
    OpenInfoDialog();
    layer->ClearSelection();
    // No entry can be null here, since m_Placeable is true only when each footprint point is on
    // the grid.
    for (CQuadBucket* cell : Footprint()) {
        layer->SelectCell(cell->m_CellIndex);
        cell->AddElement(this);
        cell->ClearFlags(CF_WORN | CF_MOGULS);
    }
    // The order matters: the selected cells are levelled and the heights applied before
    // SnapToTerrain reads them, and the line points and lamps below are placed from the new anchor
    // height.
    layer->FlattenSection(0.0, false);
    layer->ClearTrees();
    layer->ApplyHeights(true);
    layer->ClearSelection();
    SnapToTerrain(layer);
    MarkCells();
    FindLinePoints();
    MakeLights();
    if (CResortStats* stats = layer->GetStats())
        stats->Spend(m_Definition.m_StructureCost, EXPENSE_CONSTRUCTION, true);
    // Hiring: the first member takes the first free staff point; more come from the structure's dialog.
    HireStaffForBuilding(layer, this);
    if (IsMachineShop()) {
        // The news is meant for the first shop, so the equipment list is checked before the pair
        // is created.
        if (layer->GetEquipment().empty())
            if (CResortStats* stats = layer->GetStats())
                stats->AddNews(NEWS_TERRAIN_OPTIONS);
        CTerrainEquipment::CreatePair(layer);
    }
    // Until this line the structure still counts as held, also for the hiring above.
    m_State = STRUCTURE_STATE_BUILT;
    EnterList();
    layer->ShowAllDialogs();
    if (CResortStats* stats = layer->GetStats()) {
        TRatingInput input;
        layer->GatherRatingInput(input);
        stats->UpdateRating(input);
    }
    // Coverage comes after EnterList, because power plants are collected from the list of
    // structures.
    layer->UpdatePowerCoverage();
    return true;
}

void CStructure::MarkCells()
{
    if (!m_Layer || m_Definition.m_Type == STRUCTURE_ENTRANCE)
        return;
    for (CQuadBucket* cell : Footprint()) {
        if (!cell)
            continue;
        // Besides its own cells the building occupies the ring around them, so a single cell
        // blocks nine. As UpdatePlacement refuses occupied cells, this leaves a gap between
        // neighbours. Ring cells off the grid are skipped.
        cell->SetFlags(CF_BUILT | CF_OCCUPIED | CF_OBJECT);
        for (int32_t i = -1; i <= 1; ++i)
            for (int32_t j = -1; j <= 1; ++j)
                if (CQuadBucket* ring = m_Layer->GetCellChecked(cell->m_Column + i, cell->m_Row + j))
                    ring->SetFlags(CF_OCCUPIED);
    }
}

TVector3 CStructure::PlaceMeshPoint(const TVector3& p, const TVector3& reference) const
{
    // The direction acts as cosine and sine, so it must have length 1 or points would be scaled.
    // Facing south (0, -1), the mesh point (2, 1) lands at (1, -2) from the reference; facing east
    // leaves it unturned.
    const float dx = m_Direction.x, dy = m_Direction.y;
    return TVector3{p.x * dx - p.y * dy + reference.x, p.x * dy + p.y * dx + reference.y, p.z + reference.z};
}

void CStructure::FindLinePoints()
{
    CSpriteCachedMesh* mesh = m_Meshes[STRUCTURE_MESH_DAY];
    TVector3 p;
    if (mesh) {
        mesh->FindAttachPoint("string,pt0", p); // zero when missing
        m_FirstLinePoint = PlaceMeshPoint(p, m_Anchor);
    } else {
        // From the anchor, as a mesh's point is: a load finds the point the running game had, whatever became of
        // the queue's waypoints since.
        m_FirstLinePoint = GetFrontPoint();
    }
    // The smoke point stays in mesh coordinates, and TickSmoke places it on each tick.
    m_HasSmokePoint = mesh && mesh->FindAttachPoint("string,smoke", m_SmokePoint);
    // Waypoints already present are kept, so a repeated call does not append a second set.
    if (m_Line.Waypoints().empty() && mesh) {
        char name[32];
        for (int32_t k = 0; k < MAX_STRUCTURE_WAYPOINTS; ++k) {
            std::snprintf(name, sizeof(name), "string,pt%d", k);
            // Numbering must have no gaps: with pt0, pt1 and pt3 only the first two are used.
            if (!mesh->FindAttachPoint(name, p))
                break;
            m_Line.AddWaypoint(PlaceMeshPoint(p, m_Anchor));
        }
    }
    if (m_Line.Waypoints().empty()) {
        // Without queue points guests line up at the front.
        DebugPrintf(" ********************************************%s Has no line points\n", m_Name.c_str());
        m_Line.AddWaypoint(m_FirstLinePoint);
    }
    m_MaintenancePoint = mesh && mesh->FindAttachPoint("string,maint0", p) ? PlaceMeshPoint(p, m_Position) : m_Position;
    // Without flag B PlaceAt adds no shift, so position and anchor then share the same x and y.
    const TVector3& reference = m_FlagB ? m_Anchor : m_Position;
    for (int32_t k = 0; k < STRUCTURE_STAFF_POINTS; ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "string,staff%d", k);
        // A missing staff point falls back to the reference, so several points can have equal
        // coordinates.
        m_StaffPoints[static_cast<size_t>(k)] =
            mesh && mesh->FindAttachPoint(name, p) ? PlaceMeshPoint(p, reference) : reference;
    }
}

TVector3 CStructure::GetFrontPoint() const
{
    const float hx = CELL_SIZE * static_cast<float>(m_Definition.m_SizeX) / 2.0f;
    const float hy = CELL_SIZE * static_cast<float>(m_Definition.m_SizeY) / 2.0f;
    float dx = 0.0f, dy = 0.0f;
    if (m_FlagA && m_FlagB) {
        dx = hx;
        dy = hy;
    } else if (m_FlagA) {
        dx = -hx;
        dy = -hy;
    } else if (m_FlagB) {
        dx = hx;
        dy = -hy;
    } else {
        dx = -hx;
        dy = hy;
    }
    return TVector3{m_Anchor.x + dx, m_Anchor.y + dy, m_Anchor.z + 10.0f};
}

TVector3 CStructure::GetFreeLinePoint() const
{
    for (int32_t k = 0; k < STRUCTURE_STAFF_POINTS; ++k)
        if (!m_StaffPointTaken[static_cast<size_t>(k)])
            return m_StaffPoints[static_cast<size_t>(k)];
    // When all points are taken the first one is handed out again, so staff can share it.
    return m_StaffPoints[0];
}

void CStructure::OccupyLinePoint(const TVector3& point)
{
    for (int32_t k = 0; k < STRUCTURE_STAFF_POINTS; ++k) {
        const TVector3& p = m_StaffPoints[static_cast<size_t>(k)];
        // Exact comparison works because callers pass back a point they got from this array.
        // Points with equal coordinates are marked together.
        if (p.x == point.x && p.y == point.y && p.z == point.z)
            m_StaffPointTaken[static_cast<size_t>(k)] = true;
    }
}

void CStructure::ReleaseLinePoint(const TVector3& point)
{
    for (int32_t k = 0; k < STRUCTURE_STAFF_POINTS; ++k) {
        const TVector3& p = m_StaffPoints[static_cast<size_t>(k)];
        // A point fetched before FindLinePoints moved the array matches nothing, and its slot then
        // stays taken.
        if (p.x == point.x && p.y == point.y && p.z == point.z)
            m_StaffPointTaken[static_cast<size_t>(k)] = false;
    }
}

void CStructure::TickSmoke()
{
    if (!m_SmokeTried && m_HasSmokePoint && IsCommitted()) {
        // Set before the attempt, so an effect that is not known is not looked up again on each
        // tick.
        m_SmokeTried = true;
        m_Smoke.CreateIfKnown(CHIMNEY_SMOKE, nullptr, COrientation(), 0.0f);
    }
    if (!m_Smoke.IsBound())
        return;
    m_Smoke.m_EmitterFrame.m_Position = PlaceMeshPoint(m_SmokePoint, m_Anchor);
    // Closing or breaking down only cuts the rate to 0; the effect stays bound and is still
    // updated, ready to resume.
    m_Smoke.m_RateScalar = IsCommitted() && !m_Stats.m_Closed && !m_Stats.m_Broken ? 1.0f : 0.0f;
    m_Smoke.Update(TICK_SECONDS);
}

void CStructure::DrawEffects(CMeshRenderer* renderContext) { m_Smoke.Render(renderContext); }

bool CStructure::Tick(CResortModel* layer)
{
    ++m_TicksSinceSound;
    if (m_Removed)
        return false;
    m_Layer = layer;
    // A dialog that was closed elsewhere is forgotten here, so its id is not used again.
    if (m_InfoDialogId && !FindDialogById(m_InfoDialogId))
        m_InfoDialogId = 0;
    // Cleared on each tick, set by the draw calls and read by EndFrame.
    m_Drawn = false;
    TickSmoke();
    // Lodging keeps more of its value while realtors sell the homes around it.
    float loss = m_Stats.m_ValueLossPerTick;
    // With no realtor the factor is 1, with one it is 0.75 and with three 0.625; it stays above
    // one half however many there are.
    if (m_Definition.m_Type == STRUCTURE_LODGING)
        loss *= 0.5f / static_cast<float>(CountStructuresOfType(STRUCTURE_REALTOR) + 1) + 0.5f;
    // The floor is tested before the loss is taken, so the last step may end slightly below it.
    if (m_Stats.m_Value > m_Stats.m_MinimumValue)
        m_Stats.m_Value -= loss;
    // A closed or broken building still loses value, but it admits nobody, does not wear and books
    // no costs.
    if (m_Stats.m_Closed || m_Stats.m_Broken)
        return true;
    // At most one guest enters per tick, and the queue is not touched while the house is full. The
    // guest is off the queue from here on, so the occupant count is what stands for it.
    if (m_Stats.m_Occupants < m_Definition.m_GuestOccupancy)
        if (CSkier* skier = m_Line.TakeFirstSkier(BUILDING_VISIT_AT_FRONT)) {
            SetGuestSubState(*skier, BUILDING_VISIT_PAY_AND_ENTER, true);
            ++m_Stats.m_Occupants;
            ++m_Stats.m_LifetimeGuests;
        }
    m_Stats.m_Condition = std::max(0.0f, m_Stats.m_Condition - m_Definition.m_WearPerTick);
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (m_Stats.m_Condition < STATS_BREAKDOWN_CONDITION) {
        const float r = static_cast<float>(GameRand()) * (1.0f / 32767.0f);
        // Below the breakdown condition each tick draws once against the odds; a condition of
        // exactly 0 breaks the building for certain.
        if (r < STRUCTURE_BREAKDOWN_ODDS || m_Stats.m_Condition == 0.0f) {
            if (stats)
                stats->AddNews(NEWS_BUILDING_CLOSED);
            m_Stats.m_Broken = true;
            // The marker outlasts the repair, which clears only m_Broken, so the first open tick
            // afterwards can notice the change.
            m_BrokenMarker = true;
            if (IsPowerPlant() && layer)
                layer->UpdatePowerCoverage();
        }
    }
    // This is that first tick after a repair, when a plant has to be counted in the coverage
    // again.
    if (!m_Stats.m_Broken && m_BrokenMarker) {
        m_BrokenMarker = false;
        if (IsPowerPlant() && layer)
            layer->UpdatePowerCoverage();
    }
    m_NoPowerMarker = m_Stats.HasNoPower();
    m_Stats.m_RunningCosts += m_Definition.m_OperationsCostPerTick;
    if (stats)
        stats->Spend(m_Definition.m_OperationsCostPerTick, EXPENSE_OPERATIONS, false);
    m_AnimationFrame += STRUCTURE_ANIMATION_STEP;
    const CSpriteCachedMesh* day = m_Meshes[STRUCTURE_MESH_DAY];
    const int32_t frames = day ? std::max(1, day->GetFramesPerDirection()) : 1;
    // The frame is fractional: with 8 frames it climbs through 7.x and starts over on reaching 8.
    // Without a day mesh one frame is assumed.
    if (std::trunc(m_AnimationFrame) > static_cast<float>(frames - 1))
        m_AnimationFrame = 0.0f;
    return true;
}

CSpriteCachedMesh* CStructure::MeshFor(int32_t snowLevel, bool dark, bool* dayOfLevel) const
{
    const int32_t level = std::clamp(snowLevel, 0, 2);
    if (dayOfLevel)
        *dayOfLevel = false;
    // The night and day meshes must each lie in three consecutive slots, one per snow level. In
    // the dark a missing night mesh falls back to the day mesh of the same level, not to another
    // night mesh, and last to the plain day mesh.
    if (dark && m_Meshes[static_cast<size_t>(STRUCTURE_MESH_NIGHT + level)])
        return m_Meshes[static_cast<size_t>(STRUCTURE_MESH_NIGHT + level)];
    if (CSpriteCachedMesh* mesh = m_Meshes[static_cast<size_t>(STRUCTURE_MESH_DAY + level)]) {
        if (dayOfLevel)
            *dayOfLevel = true;
        return mesh;
    }
    return m_Meshes[STRUCTURE_MESH_DAY];
}

bool CStructure::FirstDrawThisFrame(int32_t& stamp)
{
    CSkiWorld* world = m_Layer ? m_Layer->GetSkiWorld() : nullptr;
    if (!world)
        return true;
    // The structure is in the list of each cell it covers, so it can be asked to draw several
    // times per frame; the stamp lets only the first through. Without a world there is no frame
    // counter and each call draws.
    if (stamp == world->m_FrameCounter)
        return false;
    stamp = world->m_FrameCounter;
    return true;
}

bool CStructure::Draw(CMeshRenderer* renderContext)
{
    // A call without a renderer leaves the stamp alone, so it only updates the snow level and the
    // drawn flag and does not use up the frame's drawing.
    if (renderContext && !FirstDrawThisFrame(m_DrawStamp))
        return false;
    if (m_Cell)
        m_SnowLevel = static_cast<uint8_t>(std::clamp(m_Cell->GetSnowCoverLevel(), 0, 2));
    bool dayOfLevel = false;
    CSpriteCachedMesh* mesh = MeshFor(m_SnowLevel, m_Layer && m_Layer->IsDark(), &dayOfLevel);
    m_DrawnSnowLevel = m_SnowLevel;
    if (!mesh)
        return false;
    m_Drawn = true;
    if (renderContext) {
        const TVector3 at{m_Anchor.x, m_Anchor.y,
                          m_Anchor.z + (dayOfLevel ? STRUCTURE_DAY_LIFT : STRUCTURE_OTHER_LIFT)};
        mesh->RenderMesh(renderContext, at, std::trunc(m_AnimationFrame), m_Direction);
    }
    return true;
}

bool CStructure::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    // The overlay has its own stamp, so it does not block Draw in the same frame.
    if (renderContext && target && !FirstDrawThisFrame(m_OverlayStamp))
        return false;
    if (m_Cell)
        m_SnowLevel = static_cast<uint8_t>(std::clamp(m_Cell->GetSnowCoverLevel(), 0, 2));
    CSpriteCachedMesh* mesh = MeshFor(m_SnowLevel, m_Layer && m_Layer->IsDark());
    m_DrawnSnowLevel = m_SnowLevel;
    if (!mesh)
        return false;
    m_Drawn = true;
    if (!renderContext || !target)
        return true;
    const int32_t frame = static_cast<int32_t>(m_AnimationFrame);
    // A held piece is drawn at the pointer, not at its projected place on the ground.
    if (m_State == STRUCTURE_STATE_HELD && m_Layer) {
        mesh->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                             frame, m_Direction, false);
        return true;
    }
    const bool current = m_Layer && m_Layer->GetHeldElement() == this;
    mesh->RenderSprite(renderContext, m_ScreenPosition, *target, frame, m_Direction, shadeLevel, current,
                       MACHINE_OUTLINE_COLOUR);
    return true;
}

bool CStructure::EndFrame(bool zoomChanged)
{
    CSoundMan* sound = GetSoundMan();
    bool started = false;
    if (m_Drawn) {
        // A slot can be reused by another sound once ours has ended, so the sound id is compared
        // as well.
        const bool playingOurs = sound && m_SoundSlot >= 0 && sound->IsPlaying(m_SoundSlot) &&
                                 sound->GetPlaying(m_SoundSlot) && sound->GetPlaying(m_SoundSlot)->soundId == m_SoundId;
        // A new sound needs the pause to be over, a lucky draw, room among the playing sounds and
        // our last one finished.
        if (sound && m_SoundId >= 0 && m_TicksSinceSound > STRUCTURE_SOUND_GAP_TICKS &&
            static_cast<float>(GameRand()) * (1.0f / 32767.0f) < STRUCTURE_SOUND_ODDS &&
            sound->CountActive() < STRUCTURE_MAX_PLAYING_SOUNDS && !playingOurs) {
            m_SoundSlot = sound->Play(m_SoundId, false, false, 0);
            m_TicksSinceSound = 0;
            started = m_SoundSlot >= 0;
        }
    } else {
        // A structure that was not drawn goes back to the snow level it was last drawn with.
        m_SnowLevel = m_DrawnSnowLevel;
    }
    // The volume depends on the zoom, so it is set right after a start and again when the zoom
    // changes.
    if (sound && m_SoundSlot >= 0 && (started || zoomChanged) && sound->IsPlaying(m_SoundSlot))
        if (TPlayingRecord* playing = sound->GetPlaying(m_SoundSlot); playing && playing->soundId == m_SoundId) {
            playing->volumeOffset = MachineEngineVolume(ZoomOf(m_Layer));
            sound->UpdateSource(playing);
        }
    return !m_Drawn;
}

void CStructure::OpenInfoDialog() { m_InfoDialogId = OpenInfoDialogFor(this, m_InfoDialogId); }

void CStructure::HideInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Hide();
}

void CStructure::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Show();
}

void CStructure::CloseInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
}

void CStructure::Remove()
{
    if (m_Removed)
        return;
    // Set first, so that a call coming back here during the cleanup returns at once.
    m_Removed = true;
    const bool committed = m_State == STRUCTURE_STATE_BUILT;
    LeaveList();
    // Waiting guests are released even when there is no layer left for the rest of the cleanup.
    m_Line.Clear();
    if (!m_Layer)
        return;
    // A piece that was still held has cost nothing yet, so it pays nothing back.
    if (committed) {
        m_Layer->ReleaseReferencesTo(this);
        // Demolition pays back what the structure is worth now.
        if (CResortStats* stats = m_Layer->GetStats()) {
            // The cash sign needs the cell, so the refund comes before m_Cell is cleared; -1 then
            // ends the link for later earnings.
            stats->SetCashSignCell(m_Cell ? m_Cell->m_CellIndex : -1);
            stats->Earn(m_Stats.m_Value, EXPENSE_CONSTRUCTION, true);
            stats->SetCashSignCell(-1);
        }
    }
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
    ReleaseLights();
    m_Layer->RemoveElementFromCells(this);
    m_Layer->ClearSelection();
    m_Layer->RebuildCellMarks();
    // The structure left the list above, so a removed plant no longer counts in this update.
    if (committed)
        m_Layer->UpdatePowerCoverage();
    PlayCue(CUE_DESTROY_STRUCTURE);
}

CStructure* CreateEntranceStructure(CResortModel& layer, int32_t key)
{
    // Checked before the structure exists: its constructor takes the next element id, which the entrance must keep
    // for whatever stands in for it.
    if (!layer.HasTerrain() || layer.GetColumns() < 2 || layer.GetRows() < 2 ||
        !FindStructureDefinitionByType(STRUCTURE_ENTRANCE, key))
        return nullptr;
    auto s = std::make_unique<CStructure>();
    if (!s->InitFromDefinition(&layer, STRUCTURE_ENTRANCE, key, CELL_SIZE, CELL_SIZE))
        return nullptr;
    // One column and one row are kept free beyond the entrance, because its own cell below is the
    // one at (w, h). On a grid four columns wide, a size of 4 becomes 3 and that cell is in column
    // 3.
    const int32_t w = std::clamp(s->m_Definition.m_SizeX, 1, layer.GetColumns() - 1);
    const int32_t h = std::clamp(s->m_Definition.m_SizeY, 1, layer.GetRows() - 1);
    s->PlaceAt(&layer, static_cast<float>(w) * CELL_SIZE, 0.0f);
    s->SetDirection(0.0f, 1.0f, 0.0f);
    // On failure the unique_ptr destroys the structure.
    if (!layer.AddElement(s.get()))
        return nullptr;
    layer.ClearSelection();
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            layer.SelectCell(layer.CellIndexAt(i, j));
    layer.FlattenSection(0.0, false);
    layer.ApplyHeights(true);
    layer.ClearSelection();
    s->SnapToTerrain(&layer);
    // PlaceAt listed the piece in the cell under its footprint; that entry goes before the cell
    // diagonally beyond the entrance becomes its own.
    if (s->m_Cell)
        s->m_Cell->RemoveElement(s.get());
    s->m_Cell = layer.GetCellChecked(w, h);
    s->FindLinePoints();
    // The occupied area is one cell larger each way than the building: 4 by 2 marks 15 cells, and
    // only the 8 inner ones list the structure.
    for (int32_t i = 0; i <= w; ++i)
        for (int32_t j = 0; j <= h; ++j)
            if (CQuadBucket* cell = layer.GetCellChecked(i, j)) {
                cell->SetFlags(CF_OCCUPIED);
                if (i < w && j < h)
                    cell->AddElement(s.get());
            }
    // The state is set directly, without Commit, so the entrance costs nothing, hires nobody and
    // does not enter the structure list.
    s->m_State = STRUCTURE_STATE_BUILT;
    layer.Play().SetSelectionState(0);
    layer.SetEntranceWidth(w);
    return s.release();
}

void CStructure::HitByAvalanche()
{
    // Only the condition drops here; the next Tick of an open building sees the 0 and does the
    // breakdown with its news and power update. A closed one breaks after it opens again.
    if (!m_Stats.m_Broken)
        m_Stats.m_Condition = 0.0f;
}
