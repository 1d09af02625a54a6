// The game layer of a level: terrain grid, element registries, resort stats, the player's interaction state and
// the simulation tick.
#pragma once

#include "core/TickLength.h"
#include "core/Vector3.h"
#include "core/WorldGrid.h"
#include "render/Image.h"
#include "terrain/QuadBucket.h"
#include "terrain/RandomHeightField.h"
#include "terrain/TerrainHost.h"
#include "terrain/TerrainTextures.h"
#include "terrain/TerrainVertex.h"
#include "world/LayerRegistries.h"
#include "world/LayerSavedValues.h"
#include "world/LayerTerrain.h"
#include "world/LevelEvents.h"
#include "world/PlayInteraction.h"
#include "world/RootGameLogic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CAmbientLight;
class CAvalancheManager;
class CCamera;
class CDirectionalLight;
class GenericIntersection;
class CCorvaneElement;
class CResortStats;
class CLift;
class CLight;
class CSkier;
class CSkiWorld;
class CSlicedSaveFile;
class CSpriteCachedMesh;
class CSpriteMeshRegistry;
class CLight;
class CStaffMember;
class CTerrainEquipment;
struct TRatingChallenge;
struct TRatingInput;

constexpr int32_t MAX_GRID_VERTICES = 256;
constexpr int32_t MIN_GRID_VERTICES = 2;
constexpr uint32_t AUTOSAVE_INTERVAL_MS = 180000;
constexpr const char* AUTOSAVE_NAME = "AutoSave";
// Saved references name the resort entrance by this id: a new game creates the entrance first.
constexpr int32_t ENTRANCE_ELEMENT_ID = 1;
constexpr float AUTOSAVE_MIN_GAME_SECONDS = 180.00002f;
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
// The autosave interval on that clock, in ticks.
constexpr uint32_t AUTOSAVE_INTERVAL_TICKS = AUTOSAVE_INTERVAL_MS / static_cast<uint32_t>(TICK_MS);
// The tick of the last autosave (program-wide, so a new level waits for the same interval).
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

// The layer's state comes in owned parts: the terrain, the registries and the saved values are records that a load
// replaces or restores as a whole (CLayerBackup); the player's pointer, tools and view are the interaction part.
class CSkiLogicLayer : public CRootGameLogic, public ITerrainHost
{
public:
    explicit CSkiLogicLayer(CSkiWorld* world);
    ~CSkiLogicLayer() override;

    // Layer operations.
    void Update(float dt) override;
    // The level's frame through the ski world.
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    const char* GetName() override { return "CSkiLogicLayer"; }
    // Level file or saved game (the play layer reads both, chosen by the file's kind); false leaves the layer
    // as it was. The edit layer writes and reads level files through CLevelFile.
    virtual bool LoadFile(const std::string& name) { return false; }
    virtual bool SaveFile(const std::string& name) { return false; }
    // The whole autosave at once; false when it could not be made.
    virtual bool Autosave() { return SaveFile(AUTOSAVE_NAME); }
    // The tick's autosave: one starts when it is due and none is in flight; one in flight writes its next slice.
    void TickAutosave();
    // Starts the autosave: the header and the terrain, and for a small resort the rest and the first slice (all
    // of a tiny one, committed); a large resort's guests follow a share per tick. False when none could be
    // started. Refused while one is in flight.
    virtual bool BeginAutosave();
    // The next slice of the autosave in flight, committed with the last one; false when it failed (the previous
    // autosave is kept) or none was in flight.
    bool ContinueAutosave();
    // The autosave being written, or none.
    const CSlicedSaveFile* GetAutosaveInFlight() const;
    // After an autosave's commit, frees the next piece of the file it replaced; false when there is none.
    bool TidyAutosave();
    // Drops the autosave in flight (the previous file stays): the resort it is made from is being replaced, or a
    // newer save takes its file.
    void AbortAutosave();
    virtual void EndLevel();

