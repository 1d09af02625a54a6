// Level start and end: cameras, lights, the three ways a terrain comes to be, the octree and the quarter turns of
// the overhead view.
#include "hub/GameWorld.h"
#include "world/SkiLogicLayer.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/Settings.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucketNode.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/ResortStats.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {
const TVector3 START_CAMERA_POSITION{1500.0f, 1020.0f, 1200.0f};
const TVector3 START_CAMERA_TARGET{1420.0f, 1420.0f, 1020.0f};
const TVector3 SPRITE_LIGHT_DIRECTION{0.5f, 0.1f, -0.35f};
const TVector3 DAY_LIGHT_DIRECTION{0.5f, 0.2f, -1.0f};
constexpr float CAMERA_ASPECT = 1.33333f;
constexpr float FOLLOW_DAMPING = 0.95f;
constexpr float OVERHEAD_DAMPING = 0.8f;
// The perspective follow camera is given this width too, but it only matters to a camera with
// m_Orthographic set.
constexpr float OVERHEAD_START_WIDTH = 100.0f;
constexpr float WIDE_START_WIDTH = 2000.0f;
constexpr uint32_t SUN_LIGHT_FLAGS = 0x45;
constexpr float SUN_LIGHT_RANGE = 20000.0f;
constexpr float AMBIENT_BOX_RADIUS = 10000.0f;
const float SPRITE_SUN_COLOUR[3] = {1.78f, 1.78f, 1.78f};
const float SPRITE_AMBIENT_COLOUR[3] = {0.445f, 0.445f, 0.472145f};
// These are the Windows virtual key codes of the comma and period keys, not their character codes.
constexpr int VK_COMMA = 0xBC;
constexpr int VK_PERIOD = 0xBE;
// This is the angle in radians added by one call of UpdateViewRotation, 1.8 degrees, so the speed
// of a turn depends on how often that method is called.
constexpr double ROTATION_STEP = 0.0314159265359;
// Fifty steps make the quarter turn: the sum of the steps may fall a rounding error short of it.
constexpr double QUARTER_TURN = 1.570796326795 - 1e-9;
constexpr double EIGHTH_TURN = 0.7853981633975;
constexpr int32_t DRAG_REGION_MARGIN = 40;
// The octree reaches this far past the terrain on every side (lift cables and flying guests stay inside).
constexpr float OCTREE_MARGIN = 200.0f;

// A camera at the level's starting view.
void ResetCamera(CCamera& camera, bool orthographic, float orthoWidth)
{
    // The near plane and field of view are left alone. The position is set before PointAt, because
    // the aim is taken from where the camera stands.
    camera.m_Orthographic = orthographic;
    camera.SetOrthoWidth(orthoWidth);
    camera.m_Aspect = CAMERA_ASPECT;
    camera.m_Far = CAMERA_FAR_PLANE;
    camera.m_Frame.SetIdentity();
    camera.m_Frame.m_Position = START_CAMERA_POSITION;
    camera.m_Frame.PointAt(START_CAMERA_TARGET, true);
}

// The first view of a level looks at the middle of the map: the orbit's centre, vertex (0, 0), is the corner
// where the entrance stands, and a view centred there is three quarters edge skirt.
void CentreFirstView(CSkiWorld* world, const CSkiLogicLayer& layer)
{
    if (!world || layer.GetColumns() <= 0 || layer.GetRows() <= 0)
        return;
    const float cell = layer.GetCellSize();
    // Half the grid's extent is added to its origin on each axis: 100 columns of 20 units put the
    // view 1000 units past GRID_ORIGIN.
    world->MoveCameraToGround(GRID_ORIGIN + 0.5f * static_cast<float>(layer.GetColumns()) * cell,
                              GRID_ORIGIN + 0.5f * static_cast<float>(layer.GetRows()) * cell);
}

// The vector is taken by value, so the constant directions can be passed in and stay as they are.
TVector3 Normalised(TVector3 v)
{
    v.Normalize();
    return v;
}
} // namespace

// One table of callbacks, made on the first call, serves every model in the program. An entry may
// be unset, so callers test it before they call it.
CResortModel::TLevelScreens& CResortModel::LevelScreens()
{
    static TLevelScreens screens;
    return screens;
}

// Like LevelScreens, this is a single shared table whose entries may be unset. The spawn methods
// below then do nothing.
CResortModel::TCreatureSpawners& CResortModel::CreatureSpawners()
{
    static TCreatureSpawners spawners;
    return spawners;
}

