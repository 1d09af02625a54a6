/*
 * Loads the run marker types from an INI table and carries each marker from the pointer to the
 * map, the save record and resale. A marker starts held: PlaceAt moves it, UpdatePlacement tests
 * and enters its cell, and Commit charges the cost and adds it to the layer. Tick then wears down
 * its value until Remove flags it, after which the next Tick pays the refund and returns false.
 * The type list is shared and must be filled before InitFromDefinition or Read, which look a type
 * up there and copy it into the marker.
 */
#include "facilities/RunMarker.h"

#include "core/DebugPrintf.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/WorldGrid.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "platform/IniFile.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/DefinitionFile.h"
#include "world/InfoDialogOpeners.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* RUN_MARKER_FILE = "\\data\\scenery\\runmarker.ini";
constexpr int32_t POINTER_SHAPE_TOO_EXPENSIVE = 3;

// A missing cue table and an unassigned cue both end as a negative id, which plays nothing.
void PlayCue(int32_t cue)
{
    const CSoundCueTable* table = GetSoundCueTable();
    const int32_t id = table ? table->GetCue(cue) : -1;
    if (id >= 0)
        PlaySoundById(id);
}

// The hook is optional, so marker code can run before a minimap screen has set it.
void RedrawMinimap(CResortModel& layer)
{
    if (CResortModel::LevelScreens().redrawMinimap)
        CResortModel::LevelScreens().redrawMinimap(layer);
}

// Each type is allocated on its own, so its address holds while the list grows; clearing or
// reloading the list ends every pointer returned by a search.
std::vector<std::unique_ptr<TRunMarkerDefinition>> Definitions;
TRouteIndexSource RouteIndexSource;

} // namespace

std::vector<std::unique_ptr<TRunMarkerDefinition>>& RunMarkerDefinitions() { return Definitions; }

// Matches the stored index, not the position in the list, and gives null when no type has it.
TRunMarkerDefinition* FindRunMarkerDefinition(int32_t index)
{
    for (auto& d : Definitions)
        if (d->m_Index == index)
            return d.get();
    return nullptr;
}

std::unique_ptr<TRunMarkerDefinition> ReadRunMarkerDefinition(const std::string& file, int32_t index,
                                                              CSpriteMeshRegistry* registry)
{
    auto d = std::make_unique<TRunMarkerDefinition>();
    // Indexes count from 0 and section numbers from 1, so index 4 reads number 5.
    const CDefinitionFile ini(file, NumberedName("run_marker", index + 1));
    d->m_Index = index;
    d->m_MeshName = ini.Text("mesh", "", 511);
    const std::vector<std::string> size = SplitAtCommas(ini.Text("size", "", 511));
    // Entries beyond the second are ignored, and missing ones leave their size at 0.
    for (size_t k = 0; k < 2 && k < size.size(); ++k)
        d->m_Size[k] = TableInt(size[k], 0, TABLE_SIZE_LIMIT);
    d->m_Name = ini.Text("name", "", RUN_MARKER_NAME_CHARS);
    d->m_Cost = TableReal(ini.Text("cost", "", 511), -TABLE_MONEY_LIMIT, TABLE_MONEY_LIMIT);
    d->m_RatingsPoints = TableReal(ini.Text("ratings_points", "1.0", 511), -TABLE_VALUE_LIMIT, TABLE_VALUE_LIMIT);
    d->m_Type = ini.Integer("type", -static_cast<int32_t>(TABLE_VALUE_LIMIT), static_cast<int32_t>(TABLE_VALUE_LIMIT));
    // The key is spelt so in every table.
    d->m_Description = ini.Text("desciption", "", RUN_MARKER_DESCRIPTION_CHARS);
    // Blank entries are dropped so that stray commas don't become building names.
    for (const std::string& name : SplitAtCommas(ini.Text("predecessors", "", RUN_MARKER_PREDECESSORS_BYTES - 1)))
        if (!name.empty())
            d->m_Predecessors.push_back(name);
    // Without a registry or a mesh name the pointer stays null, which the draw methods accept.
    if (registry && !d->m_MeshName.empty())
        d->m_Mesh = registry->AddMesh(d->m_MeshName.c_str(), nullptr, false, 0, 1.5f, true, true, false, 0);
    return d;
}

