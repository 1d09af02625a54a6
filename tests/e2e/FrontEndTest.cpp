// The menus through the real start-up and frame loop with scripted input: opening, splash and title, a level
// started from instant action, saved from the escape menu, abandoned, loaded back, abandoned again, and Quit with
// its exit status; and the first challenge started on its level with its money. The data set is the default one the
// build makes, seen from a scratch folder whose saved-games folder starts empty.
#include "core/ByteReader.h"
#include "core/MusicPlayer.h"
#include "core/Settings.h"
#include "core/SoundMan.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "play/SkiEditLayer.h"
#include "startup/MainLoop.h"
#include "tests/TestScratchDir.h"
#include "tests/e2e/FrameReference.h"
#include "tests/e2e/TextContrast.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UIVertScrollBar.h"
#include "ui/screens/ChallengeSelect.h"
#include "ui/screens/EscapeMenuScreen.h"
#include "ui/screens/GameSettings.h"
#include "ui/screens/InstantAction.h"
#include "ui/screens/LevelEdit.h"
#include "ui/screens/LoadGame.h"
#include "ui/screens/SaveGameScreen.h"
#include "ui/screens/VekScreen.h"
#include "world/LevelFile.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

int g_Token = 1;

class FrontEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game's data, linked folder by folder; saved games land in the scratch folder's own.
        const std::filesystem::path data = std::filesystem::path(VALMORA_TEST_GAME_DIR) / "data";
        std::filesystem::create_directories(m_Dir / std::string("data/saved_games"));
        for (const auto& entry : std::filesystem::directory_iterator(data))
            if (entry.path().filename() != "saved_games")
                std::filesystem::create_directory_symlink(entry.path(),
                                                          m_Dir / ("data/" + entry.path().filename().string()));
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([](const char*) {});
        PlatformSetClock(&m_Clock);
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        ASSERT_TRUE(windowed.Save());
        ASSERT_TRUE(RegisterMainWindowClass(&g_Token));
        ASSERT_TRUE(CreateMainWindow(&g_Token, 1));
        m_World = dynamic_cast<CSkiWorld*>(GetGameWorld());
        ASSERT_NE(m_World, nullptr);
        PlatformInjectMouseMove(5, 5);
        Frames(1);
    }
    void TearDown() override
    {
        if (GetGameWorld())
            GameShutdown();
        PlatformDestroyWindow();
        PlatformResetInputState();
        PlatformSetClock(nullptr);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_Clock.Advance(TICK_MS);
            ASSERT_EQ(RunFrame(), 1);
        }
    }
    void Click(int x, int y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(2);
        PlatformInjectMouseButton(0, true);
        Frames(2);
        PlatformInjectMouseButton(0, false);
        Frames(3);
    }
    void Key(int vk)
    {
        PlatformInjectKey(vk, true);
        Frames(2);
        PlatformInjectKey(vk, false);
        Frames(2);
    }
    // The names of the layers from the bottom up, joined by spaces.
    std::string Layers() const
    {
        std::string out;
        for (const CGameActionLayer* layer : m_World->GetLayers())
            if (!layer->IsPendingDelete())
                out += std::string(out.empty() ? "" : " ") + const_cast<CGameActionLayer*>(layer)->GetName();
        return out;
    }
    bool HasLayer(const std::string& name) const
    {
        return (" " + Layers() + " ").find(" " + name + " ") != std::string::npos;
    }
    // Runs frames until the layer is up (at most n frames).
    bool WaitFor(const std::string& name, int n)
    {
        for (int i = 0; i < n && !HasLayer(name); ++i)
            Frames(1);
        return HasLayer(name);
    }
    // The title menu takes presses only after its first updates.
    void WaitOutTitle() { Frames(16); }

    CScratchCurrentDir m_Dir{"frontend"};
    CFakeClock m_Clock;
    CSkiWorld* m_World = nullptr;
};