void CResortModel::SpawnSasquatch()
{
    if (CreatureSpawners().spawnSasquatch)
        CreatureSpawners().spawnSasquatch(*this);
}

void CResortModel::SpawnRam()
{
    if (CreatureSpawners().spawnRam)
        CreatureSpawners().spawnRam(*this);
}

// The first level start creates three cameras. Later starts find them in the world and reset the
// follow and overhead views in place, so pointers to them stay valid. Both paths end by handing
// the overhead camera to the world as its observer camera.
void CSkiLogicLayer::SetupLevelCameras()
{
    if (!m_World)
        return;
    CSkiWorld& world = *m_World;
    if (world.GetCameraCount() == 0) {
        auto* follow = new CObserverCam();
        ResetCamera(follow->m_Camera, false, OVERHEAD_START_WIDTH);
        follow->m_Damping = FOLLOW_DAMPING;
        auto* overhead = new CSkiObserverCam(&world);
        ResetCamera(overhead->m_Camera, true, OVERHEAD_START_WIDTH);
        overhead->m_Damping = FOLLOW_DAMPING;
        auto* wide = new CSkiObserverCam(&world);
        ResetCamera(wide->m_Camera, true, WIDE_START_WIDTH);
        wide->m_Damping = FOLLOW_DAMPING;
        // The cameras are later fetched by CAMERA_FOLLOW and CAMERA_OVERHEAD, so the order of
        // these three calls has to agree with those constants.
        world.AddCamera(follow);
        world.AddCamera(overhead);
        world.AddCamera(wide);
        world.SetCurrentCamera(CAMERA_OVERHEAD);
        // Button and click state is cleared so that input from before the level does not act on
        // it.
        world.LeftButtonDownFlag = 0;
        world.m_RightButtonDown = 0;
        world.m_LeftClick = 0;
        world.m_RightClick = 0;
        world.m_MouseOverUI = 0;
    } else {
        if (auto* follow = dynamic_cast<CObserverCam*>(world.GetCamera(CAMERA_FOLLOW))) {
            ResetCamera(follow->m_Camera, false, OVERHEAD_START_WIDTH);
            follow->m_Damping = FOLLOW_DAMPING;
        }
        if (auto* overhead = dynamic_cast<CObserverCam*>(world.GetCamera(CAMERA_OVERHEAD))) {
            ResetCamera(overhead->m_Camera, true, OVERHEAD_START_WIDTH);
            overhead->m_Damping = FOLLOW_DAMPING;
        }
        // The orbit angle lives in the world and not in the camera, so resetting the camera's
        // frame alone would leave the old turn in place.
        world.m_OrbitAngle = ORBIT_START_ANGLE;
        world.SetCurrentCamera(CAMERA_OVERHEAD);
    }
    // If the camera is missing or of another type, the cast gives null and the world gets no
    // observer camera.
    auto* overhead = dynamic_cast<CSkiObserverCam*>(world.GetCamera(CAMERA_OVERHEAD));
    world.SetObserverCam(overhead);
    // The overhead camera ends with 0.8 on both paths; the 0.95 given to it above is only
    // temporary.
    if (overhead)
        overhead->m_Damping = OVERHEAD_DAMPING;
}

void CSkiLogicLayer::CreateHUD()
{
    if (LevelScreens().createHud)
        LevelScreens().createHud(*this);
    // Without a world the region is worked out for a 640 by 480 window: x from 0 to 639 and y from
    // 40 to 440.
    const int32_t w = m_World ? m_World->GetClientWidth() : 640;
    const int32_t h = m_World ? m_World->GetClientHeight() : 480;
    m_Play.m_DragRegion[0] = 0;
    m_Play.m_DragRegion[1] = DRAG_REGION_MARGIN;
    m_Play.m_DragRegion[2] = w - 1;
    m_Play.m_DragRegion[3] = h - DRAG_REGION_MARGIN;
}

// ---- Lights ----------------------------------------------------------------------------------------------------

void CSkiLogicLayer::DeleteDayLights()
{
    // The world must let go of the sun before it is deleted, or its light list would keep a
    // dangling pointer. The ambient light is not added to the world here, so deleting it is
    // enough. Setting both pointers to null allows repeated calls.
    if (m_SunLight) {
        if (m_World)
            m_World->RemoveLight(m_SunLight);
        delete m_SunLight;
        m_SunLight = nullptr;
    }
    delete m_AmbientLight;
    m_AmbientLight = nullptr;
}

