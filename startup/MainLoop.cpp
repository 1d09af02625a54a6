// Start-up, the main window's messages, the frame function and shutdown.
#include "startup/MainLoop.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/DisplayDescription.h"
#include "core/InputMan.h"
#include "core/MusicPlayer.h"
#include "core/ResourceLibrary.h"
#include "core/Settings.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "hub/CommandLine.h"
#include "hub/GlobalArt.h"
#include "hub/MouseCursor.h"
#include "hub/UIActionLayer.h"
#include "net/SessionLink.h"
#include "objects/ObjectTypes.h"
#include "people/WildAnimal.h"
#include "physics/MeshResourceLoader.h"
#include "physics/PhysicsMaterial.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/DisplayDrivers.h"
#include "render/RasterizerInterface.h"
#include "render/SoftwareRasterizer.h"
#include "render/Texture.h"
#include "render/TextureResourceLoader.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleCollision.h"
#include "scene/ParticleSystemLoader.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/UIHelpText.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISound.h"
#include "ui/kit/UIText.h"
#include "ui/screens/FrontEnd.h"
#include "ui/screens/LevelHud.h"
#include "ui/screens/ScreenLayout.h"
#include "world/LevelFile.h"
#include "world/SaveGame.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// Runs the program from launch to exit. GameMain opens the window, which builds the world and its
// services, then alternates frames with window messages until a quit arrives. RunFrame turns the
// time since LastTickTime into fixed-length ticks and draws once after them. The globals here are
// shared by the message handlers, the frame and the two rasterizer switches. A null g_SkiWorld
// means that nothing is running, so frame, mouse and shutdown code test it before doing anything.
uint32_t LastTickTime = 0;
int32_t g_ClientWidth = START_CLIENT_WIDTH;
int32_t g_ClientHeight = START_CLIENT_HEIGHT;
// RunFrame sets this and the cap anew each frame, and GameMain uses it to work out how long to
// sleep.
int32_t g_TickLengthMs = TICK_MS;
int32_t g_TickCap = MAX_TICKS_PER_FRAME;
// While this is 0 the world still ticks but is not drawn.
uint8_t g_AppActive = 1;
// 0 is the menu rasterizer, 1 the level rasterizer and 0xFF none. Mode 1 also covers a level
// running on the software fallback.
uint8_t g_RasterizerMode = 0xFF;
// Follows the level rasterizer only; switching back to the menus leaves it as it was.
int32_t g_SpriteScreenDepth = 16;
// Counts ticks that really ran, which is fewer than planned when a message ends the program
// midway.
int32_t g_LastFrameTicks = 0;