// Replaces the whole list, so types from an earlier level don't linger; a count of zero or less
// leaves it empty.
void LoadRunMarkerDefinitionsFrom(const std::string& file, CSpriteMeshRegistry* registry)
{
    ClearRunMarkerDefinitions();
    int32_t count = IniReadInt("Structures", "run_marker", 0, file.c_str());
    if (count > MAX_RUN_MARKER_DEFINITIONS) {
        DebugPrintf("runmarker.ini: run_marker %d is over %d\n", count, MAX_RUN_MARKER_DEFINITIONS);
        count = MAX_RUN_MARKER_DEFINITIONS;
    }
    for (int32_t index = 0; index < count; ++index) {
        auto definition = ReadRunMarkerDefinition(file, index, registry);
        definition->m_Count = 0;
        Definitions.push_back(std::move(definition));
    }
}

void LoadRunMarkerDefinitions(CResortModel* layer)
{
    LoadRunMarkerDefinitionsFrom(RUN_MARKER_FILE, layer ? layer->GetSpriteMeshRegistry() : nullptr);
}

void ClearRunMarkerDefinitions() { Definitions.clear(); }

// Untargeted markers count from 1 along the route, capped at 5: place 0 gives 1, place 3 gives 4,
// place 7 gives 5. The current target gives 5 when it is on the route and 0 when it isn't, so
// index 0 is kept for a target off the route.
int32_t RouteOutlineIndex(int32_t routeIndex, bool targeted)
{
    int32_t n = routeIndex >= 0 ? routeIndex + 1 : -1;
    if (targeted)
        n = routeIndex >= 0 ? 5 : 0;
    if (n < 0)
        return -1;
    return std::min(n, 5);
}

void SetRouteIndexSource(TRouteIndexSource source) { RouteIndexSource = std::move(source); }

int32_t RouteIndexOf(const CSkier* guest, const CCorvaneElement* element)
{
    return RouteIndexSource ? RouteIndexSource(guest, element) : -1;
}

int32_t CRunMarker::OutlineIndex() const
{
    // The selected guest's route has first say; only when it gives no outline does being the
    // layer's held element count.
    if (const CSkier* selected = SelectedGuest()) {
        const int32_t route = RouteIndexOf(selected, this);
        const bool targeted = m_Layer && GuestTarget(*selected, m_Layer) == this;
        const int32_t n = RouteOutlineIndex(route, targeted);
        if (n >= 0)
            return n;
    }
    return m_Layer && m_Layer->GetHeldElement() == this && m_PlaceState == RUN_MARKER_PLACED ? 1 : -1;
}

bool CRunMarker::Draw(CMeshRenderer* renderContext)
{
    if (m_Mesh && renderContext)
        m_Mesh->RenderMesh(renderContext, m_Position, 0.0f, m_Direction);
    return true;
}

// Returns true even when there is nothing to draw with, as Draw does, so a missing mesh is not
// reported as a failure.
bool CRunMarker::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!m_Mesh || !renderContext || !target)
        return true;
    if (m_PlaceState == RUN_MARKER_HELD) {
        // The held marker follows the pointer.
        if (m_Layer)
            m_Mesh->RenderSpriteAt(renderContext, m_Layer->Play().GetPointerX(), m_Layer->Play().GetPointerY(), *target,
                                   0, m_Direction, false);
        return true;
    }
    const int32_t outline = OutlineIndex();
    m_Mesh->RenderSprite(renderContext, m_ScreenPosition, *target, 0, m_Direction, shadeLevel, outline >= 0,
                         outline >= 0 ? ROUTE_OUTLINE_COLOURS[outline] : 0u);
    return true;
}

