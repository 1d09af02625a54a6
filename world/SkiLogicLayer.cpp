// The logic layer: construction, the terrain grid, registries, loops, modes, lights and day phases.
#include "world/SkiLogicLayer.h"

#include "core/MusicPlayer.h"

#include "core/DebugPrintf.h"
#include "hub/CommandLine.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/LayerPeople.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Map nodes kept from departed guests (a day's departures of a large resort).
constexpr size_t MAX_SPARE_SKIER_NODES = 4096;
// Simulation time is counted in ticks, not read from a real clock. GetSimulationClockMs derives
// its milliseconds from this one counter, so setting the counter moves that clock with it.
int32_t g_SimulationTicks = 0;
int32_t g_LastAutosaveTick = 0;

} // namespace

int32_t GetSimulationTickCounter() { return g_SimulationTicks; }
void SetSimulationTickCounter(int32_t ticks) { g_SimulationTicks = ticks; }
// Both factors are made unsigned before the multiplication, so a very long game wraps the clock
// around where a signed product would overflow with undefined behaviour. Compare two readings by
// their unsigned difference, which stays right across the wrap.
uint32_t GetSimulationClockMs() { return static_cast<uint32_t>(g_SimulationTicks) * static_cast<uint32_t>(TICK_MS); }
int32_t GetLastAutosaveTick() { return g_LastAutosaveTick; }
void SetLastAutosaveTick(int32_t tick) { g_LastAutosaveTick = tick; }

void TLayerRegistries::ReserveRegistries()
{
    m_PlacedElements.Reserve(REGISTRY_BUCKETS);
    // Only the guests' map is given a limit of spare nodes, since guests come and go in numbers
    // during play.
    m_Skiers.Reserve(REGISTRY_BUCKETS, MAX_SPARE_SKIER_NODES);
    m_Staff.Reserve(REGISTRY_BUCKETS);
    m_Equipment.Reserve(REGISTRY_BUCKETS);
}

namespace {
// The cells' shade levels measure their light from this darker night: a day cell keeps the brightest palette and a
// moonlit one a palette about as bright as its ground, though the night itself is lighter.
const TVector3 SHADE_NIGHT_AMBIENT{8.0f / 255.0f, 25.0f / 255.0f, 29.0f / 255.0f};
const TVector3 SHADE_NIGHT_SUN{20.0f / 255.0f, 20.0f / 255.0f, 20.0f / 255.0f};
} // namespace

// The world may be null, as the guards here and in the other methods show. The music player's test
// captures this layer's pointer, so it has to be withdrawn before the layer dies, which the
// destructor does.
CSkiLogicLayer::CSkiLogicLayer(CSkiWorld* world) : CResortModel(world)
{
    // NightBrightness is the sum of the first two lengths. For the shade night these are about
    // 0.153 (ambient) and 0.136 (sun), so shade levels are measured from roughly 0.289. They come
    // from the darker shade colours, not from m_NightAmbient and m_NightSun, which light the
    // ground.
    m_ColourLengths[0] = SHADE_NIGHT_AMBIENT.Length();
    m_ColourLengths[1] = SHADE_NIGHT_SUN.Length();
    m_ColourLengths[2] = m_DayAmbient.Length();
    m_ColourLengths[3] = m_DaySun.Length();
    // LightAt takes the dot product with this direction as a cosine, which holds only for a unit
    // vector; the default (0.5, 0.2, -1) is about 1.136 long. SetSunDirection stores its argument
    // as given, so callers pass a direction of length one.
    m_SunDirection.Normalize();
    m_RequireBuildings = g_RequireBuildings != 0;
    if (m_World)
        m_World->m_Paused = false;
    // The jukebox switches to the night track while this resort is dark.
    if (CMusicPlayer* music = GetMusicPlayer())
        music->SetDarknessTest([this] { return IsDark(); });
}

CSkiLogicLayer::~CSkiLogicLayer()
{
    // Withdrawn before anything is torn down: the test calls IsDark on this layer, and the music
    // player can outlive it.
    if (CMusicPlayer* music = GetMusicPlayer())
        music->SetDarknessTest({});
    DeleteAllElements();
    FreeTerrain();
    FreeTerrainTextures();
    DeleteDayLights();
    // The world's pointer is cleared only while it still names this layer, so a successor already
    // set there keeps its place.
    if (m_World && m_World->GetLogicLayer() == this)
        m_World->SetLogicLayer(nullptr);
}

