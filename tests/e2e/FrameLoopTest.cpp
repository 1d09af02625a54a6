// The fixed-tick frame function driven by a test clock: tick counts, the backlog rule, drawing only while active,
// and the end of the program when the last layer is gone.
#include "core/DisplayDescription.h"
#include "core/InputMan.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "hub/GameActionLayer.h"
#include "hub/GameWorld.h"
#include "hub/UIActionLayer.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "render/SoftwareRasterizer.h"
#include "scene/MeshRenderer.h"
#include "startup/MainLoop.h"
#include "tests/TestScratchDir.h"
#include "tests/e2e/OnDisplay.h"
#include "ui/screens/ScreenLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class CCountingLayer : public CGameActionLayer
{
public:
    void Update(float dt) override
    {
        ++m_Updates;
        m_LastDt = dt;
    }
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override { ++m_Draws; }
    int m_Updates = 0;
    int m_Draws = 0;
    float m_LastDt = 0.0f;
};

// A back end that draws nothing and runs in a window.
class CWindowedRasterizer : public CRasterizerInterface
{
public:
    SurfaceInfo* GetFrameBufferInfo() override { return &m_Info; }
    SurfaceInfo* LockBackBuffer() override { return nullptr; }
    SurfaceInfo* LockFrontBuffer() override { return nullptr; }
    void DrawTriangles(TScreenVertex*, int32_t, const uint16_t*, int32_t, CTexture*, CTexture*, float) override {}
    bool GetBackBufferDC(TSurfaceView*) override { return false; }
    void ReleaseBackBufferDC(TSurfaceView*) override {}
    bool GetFrontBufferDC(TSurfaceView*) override { return false; }
    void ReleaseFrontBufferDC(TSurfaceView*) override {}
    bool IsWindowed() override { return true; }
    SurfaceInfo m_Info;
};

int g_Token = 1;

class FrameLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Lines.emplace_back(text); });
        PlatformSetClock(&m_Clock);
        // These tests look at the window title, which only a windowed game writes; a first start would choose
        // full screen.
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        ASSERT_TRUE(windowed.Save());
        ASSERT_TRUE(RegisterMainWindowClass(&g_Token));
        ASSERT_TRUE(CreateMainWindow(&g_Token, 1));
        // Let the window's first messages (create, size, activate) through.
        m_Clock.Advance(TICK_MS);
        ASSERT_EQ(RunFrame(), 1);
        m_Layer = new CCountingLayer();
        GetGameWorld()->AddLayer(m_Layer);
        LastTickTime = m_Clock.TimeMs();
    }
    void TearDown() override
    {
        GameShutdown();
        PlatformDestroyWindow();
        PlatformResetInputState();
        PlatformSetClock(nullptr);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : m_Lines)
            n += l == line;
        return n;
    }

    CFakeClock m_Clock;
    CCountingLayer* m_Layer = nullptr;
    std::vector<std::string> m_Lines;
};

} // namespace

TEST_F(FrameLoopTest, TickCountsAndTheLastTickTime)
{
    const struct
    {
        uint32_t elapsedMs;
        int ticks;
        bool drawn;
        int32_t lastTickOffset; // last tick time afterwards, relative to the frame's start time
    } cases[] = {
        {20, 0, false, 0},                            // too early: nothing runs, nothing is drawn, the time is kept
        {99, 3, true, 99},                            // exactly three ticks: the time advances by 99
        {500, 10, true, 500 - 33},                    // a backlog beyond the cap is dropped: one tick before now
        {33, 1, true, 33},         {65, 1, true, 33}, // the remainder waits for the next frame
    };
    for (const auto& c : cases) {
        const uint32_t start = LastTickTime;
        const int updatesBefore = m_Layer->m_Updates;
        const int drawsBefore = m_Layer->m_Draws;
        m_Clock.Set(start + c.elapsedMs);
        ASSERT_EQ(RunFrame(), 1);
        EXPECT_EQ(m_Layer->m_Updates - updatesBefore, c.ticks) << c.elapsedMs;
        EXPECT_EQ(g_LastFrameTicks, c.ticks) << c.elapsedMs;
        EXPECT_EQ(m_Layer->m_Draws - drawsBefore, c.drawn ? 1 : 0) << c.elapsedMs;
        EXPECT_EQ(static_cast<int32_t>(LastTickTime - start), c.lastTickOffset) << c.elapsedMs;
    }
    EXPECT_FLOAT_EQ(m_Layer->m_LastDt, 0.033f);
}

