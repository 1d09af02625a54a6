// The building dialog in a running level: building an inn opens it; it shows the inn's live figures; the price
// steps stay in the inn's range; the upgrade is bought only with the cash for it; open/close, focus and selling
// act on the inn; the dialog goes with it. A scenery object's dialog follows, renames, focuses and sells it. And the
// rules of price steps and hiring, as tables.
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "platform/Keyboard.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIText.h"
#include "ui/screens/FluffStatsDialog.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/StructureMenu.h"
#include "world/ResortStats.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"
#include "world/StructureTypes.h"
#include "world/UISkiActionLayer.h"

#include "tests/e2e/GameFolderView.h"
#include "tests/e2e/TextContrast.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the building and scenery dialogs in a loaded level by pressing their buttons, then checks
// the model behind them, and also changes the model and checks what the dialogs show. The fixture
// starts the level and places an inn through the same steps as the scenery test uses for its
// object: bind a type, place, update the placement, commit. Opening and removal take effect over
// later frames, so the tests run frames before they look for a dialog or for its absence. The last
// test needs no level and checks two rule functions against tables.
constexpr int32_t MOUNTAIN_INN = 0;

class BuildingAndSceneryDialogTest : public e2e::TGameFolderViewTest
{
protected:
    // Loads the level and puts the dialogs' shared drag region and cascade back to a known state,
    // because both are static and would carry over from an earlier test. The result can be null,
    // so callers assert on it first.
    CResortModel* Start()
    {
        CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
        return layer;
    }
    // Puts up an inn without the mouse or the construction menu. Returns null if the definition
    // cannot be bound or the spot is refused; the unique_ptr then destroys the unplaced building.
    CStructure* BuildInn(CResortModel& layer)
    {
        // The column count serves for both axes, which puts the inn halfway along the map's
        // diagonal.
        const int32_t middle = layer.GetColumns() / 2;
        const float x = static_cast<float>(middle) * CELL_SIZE, y = static_cast<float>(middle) * CELL_SIZE;
        auto inn = std::make_unique<CStructure>();
        if (!inn->InitFromDefinition(&layer, STRUCTURE_LODGING, MOUNTAIN_INN, x, y))
            return nullptr;
        inn->PlaceAt(&layer, x, y);
        // Comes after PlaceAt and before Commit, so that the commit judges the place the inn has
        // now.
        inn->UpdatePlacement(&layer);
        if (!inn->Commit(&layer))
            return nullptr;
        // Once committed the inn belongs to the level, so the caller gets a pointer it must not
        // delete.
        return inn.release();
    }
};

