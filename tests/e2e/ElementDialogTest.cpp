// The element dialogs in a running level: building a lift, a run marker or a jump opens its dialog; the dialog
// shows the facility's live figures and its buttons act on it (closing, opening, renaming, selling); the rename
// dialog's codes move money; a dialog goes with its element.
#include "facilities/Jump.h"
#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/Skier.h"
#include "platform/Keyboard.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/AllGuestStatsDialog.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/JumpStatsDialog.h"
#include "ui/screens/LiftStatsDialog.h"
#include "ui/screens/OneGuestStatsDialog.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/ResortFinancesDialog.h"
#include "ui/screens/RunStatsDialog.h"
#include "ui/screens/StructureList.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/UISkiActionLayer.h"

#include "tests/e2e/GameFolderView.h"
#include "tests/e2e/TextContrast.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Definition keys for BuildLift. The tests count on the first giving a lift with chairs and on the
// second giving one whose dialog shows "N/A" for them.
constexpr int32_t DOUBLE_CHAIR = 2;
constexpr int32_t ROPE_TOW = 0;

// Switches a two-way view choice as a click would leave it: the selected button and the active
// index are set separately, so both must agree. An id other than the thoughts one maps to index 1,
// which limits this helper to the thoughts/actions pair.
void Choose(CUIButtonGroup& group, int32_t id)
{
    group.SelectOnly(id);
    group.m_ActiveIndex = id == GUESTS_SHOW_THOUGHTS_ID ? 0 : 1;
}

// Shared set-up for the dialog tests: Start loads the level, BuildLift places a lift in it, and
// Dialog finds what the game opened in response.
class ElementDialogTest : public e2e::TGameFolderViewTest
{
protected:
    // The level without its display, but with the display's dialog area (the view between the trays).
    CResortModel* Start()
    {
        CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
        // Set again for each test, because these are static calls on the dialog class and not part
        // of the level that was just loaded. The level pointer may be null, so callers assert it
        // before use.
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
        return layer;
    }
    // Builds a lift the way a player does, with one commit for each end. The ends lie on the same
    // row, 16 cells apart, from middle - 8 to middle + 8. The caller gets a raw pointer that it
    // must not delete, or null after a failure.
    CLift* BuildLift(CResortModel& layer, int32_t key, int32_t row)
    {
        const int32_t middle = layer.GetColumns() / 2;
        CLift* lift = CreateLiftForDefinition(key);
        // The position 10, 10 is a mere starting value; PlaceAt sets the real one before the first
        // commit.
        if (!lift->InitFromDefinition(&layer, key, 10.0f, 10.0f)) {
            delete lift;
            return nullptr;
        }
        // First end. Each commit follows a PlaceAt and an UpdatePlacement, so that it judges the
        // current position. The result is not looked at here, since the lift is complete only
        // after the second commit.
        lift->PlaceAt(&layer, static_cast<float>(middle - 8) * CELL_SIZE, static_cast<float>(row) * CELL_SIZE);
        lift->UpdatePlacement(&layer);
        lift->Commit(&layer);
        lift->PlaceAt(&layer, static_cast<float>(middle + 8) * CELL_SIZE, static_cast<float>(row) * CELL_SIZE);
        lift->UpdatePlacement(&layer);
        if (!lift->Commit(&layer)) {
            // ADD_FAILURE records the lift's own reason but does not end the test; the null
            // returned below makes the caller's assertion do that.
            ADD_FAILURE() << lift->m_HelpText;
            delete lift;
            return nullptr;
        }
        return lift;
    }
    // Gives null both when no dialog has this id and when the dialog is of another type, so one
    // assertion on the result covers both cases.
    template <typename T>
    T* Dialog(int32_t dialogId)
    {
        return dynamic_cast<T*>(FindDialogById(dialogId));
    }
};