TEST_F(FrameLoopTest, ControlWMakesEveryMillisecondATickUpToAHundred)
{
    PlatformInjectKey(VK_LCONTROL, true);
    PlatformInjectKey('W', true);
    TWindowMessage m;
    PlatformPeekMessage(m, false); // device input is taken in with the next retrieval

    uint32_t start = LastTickTime;
    m_Clock.Set(start + 50);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_LastFrameTicks, 50);
    EXPECT_EQ(LastTickTime, start + 50);

    start = LastTickTime;
    m_Clock.Set(start + 150);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_LastFrameTicks, 100);
    EXPECT_EQ(LastTickTime, start + 150 - 1);

    PlatformInjectKey('W', false);
    PlatformPeekMessage(m, false);
    start = LastTickTime;
    m_Clock.Set(start + 50);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_LastFrameTicks, 1);
}

TEST_F(FrameLoopTest, InactiveWindowTicksButDrawsNothingAndKeepsItsTitle)
{
    PlatformSetWindowTitle("untouched");
    PlatformPostMessage(TWindowMessage{WM_ACTIVATE, MakeLong(0, 0), 0});
    const uint32_t start = LastTickTime;
    m_Clock.Set(start + 66);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_LastFrameTicks, 2);
    EXPECT_EQ(m_Layer->m_Draws, 0);
    EXPECT_STREQ(PlatformGetWindowTitle(), "untouched");
    EXPECT_EQ(Count("MainLoop: Flushing all textures on window activation!\n"), 2); // once at start, once now

    PlatformPostMessage(TWindowMessage{WM_ACTIVATE, MakeLong(1, 0), 0});
    m_Clock.Advance(33);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(m_Layer->m_Draws, 1);
    // The software back end is never windowed: the title stays.
    EXPECT_STREQ(PlatformGetWindowTitle(), "untouched");

    // A windowed back end gets the frame-rate title.
    CWindowedRasterizer windowed;
    CRasterizerInterface* software = GetRasterizer();
    SetRasterizer(&windowed);
    m_Clock.Advance(33);
    ASSERT_EQ(RunFrame(), 1);
    SetRasterizer(software);
    EXPECT_EQ(std::string(PlatformGetWindowTitle()).rfind("Frame Rate = ", 0), 0u);

    // A minimised window is inactive even when its activation word says active.
    const int drawn = m_Layer->m_Draws;
    PlatformPostMessage(TWindowMessage{WM_ACTIVATE, MakeLong(1, 1), 0});
    m_Clock.Advance(33);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(m_Layer->m_Draws, drawn);
}

TEST_F(FrameLoopTest, EmptyStackEndsTheProgramAndALaterDestroyFindsNothing)
{
    GetGameWorld()->MarkAllLayersDeleted();
    m_Clock.Advance(33);
    ASSERT_EQ(RunFrame(), 1); // the tick deletes the layers
    EXPECT_FALSE(GetGameWorld()->HasLayers());
    m_Clock.Advance(33);
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_EQ(GetGameWorld(), nullptr);
    EXPECT_EQ(Count("Program should quit normally now...\n"), 1);
    TWindowMessage quit;
    ASSERT_TRUE(PlatformPeekMessage(quit, true));
    EXPECT_EQ(quit.message, WM_QUIT);

    MainWindowProc(TWindowMessage{WM_DESTROY, 0, 0});
    GameShutdown();
    EXPECT_EQ(Count("Program should quit normally now...\n"), 1);
    EXPECT_EQ(RunFrame(), 0);
}

TEST_F(FrameLoopTest, CloseDuringATickEndsTheFrame)
{
    PlatformPostMessage(TWindowMessage{WM_CLOSE, 0, 0});
    m_Clock.Advance(99);
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_EQ(GetGameWorld(), nullptr);
    EXPECT_EQ(Count("Program should quit normally now...\n"), 1);
    m_Layer = nullptr;
}

