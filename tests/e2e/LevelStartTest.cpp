// Each default level started through the real start-up and frame loop: the overhead view at each zoom (through
// the mouse wheel) and after a quarter turn (through the ',' key) against reference images, then back to a menu
// with nothing of the level left.
#include "core/ByteWriter.h"
#include "core/Random.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "play/CorvaneLayer.h"
#include "play/SkiEditLayer.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "scene/LightSet.h"
#include "scene/MeshRenderer.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "tests/TestScratchDir.h"
#include "tests/e2e/FirstView.h"
#include "tests/e2e/FrameReference.h"
#include "tests/e2e/OnDisplay.h"
#include "tests/e2e/TextContrast.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/screens/ExtensionMenus.h"
#include "ui/screens/LevelHud.h"
#include "ui/screens/MiniMapWindow.h"
#include "ui/screens/NavigationBar.h"
#include "ui/screens/ResortFinancesDialog.h"
#include "ui/screens/ResortStatsDialog.h"
#include "ui/screens/SplashScreenLogic.h"
#include "ui/screens/StructureList.h"
#include "world/CorvaneElement.h"
#include "world/LevelFile.h"
#include "world/ResortStats.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

int g_Token = 1;

// A small mountain with every kind of ground the overhead view draws, written as a level file in a scratch
// folder (one file per test, as ctest runs them side by side).
std::string WriteFixtureMountain(const std::string& name)
{
    constexpr int32_t SIZE = 33;
    std::vector<double> heights(static_cast<size_t>(SIZE) * SIZE);
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r) {
            const double dx = c - 16.0, dy = r - 16.0;
            heights[static_cast<size_t>(c) * SIZE + r] = 20.0 + 60.0 * std::exp(-(dx * dx + dy * dy) / 120.0);
        }
    CCorvaneLayer writer(nullptr);
    if (!writer.SetHeightGrid(SIZE, SIZE, heights))
        return {};
    writer.BuildTerrain(false);
    CByteWriter bytes;
    if (!CLevelFile::Write(writer, bytes))
        return {};
    // A folder of this process's own: other checkouts may run the same tests at the same time.
    static const CScratchDir folder("levelstart");
    const std::string path = folder / (name + ".lev");
    return CLevelFile::WriteFileSafely(folder.Path(), path, bytes.Bytes()) ? path : std::string();
}

// Trees, moguls, the four wear levels, the four path kinds, litter and yellow snow around the view's middle.
void DressFixtureMountain(CSkiLogicLayer& layer)
{
    GameSeedRand(7);
    for (int32_t c = 12; c < 20; ++c)
        for (int32_t r = 20; r < 24; ++r)
            if (CQuadBucket* cell = layer.GetCellChecked(c, r); cell && cell->PlantRandomTree())
                layer.RefreshTreeCover(*cell);
    for (int32_t c = 9; c < 12; ++c)
        for (int32_t r = 12; r < 15; ++r)
            layer.GetCellChecked(c, r)->AddMoguls();
    for (int32_t level = 0; level < 4; ++level)
        for (int32_t r = 10; r < 13; ++r)
            layer.GetCellChecked(14 + level, r)->SetWearLevel(level);
    for (int32_t type = 0; type < 4; ++type)
        for (int32_t c = 18; c < 22; ++c)
            layer.GetCellChecked(c, 12 + 2 * type)->SetPathType(type);
    layer.GetCellChecked(16, 16)->SetFlags(CF_LITTER);
    layer.GetCellChecked(17, 16)->SetFlags(CF_YELLOW_SNOW);
    layer.GetCellChecked(15, 16)->SetFlags(CF_POWERED);
    layer.GetCellChecked(15, 17)->SetFlags(CF_POWERED);
}

class LevelStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([](const char*) {});
        PlatformSetClock(&m_Clock);
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        ASSERT_TRUE(windowed.Save());
        ASSERT_TRUE(RegisterMainWindowClass(&g_Token));
        ASSERT_TRUE(CreateMainWindow(&g_Token, 1));
        Frames(1);
        m_World = dynamic_cast<CSkiWorld*>(GetGameWorld());
        ASSERT_NE(m_World, nullptr);
        // These pictures are of the view alone; the heads-up display has its own test.
        CSkiLogicLayer::LevelScreens().createHud = nullptr;
        CSkiLogicLayer::LevelScreens().createMinimap = nullptr;
        CSkiLogicLayer::LevelScreens().openFogChoice = nullptr;
        // The pointer rests in the middle of the view, away from the scrolling edges.
        PlatformInjectMouseMove(320, 240);
        Frames(1);
        // The level reads its textures, meshes and sprites from the game folder, as the game does.
        m_PreviousDir = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
        if (CResourceLibrary* library = m_World->GetResourceLibrary())
            RegisterGameResources(*library);
    }
    void TearDown() override
    {
        GameShutdown();
        PlatformDestroyWindow();
        PlatformResetInputState();
        PlatformSetClock(nullptr);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
        if (!m_PreviousDir.empty())
            SetCurrentDir(m_PreviousDir);
    }
    std::string m_PreviousDir;
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_Clock.Advance(TICK_MS);
            ASSERT_EQ(RunFrame(), 1);
        }
    }
    // The frame just drawn, whole.
    std::vector<uint16_t> Grab()
    {
        const SurfaceInfo* info = GetRasterizer()->LockBackBuffer();
        std::vector<uint16_t> out;
        if (!info || !info->pixels)
            return out;
        for (uint32_t y = 0; y < info->height; ++y) {
            const auto* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch);
            out.insert(out.end(), row, row + info->width);
        }
        return out;
    }
    void Compare(const std::string& name, int32_t border = 0) { e2e::CompareFrame(name, border); }
    // The hardware back end's frame against the software back end's reference.
    void CompareAcross(const std::string& name)
    {
        e2e::CompareFrame(name, 1, e2e::CROSS_MEAN_TOLERANCE, e2e::CROSS_OUTLIER_SHARE);
    }

    CFakeClock m_Clock;
    CSkiWorld* m_World = nullptr;
};