// Old lights are deleted first, so this can be called again at any point to return to day
// lighting. The current colours are set back to the day colours as well, and SyncLightObjects
// later copies them into the light objects.
void CSkiLogicLayer::CreateDayLights()
{
    DeleteDayLights();
    const float sun[3] = {m_DaySun.x, m_DaySun.y, m_DaySun.z};
    const float ambient[3] = {m_DayAmbient.x, m_DayAmbient.y, m_DayAmbient.z};
    m_SunDirection = Normalised(DAY_LIGHT_DIRECTION);
    m_SunLight = new CDirectionalLight(sun, TVector3(1000.0f, 1000.0f, 2000.0f), m_SunDirection, SUN_LIGHT_FLAGS,
                                       SUN_LIGHT_RANGE, SUN_LIGHT_RANGE, SUN_LIGHT_RANGE, SUN_LIGHT_RANGE);
    TBox box;
    box.FromCenterRadius(TVector3(), AMBIENT_BOX_RADIUS);
    m_AmbientLight = new CAmbientLight(ambient, box);
    m_SunColour = m_DaySun;
    m_AmbientColour = m_DayAmbient;
    m_HasSunLight = true;
    if (m_World)
        m_World->AddLight(m_SunLight);
}

// These fixed colours replace the day lights while sprites are loaded. m_SunColour and
// m_AmbientColour keep their values, so the caller has to call CreateDayLights afterwards to get
// matching lights again.
void CSkiLogicLayer::CreateSpriteLights()
{
    DeleteDayLights();
    m_SunDirection = Normalised(SPRITE_LIGHT_DIRECTION);
    m_SunLight =
        new CDirectionalLight(SPRITE_SUN_COLOUR, TVector3(1000.0f, 1000.0f, 2000.0f), m_SunDirection, SUN_LIGHT_FLAGS,
                              SUN_LIGHT_RANGE, SUN_LIGHT_RANGE, SUN_LIGHT_RANGE, SUN_LIGHT_RANGE);
    TBox box;
    box.FromCenterRadius(TVector3(), AMBIENT_BOX_RADIUS);
    m_AmbientLight = new CAmbientLight(SPRITE_AMBIENT_COLOUR, box);
    if (m_World) {
        // The light set's base colour is written directly, and CreateDayLights does not put it
        // back. It holds until SyncLightObjects overwrites it with m_AmbientColour.
        if (CLightSet* lights = m_World->GetLightSet())
            std::copy(std::begin(SPRITE_AMBIENT_COLOUR), std::end(SPRITE_AMBIENT_COLOUR), lights->m_BaseColor);
        m_World->AddLight(m_SunLight);
    }
}

// ---- Terrain from a file or an image ---------------------------------------------------------------------------

bool CSkiLogicLayer::LoadLevelFromFile(const std::string& name)
{
    // A level started by the play layer already has the registry its definition loaders filled.
    if (!m_SpriteMeshes)
        m_SpriteMeshes = std::make_unique<CSpriteMeshRegistry>();
    // Before the cells are read, so that their trees stand on the ground and raise their boxes.
    LoadTreeMeshes();
    // This comes before the early return, so a failed load still leaves the layer with day lights.
    CreateDayLights();
    // An empty name fails without trying to read a file. The reason is left in m_StartError for
    // the caller.
    if (name.empty() || !LoadFile(name)) {
        m_StartError = "The level '" + name + "' could not be loaded.";
        DebugPrintf("CSkiLogicLayer::LoadLevelFromFile: %s\n", m_StartError.c_str());
        return false;
    }
    // Tree cover is worked out once all cells have been read.
    for (CQuadBucket& cell : m_Terrain.m_Cells)
        RefreshTreeCover(cell);
    // The sprite lights must be in place during LoadAllSprites, and the day lights are put back
    // straight after it.
    CreateSpriteLights();
    // The scenery sprites: every registered mesh's sprite file head and index.
    m_SpriteMeshes->LoadAllSprites(nullptr, nullptr);
    CreateDayLights();
    FinishLoad();
    if (m_World) {
        m_World->m_ZoomIndex = 1;
        m_World->PlaceOrbitCamera();
        m_World->RefreshCamera();
    }
    // This has to follow PlaceOrbitCamera, which would otherwise move the view back to the orbit's
    // centre.
    CentreFirstView(m_World, *this);
    return true;
}