TEST_F(BuildingAndSceneryDialogTest, ABuiltInnOpensItsDialogWithLiveFiguresPriceStepsAndUpgrade)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    // Plenty of cash, so that neither the building nor running costs get in the way before the
    // upgrade is tested.
    layer->GetStats()->m_Cash = 1.0e7;
    CStructure* inn = BuildInn(*layer);
    ASSERT_NE(inn, nullptr);
    Frames(3);
    // The cast gives null both for a missing dialog and for one of another kind, so the assertion
    // below covers the two.
    auto* dialog = dynamic_cast<CStructureMenu*>(FindDialogById(inn->m_InfoDialogId));
    ASSERT_NE(dialog, nullptr) << "building opens the building's dialog";
    EXPECT_EQ(dialog->GetBuildingId(), inn->GetElementId());
    EXPECT_EQ(dialog->GetTitle(), inn->GetName());
    EXPECT_EQ(dialog->GetTabCount(), 4) << "an inn employs staff: overview, statistics, guests, staff";
    ASSERT_TRUE(dialog->ChargesPrice());

    // The statistics follow the inn.
    const char* captions[] = {"Resale Value",  "Original Value", "Total Income", "Maintenance Costs",
                              "Running Costs", "Current Guests", "Capacity",     "Total Guests"};
    // The captions array has eight entries in row order, so STRUCTURE_STAT_ROWS must not grow past
    // it without a new caption here.
    for (int32_t i = 0; i < STRUCTURE_STAT_ROWS; ++i)
        EXPECT_EQ(dialog->GetStatCaption(i), captions[i]);
    EXPECT_EQ(dialog->GetStatValue(1), FormatMoney(static_cast<int32_t>(inn->m_Definition.m_StructureCost), true));
    EXPECT_EQ(dialog->GetStatValue(6), FormatBigNumber(inn->m_Definition.m_GuestOccupancy, true));
    // The fraction is chosen to show that money is cut and not rounded: 1234.9 must read as 1234.
    inn->m_Stats.m_Revenue = 1234.9f;
    inn->m_Stats.m_LifetimeGuests = 4321;
    // Below the valid range on purpose: the dialog must show 0 and not a negative condition.
    inn->m_Stats.m_Condition = -0.5f;
    Frames(1);
    EXPECT_EQ(dialog->GetStatValue(2), FormatMoney(1234, true));
    EXPECT_EQ(dialog->GetStatValue(7), FormatBigNumber(4321, true));
    EXPECT_FLOAT_EQ(dialog->GetCondition(), 0.0f);
    // Worn out it broke down as it ticked; mended for what follows.
    inn->m_Stats.m_Condition = 1.0f;
    inn->m_Stats.m_Broken = false;

    // Price steps of a twentieth of the range, kept within it at both ends.
    const float low = inn->m_Definition.m_ItemCostMin, high = inn->m_Definition.m_ItemCostMax;
    // For a range of 40 to 200 the step is 160 / 20 = 8. It is asked from the same function the
    // rule table at the end checks, so this test follows changes to the inn's prices.
    const int32_t step = StructurePriceStep(low, high);
    // The start must lie at least one step inside the range, or the limits would spoil the sums
    // below.
    inn->SetItemPrice(100.0f);
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_PRICE_UP_ID);
    EXPECT_FLOAT_EQ(inn->m_Price, 100.0f + static_cast<float>(step));
    EXPECT_EQ(dialog->GetPriceText(), std::to_string(100 + step));
    // Two presses down from 100 + step pass 100 and end at 100 - step, which shows that both
    // directions use the same step.
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_PRICE_DOWN_ID);
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_PRICE_DOWN_ID);
    EXPECT_FLOAT_EQ(inn->m_Price, 100.0f - static_cast<float>(step));
    // From the very top a press up must leave the price alone, and likewise a press down from the
    // bottom.
    inn->SetItemPrice(high);
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_PRICE_UP_ID);
    EXPECT_FLOAT_EQ(inn->m_Price, high);
    inn->SetItemPrice(low);
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_PRICE_DOWN_ID);
    EXPECT_FLOAT_EQ(inn->m_Price, low);

    // No plant powers the inn: it says so, and the choice cannot close it.
    ASSERT_TRUE(inn->m_Stats.HasNoPower());
    // The ticker does not show a new state at once, so the test lets 200 frames pass before
    // reading it.
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "***NO POWER***");
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_CLOSE_ID);
    EXPECT_FALSE(inn->m_Stats.m_Closed);
    // Power is granted by hand, as no plant stands in this level; without it the close button
    // would go on being refused.
    inn->m_Powered = true;

    // Close, then open again; broken the choice cannot change it.
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_CLOSE_ID);
    EXPECT_TRUE(inn->m_Stats.m_Closed);
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "***CLOSED***");
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_OPEN_ID);
    EXPECT_FALSE(inn->m_Stats.m_Closed);
    // The inn is open here, so a press on Close that worked would show in m_Closed.
    inn->m_Stats.m_Broken = true;
    inn->m_Stats.m_Condition = 0.5f;
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_CLOSE_ID);
    EXPECT_FALSE(inn->m_Stats.m_Closed);
    // Mended again, so that the readability check and the upgrade meet a working inn.
    inn->m_Stats.m_Broken = false;
    inn->m_Stats.m_Condition = 1.0f;

    // Every page is readable at the game's size.
    for (int32_t tab = 0; tab < dialog->GetTabCount(); ++tab) {
        // Text is checked on the page that is showing, so each tab is chosen first. The lambda
        // lets the helper draw further frames.
        dialog->SelectTab(tab);
        e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    }
    // Back to the first page, so that the dumped picture shows the overview whichever tab the loop
    // ended on.
    dialog->SelectTab(STRUCTURE_TAB_OVERVIEW);
    Frames(1);
    int32_t width = 0;
    const std::vector<uint16_t> structureFrame = Grab(width);
    Dump(structureFrame, width, "structure_dialog");

    // The upgrade: not bought with a dollar too little, bought with exactly its cost; then there is none left.
    const TStructureDefinition* hotel = FindStructureDefinition(inn->m_Definition.m_UpgradeName);
    ASSERT_NE(hotel, nullptr);
    char offer[128];
    // Builds the offer as the dialog should word it, with two decimals: a cost of 2500 ends in
    // "$2500.00".
    std::snprintf(offer, sizeof(offer), "%s $%.2f", GetUIText("SINGLE_BUILDING_UPGRADE"),
                  static_cast<double>(hotel->m_StructureCost));
    EXPECT_EQ(dialog->GetUpgradeText(), offer);
    // The resort pays running costs between frames, so the button is pressed with some cash to spare.
    const double cost = hotel->m_StructureCost;
    layer->GetStats()->m_Cash = cost - 100.0;
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_UPGRADE_ID);
    EXPECT_EQ(inn->m_Definition.m_Name, "Mountain Inn");
    // Allows 10 for running costs. With a cost of 5000 the cash starts at 4900 and must stay above
    // 4890.
    EXPECT_GT(layer->GetStats()->m_Cash, cost - 110.0) << "nothing was spent";
    layer->GetStats()->m_Cash = cost + 100.0;
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_UPGRADE_ID);
    // The same inn object takes on the hotel's definition, so the open dialog and the inn pointer
    // stay in use.
    EXPECT_EQ(inn->m_Definition.m_Name, hotel->m_Name);
    // Cost plus 100 was there, so about 100 must be left; the margin again covers running costs.
    EXPECT_NEAR(layer->GetStats()->m_Cash, 100.0, 10.0);
    EXPECT_EQ(dialog->GetUpgradeText(), "") << "the hotel has no upgrade of its own";
    EXPECT_EQ(dialog->GetStatValue(1), FormatMoney(static_cast<int32_t>(hotel->m_StructureCost), true));

    // Focus makes the inn the camera's focus; selling closes the dialog and lets go of it.
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_FOCUS_ID);
    EXPECT_EQ(layer->GetFocusElement(), inn->GetElementId());
    // Both ids are copied before the sale, because afterwards neither the inn nor its dialog may
    // be touched through the old pointers.
    const int32_t id = inn->GetElementId();
    const int32_t dialogId = inn->m_InfoDialogId;
    Press(*dialog, STRUCTURE_TAB_OVERVIEW, STRUCTURE_DIALOG_SELL_ID);
    Frames(3);
    EXPECT_EQ(layer->FindElement(id), nullptr);
    EXPECT_EQ(FindDialogById(dialogId), nullptr);
    // Zero means that nothing has the focus.
    EXPECT_EQ(layer->GetFocusElement(), 0);
}