namespace {

// Both blocks are held together, so passing the probe means 310,000,000 bytes could be allocated
// at once.
constexpr size_t MEMORY_PROBE_FIRST = 125000000;
constexpr size_t MEMORY_PROBE_SECOND = 185000000;
// Render flags the rasterizer switches give the render context.
constexpr uint32_t RENDER_FLAGS_DEFAULT = 0x1D;

const char* const WINDOW_TITLE = "Valmora 2";

void* g_MainWindow = nullptr;
void* g_Instance = nullptr;
CSkiWorld* g_SkiWorld = nullptr;
CMeshRenderer* g_RenderContext = nullptr;
CResourceLibrary* g_ResourceLibrary = nullptr;
// The loaders are static objects because the library is given their addresses and must find them
// valid until it is deleted.
CMeshResourceLoader g_MeshLoader;
CTextureResourceLoader g_TextureLoader;
CParticleSystemLoader g_ParticleLoader;
// The pointer help-text label; the ski world shows it, start-up and shutdown own it.
CUILabel* g_HelpTextLabel = nullptr;
// The program's settings; start-up loads them and installs them for GetSettings.
CSettings g_Settings;
// The program's sound manager; start-up initialises it and the shutdown lets its device go.
CSoundMan g_SoundMan;
// The named sound cues and the jukebox, made and loaded at start-up.
std::unique_ptr<CSoundCueTable> g_SoundCueTable;
std::unique_ptr<CMusicPlayer> g_MusicPlayer;
// Kept from GameMain because start-up applies it much later, once settings and render context
// exist.
std::string g_CommandLine;

// Stands in for the window handle: the platform has a single main window.
int g_WindowToken = 1;

int32_t ComputeScreenDepth(const SurfaceInfo& info)
{
    // A green mask of 0x3E0 is five bits wide, the 5-5-5 layout, which uses 15 bits although a
    // pixel takes two bytes. A two-byte pixel with another mask gives 2 * 8 = 16.
    if (info.greenMask == 0x3E0)
        return 15;
    return static_cast<int32_t>(info.bytesPerPixel * 8);
}

void DispatchMessage(const TWindowMessage& message) { MainWindowProc(message); }

// Destroying the window sends it WM_DESTROY at once, as the window system does.
void DestroyMainWindow()
{
    if (!g_MainWindow)
        return;
    // Cleared before the message goes out, so a second request to destroy the window returns at
    // the test above.
    g_MainWindow = nullptr;
    PlatformDestroyWindow();
    TWindowMessage destroy;
    destroy.message = WM_DESTROY;
    MainWindowProc(destroy);
}

void ProbeMemory()
{
    // Failing the first block ends the program before any window exists; failing the second only
    // warns.
    void* first = malloc(MEMORY_PROBE_FIRST);
    if (!first) {
        PlatformMessageBox("Insufficient Memory!",
                           "There is not enough memory availabe to run safely.  \nPlease free up more hard drive space "
                           "and/or close other applications and try again.");
        exit(0);
    }
    void* second = malloc(MEMORY_PROBE_SECOND);
    if (!second)
        PlatformMessageBox("Low Memory Warning!",
                           "There is not enough memory availabe to run safely.  \nIt would be best if you were to free "
                           "up more hard drive space and\\or close other applications first.  \nYou will be allowed "
                           "to continue, but you may encounter problems, particularly with the 3D perspective views.");
    free(second);
    free(first);
}

} // namespace

// With mask 0x2, setting turns 0x5 into 0x7 and clearing turns 0x7 back into 0x5.
uint32_t SetOrClearBits(uint32_t value, uint32_t mask, bool set) { return set ? (value | mask) : (value & ~mask); }

void EmptyHook() {}

int GameMain(const char* commandLine)
{
    g_CommandLine = commandLine ? commandLine : "";
    // Every relative path of the program is taken from the executable's folder.
    SetCurrentDir(GetExecutableDir());
    ProbeMemory();
    if (!RegisterMainWindowClass(&g_WindowToken))
        return 0;
    if (!CreateMainWindow(&g_WindowToken, 1))
        return 0;

    TWindowMessage message;
    int exitCode = 0;
    // A frame is tried before each message. When no tick is due it does little and still returns
    // 1, so queued messages are handled quickly.
    while (RunFrame()) {
        if (PlatformPeekMessage(message, false)) {
            PlatformPeekMessage(message, true);
            if (message.message == WM_QUIT) {
                exitCode = static_cast<int>(message.wParam);
                break;
            }
            DispatchMessage(message);
            // Skips the sleep below, so the program waits only once the queue is empty.
            continue;
        }
        // Nothing to do until the next tick is due or a message arrives: sleep instead of spinning a core.
        const int32_t elapsed = static_cast<int32_t>(PlatformTimeMs() - LastTickTime);
        const int32_t wait = g_TickLengthMs - elapsed;
        if (wait > 0)
            PlatformWaitMessage(static_cast<uint32_t>(wait));
    }
    // The frame that ended the program may have left its quit message (and the status it carries) unread.
    if (exitCode == 0) {
        while (PlatformPeekMessage(message, true)) {
            if (message.message == WM_QUIT) {
                exitCode = static_cast<int>(message.wParam);
                break;
            }
        }
    }
    // Does nothing if a frame or WM_DESTROY has already shut the game down; it matters when the
    // loop ends on a quit message.
    GameShutdown();
    PlatformShutdown();
    return exitCode;
}

