// The resort model: the part of a level the elements see (terrain grid, element registries, saved values, resort
// stats) and the operations they call on it. Guests, staff, facilities and the screens that only read or edit the
// resort take this; the logic layer (world/SkiLogicLayer.h) adds the tick, the files, the tools and the lights.
#pragma once

#include "core/Vector3.h"
#include "core/WorldGrid.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"
#include "world/LayerRegistries.h"
#include "world/LayerSavedValues.h"
#include "world/LayerTerrain.h"
#include "world/LevelEvents.h"
#include "world/PlayInteraction.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CAvalancheManager;
class CCorvaneElement;
class CLift;
class CLight;
class CResortStats;
class CSkier;
class CSkiLogicLayer;
class CSkiWorld;
class CSpriteMeshRegistry;
class CStaffMember;
class CTerrainEquipment;
class GenericIntersection;
struct TRatingInput;

constexpr int32_t MAX_GRID_VERTICES = 256;
constexpr int32_t MIN_GRID_VERTICES = 2;
// Saved references name the resort entrance by this id: a new game creates the entrance first.
constexpr int32_t ENTRANCE_ELEMENT_ID = 1;
constexpr int32_t SASQUATCH_ODDS = 18000;
constexpr int32_t MAX_COLLISION_CELL_ELEMENTS = 8;
constexpr float COLLISION_DISTANCE_SQUARED = 3.24f;
constexpr float COLLISION_PUSH = 1.8f;
constexpr float KNOCKDOWN_SPEED = 0.325926f;
constexpr float STEEP_NORMAL_Z = 0.85f;
constexpr int32_t DAY_TICKS = 5400;
constexpr int32_t TWILIGHT_TICKS = 240;
constexpr int32_t NIGHT_TICKS = 1800;
constexpr int32_t NIGHT_SHADE_STEP = 16;

// The two letter keys that, held together, lift the building prerequisites (a build setting).
#ifndef VALMORA_PREREQUISITE_KEYS
#define VALMORA_PREREQUISITE_KEYS 'B', 'G'
#endif
constexpr int PREREQUISITE_KEYS[2] = {VALMORA_PREREQUISITE_KEYS};

// The simulation tick counter shared by the play and edit layers.
int32_t GetSimulationTickCounter();
void SetSimulationTickCounter(int32_t ticks);
// The simulation's own clock: the tick counter at the tick length. Whatever the model would read a clock for (the
// humidity, random seeds, time stamps) it reads here, so a run depends on its ticks alone and never on wall time.
uint32_t GetSimulationClockMs();
// The tick of the last autosave, on the same counter (program-wide, so a new level waits for the same interval): a
// run that should repeat another carries it over with the tick counter.
int32_t GetLastAutosaveTick();
void SetLastAutosaveTick(int32_t tick);

// The label of the slope read-out for an angle in degrees (its magnitude against the guest thresholds).
const char* SlopeLabelFor(double degrees);

// A source of power for the coverage flood: the plant's cell and its utility coverage.
struct TPowerPlant
{
    CQuadBucket* cell = nullptr;
    int32_t budget = 0;
};

// The mesh file of a tree kind under data/scenery/Trees/ ("pineA.mesh", "planters/hedge_C.MESH"), null outside 1..30.
const char* TreeMeshFile(int32_t kind);

// Only the logic layer is a resort model: the model's fields are private and written by the model's and the
// layer's code in world/ alone. The few operations that need the layer's own state (the lights, the tools) are
// virtual here and final in the layer; every look-up the tick repeats (heights, cells, registries, stats) is a
// direct call.
class CResortModel
{
public:
    CResortModel(const CResortModel&) = delete;
    CResortModel& operator=(const CResortModel&) = delete;