TEST_F(LevelStartTest, EachDefaultLevelIsSeenAtEveryZoomAndAfterAQuarterTurnAndEndsBackAtTheMenu)
{
    const struct
    {
        const char* file;
        const char* tag;
        int32_t size;
    } levels[] = {{"Gentle Valley", "gentle", 128}, {"Alpine Ridge", "alpine", 256}, {"Steep Peak", "steep", 64}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.file);
        UseD3DRasterizer();
        auto* layer = new CCorvaneLayer(m_World);
        const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/" + level.file + ".lev";
        ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
        ASSERT_EQ(layer->GetVertexColumns(), level.size);
        Frames(3);
        ASSERT_EQ(m_World->m_ZoomIndex, 1);
        // The first view looks at the middle of the map, not at its corner.
        e2e::ExpectViewOnTheMapsMiddle(*m_World, *layer);
        Compare(std::string(level.tag) + "_zoom1");

        PlatformInjectWheel(120);
        Frames(2);
        ASSERT_EQ(m_World->m_ZoomIndex, 0);
        Compare(std::string(level.tag) + "_zoom0");
        PlatformInjectWheel(-120);
        Frames(2);
        PlatformInjectWheel(-120);
        Frames(2);
        ASSERT_EQ(m_World->m_ZoomIndex, 2);
        Compare(std::string(level.tag) + "_zoom2");

        PlatformInjectKey(VK_OEM_COMMA, true);
        Frames(2);
        PlatformInjectKey(VK_OEM_COMMA, false);
        Frames(60);
        EXPECT_FALSE(m_World->m_Rotating);
        EXPECT_EQ(layer->Play().GetViewDirection(), 1);
        // The turn goes about the ground in the middle of the view: the view stays there.
        e2e::ExpectViewOnTheMapsMiddle(*m_World, *layer);
        Compare(std::string(level.tag) + "_turned");

        // The level ends back at a menu, with nothing of it left.
        m_World->UnloadLogicLayer();
        m_World->InsertLayerAtBottom(new CSplashScreenLogic());
        Frames(2);
        ASSERT_EQ(m_World->GetLayers().size(), 1u);
        EXPECT_STREQ(m_World->GetLayers()[0]->GetName(), "CSplashScreenLogic");
        EXPECT_EQ(m_World->GetLogicLayer(), nullptr);
        EXPECT_EQ(m_World->GetLightSet()->GetEntries().size(), 0u);
        UseSoftwareRasterizer();
    }
}

TEST_F(LevelStartTest, APictureScrolledFromTheCacheMatchesTheSameViewRedrawnWhole)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Alpine Ridge.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(3);
    // The pointer at the right and the bottom edge scrolls the view over the mountain, a strip at a time.
    const int32_t mergesBefore = m_World->GetViewCache().m_ScrolledMerges;
    const TVector3 start = m_World->GetObserverCam()->m_Camera.m_Frame.m_Position;
    PlatformInjectMouseMove(639, 479);
    Frames(40);
    PlatformInjectMouseMove(320, 240);
    Frames(40);
    const TVector3 moved = m_World->GetObserverCam()->m_Camera.m_Frame.m_Position - start;
    EXPECT_GT(moved.Length(), 100.0f);
    EXPECT_GT(m_World->GetViewCache().m_ScrolledMerges - mergesBefore, 30) << "most frames only redrew strips";
    ASSERT_TRUE(m_World->GetViewCache().m_Valid);
    const std::vector<uint16_t> cached = Grab();
    m_World->InvalidateViewCache();
    Frames(1);
    const std::vector<uint16_t> whole = Grab();
    ASSERT_EQ(cached.size(), whole.size());
    ASSERT_FALSE(cached.empty());
    size_t differing = 0;
    for (size_t i = 0; i < cached.size(); ++i)
        differing += cached[i] != whole[i];
    // Cells cut by a strip's edge may round one pixel differently.
    EXPECT_LE(differing, cached.size() / 100) << differing << " of " << cached.size() << " pixels differ";
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

TEST_F(LevelStartTest, TheFollowViewShowsTheMountainInPerspectiveAndSpaceLeavesIt)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(2);
    const uint32_t sky = m_World->SkyColour();
    const uint16_t sky555 =
        static_cast<uint16_t>(((sky >> 19) & 31) << 10 | ((sky >> 11) & 31) << 5 | ((sky >> 3) & 31));
    m_World->RequestPerspectiveView(layer->GetEntrance()->GetElementId());
    Frames(3);
    ASSERT_TRUE(m_World->IsPerspectiveView());
    EXPECT_EQ(m_World->GetCurrentCameraIndex(), CAMERA_FOLLOW);
    if (const char* shot = std::getenv("VALMORA_FOLLOW_SHOT"))
        GetRasterizer()->SaveScreenshot(shot);
    const std::vector<uint16_t> frame = Grab();
    size_t ground = 0;
    for (uint16_t p : frame)
        ground += p != sky555;
    EXPECT_GT(ground, frame.size() / 10) << "the terrain fills part of the follow view";
    EXPECT_LT(ground, frame.size()) << "and the sky the rest";
    PlatformInjectKey(VK_SPACE, true);
    Frames(2);
    PlatformInjectKey(VK_SPACE, false);
    Frames(2);
    EXPECT_FALSE(m_World->IsPerspectiveView());
    EXPECT_EQ(m_World->GetCurrentCameraIndex(), CAMERA_OVERHEAD);
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