CRunMarker::CRunMarker()
{
    m_ClassId = CLASS_ID_RUN_MARKER;
    m_Stats.m_Condition = 1.0f;
}

CRunMarker::~CRunMarker()
{
    // The dialog holds the marker itself: it goes first.
    CloseInfoDialog();
    // The cell keeps a pointer to the marker, which would dangle if it weren't taken out here.
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
}

bool CRunMarker::InitFromDefinition(CResortModel* layer, int32_t definitionIndex, float x, float y)
{
    m_Layer = layer;
    m_Removed = false;
    TRunMarkerDefinition* definition = FindRunMarkerDefinition(definitionIndex);
    if (!definition) {
        DebugPrintf("CRunMarker: run marker type %d is not loaded\n", definitionIndex);
        return false;
    }
    // Raised before the name is made, so the first marker of a type gets number 1. Remove doesn't
    // lower it, so a later marker doesn't reuse the number of one that was sold.
    ++definition->m_Count;
    m_Definition = *definition;
    m_DefinitionIndex = definitionIndex;
    m_Mesh = definition->m_Mesh;
    char name[160];
    std::snprintf(name, sizeof(name), "%s %i", definition->m_Name.c_str(), definition->m_Count);
    SetName(name);
    m_Position.x = x + GRID_ORIGIN;
    m_Position.y = y + GRID_ORIGIN;
    m_Position.z = layer && layer->HasTerrain() ? layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
    m_Stats.m_Condition = 1.0f;
    m_Stats.InitFromCost(static_cast<float>(definition->m_Cost));
    return true;
}

// Switches between two facings: the first turn gives (-1, 0), the next (0, -1). Commit later
// replaces either with the downhill direction.
void CRunMarker::Rotate()
{
    m_Flipped = !m_Flipped;
    if (m_Flipped)
        SetDirection(-1.0f, 0.0f, 0.0f);
    else
        SetDirection(0.0f, -1.0f, 0.0f);
}

void CRunMarker::PlaceAt(CResortModel* layer, float x, float y)
{
    // Once placed, a marker no longer follows the pointer.
    if (m_PlaceState != RUN_MARKER_HELD)
        return;
    m_Layer = layer;
    const bool cells = layer && layer->HasTerrain();
    // On terrain the half cell moves the marker from the cell's corner to its middle.
    m_Position.x = x + GRID_ORIGIN + (cells ? HALF_CELL : 0.0f);
    m_Position.y = y + GRID_ORIGIN + (cells ? HALF_CELL : 0.0f);
    m_Position.z = cells ? layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false) : 0.0f;
}

// Tests the spot and keeps the marker registered in the cell beneath it, even while held. Commit
// relies on both results, so this has to run after PlaceAt and before Commit.
void CRunMarker::UpdatePlacement(CResortModel* layer)
{
    m_Layer = layer;
    if (!layer || !layer->HasTerrain()) {
        // Without terrain there is no cell to test, so a held marker can't be committed.
        m_PlacementValid = m_PlaceState == RUN_MARKER_PLACED;
        return;
    }
    CQuadBucket* cell = layer->GetCellAtPoint(std::trunc(m_Position.x), std::trunc(m_Position.y) - 1.0f);
    // The selection belongs to the layer and is shared, so it is emptied first to test this cell
    // alone and emptied again afterwards. A point off the map selects nothing, and Commit refuses
    // a marker without a cell.
    layer->ClearSelection();
    if (cell)
        layer->SelectCell(cell->m_CellIndex);
    // Only a held marker is tested for occupied ground: once placed, its own MarkCells sets that
    // flag and it would fail its own test.
    if (m_PlaceState == RUN_MARKER_HELD)
        m_PlacementValid = layer->HighlightFlaggedCells(CF_OCCUPIED, 1, 0) == 0;
    else
        m_PlacementValid = true;
    layer->ClearSelection();
    // The old cell lets go before the new one takes the marker, and an unchanged cell is left
    // alone so the marker isn't entered twice.
    if (cell != m_Cell) {
        if (m_Cell)
            m_Cell->RemoveElement(this);
        if (cell)
            cell->AddElement(this);
        m_Cell = cell;
    }
}