    // Terrain: the height grid H[column][row] of vertexColumns x vertexRows, then the vertex and cell arrays.
    // Sizes outside 2..256 are refused.
    bool SetHeightGrid(int32_t vertexColumns, int32_t vertexRows, const std::vector<double>& heights);
    void BuildTerrain(bool plantFromMap);
    void BuildQuadTree();
    void FreeTerrain();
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

    // ITerrainHost.
    CTerrainVertex* GetVertexArray() override { return m_Terrain.m_Vertices.data(); }
    CQuadBucket* GetCellArray() override { return m_Terrain.m_Cells.data(); }
    int32_t GetColumns() const override { return m_Terrain.m_Columns; }
    int32_t GetRows() const override { return m_Terrain.m_Rows; }
    // Final: the whole-terrain relight computes the same sun and ambient sum four vertices at a time.
    TVector3 LightAt(const TVector3& normal, const TVector3& position) final;
    float NightBrightness() const override { return m_ColourLengths[0] + m_ColourLengths[1]; }
    bool IsDark() const override;
    double FarCornerHeight() const override;
    float SnowDepth() const override;
    TBox TerrainBox() const override;
    // The cells' textures by the terrain look's rules (nothing before the textures are built).
    void RefreshTreeCover(CQuadBucket& cell) override;
    void RefreshMogulOverlay(CQuadBucket& cell) override;
    void RefreshWearOverlay(CQuadBucket& cell) override;
    void RefreshPathTextures(CQuadBucket& cell) override;
    // The terrain textures from folder (the game's "data/textures/"); kept from the first level start on.
    void BuildTerrainTextures(const std::string& folder = TERRAIN_TEXTURE_FOLDER);
    // The device copies released and every terrain texture freed.
    void FreeTerrainTextures();
    CTerrainTextures* GetTerrainTextures() const { return m_TerrainTextures.get(); }
    // The tree mesh table: one sprite-cached mesh per tree kind 1..30, registered with the level's sprite mesh
    // registry (made here when the level has none yet). Refilled at every level start.
    void LoadTreeMeshes();
    CSpriteCachedMesh* TreeMesh(int32_t kind) const override;
    bool TreeMeshExists(int32_t kind) const override { return TreeMesh(kind) != nullptr; }
    float TreeMeshHeight(int32_t kind) const override;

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
    void RemoveElementFromCells(CCorvaneElement* element);
    CQuadBucket* FindTreeCellNear(CQuadBucket* cell);
    CCorvaneElement* FindElementAtCell(int32_t column, int32_t row);

    // Slope tool.
    void BeginSlopeMeasure();
    void EndSlopeMeasure();
    void SlopeText();

    // Power: the plants come from the committed structures; the flood itself is FloodPower.
    void UpdatePowerCoverage();
    // Floods power from the plants; returns the main elements of the object cells each plant reached first.
    std::vector<CCorvaneElement*> FloodPower(const std::vector<TPowerPlant>& plants);
    // The working power plants among the layer's structures, and every structure set unpowered before the flood.
    virtual void CollectPowerPlants(std::vector<TPowerPlant>& plants);
    virtual void SetStructuresUnpowered();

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
    // The marketing structures raise the arrival rate; the structures report them once they exist.
    virtual int32_t CountMarketingStructures() const { return 0; }
    // Deletes an element of any registry: off its cells, out of its registry, every pointer to it cleared.
    void DeleteElement(CCorvaneElement* element);
    // A saved reference back to an element: guests, then placed elements, then staff, then terrain machines;
    // an id none of them has is the entrance when it is ENTRANCE_ELEMENT_ID, else none (as is 0).
    CCorvaneElement* ID2Pointer(int32_t id) const;
    // Creates the resort entrance from entrance definition key, registers it as a placed element and names it
    // "Reduv Ori Rova". Until the structures exist, the entrance is a stand-in that holds the name and the id.
    virtual CCorvaneElement* CreateEntrance(int32_t key);
    CCorvaneElement* GetEntrance() const { return m_Registries.m_Entrance; }
    // The entrance stands in the registries but is not owned through this: tests put a stand-in there.
    void SetEntrance(CCorvaneElement* entrance) { m_Registries.m_Entrance = entrance; }

