// Building through the construction menus with the mouse in a default level, through the real start-up and frame
// loop: a lodge, a power plant and a chair lift bought from the trays, placed on the mountain, saved and loaded
// back; the refusals (missing buildings, too little cash, something still in the hand), the placement panel's
// Cancel and Rotate, and the scenery tool bar.
#include "core/Settings.h"
#include "facilities/Jump.h"
#include "facilities/JumpDefinition.h"
#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "hub/MouseCursor.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "play/CorvaneLayer.h"
#include "render/RasterizerInterface.h"
#include "startup/MainLoop.h"
#include "terrain/SpriteCachedMesh.h"
#include "tests/TestScratchDir.h"
#include "tests/e2e/FirstView.h"
#include "tests/e2e/FrameReference.h"
#include "tests/e2e/TextContrast.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIVertScrollBar.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/FluffToolBar.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/LevelHud.h"
#include "ui/screens/LiftsConstructionToolBar.h"
#include "ui/screens/NavigationBar.h"
#include "ui/screens/RequiredBuildings.h"
#include "ui/screens/SplashScreenLogic.h"
#include "ui/screens/SpritePreview.h"
#include "ui/screens/StructureMarkers.h"
#include "ui/screens/StructuresConstructionMenu.h"
#include "ui/ski/SkiCashSign.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

int g_Token = 1;
const char* const SAVE_NAME = "menus_e2e_build";

// Tray places: the Build tray's button, its sub-trays below it, and a sub-tray item k of n (the last entry is the
// nearest to the sub-tray button, each one 41 pixels further out).
constexpr int32_t BUILD_X = 75 + 20, BUILD_Y = 15;
constexpr int32_t BUILDINGS_Y = 55, LIFTS_Y = 110, OBJECTS_Y = 165;
int32_t ItemX(int32_t k, int32_t n) { return 75 + (n - k) * 41 + 20; }

class ConstructionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game's data, linked folder by folder; the saved game lands in the scratch folder's own.
        const std::filesystem::path data = std::filesystem::path(VALMORA_TEST_GAME_DIR) / "data";
        std::filesystem::create_directories(m_Dir / std::string("data/saved_games"));
        for (const auto& entry : std::filesystem::directory_iterator(data))
            if (entry.path().filename() != "saved_games")
                std::filesystem::create_directory_symlink(entry.path(),
                                                          m_Dir / ("data/" + entry.path().filename().string()));
        if (m_WithSprites)
            std::filesystem::create_directory_symlink(std::filesystem::path(VALMORA_TEST_GAME_DIR) / "generatedsprites",
                                                      m_Dir / std::string("generatedsprites"));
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
        RegisterLevelScreens();
        PlatformInjectMouseMove(320, 240);
        Frames(1);
    }
    void TearDown() override
    {
        if (m_World && m_World->GetLogicLayer())
            EndLevel();
        CSkiLogicLayer::LevelScreens().createHud = nullptr;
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
    void Click(int32_t x, int32_t y)
    {
        PlatformInjectMouseMove(x, y);
        Frames(1);
        PlatformInjectMouseButton(0, true);
        Frames(1);
        PlatformInjectMouseButton(0, false);
        Frames(1);
    }
    // A click on a widget of a dialog, at its middle.
    void ClickIn(const CUIDialog& dialog, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        Click(dialog.m_Left + (left + right) / 2, dialog.m_Top + (top + bottom) / 2);
    }
    void ClickButton(const CUIDialog& dialog, const CUIButton& button)
    {
        const int32_t w = button.m_Sprite ? button.m_Sprite->GetWidth() : 2;
        const int32_t h = button.m_Sprite ? button.m_Sprite->GetHeight() : 2;
        Click(dialog.m_Left + button.m_X + w / 2, dialog.m_Top + button.m_Y + h / 2);
    }
    template <typename T>
    T* Find() const
    {
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* t = dynamic_cast<T*>(layer); t && !t->IsPendingDelete())
                return t;
        return nullptr;
    }
    CLiftsConstructionToolBar* FindToolBar() const { return Find<CLiftsConstructionToolBar>(); }
    // Kept by the fixture: a test's debug sink may still write here while the fixture tears the level down.
    std::vector<std::string> m_MissingPoints;
    // A layer's place on the stack, bottom first (-1: not on it); the world draws the stack bottom up.
    int32_t LayerIndex(const CGameActionLayer* layer) const
    {
        const std::vector<CGameActionLayer*>& layers = m_World->GetLayers();
        const auto at = std::find(layers.begin(), layers.end(), layer);
        return layer && at != layers.end() ? static_cast<int32_t>(at - layers.begin()) : -1;
    }
    // Build tray, one of its sub-trays, then item k of the sub-tray's n.
    void OpenFromTray(int32_t subY, int32_t k, int32_t n)
    {
        Click(BUILD_X, BUILD_Y);
        Frames(20);
        Click(BUILD_X, subY + 15);
        Frames(30);

        Click(ItemX(k, n), subY + 17);
        Frames(20);
    }
    CStructuresConstructionMenu* OpenBuildings(int32_t entry)
    {
        OpenFromTray(BUILDINGS_Y, entry, 8);
        return Find<CStructuresConstructionMenu>();
    }
    // Clicks the view at the points in turn until the held element is placed.
    bool PlaceHeldAt(const std::vector<std::pair<int32_t, int32_t>>& points)
    {
        for (const auto& [x, y] : points) {
            if (!m_Layer->GetHeldElement())
                return true;
            PlatformInjectMouseMove(x, y);
            Frames(3);
            Click(x, y);
            Frames(2);
        }
        return m_Layer->GetHeldElement() == nullptr;
    }
    void StartLevel()
    {
        // Into the level as the start screens go: the front end's layers leave and the menu hold ends.
        for (CGameActionLayer* layer : m_World->GetLayers())
            layer->m_Flags |= OBJECT_PENDING_DELETE;
        MenuOpenFlag = 0;
        UseD3DRasterizer();
        m_Layer = new CCorvaneLayer(m_World);
        const std::string path = "data/levels/Gentle Valley.lev";
        ASSERT_TRUE(m_World->BeginLevel(m_Layer, true, false, path, 0)) << m_World->GetLevelError();
        Frames(2);
        m_Layer->GetStats()->m_Cash = 1000000.0;
        m_Panel = CHighLevelStatistics::Current();
        ASSERT_NE(m_Panel, nullptr) << "the level's start puts the placement panel up";
    }
    void EndLevel()
    {
        m_World->UnloadLogicLayer();
        m_World->InsertLayerAtBottom(new CSplashScreenLogic());
        Frames(1);
        UseSoftwareRasterizer();
    }
    int32_t CursorFrame() const
    {
        CMouseCursor* cursor = m_World->GetMouseCursor();
        return cursor && cursor->GetSprite() ? cursor->GetSprite()->m_FrameIndex : -1;
    }

    // The baked sprites of the game folder too, for the previews that show them.
    bool m_WithSprites = false;
    CScratchCurrentDir m_Dir{"construction"};
    CFakeClock m_Clock;
    CSkiWorld* m_World = nullptr;
    CSkiLogicLayer* m_Layer = nullptr;
    CHighLevelStatistics* m_Panel = nullptr;
};