// Buys and places the held marker. Calling it again once placed returns true without a second
// charge, and a false return leaves the marker held with nothing spent.
bool CRunMarker::Commit(CResortModel* layer)
{
    m_Layer = layer;
    if (m_PlaceState == RUN_MARKER_PLACED)
        return true;
    if (!m_PlacementValid || !layer || !m_Cell)
        return false;
    CResortStats* stats = layer->GetStats();
    // Cash equal to the cost is enough: 500 in hand buys a marker costing 500. Without stats there
    // is no price check and no charge.
    if (stats && stats->m_Cash < m_Definition.m_Cost) {
        if (CGameWorld* world = GetGameWorld())
            if (CMouseCursor* cursor = world->GetMouseCursor())
                cursor->SetShape(POINTER_SHAPE_TOO_EXPENSIVE);
        return false;
    }
    // The marker has to be in the layer before the run score, lift links and rating below are
    // worked out from that layer.
    layer->AddElement(this);
    if (stats)
        stats->Spend(static_cast<float>(m_Definition.m_Cost), EXPENSE_CONSTRUCTION, true);
    m_PlaceState = RUN_MARKER_PLACED;
    PlayCue(CUE_PLACING_STRUCTURE);
    OpenInfoDialog();
    // Flags the cell so that the next held marker is refused here.
    MarkCells();
    RedrawMinimap(*layer);
    // Limits the tree clearing to the marker's own cell; the shared selection is then emptied for
    // its next user.
    layer->SetSelection({m_Cell->m_CellIndex});
    layer->ClearTrees();
    layer->ClearSelection();
    if (stats)
        stats->UpdateLiftRunScore(*layer);
    layer->ShowAllDialogs();
    // Lift links are renewed before the rating input is gathered, so the rating sees the layer
    // with them in place.
    AssignNearestLifts(*layer);
    if (stats) {
        TRatingInput input;
        layer->GatherRatingInput(input);
        stats->UpdateRating(input);
    }
    FaceDownhill();
    return true;
}

void CRunMarker::FaceDownhill()
{
    TVector3 d{0.0f, 0.0f, 0.0f};
    if (m_Cell)
        d = m_Cell->m_UpperNormal;
    // The horizontal part of an upward surface normal leans toward the downhill side, so dropping
    // z leaves the direction of the slope.
    d.z = 0.0f;
    // Near level ground that part is too short to give a clear heading: (0.06, 0.05) has length
    // 0.078, below 0.1, so the fixed diagonal is used.
    if (std::sqrt(d.x * d.x + d.y * d.y) < 0.1f)
        d = {1.0f, 1.0f, 0.0f};
    SetDirection(d.x, d.y, d.z);
}

bool CRunMarker::Tick(CResortModel* layer)
{
    m_Layer = layer;
    if (m_Removed) {
        // The resale refund, paid once as the logic layer is about to delete the marker (not when a level's
        // elements are torn down, which is no sale).
        if (m_PlaceState == RUN_MARKER_PLACED && !m_Refunded && layer && layer->GetStats()) {
            layer->GetStats()->Earn(m_Stats.m_Value, EXPENSE_CONSTRUCTION, true);
            m_Refunded = true;
        }
        return false;
    }
    // The refund above pays the value left after these losses, not the purchase price.
    m_Stats.LoseValue();
    // The height is read again on each tick so the marker follows ground that changes under it.
    if (layer && layer->HasTerrain())
        m_Position.z = layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
    return true;
}