TEST_F(FrameLoopTest, MouseMessagesSetTheWorldsButtonAndWheelFlags)
{
    CGameWorld* world = GetGameWorld();
    MainWindowProc(TWindowMessage{WM_LBUTTONDOWN, 0, static_cast<int32_t>(MakeLong(12, 34))});
    EXPECT_EQ(world->LeftButtonDownFlag, 1);
    EXPECT_EQ(world->m_LastClickX, 12);
    EXPECT_EQ(world->m_LastClickY, 34);
    MainWindowProc(TWindowMessage{WM_LBUTTONUP, 0, static_cast<int32_t>(MakeLong(13, 35))});
    EXPECT_EQ(world->LeftButtonDownFlag, 0);
    EXPECT_EQ(world->m_LeftClick, 1);
    MainWindowProc(TWindowMessage{WM_RBUTTONUP, 0, static_cast<int32_t>(MakeLong(1, 2))});
    EXPECT_EQ(world->m_RightClick, 1);
    MainWindowProc(TWindowMessage{WM_MBUTTONDOWN, 0, static_cast<int32_t>(MakeLong(99, 99))});
    EXPECT_EQ(world->m_LastClickX, 1); // the middle button changes nothing
    MainWindowProc(TWindowMessage{WM_MOUSEWHEEL, MakeLong(0, -120), 0});
    EXPECT_EQ(world->m_WheelBack, 1);
    EXPECT_EQ(world->m_WheelForward, 0);
    MainWindowProc(TWindowMessage{WM_MOUSEWHEEL, MakeLong(0, 120), 0});
    EXPECT_EQ(world->m_WheelForward, 1);

    // The frame loop clears the click flags after every tick.
    m_Clock.Advance(33);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(world->m_LeftClick, 0);
    EXPECT_EQ(world->m_RightClick, 0);
}

TEST_F(FrameLoopTest, LevelSwitchCreatesOneRasterizerAndTheMenuSwitchBringsTheSoftwareOneBack)
{
    EXPECT_EQ(g_RasterizerMode, 0);
    UseD3DRasterizer();
    EXPECT_EQ(g_RasterizerMode, 1);
    CRasterizerInterface* level = GetRasterizer();
    UseD3DRasterizer();
    EXPECT_EQ(GetRasterizer(), level);
    UseSoftwareRasterizer();
    EXPECT_EQ(g_RasterizerMode, 0);
    EXPECT_EQ(g_ScreenDepth, 15); // the menus run on a 5-5-5 frame
}

TEST(GameStartup, FirstStartWritesTheSettingsAndStartsTheServices)
{
    CScratchCurrentDir dir;
    dir.Write("data/sounds/a.wav", "not loaded at start-up");
    // Temporary files of saves that a kill interrupted, in the folders the game writes to, and look-alikes.
    const char* stale[] = {".settings.bin.tmpA1b2C3", "data/levels/.Hill.lev.tmpzzzzzz",
                           "data/saved_games/.Game1.sav.tmp000000"};
    const char* kept[] = {"data/levels/Hill.lev", ".settings.bin.tmp", "data/saved_games/.Game1.sav.tmp00000",
                          "data/saved_games/Game1.sav.tmpABCDEF", "data/textures/.snow.bin.tmpABCDEF"};
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : stale) {
        dir.Write(name, "");
        std::filesystem::last_write_time(dir / name, anHourAgo);
    }
    for (const char* name : kept) {
        dir.Write(name, "x");
        std::filesystem::last_write_time(dir / name, anHourAgo);
    }
    PlatformSetDebugEcho(false);
    CFakeClock clock;
    PlatformSetClock(&clock);
    ASSERT_TRUE(RegisterMainWindowClass(&g_Token));
    ASSERT_TRUE(CreateMainWindow(&g_Token, 1));

    for (const char* name : stale)
        EXPECT_FALSE(FileExists(name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(GetFileSize("settings.bin"), 1060);
    EXPECT_EQ(GetSettings()->m_Display.qualityFlags & QUALITY_FEATURE_BIT0, 1u);
    EXPECT_TRUE(GetInputMan()->AreActionsSuspended());
    EXPECT_EQ(GetInputMan()->GetBindings().size(), 73u);
    CResourceLibrary* library = GetGameWorld()->GetResourceLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->Find("data/sounds/a.wav"), 3);
    EXPECT_STREQ(library->GetName(0), "data/terrain/testhill/terrain.mesh");

    GameShutdown();
    PlatformDestroyWindow();
    PlatformSetFullScreen(false);
    PlatformResetInputState();
    PlatformSetClock(nullptr);
    PlatformSetDebugEcho(true);
    GetInputMan()->SetActionsSuspended(false);
}