// Used by both EndLevel and the destructor. A second call finds empty registries and does no harm,
// because every map is cleared after its elements are deleted and the entrance and held pointers
// are set to null.
void CSkiLogicLayer::DeleteAllElements()
{
    // An autosave in flight is made from these elements.
    AbortAutosave();
    // Between the deletes and the Clear the map holds pointers to freed elements, so nothing may
    // look an id up in it during this loop.
    for (auto* map : {&m_Registries.m_PlacedElements, &m_Registries.m_Equipment}) {
        for (auto& [id, element] : *map)
            delete element;
        map->Clear();
    }
    for (auto& [id, staff] : m_Registries.m_Staff)
        DeleteStaffMember(staff);
    m_Registries.m_Staff.Clear();
    for (auto& [id, skier] : m_Registries.m_Skiers) {
        if (SelectedSkier == skier)
            SelectedSkier = nullptr;
        if (DialogSkier == skier)
            DialogSkier = nullptr;
        // The resort goes as a whole: no departure news and no links to release in elements already gone.
        DeleteGuestQuietly(skier);
    }
    m_Registries.m_Skiers.Clear();
    m_Registries.m_Entrance = nullptr;
    m_Registries.m_HeldElement = nullptr;
}

// Ends the level but leaves the layer object alive. Elements go first, then the terrain, then what
// FreeTerrain keeps on purpose: the heights, the foliage map and the selection. The world is told
// last, when the layer is already empty.
void CSkiLogicLayer::EndLevel()
{
    m_LevelEnded = true;
    DeleteAllElements();
    FreeTerrain();
    m_Terrain.m_Heights.clear();
    // Clearing a vector keeps its capacity. The largest grid, 256 x 256 doubles, takes 512 KiB,
    // which this asks the library to give back.
    m_Terrain.m_Heights.shrink_to_fit();
    m_FoliageMap.Reset();
    DeleteDayLights();
    ResetOverheadCamera();
    m_Terrain.m_SelQuads.clear();
    m_Play.m_View.m_SelectionState = 0;
    if (m_Stats)
        m_Stats->m_News.clear();
    m_AvalancheManager->Clear();
    m_SpriteMeshes.reset();
    // The table holds plain pointers to meshes registered with the sprite mesh registry, so it is
    // emptied together with the registry. LoadTreeMeshes fills it again at the next level start.
    m_TreeMeshes.fill(nullptr);
    m_LevelStarted = false;
    if (m_World)
        m_World->MarkAllLayersDeleted();
}

// --- Terrain grid --------------------------------------------------------------------------------------------

bool CSkiLogicLayer::SetHeightGrid(int32_t vertexColumns, int32_t vertexRows, const std::vector<double>& heights)
{
    // Below two vertices a side there is no cell; above 256 the overhead view's cell picking runs out of ids.
    if (vertexColumns < MIN_GRID_VERTICES || vertexRows < MIN_GRID_VERTICES || vertexColumns > MAX_GRID_VERTICES ||
        vertexRows > MAX_GRID_VERTICES ||
        heights.size() != static_cast<size_t>(vertexColumns) * static_cast<size_t>(vertexRows)) {
        // The checks come before any change, so a refused grid leaves the present terrain and
        // heights as they were.
        DebugPrintf("CSkiLogicLayer::SetHeightGrid: refused a %d x %d height grid\n", vertexColumns, vertexRows);
        return false;
    }
    // The old cells and vertices go before the new sizes are stored, so arrays of one size are
    // never indexed with the counts of another. Afterwards there are heights but no cells: the
    // column and row counts stay 0 until BuildTerrain.
    FreeTerrain();
    m_Terrain.m_VertexColumns = vertexColumns;
    m_Terrain.m_VertexRows = vertexRows;
    m_Terrain.m_Heights = heights;
    return true;
}

// Drops the quad tree, cells and vertices but keeps m_Heights and the vertex counts, so
// BuildTerrain can run again from the same grid. It may be called repeatedly or with no terrain at
// all.
void CSkiLogicLayer::FreeTerrain()
{
    // The root owns the internal nodes; the leaves are the cell array's.
    if (m_Terrain.m_QuadRoot && !m_Terrain.m_QuadRoot->IsLeaf())
        delete m_Terrain.m_QuadRoot;
    // The tree is dealt with before the cell array is cleared: a root that is a leaf is itself one
    // of the cells, and the IsLeaf test above must still be able to read it.
    m_Terrain.m_QuadRoot = nullptr;
    if (m_AvalancheManager)
        m_AvalancheManager->Clear();
    m_Terrain.m_Cells.clear();
    m_Terrain.m_Vertices.clear();
    m_Terrain.m_Columns = m_Terrain.m_Rows = 0;
}