TEST_F(ElementDialogTest, ABuiltLiftOpensItsDialogWithLiveFiguresAndItsButtonsAct)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    // Ample money, so that a shortage of cash does not get in the way of building. Later checks on
    // cash compare differences, not this figure.
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t middle = layer->GetColumns() / 2;
    CLift* lift = BuildLift(*layer, DOUBLE_CHAIR, middle);
    ASSERT_NE(lift, nullptr);
    Frames(3);
    auto* dialog = Dialog<CLiftStatsDialog>(lift->m_InfoDialogId);
    ASSERT_NE(dialog, nullptr) << "building a lift opens its dialog";
    EXPECT_EQ(dialog->GetLiftId(), lift->GetElementId());
    EXPECT_EQ(dialog->GetTitle(), lift->GetName());
    EXPECT_EQ(dialog->GetTabCount(), 3);

    // The statistics follow the lift.
    const TLiftDefinition& d = *lift->m_Definition;
    // Guards the chair count and capacity checks below, which would prove little with a count of
    // zero.
    ASSERT_FALSE(lift->m_Chairs.empty());
    EXPECT_EQ(dialog->GetStatCaption(5), "Capacity (One Way)");
    EXPECT_EQ(dialog->GetStatValue(0), FormatMoney(static_cast<int32_t>(lift->m_Stats.m_Value), true));
    // The sum is made in double and cut to whole money once at the end, as the dialog's figure
    // must be. With a basic cost of 1000 and 3 poles at 50.5 each, 1151.5 would show as 1151.
    EXPECT_EQ(dialog->GetStatValue(1),
              FormatMoney(static_cast<int32_t>(d.m_BasicConstructionCost +
                                               d.m_ConstructionCostPerPole * static_cast<double>(lift->m_Poles.size())),
                          true));
    EXPECT_EQ(dialog->GetStatValue(4), FormatBigNumber(static_cast<int32_t>(lift->m_Chairs.size()), true));
    EXPECT_EQ(dialog->GetStatValue(5),
              FormatBigNumber(static_cast<int32_t>(LiftDialogCapacity(static_cast<uint32_t>(lift->m_Chairs.size()),
                                                                      static_cast<uint32_t>(d.m_Capacity))),
                              true));
    // Written straight into the lift, with one frame for the dialog to pick them up. The condition
    // of 1.7 is out of range on purpose: the dialog must show it as a full 1.0.
    lift->m_Stats.m_LifetimeGuests = 4321;
    lift->m_Stats.m_Condition = 1.7f;
    Frames(1);
    EXPECT_EQ(dialog->GetStatValue(8), FormatBigNumber(4321, true));
    EXPECT_FLOAT_EQ(dialog->GetCondition(), 1.0f);

    // Close, then open again, from the overview's choice.
    ASSERT_FALSE(lift->m_Stats.m_Closed);
    Press(*dialog, 0, LIFT_DIALOG_CLOSE_ID);
    EXPECT_TRUE(lift->m_Stats.m_Closed);
    // The ticker gets 200 frames to come round to the new state, whereas the closed flag above is
    // checked straight after the press.
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "***CLOSED***");
    Press(*dialog, 0, LIFT_DIALOG_OPEN_ID);
    EXPECT_FALSE(lift->m_Stats.m_Closed);
    // Broken, it can be neither opened nor closed and says so.
    lift->m_Stats.m_Broken = true;
    // The lift is open at this point, so a press on Close that took effect would turn the flag
    // true. The broken flag is taken back afterwards so that the remaining steps work on a sound
    // lift.
    Press(*dialog, 0, LIFT_DIALOG_CLOSE_ID);
    EXPECT_FALSE(lift->m_Stats.m_Closed);
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "***BROKEN***");
    lift->m_Stats.m_Broken = false;

    // Focus makes the lift the camera's focus; closing the dialog lets go of it.
    Press(*dialog, 0, LIFT_DIALOG_FOCUS_ID);
    EXPECT_EQ(layer->GetFocusElement(), lift->GetElementId());
    int32_t width = 0;
    const std::vector<uint16_t> liftFrame = Grab(width);
    Dump(liftFrame, width, "lift_dialog");
    // Each tab is shown in turn, and the lambda lets the contrast check advance the game by a
    // frame whenever it needs a fresh picture.
    for (int32_t tab = 0; tab < dialog->GetTabCount(); ++tab) {
        dialog->SelectTab(tab);
        e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
    dialog->SelectTab(0);
    Frames(1);

    // Rename through the rename dialog: "Olek" is a code that also credits 100 as operations income.
    Press(*dialog, 0, LIFT_DIALOG_RENAME_ID);
    // The button press returns no pointer, so the rename dialog is searched for among the world's
    // layers. One that is already waiting for deletion is passed over, as it would not react to
    // the steps below.
    CRenameDialog* rename = nullptr;
    for (CGameActionLayer* l : m_World->GetLayers())
        if (auto* r = dynamic_cast<CRenameDialog*>(l); r && !r->IsPendingDelete())
            rename = r;
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->GetTitle(), "Rename Lift");
    ASSERT_NE(rename->GetField(), nullptr);
    EXPECT_EQ(rename->GetField()->GetLine(0), lift->GetName());
    // The flag is 1 while the rename field takes the keyboard and must be back at 0 once the
    // dialog has been accepted or cancelled.
    EXPECT_EQ(TextEntryFlag, 1);
    const std::vector<uint16_t> renameFrame = Grab(width);
    Dump(renameFrame, width, "rename_dialog");
    // The text is measured without the blinking caret, which the check would take for text.
    rename->GetField()->m_State = StateNormal;
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    rename->GetField()->m_State = StateActive;
    rename->GetField()->Clear();
    rename->GetField()->AddText("Olek");
    // Read just before accepting, so that the difference holds little besides the code's 100. The
    // tolerance of 1.0 leaves room for small bookings during the two frames.
    const double cash = layer->GetStats()->m_Cash;
    rename->m_UIManager->SetState(RENAME_ACCEPT_ID, StateActive);
    Frames(2);
    EXPECT_EQ(lift->GetName(), "Olek");
    EXPECT_NEAR(layer->GetStats()->m_Cash, cash + 100.0, 1.0);
    EXPECT_EQ(TextEntryFlag, 0);
    EXPECT_EQ(dialog->GetTitle(), "Olek") << "the dialog follows a rename";
    // The exit and the poles are elements with names of their own, so a rename has to reach them
    // as well as the lift.
    EXPECT_EQ(lift->m_Exit.GetName(), "Olek") << "the pieces answer the pointer with the new name";
    ASSERT_FALSE(lift->m_Poles.empty());
    EXPECT_EQ(lift->m_Poles.back().GetName(), "Olek");

    // Selling closes the dialog in the next update and credits the resale value.
    const int32_t id = lift->GetElementId();
    const int32_t dialogId = lift->m_InfoDialogId;
    Press(*dialog, 0, LIFT_DIALOG_SELL_ID);
    Frames(3);
    EXPECT_EQ(layer->FindElement(id), nullptr);
    EXPECT_EQ(FindDialogById(dialogId), nullptr);
    // The lift was the camera's focus since the Focus press above; selling it must clear that, or
    // the focus would name an element that no longer exists.
    EXPECT_EQ(layer->GetFocusElement(), 0);
}