    // Loops.
    void EndFrameAll(bool zoomChanged);
    void HideAllDialogs();
    void ShowAllDialogs();
    void CloseAllDialogs();
    bool AreDialogsHidden() const;

    // Selection.
    int32_t HighlightFreeCells(uint32_t mask, int32_t freeColour, int32_t blockedColour);
    int32_t HighlightFlaggedCells(uint32_t mask, int32_t otherColour, int32_t flaggedColour);
    // The number of the frame the world draws next: what a highlight made now is stamped with.
    int32_t NextDrawnFrame() const;
    int32_t SetMode(int32_t mode);
    int32_t SetTerrainTool(int32_t tool);
    int32_t SetFluffKind(int32_t kind);
    int32_t SetFluffIndex(int32_t index);
    void SelectRectangle();
    void ClearSelection();
    bool IsVertexProtected(int32_t column, int32_t row);
    bool PickSelectionPoint(int32_t pointerX, int32_t pointerY);
    // How far the overhead view has scrolled since the vertices' screen positions were projected: a vertex is
    // seen at its screen position plus this.
    void OverheadScreenShift(double& x, double& y) const;
    void UpdateHeldElement(int32_t frame);
    void UpdateHoverSelection();

    // Terrain tools (the operations the tools and facilities call).
    virtual int32_t PlantTrees(int32_t density);
    virtual int32_t ClearTrees();
    virtual int32_t SmoothTerrain(bool protect);
    virtual int32_t PlaceMoguls();
    // The orders hand cells to the terrain machine of their kind with the fewest waiting cells; without such a
    // machine no cell is handed over (the result is the number handed over).
    virtual int32_t OrderGrooming();
    virtual int32_t OrderSnowmaking();
    virtual void RaiseHill(double delta, bool protect);
    virtual void RaisePeak(double delta, bool protect);
    virtual void FlattenSection(double delta, bool protect);
    virtual void AdjustSinglePoint(double delta, bool protect);
    int32_t ApplyHeights(bool all);
    // The terrain machine of a kind (0 groomer, 1 snowmaker) with the fewest waiting cells, or none: the grooming
    // and snowmaking orders hand it the selected cells that need the work (world/SkiLogicLayerMachines.cpp).
    CTerrainEquipment* FindLeastBusyMachine(int32_t kind) const;
    // The interactive tools, once per tick in their modes: the rectangle drag of tools 1 to 9 and 13 to 15 (select,
    // preview and cost, apply or drag heights), tools 10 to 12 go to the ski-run tool; the fluff painter (trees,
    // paths, objects) on the hovered cell.
    virtual void UpdateTerrainTool(int32_t frame);
    virtual void PlaceFluff(int32_t frame);
    // The preview of a rectangle tool on the selection (highlights of this frame) and the number of cells its
    // price applies to as shown; ToolChargeCount is the number actually charged when it is applied.
    int32_t PreviewTerrainTool(int32_t tool);
    int32_t ToolChargeCount(int32_t tool);
    // Price per cell of a rectangle tool, 0 for the free ones.
    static int32_t TerrainToolPrice(int32_t tool);
    // A scenery object of type fluff index, facing the fluff direction, bought and placed on the cell (which is
    // levelled); none when the type is not loaded, the cash is short or the cell is taken.
    CCorvaneElement* PlaceSceneryObject(int32_t column, int32_t row);
    // The height tool of number 1 to 4 with the drag's delta.
    void RunHeightTool(int32_t tool, double delta);

    // The ski-run tool's cut along the nodes: every leg graded (unless followTerrain) and troughed, the
    // terrain only lowered when neither additive nor followTerrain; then heights applied, trees cleared and the
    // run smoothed; the nodes and the selection end empty.
    void ExecuteSkiRun(bool additive, bool followTerrain);
    // The shaping alone: the cells of every leg not yet on the run get their new corner height and join the
    // selection (marked CF_SKI_RUN, which ExecuteSkiRun clears again).
    void ShapeSkiRunLegs(bool additive, bool followTerrain);
    // One tick of the ski-run tool in mode 1 (additive), 2 (subtractive) or 3 (follow terrain): placing a node,
    // setting its width and depth, the next leg, Enter to cut the run, Escape or the right button to cancel.
    void SkiRunTool(int32_t frame, int32_t mode);