// Builds vertices and cells from the heights SetHeightGrid stored. The steps depend on each other:
// vertex positions, then cells, then normals from the cells, then tree cover and light. The quad
// tree is only dropped here, so BuildQuadTree has to follow; until then TerrainBox returns an
// empty box.
void CSkiLogicLayer::BuildTerrain(bool plantFromMap)
{
    if (m_Terrain.m_QuadRoot && !m_Terrain.m_QuadRoot->IsLeaf())
        delete m_Terrain.m_QuadRoot;
    m_Terrain.m_QuadRoot = nullptr;
    m_Terrain.m_Cells.clear();
    // Cells lie between vertices, so there is one fewer on each side: 129 x 129 vertices give 128
    // x 128, or 16384, cells.
    m_Terrain.m_Columns = m_Terrain.m_VertexColumns - 1;
    m_Terrain.m_Rows = m_Terrain.m_VertexRows - 1;
    m_Terrain.m_Vertices.assign(static_cast<size_t>(m_Terrain.m_VertexColumns) * m_Terrain.m_VertexRows,
                                CTerrainVertex());
    m_Terrain.m_Cells = std::vector<CQuadBucket>(static_cast<size_t>(m_Terrain.m_Columns) * m_Terrain.m_Rows);
    // Low ground is found while the vertices are placed, but the cells are initialised only after
    // that. The findings wait here and become CF_LOW_GROUND flags once the cells are set up.
    std::vector<bool> lowGround(m_Terrain.m_Cells.size(), false);
    for (int32_t r = 0; r < m_Terrain.m_VertexRows; ++r) {
        for (int32_t c = 0; c < m_Terrain.m_VertexColumns; ++c) {
            const float z = static_cast<float>(Height(c, r) + GRID_ORIGIN);
            GetVertex(c, r).Init(TVector3(static_cast<float>(c) * m_SavedValues.m_CellSize + GRID_ORIGIN,
                                          static_cast<float>(r) * m_SavedValues.m_CellSize + GRID_ORIGIN, z),
                                 c, r);
            // GRID_ORIGIN is contained in z, so the test is on the height itself: 9.5 marks the
            // cell and 10 does not. One low vertex is enough to mark the cell that CellIndexAt
            // names for it.
            if (z < GRID_ORIGIN + 10.0f)
                lowGround[static_cast<size_t>(CellIndexAt(c, r))] = true;
        }
    }
    for (int32_t r = 0; r < m_Terrain.m_Rows; ++r)
        for (int32_t c = 0; c < m_Terrain.m_Columns; ++c)
            m_Terrain.m_Cells[static_cast<size_t>(r * m_Terrain.m_Columns + c)].Init(this, c, r, plantFromMap);
    // Room for a few elements in every cell now: guests keep stepping into cells nobody has stood in, and the
    // tick should not allocate for each first visit.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        cell.m_Elements.reserve(CELL_ELEMENTS_ROOM);
    // Every cell may get litter or yellow snow: room in the list of such cells for all of them.
    GetSpecialCells().reserve(GetSpecialCells().size() + m_Terrain.m_Cells.size());
    for (size_t i = 0; i < m_Terrain.m_Cells.size(); ++i)
        if (lowGround[i])
            m_Terrain.m_Cells[i].SetFlags(CF_LOW_GROUND);
    // This needs every cell initialised, because a vertex computes its normal from the cell array,
    // using the neighbours FindAdjacentCells has just recorded.
    for (CTerrainVertex& vertex : m_Terrain.m_Vertices) {
        vertex.FindAdjacentCells(m_Terrain.m_Rows, m_Terrain.m_Columns);
        vertex.ComputeNormal(m_Terrain.m_Cells.data());
    }
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        RefreshTreeCover(cell);
    // Last, because the relight takes the normals as they are unless they are marked dirty.
    RelightTerrain();
}

void CSkiLogicLayer::BuildQuadTree()
{
    if (m_Terrain.m_QuadRoot && !m_Terrain.m_QuadRoot->IsLeaf())
        delete m_Terrain.m_QuadRoot;
    // The tree is built over the cell array in place and its leaves are those cells, so m_Cells
    // must not be resized or reallocated while the tree exists.
    m_Terrain.m_QuadRoot = BuildQuadHierarchy(m_Terrain.m_Cells.data(), m_Terrain.m_Columns, m_Terrain.m_Rows);
}

// Ambient light plus the sun scaled by the cosine between the normal and the direction towards the
// sun; slopes turned away get ambient only. By day with the default sun, flat ground faces it at
// 0.88, giving 0.3 + 0.7 * 0.88 = 0.916 per channel. The position has no influence and the sum is
// not clamped. The whole-terrain relight computes the same formula separately, so change both
// together.
TVector3 CSkiLogicLayer::LightAt(const TVector3& normal, const TVector3& position)
{
    TVector3 colour = m_AmbientColour;
    if (m_HasSunLight) {
        const float facing = -normal.Dot(m_SunDirection);
        if (facing > 0.0f)
            colour += m_SunColour * facing;
    }
    return colour;
}

// The two twilight limits mirror each other: dusk at tick 160 and dawn at tick 80 both have a
// DaylightFactor of about one third. It is dark from that point of dusk until that point of dawn.
bool CResortModel::IsDark() const
{
    return m_SavedValues.m_DayPhase == DAY_PHASE_NIGHT ||
           (m_SavedValues.m_DayPhase == DAY_PHASE_DUSK && m_SavedValues.m_PhaseTime >= 160) ||
           (m_SavedValues.m_DayPhase == DAY_PHASE_DAWN && m_SavedValues.m_PhaseTime < 80);
}