    // Terrain: the height grid H[column][row] of vertexColumns x vertexRows, then the vertex and cell arrays.
    bool HasTerrain() const { return !m_Terrain.m_Cells.empty(); }
    double& Height(int32_t column, int32_t row)
    {
        return m_Terrain.m_Heights[static_cast<size_t>(column) * m_Terrain.m_VertexRows + row];
    }
    double Height(int32_t column, int32_t row) const
    {
        return m_Terrain.m_Heights[static_cast<size_t>(column) * m_Terrain.m_VertexRows + row];
    }
    CQuadBucketNode* GetQuadTreeRoot() const { return m_Terrain.m_QuadRoot; }
    // The nearest point where the query meets the terrain (its hit record), through the quad tree.
    bool IntersectTerrain(GenericIntersection& query) const
    {
        return m_Terrain.m_QuadRoot && m_Terrain.m_QuadRoot->IntersectRay(query);
    }
    int32_t GetVertexColumns() const { return m_Terrain.m_VertexColumns; }
    int32_t GetVertexRows() const { return m_Terrain.m_VertexRows; }
    CTerrainVertex& GetVertex(int32_t column, int32_t row)
    {
        return m_Terrain.m_Vertices[static_cast<size_t>(row) * m_Terrain.m_VertexColumns + column];
    }
    CTerrainVertex* GetVertexArray() { return m_Terrain.m_Vertices.data(); }
    CQuadBucket* GetCellArray() { return m_Terrain.m_Cells.data(); }
    int32_t GetColumns() const { return m_Terrain.m_Columns; }
    int32_t GetRows() const { return m_Terrain.m_Rows; }
    // Night, late dusk and early dawn.
    bool IsDark() const;
    float DaylightFactor() const;

    // Cell look-ups (GetCell checks its index: a stored index outside the grid gives none).
    CQuadBucket* GetCell(int32_t index);
    CQuadBucket* GetCellChecked(int32_t column, int32_t row);
    CQuadBucket* GetCellAt(int32_t column, int32_t row);
    int32_t CellIndexAt(int32_t column, int32_t row) const;
    int32_t ClampCellIndex(int32_t column, int32_t row) const { return CellIndexAt(column, row); }
    int32_t CellIndexAtPoint(float x, float y) const;
    CQuadBucket* GetCellAtPoint(float x, float y);
    void CellToWorld(float gx, float gy, float& wx, float& wy) const;
    void WorldToCell(float wx, float wy, float& gx, float& gy) const;
    float GetHeightAt(float x, float y, TVector3* normal, bool objectTest);
    bool GetNormalAtPoint(float x, float y, TVector3* normal, bool objectTest);
    void UpdateElementCell(CCorvaneElement* element);
    // The element's height set to the ground's under it, then UpdateElementCell: one cell look-up for both.
    void SettleOnGround(CCorvaneElement* element);
    // A guest, member of staff or piece of terrain equipment leaves its own cell; a large element every cell that
    // lists it.
    void RemoveElementFromCells(CCorvaneElement* element);
    CQuadBucket* FindTreeCellNear(CQuadBucket* cell);
    CCorvaneElement* FindElementAtCell(int32_t column, int32_t row);

    // Power: the plants come from the committed structures; the flood itself is FloodPower.
    void UpdatePowerCoverage();
    // Floods power from the plants; returns the main elements of the object cells each plant reached first.
    std::vector<CCorvaneElement*> FloodPower(const std::vector<TPowerPlant>& plants);
    // The working power plants among the resort's structures, and every structure set unpowered before the flood.
    void CollectPowerPlants(std::vector<TPowerPlant>& plants);
    void SetStructuresUnpowered();