// Places of the buttons on the 640 x 480 frame (their pictures say where they are).
constexpr int TITLE_X = 320;
constexpr int TITLE_INSTANT_Y = 145, TITLE_CHALLENGES_Y = 188, TITLE_LOAD_Y = 231, TITLE_SETTINGS_Y = 317,
              TITLE_CREDITS_Y = 360, TITLE_QUIT_Y = 403;
constexpr int SETTINGS_OK_X = 320, SETTINGS_OK_Y = 457;
constexpr int CREDITS_OK_X = 320, CREDITS_OK_Y = 457;
constexpr int START_X = 115, START_Y = 423;
constexpr int ESCAPE_X = 320, ESCAPE_RESUME_Y = 193, ESCAPE_SAVE_Y = 248, ESCAPE_ABORT_Y = 303;
constexpr int FILE_OK_X = 355, FILE_OK_Y = 461;
constexpr int NAME_X = 300, NAME_Y = 163;

TEST_F(FrontEndTest, OpeningSplashTitleALevelSavedLoadedAbandonedAndQuitWithStatusOne)
{
    // The opening runs until clicked.
    ASSERT_EQ(Layers(), "CSplashScreenLogic");
    Frames(10);
    ASSERT_EQ(Layers(), "CSplashScreenLogic");
    e2e::CompareFrame("menu_opening");
    Click(320, 240);
    ASSERT_TRUE(WaitFor("CSplashScreen", 3)) << Layers();
    // The press that skipped the opening does not skip the splash: it lasts its 120 ticks.
    Frames(100);
    EXPECT_EQ(Layers(), "CSplashScreen");
    e2e::CompareFrame("menu_splash");
    ASSERT_TRUE(WaitFor("CTitleScreen", 30)) << Layers();
    EXPECT_TRUE(MenuOpenFlag);

    // A click in the title's first updates is ignored; the same click later opens the screen.
    PlatformInjectMouseMove(TITLE_X, TITLE_INSTANT_Y);
    Frames(1);
    PlatformInjectMouseButton(0, true);
    Frames(1);
    PlatformInjectMouseButton(0, false);
    Frames(20);
    EXPECT_EQ(Layers(), "CTitleScreen");
    e2e::CompareFrame("menu_title");
    Click(TITLE_X, TITLE_INSTANT_Y);
    ASSERT_TRUE(WaitFor("CInstantAction", 3)) << Layers();
    Frames(1);
    e2e::CompareFrame("menu_instant_action");

    // Start the first level at the middle difficulty.
    Click(START_X, START_Y);
    ASSERT_TRUE(m_World->HasLogicLayer()) << m_World->GetLevelError();
    CResortModel* level = m_World->GetResortModel();
    ASSERT_NE(level->GetStats(), nullptr);
    EXPECT_EQ(level->GetStats()->m_Cash, level->GetWorldParams().m_StartingMoney + 20000.0);
    EXPECT_FALSE(MenuOpenFlag);
    Frames(5);
    EXPECT_FALSE(HasLayer("CInstantAction"));

    // Escape opens the menu; a second Escape opens no second one.
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    EXPECT_TRUE(m_World->IsMenuOpen());
    // With jukebox tracks to fade back in the menu is silent; with one track or none it plays the title tune.
    for (CGameActionLayer* layer : m_World->GetLayers())
        if (auto* menu = dynamic_cast<CEscapeMenuScreen*>(layer)) {
            const bool tracks = GetMusicPlayer() && GetMusicPlayer()->GetTrackCount() > 1;
            EXPECT_EQ(menu->m_TuneVoice >= 0, !tracks && m_World->GetSoundMan()) << menu->m_TuneVoice;
        }
    Frames(1);
    e2e::CompareFrame("menu_escape");
    Key(VK_ESCAPE);
    int menus = 0;
    for (const CGameActionLayer* layer : m_World->GetLayers())
        menus += std::string(const_cast<CGameActionLayer*>(layer)->GetName()) == "CEscapeMenuScreen";
    EXPECT_EQ(menus, 1);

    // Save under the name the field starts with: its angle brackets become underscores.
    Click(ESCAPE_X, ESCAPE_SAVE_Y);
    ASSERT_TRUE(WaitFor("CSaveGameScreen", 3)) << Layers();
    EXPECT_TRUE(m_World->IsMenuOpen());
    Frames(1);
    e2e::CompareFrame("menu_save_game");
    Click(FILE_OK_X, FILE_OK_Y);
    Frames(3);
    EXPECT_FALSE(HasLayer("CSaveGameScreen"));
    EXPECT_TRUE(FileExists("data/saved_games/_Enter Name_.sav"));
    EXPECT_FALSE(MenuOpenFlag);
    const double savedCash = level->GetStats()->m_Cash;

    // A typed name: a click puts the caret in the field, Backspace takes the starting text away letter by letter,
    // keys without Shift type small letters, and a click on Save while the field is focused both releases the
    // field and saves.
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    Click(ESCAPE_X, ESCAPE_SAVE_Y);
    ASSERT_TRUE(WaitFor("CSaveGameScreen", 3)) << Layers();
    Click(NAME_X, NAME_Y);
    for (size_t i = 0; i < std::string("<Enter Name>").size(); ++i)
        Key(VK_BACK);
    for (int vk : {'R', 'I', 'D', 'G', 'E', '2'})
        Key(vk);
    Click(FILE_OK_X, FILE_OK_Y);
    Frames(3);
    EXPECT_FALSE(HasLayer("CSaveGameScreen")) << Layers();
    EXPECT_TRUE(FileExists("data/saved_games/ridge2.sav"));
    EXPECT_FALSE(MenuOpenFlag);

    // Abort: the level goes, the title comes back.
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    Click(ESCAPE_X, ESCAPE_ABORT_Y);
    ASSERT_TRUE(WaitFor("CTitleScreen", 3)) << Layers();
    EXPECT_FALSE(m_World->HasLogicLayer());
    Frames(2);
    EXPECT_EQ(Layers(), "CTitleScreen");

    // Load the saved game back.
    WaitOutTitle();
    Click(TITLE_X, TITLE_LOAD_Y);
    ASSERT_TRUE(WaitFor("CLoadGame", 3)) << Layers();
    // The saved games are listed by their files.
    CLoadGame* load = nullptr;
    for (CGameActionLayer* layer : m_World->GetLayers())
        if (auto* screen = dynamic_cast<CLoadGame*>(layer))
            load = screen;
    ASSERT_TRUE(load && load->m_List);
    ASSERT_EQ(load->m_List->GetCount(), 2);
    EXPECT_EQ(load->m_List->GetItem(0), "_Enter Name_.sav\n");
    EXPECT_EQ(load->m_List->GetItem(1), "ridge2.sav\n");
    Click(200, 224); // the first row
    e2e::CompareFrame("menu_load_game");
    Click(FILE_OK_X, FILE_OK_Y);
    ASSERT_TRUE(m_World->HasLogicLayer()) << m_World->GetLevelError();
    EXPECT_NEAR(m_World->GetResortModel()->GetStats()->m_Cash, savedCash, 1.0);
    Frames(5);

    // A scenario message: one popup per record at a time; its OK moves the scenario one step on.
    TScenarioRecord& scenario = *m_World->GetResortModel()->ScenarioForPopups();
    const int32_t step = scenario.m_Step;
    EXPECT_TRUE(ShowScenarioPopup(2, "Build a lift to the top.", &scenario));
    EXPECT_FALSE(ShowScenarioPopup(1, "A second message", &scenario));
    Frames(2);
    int popups = 0;
    for (const CGameActionLayer* layer : m_World->GetLayers())
        popups += std::string(const_cast<CGameActionLayer*>(layer)->GetName()) == "CVekScreen";
    EXPECT_EQ(popups, 1);
    Click(490, 389); // Ok
    EXPECT_EQ(scenario.m_Step, step + 1);
    EXPECT_EQ(GetScenarioPopup(&scenario), nullptr);
    EXPECT_FALSE(HasLayer("CVekScreen"));
    // The back button steps back.
    EXPECT_TRUE(ShowScenarioBackButton(&scenario));
    Frames(2);
    Click(60, 480 - 44 - 24 + 12); // the button is 24 pixels high, 44 above the bottom
    EXPECT_EQ(scenario.m_Step, step);
    EXPECT_FALSE(HasLayer("CVekScreen"));

    // Pausing shows the pause picture, which goes once the game runs again.
    m_World->GetResortModel()->SetMode(MODE_PAUSE);
    Frames(2);
    EXPECT_TRUE(HasLayer("CPauseOverlay")) << Layers();
    m_World->GetResortModel()->SetMode(MODE_PAUSE);
    Frames(2);
    EXPECT_FALSE(HasLayer("CPauseOverlay")) << Layers();

    // Abort again and quit from the title: the quit message carries status 1.
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    Click(ESCAPE_X, ESCAPE_ABORT_Y);
    ASSERT_TRUE(WaitFor("CTitleScreen", 3)) << Layers();
    EXPECT_FALSE(m_World->HasLogicLayer());

    // The settings and the credits, and back.
    WaitOutTitle();
    Click(TITLE_X, TITLE_SETTINGS_Y);
    ASSERT_TRUE(WaitFor("CGameSettings", 3)) << Layers();
    Frames(1);
    e2e::CompareFrame("menu_settings");
    Click(SETTINGS_OK_X, SETTINGS_OK_Y);
    ASSERT_TRUE(WaitFor("CTitleScreen", 3)) << Layers();
    WaitOutTitle();
    Click(TITLE_X, TITLE_CREDITS_Y);
    ASSERT_TRUE(WaitFor("CCreditsScreen", 3)) << Layers();
    Frames(30);
    e2e::CompareFrame("menu_credits");
    Click(CREDITS_OK_X, CREDITS_OK_Y);
    ASSERT_TRUE(WaitFor("CTitleScreen", 3)) << Layers();

    WaitOutTitle();
    PlatformInjectMouseMove(TITLE_X, TITLE_QUIT_Y);
    Frames(2);
    PlatformInjectMouseButton(0, true);
    Frames(2);
    PlatformInjectMouseButton(0, false);
    bool quit = false;
    uint32_t status = 0;
    for (int i = 0; i < 5 && !quit; ++i) {
        m_Clock.Advance(TICK_MS);
        RunFrame();
        TWindowMessage message;
        while (PlatformPeekMessage(message, true))
            if (message.message == WM_QUIT) {
                quit = true;
                status = message.wParam;
                break;
            }
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(status, 1u);
}

// The map editor's bar at 640: the main menu button and the clockwise turn (their pictures' top left corners).
constexpr int EDITOR_MAIN_X = 217 + 12, EDITOR_MAIN_Y = 7 + 8;
constexpr int EDITOR_TURN_X = 338 + 12, EDITOR_TURN_Y = 431 + 10;

TEST_F(FrontEndTest, TheMapEditorTurnsAboutTheMiddleOfItsViewAndSavesALevelFromItsEscapeMenu)
{
    // The editor writes into the levels folder: a folder of this test's own, holding the default levels.
    const std::filesystem::path levels = m_Dir / std::string("data/levels");
    std::filesystem::remove(levels);
    std::filesystem::create_directory(levels);
    std::vector<std::string> defaults;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(VALMORA_TEST_GAME_DIR) / "data/levels"))
        if (entry.path().extension() == ".lev") {
            std::filesystem::create_symlink(entry.path(), levels / entry.path().filename());
            defaults.push_back(entry.path().stem().string());
        }
    ASSERT_FALSE(defaults.empty());

    auto* editor = new CSkiEditLayer(m_World);
    ASSERT_TRUE(m_World->BeginLevel(editor, true, false, std::string(), 64)) << m_World->GetLevelError();
    Frames(5);
    CSkiObserverCam* camera = m_World->GetObserverCam();
    ASSERT_NE(camera, nullptr);
    // A new map opens on its middle.
    const float middle = 1000.0f + 5.0f * static_cast<float>(editor->GetColumns());
    EXPECT_NEAR(camera->m_GroundPoint.x, middle, 2.0f * CELL_SIZE);
    EXPECT_NEAR(camera->m_GroundPoint.y, middle, 2.0f * CELL_SIZE);

    // A quarter turn from the bar keeps the same ground in the middle of the view, wherever the view was moved.
    m_World->MoveCameraToGround(middle - 120.0f, middle + 70.0f);
    Frames(3);
    const TVector3 before = camera->m_GroundPoint;
    EXPECT_NEAR(before.x, middle - 120.0f, 2.0f * CELL_SIZE);
    Click(EDITOR_TURN_X, EDITOR_TURN_Y);
    PlatformInjectMouseMove(320, 240);
    Frames(60);
    EXPECT_EQ(editor->Play().GetViewDirection(), 1);
    const TVector3 after = camera->m_GroundPoint;
    EXPECT_NEAR(after.x, before.x, 2.0f * CELL_SIZE) << "the turn moved the view to " << after.x << "," << after.y;
    EXPECT_NEAR(after.y, before.y, 2.0f * CELL_SIZE) << "the turn moved the view to " << after.x << "," << after.y;

    // Escape and the bar's main menu button both open the escape menu.
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    Click(ESCAPE_X, ESCAPE_RESUME_Y);
    Frames(3);
    ASSERT_FALSE(HasLayer("CEscapeMenuScreen")) << Layers();
    // Its Save lists the levels and writes the edited map as a level.
    Click(EDITOR_MAIN_X, EDITOR_MAIN_Y);
    ASSERT_TRUE(WaitFor("CEscapeMenuScreen", 3)) << Layers();
    Click(ESCAPE_X, ESCAPE_SAVE_Y);
    ASSERT_TRUE(WaitFor("CSaveGameScreen", 3)) << Layers();
    CSaveGameScreen* save = nullptr;
    for (CGameActionLayer* layer : m_World->GetLayers())
        if (auto* screen = dynamic_cast<CSaveGameScreen*>(layer))
            save = screen;
    ASSERT_TRUE(save && save->m_List);
    std::vector<std::string> rows;
    for (int32_t i = 0; i < save->m_List->GetCount(); ++i)
        rows.push_back(save->m_List->GetItem(i));
    std::sort(defaults.begin(), defaults.end());
    std::sort(rows.begin(), rows.end());
    for (std::string& name : defaults)
        name += "\n";
    EXPECT_EQ(rows, defaults);
    Click(FILE_OK_X, FILE_OK_Y);
    Frames(3);
    EXPECT_FALSE(HasLayer("CSaveGameScreen")) << Layers();
    EXPECT_FALSE(MenuOpenFlag);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("data/levels/_Enter Name_.lev", bytes));
    CByteReader reader(bytes);
    TFileHeader header;
    ASSERT_TRUE(CLevelFile::ReadHeader(reader, header));
    EXPECT_EQ(header.kind, FILE_KIND_LEVEL);
    EXPECT_FALSE(FileExists("data/saved_games/_Enter Name_.sav"));
    EXPECT_TRUE(m_World->HasLogicLayer()) << "the editor goes on";
}