TEST(SetOrClearBits, Table)
{
    EXPECT_EQ(SetOrClearBits(0x10, 0x3, true), 0x13u);
    EXPECT_EQ(SetOrClearBits(0x13, 0x3, false), 0x10u);
    EXPECT_EQ(SetOrClearBits(0, 0, true), 0u);
}

namespace {

// Draws a frame as a level view does: 3-D through the back end, then 2-D into the locked back buffer.
class CSceneLayer : public CGameActionLayer
{
public:
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override
    {
        CRasterizerInterface* r = renderContext ? renderContext->m_Rasterizer : nullptr;
        if (!r)
            return;
        // 3-D drawing ends the 2-D use of the back buffer by earlier layers.
        if (*view) {
            *view = nullptr;
            r->UnlockBackBuffer();
        }
        r->BeginScene(nullptr);
        r->Clear(true, true, 0xFF3366CC);
        TScreenVertex v[3] = {};
        const float corners[3][2] = {{100, 80}, {500, 120}, {200, 400}};
        for (int i = 0; i < 3; ++i) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            v[i].z = 0.5f;
            v[i].rhw = 1.0f;
            v[i].diffuse = 0xFFE03020;
            v[i].specular = 0xFF000000;
        }
        const uint16_t indices[3] = {0, 1, 2};
        r->EnableCulling(false);
        r->DrawTriangles(v, 3, indices, 1, nullptr, nullptr, 1.0f);
        r->EndScene();
        *view = r->LockBackBuffer();
        if (!*view || !(*view)->pixels)
            return;
        // A white bar across the triangle, as the 2-D code draws it.
        const uint16_t white = (*view)->greenMask == 0x7E0 ? 0xFFFF : 0x7FFF;
        for (int y = 200; y < 220; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>((*view)->pixels) + y * (*view)->pitch);
            for (int x = 50; x < 590; ++x)
                row[x] = white;
        }
        ++m_Draws;
    }
    int m_Draws = 0;
};

uint16_t PixelAt(const SurfaceInfo& info, int x, int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info.pixels) + y * info.pitch)[x];
}

} // namespace

TEST_F(FrameLoopTest, RendererZeroFallsBackToTheSoftwareBackEndWithoutOpenGl)
{
    GetSettings()->m_Display.renderer = 0;
    UseD3DRasterizer();
    ASSERT_NE(GetRasterizer(), nullptr);
    EXPECT_EQ(GetRasterizer()->GetKind(), 1);
    EXPECT_EQ(Count("MainLoop: hardware renderer not available, using the software renderer\n"), 1);
    EXPECT_EQ(g_RasterizerMode, 1);
    UseSoftwareRasterizer();
    EXPECT_EQ(GetRasterizer()->GetKind(), 1);
}

// The same start-up on the display's OpenGL (skipped without a display).
using FrameLoopGlTest = TOnDisplay<FrameLoopTest>;