// Calls UpgradeBuilding directly instead of pressing the button: no frame runs between setting the
// cash and buying, so running costs cannot blur the limit.
TEST_F(BuildingAndSceneryDialogTest, AnUpgradeCostingExactlyTheCashIsBought)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    CStructure* inn = BuildInn(*layer);
    ASSERT_NE(inn, nullptr);
    Frames(2);
    auto* dialog = dynamic_cast<CStructureMenu*>(FindDialogById(inn->m_InfoDialogId));
    ASSERT_NE(dialog, nullptr);
    const TStructureDefinition* hotel = FindStructureDefinition(inn->m_Definition.m_UpgradeName);
    ASSERT_NE(hotel, nullptr);
    // One cent short must be refused, while the equal sum below must be enough.
    layer->GetStats()->m_Cash = static_cast<double>(hotel->m_StructureCost) - 0.01;
    EXPECT_FALSE(dialog->UpgradeBuilding());
    layer->GetStats()->m_Cash = hotel->m_StructureCost;
    EXPECT_TRUE(dialog->UpgradeBuilding());
    EXPECT_EQ(inn->m_Definition.m_Name, hotel->m_Name);
    EXPECT_NEAR(layer->GetStats()->m_Cash, 0.0, 0.01);
    EXPECT_FALSE(dialog->UpgradeBuilding()) << "the hotel has no upgrade";
}

TEST_F(BuildingAndSceneryDialogTest, TheEntranceOpensNoBuildingDialog)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetEntrance(), nullptr);
    layer->GetEntrance()->OpenInfoDialog();
    Frames(2);
    // Looks through all layers instead of asking for one id, so a building dialog opened under any
    // id would be caught.
    for (CGameActionLayer* l : m_World->GetLayers())
        EXPECT_EQ(dynamic_cast<CStructureMenu*>(l), nullptr);
}