TEST_F(LevelStartTest, HoldingTheTurnKeyGivesOneQuarterTurnAndCtrlJOnlyServesTheEditor)
{
    UseD3DRasterizer();
    for (const bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "editor" : "play");
        CSkiLogicLayer* layer = editor ? static_cast<CSkiLogicLayer*>(new CSkiEditLayer(m_World))
                                       : static_cast<CSkiLogicLayer*>(new CCorvaneLayer(m_World));
        const std::string path =
            editor ? std::string() : std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Steep Peak.lev";
        ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 64)) << m_World->GetLevelError();
        Frames(2);
        // Held for two turns' time: one turn.
        PlatformInjectKey(VK_OEM_COMMA, true);
        Frames(120);
        EXPECT_EQ(layer->Play().GetViewDirection(), 1);
        EXPECT_FALSE(m_World->m_Rotating);
        // Released and pressed again: the next one.
        PlatformInjectKey(VK_OEM_COMMA, false);
        Frames(2);
        PlatformInjectKey(VK_OEM_COMMA, true);
        Frames(2);
        PlatformInjectKey(VK_OEM_COMMA, false);
        Frames(60);
        EXPECT_EQ(layer->Play().GetViewDirection(), 2);
        // Ctrl and J.
        PlatformInjectKey(VK_CONTROL, true);
        PlatformInjectKey('J', true);
        Frames(2);
        PlatformInjectKey('J', false);
        PlatformInjectKey(VK_CONTROL, false);
        Frames(1);
        EXPECT_EQ(layer->Play().GetMode(), editor ? MODE_TERRAIN : MODE_DEFAULT);
        m_World->UnloadLogicLayer();
        m_World->InsertLayerAtBottom(new CSplashScreenLogic());
        Frames(1);
    }
    UseSoftwareRasterizer();
}

// The fixture mountain at the nearest zoom over its middle, in the normal and the power view.
void ShowFixtureMountain(CSkiWorld& world, CSkiLogicLayer& layer)
{
    DressFixtureMountain(layer);
    world.m_ZoomIndex = 0;
    world.RefreshCamera();
    world.MoveCameraToGround(GRID_ORIGIN + 16.0f * CELL_SIZE, GRID_ORIGIN + 16.0f * CELL_SIZE);
    world.InvalidateViewCache();
}