    // The map editor's random mountain: a new height field over the grid's size from nine control heights by
    // midpoint displacement (curve 1..3 and its roughness), the terrain and quad tree rebuilt from it; with
    // flatCorner the entrance corner keeps its control height. False without a square grid or heights.
    bool GenerateRandomMap(int32_t curve, double roughness, const double* controlHeights, bool flatCorner);
    // One displacement step on the layer's height grid (points in world units from the grid's corner).
    void SubdivideHeights(const THeightPoint& p0, const THeightPoint& p1, const THeightPoint& p2, int32_t curve,
                          double roughness);
    // Forest by slope and altitude below the tree line at the given density (0..1); returns the trees planted.
    int32_t GenerateRandomTrees(double density, int32_t treeLine, bool keepCornerClear);

    // Lights and day phases.
    void UpdateDayPhase();
    float DaylightFactor() const;
    void UpdateSkyLight();
    void RelightTerrain();
    // The step after a level or a saved game has come in: the sky light for the current day phase, then the
    // terrain lit by it. Every load ends with this and nothing else repeats it.
    void FinishLoad();
    // Normals (when dirty) and the light of every vertex once, then every cell's corners from them.
    void RelightAllCells(bool recomputeNormals);
    void RebuildCellMarks();
    void ProjectVertices(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);

    // Level start and end (the two variants give StartLevel its meaning). False when the level could not be
    // made: the layer then holds no terrain and GetStartError says why.
    virtual bool StartLevel(bool fromFile, bool secondFlag, const std::string& name, int32_t size) { return false; }
    const std::string& GetStartError() const { return m_StartError; }
    void SetupLevelCameras();
    // The first steps of both variants' start: textures preloaded for the software renderer, the free-editing
    // switch, the hover values, the cameras and the texture detail.
    void PrepareLevelStart(bool freeEditing);
    // The overhead camera back at the level's starting view, the orbit at its starting angle.
    void ResetOverheadCamera();
    void CreateHUD();
    bool LoadLevelFromFile(const std::string& name);
    bool StartFromHeightMap(const std::string& name);
    // The same from images already read (the foliage map may be none).
    bool StartFromHeightMapImage(const CImageRef& image, const CImageRef& foliage, const std::string& name);
    void CreateDayLights();
    void CreateSpriteLights();
    // Takes the sun out of the world and deletes both lights.
    void DeleteDayLights();
    // The sun and ambient light objects (and the light set's ambient) take the colours in force.
    void SyncLightObjects();
    // The octree of the world over the terrain's box.
    void SizeOctreeToTerrain();
    // Every vertex projected for the overhead camera's view (the screen origin recorded with it).
    void ProjectAllVertices(const CCamera& camera, int32_t width, int32_t height);
    // The hovered cell and vertex from the pointer through the overhead camera.
    void UpdateHoverCell();
    // Quarter turns of the overhead view from the ',' and '.' keys or a request of the interface.
    void UpdateViewRotation();
    void RequestViewRotation(bool left);
    // Which screens the start-up of a level puts up (the heads-up display, the minimap, the navigation bar):
    // the interface registers them; a layer without them runs without its screens.
    struct TLevelScreens
    {
        void (*createHud)(CSkiLogicLayer& layer) = nullptr;
        void (*createMinimap)(CSkiLogicLayer& layer) = nullptr;
        void (*redrawMinimap)(CSkiLogicLayer& layer) = nullptr;
        // Ctrl+K: the world-parameter dialog (the interface refuses a second one).
        void (*openWorldParams)(CSkiLogicLayer& layer) = nullptr;
        // The follow view's fog choice for the element; false when none opened (the view is then entered at once).
        bool (*openFogChoice)(CSkiWorld& world, int32_t elementId) = nullptr;
    };
    static TLevelScreens& LevelScreens();
    // Ctrl and K held together open the world-parameter dialog unless the level's edit lock is set.
    void CheckWorldParamsKeys();
    // The creatures free play puts on the mountain (the guest library registers them).
    struct TCreatureSpawners
    {
        void (*spawnSasquatch)(CSkiLogicLayer& layer) = nullptr;
        void (*spawnRam)(CSkiLogicLayer& layer) = nullptr;
    };
    static TCreatureSpawners& CreatureSpawners();
    void SpawnSasquatch();
    void SpawnRam();

