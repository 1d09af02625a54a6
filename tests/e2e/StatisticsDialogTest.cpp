// The statistics dialogs in a running level. The resort's: the entrance opens it; its price steps stay in the
// entrance's range and set what every guest pays; focus and rename act on the entrance; the graphs follow the
// daily histories; the weather page needs a weather station and shows the weather; the history page the news.
// The all-staff dialog lists the hired staff by trade or tells which building hires a trade; a member's own dialog
// picks it up, fires it and goes when it leaves. And the ticker lines, the wind figure, the wind rose's frames,
// the trades and tab sprites of the staff types and the fire button's text, as tables.
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "people/GuestHooks.h"
#include "people/GuestStates.h"
#include "people/StaffMember.h"
#include "platform/Keyboard.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/AllStaffStatsDialog.h"
#include "ui/screens/OneStaffStatsDialog.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/ResortStatsDialog.h"
#include "ui/screens/StructureMenu.h"
#include "world/AvalancheQuery.h"
#include "world/PlayInteraction.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/StructureTypes.h"
#include "world/UISkiActionLayer.h"

#include "tests/e2e/GameFolderView.h"
#include "tests/e2e/TextContrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Fixture for the tests that need a running level. Start loads the map and puts the dialogs'
// placement in a known state, and Find looks a dialog up by type among the world's layers. The
// tests then press buttons or change the resort's figures, run frames, and compare the dialog with
// the level.
class ResortStatsDialogTest : public e2e::TGameFolderViewTest
{
protected:
    CResortModel* Start()
    {
        // The result is handed on unchecked, so each test asserts that it is not null before using
        // it.
        CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
        // Drag region and cascade are set through static calls, so they belong to no single
        // dialog. Setting them here keeps one test's dialogs from shifting those of the next.
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
        return layer;
    }
    template <typename T>
    T* Find()
    {
        // A closed dialog can still be in the list while it waits for deletion. Skipping those
        // lets a null result mean that no live dialog of the type is left, which the closing
        // checks rely on.
        for (CGameActionLayer* l : m_World->GetLayers())
            if (auto* t = dynamic_cast<T*>(l); t && !t->IsPendingDelete())
                return t;
        return nullptr;
    }
};

TEST(ResortStatsTexts, TickerLinesWindFiguresAndWindRoseFrames)
{
    // The guest count may show only in the occupancy lines: 1234 appears in the last row's text,
    // while the 5 passed in the first rows must leave no trace.
    const struct
    {
        int32_t r, s, guests;
        const char* line;
    } lines[] = {
        {17, 3, 5, "Have you found the Sasquatch yet?"},
        {18, 3, 5, "Thank you for playing Valmora II"},
        {0, 4, 5, "Remember, even a bad day skiing is better than a good day at work."},
        {49, 0, 0, "Current Occupancy: 0"},
        {3, 2, 1234, "Current Occupancy: 1234"},
    };
    for (const auto& c : lines)
        EXPECT_EQ(ResortTickerLine(c.r, c.s, c.guests), c.line) << c.r << " " << c.s;
    EXPECT_NE(ResortTickerLine(19, 0, 7).find("www."), std::string::npos) << "the web site line";

    // The rows fit whole tens cut toward zero, taken modulo four, times five: 39.5 gives 3 and so
    // 15, while 40 gives 4, which wraps to 0. Cutting toward zero is why -9.99 gives 0 and not -5.
    const struct
    {
        float temperature;
        int32_t figure;
    } winds[] = {{0.0f, 0}, {9.9f, 0}, {10.0f, 5}, {39.5f, 15}, {40.0f, 0}, {-10.0f, -5}, {-35.0f, -15}, {-9.99f, 0}};
    for (const auto& c : winds)
        EXPECT_EQ(ResortWindFigure(c.temperature), c.figure) << c.temperature;

    const double pi = std::numbers::pi;
    // Sixteen frames of pi/8 each, with the direction first brought into one full turn: -pi/2 +
    // 0.05 becomes about 4.76, and divided by 0.393 that is 12.1, so frame 12. The 0.05 keeps each
    // angle off a frame's edge, where the narrowing to float could tip it into the neighbour. NAN
    // must still give a valid frame, 0.
    const struct
    {
        double direction;
        int32_t frame;
    } frames[] = {{0.0, 0},
                  {pi / 8.0 + 0.05, 1},
                  {pi + 0.05, 8},
                  {2.0 * pi - 0.05, 15},
                  {2.0 * pi + 0.05, 0},
                  {-pi / 2.0 + 0.05, 12},
                  {5.0 * pi + 0.05, 8},
                  {-0.05, 15},
                  {NAN, 0}};
    for (const auto& c : frames)
        EXPECT_EQ(ResortWindFrame(static_cast<float>(c.direction)), c.frame) << c.direction;
}