bool RegisterMainWindowClass(void* instance) { return PlatformInit(); }

bool CreateMainWindow(void* instance, int showCommand)
{
    g_Instance = instance;
    if (!PlatformCreateWindow(WINDOW_TITLE, g_ClientWidth, g_ClientHeight))
        return false;
    // Set before GameStartup, which creates the first rasterizer for this handle.
    g_MainWindow = &g_WindowToken;
    CenterWindow(g_MainWindow, nullptr);
    GameStartup(g_MainWindow, instance);
    return true;
}

// The platform centres the window inside the desktop's usable area when it creates it; there is nothing to move.
void CenterWindow(void* window, void* parent) {}

void MainWindowProc(const TWindowMessage& message)
{
    switch (message.message) {
    case WM_CREATE:
    case WM_DISPLAYCHANGE:
    case WM_COMMAND: break;
    // Arrives from DestroyMainWindow, so closing the window releases the game through the same
    // path as other exits.
    case WM_DESTROY: GameShutdown(); break;
    case WM_MOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: EmptyHook(); break;
    case WM_SIZE:
        PlatformGetClientSize(g_ClientWidth, g_ClientHeight);
        EmptyHook();
        break;
    case WM_ACTIVATE: OnAppActivate(g_MainWindow, message.wParam); break;
    case WM_PAINT: break;
    case WM_CLOSE:
    // RunFrame leaves WM_QUIT in the queue and GameMain takes it itself, so that its exit status
    // can be read.
    case WM_QUIT: DestroyMainWindow(); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: OnMouseMessage(g_MainWindow, message.message, message.wParam, message.lParam); break;
    default: break;
    }
}