    bool TreeMapPixel(int32_t column, int32_t row, uint16_t& pixel) const override;
    // The day lights (none outside a level).
    CDirectionalLight* GetSunLight() const { return m_SunLight; }
    CAmbientLight* GetAmbientLight() const { return m_AmbientLight; }

private:
    // The foliage map the tree planting of a new resort reads (held only while the terrain is built).
    CImageRef m_FoliageMap;
    CDirectionalLight* m_SunLight = nullptr;
    CAmbientLight* m_AmbientLight = nullptr;
    bool m_LevelStarted = false;
    std::string m_StartError;

protected:
    // The play and edit layers' starts and ends say whether a level runs and why a start failed.
    void SetLevelStarted(bool started) { m_LevelStarted = started; }
    void SetStartError(std::string error) { m_StartError = std::move(error); }
    // The heights dropped with the grid (the edit layer's end; the layer's own end frees their memory too).
    void ClearHeightGrid() { m_Terrain.m_Heights.clear(); }

public:
    // The tick.
    void Tick(float dt);
    // The scenario's step; true while a popup waits (the tick then does nothing more).
    bool RunScenario();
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
    // A message unless a popup is open (then the element dialogs close); always 1, the step holds.
    int32_t ShowScenarioPopup(int32_t kind, const char* text);
    int32_t ShowScenarioStatus();
    bool IsScenarioPopupOpen() const;
    // Moves the script and closes the open popup.
    void SetScenarioStep(int32_t step);
    void CloseScenarioPopup();
    // Every name start the scripts look facilities up by (the data set must define each).
    static std::vector<std::string> ScenarioFacilityNames();
    void DebugKeys();
    void CollideSkiers();
    void CountStructureOccupants();
    bool TrySasquatchEncounter(float dt);
    int32_t GetTickCounter() const { return GetSimulationTickCounter(); }
    void GatherRatingInput(TRatingInput& input) const;
    // Book value of a facility that ticked alive (structures, run markers, lifts report theirs once they exist).
    virtual float GetBookValue(CCorvaneElement* element) const;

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
    // The selected cells by index; SelectCell adds one, SetSelection replaces them.
    const std::vector<int32_t>& GetSelection() const { return m_Terrain.m_SelQuads; }
    void SelectCell(int32_t index) { m_Terrain.m_SelQuads.push_back(index); }
    void SetSelection(std::vector<int32_t> cells) { m_Terrain.m_SelQuads = std::move(cells); }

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
    // A new scenario at a step, flags clear; or a record as a saved game gives it. Either closes an open popup.
    void SetScenario(int32_t number, int32_t step);
    void SetScenario(const TScenarioRecord& scenario);
    // The record itself, for the scenario popups: one keeps it while it is up and moves it a step on.
    TScenarioRecord* ScenarioForPopups() { return &m_SavedValues.m_Scenario; }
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
    bool IsLevelStarted() const { return m_LevelStarted; }
    bool GetRequireBuildings() const { return m_RequireBuildings; }
    void SetRequireBuildings(bool require) { m_RequireBuildings = require; }
    bool IsFreeEditing() const { return m_FreeEditing; }
    void SetFreeEditing(bool free) { m_FreeEditing = free; }
    void SetFoliageMap(const CImageRef& map) { m_FoliageMap = map; }
    void SetFocusElement(int32_t id) { m_Play.SetFocusElement(id); }
    int32_t GetFocusElement() const { return m_Play.GetFocusElement(); }
    int32_t GetSasquatchOdds() const { return m_SasquatchOdds; }
    void SetSasquatchOdds(int32_t odds) { m_SasquatchOdds = odds; }
    float GetPrecipitationAvalancheChance() const { return m_PrecipitationAvalancheChance; }
    void SetPrecipitationAvalancheChance(float chance) { m_PrecipitationAvalancheChance = chance; }
    // The sun's direction and whether it shines, and the overhead camera's view matrix, as the relight and the
    // vertex projection take them.
    void SetSunDirection(const TVector3& direction) { m_SunDirection = direction; }
    void SetHasSunLight(bool sun) { m_HasSunLight = sun; }
    void SetViewMatrix(const TMatrix4& view) { m_Play.SetViewMatrix(view); }
    // The level's sprite mesh registry handed over (none drops it).
    void SetSpriteMeshRegistry(std::unique_ptr<CSpriteMeshRegistry> registry);
    // The lights' colours by night and by day, and the light the terrain gets now from four sides (+y, +x, -y, -x;
    // packed, for the cells' edges).
    const TVector3& GetNightAmbient() const { return m_NightAmbient; }
    const TVector3& GetNightSun() const { return m_NightSun; }
    const TVector3& GetDayAmbient() const { return m_DayAmbient; }
    const TVector3& GetDaySun() const { return m_DaySun; }
    std::span<const uint32_t, 4> GetPackedColours() const { return m_PackedColours; }
    // The colours in force now, the direction the sun shines along and whether it shines.
    const TVector3& GetSunColour() const { return m_SunColour; }
    const TVector3& GetAmbientColour() const { return m_AmbientColour; }
    const TVector3& GetSunDirection() const { return m_SunDirection; }
    bool HasSunLight() const { return m_HasSunLight; }

private:
    CSkiWorld* m_World = nullptr;

