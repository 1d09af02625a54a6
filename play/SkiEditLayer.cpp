// The map editor's layer.
#include "play/SkiEditLayer.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "hub/CommandLine.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

#include <algorithm>

namespace {
// Copied into slots 1 to 3 of the random-map settings on each level start; slot 0 is filled from
// the clock instead.
constexpr int32_t RANDOM_MAP_DEFAULTS[3] = {50, 200, 60};
} // namespace

bool CSkiEditLayer::LoadFile(const std::string& name) { return CLevelFile::ReadLevelFile(*this, name); }

bool CSkiEditLayer::SaveFile(const std::string& name) { return CLevelFile::WriteLevelFile(*this, name); }

// An empty name selects the blank map, otherwise levelFile picks the reader; fromFile is not read.
// Each failure returns false before the level is marked as started and the HUD is created.
bool CSkiEditLayer::StartLevel(bool fromFile, bool levelFile, const std::string& name, int32_t size)
{
    PrepareLevelStart(true);
    // The clock value gives slot 0 a different number from start to start, while the three
    // defaults exactly fill the rest of the four-entry array.
    m_RandomMapSettings[0] = static_cast<int32_t>(GetSimulationClockMs());
    std::copy(std::begin(RANDOM_MAP_DEFAULTS), std::end(RANDOM_MAP_DEFAULTS), m_RandomMapSettings + 1);
    GetStats()->LoadLevelSettings();
    // The level's sprite mesh registry and the scenery object types come first: the level load reads the sprites
    // of every registered mesh, the object types' among them.
    SetSpriteMeshRegistry(std::make_unique<CSpriteMeshRegistry>());
    LoadSceneryObjectTypes(this);
    if (name.empty()) {
        if (size < MIN_EDITOR_MAP_SIZE || size > MAX_EDITOR_MAP_SIZE) {
            SetStartError("A new map is 32 to 256 points a side.");
            DebugPrintf("CSkiEditLayer::StartLevel: refused a new map of size %d\n", static_cast<int>(size));
            return false;
        }
        // The size check above bounds this at 256 x 256 = 65536 heights.
        const std::vector<double> flat(static_cast<size_t>(size) * size, EDITOR_FLAT_HEIGHT);
        if (!SetHeightGrid(size, size, flat))
            return false;
        // A blank map still plants trees with the tools.
        LoadTreeMeshes();
        // Runs after LoadTreeMeshes so that the tree meshes are there when the sprites are read.
        GetSpriteMeshRegistry()->LoadAllSprites(nullptr, nullptr);
        BuildTerrain(false);
        SetRequireBuildings(g_RequireBuildings != 0);
        GetStats()->m_Cash = 0.0;
        CreateDayLights();
        FinishLoad();
        if (CSkiWorld* world = GetSkiWorld()) {
            world->m_ZoomIndex = 1;
            world->RefreshCamera();
            world->PlaceOrbitCamera();
            // A new map opens on its middle, as a loaded one does; the orbit's own centre is the map's corner.
            const float middle = GRID_ORIGIN + 0.5f * static_cast<float>(size - 1) * GetCellSize();
            world->MoveCameraToGround(middle, middle);
        }
        SetFoliageMap(CImageRef());
        RebuildCellMarks();
    } else {
        const bool loaded = levelFile ? LoadLevelFromFile(name) : StartFromHeightMap(name);
        if (!loaded)
            return false;
    }
    // Masking keeps the view direction within 0 to 3, so 5 becomes 1.
    Play().m_ViewDirection &= 3;
    // Both trees are set up only now, when either branch has supplied the terrain.
    BuildQuadTree();
    SizeOctreeToTerrain();
    if (GetSkiWorld())
        GetSkiWorld()->RefreshCamera();
    Play().m_View.m_ShowGrid = false;
    // The minimap hook is optional and is called only when one has been set.
    if (LevelScreens().createMinimap)
        LevelScreens().createMinimap(*this);
    MenuOpenFlag = 0;
    SetLevelStarted(true);
    CreateHUD();
    return true;
}

// Releases the terrain, heights and lights, and resets the entrance, held element and selection,
// before the flags announce the end.
void CSkiEditLayer::EndLevel()
{
    FreeTerrain();
    ClearHeightGrid();
    SetFoliageMap(CImageRef());
    DeleteDayLights();
    SetEntrance(nullptr);
    SetHeldElement(nullptr);
    ClearSelection();
    GetAvalancheManager()->Clear();
    SetLevelEnded(true);
    SetLevelStarted(false);
    if (GetSkiWorld())
        GetSkiWorld()->MarkAllLayersDeleted();
}