void GameStartup(void* window, void* instance)
{
    // Saves interrupted by a crash or a kill leave their temporary files behind; nothing writes yet, so they go.
    int stale = 0;
    for (const char* folder : {".", LEVEL_FOLDER, SAVED_GAME_FOLDER})
        stale += RemoveStaleTempFiles(folder);
    if (stale > 0)
        DebugPrintf("Removed %d temporary files of interrupted saves\n", stale);
    ChooseD3DDriverDialog(window, instance);
    LoadUITextFile("data/ui/AttributesWindow.eng");

    // A missing, outdated or damaged settings file is replaced by defaults (and saved) inside the load.
    g_Settings.LoadDefault();
    // Installed before the world and rasterizers are made, since the rasterizer switches read
    // GetSettings.
    SetSettings(&g_Settings);
    g_Settings.m_Display.qualityFlags |= QUALITY_FEATURE_BIT0;
    // Holding F12 at launch flips full screen, and the save below makes the choice last.
    if (PlatformGetAsyncKeyState(VK_F12) & 0x8000)
        g_Settings.m_Display.fullScreen = g_Settings.m_Display.fullScreen ? 0 : 1;
    g_Settings.Save();
    if (g_Settings.m_Display.fullScreen)
        PlatformSetFullScreen(true);

    // Created before the world but not set up until a rasterizer exists; UseSoftwareRasterizer
    // below does that.
    g_RenderContext = new CMeshRenderer();
    InstallSessionLink();
    // A peer's state message may name a combat object; the factory makes them from here on.
    RegisterObjectTypes();
    RegisterLevelScreens();
    // The particles' collisions name surfaces by the physics' own material table.
    SetPhysicsMaterialTable(static_cast<int32_t>(PHYSICS_MATERIAL_COUNT), &PhysicsMaterialName);
    RegisterCreatureSpawners();
    g_SkiWorld = new CFrontEndWorld(window, instance);
    // The font comes from the world's cache, so the world has to exist before the label.
    CTrueTypeFont* helpFont = g_SkiWorld->GetFontCache()->GetFont("Arial", 11, 0x34C521, true, false, true, 0, 0, 0);
    g_HelpTextLabel =
        new CUILabel(-1, helpFont, " ", 10, 10, g_SkiWorld->GetViewWidth() + 10, g_SkiWorld->GetViewHeight() + 10);
    g_SkiWorld->SetHelpTextLabel(g_HelpTextLabel);

    g_ResourceLibrary = new CResourceLibrary();
    g_ResourceLibrary->SetWorld(g_SkiWorld);
    g_ResourceLibrary->SetLoader(RESOURCE_MESH, &g_MeshLoader);
    g_ResourceLibrary->SetLoader(RESOURCE_TEXTURE, &g_TextureLoader);
    g_ResourceLibrary->SetLoader(RESOURCE_TGA, &g_TextureLoader);
    g_ResourceLibrary->SetLoader(RESOURCE_PARTICLES, &g_ParticleLoader);
    CTexture::SetLoadSettings(g_Settings.m_Display.textureDetail, g_Settings.m_Display.renderer);
    RegisterGameResources(*g_ResourceLibrary);

    CInputMan* input = GetInputMan();
    input->Init(instance, window);
    // The game logic lets actions through once a level runs.
    input->SetActionsSuspended(true);

    g_SoundMan.Init(g_ResourceLibrary, window, &g_Settings);

    g_Settings.ApplyBindings(*input);
    // Comes after the save above, so changes the command line makes to the settings are not part
    // of it.
    ApplyCommandLine(g_CommandLine.c_str(), g_Settings, g_RenderContext, g_RequireBuildings);

    g_SkiWorld->SetResourceLibrary(g_ResourceLibrary);
    g_SkiWorld->SetInputMan(input);
    g_SkiWorld->SetSoundMan(&g_SoundMan);
    // Widgets play their sounds through the sound manager and hand their help texts to the world.
    SetUISoundHandler([](int32_t soundId) { PlaySoundById(soundId); });
    SetPointerHelpTextHandler([](const char* text) {
        // The handler can be called with the world gone, and a null text clears the help line.
        if (g_SkiWorld)
            g_SkiWorld->SetHelpText(text ? text : "");
    });
    g_SkiWorld->SetRenderContext(g_RenderContext);

    g_SoundCueTable = std::make_unique<CSoundCueTable>();
    // Loaded before being installed, so users of the installed table do not meet an empty one. The
    // music player follows the same order.
    g_SoundCueTable->Load(*g_ResourceLibrary);
    SetSoundCueTable(g_SoundCueTable.get());
    g_MusicPlayer = std::make_unique<CMusicPlayer>();
    g_MusicPlayer->Load(*g_ResourceLibrary);
    SetMusicPlayer(g_MusicPlayer.get());

    // The tick clock starts after the loading above, so that time does not turn into a burst of
    // ticks.
    LastTickTime = PlatformTimeMs();
    PlatformShowCursor(false);
    // Has to follow the world and render context, because the setup takes the world's fog and
    // lights.
    UseSoftwareRasterizer();
    TScreenHost host;
    // Screens switch rasterizer through these callbacks and restart the clock after long work such
    // as loading.
    host.useLevelRenderer = &UseD3DRasterizer;
    host.useMenuRenderer = &UseSoftwareRasterizer;
    host.restartTickClock = [] { LastTickTime = PlatformTimeMs(); };
    SetScreenHost(host);
    InstallFrontEnd();
    StartFrontEnd(*g_SkiWorld);
}

