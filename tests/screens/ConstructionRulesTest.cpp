// The construction menus' rules that need no running level: the building categories over the default tables, the
// carousel's index and preview-click positions, the lift price text and the path samples.
#include "facilities/StructureDefinition.h"
#include "platform/Files.h"
#include "render/SurfaceInfo.h"
#include "tests/TestScratchDir.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/FluffToolBar.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/LiftsConstructionToolBar.h"
#include "ui/screens/SpritePreview.h"
#include "ui/screens/StructureMarkers.h"
#include "ui/screens/StructuresConstructionMenu.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// True if the category's list holds the type. An out-of-range category has an empty list, so it
// gives false.
bool Lists(int32_t category, int32_t type)
{
    const std::vector<int32_t>& types = StructureCategoryTypes(category);
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// Checks the fixed category lists without loading any definitions. Index 8 is one past the last
// category and -1 one before the first; they must give an empty title and an empty list instead of
// reading outside the tables.
TEST(StructureCategories, TitlesTypesAndTheTypesNoCategoryLists)
{
    const char* titles[STRUCTURE_CATEGORIES] = {
        "Lodging",  "Food",      "Entertainment", "Guest Comfort", "Retail and Rentals",
        "Services", "Utilities", "Maintenance"};
    for (int32_t c = 0; c < STRUCTURE_CATEGORIES; ++c)
        EXPECT_STREQ(StructureCategoryTitle(c), titles[c]);
    EXPECT_STREQ(StructureCategoryTitle(8), "");
    EXPECT_TRUE(StructureCategoryTypes(-1).empty());
    // The whole vector is compared, so the order counts too: the menu shows definitions in the
    // order of these types.
    EXPECT_EQ(StructureCategoryTypes(2), (std::vector<int32_t>{STRUCTURE_ENTERTAINMENT, STRUCTURE_RADIO_STATION,
                                                               STRUCTURE_SNOWMOBILE_TOUR, STRUCTURE_HELI_TOUR}));
    EXPECT_EQ(StructureCategoryTypes(6), (std::vector<int32_t>{STRUCTURE_POWER_PLANT, STRUCTURE_WEATHER_STATION}));
    EXPECT_EQ(StructureCategoryTypes(7).size(), 11u);
    // The heli tour is in two categories; the resort, the entrance, medical and ski lockers in none.
    EXPECT_TRUE(Lists(2, STRUCTURE_HELI_TOUR));
    EXPECT_TRUE(Lists(7, STRUCTURE_HELI_TOUR));
    // A set, because a type may be in two categories; the heli tour still counts once, which lets
    // the check below ask for exactly 1.
    std::set<int32_t> listed;
    for (int32_t c = 0; c < STRUCTURE_CATEGORIES; ++c)
        for (int32_t type : StructureCategoryTypes(c))
            listed.insert(type);
    for (int32_t type : {STRUCTURE_RESORT, STRUCTURE_ENTRANCE, STRUCTURE_MEDICAL, STRUCTURE_SKI_LOCKER})
        EXPECT_EQ(listed.count(type), 0u) << type;
    // Every other type of the tables is reachable from some category.
    for (int32_t type = STRUCTURE_LODGING; type <= STRUCTURE_STAFF_HOUSING; ++type) {
        if (type != STRUCTURE_MEDICAL && type != STRUCTURE_SKI_LOCKER) {
            EXPECT_EQ(listed.count(type), 1u) << type;
        }
    }
}

// The expected list is rebuilt by hand: types in category order, then definitions in table order
// within each type, upgrades left out. Pointers are compared, so the menu must hand out the
// table's own definitions and not copies.
TEST(StructureCategories, TheDefaultTablesFillTheCategoriesInTypeOrderWithoutUpgrades)
{
    LoadStructureDefinitionsFrom(VALMORA_TEST_GAME_DIR, 600.0f);
    for (int32_t c = 0; c < STRUCTURE_CATEGORIES; ++c) {
        const std::vector<TStructureDefinition*> shown = StructureCategoryDefinitions(c);
        std::vector<TStructureDefinition*> expected;
        for (int32_t type : StructureCategoryTypes(c))
            for (const auto& d : StructureDefinitionsOfType(type))
                if (!d->m_IsAnUpgrade)
                    expected.push_back(d.get());
        EXPECT_EQ(shown, expected) << StructureCategoryTitle(c);
    }
    // The loop above would also pass with two empty lists, so these two make sure that data was
    // really loaded.
    EXPECT_FALSE(StructureCategoryDefinitions(0).empty()) << "the default data has lodges";
    EXPECT_FALSE(StructureCategoryDefinitions(6).empty()) << "the default data has power plants";
    // An upgrade is never offered.
    auto upgrade = std::make_unique<TStructureDefinition>();
    upgrade->m_Type = STRUCTURE_RESTAURANT;
    upgrade->m_Key = 99;
    upgrade->m_Name = "Upgraded Snack Bar";
    upgrade->m_IsAnUpgrade = true;
    // Counted before the upgrade goes in. Its type, restaurant, belongs to category 1, so only the
    // upgrade flag can keep it off the list.
    const size_t before = StructureCategoryDefinitions(1).size();
    AddStructureDefinition(std::move(upgrade));
    const std::vector<TStructureDefinition*> food = StructureCategoryDefinitions(1);
    EXPECT_EQ(food.size(), before);
    for (const TStructureDefinition* d : food)
        EXPECT_FALSE(d->m_IsAnUpgrade);
    // The definitions are shared by the whole process; clearing them keeps the added upgrade out
    // of later tests.
    ClearStructureDefinitions();
}

// The scroll position runs from 0 to 1 over count - 1 steps and is rounded to the nearest item.
// With 5 items, 0.124 * 4 = 0.496 gives item 0, and 0.125 * 4 = 0.5 gives item 1. Positions
// outside the range go to the nearest end, and NaN or an empty catalogue gives 0.
TEST(Carousel, IndexFromTheScrollPositionAndPreviewClicksStayInTheCatalogue)
{
    const struct
    {
        float position;
        int32_t count, index;
    } positions[] = {
        {0.0f, 5, 0},   {0.124f, 5, 0}, {0.125f, 5, 1}, {0.5f, 5, 2}, {1.0f, 5, 4},
        {1.5f, 5, 4},   {-0.5f, 5, 0},  {0.7f, 1, 0},   {0.7f, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 5, 0},
        {1.0f, 30, 29},
    };
    for (const auto& p : positions)
        EXPECT_EQ(CarouselIndex(p.position, p.count), p.index) << p.position << " of " << p.count;
    // A click goes the other way, from item to position: (2 - 1) / 4 = 0.25. With one item or none
    // there are no steps to divide by, so the position must be 0 and not NaN.
    const struct
    {
        int32_t g, delta, count;
        float position;
    } clicks[] = {
        {0, -1, 5, 0.0f},                                     // the left preview at the first item stays there
        {2, -1, 5, 0.25f}, {2, 1, 5, 0.75f}, {4, 1, 5, 1.0f}, // the right preview at the last item keeps it
        {0, 1, 1, 0.0f}, // a single item: the position stays 0 and the item current
        {0, -1, 1, 0.0f},  {0, 1, 0, 0.0f},
    };
    for (const auto& c : clicks) {
        const float p = CarouselPosition(c.g, c.delta, c.count);
        EXPECT_FLOAT_EQ(p, c.position) << c.g << " + " << c.delta << " of " << c.count;
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
        // The two functions must undo each other, or a click could show a different item from the
        // one aimed at. The inner max keeps the upper bound at 0 for an empty catalogue, as
        // std::clamp needs bounds in order.
        EXPECT_EQ(CarouselIndex(p, c.count), std::clamp(c.g + c.delta, 0, std::max(c.count - 1, 0)));
    }
    // The preview turns.
    const float expected[4][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    // Six turns go past the four directions, so turns 4 and 5 must repeat 0 and 1. The comparison
    // is exact: the components must be whole numbers, without rounding left over from
    // trigonometry.
    for (int32_t turn = 0; turn < 6; ++turn) {
        float v[3];
        PreviewViewVector(turn, v);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(v[k], expected[turn % 4][k]) << turn;
    }
}

// The low price is the base plus one pole, the high one the base plus the most poles: 4000 + 150 =
// 4150 and 4000 + 12 * 150 = 5800. Fractions are cut only after the sum, so 9000.9 + 250.5 =
// 9251.4 shows as 9251. Sums too large for a 32-bit int stop at its maximum.
TEST(LiftsToolBar, PriceTextRunsFromOnePoleToTheMostPoles)
{
    EXPECT_EQ(LiftPriceText(4000.0, 150.0, 12), "$4150-5800");
    EXPECT_EQ(LiftPriceText(9000.9, 250.5, 40), "$9251-19020");
    EXPECT_EQ(LiftPriceText(0.0, 0.0, 0), "$0-0");
    EXPECT_EQ(LiftPriceText(1e12, 1.0, 10), "$2147483647-2147483647");
    EXPECT_STREQ(CatalogueTitle(CATALOGUE_LIFTS), "Lifts");
    EXPECT_STREQ(CatalogueTitle(CATALOGUE_RUN_MARKERS), "Run Markers");
    EXPECT_STREQ(CatalogueTitle(CATALOGUE_JUMPS), "Jumps");
}

// The centre shows the frame of the current position and its neighbours the frames on either side;
// -1 means that no sample is drawn there.
TEST(FluffToolBar, PathSamplesHideAtTheEndsOfTheScrollBar)
{
    const TPathSampleFrames expected[FLUFF_PATH_POSITIONS] = {
        {-1, 0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, -1},
    };
    for (int32_t d = 0; d < FLUFF_PATH_POSITIONS; ++d) {
        const TPathSampleFrames f = PathSampleFrames(d);
        EXPECT_EQ(f.left, expected[d].left) << d;
        EXPECT_EQ(f.centre, expected[d].centre) << d;
        EXPECT_EQ(f.right, expected[d].right) << d;
    }
    // Out-of-range positions are the nearest end.
    EXPECT_EQ(PathSampleFrames(9).right, -1);
    EXPECT_EQ(PathSampleFrames(-3).left, -1);
}

// The offset is the distance from the strip's final place, so it is negative while above and 0
// when settled. Each step changes offset and speed through references and returns whether the
// strip moved.
TEST(PlacementPanel, TheStripFallsFromThreeStripsAboveAndSettlesOnThe21stUpdate)
{
    double offset = PlacementSlideStart(480, 40);
    EXPECT_EQ(offset, -360.0);
    double speed = PLACEMENT_SLIDE_SPEED;
    int32_t updates = 0;
    double last = offset;
    while (StepPlacementSlide(offset, speed)) {
        ++updates;
        EXPECT_GT(offset, last) << "it only falls";
        EXPECT_LE(offset, 0.0) << "and never past its place";
        last = offset;
        // Ends the loop if the strip never settles, so that a broken step fails the test instead
        // of hanging it.
        ASSERT_LT(updates, 100);
    }
    EXPECT_EQ(updates, 21);
    // Exactly 0, so the last step must stop on the place itself and not merely near it.
    EXPECT_EQ(offset, 0.0);
    // Settled: nothing moves any more.
    EXPECT_FALSE(StepPlacementSlide(offset, speed));
    EXPECT_EQ(offset, 0.0);
}

TEST(ConstructionDataSet, EveryPackAndSpriteTheMenusAndThePanelAskForIsInTheDefaultData)
{
    // Loads the pack afresh for each sprite. An ASSERT inside the lambda leaves only the lambda,
    // so one missing sprite is reported and the remaining ones are still checked. The frame count
    // is a minimum; more frames are accepted.
    auto check = [](const char* pack, const char* sprite, int32_t minFrames) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load((std::string(VALMORA_TEST_GAME_DIR) + "/" + pack).c_str())) << pack;
        CSpriteAnim* anim = set.CreateSprite(sprite);
        ASSERT_NE(anim, nullptr) << pack << ": " << sprite;
        EXPECT_GE(anim->GetFrameCount(), minFrames) << pack << ": " << sprite;
        EXPECT_GT(anim->GetWidth(), 0) << pack << ": " << sprite;
    };
    const char* scroll[] = {"horiz_scrollbar", "scrollleft", "scrollright", "horiz_scrollnub"};
    for (const char* pack : {STRUCTURES_MENU_PACK, LIFTS_TOOLBAR_PACK, FLUFF_MENU_PACK}) {
        for (const char* sprite : {"background", "title_bar", "close"})
            check(pack, sprite, 1);
        for (const char* sprite : scroll)
            check(pack, sprite, 1);
    }
    for (const char* pack : {STRUCTURES_MENU_PACK, LIFTS_TOOLBAR_PACK})
        for (const char* sprite : {"QuestionMark", "QuestionMarkLeft", "QuestionMarkRight"})
            check(pack, sprite, 1);
    // The info list's vertical bar.
    for (const char* sprite : {"vert_scrollbar", "scrollup", "scrolldown", "vert_scrollnub"})
        check(STRUCTURES_MENU_PACK, sprite, 1);
    check(STRUCTURES_MENU_PACK, "build", 3);
    check(STRUCTURES_MENU_PACK, "rotate", 3);
    check(LIFTS_TOOLBAR_PACK, "lift", 3);
    check(FLUFF_MENU_PACK, "rotate", 3);
    // The path samples: no path and the four path types.
    check(FLUFF_MENU_PACK, "path", FLUFF_PATH_POSITIONS);
    check(FLUFF_MENU_PACK, "halfpath", FLUFF_PATH_POSITIONS);
    // The panel: the blinking strip, the message strip that places the buttons, Cancel and Rotate; the wrench
    // markers of the same pack.
    check(PLACEMENT_PANEL_PACK, "placement", 2);
    check(PLACEMENT_PANEL_PACK, "message", 1);
    check(PLACEMENT_PANEL_PACK, "delete", 3);
    check(PLACEMENT_PANEL_PACK, "rotate", 3);
    for (const char* sprite : {"WrenchZoom1", "WrenchZoom2", "WrenchZoom3", "WrenchZoom4"})
        check(PLACEMENT_PANEL_PACK, sprite, 2);
}