// Falls or rises linearly by 1/240 per tick, so tick 60 of dusk gives 0.75 and tick 60 of dawn
// 0.25. The factor is not clamped and relies on a twilight phase lasting no longer than 240 ticks.
float CResortModel::DaylightFactor() const
{
    switch (m_SavedValues.m_DayPhase) {
    case DAY_PHASE_NIGHT: return 0.0f;
    case DAY_PHASE_DUSK: return 1.0f - static_cast<float>(m_SavedValues.m_PhaseTime) * 0.00416667f;
    case DAY_PHASE_DAWN: return static_cast<float>(m_SavedValues.m_PhaseTime) * 0.00416667f;
    default: return 1.0f;
    }
}

double CSkiLogicLayer::FarCornerHeight() const
{
    if (m_Terrain.m_Heights.empty())
        return 0.0;
    // The corner (rows, rows) of the square grid, clamped so a non-square test grid stays inside.
    const int32_t c = std::min(m_Terrain.m_Rows, m_Terrain.m_VertexColumns - 1);
    // On a grid of 129 x 129 vertices this picks (128, 128); with 65 columns and 129 rows the
    // column is held at 64. Before BuildTerrain the row count is 0, so the height at (0, 0) is
    // returned.
    const int32_t r = std::min(m_Terrain.m_Rows, m_Terrain.m_VertexRows - 1);
    return Height(c, r);
}

float CSkiLogicLayer::SnowDepth() const { return m_Stats ? m_Stats->m_SnowDepth : 30.0f; }

TBox CSkiLogicLayer::TerrainBox() const { return m_Terrain.m_QuadRoot ? m_Terrain.m_QuadRoot->m_Box : TBox(); }

// --- Registries --------------------------------------------------------------------------------------------

bool CResortModel::AddSkier(CSkier* skier)
{
    return skier && m_Registries.m_Skiers.Insert(skier, AsElement(skier)->GetElementId());
}

bool CResortModel::AddStaff(CStaffMember* staff)
{
    return staff && m_Registries.m_Staff.Insert(staff, AsElement(staff)->GetElementId());
}

bool CResortModel::AddElement(CCorvaneElement* element) { return m_Registries.m_PlacedElements.Insert(element); }
bool CResortModel::AddEquipment(CCorvaneElement* equipment) { return m_Registries.m_Equipment.Insert(equipment); }
CSkier* CResortModel::FindSkier(int32_t id) const { return m_Registries.m_Skiers.Find(id); }
CStaffMember* CResortModel::FindStaff(int32_t id) const { return m_Registries.m_Staff.Find(id); }
CCorvaneElement* CResortModel::FindElement(int32_t id) const { return m_Registries.m_PlacedElements.Find(id); }
CCorvaneElement* CResortModel::FindEquipment(int32_t id) const { return m_Registries.m_Equipment.Find(id); }

// Searches the registries in a fixed order and returns the first match: placed elements, guests,
// staff, equipment, then the held piece, which is compared directly.
CCorvaneElement* CResortModel::FindAny(int32_t id) const
{
    if (CCorvaneElement* e = FindElement(id))
        return e;
    if (CSkier* s = FindSkier(id))
        return AsElement(s);
    if (CStaffMember* s = FindStaff(id))
        return AsElement(s);
    if (CCorvaneElement* e = FindEquipment(id))
        return e;
    // A held lift piece has no id: id 0 names nothing.
    if (id != 0 && m_Registries.m_HeldElement && m_Registries.m_HeldElement->GetElementId() == id)
        return m_Registries.m_HeldElement;
    return nullptr;
}

CSkier* CResortModel::FindAnySkier(int32_t id) const { return AsGuest(FindAny(id)); }

// "Lift" finds "Lift 2", but "Lift 2" does not find "Lift". An empty text matches the first
// element walked. Placed elements come before equipment, and guests and staff are not searched.
CCorvaneElement* CResortModel::FindByName(const std::string& text) const
{
    // Prefix match, case-sensitive. Facilities answer with their definition's name once they exist; until then
    // every element answers with its own.
    auto matches = [&](const CCorvaneElement* e) { return e->m_Name.compare(0, text.size(), text) == 0; };
    for (const auto& [id, element] : m_Registries.m_PlacedElements)
        if (matches(element))
            return element;
    for (const auto& [id, element] : m_Registries.m_Equipment)
        if (matches(element))
            return element;
    return nullptr;
}

void CResortModel::ReleaseReferencesTo(CCorvaneElement* element)
{
    if (element)
        ReleaseResidentReferencesTo(*this, element);
}