int32_t RunFrame()
{
    if (!g_SkiWorld)
        return 0;
    // A world with no layers left ends the program. The shutdown clears g_SkiWorld, which the next
    // test turns into a 0 for GameMain.
    if (!g_SkiWorld->HasLayers())
        GameShutdown();
    if (!g_SkiWorld)
        return 0;

    g_TickLengthMs = TICK_MS;
    g_TickCap = MAX_TICKS_PER_FRAME;
    // Holding Ctrl+W changes only the interval and the cap. Each tick still advances the world by
    // TICK_SECONDS, so game speed changes relative to real time.
    if (PlatformIsKeyDown(VK_CONTROL) && PlatformIsKeyDown('W')) {
        g_TickLengthMs = FAST_TICK_MS;
        g_TickCap = FAST_MAX_TICKS_PER_FRAME;
    }
    const uint32_t now = PlatformTimeMs();
    // Whole ticks only: with a 30 ms tick, 70 ms gives 2, and the other 10 ms count towards the
    // next frame.
    const int32_t rawTicks = static_cast<int32_t>(now - LastTickTime) / g_TickLengthMs;
    const int32_t ticks = rawTicks < g_TickCap ? rawTicks : g_TickCap;
    const uint32_t t0 = PlatformTimeMs();
    g_SkiWorld->GetMouseCursor()->SetShape(CURSOR_SHAPE_DEFAULT);

    int32_t ran = 0;
    for (int32_t i = 0; i < ticks; ++i) {
        TWindowMessage message;
        // Messages are handled before each tick, so input reaches the tick that follows it.
        // WM_QUIT stays queued for GameMain.
        while (PlatformPeekMessage(message, false) && message.message != WM_QUIT) {
            PlatformPeekMessage(message, true);
            DispatchMessage(message);
        }
        // A message just handled may have closed the window and deleted the world.
        if (!g_SkiWorld) {
            g_LastFrameTicks = ran;
            return 0;
        }
        PlatformGetCursorPos(g_SkiWorld->m_PointerX, g_SkiWorld->m_PointerY);
        g_SkiWorld->ClearHelpText();
        g_SkiWorld->Tick(TICK_SECONDS);
        // A click is set on button release and lives for one tick; without this, later ticks would
        // see it again.
        g_SkiWorld->m_LeftClick = 0;
        g_SkiWorld->m_RightClick = 0;
        ++ran;
    }
    g_LastFrameTicks = ran;

    const uint32_t t1 = PlatformTimeMs();
    // Without a tick the picture would not have changed. The test also keeps the division by ticks
    // below from dividing by zero.
    if (ticks > 0 && g_AppActive) {
        g_SkiWorld->Draw(g_RenderContext);
        const uint32_t t2 = PlatformTimeMs();
        const float tickTime = static_cast<float>(t1 - t0);
        const float drawTime = static_cast<float>(t2 - t1);
        const float timePerTick = tickTime / static_cast<float>(ticks);
        // Both times can be 0 on a millisecond clock, hence the fallback of 1. Ticks of 10 ms and
        // a draw of 15 ms give 1000 / 25 = 40.
        const float frameRate = tickTime + drawTime > 0.0f ? 1000.0f / (tickTime + drawTime) : 1.0f;
        CRasterizerInterface* rasterizer = GetRasterizer();
        if (rasterizer && rasterizer->IsWindowed()) {
            char title[160];
            snprintf(title, sizeof(title), "Frame Rate = %f, Ticks Per Frame = %d, Time Per Tick = %f",
                     static_cast<double>(frameRate), ticks, static_cast<double>(timePerTick));
            PlatformSetWindowTitle(title);
        }
        if (g_SkiWorld->HasLogicLayer())
            g_SkiWorld->EndOfFrame();
    }

    // When the cap cut the count, the backlog is dropped: 10 due with a cap of 4 runs 4 and
    // forgets 6, and one tick is due at once next frame. Otherwise the clock moves by the ticks
    // run, which keeps the remainder.
    if (rawTicks > ticks)
        LastTickTime = now - static_cast<uint32_t>(g_TickLengthMs);
    else
        LastTickTime += static_cast<uint32_t>(ticks * g_TickLengthMs);
    return 1;
}