// One dialog goes through all the steps in turn, so their order matters: each price check starts
// from the price the step before it left, and the closing checks undo the hold and focus set
// earlier.
TEST_F(ResortStatsDialogTest, TheEntranceOpensTheResortsDialogWhosePriceFocusAndRenameAct)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    auto* entrance = dynamic_cast<CStructure*>(layer->GetEntrance());
    ASSERT_NE(entrance, nullptr);
    entrance->OpenInfoDialog();
    Frames(2);
    auto* dialog = Find<CResortStatsDialog>();
    ASSERT_NE(dialog, nullptr) << "the entrance's info dialog is the resort's";
    EXPECT_EQ(layer->GetHeldElement(), entrance);
    // Opening again shows the same dialog rather than a second one.
    entrance->OpenInfoDialog();
    Frames(1);
    // Find stops at the first match and could not tell one dialog from two, so the live ones are
    // counted here.
    int32_t open = 0;
    for (CGameActionLayer* l : m_World->GetLayers())
        open += dynamic_cast<CResortStatsDialog*>(l) && !l->IsPendingDelete();
    EXPECT_EQ(open, 1);
    EXPECT_EQ(dialog->GetPriceText(), std::to_string(static_cast<int32_t>(entrance->m_Price)));

    // Price steps: a twentieth of the range, held at both ends; every guest then pays a share of it per tick.
    const TStructureDefinition& d = entrance->m_Definition;
    // With an empty range every price would sit at both limits and the checks below would prove
    // nothing.
    ASSERT_GT(d.m_ItemCostMax, d.m_ItemCostMin);
    const int32_t step = StructurePriceStep(d.m_ItemCostMin, d.m_ItemCostMax);
    const int32_t before = static_cast<int32_t>(entrance->m_Price);
    Press(*dialog, RESORT_TAB_OVERVIEW, RESORT_STATS_PRICE_UP_ID);
    // The level's starting price may lie less than one step below the maximum, so the expected
    // value is capped in the same way as the price.
    const int32_t expected = std::min(before + step, static_cast<int32_t>(d.m_ItemCostMax));
    EXPECT_EQ(static_cast<int32_t>(entrance->m_Price), expected);
    EXPECT_EQ(dialog->GetPriceText(), std::to_string(expected));
    EXPECT_EQ(layer->GetEntrancePrice(), expected) << "the price a save keeps";
    // A quarter of the price is spread over the ticks of one day, at 30 ticks a second. With a
    // price of 40 and a day of 100 seconds that is 10 / 3000, about 0.0033 per tick.
    const float perTick = static_cast<float>(expected) * 0.25f / (layer->GetStats()->m_SecondsPerDay * 30.0f);
    // The reference d was taken before the press, yet it reads the entrance's own definition and
    // so sees the charge the press has just written.
    EXPECT_FLOAT_EQ(d.m_RecurringChargePerTick, perTick);
    ASSERT_NE(GetGuestFacilityHooks().entranceCostPerTick, nullptr);
    EXPECT_FLOAT_EQ(GetGuestFacilityHooks().entranceCostPerTick(layer), perTick) << "what a guest pays";
    // More calls than the twenty or so steps the range holds, so the limit is reached from any
    // starting price and the last calls push against it.
    for (int32_t i = 0; i < 25; ++i)
        dialog->ChangeTicketPrice(*entrance, 1);
    EXPECT_FLOAT_EQ(entrance->m_Price, d.m_ItemCostMax);
    for (int32_t i = 0; i < 25; ++i)
        dialog->ChangeTicketPrice(*entrance, -1);
    EXPECT_FLOAT_EQ(entrance->m_Price, d.m_ItemCostMin);
    // The button is tried at the lower limit as well, since the loops above called the price
    // method directly.
    Press(*dialog, RESORT_TAB_OVERVIEW, RESORT_STATS_PRICE_DOWN_ID);
    EXPECT_FLOAT_EQ(entrance->m_Price, d.m_ItemCostMin);

    Press(*dialog, RESORT_TAB_OVERVIEW, RESORT_STATS_FOCUS_ID);
    EXPECT_EQ(layer->GetFocusElement(), entrance->GetElementId());
    Press(*dialog, RESORT_TAB_OVERVIEW, RESORT_STATS_RENAME_ID);
    Frames(1);
    EXPECT_NE(Find<CRenameDialog>(), nullptr);

    // The ticker runs through its lines.
    Frames(400);
    EXPECT_FALSE(dialog->GetTickerText().empty());

    dialog->Close();
    Frames(2);
    EXPECT_EQ(Find<CResortStatsDialog>(), nullptr);
    // Closing has to give back what opening and the focus button took: no held element, focus id 0
    // for none, and the default mode.
    EXPECT_EQ(layer->GetHeldElement(), nullptr);
    EXPECT_EQ(layer->GetFocusElement(), 0);
    EXPECT_EQ(layer->Play().GetMode(), MODE_DEFAULT);
}