// Takes the element out of everything that points to it and deletes it last. The order matters:
// the cells, the guest's lift lines and the registries all still work with the living object.
void CResortModel::DeleteElement(CCorvaneElement* element)
{
    if (!element)
        return;
    // Read while the element exists, since every registry below is asked by this id together with
    // the pointer.
    const int32_t id = element->GetElementId();
    if (element->m_Cell)
        element->m_Cell->RemoveElement(element);
    RemoveElementFromCells(element);
    // No pointer to a deleted element may survive it.
    if (AsElement(SelectedSkier) == element)
        SelectedSkier = nullptr;
    if (AsElement(DialogSkier) == element)
        DialogSkier = nullptr;
    if (m_Registries.m_HeldElement == element)
        m_Registries.m_HeldElement = nullptr;
    if (m_Registries.m_Entrance == element)
        m_Registries.m_Entrance = nullptr;
    // A guest leaves every lift line and chair it is on.
    if (element->GetClassId() == CLASS_ID_SKIER)
        GuestLeavesFacilities(*this, element);
    // The code does not work out which registry holds the element; it asks all of them.
    m_Registries.m_PlacedElements.Erase(id, element);
    EraseResident(m_Registries, id, element);
    m_Registries.m_Equipment.Erase(id, element);
    delete element;
}

// --- Loops over all elements ----------------------------------------------------------------------------------

void CResortModel::EndFrameAll(bool zoomChanged)
{
    // This walks the live registry, unlike the tick, which goes over a snapshot so that elements
    // may be added or removed on the way.
    for (auto& [id, e] : m_Registries.m_PlacedElements)
        e->EndFrame(zoomChanged);
    EndFrameResidents(m_Registries, zoomChanged);
    for (auto& [id, e] : m_Registries.m_Equipment)
        e->EndFrame(zoomChanged);
}

void CResortModel::HideAllDialogs()
{
    m_Play.m_DialogsHidden = true;
    for (auto& [id, e] : m_Registries.m_Skiers)
        AsElement(e)->HideInfoDialog();
    for (auto& [id, e] : m_Registries.m_Staff)
        AsElement(e)->HideInfoDialog();
    for (auto& [id, e] : m_Registries.m_PlacedElements)
        e->HideInfoDialog();
    for (auto& [id, e] : m_Registries.m_Equipment)
        e->HideInfoDialog();
    // The entrance is kept in a pointer of its own and has to be handled apart from the registry
    // loops, here and in the two methods below.
    if (m_Registries.m_Entrance)
        m_Registries.m_Entrance->HideInfoDialog();
}

void CResortModel::ShowAllDialogs()
{
    m_Play.m_DialogsHidden = false;
    // The minimap window and the heads-up display are shown here once the interface has them.
    for (auto& [id, e] : m_Registries.m_Skiers)
        AsElement(e)->ShowInfoDialog();
    for (auto& [id, e] : m_Registries.m_Staff)
        AsElement(e)->ShowInfoDialog();
    for (auto& [id, e] : m_Registries.m_PlacedElements)
        e->ShowInfoDialog();
    for (auto& [id, e] : m_Registries.m_Equipment)
        e->ShowInfoDialog();
    if (m_Registries.m_Entrance)
        m_Registries.m_Entrance->ShowInfoDialog();
}

// Closing leaves m_DialogsHidden unchanged; only HideAllDialogs and ShowAllDialogs switch it here.
void CResortModel::CloseAllDialogs()
{
    for (auto& [id, e] : m_Registries.m_Skiers)
        AsElement(e)->CloseInfoDialog();
    for (auto& [id, e] : m_Registries.m_Staff)
        AsElement(e)->CloseInfoDialog();
    for (auto& [id, e] : m_Registries.m_PlacedElements)
        e->CloseInfoDialog();
    for (auto& [id, e] : m_Registries.m_Equipment)
        e->CloseInfoDialog();
    if (m_Registries.m_Entrance)
        m_Registries.m_Entrance->CloseInfoDialog();
}

bool CResortModel::AreDialogsHidden() const
{
    // In terrain mode the hidden flag counts only while cells are selected: with an empty
    // selection the answer is false even if the flag is set.
    if (m_Play.m_Mode == MODE_TERRAIN && m_Terrain.m_SelQuads.empty())
        return false;
    return m_Play.m_DialogsHidden;
}

// --- Selection and modes -----------------------------------------------------------------------------------

int32_t CResortModel::NextDrawnFrame() const
{
    // Cells compare their highlight with the number of the frame being drawn, which the world counts, not the
    // ticks: several ticks (or none) may run between two frames.
    return (m_World ? m_World->m_FrameCounter : m_FrameCounter) + 1;
}

// A cell is blocked as soon as it has any bit of the mask. Returns the number of free cells;
// selected indices that give no cell are skipped and not counted.
int32_t CResortModel::HighlightFreeCells(uint32_t mask, int32_t freeColour, int32_t blockedColour)
{
    const int32_t stamp = NextDrawnFrame();
    int32_t free = 0;
    for (int32_t index : m_Terrain.m_SelQuads) {
        CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        // The stamp names one frame, so the highlight lasts for that frame only and a preview has
        // to be repeated to stay visible.
        cell->m_HighlightStamp = stamp;
        if (cell->m_Flags & mask) {
            cell->m_HighlightColour = blockedColour;
        } else {
            cell->m_HighlightColour = freeColour;
            ++free;
        }
    }
    return free;
}