void GameShutdown()
{
    // GameMain, RunFrame and WM_DESTROY can each get here in one exit; only the first call does
    // the work.
    if (!g_SkiWorld)
        return;
    // The level goes first, while the rasterizer, library and sound manager it may use are still
    // there.
    if (g_SkiWorld->HasLogicLayer())
        g_SkiWorld->UnloadLogicLayer();
    if (CRasterizerInterface* rasterizer = GetRasterizer())
        rasterizer->ReleaseAllTextures();
    delete g_SkiWorld;
    g_SkiWorld = nullptr;
    // Detached before the sound manager and help label they lead to are shut down.
    SetUISoundHandler(nullptr);
    SetPointerHelpTextHandler(nullptr);
    g_MusicPlayer.reset();
    g_SoundCueTable.reset();
    // The sound manager gives its sample buffers back while the library still holds the samples, and closes the
    // audio device before the platform shuts down.
    g_SoundMan.Shutdown();
    delete g_HelpTextLabel;
    g_HelpTextLabel = nullptr;
    // The world unloads the library's objects as it goes, so the library outlives it.
    delete g_ResourceLibrary;
    g_ResourceLibrary = nullptr;
    // Deleting a null rasterizer does nothing, so this also holds if none was made.
    delete GetRasterizer();
    SetRasterizer(nullptr);
    delete g_RenderContext;
    g_RenderContext = nullptr;
    // Marks that no rasterizer exists, so a later switch would build one instead of returning
    // early.
    g_RasterizerMode = 0xFF;
    DebugPrintf("Program should quit normally now...\n");
    PlatformShowCursor(true);
    // Leaves the quit message that GameMain looks for after its loop.
    PlatformPostQuitMessage();
}

void OnAppActivate(void* window, uint32_t wParam)
{
    // The low word is the activation state and the high word is nonzero for a minimized window, so
    // 0x00010001, active but minimized, gives 0.
    g_AppActive = (HighWord(wParam) == 0 && LowWord(wParam) != 0) ? 1 : 0;
    // Textures are released on losing and on gaining activation alike. Before start-up has made
    // the render context there is nothing to release.
    if (g_RenderContext) {
        DebugPrintf("MainLoop: Flushing all textures on window activation!\n");
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->ReleaseTextureSurfaces();
    }
}

void OnMouseMessage(void* window, uint32_t message, uint32_t wParam, int32_t lParam)
{
    CSkiWorld* world = g_SkiWorld;
    if (!world)
        return;
    // The position is packed with x in the low word and y in the high: 0x00640032 is x 50, y 100.
    const uint32_t pos = static_cast<uint32_t>(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        world->m_LastClickX = LowWord(pos);
        world->m_LastClickY = HighWord(pos);
        break;
    default: break;
    }
    switch (message) {
    case WM_LBUTTONDOWN: world->LeftButtonDownFlag = 1; break;
    case WM_LBUTTONUP:
        world->LeftButtonDownFlag = 0;
        // The click counts on release, while the down flag tracks whether the button is held.
        world->m_LeftClick = 1;
        break;
    case WM_RBUTTONDOWN: world->m_RightButtonDown = 1; break;
    case WM_RBUTTONUP:
        world->m_RightButtonDown = 0;
        world->m_RightClick = 1;
        break;
    case WM_MOUSEWHEEL: {
        // The signed cast gives the direction: 0xFF88 becomes -120, a backward turn. Only the sign
        // is used, so the size of the turn is lost.
        const int16_t delta = static_cast<int16_t>(HighWord(wParam));
        if (delta > 0)
            world->m_WheelForward = 1;
        else if (delta < 0)
            world->m_WheelBack = 1;
        break;
    }
    default: break;
    }
}

void UseSoftwareRasterizer()
{
    // Already in use, so repeated calls from the screens cost nothing.
    if (g_RasterizerMode == 0)
        return;
    delete GetRasterizer();
    auto* rasterizer = new CSoftwareRasterizer();
    SetRasterizer(rasterizer);
    if (g_RenderContext)
        g_RenderContext->m_LodScale = 1.0f;
    // Menus run at a fixed size and depth; only the full-screen choice comes from the settings.
    TDisplayDescription display;
    display.width = 640;
    display.height = 480;
    display.depth = 16;
    display.renderer = 1;
    display.fullScreen = GetSettings()->m_Display.fullScreen != 0;
    rasterizer->CreateForWindow(g_MainWindow, display);
    // Menus pass no camera; the level rasterizer supplies one instead.
    if (g_RenderContext && g_SkiWorld)
        g_RenderContext->Setup(rasterizer, nullptr, g_SkiWorld->GetFogParams(), g_SkiWorld->GetLightSet(),
                               RENDER_FLAGS_DEFAULT);
    // Read from the frame buffer actually created, not from the depth asked for.
    g_ScreenDepth = ComputeScreenDepth(*rasterizer->GetFrameBufferInfo());
    if (g_SkiWorld)
        g_SkiWorld->GetGlobalArt()->Refresh();
    g_RasterizerMode = 0;
}

