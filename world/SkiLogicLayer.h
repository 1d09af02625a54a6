// The game layer of a level: the resort model (world/ResortModel.h) with the simulation tick, the level files and
// saved games, the terrain tools, the lights and the player's interaction.
#pragma once

#include "core/TickLength.h"
#include "render/Image.h"
#include "terrain/RandomHeightField.h"
#include "terrain/TerrainHost.h"
#include "terrain/TerrainTextures.h"
#include "world/ResortModel.h"
#include "world/RootGameLogic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CAmbientLight;
class CCamera;
class CDirectionalLight;
class CSlicedSaveFile;
class CSpriteCachedMesh;
struct TRatingChallenge;

constexpr uint32_t AUTOSAVE_INTERVAL_MS = 180000;
constexpr const char* AUTOSAVE_NAME = "AutoSave";
constexpr float AUTOSAVE_MIN_GAME_SECONDS = 180.00002f;
// The autosave interval on the simulation clock, in ticks.
constexpr uint32_t AUTOSAVE_INTERVAL_TICKS = AUTOSAVE_INTERVAL_MS / static_cast<uint32_t>(TICK_MS);

// The layer's state comes in owned parts: the terrain, the registries and the saved values are the model's records
// that a load replaces or restores as a whole (CLayerBackup); the player's pointer, tools and view are the
// interaction part; the lights, textures, tree meshes and the autosave in flight are the layer's own.
class CSkiLogicLayer : public CRootGameLogic, public ITerrainHost, public CResortModel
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

    // ITerrainHost.
    CTerrainVertex* GetVertexArray() override { return CResortModel::GetVertexArray(); }
    CQuadBucket* GetCellArray() override { return CResortModel::GetCellArray(); }
    int32_t GetColumns() const override { return CResortModel::GetColumns(); }
    int32_t GetRows() const override { return CResortModel::GetRows(); }
    // Final: the whole-terrain relight computes the same sun and ambient sum four vertices at a time.
    TVector3 LightAt(const TVector3& normal, const TVector3& position) final;
    float NightBrightness() const override { return m_ColourLengths[0] + m_ColourLengths[1]; }
    bool IsDark() const override { return CResortModel::IsDark(); }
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
    CSpriteCachedMesh* TreeMesh(int32_t kind) const override { return CResortModel::TreeMesh(kind); }
    bool TreeMeshExists(int32_t kind) const override { return TreeMesh(kind) != nullptr; }
    float TreeMeshHeight(int32_t kind) const override { return CResortModel::TreeMeshHeight(kind); }

    // Selection.
    void SelectRectangle();
    bool IsVertexProtected(int32_t column, int32_t row);
    bool PickSelectionPoint(int32_t pointerX, int32_t pointerY);

    // Terrain tools (the operations the tools and facilities call).
    virtual int32_t PlantTrees(int32_t density);
    virtual int32_t SmoothTerrain(bool protect);
    virtual int32_t PlaceMoguls();
    virtual void RaiseHill(double delta, bool protect);
    virtual void RaisePeak(double delta, bool protect);
    void FlattenSection(double delta, bool protect) final;
    virtual void AdjustSinglePoint(double delta, bool protect);
    int32_t ApplyHeights(bool all) final;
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
    void UpdateSkyLight();
    void RelightTerrain() final;
    // The step after a level or a saved game has come in: the sky light for the current day phase, then the
    // terrain lit by it. Every load ends with this and nothing else repeats it.
    void FinishLoad();
    // Normals (when dirty) and the light of every vertex once, then every cell's corners from them.
    void RelightAllCells(bool recomputeNormals);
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
    // Ctrl and K held together open the world-parameter dialog unless the level's edit lock is set.
    void CheckWorldParamsKeys();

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
    // A message unless a popup is open (then the element dialogs close); always 1, the step holds.
    int32_t ShowScenarioPopup(int32_t kind, const char* text);
    int32_t ShowScenarioStatus();
    // Moves the script and closes the open popup.
    void SetScenarioStep(int32_t step);
    // Every name start the scripts look facilities up by (the data set must define each).
    static std::vector<std::string> ScenarioFacilityNames();
    void DebugKeys();
    void CollideSkiers();
    void CountStructureOccupants();

    // Flags of the level.
    bool IsLevelStarted() const { return m_LevelStarted; }
    void SetFoliageMap(const CImageRef& map) { m_FoliageMap = map; }
    // The sun's direction and whether it shines, and the overhead camera's view matrix, as the relight and the
    // vertex projection take them.
    void SetSunDirection(const TVector3& direction) { m_SunDirection = direction; }
    void SetHasSunLight(bool sun) { m_HasSunLight = sun; }
    void SetViewMatrix(const TMatrix4& view) { m_Play.SetViewMatrix(view); }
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

    bool m_DebugOverlay = true;

public:
private:
    std::unique_ptr<CTerrainTextures> m_TerrainTextures;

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