// Runs the menus through creation, layout, update and draw with each sprite missing. The
// definitions are still there, so the lists have entries to show and buttons to act on.
TEST(ConstructionMenus, WithoutTheirArtPacksOrALevelTheyOpenAndDrawAndBuyNothing)
{
    // Definitions but no art: every sprite the menus ask for is missing.
    LoadStructureDefinitionsFrom(VALMORA_TEST_GAME_DIR, 600.0f);
    // The art packs have relative names, so moving to a scratch folder makes them unfindable. The
    // definitions are read before the move, from the game folder.
    CScratchCurrentDir empty("menus_without_packs");
    CSkiWorld world(nullptr, nullptr);
    CUIDialog::SetDragRegion(0, 40, 639, 440);
    auto* menu = new CStructuresConstructionMenu();
    menu->SetCategory(0);
    auto* lifts = new CLiftsConstructionToolBar(CATALOGUE_JUMPS);
    auto* paths = new CFluffToolBar(FLUFF_PATHS, 0);
    auto* panel = new CHighLevelStatistics();
    for (CGameActionLayer* layer : std::initializer_list<CGameActionLayer*>{panel, menu, lifts, paths})
        world.AddLayer(layer);
    EXPECT_EQ(CHighLevelStatistics::Current(), panel);
    EXPECT_FALSE(panel->IsShowingElement());
    // The lodges are listed (previews and question marks draw nothing); the jump catalogue is empty.
    EXPECT_EQ(menu->m_CentreList->GetCount(), static_cast<int32_t>(StructureCategoryDefinitions(0).size()));
    // An assertion, since the next line reads through the pointer.
    ASSERT_NE(menu->CurrentDefinition(), nullptr);
    EXPECT_EQ(menu->InfoLines().at(0), menu->CurrentDefinition()->m_Name + ":");
    EXPECT_EQ(lifts->m_CentreList->GetCount(), 0);
    EXPECT_EQ(lifts->CurrentEntry(), nullptr);
    EXPECT_TRUE(lifts->InfoLines().empty());

    // A 640 by 480 surface of 16-bit pixels; pitch is in bytes, 640 * 2 = 1280, and the green mask
    // covers the six middle bits.
    std::vector<uint16_t> pixels(640 * 480, 0x1234);
    SurfaceInfo info;
    info.pixels = pixels.data();
    info.width = 640;
    info.height = 480;
    info.pitch = 1280;
    info.bytesPerPixel = 2;
    info.greenMask = 0x7E0;
    // Buy and Build pressed, previews clicked: without a level nothing is made and nothing breaks.
    menu->m_Buy->m_State = StateActive;
    lifts->m_Build->m_State = StateActive;
    lifts->m_RightList->m_State = StateActive;
    for (int32_t i = 0; i < 3; ++i) {
        for (CGameActionLayer* layer : world.GetLayers())
            layer->Update(0.033f);
        // Draw takes the address of this pointer, so it is set again on each pass to start from
        // the full surface.
        SurfaceInfo* view = &info;
        for (CGameActionLayer* layer : world.GetLayers())
            layer->Draw(nullptr, &view);
    }
    EXPECT_FALSE(panel->IsShowingElement());
    panel->ShowElement(12345);
    EXPECT_FALSE(panel->IsShowingElement()) << "an id no element has hides the panel";
    ClearStructureDefinitions();
}

