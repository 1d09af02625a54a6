// The default data set: every pack, sprite and frame count the code asks for, and the UI text keys.
#include "hub/GlobalArt.h"
#include "hub/MouseCursor.h"
#include "platform/Files.h"
#include "tests/ui/UITestUtil.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIText.h"
#include "ui/screens/AllStaffStatsDialog.h"
#include "ui/screens/FluffStatsDialog.h"
#include "ui/screens/ResortStatsDialog.h"
#include "ui/screens/StructureMenu.h"
#include "ui/ski/UITabDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Joins a path relative to the game directory with VALMORA_UI_TEST_GAME_DIR, so the current
// directory can stay as it is. The tests that construct whole widgets switch the current directory
// instead, as those classes are given no path.
std::string GameData(const std::string& path) { return std::string(VALMORA_UI_TEST_GAME_DIR) + "/" + path; }

} // namespace

// Collects rows of pack, sprite and smallest frame count in two tables, then loads the pack of
// each row and looks the sprite up by name. The counts are lower limits: a sprite may have more
// frames but not fewer.
TEST(UIDataSetTest, EveryPackHasTheSpritesAndFramesTheCodeUses)
{
    struct
    {
        const char* pack;
        const char* sprite;
        int32_t minFrames;
    } lookups[] = {
        {CURSOR_PACK_PATH, CURSOR_SPRITE_NAME, 8},
        {"data/ui/global/fontdefault.bin", "Alphabet", 95},
        {"data/ui/global/fontdefault.bin", "Cursor", 1},
    };
    const char* chromePacks[] = {DIALOG_CHROME_PACK, TAB_DIALOG_CHROME_PACK};
    struct TLookup
    {
        const char* pack;
        const char* sprite;
        int32_t minFrames;
    };
    std::vector<TLookup> widgetLookups = {
        {SCALED_STATS_BAR_PACK, "tray", 1},        {SCALED_STATS_BAR_PACK, "graph", 1},
        {TAB_DIALOG_CHROME_PACK, "background", 4}, // one frame per tab
        {TAB_DIALOG_CHROME_PACK, "tab1", 6},       {TAB_DIALOG_CHROME_PACK, "tab2", 6},
        {TAB_DIALOG_CHROME_PACK, "tab3", 6},       {TAB_DIALOG_CHROME_PACK, "tab4", 6},
    };
    for (const char* pack : chromePacks) {
        // The chrome, the list highlight, and the scroll bar parts the dialogs' lists take from the chrome pack.
        for (const char* sprite : {"close", "title_bar", "background", "highlight", "vert_scrollnub", "horiz_scrollnub",
                                   "vert_scrollbar", "horiz_scrollbar"})
            widgetLookups.push_back({pack, sprite, 1});
        for (const char* sprite : {"scrollup", "scrolldown", "scrollleft", "scrollright"})
            widgetLookups.push_back({pack, sprite, 3});
        // These two were already pushed with one frame in the loop above; both rows are checked,
        // so the limit of three is the one that counts.
        widgetLookups.push_back({pack, "close", 3});
        widgetLookups.push_back({pack, "title_bar", 3});
    }
    // The element dialogs: their chrome, tabs (one background frame per tab), choice and picture buttons (six
    // frames each, active ones among them), and the lists' parts.
    const struct
    {
        const char* pack;
        // Smallest frame count for the background. It need not equal the number of tabs: the
        // second dialog asks for one page but names two tabs.
        int32_t pages;
        std::vector<const char*> tabs;
    } elementDialogs[] = {
        {"data/ui/one_lift_window/one_lift_window.bin", 3, {"main_tab", "stats_tab", "guest_tab"}},
        {"data/ui/one_runmarker_window/one_runmarker_window.bin", 1, {"marker_tab", "jump_tab"}},
        {STRUCTURE_DIALOG_PACK, 5, {"main_tab", "stats_tab", "guest_tab", "staff_tab", "music_tab"}},
    };
    for (const auto& dialog : elementDialogs) {
        widgetLookups.push_back({dialog.pack, "background", dialog.pages});
        for (const char* sprite : dialog.tabs)
            widgetLookups.push_back({dialog.pack, sprite, 6});
        for (const char* sprite :
             {"CloseBuilding", "OpenBuilding", "rename", "focus", "sell", "wixseye", "close", "title_bar"})
            widgetLookups.push_back({dialog.pack, sprite, 3});
        for (const char* sprite : {"highlight", "scrollup", "scrolldown", "scrollleft", "scrollright", "vert_scrollnub",
                                   "horiz_scrollnub", "vert_scrollbar", "horiz_scrollbar"})
            widgetLookups.push_back({dialog.pack, sprite, 1});
    }
    // A building without a price swaps in its own page looks, one per tab; the building's own buttons.
    widgetLookups.push_back({STRUCTURE_DIALOG_PACK, "background_nocost", 5});
    for (const char* sprite : {"spinup", "spindown", "upgrade", "hire", "play", "stop"})
        widgetLookups.push_back({STRUCTURE_DIALOG_PACK, sprite, 3});
    // These names all need at least one frame; the next loop raises the limit to three for the tab
    // and the buttons, so background, title_bar and close stay at one.
    for (const char* sprite : {"background", "title_bar", "close", "fluff_tab", "wixseye", "rename", "focus", "sell"})
        widgetLookups.push_back({FLUFF_DIALOG_PACK, sprite, 1});
    for (const char* sprite : {"fluff_tab", "wixseye", "rename", "focus", "sell"})
        widgetLookups.push_back({FLUFF_DIALOG_PACK, sprite, 3});
    for (const char* sprite : {"background", "title_bar", "close", "ok", "cancel"})
        widgetLookups.push_back({"data/ui/element_rename/element_rename.bin", sprite, 1});
    // The resort statistics dialog: five pages, the tabs with their pressed faces, its buttons, the wind rose of
    // 16 directions and the news list's parts.
    widgetLookups.push_back({RESORT_STATS_PACK, "background", 5});
    widgetLookups.push_back({RESORT_STATS_PACK, "wind", 16});
    // Here the pressed face of a tab is a sprite of its own, tab_main_ani beside tab_main, so both
    // names are looked up and one frame each is enough.
    for (const char* sprite :
         {"title_bar",      "close",           "tab_main",        "tab_main_ani",   "tab_guests",
          "tab_guests_ani", "tab_rate",        "tab_rate_ani",    "tab_weather",    "tab_weather_ani",
          "tab_history",    "tab_history_ani", "rename",          "goto",           "spinup",
          "spindown",       "highlight",       "scrollup",        "scrolldown",     "scrollleft",
          "scrollright",    "vert_scrollbar",  "horiz_scrollbar", "vert_scrollnub", "horiz_scrollnub"})
        widgetLookups.push_back({RESORT_STATS_PACK, sprite, 1});
    // A staff member's dialog: the overview tab of every trade and the fire button, from the one-guest window.
    for (const char* sprite :
         {"EmpSkiPatrolTab", "EmpMaintenanceTab", "EmpInstructorTab", "EmpAvalancheTab", "EmpSanitationTab",
          "EmpCateringTab", "EmpSecurityTab", "fire", "rename", "focus", "HandOfGod", "wixseye"})
        widgetLookups.push_back({"data/ui/one_guest_window/one_guest_window.bin", sprite, 3});
    // The limit is the constant itself, so a higher STAFF_TRADES asks for more background frames
    // with no edit here. The tabs below are named one by one and have to be extended by hand.
    widgetLookups.push_back({ALL_STAFF_DIALOG_PACK, "background", STAFF_TRADES});
    for (const char* sprite : {"title_bar", "close", "tab_skipatrol", "tab_maintenance", "tab_instructor",
                               "tab_sanitation", "highlight", "scrollup", "scrolldown", "scrollleft", "scrollright",
                               "vert_scrollbar", "horiz_scrollbar", "vert_scrollnub", "horiz_scrollnub"})
        widgetLookups.push_back({ALL_STAFF_DIALOG_PACK, sprite, 1});
    // The random map dialog (its own chrome names; buttons and the knob with their pressed and active faces), the
    // world-parameter dialog and the fog choice.
    for (const char* sprite : {"background", "title_bar", "close_button"})
        widgetLookups.push_back({"data/ui/generate_random_map/generate_random_map.bin", sprite, 1});
    for (const char* sprite :
         {"generate_button", "rand_wireframe_button", "Gen_Trees", "flatten_entrance", "scroll_tab"})
        widgetLookups.push_back({"data/ui/generate_random_map/generate_random_map.bin", sprite, 6});
    // The title bar of this pack is looked up as titlebar, where the dialogs above use title_bar;
    // the two spellings are not interchangeable.
    for (const char* sprite : {"background", "titlebar", "close", "accept", "cancel"})
        widgetLookups.push_back({"data/ui/edit_world_params/edit_world_params.bin", sprite, 1});
    widgetLookups.push_back({"data/ui/vek/fog.bin", "background", 1});
    for (const char* sprite : {"fog100", "fog250", "fog500", "NoFog"})
        widgetLookups.push_back({"data/ui/vek/fog.bin", sprite, 3});
    for (const auto& lookup : widgetLookups) {
        CSpriteSet set;
        // A missing pack or sprite ends the test at once, since the lines after it use the result.
        // A short frame count is only recorded, so one run can list several sprites with too few
        // frames.
        ASSERT_TRUE(set.Load(GameData(lookup.pack).c_str())) << lookup.pack;
        CSpriteAnim* sprite = set.CreateSprite(lookup.sprite);
        ASSERT_NE(sprite, nullptr) << lookup.pack << ": " << lookup.sprite;
        EXPECT_GE(sprite->GetFrameCount(), lookup.minFrames) << lookup.pack << ": " << lookup.sprite;
        EXPECT_GT(sprite->GetWidth(), 0) << lookup.pack << ": " << lookup.sprite;
    }
    for (const auto& lookup : lookups) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load(GameData(lookup.pack).c_str())) << lookup.pack;
        CSpriteAnim* sprite = set.CreateSprite(lookup.sprite);
        ASSERT_NE(sprite, nullptr) << lookup.pack << ": " << lookup.sprite;
        EXPECT_GE(sprite->GetFrameCount(), lookup.minFrames) << lookup.pack << ": " << lookup.sprite;
    }
}