TEST_F(FrontEndTest, TheFirstChallengeStartsOnItsEntrysLevelWithThatLevelsMoneyAndTheDifficultys)
{
    // What the challenge list names for the first challenge, and what that level file holds.
    const std::vector<ChallengeRecord> records = ReadChallenges(CHALLENGE_FILE);
    ASSERT_EQ(records.size(), static_cast<size_t>(CHALLENGE_COUNT));
    const ChallengeRecord& first = records[0];
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(ResolvePath(first.level), bytes)) << first.level;
    CByteReader reader(bytes);
    TLevelRecords level;
    ASSERT_TRUE(CLevelFile::Parse(reader, LEVEL_FILE_VERSION, level)) << first.level;

    Click(320, 240);
    ASSERT_TRUE(WaitFor("CTitleScreen", 200)) << Layers();
    WaitOutTitle();
    Click(TITLE_X, TITLE_CHALLENGES_Y);
    ASSERT_TRUE(WaitFor("CChallengeSelect", 3)) << Layers();
    Frames(1);
    // The first row is selected; the middle difficulty is chosen.
    Click(START_X, START_Y);
    ASSERT_TRUE(m_World->HasLogicLayer()) << m_World->GetLevelError();
    CResortModel* layer = m_World->GetResortModel();
    EXPECT_EQ(layer->GetScenario().m_Number, 1);
    EXPECT_EQ(layer->GetVertexColumns(), level.body.vertexColumns);
    EXPECT_EQ(layer->GetWorldParams().m_StartingMoney, level.params.m_StartingMoney);
    ASSERT_NE(layer->GetStats(), nullptr);
    // The first challenge is the tutorial: its welcome holds the resort and gives it the tutorial's own $20,000
    // whatever the level and the difficulty would.
    EXPECT_NE(first.description.find("tutorial"), std::string::npos) << first.description;
    Frames(2);
    EXPECT_EQ(layer->GetStats()->m_Cash, 20000.0);
    EXPECT_TRUE(layer->IsScenarioPopupOpen());
    EXPECT_TRUE(WaitFor("CVekScreen", 3)) << Layers();
}