void UseD3DRasterizer()
{
    // The level view's camera until the world gives the render context its own; lives until exit.
    static std::unique_ptr<CCamera> defaultCamera;
    if (!defaultCamera)
        defaultCamera = std::make_unique<CCamera>();
    if (g_RasterizerMode != 1) {
        delete GetRasterizer();
        // Cleared at once, so nothing can reach the deleted rasterizer while its successor is
        // being created.
        SetRasterizer(nullptr);
        CSettings* settings = GetSettings();
        CRasterizerInterface* rasterizer = nullptr;
        if (settings->m_Display.renderer == 0) {
            auto* hardware = new CD3DRasterizer();
            SetRasterizer(hardware);
            if (g_RenderContext)
                g_RenderContext->m_LodScale = 1.0f;
            // The detail level is clamped to 0 to 1, so 1.5 becomes exactly 1 and passes the
            // equality test that picks the larger last cache entry.
            settings->m_Display.textureDetail = std::clamp(settings->m_Display.detailLevel, 0.0f, 1.0f);
            if (hardware->Create(g_MainWindow, settings->m_Display.ToDescription(), false)) {
                const float side256 = settings->m_Display.textureDetail == 1.0f ? 30.0f : 2.0f;
                hardware->GetCache().Configure(200, 1200, {100, 200, 250, 200, 200, 180, 80, 40, side256},
                                               {1, 1, 1, 1, 1, 1, 1, 1, 1});
                rasterizer = hardware;
            } else {
                // No OpenGL (the dummy video driver) or no usable device: the level runs on the software back end.
                DebugPrintf("MainLoop: hardware renderer not available, using the software renderer\n");
                // It was installed before Create, so a failed one has to be uninstalled before it
                // is deleted.
                SetRasterizer(nullptr);
                delete hardware;
            }
        }
        // Reached when the settings choose another renderer and when creating the hardware one
        // failed.
        if (!rasterizer) {
            // Cleared for the running program; start-up sets the bit again at the next launch.
            settings->m_Display.qualityFlags &= ~QUALITY_FEATURE_BIT0;
            auto* software = new CSoftwareRasterizer();
            SetRasterizer(software);
            if (g_RenderContext) {
                g_RenderContext->m_LodScale = 0.5f;
                g_RenderContext->m_TextureDetail = 0.5f;
            }
            software->CreateForWindow(g_MainWindow, settings->m_Display.ToDescription());
            rasterizer = software;
        }
        // A camera the world has already given is kept; the default only fills the gap.
        if (g_RenderContext && g_SkiWorld)
            g_RenderContext->Setup(rasterizer,
                                   g_RenderContext->m_Camera ? g_RenderContext->m_Camera : defaultCamera.get(),
                                   g_SkiWorld->GetFogParams(), g_SkiWorld->GetLightSet(), RENDER_FLAGS_DEFAULT);
        g_ScreenDepth = ComputeScreenDepth(*rasterizer->GetFrameBufferInfo());
        g_SpriteScreenDepth = g_ScreenDepth;
        if (g_SkiWorld)
            g_SkiWorld->GetGlobalArt()->Refresh();
        // Set after a fallback too, so hardware is tried again only once the menus have switched
        // the mode away.
        g_RasterizerMode = 1;
    }
    // Outside the mode test, so the surfaces are remade even when the level rasterizer was already
    // in place.
    if (g_SkiWorld)
        g_SkiWorld->RecreateScrollSurfaces();
}