    // Lights: night ambient, night sun, day ambient, day sun, then their lengths (the two night ones those of the
    // shade levels' night). Moonlight: the night ground keeps two fifths of the day's light, so the slopes stay
    // readable.
    TVector3 m_NightAmbient{28.0f / 255.0f, 38.0f / 255.0f, 54.0f / 255.0f};
    TVector3 m_NightSun{64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f};
    TVector3 m_DayAmbient{0.3f, 0.3f, 0.3f};
    TVector3 m_DaySun{0.7f, 0.7f, 0.7f};
    float m_ColourLengths[4] = {};
    uint32_t m_PackedColours[4] = {};
    // The colours in force now, and the direction the sun shines along.
    TVector3 m_SunColour{0.7f, 0.7f, 0.7f};
    TVector3 m_AmbientColour{0.3f, 0.3f, 0.3f};
    TVector3 m_SunDirection{0.5f, 0.2f, -1.0f};
    bool m_HasSunLight = true;

    // Flags and parameters (through the accessors above; the play and edit layers set them).
    bool m_RequireBuildings = true;
    // The odds that a precipitation ends in an avalanche release (a challenge raises them; none otherwise).
    float m_PrecipitationAvalancheChance = 0.0f;
    bool m_LevelEnded = false;
    bool m_FreeEditing = false;
    bool m_DebugOverlay = true;
    int32_t m_SasquatchOdds = SASQUATCH_ODDS;

public:
    // The layer's frame counter (one a tick), which the highlight stamps compare with while no world draws.
    int32_t GetFrameCounter() const { return m_FrameCounter; }

    // The level's sprite-cached meshes (none until a level start makes the registry).
    CSpriteMeshRegistry* GetSpriteMeshRegistry() const { return m_SpriteMeshes.get(); }

private:
    int32_t m_FrameCounter = 0;
    std::unique_ptr<CSpriteMeshRegistry> m_SpriteMeshes;