TEST_F(LevelStartTest, TheFixtureMountainShowsEveryKindOfGround)
{
    UseD3DRasterizer();
    const std::string path = WriteFixtureMountain("fixture-software");
    ASSERT_FALSE(path.empty());
    auto* layer = new CCorvaneLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    std::filesystem::remove(path);
    Frames(2);
    ShowFixtureMountain(*m_World, *layer);
    Frames(2);
    Compare("fixture_ground");
    layer->Play().SetShowGrid(true);
    m_World->InvalidateViewCache();
    Frames(2);
    Compare("fixture_power");
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

// The same level through the hardware back end on the display's OpenGL gives the software back end's picture.
using LevelStartGlTest = TOnDisplay<LevelStartTest>;

TEST_F(LevelStartGlTest, TheFixtureMountainMatchesTheSoftwarePicture)
{
    GetSettings()->m_Display.renderer = 0;
    GetSettings()->m_Display.width = 640;
    GetSettings()->m_Display.height = 480;
    UseD3DRasterizer();
    ASSERT_EQ(GetRasterizer()->GetKind(), 0);
    const std::string path = WriteFixtureMountain("fixture-gl");
    ASSERT_FALSE(path.empty());
    auto* layer = new CCorvaneLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    std::filesystem::remove(path);
    Frames(2);
    ShowFixtureMountain(*m_World, *layer);
    Frames(2);
    m_World->Draw(m_World->GetRenderContext());
    CompareAcross("fixture_ground");
    layer->Play().SetShowGrid(true);
    m_World->InvalidateViewCache();
    Frames(2);
    m_World->Draw(m_World->GetRenderContext());
    CompareAcross("fixture_power");
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

TEST_F(LevelStartGlTest, TheOverheadViewMatchesTheSoftwarePicture)
{
    GetSettings()->m_Display.renderer = 0;
    GetSettings()->m_Display.width = 640;
    GetSettings()->m_Display.height = 480;
    UseD3DRasterizer();
    ASSERT_EQ(GetRasterizer()->GetKind(), 0);
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(3);
    // The loop draws only while the window has the focus, which other tests' windows may hold.
    m_World->Draw(m_World->GetRenderContext());
    // The hardware frame's last pixel column and row differ (its read-back at the edges): the ring of reduced
    // pixels there is left out.
    CompareAcross("gentle_zoom1");
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

// A view on the current back end, as 8-bit colours (0x00RRGGBB) row after row, and its sky colour in the same form.
struct TNightPicture
{
    std::vector<uint32_t> pixels;
    uint32_t sky = 0;
};

uint32_t To888(uint16_t p, bool is565)
{
    const uint32_t r = is565 ? ((p >> 11) & 31) * 255 / 31 : ((p >> 10) & 31) * 255 / 31;
    const uint32_t g = is565 ? ((p >> 5) & 63) * 255 / 63 : ((p >> 5) & 31) * 255 / 31;
    const uint32_t b = (p & 31) * 255 / 31;
    return r << 16 | g << 8 | b;
}

// Draws the world's frame once more and reads it back.
TNightPicture DrawAndRead(CSkiWorld& world)
{
    TNightPicture out;
    // The loop draws only while the window has the focus, which other tests' windows may hold.
    world.Draw(world.GetRenderContext());
    const uint32_t sky = world.SkyColour();
    out.sky =
        To888(static_cast<uint16_t>(((sky >> 19) & 31) << 10 | ((sky >> 11) & 31) << 5 | ((sky >> 3) & 31)), false);
    const SurfaceInfo* info = GetRasterizer()->LockBackBuffer();
    if (info && info->pixels) {
        const bool is565 = info->greenMask == 0x7E0;
        for (uint32_t y = 0; y < info->height; ++y) {
            const auto* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch);
            for (uint32_t x = 0; x < info->width; ++x)
                out.pixels.push_back(To888(row[x], is565));
        }
        GetRasterizer()->UnlockBackBuffer();
    } else {
        ADD_FAILURE() << "no frame";
    }
    return out;
}

// A level of the default data set started as the start screens start it, made ready by prepare, drawn and read back
// on the current back end; with the environment variable shotVariable set to a folder, the picture is kept there as
// <shotStem>_hardware.bmp or <shotStem>_software.bmp, to look at.
TNightPicture DrawLevelView(CSkiWorld& world, const std::function<void(int)>& frames, const char* level,
                            const std::function<void(CCorvaneLayer*)>& prepare, const char* shotVariable,
                            const char* shotStem)
{
    TNightPicture out;
    // The front end's layers leave the stack, as the start screens' start of a level has them do.
    for (CGameActionLayer* front : world.GetLayers())
        front->m_Flags |= OBJECT_PENDING_DELETE;
    auto* layer = new CCorvaneLayer(&world);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/" + level;
    if (!world.BeginLevel(layer, true, false, path, 0)) {
        ADD_FAILURE() << world.GetLevelError();
        return out;
    }
    frames(2);
    prepare(layer);
    out = DrawAndRead(world);
    if (const char* folder = std::getenv(shotVariable))
        GetRasterizer()->SaveScreenshot((std::string(folder) + "/" + shotStem +
                                         (GetRasterizer()->GetKind() == 0 ? "_hardware.bmp" : "_software.bmp"))
                                            .c_str());
    world.UnloadLogicLayer();
    world.InsertLayerAtBottom(new CSplashScreenLogic());
    frames(1);
    return out;
}

// The view draw gives, at 640 x 480, on the software back end and then on the hardware one; the software back end
// is current again afterwards.
void DrawOnBothBackEnds(CSkiWorld& world, const std::function<void(int)>& frames,
                        TNightPicture (*draw)(CSkiWorld&, const std::function<void(int)>&), TNightPicture& software,
                        TNightPicture& hardware)
{
    GetSettings()->m_Display.width = 640;
    GetSettings()->m_Display.height = 480;
    UseSoftwareRasterizer();
    ASSERT_EQ(GetRasterizer()->GetKind(), 1);
    software = draw(world, frames);
    GetSettings()->m_Display.renderer = 0;
    UseD3DRasterizer();
    ASSERT_EQ(GetRasterizer()->GetKind(), 0);
    hardware = draw(world, frames);
    UseSoftwareRasterizer();
}

// The view of Steep Peak at nightfall.
TNightPicture DrawSteepPeakAtNight(CSkiWorld& world, const std::function<void(int)>& frames)
{
    return DrawLevelView(
        world, frames, "Steep Peak.lev",
        [&](CCorvaneLayer* layer) {
            // The last tick of the dusk: the next one enters the night as the game does (sky light, relit terrain).
            layer->SetDayPhase(DAY_PHASE_DUSK, TWILIGHT_TICKS);
            layer->UpdateDayPhase();
            EXPECT_EQ(layer->GetDayPhase(), DAY_PHASE_NIGHT);
            world.InvalidateViewCache();
            frames(2);
        },
        "VALMORA_NIGHT_SHOTS", "night");
}

// At night the mountain, its steep rock faces and edge skirt in little more than the blue ambient light too, has the
// same colours on both back ends: the software back end shades its 8-bit texels by the light's intensity and must
// still give them the light's hue (it once drew the dim rock and skirt as dark red, where the light is blue).
TEST_F(LevelStartGlTest, TheMountainAtNightHasTheSameColoursOnBothBackEnds)
{
    TNightPicture software, hardware;
    const auto frames = [this](int n) { Frames(n); };
    ASSERT_NO_FATAL_FAILURE(DrawOnBothBackEnds(*m_World, frames, DrawSteepPeakAtNight, software, hardware));
    ASSERT_EQ(software.pixels.size(), 640u * 480u);
    ASSERT_EQ(hardware.pixels.size(), software.pixels.size());
    // The ground only: the sky around the mountain is left out (where the software picture shows the sky colour),
    // and so are the last column and row, which the software back end's present blanks.
    const auto channel = [](uint32_t c, int32_t i) { return static_cast<int32_t>((c >> (16 - 8 * i)) & 0xFF); };
    int64_t ground = 0, far = 0, sum = 0, warmSoftware = 0, warmHardware = 0, blueSoftware = 0, blueHardware = 0;
    for (int32_t y = 0; y < 479; ++y)
        for (int32_t x = 0; x < 639; ++x) {
            const uint32_t s = software.pixels[static_cast<size_t>(y) * 640 + x];
            const uint32_t h = hardware.pixels[static_cast<size_t>(y) * 640 + x];
            if (s == software.sky)
                continue;
            ++ground;
            int32_t worst = 0;
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t d = std::abs(channel(s, i) - channel(h, i));
                sum += d;
                worst = std::max(worst, d);
            }
            far += worst > 24;
            // Red above blue is a hue the night's light never gives.
            warmSoftware += channel(s, 0) > channel(s, 2);
            warmHardware += channel(h, 0) > channel(h, 2);
            blueSoftware += channel(s, 2) - channel(s, 0);
            blueHardware += channel(h, 2) - channel(h, 0);
        }
    ASSERT_GT(ground, 640 * 480 / 4) << "the mountain fills much of the view";
    const double n = static_cast<double>(ground);
    printf("night ground: mean channel difference %.2f, %.2f%% off by more than 24; red above blue in %.2f%% "
           "(software) and %.2f%% (hardware); blue less red %.2f and %.2f on average\n",
           static_cast<double>(sum) / (3.0 * n), 100.0 * static_cast<double>(far) / n,
           100.0 * static_cast<double>(warmSoftware) / n, 100.0 * static_cast<double>(warmHardware) / n,
           static_cast<double>(blueSoftware) / n, static_cast<double>(blueHardware) / n);
    // The parity tolerance of the reference scenes, and the night's hue on both.
    EXPECT_LT(static_cast<double>(sum) / (3.0 * n), 4.0);
    EXPECT_LT(static_cast<double>(far) / n, 0.01);
    EXPECT_LT(static_cast<double>(warmSoftware - warmHardware) / n, 0.01);
    EXPECT_NEAR(static_cast<double>(blueSoftware) / n, static_cast<double>(blueHardware) / n, 3.0);
}

// The follow view of Gentle Valley from its entrance, which looks along the map's edge.
TNightPicture DrawGentleValleyFollowView(CSkiWorld& world, const std::function<void(int)>& frames)
{
    return DrawLevelView(
        world, frames, "Gentle Valley.lev",
        [&](CCorvaneLayer* layer) {
            world.RequestPerspectiveView(layer->GetEntrance()->GetElementId());
            frames(3);
            EXPECT_TRUE(world.IsPerspectiveView());
        },
        "VALMORA_FOLLOW_SHOTS", "follow");
}

// The follow view has the same picture on both back ends. The map's edge skirt under the ground at the view's side
// stays hidden on the software back end too, which paints the ground without a depth test (it once drew that skirt
// as a brown wall over a tenth of the view).
TEST_F(LevelStartGlTest, TheFollowViewAlongTheMapsEdgeMatchesOnBothBackEnds)
{
    TNightPicture software, hardware;
    const auto frames = [this](int n) { Frames(n); };
    ASSERT_NO_FATAL_FAILURE(DrawOnBothBackEnds(*m_World, frames, DrawGentleValleyFollowView, software, hardware));
    ASSERT_EQ(software.pixels.size(), 640u * 480u);
    ASSERT_EQ(hardware.pixels.size(), software.pixels.size());
    // The last column and row are left out: the software back end's present blanks them.
    const auto channel = [](uint32_t c, int32_t i) { return static_cast<int32_t>((c >> (16 - 8 * i)) & 0xFF); };
    int64_t pixels = 0, far = 0, sum = 0;
    for (int32_t y = 0; y < 479; ++y)
        for (int32_t x = 0; x < 639; ++x) {
            const uint32_t s = software.pixels[static_cast<size_t>(y) * 640 + x];
            const uint32_t h = hardware.pixels[static_cast<size_t>(y) * 640 + x];
            ++pixels;
            int32_t worst = 0;
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t d = std::abs(channel(s, i) - channel(h, i));
                sum += d;
                worst = std::max(worst, d);
            }
            far += worst > 48;
        }
    const double n = static_cast<double>(pixels);
    printf("follow view: mean channel difference %.2f, %.2f%% off by more than 48\n",
           static_cast<double>(sum) / (3.0 * n), 100.0 * static_cast<double>(far) / n);
    EXPECT_LT(static_cast<double>(sum) / (3.0 * n), 4.0);
    EXPECT_LT(static_cast<double>(far) / n, 0.01);
}

} // namespace