TEST_F(BuildingAndSceneryDialogTest, AClickedSceneryObjectOpensItsDialogWhichRenamesFocusesAndSellsIt)
{
    CResortModel* layer = Start();
    ASSERT_NE(layer, nullptr);
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t middle = layer->GetColumns() / 2;
    // The first free cell near the middle (the forest keeps some cells).
    CSkiObject* object = nullptr;
    // Tries an 8 by 8 block of cells row by row, starting four rows past the middle: k = 10 is
    // column middle + 2, row middle + 5. A refused object is destroyed at the end of its pass, and
    // the first accepted one ends the search.
    for (int32_t k = 0; k < 64 && !object; ++k) {
        auto owned = std::make_unique<CSkiObject>(layer);
        ASSERT_TRUE(owned->BindType(layer, 0, 0.0f, 0.0f)) << "the level has scenery object types";
        owned->PlaceAt(layer, GRID_ORIGIN + static_cast<float>(middle + k % 8) * CELL_SIZE,
                       GRID_ORIGIN + static_cast<float>(middle + 4 + k / 8) * CELL_SIZE);
        owned->UpdatePlacement(layer);
        if (owned->Commit(layer))
            object = owned.release();
    }
    ASSERT_NE(object, nullptr);
    // As a click on the object in the view does.
    object->OpenInfoDialog();
    Frames(2);
    auto* dialog = dynamic_cast<CFluffStatsDialog*>(FindDialogById(object->m_InfoDialogId));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetObjectId(), object->GetElementId());
    EXPECT_EQ(dialog->GetTitle(), object->GetName());
    EXPECT_EQ(dialog->GetTabCount(), 1);
    EXPECT_EQ(layer->GetHeldElement(), object) << "an open dialog holds its object";
    object->OpenInfoDialog();
    Frames(1);
    int32_t open = 0;
    // A dialog on its way out can still be in the list, so those marked for deletion are not
    // counted.
    for (CGameActionLayer* l : m_World->GetLayers())
        open += dynamic_cast<CFluffStatsDialog*>(l) != nullptr && !l->IsPendingDelete();
    EXPECT_EQ(open, 1) << "a second click shows the same dialog";
    Frames(200);
    EXPECT_EQ(dialog->GetTickerText(), "****OPEN****");
    e2e::ExpectReadableText(*m_World, [this] { Frames(1); });
    int32_t width = 0;
    const std::vector<uint16_t> fluffFrame = Grab(width);
    Dump(fluffFrame, width, "fluff_dialog");

    Press(*dialog, 0, FLUFF_DIALOG_FOCUS_ID);
    EXPECT_EQ(layer->GetFocusElement(), object->GetElementId());
    Press(*dialog, 0, FLUFF_DIALOG_RENAME_ID);
    CRenameDialog* rename = nullptr;
    // Finds the rename dialog by its type, since the scenery object's own dialog id does not lead
    // to it.
    for (CGameActionLayer* l : m_World->GetLayers())
        if (auto* r = dynamic_cast<CRenameDialog*>(l); r && !r->IsPendingDelete())
            rename = r;
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->GetTitle(), "Rename Item");
    // Closed before the sale, so that what follows deals with the object's own dialog alone.
    rename->Close();
    Frames(1);

    // Taken while the object still exists; after the sale just these numbers may be used.
    const int32_t id = object->GetElementId();
    const int32_t dialogId = object->m_InfoDialogId;
    Press(*dialog, 0, FLUFF_DIALOG_SELL_ID);
    Frames(3);
    EXPECT_EQ(layer->FindElement(id), nullptr);
    EXPECT_EQ(FindDialogById(dialogId), nullptr);
    EXPECT_EQ(layer->GetFocusElement(), 0);
}

TEST(BuildingDialogRules, PriceStepsAndTheHireLimit)
{
    // The range is divided by 20, the fraction dropped and the result kept at 1 or more. So 39
    // gives 1 and 40 gives 2, while an empty range (5 to 5) and a reversed one (10 to 0) both give
    // 1 and never a step that would stand still or run backwards.
    const struct
    {
        float minimum, maximum;
        int32_t step;
    } steps[] = {{0, 10, 1}, {0, 10000, 500}, {40, 200, 8}, {0, 39, 1}, {0, 40, 2}, {5, 5, 1}, {10, 0, 1}};
    for (const auto& s : steps)
        EXPECT_EQ(StructurePriceStep(s.minimum, s.maximum), s.step) << s.minimum << " .. " << s.maximum;
    // The rows fit one rule: hiring is allowed while hired is below staffCount plus houses, so
    // with 2 staff and 1 house a third is allowed and a fourth is not. A building with a
    // staffCount of 0 may not hire, however many houses there are.
    const struct
    {
        int32_t staffCount, hired, houses;
        bool allowed;
    } hires[] = {{2, 2, 1, true}, {2, 2, 0, false}, {2, 1, 0, true}, {2, 3, 1, false}, {0, 0, 3, false}};
    for (const auto& h : hires)
        EXPECT_EQ(StructureMayHire(h.staffCount, h.hired, h.houses), h.allowed)
            << h.staffCount << " staff, " << h.hired << " hired, " << h.houses << " houses";
}

} // namespace