    // Registries. The Add operations return false when the id is taken (the first element keeps it).
    bool AddSkier(CSkier* skier);
    bool AddStaff(CStaffMember* staff);
    bool AddElement(CCorvaneElement* element);
    bool AddEquipment(CCorvaneElement* equipment);
    CSkier* FindSkier(int32_t id) const;
    CStaffMember* FindStaff(int32_t id) const;
    CCorvaneElement* FindElement(int32_t id) const;
    CCorvaneElement* FindEquipment(int32_t id) const;
    CCorvaneElement* FindAny(int32_t id) const;
    CSkier* FindAnySkier(int32_t id) const;
    CCorvaneElement* FindByName(const std::string& text) const;
    void ReleaseReferencesTo(CCorvaneElement* element);
    // Gives every run marker and jump the lift whose exit point lies nearest (below it, within 1,000 units).
    void AssignNearestLifts();
    // How the jumps, half-pipes and race courses (class 8) take part: where their line takes the next arrival, and
    // the lift to store as feeding lift; without hooks they are left alone.
    struct TFeedingLiftHooks
    {
        bool (*joinPoint)(CCorvaneElement* element, TVector3& point) = nullptr;
        void (*setFeedingLift)(CCorvaneElement* element, CLift* lift) = nullptr;
    };
    static TFeedingLiftHooks& FeedingLiftHooks();
    // A light enters (and leaves) the light list of every cell within its range.
    void AddLightToCells(CLight* light);
    void RemoveLightFromCells(CLight* light);
    int32_t GetGuestCount() const { return static_cast<int32_t>(m_Registries.m_Skiers.size()); }
    int32_t GetStaffCount() const { return static_cast<int32_t>(m_Registries.m_Staff.size()); }
    // Deletes an element of any registry: off its cells, out of its registry, every pointer to it cleared.
    void DeleteElement(CCorvaneElement* element);
    // A saved reference back to an element: guests, then placed elements, then staff, then terrain machines;
    // an id none of them has is the entrance when it is ENTRANCE_ELEMENT_ID, else none (as is 0).
    CCorvaneElement* ID2Pointer(int32_t id) const;
    CCorvaneElement* GetEntrance() const { return m_Registries.m_Entrance; }
    // The entrance stands in the registries but is not owned through this: tests put a stand-in there.
    void SetEntrance(CCorvaneElement* entrance) { m_Registries.m_Entrance = entrance; }
    // Creates the resort entrance from entrance definition key, registers it as a placed element and names it
    // "Reduv Ori Rova". Until the structures exist, the entrance is a stand-in that holds the name and the id.
    CCorvaneElement* CreateEntrance(int32_t key);
    // The terrain machine of a kind (0 groomer, 1 snowmaker) with the fewest waiting cells, or none: the grooming
    // and snowmaking orders hand it the selected cells that need the work (world/SkiLogicLayerMachines.cpp).
    CTerrainEquipment* FindLeastBusyMachine(int32_t kind) const;
    // The orders hand cells to the terrain machine of their kind with the fewest waiting cells; without such a
    // machine no cell is handed over (the result is the number handed over).
    int32_t OrderGrooming();
    int32_t OrderSnowmaking();
    void GatherRatingInput(TRatingInput& input) const;
    // Book value of a facility that ticked alive (what the facility reports of itself).
    float GetBookValue(CCorvaneElement* element) const;
    // The creatures free play puts on the mountain (the guest library registers them).
    struct TCreatureSpawners
    {
        void (*spawnSasquatch)(CResortModel& model) = nullptr;
        void (*spawnRam)(CResortModel& model) = nullptr;
    };
    static TCreatureSpawners& CreatureSpawners();
    void SpawnSasquatch();
    void SpawnRam();
    // The tick's chance that the creature takes a guest off the mountain (at the level's odds).
    bool TrySasquatchEncounter(float dt);