void CSkiEditLayer::Update(float dt)
{
    // The first update after the layer is added lifts the drawing block; m_JustAdded is cleared
    // further down, so this happens once per adding.
    if (m_JustAdded)
        m_NoDrawYet = false;
    // Actions stay suspended while a menu is open or while TextEntryFlag is exactly 1. This is set
    // before the tick, so the tick already runs under the new state.
    if (CInputMan* input = GetSkiWorld() ? GetSkiWorld()->GetInputMan() : nullptr)
        input->SetActionsSuspended(MenuOpenFlag ? true : TextEntryFlag == 1);
    EditorTick(dt);
    if (!MenuOpenFlag)
        UpdateViewRotation();
    if (GetSkiWorld())
        GetSkiWorld()->UpdateCamera(dt);
    m_JustAdded = false;
    // Repeats the clamp of EditorTick after the camera update. The inner max keeps the upper bound
    // at 0 or more, because std::clamp needs its bounds in order even for a view of zero width; a
    // width of 800 gives 0 to 799.
    if (const CSkiWorld* world = GetSkiWorld()) {
        Play().m_PointerX = std::clamp(world->m_PointerX, 0, std::max(0, world->GetViewWidth() - 1));
        Play().m_PointerY = std::clamp(world->m_PointerY, 0, std::max(0, world->GetViewHeight() - 1));
    }
}

void CSkiEditLayer::EditorTick(float dt)
{
    if (!GetSkiWorld())
        return;
    CSkiWorld& world = *GetSkiWorld();
    if (world.IsPerspectiveView())
        world.UpdatePerspectiveView();
    // The counter advances although nothing is simulated, because the terrain, scenery and
    // held-element tools take it as their time.
    SetSimulationTickCounter(GetSimulationTickCounter() + 1);
    Play().m_PointerX = std::clamp(world.m_PointerX, 0, std::max(0, world.GetViewWidth() - 1));
    Play().m_PointerY = std::clamp(world.m_PointerY, 0, std::max(0, world.GetViewHeight() - 1));
    if (world.m_OrbitDirty) {
        world.PlaceOrbitCamera();
        world.RefreshCamera();
    }
    if (!world.m_MouseOverUI && HasTerrain())
        if (CCorvaneElement* hovered = FindElementAtCell(Play().m_HoverColumn, Play().m_HoverRow))
            world.SetHelpText(hovered->GetName());
    const int32_t ticks = GetSimulationTickCounter();
    switch (Play().m_Mode) {
    case MODE_TERRAIN: UpdateTerrainTool(ticks); break;
    case MODE_SLOPE:
        if (!world.m_MouseOverUI) {
            if (CMouseCursor* cursor = world.GetMouseCursor())
                cursor->SetShape(CURSOR_SHAPE_SLOPE);
            // The slope state decides what a click means: in state 1 it begins a measurement, in
            // state 2 it ends one.
            if (world.m_LeftClick) {
                if (Play().m_SlopeState == 1)
                    BeginSlopeMeasure();
                else if (Play().m_SlopeState == 2)
                    EndSlopeMeasure();
            }
        }
        break;
    case MODE_FLUFF:
        if (!world.m_MouseOverUI)
            PlaceFluff(ticks);
        break;
    // All other modes move the held element, and a selection does not outlast the tick.
    default:
        UpdateHeldElement(ticks);
        if (Play().m_View.m_SelectionState > 0)
            ClearSelection();
        break;
    }
    // Stored after the tools have run, so during a tick they can still compare the pointer with
    // its place in the tick before.
    Play().m_PrevPointerX = Play().m_PointerX;
    Play().m_PrevPointerY = Play().m_PointerY;
    SlopeText();
    if (CMouseCursor* cursor = world.GetMouseCursor())
        cursor->Update();
    // The mode switch above has already run, so Ctrl+J takes effect on the next tick.
    if (InputOf(GetSkiWorld()).IsKeyDown(VK_CONTROL) && InputOf(GetSkiWorld()).IsKeyDown('J'))
        SetMode(MODE_TERRAIN);
    CheckWorldParamsKeys();
}