TEST(UIDataSetTest, CursorShapesHaveImagesAndTheGlobalArtHasACaret)
{
    const std::string saved = GetCurrentDir();
    // CMouseCursor and CGlobalArt are given no directory here, so the game directory has to be
    // current before either is constructed.
    ASSERT_TRUE(SetCurrentDir(VALMORA_UI_TEST_GAME_DIR));
    {
        CMouseCursor cursor;
        ASSERT_NE(cursor.GetSprite(), nullptr);
        // The terrain tools select shapes up to 9; a missing frame would clamp to another shape.
        EXPECT_GE(cursor.GetSprite()->GetFrameCount(), 10);
        // Shapes 0 to 9 match the ten frames required above.
        for (int32_t shape = 0; shape < 10; ++shape) {
            cursor.SetShape(shape);
            EXPECT_GT(cursor.GetSprite()->GetWidth(), 0) << "shape " << shape;
        }
        CGlobalArt art;
        art.Load();
        ASSERT_EQ(art.GetCount(), 1) << "exactly one font pack keeps item 0 the same on every system";
        EXPECT_NE(art.GetItem(0), nullptr);
        // With one font loaded, index 1 is just past the end and must give null.
        EXPECT_EQ(art.GetItem(1), nullptr);
        EXPECT_NE(art.GetAlphabet(0), nullptr);
    }
    SetCurrentDir(saved);
}