TEST_F(ElementDialogTest, ARightClickOnAPoleAChairOrTheTopStationOpensItsLiftsDialog)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    CLift* lift = BuildLift(*layer, DOUBLE_CHAIR, layer->GetColumns() / 2);
    ASSERT_NE(lift, nullptr);
    ASSERT_FALSE(lift->m_Poles.empty());
    ASSERT_FALSE(lift->m_Chairs.empty());
    // The pieces are pointers into the lift's own members, so they hold only as long as the lift
    // is neither changed nor sold during the loop.
    const struct
    {
        const char* what;
        const CSkiLiftElement* piece;
    } pieces[] = {{"pole", &lift->m_Poles[0]}, {"chair", &lift->m_Chairs[0]}, {"top station", &lift->m_Exit}};
    for (const auto& p : pieces) {
        // In the first pass this closes the dialog that building the lift opened, and in later
        // passes the one from the previous piece. Without it, a dialog left open would make the
        // check after the click pass for nothing.
        if (CUISkiActionLayer* open = FindDialogById(lift->m_InfoDialogId))
            open->Close();
        Frames(2);
        ASSERT_EQ(FindDialogById(lift->m_InfoDialogId), nullptr) << p.what;
        // Read after the frames above, since a chair may have moved on to another cell in the
        // meantime.
        const CQuadBucket* cell = p.piece->m_Cell;
        ASSERT_NE(cell, nullptr) << p.what;
        // The hover cell is set by hand instead of through the mouse. It stays valid because
        // UpdateHoverSelection is called directly, with no frame in between.
        layer->Play().SetHoverColumn(cell->m_Column);
        layer->Play().SetHoverRow(cell->m_Row);
        // Nothing in the player's hand (a right-click then only picks up).
        ASSERT_EQ(layer->GetHeldElement(), nullptr) << p.what;
        // The pointer counts as being over the world and not over a dialog, and the right button
        // is down for exactly one hover update, so the click is handled once.
        m_World->m_MouseOverUI = 0;
        m_World->m_RightClick = 1;
        layer->UpdateHoverSelection();
        m_World->m_RightClick = 0;
        EXPECT_EQ(m_World->GetHelpText(), lift->GetName()) << p.what;
        auto* dialog = Dialog<CLiftStatsDialog>(lift->m_InfoDialogId);
        ASSERT_NE(dialog, nullptr) << "a right-click on the " << p.what << " opens the lift's dialog";
        EXPECT_EQ(dialog->GetLiftId(), lift->GetElementId());
        // The open dialog holds its lift, as one opened by a click on the bottom station does.
        EXPECT_EQ(layer->GetHeldElement(), lift) << p.what;
        // Empties the hand again; otherwise the next pass would stop at its check that nothing is
        // held.
        layer->SetHeldElement(nullptr);
    }
}