// Points of the view to try a building on: on the mountain as the level's first view shows it (the corner of the
// grid, a wedge above the middle of the view), clear of the bar's strips.
std::vector<std::pair<int32_t, int32_t>> OpenGround()
{
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t y = 200; y >= 80; y -= 20)
        for (int32_t x = 80; x <= 560; x += 30)
            if (y < 230 - std::abs(x - 320) * 180 / 320)
                points.emplace_back(x, y);
    return points;
}
const std::vector<std::pair<int32_t, int32_t>> OPEN_GROUND = OpenGround();

TEST_F(ConstructionTest, ALodgeAPowerPlantAndAChairLiftBoughtWithTheMouseArePlacedSavedAndLoadedBack)
{
    // The attach points the buildings look up and miss, for the check before the save.
    std::vector<std::string>& missingPoints = m_MissingPoints;
    PlatformSetDebugSink([&missingPoints](const char* line) {
        const std::string text = line ? line : "";
        const std::string head = "Warning: Attach point '";
        if (text.rfind(head, 0) == 0)
            missingPoints.push_back(text.substr(head.size(), text.find('\'', head.size()) - head.size()));
    });
    StartLevel();
    ASSERT_FALSE(m_Panel->IsShowingElement());

    // Buildings > Lodging: the lodge needs a building that does not stand, so it is greyed with question marks and
    // lists what is missing instead of its description; its upgrade is not offered.
    // The default lodge is the first building and needs nothing; for the greyed look it is given a requirement
    // no resort here has (the level's start reads the tables again).
    for (TStructureDefinition* d : StructureCategoryDefinitions(0))
        if (d->m_Predecessors.empty()) {
            d->m_Predecessors = {"Ski_Lodge"};
            break;
        }
    CStructuresConstructionMenu* menu = OpenBuildings(7);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetCategory(), 0);
    const std::vector<TStructureDefinition*> lodges = StructureCategoryDefinitions(0);
    ASSERT_FALSE(lodges.empty());
    ASSERT_EQ(menu->m_CentreList->GetCount(), static_cast<int32_t>(lodges.size()));
    EXPECT_EQ(menu->m_LeftList->GetCount(), menu->m_CentreList->GetCount() + 1);
    EXPECT_EQ(menu->GetPreviewTurn(), 1);
    EXPECT_EQ(m_Layer->Play().GetOpenTrays(), 0) << "choosing a category closes the trays";
    ASSERT_EQ(menu->CurrentDefinition(), lodges[0]);
    ASSERT_FALSE(lodges[0]->m_Predecessors.empty());
    ASSERT_FALSE(IsRequiredBuildingPresent(m_Layer, lodges[0]->m_Predecessors[0]));
    EXPECT_EQ(menu->m_CentreList->m_Flags[0], 1);
    EXPECT_NE(menu->m_CentreList->m_Labels[0], nullptr);
    std::vector<std::string> info = menu->InfoLines();
    ASSERT_GE(info.size(), 5u);
    EXPECT_EQ(info[0], lodges[0]->m_Name + ":");
    EXPECT_EQ(info[2], "--- Required Buildings ---");
    EXPECT_EQ(info[4], lodges[0]->m_Predecessors[0]);
    char price[32];
    snprintf(price, sizeof(price), "$%d", static_cast<int32_t>(lodges[0]->m_StructureCost));
    EXPECT_EQ(menu->m_Price->GetLine(0), price);
    e2e::CompareFrame("menu_buildings_lodging");
    {
        // The description's scroll bar stands on the list's last columns: it must leave the rows' pixels alone.
        ASSERT_NE(menu->m_Info, nullptr);
        CUIVertScrollBar* bar = menu->m_Info->GetVertBar();
        ASSERT_NE(bar, nullptr);
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> withBar = e2e::GrabRgb(width, height);
        bar->m_State = StateHidden;
        Frames(1);
        const std::vector<uint32_t> withoutBar = e2e::GrabRgb(width, height);
        bar->m_State = StateNormal;
        Frames(1);
        ASSERT_EQ(withBar.size(), withoutBar.size());
        int32_t under = 0;
        for (int32_t y = menu->m_Info->m_Top + menu->m_Top; y <= menu->m_Info->m_Bottom + menu->m_Top; ++y)
            for (int32_t x = menu->m_Info->m_Left + menu->m_Left; x <= menu->m_Info->m_Right + menu->m_Left; ++x)
                under += withBar[static_cast<size_t>(y) * width + x] != withoutBar[static_cast<size_t>(y) * width + x];
        EXPECT_EQ(under, 0) << "the scroll bar covers the description's rows";
    }
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    // Buying it does nothing and leaves the menu up; the right preview keeps it current and shows the next lodge
    // (its blank when there is only one).
    ClickButton(*menu, *menu->m_Buy);
    EXPECT_EQ(m_Layer->GetHeldElement(), nullptr);
    ASSERT_EQ(Find<CStructuresConstructionMenu>(), menu);
    ClickIn(*menu, 184, 44, 230, 138);
    EXPECT_EQ(menu->GetCurrentIndex(), 0);
    EXPECT_EQ(menu->m_RightList->GetCurrent(), lodges.size() == 1 ? 0 : 2);
    const auto* close = dynamic_cast<CUIButton*>(menu->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(close, nullptr);
    ClickButton(*menu, *close);
    Frames(1);
    EXPECT_EQ(Find<CStructuresConstructionMenu>(), nullptr);

    // With the prerequisites lifted nothing is greyed and the description shows.
    m_Layer->SetRequireBuildings(false);
    menu = OpenBuildings(7);
    ASSERT_NE(menu, nullptr);
    const TStructureDefinition* lodge = menu->CurrentDefinition();
    ASSERT_EQ(lodge, lodges[0]);
    EXPECT_EQ(menu->m_CentreList->m_Flags[0], 0);
    EXPECT_EQ(menu->m_CentreList->m_Labels[0], nullptr);
    info = menu->InfoLines();
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info[0], lodge->m_Name + ":");
    EXPECT_NE(info[1], " ");

    // Too little cash: hovering Buy springs it back and shows the refusal cursor; a click buys nothing.
    m_Layer->GetStats()->m_Cash = lodge->m_StructureCost - 1.0;
    const int32_t buyX = static_cast<CUIDialog*>(menu)->m_Left + menu->m_Buy->m_X + 10,
                  buyY = menu->m_Top + menu->m_Buy->m_Y + 10;
    PlatformInjectMouseMove(buyX, buyY);
    Frames(1);
    EXPECT_EQ(menu->m_Buy->m_State, StateNormal);
    EXPECT_EQ(CursorFrame(), CURSOR_SHAPE_REFUSED);
    Click(buyX, buyY);
    EXPECT_EQ(m_Layer->GetHeldElement(), nullptr);
    EXPECT_EQ(Find<CStructuresConstructionMenu>(), menu);

    // With the cash: the structure goes into the hand and onto the panel, and the menu closes.
    m_Layer->GetStats()->m_Cash = 1000000.0;
    ClickButton(*menu, *menu->m_Buy);
    auto* held = dynamic_cast<CStructure*>(m_Layer->GetHeldElement());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_Name.rfind(lodge->m_Name, 0), 0u) << held->m_Name;
    EXPECT_FALSE(held->IsCommitted());
    EXPECT_EQ(Find<CStructuresConstructionMenu>(), nullptr);
    EXPECT_TRUE(m_Panel->IsShowingElement());
    EXPECT_EQ(m_Panel->GetShownId(), held->GetElementId());
    EXPECT_NE(m_Panel->m_Rotate->m_State, StateHidden);
    Frames(25);
    EXPECT_EQ(CHighLevelStatistics::s_SlideOffset, 0.0) << "the panel has slid into place";

    // While it is being placed the bar rests (the element dialogs are hidden); a menu still up then cannot buy.
    EXPECT_TRUE(m_Layer->AreDialogsHidden());
    menu = new CStructuresConstructionMenu();
    menu->SetCategory(0);
    m_World->AddLayer(menu);
    Frames(2);
    ClickButton(*menu, *menu->m_Buy);
    EXPECT_EQ(m_Layer->GetHeldElement(), held);
    ASSERT_EQ(Find<CStructuresConstructionMenu>(), menu);
    close = dynamic_cast<CUIButton*>(menu->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(close, nullptr);
    ClickButton(*menu, *close);
    Frames(1);
    EXPECT_EQ(Find<CStructuresConstructionMenu>(), nullptr);

    // The panel's Rotate turns the held building a quarter.
    const TVector3 before = held->m_Direction;
    const int32_t panelY = m_Panel->m_Rotate->m_Y + 8;
    Click(m_Panel->m_Rotate->m_X + 8, panelY);
    EXPECT_FALSE(held->m_Direction.x == before.x && held->m_Direction.y == before.y);
    EXPECT_EQ(m_Layer->GetHeldElement(), held) << "a click on the panel places nothing";

    // A click on open ground builds it; the panel goes.
    const double cash = m_Layer->GetStats()->m_Cash;
    ASSERT_TRUE(PlaceHeldAt(OPEN_GROUND));
    EXPECT_TRUE(held->IsCommitted());
    EXPECT_EQ(m_Layer->FindElement(held->GetElementId()), held);
    EXPECT_LT(m_Layer->GetStats()->m_Cash, cash);
    // Its price floats off from where it was bought, by the pointer that placed it.
    {
        const CSkiCashSign* sign = nullptr;
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* s = dynamic_cast<const CSkiCashSign*>(layer); s && !s->IsPendingDelete())
                sign = s;
        ASSERT_NE(sign, nullptr);
        EXPECT_NEAR(sign->m_X, m_World->m_PointerX, 40) << "the sign is at " << sign->m_X << "," << sign->m_Y;
        EXPECT_NEAR(sign->m_Y, m_World->m_PointerY, 40) << "the sign is at " << sign->m_X << "," << sign->m_Y;
    }
    Frames(1);
    EXPECT_FALSE(m_Panel->IsShowingElement());
    const std::string lodgeName = held->m_Name;

    // A breakdown puts the wrench up over it in the overhead view; the repair takes it down.
    auto markerOf = [&](int32_t id, CStructureMarker::EKind kind) -> CStructureMarker* {
        for (CGameActionLayer* layer : m_World->GetLayers())
            if (auto* m = dynamic_cast<CStructureMarker*>(layer);
                m && !m->IsPendingDelete() && m->GetElementId() == id && m->GetKind() == kind)
                return m;
        return nullptr;
    };
    // The lodge needs power and no plant stands yet.
    EXPECT_EQ(held->m_NoPowerMarker, markerOf(held->GetElementId(), CStructureMarker::NO_POWER) != nullptr);
    held->m_Stats.m_Broken = true;
    held->m_BrokenMarker = true;
    Frames(2);
    CStructureMarker* wrench = markerOf(held->GetElementId(), CStructureMarker::BROKEN);
    ASSERT_NE(wrench, nullptr);
    EXPECT_EQ(wrench->GetShownSprite(), MarkerSpriteForZoom(m_World->m_ZoomIndex));
    // It belongs to the view: over the logic layer that draws it, under the bar and the placement panel.
    EXPECT_GT(LayerIndex(wrench), LayerIndex(m_Layer));
    EXPECT_LT(LayerIndex(wrench), LayerIndex(Find<CNavigationBar>()));
    EXPECT_LT(LayerIndex(wrench), LayerIndex(m_Panel));
    held->m_Stats.m_Broken = false;
    Frames(2);
    EXPECT_EQ(markerOf(held->GetElementId(), CStructureMarker::BROKEN), nullptr);

    // Placing the lodge opened its dialog, which holds the lodge: the player closes it.
    auto* lodgeDialog = dynamic_cast<CUIDialog*>(FindDialogById(held->m_InfoDialogId));
    ASSERT_NE(lodgeDialog, nullptr);
    auto* lodgeClose = dynamic_cast<CUIButton*>(lodgeDialog->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(lodgeClose, nullptr);
    ClickButton(*lodgeDialog, *lodgeClose);
    Frames(1);
    EXPECT_EQ(FindDialogById(held->m_InfoDialogId), nullptr);

    // Utilities: a power plant. "Any Powerplant" stands only once it is placed, and the types that need one are
    // greyed until then.
    m_Layer->SetRequireBuildings(true);
    EXPECT_FALSE(AreRequiredBuildingsPresent(m_Layer, {ANY_POWER_PLANT}));
    menu = OpenBuildings(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetCategory(), 6);
    auto needsPlant = [&](int32_t i) {
        const auto* d = static_cast<const TStructureDefinition*>(menu->m_CentreList->GetItemData(i));
        return d && std::find(d->m_Predecessors.begin(), d->m_Predecessors.end(), ANY_POWER_PLANT) !=
                        d->m_Predecessors.end();
    };
    int32_t plantNeeder = -1;
    for (int32_t i = 0; i < menu->m_CentreList->GetCount(); ++i)
        if (needsPlant(i)) {
            plantNeeder = i;
            EXPECT_EQ(menu->m_CentreList->m_Flags[static_cast<size_t>(i)], 1) << i;
        }
    ASSERT_GE(plantNeeder, 0) << "the default utilities include a type that needs a power plant";
    for (int32_t i = 0; i < menu->m_CentreList->GetCount() && menu->CurrentDefinition() &&
                        menu->CurrentDefinition()->m_Type != STRUCTURE_POWER_PLANT;
         ++i)
        ClickIn(*menu, 184, 44, 230, 138);
    ASSERT_NE(menu->CurrentDefinition(), nullptr);
    ASSERT_EQ(menu->CurrentDefinition()->m_Type, STRUCTURE_POWER_PLANT);
    ClickButton(*menu, *menu->m_Buy);
    auto* plant = dynamic_cast<CStructure*>(m_Layer->GetHeldElement());
    ASSERT_NE(plant, nullptr);
    ASSERT_TRUE(PlaceHeldAt(OPEN_GROUND));
    EXPECT_TRUE(plant->IsCommitted());
    EXPECT_TRUE(AreRequiredBuildingsPresent(m_Layer, {ANY_POWER_PLANT}));
    EXPECT_TRUE(AreRequiredBuildingsPresent(m_Layer, {lodgeName.substr(0, lodgeName.size() - 2), ANY_POWER_PLANT}));
    EXPECT_FALSE(AreRequiredBuildingsPresent(m_Layer, {ANY_POWER_PLANT, "No Such Building"}));
    // Only ten names of a list are tested: a missing eleventh name does not count.
    const std::string lodgePrefix = lodgeName.substr(0, lodgeName.size() - 2);
    std::vector<std::string> names(10, lodgePrefix);
    names.push_back("No Such Building");
    EXPECT_TRUE(AreRequiredBuildingsPresent(m_Layer, names));
    names[9] = "No Such Building";
    EXPECT_FALSE(AreRequiredBuildingsPresent(m_Layer, names));
    EXPECT_EQ(MissingRequiredBuildings(m_Layer, names),
              (std::vector<std::string>{"No Such Building", "No Such Building"}));
    // Lifted prerequisites satisfy every list.
    m_Layer->SetRequireBuildings(false);
    EXPECT_TRUE(AreRequiredBuildingsPresent(m_Layer, names));
    m_Layer->SetRequireBuildings(true);
    const std::string plantName = plant->m_Name;
    // The plant's dialog goes the same way.
    auto* plantDialog = dynamic_cast<CUIDialog*>(FindDialogById(plant->m_InfoDialogId));
    ASSERT_NE(plantDialog, nullptr);
    auto* plantClose = dynamic_cast<CUIButton*>(plantDialog->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(plantClose, nullptr);
    ClickButton(*plantDialog, *plantClose);
    Frames(1);
    EXPECT_EQ(FindDialogById(plant->m_InfoDialogId), nullptr);
    menu = OpenBuildings(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_CentreList->m_Flags[static_cast<size_t>(plantNeeder)], 0) << "greyed no more";
    close = dynamic_cast<CUIButton*>(menu->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ClickButton(*menu, *close);
    Frames(1);

    // Lifts > Lifts: the rope tow first, its price a range of pole counts; the right preview gives the single chair.
    OpenFromTray(LIFTS_Y, 2, 3);
    CLiftsConstructionToolBar* bar = FindToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetCatalogue(), CATALOGUE_LIFTS);
    ASSERT_EQ(bar->m_CentreList->GetCount(), static_cast<int32_t>(LiftDefinitions().size()));
    const TLiftDefinition* tow = LiftDefinitions()[0].get();
    EXPECT_EQ(bar->m_Price->GetLine(0),
              LiftPriceText(tow->m_BasicConstructionCost, tow->m_ConstructionCostPerPole, tow->m_MaxPoles));
    EXPECT_EQ(bar->InfoLines().at(0), tow->m_Name + ":");
    e2e::CompareFrame("toolbar_lifts");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    ClickIn(*bar, 184, 44, 230, 138);
    Frames(1);
    ASSERT_EQ(bar->GetCurrentIndex(), 1);
    const auto* chairDefinition = static_cast<const TLiftDefinition*>(bar->CurrentEntry()->definition);
    ASSERT_EQ(chairDefinition->m_Key, 1);
    ClickButton(*bar, *bar->m_Build);
    auto* lift = dynamic_cast<CLift*>(m_Layer->GetHeldElement());
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(dynamic_cast<CRopeTow*>(lift), nullptr);
    EXPECT_EQ(dynamic_cast<CGondola*>(lift), nullptr);
    EXPECT_EQ(lift->m_Definition, chairDefinition);
    EXPECT_EQ(FindToolBar(), nullptr);
    EXPECT_TRUE(m_Panel->IsShowingElement());
    EXPECT_EQ(m_Panel->m_Rotate->m_State, StateHidden) << "a lift has nothing to turn";
    EXPECT_NE(m_Panel->m_Cancel->m_State, StateHidden);

    // The bottom station on the first free ground, then the top station some way off (nearest to 200 pixels
    // first), on the first point that makes a lift.
    std::pair<int32_t, int32_t> bottom{0, 0};
    for (const auto& point : OPEN_GROUND) {
        if (lift->m_Stage != LIFT_STAGE_BOTTOM)
            break;
        bottom = point;
        PlaceHeldAt({point});
    }
    ASSERT_EQ(lift->m_Stage, LIFT_STAGE_TOP);
    std::vector<std::pair<int32_t, int32_t>> tops = OPEN_GROUND;
    auto off = [&](const std::pair<int32_t, int32_t>& p) {
        const int32_t dx = p.first - bottom.first, dy = p.second - bottom.second;
        return std::abs(static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) - 200);
    };
    std::stable_sort(tops.begin(), tops.end(), [&](const auto& a, const auto& b) { return off(a) < off(b); });
    PlaceHeldAt(tops);
    ASSERT_EQ(m_Layer->GetHeldElement(), nullptr) << lift->m_HelpText;
    EXPECT_EQ(lift->m_Stage, LIFT_STAGE_BUILT);
    EXPECT_EQ(m_Layer->FindElement(lift->GetElementId()), lift);
    Frames(1);
    EXPECT_FALSE(m_Panel->IsShowingElement());
    const std::string liftName = lift->m_Name;

    // Worn out, the lift breaks down as it ticks and puts its wrench up under the menu that was open before.
    menu = new CStructuresConstructionMenu();
    menu->SetCategory(0);
    m_World->AddLayer(menu);
    Frames(2);
    lift->m_Stats.m_Condition = 0.0f;
    Frames(2);
    ASSERT_TRUE(lift->m_Stats.m_Broken);
    CStructureMarker* liftWrench = markerOf(lift->GetElementId(), CStructureMarker::BROKEN);
    ASSERT_NE(liftWrench, nullptr);
    EXPECT_EQ(liftWrench->GetShownSprite(), MarkerSpriteForZoom(m_World->m_ZoomIndex));
    EXPECT_GT(LayerIndex(liftWrench), LayerIndex(m_Layer));
    EXPECT_LT(LayerIndex(liftWrench), LayerIndex(menu));
    EXPECT_LT(LayerIndex(liftWrench), LayerIndex(Find<CNavigationBar>()));
    close = dynamic_cast<CUIButton*>(menu->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(close, nullptr);
    ClickButton(*menu, *close);
    Frames(1);
    EXPECT_EQ(Find<CStructuresConstructionMenu>(), nullptr);

    // Every point the entrance, the lodge and the plant asked their looks for was there, but for the two misses
    // that belong to the data: the point after the last of a queue's points, which ends the queue, and the smoke
    // point of a building without a chimney.
    PlatformSetDebugSink([](const char*) {});
    std::set<std::string> expectedMisses;
    int32_t structures = 0;
    for (int32_t id = 0; id < 4096; ++id)
        if (const auto* s = dynamic_cast<const CStructure*>(m_Layer->FindElement(id))) {
            ++structures;
            expectedMisses.insert("string,pt" + std::to_string(s->m_Line.Waypoints().size()));
            if (!s->m_HasSmokePoint)
                expectedMisses.insert("string,smoke");
        }
    EXPECT_EQ(structures, 3) << "the entrance, the lodge and the plant";
    EXPECT_FALSE(missingPoints.empty()) << "the queues end at a missing point";
    for (const std::string& name : missingPoints)
        EXPECT_TRUE(expectedMisses.count(name)) << name;

    // Saved and loaded back, all three are there. The view is moved to a corner first.
    m_World->MoveCameraToGround(GRID_ORIGIN + 3.0f * CELL_SIZE, GRID_ORIGIN + 3.0f * CELL_SIZE);
    m_World->RefreshCamera();
    Frames(1);
    ASSERT_TRUE(m_Layer->SaveFile(SAVE_NAME));
    EndLevel();
    auto* loaded = new CCorvaneLayer(m_World);
    UseD3DRasterizer();
    ASSERT_TRUE(m_World->BeginLevel(loaded, false, true, std::string("data\\saved_games\\") + SAVE_NAME + ".sav", 128))
        << m_World->GetLevelError();
    Frames(2);
    // Wherever the view was when the game was saved, the loaded game opens on the middle of the map.
    e2e::ExpectViewOnTheMapsMiddle(*m_World, *loaded);
    auto* lodgeBack = dynamic_cast<CStructure*>(loaded->FindByName(lodgeName));
    ASSERT_NE(lodgeBack, nullptr) << lodgeName;
    EXPECT_EQ(lodgeBack->m_Name, lodgeName);
    EXPECT_TRUE(lodgeBack->IsCommitted());
    auto* plantBack = dynamic_cast<CStructure*>(loaded->FindByName(plantName));
    ASSERT_NE(plantBack, nullptr) << plantName;
    EXPECT_TRUE(plantBack->IsPowerPlant());
    auto* liftBack = dynamic_cast<CLift*>(loaded->FindByName(liftName));
    ASSERT_NE(liftBack, nullptr) << liftName;
    ASSERT_NE(liftBack->m_Definition, nullptr);
    EXPECT_EQ(liftBack->m_Definition->m_Key, 1);
    EXPECT_EQ(liftBack->m_Stage, LIFT_STAGE_BUILT);
    // It was saved broken: its wrench is back, over the view of the level just loaded.
    ASSERT_TRUE(liftBack->m_Stats.m_Broken);
    liftWrench = markerOf(liftBack->GetElementId(), CStructureMarker::BROKEN);
    ASSERT_NE(liftWrench, nullptr);
    EXPECT_GT(LayerIndex(liftWrench), LayerIndex(loaded));
    EXPECT_EQ(liftWrench->GetShownSprite(), MarkerSpriteForZoom(m_World->m_ZoomIndex));
    // Repaired, it takes the wrench down.
    liftBack->m_Stats.m_Broken = false;
    liftBack->m_Stats.m_Condition = 1.0f;
    Frames(2);
    EXPECT_EQ(markerOf(liftBack->GetElementId(), CStructureMarker::BROKEN), nullptr);
    m_Layer = loaded;
    EndLevel();
}

TEST_F(ConstructionTest, ABuildingPulledDownShowsItsRefundOverItself)
{
    StartLevel();
    CStructuresConstructionMenu* menu = OpenBuildings(7);
    ASSERT_NE(menu, nullptr);
    ClickButton(*menu, *menu->m_Buy);
    auto* lodge = dynamic_cast<CStructure*>(m_Layer->GetHeldElement());
    ASSERT_NE(lodge, nullptr);
    ASSERT_TRUE(PlaceHeldAt(OPEN_GROUND));
    ASSERT_TRUE(lodge->IsCommitted());
    const int32_t atX = m_World->m_PointerX, atY = m_World->m_PointerY;
    // The pointer goes elsewhere: the refund's sign follows the building, not the pointer.
    PlatformInjectMouseMove(600, 300);
    Frames(120);
    for (CGameActionLayer* layer : m_World->GetLayers())
        if (dynamic_cast<CSkiCashSign*>(layer))
            layer->MarkDeleted();
    Frames(1);
    lodge->Remove();
    Frames(2);
    const CSkiCashSign* sign = nullptr;
    for (CGameActionLayer* layer : m_World->GetLayers())
        if (auto* s = dynamic_cast<const CSkiCashSign*>(layer); s && !s->IsPendingDelete())
            sign = s;
    ASSERT_NE(sign, nullptr) << "the refund floats off where it can be seen";
    EXPECT_NEAR(sign->m_X, atX, 60) << "the sign is at " << sign->m_X << "," << sign->m_Y;
    EXPECT_NEAR(sign->m_Y, atY, 60) << "the sign is at " << sign->m_X << "," << sign->m_Y;
}

TEST_F(ConstructionTest, CancelConstructionDropsTheHeldElementAndTheFluffBarFollowsTheScrollBar)
{
    StartLevel();
    CStructuresConstructionMenu* menu = OpenBuildings(5); // Guest Comfort
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetCategory(), 3);
    ASSERT_NE(menu->CurrentDefinition(), nullptr);
    const size_t placed = m_Layer->GetPlacedElements().size();
    ClickButton(*menu, *menu->m_Buy);
    CCorvaneElement* held = m_Layer->GetHeldElement();
    ASSERT_NE(held, nullptr);
    Frames(25);
    const double cash = m_Layer->GetStats()->m_Cash;
    Click(m_Panel->m_Cancel->m_X + 8, m_Panel->m_Cancel->m_Y + 8);
    EXPECT_EQ(m_Layer->GetHeldElement(), nullptr);
    EXPECT_EQ(m_Layer->FindAny(m_Panel->GetShownId()), nullptr);
    EXPECT_FALSE(m_Panel->IsShowingElement());
    EXPECT_EQ(m_Layer->GetPlacedElements().size(), placed);
    EXPECT_EQ(m_Layer->GetStats()->m_Cash, cash) << "nothing was spent";
    // The next click on the ground builds nothing.
    Click(320, 250);
    EXPECT_EQ(m_Layer->GetPlacedElements().size(), placed);

    // Lifts > Run Markers: the first marker goes into the hand and onto the ground.
    OpenFromTray(LIFTS_Y, 0, 3);
    // The farthest item shares its id with the end cap that slides back past the pointer: one pick, one tool bar.
    int32_t toolBars = 0;
    for (CGameActionLayer* layer : m_World->GetLayers())
        toolBars += dynamic_cast<CLiftsConstructionToolBar*>(layer) && !layer->IsPendingDelete() ? 1 : 0;
    EXPECT_EQ(toolBars, 1);
    CLiftsConstructionToolBar* bar = FindToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetCatalogue(), CATALOGUE_RUN_MARKERS);
    ASSERT_EQ(bar->m_CentreList->GetCount(), static_cast<int32_t>(RunMarkerDefinitions().size()));
    ASSERT_NE(bar->CurrentEntry(), nullptr);
    char cost[32];
    snprintf(cost, sizeof(cost), "$%d", static_cast<int32_t>(RunMarkerDefinitions()[0]->m_Cost));
    EXPECT_EQ(bar->m_Price->GetLine(0), cost);
    ClickButton(*bar, *bar->m_Build);
    auto* marker = dynamic_cast<CRunMarker*>(m_Layer->GetHeldElement());
    ASSERT_NE(marker, nullptr);
    EXPECT_NE(m_Panel->m_Rotate->m_State, StateHidden) << "a run marker turns";
    ASSERT_TRUE(PlaceHeldAt(OPEN_GROUND));
    EXPECT_EQ(m_Layer->FindElement(marker->GetElementId()), marker);
    Frames(1);
    EXPECT_FALSE(m_Panel->IsShowingElement());
    // Placing the marker opened its dialog in the corner under the trays' menus: the player closes it.
    auto* markerDialog = dynamic_cast<CUIDialog*>(FindDialogById(marker->m_InfoDialogId));
    ASSERT_NE(markerDialog, nullptr);
    auto* closeButton = dynamic_cast<CUIButton*>(markerDialog->m_ChromeManager->Find(DIALOG_CLOSE_ID));
    ASSERT_NE(closeButton, nullptr);
    ClickButton(*markerDialog, *closeButton);
    Frames(1);
    EXPECT_EQ(FindDialogById(marker->m_InfoDialogId), nullptr);

    // Lifts > Jumps: the catalogue browses, and Build puts a jump of the chosen kind into the hand; Cancel drops it.
    OpenFromTray(LIFTS_Y, 1, 3);
    bar = FindToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetCatalogue(), CATALOGUE_JUMPS);
    EXPECT_EQ(bar->m_CentreList->GetCount(), static_cast<int32_t>(JumpDefinitions().size()));
    ASSERT_NE(CLiftsConstructionToolBar::s_MakeJump, nullptr) << "the level's screens install the jump maker";
    ClickButton(*bar, *bar->m_Build);
    ASSERT_NE(dynamic_cast<CJump*>(m_Layer->GetHeldElement()), nullptr);
    EXPECT_EQ(FindToolBar(), nullptr);
    Frames(25);
    Click(m_Panel->m_Cancel->m_X + 8, m_Panel->m_Cancel->m_Y + 8);
    EXPECT_EQ(m_Layer->GetHeldElement(), nullptr);

    // Objects > Paths: the scenery mode and its tool bar; right-preview clicks walk the five path positions.
    OpenFromTray(OBJECTS_Y, 0, 2);
    CFluffToolBar* fluff = CFluffToolBar::Current();
    ASSERT_NE(fluff, nullptr);
    EXPECT_EQ(fluff->GetKind(), FLUFF_PATHS);
    EXPECT_EQ(m_Layer->Play().GetMode(), MODE_FLUFF);
    Frames(1);
    EXPECT_EQ(m_Layer->Play().GetFluffKind(), FLUFF_PATHS);
    EXPECT_EQ(m_Layer->Play().GetFluffIndex(), 0);
    EXPECT_EQ(fluff->m_Samples[0]->m_State, StateHidden);
    e2e::CompareFrame("toolbar_paths");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    for (int32_t d = 1; d <= 5; ++d) {
        ClickIn(*fluff, 183, 44, 231, 140);
        Frames(1);
        EXPECT_EQ(m_Layer->Play().GetFluffIndex(), std::min(d, 4)) << d;
    }
    EXPECT_EQ(fluff->m_Samples[2]->m_State, StateHidden);
    EXPECT_NE(fluff->m_Samples[0]->m_State, StateHidden);
    ASSERT_NE(fluff->m_Samples[1]->m_Sprite, nullptr);
    EXPECT_EQ(fluff->m_Samples[1]->m_Sprite->m_FrameIndex, 4);

    // Objects twice: each opening turns the direction a quarter.
    const int32_t direction = m_Layer->Play().GetFluffDirection();
    OpenFromTray(OBJECTS_Y, 1, 2);
    OpenFromTray(OBJECTS_Y, 1, 2);
    fluff = CFluffToolBar::Current();
    ASSERT_NE(fluff, nullptr);
    EXPECT_EQ(fluff->GetKind(), FLUFF_OBJECTS);
    EXPECT_EQ(m_Layer->Play().GetFluffDirection(), (direction + 2) % 4)
        << "the scenery tool faces the objects that way";
    Frames(1);
    EXPECT_EQ(m_Layer->Play().GetFluffKind(), FLUFF_OBJECTS);

    // Landscape trees: thirty kinds; the scroll bar's end chooses the last and the right well shows its blank.
    fluff = CFluffToolBar::Open(FLUFF_TREES);
    Frames(2);
    ASSERT_EQ(fluff->m_CentreList->GetCount(), FLUFF_TREE_KINDS);
    ASSERT_EQ(fluff->m_RightList->GetCount(), FLUFF_TREE_KINDS + 1);
    for (int32_t k = 0; k < FLUFF_TREE_KINDS; ++k) {
        const auto* preview =
            dynamic_cast<const CSpritePreview*>(fluff->m_CentreList->m_Meshes[static_cast<size_t>(k)]);
        ASSERT_NE(preview, nullptr) << k;
        EXPECT_NE(preview->GetMesh(), nullptr) << "tree kind " << k + 1 << " shows its mesh";
        EXPECT_EQ(preview->GetMesh(), m_Layer->TreeMesh(k + 1)) << k;
    }
    fluff->m_Scroll->SetPosition(1.0f);
    Frames(1);
    EXPECT_EQ(m_Layer->Play().GetFluffKind(), FLUFF_TREES);
    EXPECT_EQ(m_Layer->Play().GetFluffIndex(), FLUFF_TREE_KINDS - 1);
    EXPECT_EQ(fluff->m_RightList->GetCurrent(), fluff->m_RightList->GetCount() - 1);
    EXPECT_EQ(fluff->m_RightList->GetItemData(fluff->m_RightList->GetCurrent()), nullptr);
    // Another mode closes it.
    m_Layer->SetMode(MODE_DEFAULT);
    Frames(2);
    EXPECT_EQ(CFluffToolBar::Current(), nullptr);
    EndLevel();
}