    CLevelEvents m_Events;
    // The owned parts (see Terrain(), Registries(), SavedValues(), Play()).
    TLayerTerrain m_Terrain;
    TLayerRegistries m_Registries;
    TLayerSavedValues m_SavedValues;
    CPlayInteraction m_Play;

    std::unique_ptr<CResortStats> m_Stats;
    std::unique_ptr<CAvalancheManager> m_AvalancheManager;
    std::unique_ptr<CTerrainTextures> m_TerrainTextures;
    std::array<CSpriteCachedMesh*, MAX_TREE_KIND + 1> m_TreeMeshes = {};
    std::array<float, MAX_TREE_KIND + 1> m_TreeMeshHeights = {};

private:
    struct TSlicedSaveDeleter
    {
        void operator()(CSlicedSaveFile* save) const;
    };
    // Destroyed with the layer: an autosave still in flight then leaves the previous file as it was.
    std::unique_ptr<CSlicedSaveFile, TSlicedSaveDeleter> m_Autosave;

    // The tick's walks go over snapshots (id and element) kept here, so that a steady tick allocates nothing: a
    // ticking element may register new elements, which wait for the next tick, or remove others, which are
    // skipped.
    std::vector<std::pair<int32_t, CCorvaneElement*>> m_TickWalk;
    std::vector<CCorvaneElement*> m_TickFinished;
    std::vector<CCorvaneElement*> m_CollisionWalk;

    void DeleteAllElements();
    // The scenario scripts (world/SkiLogicLayerScenario.cpp); each returns 1 to hold the tick.
    int32_t RunTutorial();
    int32_t RunLiftToTheTop();
    int32_t RunSasquatch();
    int32_t RunRatingChallenge(const TRatingChallenge& challenge);
    int32_t RunWinterGames();
    int32_t RunStorm();
    int32_t RunSanitation();
    int32_t WaitFor(const char* name);
    int32_t AdvanceForEachFound(std::span<const char* const> names);
    bool EntranceClearOfTrees() const;
    void VertexRectangleOfSelection(bool skipOccupied, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1);
    void RaiseWeighted(double delta, bool protect, bool hill);
    // The screen origin from the first vertex's projection.
    void SetScreenOrigin();
    // A step of the whole-terrain relight: a vertex row's normals (when asked or dirty), then its lights by channel
    // (three runs of LightRowStride() floats) and packed colours for the cell rows next to it (LightGridCellRow).
    void RelightVertexRow(int32_t row, bool recomputeNormals, float* lights, uint32_t* colours);
    size_t LightRowStride() const { return static_cast<size_t>(m_Terrain.m_VertexColumns) + 4; }
    // A vertex row's height from the height grid and its projection; the row's positions are left by axis in
    // positions (three runs of LightRowStride() floats) for the cell geometry.
    void ApplyVertexRowHeights(int32_t row, float* positions);
    // True when every cell row is where BuildTerrain puts it (which the whole-grid steps below rely on).
    bool CellsLaidOutAsBuilt() const;
    // The full push one vertex and one cell at a time (cells laid out some other way).
    void RefreshCellByCell(int32_t generation);
    // A vertex row's normals from the triangle normals by axis of the cell rows above and below it (top[0..2] the
    // upper, top[3..5] the lower triangles' of the row above, from column -1 on, clamped into the grid), then its
    // lights by channel and packed colours.
    void LightGridVertexRow(int32_t row, const float* const top[6], const float* const bottom[6], float* lights,
                            uint32_t* colours);
    // A cell row's corners and shade level from the lights and colours of the vertex rows above and below it.
    void LightGridCellRow(int32_t row, float nightBrightness, bool dark, const float* topLights,
                          const float* bottomLights, const uint32_t* topColours, const uint32_t* bottomColours);
    // The full height push: every vertex from the height grid (height, projection, the screen origin), then all
    // cell geometry, the tree's boxes, vertex normals and lighting. Without placed elements (whose snap to the
    // new ground comes after it) the prone-cell list is rebuilt on the way, and the result says so.
    bool RefreshWholeGrid();
};