// ---- The heads-up display ----------------------------------------------------------------------------------------

TEST(NavigationBarTables, LayoutByViewWidthAndStarsByRating)
{
    const struct
    {
        int32_t width;
        ENavLayout layout;
    } widths[] = {{640, NAV_LAYOUT_640},   {799, NAV_LAYOUT_800},  {800, NAV_LAYOUT_800},   {1023, NAV_LAYOUT_1024},
                  {1024, NAV_LAYOUT_1024}, {1152, NAV_LAYOUT_640}, {1279, NAV_LAYOUT_1024}, {1280, NAV_LAYOUT_1024},
                  {801, NAV_LAYOUT_640},   {0, NAV_LAYOUT_640}};
    for (const auto& w : widths)
        EXPECT_EQ(NavLayoutForWidth(w.width), w.layout) << w.width;
    const struct
    {
        float rating;
        int32_t frames[NAV_STAR_COUNT];
    } ratings[] = {
        {49.0f, {0, 0, 0, 0, 0}},  {50.0f, {1, 0, 0, 0, 0}},  {124.9f, {1, 0, 0, 0, 0}}, {125.0f, {2, 0, 0, 0, 0}},
        {299.0f, {2, 1, 0, 0, 0}}, {650.0f, {2, 2, 2, 1, 0}}, {900.0f, {2, 2, 2, 2, 2}}, {-5.0f, {0, 0, 0, 0, 0}},
    };
    for (const auto& r : ratings)
        for (int32_t i = 0; i < NAV_STAR_COUNT; ++i)
            EXPECT_EQ(StarFrame(i, r.rating), r.frames[i]) << r.rating << " star " << i;
}

class HudTest : public LevelStartTest
{
protected:
    void SetUp() override
    {
        LevelStartTest::SetUp();
        RegisterLevelScreens();
    }
    void TearDown() override
    {
        CSkiLogicLayer::LevelScreens().createHud = nullptr;
        LevelStartTest::TearDown();
    }
    CNavigationBar* Bar() const
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* bar = dynamic_cast<CNavigationBar*>(layer))
                return bar;
        return nullptr;
    }
    void Click(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(1);
        PlatformInjectMouseButton(0, true);
        Frames(1);
        PlatformInjectMouseButton(0, false);
        Frames(1);
    }
    CUIExtendingMenu* Tray(int32_t id) const { return dynamic_cast<CUIExtendingMenu*>(Bar()->m_UIManager->Find(id)); }
    // The sub-tray of a top tray by its id.
    CButtonTray* SubTray(int32_t trayId, int32_t id) const
    {
        return dynamic_cast<CButtonTray*>(Tray(trayId)->GetTray()->Find(id));
    }
};