TEST_F(FrameLoopGlTest, RendererZeroDrawsTheLevelThroughOpenGlAndTheMenusComeBackInSoftware)
{
    GetSettings()->m_Display.renderer = 0;
    GetSettings()->m_Display.width = 640;
    GetSettings()->m_Display.height = 480;
    UseD3DRasterizer();
    ASSERT_NE(GetRasterizer(), nullptr);
    ASSERT_EQ(GetRasterizer()->GetKind(), 0) << "OpenGL is there, so renderer 0 is the hardware back end";
    EXPECT_EQ(g_ScreenDepth, 16);
    auto* scene = new CSceneLayer();
    GetGameWorld()->AddLayer(scene);
    m_Clock.Advance(TICK_MS);
    ASSERT_EQ(RunFrame(), 1);
    // The frame loop draws only while the window has the focus, which windows of other tests on the same display
    // may hold: then the world's frame is drawn as the loop would.
    if (scene->m_Draws == 0)
        GetGameWorld()->Draw(GetGameWorld()->GetRenderContext());
    ASSERT_GE(scene->m_Draws, 1);
    const SurfaceInfo* info = GetRasterizer()->LockBackBuffer();
    ASSERT_TRUE(info && info->pixels);
    EXPECT_EQ(info->width, 640u);
    EXPECT_EQ(PixelAt(*info, 250, 150), 0xE184) << "the triangle (0xE03020 in 5-6-5)";
    EXPECT_EQ(PixelAt(*info, 60, 210), 0xFFFF) << "the 2-D bar";
    EXPECT_EQ(PixelAt(*info, 20, 210), 0x3339) << "the rest of the bar's rows keeps the 3-D pixels";
    EXPECT_EQ(PixelAt(*info, 600, 450), 0x3339) << "the cleared background (0x3366CC)";
    GetRasterizer()->UnlockBackBuffer();
    if (const char* hold = getenv("VALMORA_E2E_HOLD_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(hold))); // the test clock does not sleep
    // Back to the menus: the software frame is presented through the same context.
    UseSoftwareRasterizer();
    EXPECT_EQ(GetRasterizer()->GetKind(), 1);
    m_Clock.Advance(TICK_MS);
    ASSERT_EQ(RunFrame(), 1);
    EXPECT_EQ(Count("MainLoop: hardware renderer not available, using the software renderer\n"), 0);
}

TEST_F(FrameLoopGlTest, FullScreenScalesTheFrameAndKeepsTheClientAreaOfTheWindow)
{
    int w = 0, h = 0;
    PlatformGetClientSize(w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // The display is larger than the window: full screen covers it, and the menus still lay out in 640 x 480.
    PlatformSetFullScreen(true);
    for (int i = 0; i < 5; ++i) {
        m_Clock.Advance(TICK_MS);
        RunFrame();
    }
    PlatformGetClientSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(GetGameWorld()->GetClientWidth(), 640);
    PlatformSetFullScreen(false);
}

// The client area the game lays out in is the frame, in a window and full screen alike: a level at 800 x 600
// centres the 640 x 480 menus it opens (the escape menu, the save screen) in its frame, and the menus' own frame
// brings 640 x 480 back as soon as their renderer is made, before anything is shown.
TEST_F(FrameLoopGlTest, TheClientAreaIsTheFrameTheRasterizerDrawsAtInAWindowAndFullScreen)
{
    for (bool fullScreen : {false, true}) {
        TDisplayDescription display;
        display.width = 800;
        display.height = 600;
        display.fullScreen = fullScreen;
        CSoftwareRasterizer level;
        ASSERT_TRUE(level.CreateForWindow(GetGameWorld()->GetWindow(), display)) << fullScreen;
        int w = 0, h = 0;
        PlatformGetClientSize(w, h);
        EXPECT_EQ(w, 800) << fullScreen;
        EXPECT_EQ(h, 600) << fullScreen;
        int ox = -1, oy = -1;
        ScreenFrameOrigin(ox, oy);
        EXPECT_EQ(ox, 80) << fullScreen;
        EXPECT_EQ(oy, 60) << fullScreen;
        display.width = 640;
        display.height = 480;
        CSoftwareRasterizer menus;
        ASSERT_TRUE(menus.CreateForWindow(GetGameWorld()->GetWindow(), display)) << fullScreen;
        EXPECT_EQ(GetGameWorld()->GetClientWidth(), 640) << fullScreen;
        EXPECT_EQ(GetGameWorld()->GetClientHeight(), 480) << fullScreen;
    }
    PlatformSetFullScreen(false);
}