class ConstructionWithSpritesTest : public ConstructionTest
{
protected:
    void SetUp() override
    {
        m_WithSprites = true;
        ConstructionTest::SetUp();
    }
};

// The objects bar offers the types of objects.ini in table order with their meshes; the one the carousel shows is
// the one a click on the mountain puts down, facing the bar's direction, and paid for.
TEST_F(ConstructionWithSpritesTest, AnObjectChosenOnTheObjectsBarIsPlacedWhereThePlayerClicks)
{
    StartLevel();
    const auto& types = SceneryObjectTypes();
    ASSERT_GE(types.size(), 2u) << "the default data has several object types";
    OpenFromTray(OBJECTS_Y, 1, 2);
    CFluffToolBar* fluff = CFluffToolBar::Current();
    ASSERT_NE(fluff, nullptr);
    ASSERT_EQ(fluff->GetKind(), FLUFF_OBJECTS);
    ASSERT_EQ(fluff->m_CentreList->GetCount(), static_cast<int32_t>(types.size()));
    ASSERT_EQ(fluff->m_LeftList->GetCount(), fluff->m_CentreList->GetCount() + 1);
    ASSERT_EQ(fluff->m_RightList->GetCount(), fluff->m_CentreList->GetCount() + 1);
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(fluff->m_CentreList->GetItemData(static_cast<int32_t>(i)), types[i].get()) << i;
        EXPECT_EQ(fluff->m_LeftList->GetItemData(static_cast<int32_t>(i) + 1), types[i].get()) << i;
        const auto* preview = dynamic_cast<const CSpritePreview*>(fluff->m_CentreList->m_Meshes[i]);
        ASSERT_NE(preview, nullptr) << i;
        EXPECT_NE(preview->GetMesh(), nullptr) << types[i]->m_Name << " shows its mesh";
        EXPECT_EQ(preview->GetMesh(), types[i]->m_Meshes[0]) << i;
        if (preview->GetMesh()) {
            EXPECT_TRUE(preview->GetMesh()->HasFrameIndex()) << types[i]->m_Name << " has its baked sprites";
        }
    }
    EXPECT_EQ(fluff->m_LeftList->GetItemData(0), nullptr);
    EXPECT_EQ(fluff->m_RightList->GetItemData(static_cast<int32_t>(types.size())), nullptr);
    ASSERT_NE(fluff->m_Rotate, nullptr);
    Frames(1);
    EXPECT_EQ(m_Layer->Play().GetFluffKind(), FLUFF_OBJECTS);
    EXPECT_EQ(m_Layer->Play().GetFluffIndex(), 0);
    EXPECT_EQ(fluff->m_CentreList->m_DisplayMode, std::clamp(types[0]->m_PreviewZoom, 0, 2));
    e2e::CompareFrame("toolbar_objects");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });

    // The right well steps to the second type; Rotate View turns the direction a quarter.
    ClickIn(*fluff, 183, 44, 231, 140);
    Frames(1);
    ASSERT_EQ(m_Layer->Play().GetFluffIndex(), 1);
    EXPECT_EQ(fluff->m_CentreList->GetCurrent(), 1);
    EXPECT_EQ(fluff->m_CentreList->GetItemData(1), types[1].get());
    const int32_t direction = m_Layer->Play().GetFluffDirection();
    ClickButton(*fluff, *fluff->m_Rotate);
    Frames(1);
    const int32_t turned = (direction + 1) % 4;
    ASSERT_EQ(m_Layer->Play().GetFluffDirection(), turned);

    // A click on open ground puts the chosen type there.
    const double cash = m_Layer->GetStats()->m_Cash;
    CSkiObject* placed = nullptr;
    for (const auto& [x, y] : OPEN_GROUND) {
        PlatformInjectMouseMove(x, y);
        Frames(3);
        Click(x, y);
        Frames(1);
        for (const auto& [id, element] : m_Layer->GetPlacedElements())
            if (auto* object = dynamic_cast<CSkiObject*>(element))
                placed = object;
        if (placed)
            break;
    }
    ASSERT_NE(placed, nullptr) << "no click on the mountain placed an object";
    EXPECT_EQ(placed->m_Type, types[1].get());
    EXPECT_EQ(placed->m_State, SCENERY_OBJECT_PLACED);
    EXPECT_EQ(placed->m_RotationBit0, (turned & 1) != 0);
    EXPECT_EQ(placed->m_RotationBit1, turned / 2 != 0);
    EXPECT_NEAR(m_Layer->GetStats()->m_Cash, cash - types[1]->m_Cost, 0.5);
    EXPECT_EQ(CFluffToolBar::Current(), fluff) << "the bar stays for the next object";
    EndLevel();
}

} // namespace