// Takes the marker out of play but doesn't delete it: the refund and the false return that ends it
// wait for the next Tick.
void CRunMarker::Remove()
{
    // Set before the cell marks are rebuilt, because MarkCells skips a removed marker and its cell
    // then stays unflagged.
    m_Removed = true;
    if (!m_Layer)
        return;
    // Drops the layer's pointer to a marker that will soon be gone.
    if (m_Layer->GetHeldElement() == this)
        m_Layer->SetHeldElement(nullptr);
    m_Layer->RebuildCellMarks();
    RedrawMinimap(*m_Layer);
    PlayCue(CUE_PLACING_STRUCTURE);
    m_Layer->RemoveElementFromCells(this);
}

void CRunMarker::MarkCells()
{
    if (m_Cell && !m_Removed)
        m_Cell->m_Flags |= CF_OCCUPIED;
}

// One body both reads and writes, so the order of the calls is the record's layout. Moving, adding
// or dropping one makes earlier records unreadable unless the version is handled too.
template <typename TArchive>
bool CRunMarker::Serialize(TArchive& ar, TArchived<TArchive, CRunMarker>& marker,
                           TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = 0;
    if (!ar.Version(version, RUN_MARKER_RECORD_VERSION, RUN_MARKER_RECORD_VERSION, "CRunMarker::Read",
                    "run marker record"))
        return false;
    // Pointers can't be saved, so links go out as element ids. A live link supplies its current
    // id; without one, the id from an earlier read is kept, so saving before the links are
    // restored doesn't lose it.
    int32_t feedingLift = marker.m_FeedingLiftId;
    if constexpr (!TArchive::LOADING)
        feedingLift = marker.m_FeedingLift ? marker.m_FeedingLift->GetElementId() : marker.m_FeedingLiftId;
    ar.I32(feedingLift);
    ar.Bool(marker.m_Flipped);
    auto& stats = marker.m_Stats;
    int32_t repairer = stats.m_RepairerId;
    if constexpr (!TArchive::LOADING)
        repairer = stats.m_Repairer ? StaffElement(stats.m_Repairer)->GetElementId() : stats.m_RepairerId;
    ar.I32(repairer);
    CBaseStructureStats::SerializeBlock(ar, stats);
    if (!CCorvaneElement::SerializeBaseBlock(ar, marker, layer))
        return false;
    // The guests and staff heading for the marker: saved for the record's sake, dropped on loading (their own
    // records name their targets).
    std::vector<int32_t> guests, staff;
    if constexpr (!TArchive::LOADING) {
        if (layer) {
            // The look-ups only read the registries.
            auto* world = const_cast<CResortModel*>(layer);
            for (const auto& [id, skier] : layer->GetSkiers())
                if (skier && GuestTarget(*skier, world) == &marker)
                    guests.push_back(id);
            for (const auto& [id, member] : layer->GetStaff())
                if (member && StaffTarget(*member, world) == &marker)
                    staff.push_back(id);
            // Sorting makes the id lists independent of the order in which the registries are
            // walked.
            std::sort(guests.begin(), guests.end());
            std::sort(staff.begin(), staff.end());
        }
    }
    int32_t n = static_cast<int32_t>(guests.size());
    int32_t m = static_cast<int32_t>(staff.size());
    if (!ar.Count(n, MAX_RUN_MARKER_TARGETING, 4))
        return false;
    if (!ar.Count(m, MAX_RUN_MARKER_TARGETING, 4))
        return false;
    // Covers the rest of the record before the lists are sized: 4 bytes an id, 4 for the type
    // index, 12 for the position and 12 for cell, column and row. Three guests and one staff
    // member need 16 + 28 = 44 bytes.
    if (!ar.Need(static_cast<size_t>(n + m) * 4 + 4 + 12 + 12))
        return false;
    ar.Resize(guests, static_cast<size_t>(n));
    ar.Resize(staff, static_cast<size_t>(m));
    for (auto& id : guests)
        ar.I32(id);
    for (auto& id : staff)
        ar.I32(id);
    int32_t definitionIndex = marker.m_DefinitionIndex;
    ar.I32(definitionIndex);
    ar.Vec3(marker.m_Position);
    // A marker in a cell writes that cell's place; one without writes index -1 and the column and
    // row it last read.
    int32_t cellIndex = marker.m_Cell ? marker.m_Cell->m_CellIndex : -1;
    int32_t column = marker.m_Cell ? marker.m_Cell->m_Column : marker.m_SavedColumn;
    int32_t row = marker.m_Cell ? marker.m_Cell->m_Row : marker.m_SavedRow;
    ar.I32(cellIndex);
    ar.I32(column);
    ar.I32(row);
    if constexpr (TArchive::LOADING) {
        // The values held in locals reach the marker only after all reads have succeeded.
        if (!ar.Ok())
            return false;
        marker.m_FeedingLiftId = feedingLift;
        stats.m_RepairerId = repairer;
        marker.m_DefinitionIndex = definitionIndex;
        marker.m_SavedCellIndex = cellIndex;
        marker.m_SavedColumn = column;
        marker.m_SavedRow = row;
    }
    return ar.Ok();
}