TEST_F(ElementDialogTest, ARopeTowHasNoChairsAndTheGuestsTabListsWhoIsHeadingThere)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    CLift* tow = BuildLift(*layer, ROPE_TOW, layer->GetColumns() / 2 + 6);
    ASSERT_NE(tow, nullptr);
    Frames(2);
    auto* dialog = Dialog<CLiftStatsDialog>(tow->m_InfoDialogId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetStatCaption(5), "Capacity");
    EXPECT_EQ(dialog->GetStatValue(4), "N/A");
    // A guest heading for the tow is listed with its status.
    auto* guest = new CSkier();
    // The guest starts at the tow itself. It has to be in the resort before its state is set, so
    // that the dialog can find it among the guests.
    guest->Init(layer, tow->m_Position.x, tow->m_Position.y, false);
    ASSERT_TRUE(layer->AddSkier(guest));
    layer->UpdateElementCell(guest);
    // State and target are both needed for the row: the state gives "Going to" and the target id
    // gives the tow's name.
    guest->m_StateMachine.SetState(TOP_LEVEL_SKIER_GOING_TO_LIFT, LIFT_VISIT_WALKING, true);
    guest->m_TargetId = tow->GetElementId();
    dialog->SelectTab(2);
    Frames(1);
    // The row is searched for instead of expected at a fixed place, because other guests of the
    // running level may be listed too.
    bool listed = false;
    for (const std::string& row : dialog->GetGuestRows())
        listed = listed || row == guest->GetName() + ": Going to " + tow->GetName();
    EXPECT_TRUE(listed);

    // The rename codes are exact; any other text is a plain name, and a name stops at 20 characters.
    const struct
    {
        // The pairs differing in one capital letter show that codes are case-sensitive. The empty
        // text must be taken as a name, and "%s%n" must come through unchanged, which it would not
        // if a name were used as a format string.
        const char* name;
        double cashChange;
    } renames[] = {{"Olek", 100.0},      {"olek", 0.0}, {"Rowena Tyre", -1000.0},
                   {"Rowena tyre", 0.0}, {"", 0.0},     {"%s%n", 0.0}};
    // The order matters at the end: the last entry leaves the tow named "%s%n", and the Cancel
    // check after the loop expects to find that name.
    for (const auto& r : renames) {
        CRenameDialog* rename = OpenRenameDialog(tow);
        ASSERT_NE(rename, nullptr);
        Frames(1);
        rename->GetField()->Clear();
        rename->GetField()->AddText(r.name);
        const double cash = layer->GetStats()->m_Cash;
        rename->m_UIManager->SetState(RENAME_ACCEPT_ID, StateActive);
        // One frame handles the press and marks the dialog for deletion while it can still be
        // asked about it. The second frame at the end of the pass lets it go, so the pointer is
        // not used after that.
        Frames(1);
        EXPECT_TRUE(rename->IsPendingDelete());
        EXPECT_EQ(tow->GetName(), r.name);
        EXPECT_NEAR(layer->GetStats()->m_Cash - cash, r.cashChange, 1.0) << r.name;
        Frames(1);
    }
    CRenameDialog* rename = OpenRenameDialog(tow);
    ASSERT_NE(rename, nullptr);
    Frames(1);
    rename->GetField()->Clear();
    // Typed key by key, to go through the field's own length limit. Of the 25 letters the last 5
    // must be dropped.
    for (int32_t i = 0; i < 25; ++i)
        rename->GetField()->OnKey('A', 'A');
    EXPECT_EQ(rename->GetField()->GetLine(0), std::string(RENAME_MAX_LENGTH, 'A'));
    rename->m_UIManager->SetState(RENAME_CANCEL_ID, StateActive);
    Frames(1);
    EXPECT_EQ(tow->GetName(), "%s%n") << "Cancel keeps the name";
    EXPECT_EQ(TextEntryFlag, 0);
}

TEST_F(ElementDialogTest, RunMarkerAndJumpDialogsOpenCloseAndDestroy)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t middle = layer->GetColumns() / 2;
    CRunMarker* placed = nullptr;
    // Tries up to 40 cells until one accepts the marker: 8 columns from middle - 4, over 5 rows
    // from middle + 2. For example, k = 13 gives column middle + 1 and row middle + 3. A refused
    // marker is freed by its unique_ptr; an accepted one is released, as the resort then keeps it.
    for (int32_t k = 0; k < 40 && !placed; ++k) {
        auto marker = std::make_unique<CRunMarker>();
        ASSERT_TRUE(marker->InitFromDefinition(layer, 0, 10.0f, 10.0f));
        marker->PlaceAt(layer, static_cast<float>(middle - 4 + k % 8) * CELL_SIZE,
                        static_cast<float>(middle + 2 + k / 8) * CELL_SIZE);
        marker->UpdatePlacement(layer);
        if (marker->Commit(layer))
            placed = marker.release();
    }
    ASSERT_NE(placed, nullptr);
    Frames(2);
    auto* run = Dialog<CRunStatsDialog>(placed->m_InfoDialogId);
    ASSERT_NE(run, nullptr) << "placing a run marker opens its dialog";
    EXPECT_EQ(run->GetMarker(), placed);
    Press(*run, 0, OVERVIEW_DIALOG_CLOSE_ID);
    EXPECT_TRUE(placed->m_Stats.m_Closed);
    Press(*run, 0, OVERVIEW_DIALOG_OPEN_ID);
    EXPECT_FALSE(placed->m_Stats.m_Closed);
    int32_t width = 0;
    const std::vector<uint16_t> runFrame = Grab(width);
    Dump(runFrame, width, "run_dialog");
    // Copied before the marker is destroyed, since the checks afterwards can go by id alone.
    const int32_t runDialog = placed->m_InfoDialogId;
    const int32_t markerId = placed->GetElementId();
    Press(*run, 0, OVERVIEW_DIALOG_DESTROY_ID);
    // Removed, and gone from the resort at the end of the tick.
    EXPECT_EQ(layer->FindElement(markerId), nullptr);
    Frames(2);
    EXPECT_EQ(FindDialogById(runDialog), nullptr);

    CJump* jump = CreateJumpForIndex(0);
    ASSERT_TRUE(jump->InitFromDefinition(layer, 0, 10.0f, 10.0f));
    // Like a lift, a jump takes two commits, here in one column at rows middle - 10 and middle -
    // 16. Only the second result tells whether the jump was built.
    jump->PlaceAt(layer, static_cast<float>(middle) * CELL_SIZE, static_cast<float>(middle - 10) * CELL_SIZE);
    jump->UpdatePlacement(layer);
    jump->Commit(layer);
    jump->PlaceAt(layer, static_cast<float>(middle) * CELL_SIZE, static_cast<float>(middle - 16) * CELL_SIZE);
    jump->UpdatePlacement(layer);
    ASSERT_TRUE(jump->Commit(layer));
    Frames(2);
    auto* dialog = Dialog<CJumpStatsDialog>(jump->m_InfoDialogId);
    ASSERT_NE(dialog, nullptr) << "building a jump opens its dialog";
    jump->m_Stats.m_Broken = true;
    Press(*dialog, 0, OVERVIEW_DIALOG_CLOSE_ID);
    EXPECT_FALSE(jump->m_Stats.m_Closed) << "a broken jump is neither opened nor closed";
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "***BROKEN***");
    const int32_t jumpId = jump->GetElementId();
    // The jump is still broken here, so this also shows that a broken jump can be destroyed
    // although it can be neither opened nor closed.
    Press(*dialog, 0, OVERVIEW_DIALOG_DESTROY_ID);
    Frames(2);
    EXPECT_EQ(layer->FindElement(jumpId), nullptr);
}