    // Which screens the start-up of a level puts up (the heads-up display, the minimap, the navigation bar):
    // the interface registers them; a layer without them runs without its screens.
    struct TLevelScreens
    {
        void (*createHud)(CResortModel& model) = nullptr;
        void (*createMinimap)(CResortModel& model) = nullptr;
        void (*redrawMinimap)(CResortModel& model) = nullptr;
        // Ctrl+K: the world-parameter dialog (the interface refuses a second one).
        void (*openWorldParams)(CResortModel& model) = nullptr;
        // The follow view's fog choice for the element; false when none opened (the view is then entered at once).
        bool (*openFogChoice)(CSkiWorld& world, int32_t elementId) = nullptr;
    };
    static TLevelScreens& LevelScreens();
    // The popups the interface shows for the scenario record: a message (kind 0..3 picks its look), the small
    // status reminder, whether one is open and closing the open one. Without them nothing opens, so a step that
    // shows a message holds until something moves the step.
    struct TScenarioPopups
    {
        bool (*show)(int32_t kind, const char* text, TScenarioRecord* record) = nullptr;
        bool (*showStatus)(TScenarioRecord* record) = nullptr;
        bool (*isOpen)(const TScenarioRecord* record) = nullptr;
        void (*close)(TScenarioRecord* record) = nullptr;
    };
    static TScenarioPopups& ScenarioPopups();
    // The record itself, for the scenario popups: one keeps it while it is up and moves it a step on.
    TScenarioRecord* ScenarioForPopups() { return &m_SavedValues.m_Scenario; }
    bool IsScenarioPopupOpen() const;
    void CloseScenarioPopup();
    // A new scenario at a step, flags clear; or a record as a saved game gives it. Either closes an open popup.
    void SetScenario(int32_t number, int32_t step);
    void SetScenario(const TScenarioRecord& scenario);
    // The marketing structures raise the arrival rate; the structures report them once they exist.
    virtual int32_t CountMarketingStructures() const { return 0; }

    // Loops.
    void EndFrameAll(bool zoomChanged);
    void HideAllDialogs();
    void ShowAllDialogs();
    void CloseAllDialogs();
    bool AreDialogsHidden() const;

    // Slope tool: the measure starts at the hovered vertex, and the read-out (distance, angle, label) follows the
    // pointer as the help text.
    void BeginSlopeMeasure();
    void EndSlopeMeasure();
    void SlopeText();

    // Selection.
    int32_t HighlightFreeCells(uint32_t mask, int32_t freeColour, int32_t blockedColour);
    int32_t HighlightFlaggedCells(uint32_t mask, int32_t otherColour, int32_t flaggedColour);
    // The number of the frame the world draws next: what a highlight made now is stamped with.
    int32_t NextDrawnFrame() const;
    int32_t SetMode(int32_t mode);
    int32_t SetTerrainTool(int32_t tool);
    int32_t SetFluffKind(int32_t kind);
    int32_t SetFluffIndex(int32_t index);
    void ClearSelection();
    // The held element follows the hovered cell and a click commits it (or clears the selection); the hovered
    // element names itself, and a right click picks it up and opens its dialog.
    void UpdateHeldElement(int32_t frame);
    void UpdateHoverSelection();
    // How far the overhead view has scrolled since the vertices' screen positions were projected: a vertex is
    // seen at its screen position plus this.
    void OverheadScreenShift(double& x, double& y) const;
    // A quarter turn of the overhead view the interface asks for (the layer turns it on its next frame).
    void RequestViewRotation(bool left);
    // The selected cells by index; SelectCell adds one, SetSelection replaces them.
    const std::vector<int32_t>& GetSelection() const { return m_Terrain.m_SelQuads; }
    void SelectCell(int32_t index) { m_Terrain.m_SelQuads.push_back(index); }
    void SetSelection(std::vector<int32_t> cells) { m_Terrain.m_SelQuads = std::move(cells); }

    // Terrain operations on the selection.
    int32_t ClearTrees();
    void RebuildCellMarks();
    // The heights pushed to the vertices and cells (all of them, or the selection's), the terrain relit, the
    // section flattened: these carry the layer's lights and textures along.
    virtual int32_t ApplyHeights(bool all) = 0;
    virtual void RelightTerrain() = 0;
    virtual void FlattenSection(double delta, bool protect) = 0;