TEST_F(ResortStatsDialogTest, TheGraphsFollowTheDaysAndTheWeatherAndNewsPagesShowTheResort)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    // A reference to the level's own statistics, so the values written below are the ones the
    // dialog reads.
    CResortStats& stats = *layer->GetStats();
    // The histories are emptied first so that the point counts depend only on the values added
    // here. The guests get one day, the rating none and the snow depth three.
    stats.m_GuestHistory.clear();
    stats.m_GuestHistory.push_back(40.0f);
    stats.m_RatingHistory.clear();
    stats.m_SnowDepthHistory.clear();
    for (float depth : {30.0f, 42.9f, 12.0f})
        stats.m_SnowDepthHistory.push_back(depth);
    auto* dialog = new CResortStatsDialog();
    m_World->AddLayer(dialog);
    Frames(1);
    // One day is no graph; three days are three points over a width of 30 days.
    EXPECT_TRUE(dialog->GetAdmissionsGraph()->m_Points.empty());
    EXPECT_TRUE(dialog->GetRatingGraph()->m_Points.empty());
    const PointGraph& snow = *dialog->GetSnowGraph();
    ASSERT_EQ(snow.m_Points.size(), 3u);
    // Thirty days have 29 gaps between them, and both edge pixels belong to the graph, hence the +
    // 1. Edges at 10 and 299 would give 290 / 29, or 10 pixels a day.
    EXPECT_FLOAT_EQ(snow.m_HorizontalScale, static_cast<float>(snow.m_Right - snow.m_Left + 1) / 29.0f);
    EXPECT_FLOAT_EQ(snow.m_VerticalScale, static_cast<float>(snow.m_Bottom - snow.m_Top + 1) / 96.0f);
    stats.m_GuestHistory.push_back(90.0f);
    // The flag is raised by hand for a single frame in place of a day going by, then lowered so
    // that later frames do not count as new days.
    stats.m_NewDay = 1;
    Frames(1);
    stats.m_NewDay = 0;
    EXPECT_EQ(dialog->GetAdmissionsGraph()->m_Points.size(), 2u) << "a new day refills the graphs";

    // Gentle Valley has no weather station: the weather tab only says so.
    EXPECT_EQ(CountStructuresOfType(STRUCTURE_WEATHER_STATION), 0);
    EXPECT_FALSE(dialog->HasWeatherTab());
    dialog->SelectTab(RESORT_TAB_WEATHER);
    stats.m_Temperature = -23.7f;
    stats.m_AirPressure = 29.456f;
    stats.m_Humidity = 0.425f;
    stats.m_WindDirection = static_cast<float>(-std::numbers::pi / 2.0 + 0.05);
    // The weather moves on every tick; one update of the dialog alone shows these values.
    dialog->Update(33.0f);
    const std::vector<std::string> weather = dialog->GetWeatherTexts();
    ASSERT_EQ(weather.size(), 5u);
    // Each figure has its own rounding: -23.7 is cut to -23, 29.456 is rounded to 29.46, and 42.5
    // percent shows as 42. The fourth text is the wind figure, which comes from the temperature:
    // two whole tens below zero give -10.
    EXPECT_EQ(weather[0], "-23");
    EXPECT_EQ(weather[1], "29.46");
    EXPECT_EQ(weather[2], "42%");
    EXPECT_EQ(weather[3], "-10");
    EXPECT_EQ(weather[4], AvalancheDangerLabel(GetDangerShare(*layer)));
    EXPECT_EQ(dialog->GetWindFrame(), 12);

    dialog->SelectTab(RESORT_TAB_HISTORY);
    stats.AddNews(0);
    stats.AddNews(1);
    Frames(2);
    std::vector<std::string> news;
    // The messages are read by index until a null ends them. The level may have news of its own
    // besides the two added, so the count is only a lower bound and the dialog is compared with
    // the full list.
    for (int32_t i = 0; const char* message = stats.GetNewsMessage(i); ++i)
        news.emplace_back(message);
    EXPECT_GE(news.size(), 2u);
    EXPECT_EQ(dialog->GetNews(), news);

    // Each page is brought to the front and given a frame first, so that its own text is what gets
    // examined.
    for (int32_t tab = 0; tab < dialog->GetTabCount(); ++tab) {
        dialog->SelectTab(tab);
        Frames(1);
        e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
    dialog->Close();
    Frames(2);

    // With a weather station the weather tab is an ordinary one.
    const int32_t middle = layer->GetColumns() / 2;
    const float x = static_cast<float>(middle) * CELL_SIZE, y = static_cast<float>(middle) * CELL_SIZE;
    auto station = std::make_unique<CStructure>();
    ASSERT_TRUE(station->InitFromDefinition(layer, STRUCTURE_WEATHER_STATION, 0, x, y));
    station->PlaceAt(layer, x, y);
    station->UpdatePlacement(layer);
    // Ample cash before the commit, so that the price of the building cannot be what makes it
    // fail.
    layer->GetStats()->m_Cash = 1.0e7;
    ASSERT_TRUE(station->Commit(layer));
    // After a successful commit the level holds the building, so the pointer must let go without
    // deleting it. Had an assertion above failed, the station would still have been freed here.
    station.release();
    Frames(3);
    for (CGameActionLayer* l : m_World->GetLayers())
        if (auto* d = dynamic_cast<CUIDialog*>(l); d && !d->IsPendingDelete())
            d->Close();
    Frames(2);
    // The first dialog was closed before the station existed, so a new one is made to see the
    // weather tab with it in place.
    auto* withStation = new CResortStatsDialog();
    m_World->AddLayer(withStation);
    Frames(1);
    EXPECT_TRUE(withStation->HasWeatherTab());
}