TEST_F(HudTest, TheBarOfARunningLevelShowsItsReadoutsAndItsTraysChooseTools)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    // As the start screens do: the generator seeded from the (fake) clock once the layer is made.
    GameSeedRand(PlatformTimeMs());
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(2);
    CNavigationBar* bar = Bar();
    ASSERT_NE(bar, nullptr) << "the level's start puts the bar up";
    EXPECT_EQ(dynamic_cast<CTerrainEditNavigationBar*>(bar), nullptr);
    ASSERT_EQ(m_World->GetViewWidth(), 640);
    // Read-outs from the resort.
    CResortStats* stats = layer->GetStats();
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(bar->m_DateLabel, nullptr);
    char text[64];
    snprintf(text, sizeof(text), "Week: %d, Day: %d", stats->m_Week + 1, stats->m_Day % 7 + 1);
    EXPECT_STREQ(bar->m_DateLabel->GetText(), text);
    snprintf(text, sizeof(text), "Occupancy: %d", layer->GetGuestCount());
    EXPECT_STREQ(bar->m_OccupancyLabel->GetText(), text);
    EXPECT_EQ(std::string(bar->m_CashLabel->GetText()), FormatMoney(static_cast<int32_t>(stats->m_Cash), true));
    stats->m_Rating = 650.0f;
    Frames(1);
    for (int32_t i = 0; i < NAV_STAR_COUNT; ++i) {
        ASSERT_NE(bar->m_Stars[i]->m_Sprite, nullptr);
        EXPECT_EQ(bar->m_Stars[i]->m_Sprite->m_FrameIndex, StarFrame(i, 650.0f)) << i;
    }
    Compare("hud_closed");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });

    // Build opens; Terrain then closes it again: one tray at a time.
    Click(75 + 20, 15);
    Frames(20);
    EXPECT_TRUE(Tray(NAV_BUILD)->IsOpen());
    Compare("hud_build");
    Click(125 + 20, 15);
    Frames(20);
    EXPECT_FALSE(Tray(NAV_BUILD)->IsOpen());
    EXPECT_EQ(Tray(NAV_BUILD)->GetStep(), 0);
    ASSERT_TRUE(Tray(NAV_TERRAIN)->IsOpen());

    // The Surface sub-tray (the one nearest the tray button) opens to the right with six tools: no groomer shop.
    Click(125 + 20, 55 + 15);
    Frames(30);
    CButtonTray* surface = SubTray(NAV_TERRAIN, 1);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->GetKind(), TRAY_SURFACE);
    EXPECT_TRUE(surface->IsOpen());
    EXPECT_EQ(surface->GetItemsOut(), 6);
    Compare("hud_terrain_surface");
    // "Smooth" is the second entry: five places out. It chooses tool 9 and closes every tray.
    Click(125 + 5 * 41 + 20, 55 + 17);
    Frames(30);
    EXPECT_EQ(layer->Play().GetMode(), MODE_TERRAIN);
    EXPECT_EQ(layer->Play().GetTerrainTool(), 9);
    EXPECT_FALSE(Tray(NAV_TERRAIN)->IsOpen());
    EXPECT_EQ(Tray(NAV_TERRAIN)->GetStep(), 0);
    EXPECT_EQ(layer->Play().GetOpenTrays(), 0);

    // The Trees sub-tray's "Sparse Trees" (third entry of four: two places out).
    Click(125 + 20, 15);
    Frames(20);
    Click(125 + 20, 110 + 15);
    Frames(30);
    ASSERT_TRUE(SubTray(NAV_TERRAIN, 2)->IsOpen());
    Click(125 + 2 * 41 + 20, 110 + 17);
    Frames(30);
    EXPECT_EQ(layer->Play().GetTerrainTool(), 14);

    // Objects on the Build tray (farthest of three) then "Paths": the fluff kind and the fluff mode.
    Click(75 + 20, 15);
    Frames(20);
    Click(75 + 20, 165 + 15);
    Frames(30);
    ASSERT_TRUE(SubTray(NAV_BUILD, 3)->IsOpen());
    Click(75 + 2 * 41 + 20, 165 + 17);
    Frames(30);
    EXPECT_EQ(layer->Play().GetFluffKind(), 2);
    EXPECT_EQ(layer->Play().GetFluffIndex(), 0);
    EXPECT_EQ(layer->Play().GetMode(), MODE_FLUFF);
    EXPECT_EQ(layer->Play().GetOpenTrays(), 0);

    // Finances: its buttons open the statistics dialogs and leave the tray open (the first, nearest the tray
    // button, is the resort's own, tried last).
    Click(175 + 20, 15);
    Frames(30);
    ASSERT_TRUE(Tray(NAV_FINANCES)->IsOpen());
    Compare("hud_finances");
    auto findLayer = [&]<typename T>(T*) -> T* {
        for (CGameActionLayer* l : m_World->GetLayers())
            if (auto* t = dynamic_cast<T*>(l); t && !t->IsPendingDelete())
                return t;
        return nullptr;
    };
    auto closeDialog = [&](CUIDialog& dialog) {
        auto* close = dynamic_cast<CUIButton*>(dialog.m_ChromeManager->Find(DIALOG_CLOSE_ID));
        ASSERT_NE(close, nullptr);
        Click(dialog.m_Left + close->m_X + 8, dialog.m_Top + close->m_Y + 8);
        Frames(2);
    };
    Click(175 + 20, 55 + 55 + 15);
    Frames(10);
    CResortFinancesDialog* finances = findLayer(static_cast<CResortFinancesDialog*>(nullptr));
    ASSERT_NE(finances, nullptr) << "the Finances button opens the finances dialog";
    EXPECT_TRUE(Tray(NAV_FINANCES)->IsOpen());
    EXPECT_EQ(finances->GetChart()->GetCell(0, 1), FinanceWeekTitle(1)) << "one column, the current week";
    EXPECT_EQ(finances->GetChart()->GetCell(0, 2), "");
    Compare("hud_finances_dialog");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    closeDialog(*finances);
    EXPECT_EQ(findLayer(static_cast<CResortFinancesDialog*>(nullptr)), nullptr);
    // Closing the dialog returns the layer to its default mode, which folds the trays away.
    if (!Tray(NAV_FINANCES)->IsOpen()) {
        Click(175 + 20, 15);
        Frames(30);
    }
    Click(175 + 20, 55 + 4 * 55 + 15);
    Frames(12);
    CStructureList* attractions = findLayer(static_cast<CStructureList*>(nullptr));
    ASSERT_NE(attractions, nullptr) << "the attractions button opens the list";
    Compare("hud_attractions");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    closeDialog(*attractions);

    // The resort's own button: its dialog covers the tray's column while open, so it comes last.
    if (!Tray(NAV_FINANCES)->IsOpen()) {
        Click(175 + 20, 15);
        Frames(30);
    }
    // The ticker draws its lines at random: a fixed seed gives the picture the same line.
    GameSeedRand(1);
    Click(175 + 20, 55 + 15);
    Frames(10);
    EXPECT_TRUE(Tray(NAV_FINANCES)->IsOpen());
    CResortStatsDialog* resort = findLayer(static_cast<CResortStatsDialog*>(nullptr));
    ASSERT_NE(resort, nullptr) << "the Resort Statistics button opens the resort's dialog";
    EXPECT_EQ(resort->GetPriceText(), std::to_string(layer->GetEntrancePrice()));
    Compare("hud_resort_stats_dialog");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    closeDialog(*resort);
    EXPECT_EQ(findLayer(static_cast<CResortStatsDialog*>(nullptr)), nullptr);
    if (!Tray(NAV_FINANCES)->IsOpen()) {
        Click(175 + 20, 15);
        Frames(30);
    }

    // The grid button toggles the grid; a click on the empty view between the strips acts on nothing of the bar.
    const bool grid = layer->Play().GetShowGrid();
    Click(18 + 20, 26 + 13);
    EXPECT_NE(layer->Play().GetShowGrid(), grid);
    Click(320, 240);
    EXPECT_NE(layer->Play().GetShowGrid(), grid);
    EXPECT_TRUE(Tray(NAV_FINANCES)->IsOpen());

    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    ASSERT_EQ(m_World->GetLayers().size(), 1u) << "the bar goes with the level";
    UseSoftwareRasterizer();
}