// The picture number is 4 minus the zoom, held between 1 and 4: zoom 1 gives 3, while 7 gives 1
// and -2 gives 4.
TEST(StructureMarkers, TheNearestZoomShowsTheLargestPicture)
{
    const int32_t expected[][2] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {7, 1}, {-2, 4}};
    for (const auto& e : expected)
        EXPECT_EQ(MarkerSpriteForZoom(e[0]), e[1]) << e[0];
    auto check = [](const char* pack, const char* prefix) {
        CSpriteSet set;
        ASSERT_TRUE(set.Load((std::string(VALMORA_TEST_GAME_DIR) + "/" + pack).c_str())) << pack;
        // Sprite names count from 1, matching the numbers MarkerSpriteForZoom returns.
        for (int32_t i = 1; i <= MARKER_ZOOM_LEVELS; ++i) {
            const std::string name = prefix + std::to_string(i);
            CSpriteAnim* sprite = set.CreateSprite(name.c_str());
            ASSERT_NE(sprite, nullptr) << pack << ": " << name;
            EXPECT_GT(sprite->GetWidth(), 0);
        }
    };
    check(WRENCH_MARKER_PACK, "WrenchZoom");
    check(NO_POWER_MARKER_PACK, "Zoom");
}

// Structures break and are mended all through a level, so markers come and go: however many of a kind have been up,
// they share one pack read once, it holds only the sprites of the markers up now, and the last one down frees it.
TEST(StructureMarkers, MarkersOfAKindShareOnePackHoldingOnlyTheSpritesOfThoseUp)
{
    // The markers find their packs by relative path, so the test works inside the game folder and
    // goes back at the end.
    const std::string saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
    for (const CStructureMarker::EKind kind : {CStructureMarker::BROKEN, CStructureMarker::NO_POWER}) {
        SCOPED_TRACE(kind);
        std::vector<std::unique_ptr<CStructureMarker>> up;
        const auto raise = [&up, kind](int32_t id) {
            up.push_back(std::make_unique<CStructureMarker>(kind, id));
            up.back()->OnAdded(false);
        };
        raise(1);
        // This copy keeps the pack alive while the test inspects it, so it has to be let go before
        // the pack can be freed.
        std::shared_ptr<const CSpriteSet> art = up.front()->GetArt();
        ASSERT_TRUE(art && art->IsLoaded());
        // A marker of the other kind draws from a pack of its own.
        CStructureMarker other(kind == CStructureMarker::BROKEN ? CStructureMarker::NO_POWER : CStructureMarker::BROKEN,
                               1);
        other.OnAdded(false);
        EXPECT_NE(other.GetArt(), art);
        for (int32_t id = 2; id <= 200; ++id) {
            raise(id);
            // Dropping the oldest after each raise leaves at most five up, so there is no moment
            // without a marker at which the pack would have to be read again.
            if (up.size() > 5)
                up.erase(up.begin());
            ASSERT_EQ(up.back()->GetArt(), art) << id;
        }
        EXPECT_EQ(art->GetFileReadCount(), 1);
        // Five markers are up by now, so the pack should hold five sets of sprites, not the two
        // hundred made along the way.
        const int32_t held = MARKER_ZOOM_LEVELS * static_cast<int32_t>(up.size());
        EXPECT_EQ(art->GetSpriteCount(), held) << "every marker up makes all its sprites, the mended gave theirs back";
        up.back()->OnAdded(false);
        EXPECT_EQ(art->GetSpriteCount(), held) << "a marker added again replaces its sprites";
        // A weak pointer doesn't keep the pack alive, so it can tell whether the markers and art
        // were the last owners.
        const std::weak_ptr<const CSpriteSet> watch = art;
        up.clear();
        art.reset();
        EXPECT_TRUE(watch.expired()) << "the last marker down frees the pack";
    }
    SetCurrentDir(saved);
}