TEST(StaffTrades, EachStaffTypeIsListedUnderItsTradeOrNowhere)
{
    // A trade of -1 means that the type is listed on no tab. Numbers without a named constant,
    // such as 0 and 99, must get an answer too.
    const struct
    {
        int32_t type, trade;
    } cases[] = {
        {STAFF_TYPE_SKI_PATROL, STAFF_TAB_PATROL},
        {STAFF_TYPE_HELICOPTER_PATROL, STAFF_TAB_PATROL},
        {5, STAFF_TAB_PATROL},
        {STAFF_TYPE_MAINTENANCE, STAFF_TAB_MECHANICS},
        {STAFF_TYPE_SKI_INSTRUCTOR, STAFF_TAB_INSTRUCTORS},
        {STAFF_TYPE_BOARD_INSTRUCTOR, STAFF_TAB_INSTRUCTORS},
        {STAFF_TYPE_SANITATION, STAFF_TAB_SANITATION},
        {STAFF_TYPE_SASQUATCH, -1},
        {STAFF_TYPE_AVALANCHE_CONTROL, -1},
        {10, -1},
        {STAFF_TYPE_SECURITY, -1},
        {12, -1},
        {STAFF_TYPE_RAM, -1},
        {STAFF_TYPE_WILDLIFE_CONTROL, -1},
        {0, -1},
        {99, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StaffTradeOf(c.type), c.trade) << c.type;
}

TEST_F(ResortStatsDialogTest, TheAllStaffDialogListsTheHiredByTradeAndHintsAtTheBuildingForAnEmptyTrade)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    const float middle = GRID_ORIGIN + static_cast<float>(layer->GetColumns() / 2) * CELL_SIZE;
    std::vector<CStaffMember*> hired;
    // The mechanics are hired first and third with other types around them, so the list has to
    // pick by type. That is also why the names go to entries 0 and 2.
    for (int32_t type : {STAFF_TYPE_MAINTENANCE, STAFF_TYPE_SKI_PATROL, STAFF_TYPE_MAINTENANCE, STAFF_TYPE_SASQUATCH}) {
        auto* member = new CStaffMember(type);
        member->Init(layer, middle, middle, false);
        ASSERT_TRUE(layer->AddStaff(member));
        hired.push_back(member);
    }
    hired[0]->SetName("Ada");
    hired[2]->SetName("Bo");
    // The counter is static and would carry over from an earlier dialog. Resetting it starts the
    // list's updates from a known point, and the ten frames after each tab change leave time for
    // the rows to fill.
    CAllStaffStatsDialog::ResetUpdateCounter();
    auto* dialog = new CAllStaffStatsDialog();
    m_World->AddLayer(dialog);
    dialog->SelectTab(STAFF_TAB_MECHANICS);
    Frames(10);
    // The registry's own order, no sorting; each row the member's status.
    std::vector<std::string> mechanics;
    // The expected rows come from a walk through the registry and not from the hired list, since
    // the registry need not keep the order of hiring.
    for (const auto& [id, member] : layer->GetStaff())
        if (member->m_StaffType == STAFF_TYPE_MAINTENANCE)
            mechanics.push_back(member->GetName() + ": " + member->GetStatusText(-1));
    EXPECT_EQ(dialog->GetRows(STAFF_TAB_MECHANICS), mechanics);
    EXPECT_EQ(mechanics.size(), 2u);
    dialog->SelectTab(STAFF_TAB_PATROL);
    Frames(10);
    EXPECT_EQ(dialog->GetRows(STAFF_TAB_PATROL).size(), 1u) << "the sasquatch is no patrol";
    // Nobody teaches: the two hint rows, and choosing one opens nothing.
    dialog->SelectTab(STAFF_TAB_INSTRUCTORS);
    Frames(10);
    const std::vector<std::string> hint = {"Construct a ski or snow boarding school", "to hire instructors."};
    EXPECT_EQ(dialog->GetRows(STAFF_TAB_INSTRUCTORS), hint);
    // The number of layers is compared before and after the choice, which would reveal a dialog of
    // any type opened by a hint row.
    const size_t layers = m_World->GetLayers().size();
    dialog->GetList(STAFF_TAB_INSTRUCTORS)->SetSelection(0, false);
    Frames(10);
    EXPECT_EQ(m_World->GetLayers().size(), layers);
    EXPECT_EQ(dialog->GetRows(STAFF_TAB_INSTRUCTORS), hint);
    dialog->SelectTab(STAFF_TAB_SANITATION);
    Frames(10);
    EXPECT_EQ(dialog->GetRows(STAFF_TAB_SANITATION),
              (std::vector<std::string>{"Construct a sanitation building", "to hire sanitation workers."}));
    for (int32_t tab = 0; tab < dialog->GetTabCount(); ++tab) {
        dialog->SelectTab(tab);
        Frames(10);
        e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
}

TEST(StaffTrades, EachStaffTypeHasItsTabSpriteAndTheFireTextShowsTheNameAsTyped)
{
    // Having a sprite does not depend on having a trade: avalanche control, security and type 10
    // are listed under no trade but still have a tab sprite. Null stands for a type without one.
    const struct
    {
        int32_t type;
        const char* sprite;
    } cases[] = {
        {STAFF_TYPE_SKI_PATROL, "EmpSkiPatrolTab"},
        {STAFF_TYPE_HELICOPTER_PATROL, "EmpSkiPatrolTab"},
        {5, "EmpSkiPatrolTab"},
        {STAFF_TYPE_MAINTENANCE, "EmpMaintenanceTab"},
        {STAFF_TYPE_SKI_INSTRUCTOR, "EmpInstructorTab"},
        {STAFF_TYPE_BOARD_INSTRUCTOR, "EmpInstructorTab"},
        {STAFF_TYPE_AVALANCHE_CONTROL, "EmpAvalancheTab"},
        {STAFF_TYPE_SANITATION, "EmpSanitationTab"},
        {10, "EmpCateringTab"},
        {STAFF_TYPE_SECURITY, "EmpSecurityTab"},
        {STAFF_TYPE_WILDLIFE_CONTROL, "EmpSecurityTab"},
        {STAFF_TYPE_SASQUATCH, nullptr},
        {12, nullptr},
        {STAFF_TYPE_RAM, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        const char* sprite = StaffTabSprite(c.type);
        // A string cannot be built from a null pointer, so both sides turn null into the word none
        // before they are compared.
        EXPECT_EQ(sprite ? std::string(sprite) : std::string("none"), c.sprite ? c.sprite : "none") << c.type;
    }
    // The name is put in as plain text and never read as a format, so %s%n in a name shows as
    // typed. Only the first %s is replaced: "Fire %s now %s" with Bo keeps its second one. Without
    // a %s the text stays as it is and the name is dropped.
    const struct
    {
        const char *format, *name, *text;
    } fires[] = {
        {"Fire %s", "Ada", "Fire Ada"},
        {"Fire %s", "%s%n", "Fire %s%n"},
        {"Fire %s now %s", "Bo", "Fire Bo now %s"},
        {"Fire", "Ada", "Fire"},
        {"", "Ada", ""},
    };
    for (const auto& c : fires)
        EXPECT_EQ(StaffFireText(c.format, c.name), c.text) << c.format << " / " << c.name;
}

TEST_F(ResortStatsDialogTest, AStaffMembersDialogPicksItUpFiresItAndGoesWithIt)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    const float middle = GRID_ORIGIN + static_cast<float>(layer->GetColumns() / 2) * CELL_SIZE;
    // A sasquatch has no dialog: it closes as it opens.
    auto* sasquatch = new CStaffMember(STAFF_TYPE_SASQUATCH);
    sasquatch->Init(layer, middle, middle, false);
    ASSERT_TRUE(layer->AddStaff(sasquatch));
    sasquatch->OpenInfoDialog();
    Frames(1);
    EXPECT_EQ(Find<COneStaffStatsDialog>(), nullptr);

    // A mechanic living in an entrance-side building that counts it and holds its staff point.
    auto* home = dynamic_cast<CStructure*>(layer->GetEntrance());
    ASSERT_NE(home, nullptr);
    // The base member: it stands where it is put, so nothing but the dialog changes its state here.
    auto* mechanic = new CStaffMember(STAFF_TYPE_MAINTENANCE);
    mechanic->Init(layer, middle, middle, false);
    ASSERT_TRUE(layer->AddStaff(mechanic));
    mechanic->SetName("Ada");
    mechanic->SetHome(home->GetElementId());
    // The tie between member and building is made by hand on both sides: the member gets the
    // building's id and its first staff point, and the building marks that point taken. Firing
    // needs both to find the point again and free it.
    mechanic->m_HomePoint = home->m_StaffPoints[0];
    home->m_StaffPointTaken[0] = true;
    // The count before the mechanic is kept, because firing must bring the building back to
    // exactly this number.
    const int32_t counted = home->m_Stats.m_StaffCounter;
    home->m_Stats.m_StaffCounter = counted + 1;
    mechanic->OpenInfoDialog();
    Frames(2);
    auto* dialog = Find<COneStaffStatsDialog>();
    ASSERT_NE(dialog, nullptr) << "a staff member opens its own dialog";
    EXPECT_EQ(dialog->GetStaffId(), mechanic->GetElementId());
    EXPECT_EQ(dialog->GetTabSprite(), "EmpMaintenanceTab");
    EXPECT_EQ(layer->GetHeldElement(), mechanic);
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });

    Press(*dialog, 0, STAFF_DIALOG_FOCUS_ID);
    EXPECT_EQ(layer->GetFocusElement(), mechanic->GetElementId());
    Press(*dialog, 0, STAFF_DIALOG_RENAME_ID);
    EXPECT_NE(Find<CRenameDialog>(), nullptr);
    // The rename dialog is closed again so that the presses below meet only the staff dialog.
    Find<CRenameDialog>()->Close();
    Frames(2);

    // Fired: the building counts one fewer and has its staff point back; the member leaves.
    Press(*dialog, 0, STAFF_DIALOG_FIRE_ID);
    EXPECT_TRUE(mechanic->m_Fired);
    // A home id of 0 means no home, so the building is released as soon as the button is pressed,
    // while the member is still on its way out.
    EXPECT_EQ(mechanic->m_HomeId, 0);
    EXPECT_EQ(home->m_Stats.m_StaffCounter, counted);
    EXPECT_FALSE(home->m_StaffPointTaken[0]);
    EXPECT_EQ(mechanic->m_StateMachine.m_State, STAFF_STATE_LEAVING);
    EXPECT_EQ(Find<COneStaffStatsDialog>(), dialog) << "firing does not close the dialog";

    // Picked up: held by the cursor, every dialog hidden.
    Press(*dialog, 0, STAFF_DIALOG_MOVE_ID);
    // The mechanic was already leaving after being fired, so picking it up has to replace that
    // state too.
    EXPECT_EQ(mechanic->m_StateMachine.m_State, STAFF_STATE_HELD);
    EXPECT_EQ(layer->GetHeldElement(), mechanic);

    // Gone from the resort: the dialog closes.
    const int32_t mechanicId = mechanic->GetElementId();
    mechanic->Remove();
    Frames(4);
    EXPECT_EQ(layer->FindStaff(mechanicId), nullptr);
    EXPECT_EQ(Find<COneStaffStatsDialog>(), nullptr);
}

} // namespace