TEST_F(ElementDialogTest, TheFinancesTableShowsTheLastFiveWeeksAndTheCurrentOneAndTheGraphsTheirDays)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    CResortStats& stats = *layer->GetStats();
    // Eight recorded weeks (six kept), each booking its number as sales; the current week books 9.
    stats.m_WeeklyBalances.clear();
    // Booking week n as n * 100 makes each column recognisable. From the seventh week on the
    // oldest entry is dropped first, so weeks 3 to 8 remain, worth 300 to 800.
    for (int32_t week = 1; week <= 8; ++week) {
        std::array<float, MONEY_CATEGORIES> balances{};
        balances[5] = static_cast<float>(week * 100);
        if (stats.m_WeeklyBalances.size() == MAX_WEEKLY_HISTORY)
            stats.m_WeeklyBalances.pop_front();
        stats.m_WeeklyBalances.push_back(balances);
    }
    // Clears what the level has booked so far, so that the current week's column holds just the
    // two figures set here. With m_Week at 8 completed weeks, the current one is titled "Week 09".
    std::fill(std::begin(stats.m_Balances), std::end(stats.m_Balances), 0.0f);
    stats.m_Balances[5] = 900.0f;
    stats.m_Balances[0] = -250.0f;
    stats.m_Week = 8;
    stats.m_CashHistory.clear();
    stats.m_CashHistory.push_back(-5.0f);
    auto* dialog = new CResortFinancesDialog();
    m_World->AddLayer(dialog);
    Frames(1);
    const StringChart& chart = *dialog->GetChart();
    const char* weeks[] = {"Week 04", "Week 05", "Week 06", "Week 07", "Week 08", "Week 09"};
    // Column 0 holds the captions and row 0 the titles, so week c stands in column c + 1 and
    // balance 5 in row 6. For c = 0 that is "Week 04" with 400, and for c = 5 the current week
    // with 900.
    for (int32_t c = 0; c < FINANCE_CHART_COLUMNS; ++c) {
        EXPECT_EQ(chart.GetCell(0, c + 1), weeks[c]);
        // Row 6 is Sales (category 6): the weeks' own figures, the current week last.
        EXPECT_EQ(chart.GetCell(6, c + 1), FormatMoney((4 + c) * 100, false)) << weeks[c];
    }
    EXPECT_EQ(chart.GetCell(1, 0), "Construction");
    EXPECT_EQ(chart.GetCell(9, 0), "Lodging");
    EXPECT_EQ(chart.GetCell(1, 6), FormatMoney(-250, false));
    // One day of history: no graph and no label.
    EXPECT_TRUE(dialog->GetCashGraph()->m_Points.empty());
    EXPECT_EQ(dialog->GetCashLabel(), "");
    // An all-negative history: the largest is 0, shown as money, and the scale is the graph's height.
    stats.m_CashHistory.push_back(-7.0f);
    stats.m_CashHistory.push_back(-2.0f);
    dialog->FillCharts();
    const PointGraph& cash = *dialog->GetCashGraph();
    EXPECT_EQ(cash.m_Points.size(), 3u);
    EXPECT_EQ(dialog->GetCashLabel(), FormatMoney(0, true));
    EXPECT_FLOAT_EQ(cash.m_VerticalScale, static_cast<float>(cash.m_Bottom - cash.m_Top + 1));
    // Before any week is recorded: one column, numbered 01, the current week.
    stats.m_WeeklyBalances.clear();
    stats.m_Week = 0;
    dialog->FillCharts();
    EXPECT_EQ(chart.GetCell(0, 1), "Week 01");
    EXPECT_EQ(chart.GetCell(0, 2), "");
    EXPECT_EQ(chart.GetCell(6, 2), "");
}