bool CSkiLogicLayer::StartFromHeightMap(const std::string& name)
{
    CImageRef image = LoadImageFile(name.c_str());
    if (!image) {
        m_StartError = "The height map '" + name + "' could not be read.";
        DebugPrintf("CSkiLogicLayer::StartFromHeightMap: %s\n", m_StartError.c_str());
        return false;
    }
    // The tree planting reads the foliage map next to the height map, when there is one.
    const size_t dot = name.find_last_of('.');
    // "maps/alp.bmp" leads to "maps/alp_foliage.bmp". A name without a dot is kept whole, since
    // substr accepts npos as a length. A missing foliage map is no error: the reference stays
    // empty and TreeMapPixel returns false.
    CImageRef foliage = LoadImageFile((name.substr(0, dot) + "_foliage.bmp").c_str());
    return StartFromHeightMapImage(image, foliage, name);
}

bool CSkiLogicLayer::StartFromHeightMapImage(const CImageRef& image, const CImageRef& foliage, const std::string& name)
{
    // The grid is square, with the image's shorter side as its size: a 300 by 200 image gives 200
    // by 200 vertices and the rest is not read. A null image gives 0 and fails the range check
    // below.
    const int32_t n = image ? std::min(image->GetWidth(), image->GetHeight()) : 0;
    if (n < MIN_GRID_VERTICES || n > MAX_GRID_VERTICES) {
        m_StartError = "The height map '" + name + "' is not 2 to 256 pixels a side.";
        DebugPrintf("CSkiLogicLayer::StartFromHeightMap: %s\n", m_StartError.c_str());
        return false;
    }
    // Here c is the image line and r the position along it, so the heights are stored line after
    // line.
    std::vector<double> heights(static_cast<size_t>(n) * n);
    for (int32_t c = 0; c < n; ++c)
        for (int32_t r = 0; r < n; ++r) {
            // The high byte of the pixel in 5-5-5 form; a pixel the image cannot give counts as 0.
            const int32_t bgr = image->GetPixel(r, c);
            // The lowest byte is red and the third is blue. The top five bits of each are kept,
            // with red placed highest in the packed value.
            const uint32_t red = static_cast<uint32_t>(bgr) & 0xFF, green = (static_cast<uint32_t>(bgr) >> 8) & 0xFF,
                           blue = (static_cast<uint32_t>(bgr) >> 16) & 0xFF;
            const uint32_t pixel = bgr < 0 ? 0 : (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
            // The high byte holds the five red bits and the top two of green, so blue has no
            // effect and the range is 0 to 127. White packs to 0x7FFF and gives 127, a height of
            // 254 times the scale; mid grey (128 in each channel) packs to 0x4210 and gives 66, or
            // 132 times the scale.
            heights[static_cast<size_t>(c) * n + r] =
                static_cast<double>(pixel >> 8) * m_SavedValues.m_HeightScale * 2.0;
        }
    if (!SetHeightGrid(n, n, heights)) {
        m_StartError = "The height map '" + name + "' could not be used.";
        return false;
    }
    // The map is held only while BuildTerrain runs, because TreeMapPixel reads it from this
    // member. The reference is dropped straight afterwards.
    m_FoliageMap = foliage;
    if (!m_SpriteMeshes)
        m_SpriteMeshes = std::make_unique<CSpriteMeshRegistry>();
    LoadTreeMeshes();
    BuildTerrain(true);
    m_FoliageMap.Reset();
    m_SpriteMeshes->LoadAllSprites(nullptr, nullptr);
    CreateDayLights();
    FinishLoad();
    if (m_World) {
        m_World->m_ZoomIndex = 1;
        m_World->PlaceOrbitCamera();
        m_World->RefreshCamera();
    }
    CreateEntrance(0);
    CentreFirstView(m_World, *this);
    return true;
}

// Gives the foliage pixel in 5-5-5 form, so pure green becomes 0x03E0. When there is no map or the
// image cannot give the pixel, it returns false and leaves the output untouched.
bool CSkiLogicLayer::TreeMapPixel(int32_t column, int32_t row, uint16_t& pixel) const
{
    if (!m_FoliageMap)
        return false;
    const int32_t bgr = m_FoliageMap->GetPixel(column, row);
    if (bgr < 0)
        return false;
    const uint32_t red = static_cast<uint32_t>(bgr) & 0xFF, green = (static_cast<uint32_t>(bgr) >> 8) & 0xFF,
                   blue = (static_cast<uint32_t>(bgr) >> 16) & 0xFF;
    pixel = static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
    return true;
}

void CSkiLogicLayer::SizeOctreeToTerrain()
{
    if (!m_World || !m_Terrain.m_QuadRoot)
        return;
    // This is a copy, so the margin does not grow the terrain's own box. An extent of 1000 to 3000
    // becomes 800 to 3200.
    TBox box = m_Terrain.m_QuadRoot->m_Box;
    box.min = box.min - TVector3(OCTREE_MARGIN, OCTREE_MARGIN, OCTREE_MARGIN);
    box.max = box.max + TVector3(OCTREE_MARGIN, OCTREE_MARGIN, OCTREE_MARGIN);
    m_World->GetOctree().Init(box);
}

// ---- Projection and picking ------------------------------------------------------------------------------------

void CSkiLogicLayer::ProjectAllVertices(const CCamera& camera, int32_t width, int32_t height)
{
    if (m_Terrain.m_Vertices.empty())
        return;
    // The view matrix and all projection values must be filled in before ProjectVertices runs at
    // the end.
    camera.GetViewMatrix(m_Play.m_ViewMatrix);
    // The longer side sets the scale for both axes, so pixels stay square in a window of any
    // shape.
    const float halfSide = static_cast<float>(std::max(width, height)) * 0.5f;
    m_Play.m_Projection.orthographic = camera.m_Orthographic;
    m_Play.m_Projection.centreX = static_cast<float>(width) * 0.5f;
    m_Play.m_Projection.centreY = static_cast<float>(height) * 0.5f;
    // This is pixels per world unit: an 800 by 600 view with an ortho width of 100 gives 8. A zero
    // width gives a scale of 0 instead of a division by zero, and the next two values are guarded
    // in the same way.
    m_Play.m_Projection.orthographicScale = camera.m_OrthoWidth != 0.0f ? 2.0f * halfSide / camera.m_OrthoWidth : 0.0f;
    const float tanHalf = std::tan(camera.m_FieldOfView * 0.5f);
    // With a 90 degree field of view the tangent is 1, so an 800 pixel wide view has a focal
    // length of 400 pixels.
    m_Play.m_Projection.focal = tanHalf != 0.0f ? halfSide / tanHalf : 0.0f;
    m_Play.m_Projection.depthScale = camera.m_Far != camera.m_Near ? 1.0f / (camera.m_Far - camera.m_Near) : 0.0f;
    // The last column and row are inclusive, hence the minus one.
    ProjectVertices(0, 0, m_Terrain.m_VertexColumns - 1, m_Terrain.m_VertexRows - 1);
}

void CSkiLogicLayer::UpdateHoverCell()
{
    if (!m_World || !HasTerrain())
        return;
    CSkiObserverCam* camera = m_World->GetObserverCam();
    if (!camera)
        return;
    // The inner max keeps the upper bound at 0 or more when the view has no size, since std::clamp
    // needs its bounds in order.
    m_Play.m_PointerX = std::clamp(m_World->m_PointerX, 0, std::max(0, m_World->GetViewWidth() - 1));
    m_Play.m_PointerY = std::clamp(m_World->m_PointerY, 0, std::max(0, m_World->GetViewHeight() - 1));
    const TVector3 ground = camera->ScreenToGround(m_Play.m_PointerX, m_Play.m_PointerY);
    // The whole part is the cell index and the fraction the place within it: 12.7 lies in column
    // 12.
    const float gx = (ground.x - GRID_ORIGIN) * m_SavedValues.m_InvCellSize;
    const float gy = (ground.y - GRID_ORIGIN) * m_SavedValues.m_InvCellSize;
    // A point off the grid (or none at all) stands for the nearest cell.
    m_Play.m_HoverColumn =
        std::isfinite(gx) ? std::clamp(static_cast<int32_t>(std::clamp(gx, -1.0f, 1.0e6f)), 0, m_Terrain.m_Columns - 1)
                          : 0;
    // The inner clamp comes before the cast because converting a float beyond the integer range is
    // undefined. The outer one then fits the index to the grid: with 100 rows, 250.3 becomes 99.
    // NaN or infinity gives 0.
    m_Play.m_HoverRow = std::isfinite(gy)
                            ? std::clamp(static_cast<int32_t>(std::clamp(gy, -1.0f, 1.0e6f)), 0, m_Terrain.m_Rows - 1)
                            : 0;
    // The hovered vertex is the hovered cell's corner 0.
    m_Play.m_HoverVertex = m_Play.m_HoverRow * m_Terrain.m_VertexColumns + m_Play.m_HoverColumn;
}

// ---- Quarter turns ---------------------------------------------------------------------------------------------

void CResortModel::RequestViewRotation(bool left)
{
    // The request is only noted here. UpdateViewRotation picks it up once no turn is running and
    // the latch is open, and clears both requests when a turn starts.
    if (left)
        m_Play.m_RotateLeftRequest = true;
    else
        m_Play.m_RotateRightRequest = true;
}

// Each call moves a turn on by one step. A key or request starts it, m_Rotating carries it on
// after the key is released, and it ends once the summed angle reaches a quarter turn.
void CSkiLogicLayer::UpdateViewRotation()
{
    if (!m_World || !HasTerrain())
        return;
    CSkiWorld& world = *m_World;
    CSkiObserverCam* camera = world.GetObserverCam();
    if (!camera || world.IsPerspectiveView())
        return;
    const bool commaDown = InputOf(m_World).IsKeyDown(VK_COMMA), periodDown = InputOf(m_World).IsKeyDown(VK_PERIOD);
    // The latch opens only when both keys are up and no turn is running, so holding a key down
    // gives one quarter turn and not a continuous spin.
    if (!commaDown && !periodDown && !world.m_Rotating)
        world.m_RotationLatch = false;
    bool left = false, right = false;
    if (!world.m_RotationLatch) {
        left = commaDown || m_Play.m_RotateLeftRequest;
        // Left wins when both directions are asked for at once.
        right = !left && (periodDown || m_Play.m_RotateRightRequest);
    }
    // During a turn the sign of the angle so far decides the direction, so keys pressed meanwhile
    // cannot reverse it.
    if (world.m_Rotating) {
        left = world.m_RotationAngle > 0.0;
        right = world.m_RotationAngle < 0.0;
    }
    if (!left && !right) {
        world.m_RotationStarted = false;
        world.m_RotationCounted = false;
        world.m_RotationAngle = 0.0;
        return;
    }
    if (!world.m_RotationStarted) {
        const int32_t saved = m_Play.m_ViewDirection;
        // The minimap is redrawn for the coming direction at the first step, but the real
        // direction is put back until the turn is half done. Adding 3 modulo 4 steps back by one
        // without going negative: a right turn from 0 gives 3.
        m_Play.m_ViewDirection = (m_Play.m_ViewDirection + (left ? 1 : 3)) % 4;
        if (LevelScreens().redrawMinimap)
            LevelScreens().redrawMinimap(*this);
        m_Play.m_ViewDirection = saved;
        world.m_RotationStarted = true;
        m_Play.m_RotateLeftRequest = m_Play.m_RotateRightRequest = false;
    }
    world.m_Rotating = true;
    const double step = left ? ROTATION_STEP : -ROTATION_STEP;
    world.m_OrbitAngle = static_cast<float>(world.m_OrbitAngle + step);
    world.m_RotationAngle += step;

    const TVector3 wanted = camera->m_GroundPoint;
    // The view turns about a grid vertex. The cast drops the fraction, so with cells of 20 a point
    // 57 units from the origin goes to column 2, at 40 units.
    const int32_t column = std::clamp(static_cast<int32_t>((wanted.x - GRID_ORIGIN) / m_SavedValues.m_CellSize), 0,
                                      m_Terrain.m_VertexColumns - 1);
    const int32_t row = std::clamp(static_cast<int32_t>((wanted.y - GRID_ORIGIN) / m_SavedValues.m_CellSize), 0,
                                   m_Terrain.m_VertexRows - 1);
    const float gx = static_cast<float>(column) * m_SavedValues.m_CellSize + GRID_ORIGIN;
    const float gy = static_cast<float>(row) * m_SavedValues.m_CellSize + GRID_ORIGIN;
    const float gz = static_cast<float>(Height(column, row)) + GRID_ORIGIN;
    // The horizontal distance from the vertex is the full orbit radius at any tilt; the tilt only
    // sets the height above the ground.
    camera->m_Camera.m_Frame.m_Position = TVector3(std::sin(world.m_OrbitAngle) * world.m_OrbitRadius + gx,
                                                   std::cos(world.m_OrbitAngle) * world.m_OrbitRadius + gy,
                                                   std::sin(world.m_OrbitTilt) * world.m_OrbitRadius + gz);
    // The snapped point is stored so that the following steps turn about the same place.
    camera->m_GroundPoint = TVector3(gx, gy, gz);
    world.RefreshCamera();
    world.m_RotationLatch = true;

    const double magnitude = std::fabs(world.m_RotationAngle);
    // The view direction changes once per turn, at about the 25th of the fifty steps.
    // m_RotationCounted keeps the later steps from changing it again.
    if (magnitude >= EIGHTH_TURN && !world.m_RotationCounted) {
        m_Play.m_ViewDirection = (m_Play.m_ViewDirection + (left ? 1 : 3)) % 4;
        world.m_RotationCounted = true;
    }
    // The latch is left closed here, so a key that is still down does not start the next turn.
    if (!(world.m_RotationAngle > -QUARTER_TURN && world.m_RotationAngle < QUARTER_TURN)) {
        world.m_Rotating = false;
        world.m_RotationAngle = 0.0;
        world.m_RotationStarted = false;
        world.m_RotationCounted = false;
    }
}

void CSkiLogicLayer::ResetOverheadCamera()
{
    if (!m_World)
        return;
    // Only the frame and lens values are reset; the camera's damping stays as it was.
    if (auto* overhead = dynamic_cast<CObserverCam*>(m_World->GetCamera(CAMERA_OVERHEAD)))
        ResetCamera(overhead->m_Camera, true, OVERHEAD_START_WIDTH);
    m_World->m_OrbitAngle = ORBIT_START_ANGLE;
}

void CSkiLogicLayer::PrepareLevelStart(bool freeEditing)
{
    // An error from an earlier start must not be taken for one of this start.
    m_StartError.clear();
    CSettings* settings = GetSettings();
    if (settings && settings->m_Display.renderer == 1) {
        DebugPrintf("Preloading Level Textures...\n");
        CMeshRenderer* context = m_World ? m_World->GetRenderContext() : nullptr;
        if (context && context->m_Rasterizer) {
            // Full detail gives 0, half gives 1 and none gives 2. The cast rounds down, so 0.75
            // still gives 0.
            const int32_t detail = static_cast<int32_t>((1.0f - settings->m_Display.textureDetail) * 2.0f);
            context->m_Rasterizer->LoadPrecomputedTextures("data/textures/", detail);
        }
    }
    BuildTerrainTextures();
    m_FreeEditing = freeEditing;
    // Indices left from the previous level could lie outside the new grid.
    m_Play.m_HoverColumn = m_Play.m_HoverRow = m_Play.m_HoverVertex = 0;
    SetupLevelCameras();
    // This must come after the preload above, which reads the setting to choose its detail level.
    if (settings)
        settings->m_Display.textureDetail = 1.0f;
}

void CSkiLogicLayer::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (m_World)
        m_World->RenderFrame(renderContext, view);
}