TEST(UIDataSetTest, TheUITextFileDefinesEveryKeyTheDialogsLookUp)
{
    // The texts are kept outside this test, so it empties them first to make sure that what it
    // finds comes from the file loaded next, and empties them again at the end so that none remain
    // for later tests.
    ClearUIText();
    LoadUITextFile(GameData("data/ui/AttributesWindow.eng").c_str());
    const char* keys[] = {
        "SINGLE_GUEST_OVERVIEW",
        "SINGLE_GUEST_STATS",
        "SINGLE_GUEST_HISTORY",
        "SINGLE_GUEST_TICKER_GREETING",
        "SINGLE_GUEST_SKILL",
        "SINGLE_GUEST_FOOD",
        "SINGLE_GUEST_ENERGY",
        "SINGLE_GUEST_WARMTH",
        "SINGLE_GUEST_HEALTH",
        "SINGLE_GUEST_ENTERTAINMENT",
        "SINGLE_GUEST_RESTROOM",
        "SINGLE_GUEST_HAPPINESS",
        "SINGLE_GUEST_THRIFTINESS",
        "SINGLE_GUEST_CASH",
        "SINGLE_EMPLOYEE_TICKER_GREETING",
        "SINGLE_EMPLOYEE_FIRE",
        "SINGLE_LIFT_CLOSE",
        "SINGLE_LIFT_OPEN",
        "SINGLE_LIFT_RENAME",
        "SINGLE_LIFT_FOCUS",
        "SINGLE_LIFT_SELL",
        "SINGLE_LIFT_WIXSEYE",
        "SINGLE_BUILDING_CLOSE",
        "SINGLE_BUILDING_OPEN",
        "OBJECT_RENAME",
        "ATTR_FOCUS_CAMERA",
        "SINGLE_BUILDING_SELL",
        "SINGLE_BUILDING_WIXSEYE",
        "SINGLE_BUILDING_UPGRADE",
    };
    // Keeps the list and its size in step: adding or dropping a key fails until this number is
    // changed as well.
    EXPECT_EQ(sizeof(keys) / sizeof(keys[0]), 29u);
    for (const char* key : keys) {
        const char* text = GetUIText(key);
        // Compares addresses, not characters: for a key it does not know, GetUIText is expected to
        // hand back the pointer it was given, so an equal pointer means that the file lacks the
        // key.
        EXPECT_NE(text, key) << key;
        EXPECT_GT(strlen(text), 0u) << key;
    }
    // The text has to keep a %s, so an edit of the file that drops the placeholder fails here.
    EXPECT_NE(std::string(GetUIText("SINGLE_EMPLOYEE_FIRE")).find("%s"), std::string::npos);
    ClearUIText();
}