// Here a cell must have all bits of the mask, unlike in HighlightFreeCells. With mask 3 and cell
// flags 1, this method does not count the cell as flagged, while the other one treats it as
// blocked.
int32_t CResortModel::HighlightFlaggedCells(uint32_t mask, int32_t otherColour, int32_t flaggedColour)
{
    const int32_t stamp = NextDrawnFrame();
    int32_t flagged = 0;
    for (int32_t index : m_Terrain.m_SelQuads) {
        CQuadBucket* cell = GetCell(index);
        if (!cell)
            continue;
        cell->m_HighlightStamp = stamp;
        if ((cell->m_Flags & mask) == mask) {
            cell->m_HighlightColour = flaggedColour;
            ++flagged;
        } else {
            cell->m_HighlightColour = otherColour;
        }
    }
    return flagged;
}

// Returns the mode in force before the call. Pause is a switch and not a mode: it flips the
// world's pause and leaves m_Mode alone, so a second call resumes the game in the same tool.
// Leaving terrain mode shows the dialogs again, and a pause request made there does so too.
int32_t CResortModel::SetMode(int32_t mode)
{
    const int32_t old = m_Play.m_Mode;
    if (old == MODE_TERRAIN && mode != MODE_TERRAIN)
        ShowAllDialogs();
    if (mode == MODE_PAUSE) {
        // The pause picture is an interface layer; it closes itself once the game runs again.
        if (m_World) {
            m_World->m_Paused = !m_World->m_Paused;
            if (m_World->m_Paused)
                OpenPauseOverlay();
        }
        return old;
    }
    // Choosing the current mode again returns before the slope state is touched, so a measurement
    // in progress is not restarted.
    if (mode == old)
        return old;
    m_Play.m_Mode = mode;
    // The measurement lives only while the survey is the chosen tool: another tool ends it and its read-out.
    m_Play.m_SlopeState = mode == MODE_SLOPE ? 1 : 0;
    return old;
}

// The selection is dropped even when the same tool is chosen again, so a tool never starts on
// cells picked for the previous one.
int32_t CResortModel::SetTerrainTool(int32_t tool)
{
    const int32_t old = m_Play.m_TerrainTool;
    m_Terrain.m_SelQuads.clear();
    m_Play.m_View.m_SelectionState = 0;
    m_Play.m_TerrainTool = tool;
    return old;
}

int32_t CResortModel::SetFluffKind(int32_t kind) { return std::exchange(m_Play.m_FluffKind, kind); }
int32_t CResortModel::SetFluffIndex(int32_t index) { return std::exchange(m_Play.m_FluffIndex, index); }

// Takes heights of the present grid size only and silently ignores others. Just the grid changes;
// vertices and cells keep their old shape until the heights are applied or the terrain is rebuilt.
void CResortModel::SetHeights(const std::vector<double>& heights)
{
    if (heights.size() == m_Terrain.m_Heights.size())
        m_Terrain.m_Heights = heights;
}

void CResortModel::SetSpriteMeshRegistry(std::unique_ptr<CSpriteMeshRegistry> registry)
{
    m_SpriteMeshes = std::move(registry);
}

void CResortModel::ClearSelection()
{
    m_Terrain.m_SelQuads.clear();
    m_Play.m_View.m_SelectionState = 0;
}

void CResortModel::UpdateHeldElement(int32_t frame)
{
    if (m_Registries.m_HeldElement) {
        // The position is cut to whole world units: column 3 with a cell size of 2.5 gives 7, not
        // 7.5.
        m_Registries.m_HeldElement->PlaceAt(
            this, static_cast<float>(static_cast<int32_t>(m_Play.m_HoverColumn * m_SavedValues.m_CellSize)),
            static_cast<float>(static_cast<int32_t>(m_Play.m_HoverRow * m_SavedValues.m_CellSize)));
        m_Registries.m_HeldElement->UpdatePlacement(this);
    }
    if (m_World && !m_World->m_MouseOverUI && m_World->m_LeftClick) {
        if (m_Registries.m_HeldElement) {
            // When Commit returns false the piece stays in hand and follows the pointer, so the
            // player can try another place. A left click clears the selection only when nothing is
            // held.
            if (m_Registries.m_HeldElement->Commit(this))
                m_Registries.m_HeldElement = nullptr;
        } else if (m_Play.m_View.m_SelectionState > 0) {
            ClearSelection();
        }
    }
}

void CResortModel::UpdateHoverSelection()
{
    if (!m_World || m_World->m_MouseOverUI || m_World->IsPerspectiveView() || !HasTerrain())
        return;
    CCorvaneElement* hovered = FindElementAtCell(m_Play.m_HoverColumn, m_Play.m_HoverRow);
    if (hovered) {
        // A hidden guest can still be found at the cell; the help text is then emptied so that its
        // name does not show.
        const bool hiddenGuest = hovered->GetClassId() == CLASS_ID_SKIER && IsGuestHidden(*hovered);
        m_World->SetHelpText(hiddenGuest ? std::string() : hovered->GetName());
    }
    if (m_World->m_RightClick && !m_Registries.m_HeldElement) {
        m_Registries.m_HeldElement = hovered;
        if (!hovered) {
            // A right click on empty ground drops the guest selection.
            SelectedSkier = nullptr;
            DialogSkier = nullptr;
        } else {
            hovered->OpenInfoDialog();
            ShowAllDialogs();
            SetMode(MODE_DEFAULT);
        }
    }
}