// The template's body is in this source file, so both archive forms are instantiated here for
// callers elsewhere to link; saving takes a const marker.
template bool CRunMarker::Serialize(CLoadArchive&, CRunMarker&, CResortModel*);
template bool CRunMarker::Serialize(CSaveArchive&, const CRunMarker&, const CResortModel*);

bool CRunMarker::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    return Serialize(ar, *static_cast<const CRunMarker*>(this), static_cast<const CResortModel*>(layer));
}

bool CRunMarker::Read(CByteReader& file, CResortModel* layer)
{
    m_Layer = layer;
    CLoadArchive ar(file);
    // The record is consumed whole before anything is decided, so a refusal leaves no half-read marker behind.
    if (!Serialize(ar, *this, layer))
        return false;
    m_PlaceState = RUN_MARKER_PLACED;
    m_Removed = false;
    if (m_ClassId != CLASS_ID_RUN_MARKER) {
        DebugPrintf("CRunMarker::Read: a record of class %d among the run markers\n", m_ClassId);
        return false;
    }
    TRunMarkerDefinition* definition = FindRunMarkerDefinition(m_DefinitionIndex);
    if (!definition) {
        // A table other than the one the game was saved with: the marker cannot be drawn or rated.
        DebugPrintf("CRunMarker::Read: run marker type %d is not loaded\n", m_DefinitionIndex);
        return false;
    }
    // Loaded markers count too, so after three of a type are read into a fresh list, the next one
    // built is number 4.
    ++definition->m_Count;
    m_Definition = *definition;
    m_Mesh = definition->m_Mesh;
    // Leaves any cell held before the read, so the marker can't be listed in two.
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = nullptr;
    if (layer && layer->HasTerrain()) {
        // Uses the saved column and row instead of the position, because UpdatePlacement picks the
        // cell with an offset in y and a plain look-up by point could land in a different one.
        m_Cell = layer->GetCellChecked(m_SavedColumn, m_SavedRow);
        if (m_Cell)
            m_Cell->AddElement(this);
    }
    return true;
}

void AssignNearestLiftsToMarkers(CResortModel& layer) { layer.AssignNearestLifts(); }

void CRunMarker::OpenInfoDialog() { m_InfoDialogId = OpenInfoDialogFor(this, m_InfoDialogId); }

// The dialog is kept by id and looked up at each use, so one that has already gone gives null, not
// a stale pointer.
void CRunMarker::HideInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Hide();
}

void CRunMarker::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Show();
}

void CRunMarker::CloseInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_InfoDialogId ? FindDialogById(m_InfoDialogId) : nullptr)
        dialog->Close();
    // Zero means no dialog, so a later close, such as the destructor's, finds nothing to do.
    m_InfoDialogId = 0;
}