TEST(UIDataSetTest, TheStatsBarShowsThirtyFiveStepsOfItsGraph)
{
    const std::string saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(VALMORA_UI_TEST_GAME_DIR));
    {
        // The display format is set to 16 bits before the bar is constructed and matches the
        // 16-bit surfaces it is drawn on; the object lives until the block ends.
        CScopedDisplayFormat format(16);
        ScaledStatsBar bar(10, 5);
        ASSERT_NE(bar.m_Graph, nullptr);
        ASSERT_NE(bar.m_Tray, nullptr);
        EXPECT_GE(bar.m_Graph->GetWidth(), 137);
        for (float value : {1.0f, 0.0f, 0.5f}) {
            SCOPED_TRACE(value);
            TTestSurface empty(200, 30, 16, 0), full(200, 30, 16, 0);
            bar.m_Value = value;
            bar.Draw(full.view, 0, 0);
            // The graph's columns: where the bar's picture differs from the tray alone.
            bar.m_Value = 0.0f;
            bar.Draw(empty.view, 0, 0);
            int32_t columns = 0;
            for (int32_t x = 0; x < 200; ++x)
                for (int32_t y = 0; y < 30; ++y)
                    if (full.At(x, y) != empty.At(x, y)) {
                        // One differing pixel is enough for a column; the break goes on to the
                        // next x, so a column is counted once whatever its height.
                        ++columns;
                        break;
                    }
            // The fill moves in steps, not in proportion: half of the 137 columns would be 68, but
            // 0.5 gives 65. At 0 both pictures are the same and no column differs. Comparing
            // floats with == works because the values are the very literals of the list.
            const int32_t expected = value == 1.0f ? 137 : value == 0.5f ? 65 : 0;
            EXPECT_EQ(columns, expected);
        }
    }
    SetCurrentDir(saved);
}