// Copies the layer's current colours into the light objects, so a colour change has no effect on
// them until this is called. Lights that do not exist are skipped.
void CSkiLogicLayer::SyncLightObjects()
{
    if (m_SunLight) {
        m_SunLight->m_Color[0] = m_SunColour.x;
        m_SunLight->m_Color[1] = m_SunColour.y;
        m_SunLight->m_Color[2] = m_SunColour.z;
    }
    if (m_AmbientLight) {
        // The ambient light keeps the day ambient at night; the light set's ambient carries the night.
        m_AmbientLight->m_Color[0] = m_SavedValues.m_DayPhase == DAY_PHASE_NIGHT ? m_DayAmbient.x : m_AmbientColour.x;
        m_AmbientLight->m_Color[1] = m_SavedValues.m_DayPhase == DAY_PHASE_NIGHT ? m_DayAmbient.y : m_AmbientColour.y;
        m_AmbientLight->m_Color[2] = m_SavedValues.m_DayPhase == DAY_PHASE_NIGHT ? m_DayAmbient.z : m_AmbientColour.z;
    }
    // The base colour takes m_AmbientColour in every phase, night included, but only while a sun
    // light exists.
    if (m_World && m_World->GetLightSet() && m_SunLight) {
        float* base = m_World->GetLightSet()->m_BaseColor;
        base[0] = m_AmbientColour.x;
        base[1] = m_AmbientColour.y;
        base[2] = m_AmbientColour.z;
    }
}