// The scenario popup of the open level, or none.
CVekScreen* OpenPopup(CSkiWorld& world)
{
    for (CGameActionLayer* layer : world.GetLayers())
        if (auto* popup = dynamic_cast<CVekScreen*>(layer); popup && !popup->IsPendingDelete())
            return popup;
    return nullptr;
}

TEST_F(FrontEndTest, TheTwoStarChallengeIsPlayedToItsCompletion)
{
    Click(320, 240);
    ASSERT_TRUE(WaitFor("CTitleScreen", 200)) << Layers();
    WaitOutTitle();
    Click(TITLE_X, TITLE_CHALLENGES_Y);
    ASSERT_TRUE(WaitFor("CChallengeSelect", 3)) << Layers();
    Frames(1);
    // The second row of the list is the two-star challenge.
    Click(400, 248);
    Click(START_X, START_Y);
    ASSERT_TRUE(m_World->HasLogicLayer()) << m_World->GetLevelError();
    CResortModel* layer = m_World->GetResortModel();
    ASSERT_EQ(layer->GetScenario().m_Number, SCENARIO_TWO_STAR);
    CResortStats* stats = layer->GetStats();
    ASSERT_NE(stats, nullptr);

    // The goal comes first, and the resort waits for the answer.
    ASSERT_TRUE(WaitFor("CVekScreen", 10)) << Layers();
    CVekScreen* intro = OpenPopup(*m_World);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->m_Kind, 1);
    EXPECT_NE(intro->m_Text.find("14 weeks"), std::string::npos) << intro->m_Text;
    const float held = stats->m_GameSeconds;
    Frames(10);
    EXPECT_EQ(stats->m_GameSeconds, held);
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    Click(490, 389); // Ok
    Frames(2);
    EXPECT_EQ(layer->GetScenario().m_Step, 1);
    EXPECT_GT(stats->m_GameSeconds, held);
    // Only the reminder is up while the goal is pending; at exactly two stars the challenge goes on.
    CVekScreen* reminder = OpenPopup(*m_World);
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->m_Form, VEK_BACK_BUTTON);
    for (int i = 0; i < 3; ++i) {
        stats->m_Rating = 300.0f;
        Frames(1);
    }
    EXPECT_EQ(layer->GetScenario().m_Step, 1);
    // The scripts look before the tick works the rating out again.
    for (int i = 0; i < 3 && layer->GetScenario().m_Step == 1; ++i) {
        stats->m_Rating = 300.5f;
        Frames(1);
    }
    Frames(3);
    CVekScreen* done = OpenPopup(*m_World);
    ASSERT_NE(done, nullptr) << Layers();
    EXPECT_EQ(done->m_Kind, 0);
    EXPECT_NE(done->m_Text.find("*** Challenge Completed ***"), std::string::npos) << done->m_Text;
    e2e::CompareFrame("challenge_two_star_completed");
    Click(490, 389);
    Frames(3);
    EXPECT_EQ(OpenPopup(*m_World), nullptr) << Layers();
    EXPECT_EQ(layer->GetScenario().m_Step, 3);
    // Free play from here: nothing holds the resort.
    const float after = stats->m_GameSeconds;
    Frames(5);
    EXPECT_GT(stats->m_GameSeconds, after);
}

} // namespace