    CResortStats* GetStats() const { return m_Stats.get(); }
    // The events the level posts for the screens (the resort stats' cash signs among them).
    CLevelEvents& GetEvents() { return m_Events; }
    CAvalancheManager* GetAvalancheManager() const { return m_AvalancheManager.get(); }
    CSkiWorld* GetSkiWorld() const { return m_World; }
    // The registries, walked in id order.
    const CIdRegistry<CCorvaneElement>& GetPlacedElements() const { return m_Registries.m_PlacedElements; }
    const CIdRegistry<CSkier>& GetSkiers() const { return m_Registries.m_Skiers; }
    const CIdRegistry<CStaffMember>& GetStaff() const { return m_Registries.m_Staff; }
    const CIdRegistry<CCorvaneElement>& GetEquipment() const { return m_Registries.m_Equipment; }
    // The records as a whole, for the level files, the saved games and CLayerBackup.
    TLayerTerrain& Terrain() { return m_Terrain; }
    const TLayerTerrain& Terrain() const { return m_Terrain; }
    TLayerRegistries& Registries() { return m_Registries; }
    const TLayerRegistries& Registries() const { return m_Registries; }
    TLayerSavedValues& SavedValues() { return m_SavedValues; }
    const TLayerSavedValues& SavedValues() const { return m_SavedValues; }
    TLayerSavedView& SavedView() { return m_Play.SavedView(); }
    const TLayerSavedView& SavedView() const { return m_Play.SavedView(); }
    // The player's pointer, tools and view.
    CPlayInteraction& Play() { return m_Play; }
    const CPlayInteraction& Play() const { return m_Play; }

    // The terrain's arrays: heights H[column][row], vertices by row, cells by row.
    const std::vector<double>& Heights() const { return m_Terrain.m_Heights; }
    // The whole height grid put back as it was (of the grid's size; the vertices follow with ApplyHeights).
    void SetHeights(const std::vector<double>& heights);
    std::span<CTerrainVertex> Vertices() { return m_Terrain.m_Vertices; }
    const std::vector<CTerrainVertex>& Vertices() const { return m_Terrain.m_Vertices; }
    std::span<CQuadBucket> Cells() { return m_Terrain.m_Cells; }
    std::span<const CQuadBucket> Cells() const { return m_Terrain.m_Cells; }

    // The element in the player's hand; ReleaseHeld lets go of element if it is the one held.
    CCorvaneElement* GetHeldElement() const { return m_Registries.m_HeldElement; }
    void SetHeldElement(CCorvaneElement* element) { m_Registries.m_HeldElement = element; }
    void ReleaseHeld(const CCorvaneElement* element)
    {
        if (m_Registries.m_HeldElement == element)
            m_Registries.m_HeldElement = nullptr;
    }
    int32_t GetEntranceWidth() const { return m_Registries.m_EntranceWidth; }
    void SetEntranceWidth(int32_t width) { m_Registries.m_EntranceWidth = width; }

    // The saved values.
    float GetCellSize() const { return m_SavedValues.m_CellSize; }
    float GetInvCellSize() const { return m_SavedValues.m_InvCellSize; }
    float GetHeightScale() const { return m_SavedValues.m_HeightScale; }
    const TWorldParams& GetWorldParams() const { return m_SavedValues.m_WorldParams; }
    void SetWorldParams(const TWorldParams& params) { m_SavedValues.m_WorldParams = params; }
    void SetEditLock(uint8_t lock) { m_SavedValues.m_WorldParams.m_EditLock = lock; }
    void SetArrivalFactor(float factor) { m_SavedValues.m_WorldParams.m_ArrivalFactor = factor; }
    void SetPowerReach(int32_t reach) { m_SavedValues.m_WorldParams.m_PowerReach = reach; }
    void SetStartingMoney(int32_t money) { m_SavedValues.m_WorldParams.m_StartingMoney = money; }
    const TScenarioRecord& GetScenario() const { return m_SavedValues.m_Scenario; }
    int32_t GetDayPhase() const { return m_SavedValues.m_DayPhase; }
    int32_t GetPhaseTime() const { return m_SavedValues.m_PhaseTime; }
    // The day phase and the ticks spent in it (a load or a test puts the resort at a time of day).
    void SetDayPhase(int32_t phase, int32_t ticks)
    {
        m_SavedValues.m_DayPhase = phase;
        m_SavedValues.m_PhaseTime = ticks;
    }
    void SetDayPhase(int32_t phase) { m_SavedValues.m_DayPhase = phase; }
    int32_t GetShadeStep() const { return m_SavedValues.m_ShadeStep; }
    void SetShadeStep(int32_t step) { m_SavedValues.m_ShadeStep = step; }
    void SetHeightScale(float scale) { m_SavedValues.m_HeightScale = scale; }
    void SetSavedReserved(int32_t reserved) { m_SavedValues.m_SavedReserved = reserved; }
    int32_t GetEntranceKey() const { return m_SavedValues.m_EntranceKey; }
    int32_t GetEntrancePrice() const { return m_SavedValues.m_EntrancePrice; }
    // The admission price, given to the entrance too (clamped there to its definition's price range).
    void SetEntrancePrice(int32_t price);