TEST_F(ElementDialogTest, TheAttractionsListShowsEachFacilityWithItsStateButNotTheEntrance)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    CLift* lift = BuildLift(*layer, DOUBLE_CHAIR, layer->GetColumns() / 2);
    ASSERT_NE(lift, nullptr);
    // The counter is static and would carry over from an earlier test. Starting it afresh makes
    // the ten frames after each change enough for the list to refill.
    CStructureList::ResetUpdateCounter();
    auto* list = new CStructureList();
    m_World->AddLayer(list);
    list->SelectTab(ATTRACTIONS_LIFTS);
    Frames(10);
    // Comparing the whole vector also proves that the lift is listed once and that nothing else is
    // on this tab.
    EXPECT_EQ(list->GetRows(ATTRACTIONS_LIFTS), std::vector<std::string>{lift->GetName() + ": Open"});
    // With both flags set, the row can name one state, and it must be the broken one.
    lift->m_Stats.m_Closed = true;
    lift->m_Stats.m_Broken = true;
    Frames(10);
    EXPECT_EQ(list->GetRows(ATTRACTIONS_LIFTS), std::vector<std::string>{lift->GetName() + ": Broken"});
    list->SelectTab(ATTRACTIONS_BUILDINGS);
    Frames(10);
    ASSERT_NE(layer->GetEntrance(), nullptr);
    // rfind with position 0 returns 0 only if the row begins with the entrance's name and a colon.
    // The state after the colon can be anything, so the match does not depend on it.
    for (const std::string& row : list->GetRows(ATTRACTIONS_BUILDINGS))
        EXPECT_NE(row.rfind(layer->GetEntrance()->GetName() + ":", 0), 0u) << "the entrance is not an attraction";
    list->SelectTab(ATTRACTIONS_JUMPS);
    Frames(10);
    EXPECT_TRUE(list->GetRows(ATTRACTIONS_JUMPS).empty());
}

TEST_F(ElementDialogTest, AGuestsDialogShowsItsNeedsAndThoughtsAndGoesWithTheGuest)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    auto* guest = new CSkier();
    // A guest's position includes the grid's origin, unlike the coordinates given to PlaceAt for
    // facilities, which count from the grid's corner.
    const float middle = GRID_ORIGIN + static_cast<float>(layer->GetColumns() / 2) * CELL_SIZE;
    guest->Init(layer, middle, middle, false);
    ASSERT_TRUE(layer->AddSkier(guest));
    layer->UpdateElementCell(guest);
    // Each value tests one conversion: hunger 0.25 shows as food 0.75, energy 1.5 is held at 1.0,
    // ability 2 reads "Advanced", and cash of 123.9 is cut to 123 and not rounded to 124.
    guest->m_Stats.m_Hunger = 0.25f;
    guest->m_Stats.m_Energy = 1.5f;
    guest->m_Stats.m_Ability = 2;
    guest->m_Stats.m_Cash = 123.9f;
    guest->m_Stats.m_Thoughts.clear();
    // The list holds pointers and has its newest thought in front, so the hunger thought, pushed
    // last, comes before the cold one.
    guest->m_Stats.m_Thoughts.push_front(&GetThought(THOUGHT_COLD, 1));
    guest->m_Stats.m_Thoughts.push_front(&GetThought(THOUGHT_HUNGER, 2));
    guest->OpenInfoDialog();
    auto* dialog = Dialog<COneGuestStatsDialog>(guest->m_DialogId);
    ASSERT_NE(dialog, nullptr) << "a guest opens its dialog";
    EXPECT_EQ(dialog->GetTabCount(), 3);
    EXPECT_EQ(dialog->GetTitle(), guest->GetName());
    dialog->SelectTab(1);
    Frames(1);
    EXPECT_FLOAT_EQ(dialog->GetBar(0), 0.75f) << "food is the hunger's inverse";
    EXPECT_FLOAT_EQ(dialog->GetBar(1), 1.0f) << "bars stay within 0..1";
    EXPECT_EQ(dialog->GetAbilityText(), "Advanced");
    EXPECT_EQ(dialog->GetCashText(), FormatMoney(123, true));
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    dialog->SelectTab(2);
    Frames(1);
    // One more update of the dialog alone brings its rows level with thoughts the guest may have
    // had during the frame, so both lists are compared at the same moment.
    dialog->Update(0.033f);
    // Newest first, down to the two it had (it may have thought more since).
    std::vector<std::string> thoughts;
    for (size_t i = 0; i < guest->m_Stats.m_Thoughts.size(); ++i)
        thoughts.push_back(guest->m_Stats.m_Thoughts[i]->text);
    EXPECT_EQ(dialog->GetHistoryRows(), thoughts);
    ASSERT_GE(thoughts.size(), 2u);
    // New thoughts go in front, so the two set above stay at the end. With one later thought there
    // are three, and the hunger thought is at index 1.
    EXPECT_EQ(thoughts[thoughts.size() - 2], GetThought(THOUGHT_HUNGER, 2).text);
    // Move: the guest is picked up into the player's hand and the dialogs hide. (Pressed between ticks: a guest
    // left to itself may walk home and take the dialog with it.)
    dialog->SelectTab(0);
    guest->m_StateMachine.SetState(TOP_LEVEL_SKIER_SKIING, 0, true);
    dialog->GetPage(0)->SetState(GUEST_DIALOG_MOVE_ID, StateActive);
    dialog->Update(0.033f);
    EXPECT_EQ(guest->m_StateMachine.m_TopState, TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD);
    EXPECT_EQ(layer->GetHeldElement(), guest);
    EXPECT_TRUE(dialog->IsHidden());
    // The guest is let go before it is removed, so that the player's hand does not keep pointing
    // at it.
    layer->SetHeldElement(nullptr);
    // The guest leaving the resort takes its dialog with it.
    const int32_t dialogId = guest->m_DialogId;
    guest->Remove();
    Frames(2);
    EXPECT_EQ(FindDialogById(dialogId), nullptr);

    // A staff member's companion skier has the overview only.
    auto* companion = new CSkier();
    // The kind is set before Init, so that the skier is a companion from the start and not a guest
    // turned into one.
    companion->m_Kind = SKIER_KIND_SKI_PATROL;
    companion->Init(layer, middle, middle, false);
    ASSERT_TRUE(layer->AddSkier(companion));
    companion->OpenInfoDialog();
    auto* companionDialog = Dialog<COneGuestStatsDialog>(companion->m_DialogId);
    ASSERT_NE(companionDialog, nullptr);
    EXPECT_EQ(companionDialog->GetTabCount(), 1);
}