// --- Lights and day phases -----------------------------------------------------------------------------------

namespace {

// Blends in whole steps of 0 to 255 and truncates. Halfway from the day sun (0.7, or 178) to the
// night sun (64) a channel becomes 178 - 57 = 121, returned as 121 / 255. The clamp keeps it in
// range should f leave 0..1.
TVector3 BlendColour(const TVector3& from, const TVector3& to, float f)
{
    auto channel = [f](float a, float b) {
        const int32_t fa = static_cast<int32_t>(a * 255.0f);
        const int32_t fb = static_cast<int32_t>(b * 255.0f);
        const int32_t v = std::clamp(fa + static_cast<int32_t>(static_cast<float>(fb - fa) * f), 0, 255);
        return static_cast<float>(v) / 255.0f;
    };
    return {channel(from.x, to.x), channel(from.y, to.y), channel(from.z, to.z)};
}

void RedrawMinimap(CSkiLogicLayer& layer)
{
    // The interface supplies this callback; without one there is no map to redraw and the call
    // does nothing.
    if (CResortModel::LevelScreens().redrawMinimap)
        CResortModel::LevelScreens().redrawMinimap(layer);
}
} // namespace

// Sets the sun and ambient colours for the current phase and passes them to the light objects. The
// terrain keeps its old light until RelightTerrain is called, which must therefore come second.
void CSkiLogicLayer::UpdateSkyLight()
{
    // Only dusk and dawn use this fraction; in the day and night phases it may exceed 1 and is
    // ignored.
    const float f = static_cast<float>(m_SavedValues.m_PhaseTime) / static_cast<float>(TWILIGHT_TICKS);
    switch (m_SavedValues.m_DayPhase) {
    case DAY_PHASE_NIGHT:
        m_SunColour = m_NightSun;
        m_AmbientColour = m_NightAmbient;
        break;
    case DAY_PHASE_DUSK:
        m_SunColour = BlendColour(m_DaySun, m_NightSun, f);
        m_AmbientColour = BlendColour(m_DayAmbient, m_NightAmbient, f);
        break;
    case DAY_PHASE_DAWN:
        m_SunColour = BlendColour(m_NightSun, m_DaySun, f);
        m_AmbientColour = BlendColour(m_NightAmbient, m_DayAmbient, f);
        break;
    default:
        m_SunColour = m_DaySun;
        m_AmbientColour = m_DayAmbient;
        break;
    }
    SyncLightObjects();
}

void CSkiLogicLayer::FinishLoad()
{
    UpdateSkyLight();
    RelightTerrain();
}

void CSkiLogicLayer::RelightTerrain()
{
    // Cached views show the ground in its old light and have to be drawn anew.
    if (m_World)
        m_World->InvalidateViewCache();
    RelightAllCells(false);
    // Level normals towards +y, +x, -y and -x, the order GetPackedColours promises. The default
    // day sun shines towards +y, so the +y side gets ambient only, 0xFF4C4C4C, while the -y side
    // reaches 107 per channel, 0xFF6B6B6B.
    static const TVector3 PROBES[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const TVector3 sum = LightAt(PROBES[i], TVector3());
        auto channel = [](float c) {
            return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(255.0f * c), 0, 255));
        };
        m_PackedColours[i] = 0xFF000000u | channel(sum.x) << 16 | channel(sum.y) << 8 | channel(sum.z);
    }
}