    // Flags of the level.
    bool IsLevelEnded() const { return m_LevelEnded; }
    void SetLevelEnded(bool ended) { m_LevelEnded = ended; }
    bool GetRequireBuildings() const { return m_RequireBuildings; }
    void SetRequireBuildings(bool require) { m_RequireBuildings = require; }
    bool IsFreeEditing() const { return m_FreeEditing; }
    void SetFreeEditing(bool free) { m_FreeEditing = free; }
    void SetFocusElement(int32_t id) { m_Play.SetFocusElement(id); }
    int32_t GetFocusElement() const { return m_Play.GetFocusElement(); }
    int32_t GetSasquatchOdds() const { return m_SasquatchOdds; }
    void SetSasquatchOdds(int32_t odds) { m_SasquatchOdds = odds; }
    float GetPrecipitationAvalancheChance() const { return m_PrecipitationAvalancheChance; }
    void SetPrecipitationAvalancheChance(float chance) { m_PrecipitationAvalancheChance = chance; }
    int32_t GetTickCounter() const { return GetSimulationTickCounter(); }
    // The model's frame counter (one a tick), which the highlight stamps compare with while no world draws.
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    // The level's sprite-cached meshes (none until a level start makes the registry).
    CSpriteMeshRegistry* GetSpriteMeshRegistry() const { return m_SpriteMeshes.get(); }
    // The level's sprite mesh registry handed over (none drops it).
    void SetSpriteMeshRegistry(std::unique_ptr<CSpriteMeshRegistry> registry);
    // The sprite-cached mesh of a tree kind and its height (none and 0 outside 1..MAX_TREE_KIND or before the level
    // start loads them).
    CSpriteCachedMesh* TreeMesh(int32_t kind) const;
    float TreeMeshHeight(int32_t kind) const;

protected:
    // Only the logic layer constructs a model (with its stats and avalanche manager, registries reserved).
    explicit CResortModel(CSkiWorld* world);
    virtual ~CResortModel();

private:
    friend class CSkiLogicLayer;

    CSkiWorld* m_World = nullptr;
    // Flags and parameters (through the accessors above; the play and edit layers set them).
    bool m_RequireBuildings = true;
    // The odds that a precipitation ends in an avalanche release (a challenge raises them; none otherwise).
    float m_PrecipitationAvalancheChance = 0.0f;
    bool m_LevelEnded = false;
    bool m_FreeEditing = false;
    int32_t m_SasquatchOdds = SASQUATCH_ODDS;
    int32_t m_FrameCounter = 0;
    std::unique_ptr<CSpriteMeshRegistry> m_SpriteMeshes;
    std::array<CSpriteCachedMesh*, MAX_TREE_KIND + 1> m_TreeMeshes = {};
    std::array<float, MAX_TREE_KIND + 1> m_TreeMeshHeights = {};

    CLevelEvents m_Events;
    // The owned parts (see Terrain(), Registries(), SavedValues(), Play()).
    TLayerTerrain m_Terrain;
    TLayerRegistries m_Registries;
    TLayerSavedValues m_SavedValues;
    CPlayInteraction m_Play;

    std::unique_ptr<CResortStats> m_Stats;
    std::unique_ptr<CAvalancheManager> m_AvalancheManager;
};