TEST_F(ElementDialogTest, TheAllGuestsDialogGroupsByStatusAndFiltersItsListByGroup)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    const float middle = GRID_ORIGIN + static_cast<float>(layer->GetColumns() / 2) * CELL_SIZE;
    // Deliberately out of alphabetical order, so that the sorted rows below cannot come from the
    // order in which the guests were added.
    const char* names[] = {"Cleo", "Abe", "Bea"};
    const int32_t states[] = {TOP_LEVEL_SKIER_SKIING, TOP_LEVEL_SKIER_SKIING, TOP_LEVEL_SKIER_LEAVING_PARK};
    std::vector<CSkier*> guests;
    for (int32_t i = 0; i < 3; ++i) {
        auto* guest = new CSkier();
        guest->Init(layer, middle, middle, false);
        ASSERT_TRUE(layer->AddSkier(guest));
        guest->SetName(names[i]);
        guest->m_Stats.m_Thoughts.clear();
        guests.push_back(guest);
    }
    // Room for no further guests: the rows are compared exactly, and one more arrival would change
    // the counts.
    layer->GetStats()->m_GuestCapacity = 0;
    CAllGuestStatsDialog::ResetUpdateCounter();
    auto* dialog = new CAllGuestStatsDialog();
    m_World->AddLayer(dialog);
    Frames(1);
    // Set after the frame above, which would have let the guests choose states of their own. From
    // here on only the dialog is updated, so these states stay put.
    for (int32_t i = 0; i < 3; ++i) {
        guests[static_cast<size_t>(i)]->m_StateMachine.m_TopState = states[i];
        guests[static_cast<size_t>(i)]->m_StateMachine.m_SubState = 0;
    }
    // The dialog alone updates (the resort stands still), ten updates to a refill.
    auto refill = [&] {
        for (int32_t i = 0; i < 10; ++i)
            dialog->Update(0.033f);
    };
    dialog->SelectTab(1);
    Choose(*dialog->GetViewChoice(1), GUESTS_SHOW_ACTIONS_ID);
    refill();
    EXPECT_EQ(dialog->GetRows(1), (std::vector<std::string>{"[2] Skiing", "[1] Going Home"}));
    // Choosing a group lists its guests by name on the individual tab.
    ASSERT_NE(dialog->GetRows(1).size(), 0u);
    auto* grouped = dynamic_cast<CUIDoubleScrollListBox*>(dialog->GetPage(1)->GetChildren()[0]);
    ASSERT_NE(grouped, nullptr);
    // Row 0 is "[2] Skiing". The dialog notices the selection during its next updates, moves to
    // the individual tab and leaves out Bea, who is going home.
    grouped->SetSelection(0, false);
    refill();
    EXPECT_EQ(dialog->GetCurrentTab(), 2);
    EXPECT_EQ(dialog->GetGroupFilter(), "Skiing");
    EXPECT_EQ(dialog->GetRows(2), (std::vector<std::string>{"Abe: Skiing", "Cleo: Skiing"}));
    // Choosing the other view on the individual tab ends the filter.
    Choose(*dialog->GetViewChoice(2), GUESTS_SHOW_THOUGHTS_ID);
    refill();
    EXPECT_EQ(dialog->GetGroupFilter(), "");
    EXPECT_EQ(dialog->GetRows(2).size(), 3u);
}