// A tray button hovered long enough names itself in the pointer help text, drawn above the pointer (on row -1 at
// the screen's top) and so over the button: the button shows a picture rather than the same word again. The bar's
// corner and an open sub-tray are compared at full size, where a doubled word shows.
TEST_F(HudTest, AHoveredTrayButtonShowsItsHelpTextOverItsPicture)
{
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(2);
    ASSERT_NE(Bar(), nullptr);
    // Ten hovered updates show nothing; the help text comes with the eleventh.
    PlatformInjectMouseMove(75 + 22, 15);
    Frames(10);
    EXPECT_EQ(m_World->GetHelpText(), "");
    Frames(2);
    ASSERT_EQ(m_World->GetHelpText(), "Build");
    e2e::CompareFramePart("hud_help_build", 0, 0, 240, 64, 1, 0, e2e::MEAN_TOLERANCE, e2e::OUTLIER_SHARE);

    // The Terrain tray's Surface sub-tray, open to the right, with the pointer resting on "Smooth".
    Click(125 + 20, 15);
    Frames(20);
    Click(125 + 20, 55 + 15);
    Frames(30);
    ASSERT_TRUE(SubTray(NAV_TERRAIN, 1)->IsOpen());
    PlatformInjectMouseMove(125 + 5 * 41 + 20, 55 + 17);
    Frames(14);
    ASSERT_EQ(m_World->GetHelpText(), "Smooth");
    e2e::CompareFramePart("hud_help_smooth", 120, 40, 360, 56, 1, 0, e2e::MEAN_TOLERANCE, e2e::OUTLIER_SHARE);
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
}

TEST_F(HudTest, TheMapEditorTakesTheReducedBar)
{
    UseD3DRasterizer();
    auto* layer = new CSkiEditLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, std::string(), 64)) << m_World->GetLevelError();
    Frames(2);
    auto* bar = dynamic_cast<CTerrainEditNavigationBar*>(Bar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_UIManager->Find(NAV_BUILD), nullptr);
    EXPECT_EQ(bar->m_UIManager->Find(NAV_PAUSE), nullptr);
    // Terrain at (324, 7), then its Surface sub-tray one place below and "Raise Peak" (fifth of six: two out).
    Click(324 + 20, 7 + 15);
    Frames(20);
    ASSERT_TRUE(Tray(NAV_TERRAIN)->IsOpen());
    Click(324 + 20, 7 + 55 + 15);
    Frames(30);
    ASSERT_TRUE(SubTray(NAV_TERRAIN, 1)->IsOpen());
    Click(324 + 2 * 41 + 20, 7 + 55 + 17);
    Frames(30);
    EXPECT_EQ(layer->Play().GetMode(), MODE_TERRAIN);
    EXPECT_EQ(layer->Play().GetTerrainTool(), 2);
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

// The minimap of a running level: placed by the view's size, a click in its diamond moves the camera to the cell
// under the pointer, one outside does nothing, the filters rebuild the picture only when cells would look
// different, and the bar's map button shrinks it to its title bar and back.
TEST_F(HudTest, TheMinimapMovesTheCameraFiltersAndShrinks)
{
    UseD3DRasterizer();
    auto* layer = new CCorvaneLayer(m_World);
    const std::string path = std::string(VALMORA_TEST_GAME_DIR) + "/data/levels/Gentle Valley.lev";
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, path, 0)) << m_World->GetLevelError();
    Frames(2);
    CMiniMapWindow* map = CMiniMapWindow::GetCurrent();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->m_BackgroundSprite, nullptr);
    const int32_t w = map->m_BackgroundSprite->GetWidth(), h = map->m_BackgroundSprite->GetHeight();
    EXPECT_EQ(map->m_Left, 640 + 45 - w);
    EXPECT_EQ(map->m_Top, 480 - h - 68);
    EXPECT_FALSE(map->m_Minimized);
    for (int32_t id = MINIMAP_FILTER_SKIERS; id <= MINIMAP_FILTER_ELEVATION; ++id)
        EXPECT_NE(map->m_UIManager->Find(id), nullptr) << id;
    EXPECT_EQ(map->m_UIManager->Find(MINIMAP_RANDOM_MAP), nullptr);
    // The picture holds the terrain: some pixels of the diamond are lit, the corners outside it stay black.
    EXPECT_EQ(map->m_Display[0], 0);
    EXPECT_NE(map->m_Display[64 * MINIMAP_SIZE + 64], 0);

    CSkiObserverCam* camera = m_World->GetObserverCam();
    ASSERT_NE(camera, nullptr);
    const int32_t size = layer->GetVertexColumns();
    // A point a quarter of the way in from the diamond's left and top.
    const int32_t ax = 48, ay = 56;
    Click(map->m_Left + MINIMAP_AREA_X + ax, map->m_Top + MINIMAP_AREA_Y + ay);
    float u = 0.0f, v = 0.0f;
    MiniMapPixelToGrid(layer->Play().GetViewDirection(), size, static_cast<float>(ax),
                       static_cast<float>(MINIMAP_SIZE - ay), u, v);
    const float cell = layer->GetCellSize();
    EXPECT_NEAR(camera->m_GroundPoint.x, static_cast<float>(static_cast<int32_t>(u)) * cell + 1000.0f, 2.0f * cell);
    EXPECT_NEAR(camera->m_GroundPoint.y, static_cast<float>(static_cast<int32_t>(v)) * cell + 1000.0f, 2.0f * cell);
    // A corner of the map area lies outside the diamond: the camera stays.
    const TVector3 before = camera->m_GroundPoint;
    Click(map->m_Left + MINIMAP_AREA_X + 2, map->m_Top + MINIMAP_AREA_Y + 2);
    EXPECT_NEAR(camera->m_GroundPoint.x, before.x, 1.0f);
    EXPECT_NEAR(camera->m_GroundPoint.y, before.y, 1.0f);

    // "Filter Skiers" only changes the drawing; "Filter Structures" rebuilds once.
    const int32_t redraws = map->m_RedrawCount;
    Click(map->m_Left + 8 + 10, map->m_Top + 52 + 10);
    Frames(2);
    EXPECT_TRUE(map->m_HideGuests);
    EXPECT_EQ(map->m_RedrawCount, redraws);
    Click(map->m_Left + 9 + 10, map->m_Top + 23 + 10);
    Frames(2);
    EXPECT_TRUE(map->m_HideStructures);
    EXPECT_EQ(map->m_RedrawCount, redraws + 1);

    // The window stands past the screen's right edge: its size button still shows inside the screen and takes a
    // click on the title bar's last pixels there.
    Click(640 - 5, map->m_Top + 4);
    Frames(2);
    EXPECT_TRUE(map->m_Minimized) << "the size button is off the screen";
    map->Maximize();
    Frames(2);
    ASSERT_FALSE(map->m_Minimized);

    // The bar's map button: down to the title bar in the corner, buttons gone; and back with its toggles.
    ASSERT_NE(Bar(), nullptr);
    CUIElement* mapButton = Bar()->m_UIManager->Find(NAV_MAP);
    ASSERT_NE(mapButton, nullptr);
    mapButton->m_State = StateActive;
    Frames(2);
    EXPECT_TRUE(map->m_Minimized);
    EXPECT_EQ(map->m_UIManager->Find(MINIMAP_FILTER_SKIERS), nullptr);
    EXPECT_EQ(map->m_Left, 640 - map->m_TitleBarSprite->GetWidth());
    mapButton = Bar()->m_UIManager->Find(NAV_MAP);
    mapButton->m_State = StateActive;
    Frames(2);
    EXPECT_FALSE(map->m_Minimized);
    EXPECT_EQ(map->m_Left, 640 + 45 - w);
    EXPECT_TRUE(map->m_HideGuests);
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