// Each menu screen with a list, the settings and the scenario messages: its picture, its lists' scroll bars standing
// beside their rows (from the list's top to no lower than its bottom), and every text on it readable against what lies
// under it.
TEST_F(FrontEndTest, EveryMenuScreenKeepsItsScrollBarsBesideItsListsAndItsTextReadable)
{
    for (const char* name : {"Alpine Run.sav", "Second Week.sav"})
        std::ofstream(m_Dir / (std::string("data/saved_games/") + name)) << "x";
    const struct
    {
        const char* reference;
        std::function<CUIActionLayer*()> make;
        bool hasText;
    } screens[] = {
        {"screen_instant_action", [] { return new CInstantAction(); }, true},
        {"screen_challenges", [] { return new CChallengeSelect(); }, true},
        {"screen_load_game", [] { return new CLoadGame(); }, true},
        {"screen_save_game", [] { return new CSaveGameScreen(); }, true},
        {"screen_map_editor", [] { return new CLevelEdit(); }, true},
        {"screen_settings", [] { return new CGameSettings(); }, false},
        // A scenario message of each kind (a popup over whatever was drawn before: no picture).
        {nullptr, [] { return new CVekScreen(0, "Welcome to the valley.", nullptr, VEK_MESSAGE); }, true},
        {nullptr, [] { return new CVekScreen(1, "Goal reached.", nullptr, VEK_MESSAGE); }, true},
        {nullptr, [] { return new CVekScreen(2, "The lift is down.", nullptr, VEK_MESSAGE); }, true},
        {nullptr, [] { return new CVekScreen(3, "Snow is coming.", nullptr, VEK_MESSAGE); }, true},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.reference ? screen.reference : "a message");
        for (CGameActionLayer* layer : m_World->GetLayers())
            layer->m_Flags |= OBJECT_PENDING_DELETE;
        CUIActionLayer* layer = screen.make();
        m_World->AddLayer(layer);
        PlatformInjectMouseMove(5, 5);
        Frames(3);
        if (screen.reference)
            e2e::CompareFrame(screen.reference);
        for (CUIElement* e : layer->m_UIManager->GetChildren()) {
            auto* list = dynamic_cast<CUIScrollListBox*>(e);
            if (!list || !list->GetVertBar())
                continue;
            const CUIVertScrollBar* bar = list->GetVertBar();
            ASSERT_NE(bar->m_EndButton, nullptr);
            ASSERT_NE(bar->m_EndButton->m_Sprite, nullptr);
            const int32_t barBottom =
                bar->m_Y + bar->m_StartSize + bar->m_TrackLength + bar->m_EndButton->m_Sprite->GetHeight() - 1;
            EXPECT_GE(bar->m_Y, list->m_Top);
            EXPECT_LE(barBottom, list->m_Bottom) << "the scroll bar runs below its list";
            EXPECT_GT(bar->m_X, list->m_Right - 2) << "the scroll bar stands over the list's rows";
        }
        if (screen.hasText)
            e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
}