TEST(ElementDialogRules, GuestGroupsSortByCountThenTextAndEntriesByTextThenName)
{
    // The skiers belong to no level; grouping and sorting need just their names and the status
    // texts.
    CSkier a, b, c, d;
    a.SetName("Zed");
    b.SetName("Amy");
    c.SetName("Bo");
    d.SetName("Al");
    std::vector<TGuestStatusEntry> entries = {{&a, "Skiing"}, {&b, "Skiing"}, {&c, "Going Home"}, {&d, "Ski"}};
    // Returns the groups and also reorders the entries passed in, by a different rule. Groups put
    // the larger count first, so "Skiing" with 2 leads; entries go by text, so "Going Home" leads
    // although it has a single guest.
    const std::vector<TGuestStatusGroup> groups = GroupGuestStatuses(entries);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_EQ(groups[0].status, "Skiing");
    // Equal counts in text order, a shorter text before a longer one with the same beginning.
    EXPECT_EQ(groups[1].status, "Going Home");
    EXPECT_EQ(groups[2].status, "Ski");
    // The entries in status order, equal statuses by name.
    EXPECT_EQ(entries[0].guest, &c);
    EXPECT_EQ(entries[1].guest, &d);
    EXPECT_EQ(entries[2].guest, &b);
    EXPECT_EQ(entries[3].guest, &a);
    // The last check is one past the highest ability shown here and must give an empty text
    // instead of reading beyond the names.
    EXPECT_STREQ(GuestAbilityText(0), "Beginner");
    EXPECT_STREQ(GuestAbilityText(3), "Expert");
    EXPECT_STREQ(GuestAbilityText(4), "");
}

TEST(ElementDialogRules, CapacityTitlesAndStatusTexts)
{
    const struct
    {
        // The rows fit half of chairs times seats, rounded down to an even number: 5 x 3 is 15,
        // half of that is 7, which becomes 6. In the same way 1 x 1 gives 0.
        uint32_t chairs, seats, capacity;
    } capacities[] = {{3, 4, 6}, {5, 3, 6}, {0, 4, 0}, {1, 1, 0}, {40, 2, 40}};
    for (const auto& c : capacities)
        EXPECT_EQ(LiftDialogCapacity(c.chairs, c.seats), c.capacity) << c.chairs << " x " << c.seats;
    // The first argument is broken and the second is closed; broken wins when both are true.
    EXPECT_STREQ(FacilityStatusText(true, true), "***BROKEN***");
    EXPECT_STREQ(FacilityStatusText(false, true), "***CLOSED***");
    EXPECT_STREQ(FacilityStatusText(false, false), "****OPEN****");
    CCorvaneElement entrance, building, guest, staff, item;
    // The entrance and the building share a class id, so the title can tell them apart only by
    // comparing the element with the entrance passed in. Staff, other items and a null element
    // fall back to "Rename Item".
    entrance.m_ClassId = building.m_ClassId = CLASS_ID_STRUCTURE;
    guest.m_ClassId = CLASS_ID_SKIER;
    staff.m_ClassId = CLASS_ID_STAFF;
    item.m_ClassId = CLASS_ID_JUMP;
    EXPECT_STREQ(RenameDialogTitle(&entrance, &entrance), "Rename Resort");
    EXPECT_STREQ(RenameDialogTitle(&building, &entrance), "Rename Building");
    EXPECT_STREQ(RenameDialogTitle(&guest, &entrance), "Rename Guest");
    EXPECT_STREQ(RenameDialogTitle(&staff, &entrance), "Rename Item");
    EXPECT_STREQ(RenameDialogTitle(&item, &entrance), "Rename Item");
    EXPECT_STREQ(RenameDialogTitle(nullptr, &entrance), "Rename Item");

    // Attractions: broken before closed before without power; runs and jumps are never without power.
    struct TPowerless : CBaseStructureStats
    {
        // Reports a power failure for whichever list asks, so the two "Open" results below come
        // from the list's kind and not from the stats.
        bool HasNoPower() const override { return true; }
    } stats;
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_BUILDINGS, stats), "No power");
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_LIFTS, stats), "No power");
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_RUNS, stats), "Open");
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_JUMPS, stats), "Open");
    // The flags are added one after another and never cleared, so each step shows the new state
    // winning over those already set.
    stats.m_Closed = true;
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_BUILDINGS, stats), "Closed");
    stats.m_Broken = true;
    EXPECT_STREQ(AttractionStateText(ATTRACTIONS_BUILDINGS, stats), "Broken");
    // Week titles keep exactly two digits.
    const struct
    {
        // A week above 99 keeps its last two digits, so 123 becomes "23", and a negative week
        // counts as 0.
        int32_t week;
        const char* title;
    } titles[] = {{0, "Week 00"}, {7, "Week 07"}, {42, "Week 42"}, {123, "Week 23"}, {-3, "Week 00"}};
    for (const auto& t : titles)
        EXPECT_EQ(FinanceWeekTitle(t.week), t.title) << t.week;
}

} // namespace