// The editor's minimap keeps only the random map button, before and after shrinking.
TEST_F(HudTest, TheEditorsMinimapHasOnlyTheRandomMapButton)
{
    UseD3DRasterizer();
    auto* layer = new CSkiEditLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(layer, true, false, std::string(), 64)) << m_World->GetLevelError();
    Frames(2);
    CMiniMapWindow* map = CMiniMapWindow::GetCurrent();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_Left, 640 + 15 - map->m_BackgroundSprite->GetWidth());
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t id = MINIMAP_FILTER_SKIERS; id <= MINIMAP_FILTER_ELEVATION; ++id)
            EXPECT_EQ(map->m_UIManager->Find(id), nullptr) << id;
        EXPECT_NE(map->m_UIManager->Find(MINIMAP_RANDOM_MAP), nullptr);
        map->Minimize();
        EXPECT_EQ(map->m_UIManager->Find(MINIMAP_RANDOM_MAP), nullptr);
        map->Maximize();
    }
    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
    UseSoftwareRasterizer();
}

TEST(HudDataSet, EveryTrayAndBarSpriteIsInTheDefaultPacks)
{
    auto check = [](const std::string& pack, const char* sprite, int32_t minFrames) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load((std::string(VALMORA_TEST_GAME_DIR) + "/" + pack).c_str())) << pack;
        CSpriteAnim* anim = set.CreateSprite(sprite);
        ASSERT_NE(anim, nullptr) << pack << ": " << sprite;
        EXPECT_GE(anim->GetFrameCount(), minFrames) << pack << ": " << sprite;
        EXPECT_GT(anim->GetWidth(), 0) << pack << ": " << sprite;
    };
    const std::string nav = "data/ui/navigation_bar/navigation_bar.bin";
    for (const char* sprite : {"640background",
                               "800background",
                               "1024background",
                               "640TEbackground",
                               "800TEbackground",
                               "1024TEbackground",
                               "construction_overlay",
                               "terrain_overlay",
                               "finance_overlay",
                               "main",
                               "zoom_in",
                               "zoom_out",
                               "first_person",
                               "pause",
                               "pause_off",
                               "log_grid",
                               "rotate_cw",
                               "rotate_ccw",
                               "map_view",
                               "log_survey",
                               "SpaceBar",
                               "OwnSkierKeys"})
        check(nav, sprite, 1);
    check(nav, "finances", 3);
    check(nav, "star", 3);
    // Tray buttons show the three states and the five opening steps.
    for (const char* sprite : {"build", "terrain"})
        check(nav, sprite, 8);
    for (const char* sprite : {"log_objects", "log_lifts", "log_structures"})
        check("data/ui/construction_extension/construction_extension.bin", sprite, 8);
    for (const char* sprite : {"objects_overlay", "lifts_overlay", "structures_overlay", "endcap"})
        check("data/ui/construction_extension/construction_extension.bin", sprite, 1);
    for (const char* sprite : {"log_skirun", "log_trees", "log_surfacemod"})
        check("data/ui/terrain_extension/terrain_extension.bin", sprite, 8);
    for (const char* sprite : {"skirun_overlay", "trees_overlay", "surfacemod_overlay", "endcap"})
        check("data/ui/terrain_extension/terrain_extension.bin", sprite, 1);
    for (ETrayKind kind :
         {TRAY_BUILDINGS, TRAY_OBJECTS, TRAY_LIFTS, TRAY_SKIRUN, TRAY_TREES, TRAY_SURFACE, TRAY_FINANCE}) {
        for (const TTrayEntry& entry : TrayEntries(kind))
            check(TrayPackPath(kind), entry.sprite, 3);
        // A sub-tray that has closed makes its end cap anew from its own pack.
        if (kind != TRAY_FINANCE)
            check(TrayPackPath(kind), "endcap", 1);
    }
}