// Advances the day by one tick, in the order day, dusk, night, dawn. Colours are cheap and are
// refreshed every tick by day and night; relighting the whole terrain is not, so twilight does it
// only every 15 ticks.
void CSkiLogicLayer::UpdateDayPhase()
{
    switch (m_SavedValues.m_DayPhase) {
    case DAY_PHASE_DAY:
        UpdateSkyLight();
        if (m_SavedValues.m_PhaseTime >= DAY_TICKS) {
            m_SavedValues.m_DayPhase = DAY_PHASE_DUSK;
            m_SavedValues.m_PhaseTime = 0;
            DebugPrintf("Entering DUSK.\n");
        }
        // Also runs on the tick that enters dusk, so dusk starts at 1 and its first shade step
        // comes at tick 15, not at once. Dawn is entered in the same way.
        ++m_SavedValues.m_PhaseTime;
        break;
    case DAY_PHASE_DUSK:
        if (m_SavedValues.m_PhaseTime >= TWILIGHT_TICKS) {
            m_SavedValues.m_DayPhase = DAY_PHASE_NIGHT;
            m_SavedValues.m_PhaseTime = 0;
            // Set outright and not counted up, so the night's shade does not depend on how many
            // steps dusk made. Day resets the step to 0 for the same reason.
            m_SavedValues.m_ShadeStep = NIGHT_SHADE_STEP;
            DebugPrintf("Entering NIGHT\n");
            UpdateSkyLight();
            RelightTerrain();
            RedrawMinimap(*this);
            break;
        }
        if (m_SavedValues.m_PhaseTime % 15 == 0) {
            ++m_SavedValues.m_ShadeStep;
            UpdateSkyLight();
            RelightTerrain();
        }
        ++m_SavedValues.m_PhaseTime;
        break;
    case DAY_PHASE_NIGHT:
        UpdateSkyLight();
        if (m_SavedValues.m_PhaseTime >= NIGHT_TICKS) {
            m_SavedValues.m_DayPhase = DAY_PHASE_DAWN;
            m_SavedValues.m_PhaseTime = 0;
            DebugPrintf("Entering DAWN.\n");
        }
        ++m_SavedValues.m_PhaseTime;
        break;
    default:
        if (m_SavedValues.m_PhaseTime >= TWILIGHT_TICKS) {
            m_SavedValues.m_DayPhase = DAY_PHASE_DAY;
            m_SavedValues.m_PhaseTime = 0;
            m_SavedValues.m_ShadeStep = 0;
            DebugPrintf("Entering DAY\n");
            UpdateSkyLight();
            // The map's colours are the cells' light: a picture redrawn at night (after an edit) would keep it.
            RedrawMinimap(*this);
            break;
        }
        if (m_SavedValues.m_PhaseTime % 15 == 0) {
            // Dawn takes back one shade step every 15 ticks, the reverse of dusk.
            --m_SavedValues.m_ShadeStep;
            UpdateSkyLight();
            RelightTerrain();
        }
        ++m_SavedValues.m_PhaseTime;
        break;
    }
}

// Recomputes the placement marks from scratch: the border ring, the entrance, then every element
// still standing. Flags outside CF_PLACEMENT_MARKS are carried over unchanged.
void CResortModel::RebuildCellMarks()
{
    for (CQuadBucket& cell : m_Terrain.m_Cells) {
        uint32_t flags = cell.m_Flags & ~CF_PLACEMENT_MARKS;
        if (cell.m_Column == 0 || cell.m_Row == 0 || cell.m_Column == m_Terrain.m_Columns - 1 ||
            cell.m_Row == m_Terrain.m_Rows - 1)
            flags |= CF_RESTRICTED | CF_OCCUPIED;
        if (m_Registries.m_Entrance) {
            // The occupied square is one cell wider than the built one. With a width of 4, columns
            // and rows 0 to 4 (25 cells) are occupied and 0 to 3 (16 cells) are built on.
            const int32_t e = m_Registries.m_EntranceWidth;
            if (cell.m_Column <= e && cell.m_Row <= e)
                flags |= CF_OCCUPIED;
            if (cell.m_Column < e && cell.m_Row < e)
                flags |= CF_BUILT;
        }
        cell.AssignFlags(flags);
    }
    // Elements mark their cells after the loop above has finished, since it would wipe their
    // marks. Removed ones are skipped, which frees their ground.
    for (auto& [id, element] : m_Registries.m_PlacedElements)
        if (!element->IsRemoved())
            element->MarkCells();
}

void CSkiLogicLayer::ProjectVertices(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow)
{
    if (m_Terrain.m_Vertices.empty())
        return;
    // The range is widened by three vertices on each side and clamped to the grid: columns 0 to 10
    // of a large grid become 0 to 13.
    const int32_t c0 = std::max(0, firstColumn - 3);
    const int32_t r0 = std::max(0, firstRow - 3);
    const int32_t c1 = std::min(m_Terrain.m_VertexColumns - 1, lastColumn + 3);
    const int32_t r1 = std::min(m_Terrain.m_VertexRows - 1, lastRow + 3);
    // Each row is projected in one call, which relies on the vertices of a row lying next to each
    // other in memory.
    for (int32_t r = r0; r <= r1; ++r)
        CTerrainVertex::ProjectRow(&GetVertex(c0, r), c1 - c0 + 1, m_Play.m_ViewMatrix, m_Play.m_Projection);
    SetScreenOrigin();
}

// Needs at least one vertex; ProjectVertices returns early when there is none. The screen position
// is truncated to whole pixels, while the depth is kept as projected.
void CSkiLogicLayer::SetScreenOrigin()
{
    const CTerrainVertex& origin = m_Terrain.m_Vertices[0];
    m_Play.m_View.m_ScreenOriginX = static_cast<int32_t>(origin.m_ScreenX);
    m_Play.m_View.m_ScreenOriginY = static_cast<int32_t>(origin.m_ScreenY);
    m_Play.m_ScreenOriginDepth = origin.m_ScreenDepth;
}
