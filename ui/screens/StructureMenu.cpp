// The building dialog.
#include "ui/screens/StructureMenu.h"

#include "core/MusicPlayer.h"
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "people/Skier.h"
#include "people/StaffHiring.h"
#include "people/StaffMember.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UIText.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"
#include "world/StructureTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Shows one building's live state in a tabbed dialog and turns button presses into changes to that
// building. OnAdded builds the widgets, choosing the tabs and buttons from the building's
// definition, and Update then looks the building up by id each tick, closes the dialog if it is
// gone, and refreshes the statistics and the tab on view. Buttons are polled, not called back: a
// pressed button stays active until the update that handles it sets it to normal again. The guest
// and staff lists share m_Entries, whose order has to match the rows on screen, so a selected row
// is looked up there before the entries are rebuilt. OnAdded has to run before Update, which
// writes to the widgets it makes.
constexpr int32_t GUEST_LIST_ID = -10;
constexpr int32_t MUSIC_LIST_ID = -1;
constexpr int32_t CHARGING_X = 189;
constexpr int32_t CHARGING_Y = 96;
constexpr int32_t PLAIN_X = 195;
constexpr int32_t PLAIN_Y = 97;

// The order is tied to the values array in UpdateStatistics by index alone, so a row added or
// moved here has to be added or moved there too.
const char* const CAPTIONS[STRUCTURE_STAT_ROWS] = {
    "Resale Value",  "Original Value", "Total Income", "Maintenance Costs",
    "Running Costs", "Current Guests", "Capacity",     "Total Guests",
};

// A figure the building keeps as a float or double: truncated, and 0 when it is not a number.
int32_t Whole(double value)
{
    // Casting a NaN or an out-of-range double to an integer is undefined, so both cases are dealt
    // with before the cast.
    if (!std::isfinite(value))
        return 0;
    // Truncation goes towards zero: 12.9 gives 12 and -12.9 gives -12. The limits are symmetric,
    // so the result can be negated without overflow.
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

std::string Money(double value) { return FormatMoney(Whole(value), true); }
std::string Count(int64_t value)
{
    // A negative count is shown as 0, and a count beyond the int32 range stops at 2147483647
    // instead of wrapping.
    return FormatBigNumber(static_cast<int32_t>(std::clamp<int64_t>(value, 0, 2147483647)), true);
}

// Broken or without power, a building can be neither opened nor closed from its dialog.
bool Blocked(const CStructure& building) { return building.m_Stats.m_Broken || building.m_Stats.HasNoPower(); }

// One state is shown at a time, in the order broken, closed, no power, open. A closed building
// that also lacks power therefore reads as closed.
const char* TickerText(const CStructure& building)
{
    if (building.m_Stats.m_Broken)
        return "***BROKEN***";
    if (building.m_Stats.m_Closed)
        return "***CLOSED***";
    return building.m_Stats.HasNoPower() ? "***NO POWER***" : "****OPEN****";
}

// Copies a list's rows as plain text, taking one trailing line break off each. A null list, such
// as the staff list of a building without that tab, gives no rows.
std::vector<std::string> Rows(const CUIListBox* list)
{
    std::vector<std::string> rows;
    if (list)
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            std::string row = list->GetItem(i);
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            rows.push_back(row);
        }
    return rows;
}

} // namespace

// The step is cut to a whole number: a range of 5 to 50 gives 45 * 0.05 = 2.25, so 2. A range of 0
// to 10 gives 0.5 and falls back to 1, as does a reversed or non-finite range, so a price button
// always has a step to apply.
int32_t StructurePriceStep(float minimum, float maximum)
{
    const double step = (static_cast<double>(maximum) - static_cast<double>(minimum)) * 0.05;
    if (!std::isfinite(step) || step < 1.0)
        return 1;
    return static_cast<int32_t>(std::min(std::trunc(step), 2147483647.0));
}

// Each staff house adds one place to the building's own number: with staffCount 2 and 3 houses, a
// fifth member may be hired but not a sixth. A building with staffCount 0 may not hire however
// many houses stand. The sum is made in 64 bits so that it cannot overflow.
bool StructureMayHire(int32_t staffCount, int32_t hired, int32_t staffHouses)
{
    return staffCount > 0 && static_cast<int64_t>(hired) < static_cast<int64_t>(staffCount) + staffHouses;
}

CStructureMenu::CStructureMenu(int32_t buildingId) : m_BuildingId(buildingId) { SetName("Structure Dialog"); }

// Defined here because the header only declares CSpritePreview, and destroying the unique_ptr to
// it needs the complete type.
CStructureMenu::~CStructureMenu() = default;

// The building is looked up anew for each use because it can go while the dialog is open. The
// result is null without a logic layer, for an unknown id, or when the id belongs to something
// other than a structure, so callers have to test it.
CStructure* CStructureMenu::FindBuilding() const
{
    CResortModel* layer = DialogLogicLayer();
    return layer ? dynamic_cast<CStructure*>(layer->FindAny(m_BuildingId)) : nullptr;
}

// Builds the dialog once from the building's definition at that moment. A missing building is
// tolerated throughout: the title is empty, the plain layout is used, and the next Update closes
// the dialog.
void CStructureMenu::OnAdded(bool announce)
{
    // The pack has to be loaded before any sprite is created from it, and it is loaded only if
    // that has not been done already.
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(STRUCTURE_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 330;
    // The rectangle's right and bottom edges are inclusive, hence the minus one: a background 280
    // wide spans 0 to 279.
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CStructure* building = FindBuilding();
    const TUIRect titleArea{0, 10, w - 40, 39};
    SetTitle(building ? building->GetName().c_str() : "", DialogFont(0), &titleArea);
    AddTab(12, 56, "Overview", "main_tab");
    AddTab(56, 56, "Statistics", "stats_tab");
    AddTab(100, 56, "Guests", "guest_tab");

    CUIManager* overview = GetPage(STRUCTURE_TAB_OVERVIEW);
    CTrueTypeFont* font0 = DialogFont(0);
    CTrueTypeFont* font3 = DialogFont(3);
    // A top price of exactly 1 or less counts as not charging. This choice decides whether the
    // price field exists at all, which is what ChargesPrice reports.
    const bool charging = building && building->m_Definition.m_ItemCostMax > 1.0f;
    if (charging) {
        AddDialogButton(overview, m_SpriteSet, "spinup", STRUCTURE_DIALOG_PRICE_UP_ID, 234, 267, "");
        AddDialogButton(overview, m_SpriteSet, "spindown", STRUCTURE_DIALOG_PRICE_DOWN_ID, 234, 285, "");
        m_PriceField = new CUITextField(-1, font0, nullptr, 195, 274, 224, 292);
        m_PriceField->SetLineCount(1);
        // The field only displays the price; the two spin buttons change it through ChangePrice,
        // which rewrites the text.
        m_PriceField->SetEnabled(false);
        overview->Add(m_PriceField);
        m_PriceField->AddText(std::to_string(Whole(building->m_Price)).c_str());
        const int32_t x = CHARGING_X, y = CHARGING_Y;
        AddDialogButton(overview, m_SpriteSet, "CloseBuilding", STRUCTURE_DIALOG_CLOSE_ID, x + 7, y,
                        GetUIText("SINGLE_BUILDING_CLOSE"));
        AddDialogButton(overview, m_SpriteSet, "OpenBuilding", STRUCTURE_DIALOG_OPEN_ID, x + 7, y + 25,
                        GetUIText("SINGLE_BUILDING_OPEN"));
        AddDialogButton(overview, m_SpriteSet, "rename", STRUCTURE_DIALOG_RENAME_ID, x + 35, y + 61,
                        GetUIText("OBJECT_RENAME"));
        AddDialogButton(overview, m_SpriteSet, "focus", STRUCTURE_DIALOG_FOCUS_ID, x, y + 97,
                        GetUIText("ATTR_FOCUS_CAMERA"));
        AddDialogButton(overview, m_SpriteSet, "sell", STRUCTURE_DIALOG_SELL_ID, x + 35, y + 97,
                        GetUIText("SINGLE_BUILDING_SELL"));
        AddDialogButton(overview, m_SpriteSet, "wixseye", STRUCTURE_DIALOG_FOLLOW_ID, x, y + 61,
                        GetUIText("SINGLE_BUILDING_WIXSEYE"));
    } else {
        // The chrome is swapped for art without the price area. m_Background still refers to the
        // first background, and the title width goes on being measured from that one.
        SetChrome(m_SpriteSet->CreateSprite("background_nocost"), m_SpriteSet->CreateSprite("title_bar"),
                  m_SpriteSet->CreateSprite("close"));
        const int32_t x = PLAIN_X, y = PLAIN_Y;
        AddDialogButton(overview, m_SpriteSet, "CloseBuilding", STRUCTURE_DIALOG_CLOSE_ID, x, y,
                        GetUIText("SINGLE_LIFT_CLOSE"));
        AddDialogButton(overview, m_SpriteSet, "OpenBuilding", STRUCTURE_DIALOG_OPEN_ID, x, y + 25,
                        GetUIText("SINGLE_LIFT_OPEN"));
        AddDialogButton(overview, m_SpriteSet, "rename", STRUCTURE_DIALOG_RENAME_ID, x + 9, y + 65,
                        GetUIText("SINGLE_LIFT_RENAME"));
        AddDialogButton(overview, m_SpriteSet, "focus", STRUCTURE_DIALOG_FOCUS_ID, x + 9, y + 100,
                        GetUIText("SINGLE_LIFT_FOCUS"));
        AddDialogButton(overview, m_SpriteSet, "sell", STRUCTURE_DIALOG_SELL_ID, x + 9, y + 135,
                        GetUIText("SINGLE_LIFT_SELL"));
        AddDialogButton(overview, m_SpriteSet, "wixseye", STRUCTURE_DIALOG_FOLLOW_ID, x + 9, y + 170,
                        GetUIText("SINGLE_LIFT_WIXSEYE"));
    }
    if (building) {
        // A broken or unpowered building starts out looking closed here; the first UpdateOverview
        // then sets both buttons to normal for as long as the condition lasts.
        const bool shut = building->m_Stats.m_Closed || Blocked(*building);
        overview->SetState(STRUCTURE_DIALOG_OPEN_ID, shut ? StateNormal : StateActive);
        overview->SetState(STRUCTURE_DIALOG_CLOSE_ID, shut ? StateActive : StateNormal);
    }

    CUIManager* statistics = GetPage(STRUCTURE_TAB_STATISTICS);
    for (int32_t i = 0; i < STRUCTURE_STAT_ROWS; ++i) {
        // Rows are 23 pixels apart: row 0 spans 99 to 122 and row 7 spans 260 to 283, which leaves
        // the condition line at 287 just below them. A further row would run into it.
        m_Captions[static_cast<size_t>(i)] = new CUILabel(-1, font3, CAPTIONS[i], 22, 99 + 23 * i, 202, 122 + 23 * i);
        m_Values[static_cast<size_t>(i)] = new CUILabel(-1, font3, "", 189, 99 + 23 * i, 252, 122 + 23 * i);
        statistics->Add(m_Captions[static_cast<size_t>(i)]);
        statistics->Add(m_Values[static_cast<size_t>(i)]);
    }
    statistics->Add(new CUILabel(-1, font3, "Condition", 22, 287, 202, 311));
    m_Condition = new ScaledStatsBar(119, 285);
    statistics->Add(m_Condition);

    m_Ticker = new CUITicker(-1, font3, "", 41, 99, 166, 116);
    overview->Add(m_Ticker);
    if (building)
        SetPreview(*building);
    // The button is made only if the named upgrade is a known definition. Otherwise m_Upgrade
    // stays null, which SetUpgradeText and GetUpgradeText allow for.
    if (building && FindStructureDefinition(building->m_Definition.m_UpgradeName)) {
        m_Upgrade = AddDialogButton(overview, m_SpriteSet, "upgrade", STRUCTURE_DIALOG_UPGRADE_ID, 66, 289, "");
        SetUpgradeText(*building);
    }

    m_Guests = new CUIDoubleScrollListBox(GUEST_LIST_ID, font3, m_SpriteSet->CreateSprite("highlight"), 26, 103, 215,
                                          266, 3, m_SpriteSet, 229, 95, 21, 280);
    m_Guests->SetEnabled(true);
    GetPage(STRUCTURE_TAB_GUESTS)->Add(m_Guests);

    // The value -1 stands for no building, so that the type test below can be made without looking
    // at a definition.
    const int32_t type = building ? building->m_Definition.m_Type : -1;
    // Tabs are numbered in the order they are added, and pages are fetched by the fixed
    // STRUCTURE_TAB numbers. A radio station therefore gets the staff tab even with a staff count
    // of 0; without it the music page would become 3 instead of 4.
    if (building && (building->m_Definition.m_StaffCount > 0 || type == STRUCTURE_RADIO_STATION)) {
        AddTab(144, 56, "Staff", "staff_tab");
        CUIManager* staff = GetPage(STRUCTURE_TAB_STAFF);
        m_Staff = new CUIDoubleScrollListBox(GUEST_LIST_ID, font3, m_SpriteSet->CreateSprite("highlight"), 26, 103, 215,
                                             266, 3, m_SpriteSet, 229, 95, 21, 280);
        m_Staff->SetEnabled(true);
        staff->Add(m_Staff);
        AddDialogButton(staff, m_SpriteSet, "hire", STRUCTURE_DIALOG_HIRE_ID, 224, 273, "Hire New Staff");
        if (type == STRUCTURE_RADIO_STATION) {
            AddTab(188, 56, "Music", "music_tab");
            CUIManager* music = GetPage(STRUCTURE_TAB_MUSIC);
            AddDialogButton(music, m_SpriteSet, "play", STRUCTURE_DIALOG_PLAY_ID, 86, 277, "Play Selected Music");
            AddDialogButton(music, m_SpriteSet, "stop", STRUCTURE_DIALOG_STOP_ID, 123, 277, "Stop Playing Music");
            m_Music = new CUIScrollListBox(MUSIC_LIST_ID, font3, m_SpriteSet->CreateSprite("highlight"), 26, 103, 215,
                                           266, 3, m_SpriteSet, 229, 95);
            m_Music->SetEnabled(true);
            if (CMusicPlayer* player = GetMusicPlayer())
                for (int32_t i = 0; i < player->GetTrackCount(); ++i)
                    if (const char* name = player->GetTrackName(i))
                        m_Music->AddString(name);
            // This row comes after the tracks, so its index equals the track count: with five
            // named tracks in rows 0 to 4 it is row 5. UpdateMusic recognises it by that index and
            // not by its text.
            m_Music->AddString("Random");
            music->Add(m_Music);
        }
    }

    SelectTab(STRUCTURE_TAB_OVERVIEW);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

// Replaces the preview with one of the building's present mesh. It runs when the dialog is built
// and again after an upgrade, when the old preview would show the former building.
void CStructureMenu::SetPreview(CStructure& building)
{
    CUIManager* overview = GetPage(STRUCTURE_TAB_OVERVIEW);
    // The list box is given a bare pointer to the preview mesh, so the old box leaves the page
    // before the assignment to m_PreviewMesh destroys the mesh it was given.
    if (m_Preview)
        overview->RemoveElement(m_Preview);
    m_Preview = new CUIVisualListBox(STRUCTURE_DIALOG_PREVIEW_ID, 33, 131, 179, 287, PREVIEW_CENTRED, false);
    m_PreviewMesh = std::make_unique<CSpritePreview>(building.GetMesh());
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    // The zoom comes from the definition and is limited to 0 to 2, so a larger or negative value
    // ends up at the nearest mode.
    m_Preview->SetDisplayMode(std::clamp(building.m_Definition.m_PreviewZoom, 0, 2));
    overview->Add(m_Preview);
}

// Reads the upgrade name from the building each time, so after a purchase the button follows
// whatever the definition names next. It is hidden when there is no further upgrade.
void CStructureMenu::SetUpgradeText(CStructure& building)
{
    const TStructureDefinition* upgrade = FindStructureDefinition(building.m_Definition.m_UpgradeName);
    if (!m_Upgrade)
        return;
    if (!upgrade) {
        m_Upgrade->m_State = StateHidden;
        return;
    }
    char text[256];
    // The price is written with two decimals, so a cost of 1500 ends the text with $1500.00. A
    // text longer than the buffer is cut off, not overrun.
    std::snprintf(text, sizeof(text), "%s $%.2f", GetUIText("SINGLE_BUILDING_UPGRADE"),
                  static_cast<double>(upgrade->m_StructureCost));
    m_Upgrade->SetText(text);
}

// The fraction of the old price is dropped before the step is added. In a range of 5 to 50 the
// step is 2, so 12.75 goes up to 14, while 49.5 becomes 51 and is brought back to 50.
void CStructureMenu::ChangePrice(CStructure& building, int32_t direction)
{
    const TStructureDefinition& d = building.m_Definition;
    const int32_t step = StructurePriceStep(d.m_ItemCostMin, d.m_ItemCostMax);
    const double price = static_cast<double>(direction) * step + Whole(building.m_Price);
    building.SetItemPrice(static_cast<float>(price));
    // The limits are tested on m_Price as the building now holds it, and corrections also go
    // through SetItemPrice, so the field is never written directly.
    if (building.m_Price < d.m_ItemCostMin)
        building.SetItemPrice(d.m_ItemCostMin);
    if (building.m_Price > d.m_ItemCostMax)
        building.SetItemPrice(d.m_ItemCostMax);
    // ChangePrice is public and also works for a building whose dialog has no price field.
    if (m_PriceField) {
        m_PriceField->Clear();
        m_PriceField->AddText(std::to_string(Whole(building.m_Price)).c_str());
    }
}

// Every test comes before the money is spent, so a refused upgrade changes neither the cash nor
// the building. Both the m_Upgradeable flag and a known upgrade definition are needed.
bool CStructureMenu::UpgradeBuilding()
{
    CStructure* building = FindBuilding();
    if (!building || !building->m_Definition.m_Upgradeable)
        return false;
    const TStructureDefinition* upgrade = FindStructureDefinition(building->m_Definition.m_UpgradeName);
    CResortModel* layer = DialogLogicLayer();
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (!upgrade || !stats)
        return false;
    const float cost = upgrade->m_StructureCost;
    // The finite test matters because a NaN cost compares as not greater than the cash and would
    // pass as affordable. A cost equal to the cash is accepted.
    if (!std::isfinite(cost) || static_cast<double>(cost) > stats->m_Cash)
        return false;
    stats->Spend(cost, EXPENSE_CONSTRUCTION, true);
    building->ApplyUpgrade(upgrade);
    SetPreview(*building);
    return true;
}

void CStructureMenu::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    // Once the level has ended the dialog stays as it is: no figures are refreshed and no button
    // is acted on.
    if (!layer || layer->IsLevelEnded())
        return;
    CStructure* building = FindBuilding();
    // The building may have been sold or removed elsewhere since the last tick. Nothing below may
    // run without it, so the dialog closes and returns at once.
    if (!building || building->IsRemoved()) {
        Close();
        return;
    }
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const TUIRect titleArea{0, 10, w - 40, 39};
    FollowTitle(building->GetName(), DialogFont(0), &titleArea);
    // A dialog already marked for deletion leaves its tabs and the building alone.
    if (IsPendingDelete())
        return;
    // The figures are refreshed whichever tab is on view, so GetStatValue and GetCondition stay
    // current. The ticker and the lists are refreshed only while their own tab is selected.
    UpdateStatistics(*building);
    switch (GetCurrentTab()) {
    case STRUCTURE_TAB_OVERVIEW: UpdateOverview(*building); break;
    case STRUCTURE_TAB_GUESTS: UpdateGuests(*building); break;
    case STRUCTURE_TAB_STAFF: UpdateStaff(*building); break;
    case STRUCTURE_TAB_MUSIC: UpdateMusic(); break;
    default: break;
    }
}

void CStructureMenu::UpdateStatistics(CStructure& building)
{
    const CStructureStats& s = building.m_Stats;
    const TStructureDefinition& d = building.m_Definition;
    const std::string values[STRUCTURE_STAT_ROWS] = {
        Money(s.m_Value),        Money(d.m_StructureCost), Money(s.m_Revenue),        Money(s.m_MaintenanceCosts),
        Money(s.m_RunningCosts), Count(s.m_Occupants),     Count(d.m_GuestOccupancy), Count(s.m_LifetimeGuests),
    };
    for (int32_t i = 0; i < STRUCTURE_STAT_ROWS; ++i)
        m_Values[static_cast<size_t>(i)]->SetText(values[i].c_str());
    // A NaN would pass through the clamp unchanged, so it is replaced by 0 first.
    m_Condition->m_Value = std::isfinite(s.m_Condition) ? std::clamp(s.m_Condition, 0.0f, 1.0f) : 0.0f;
}

void CStructureMenu::UpdateOverview(CStructure& building)
{
    CUIManager* overview = GetPage(STRUCTURE_TAB_OVERVIEW);
    // The lookup may find nothing, since the price and upgrade buttons exist only for some
    // buildings; a missing button counts as not pressed.
    auto activated = [&](int32_t id) {
        CUIElement* button = overview->Find(id);
        return button && button->m_State == StateActive;
    };
    auto release = [&](int32_t id) { overview->SetState(id, StateNormal); };
    CResortModel* layer = DialogLogicLayer();
    // Selling is handled first and ends the update, so nothing further down works on a building
    // that has just been removed.
    if (activated(STRUCTURE_DIALOG_SELL_ID)) {
        release(STRUCTURE_DIALOG_SELL_ID);
        building.Remove();
        Close();
        return;
    }
    if (activated(STRUCTURE_DIALOG_FOCUS_ID)) {
        release(STRUCTURE_DIALOG_FOCUS_ID);
        if (layer)
            layer->SetFocusElement(m_BuildingId);
    }
    // A press has to be released before it is acted on, or the price would move another step on
    // every tick.
    for (int32_t id : {STRUCTURE_DIALOG_PRICE_UP_ID, STRUCTURE_DIALOG_PRICE_DOWN_ID})
        if (activated(id)) {
            release(id);
            ChangePrice(building, id == STRUCTURE_DIALOG_PRICE_UP_ID ? 1 : -1);
        }
    if (activated(STRUCTURE_DIALOG_UPGRADE_ID)) {
        release(STRUCTURE_DIALOG_UPGRADE_ID);
        UpgradeBuilding();
        // Runs whether or not the purchase went through. After a success it shows the next
        // upgrade's price or hides the button; after a refusal the text comes out the same.
        SetUpgradeText(building);
    }
    StepTicker(m_Ticker, TickerText(building), 1);

    CStructureStats& stats = building.m_Stats;
    if (Blocked(building)) {
        release(STRUCTURE_DIALOG_OPEN_ID);
        release(STRUCTURE_DIALOG_CLOSE_ID);
    } else {
        // The button of the present state is held active on every tick, so finding the opposite
        // one active means it was just pressed. For an open building, Open is active; pressing
        // Close makes both active, the building is closed and Open is released. From the next tick
        // on, Close is the one held.
        overview->SetState(stats.m_Closed ? STRUCTURE_DIALOG_CLOSE_ID : STRUCTURE_DIALOG_OPEN_ID, StateActive);
        if (activated(STRUCTURE_DIALOG_CLOSE_ID) && !stats.m_Closed) {
            stats.SetClosed(true);
            release(STRUCTURE_DIALOG_OPEN_ID);
        } else if (activated(STRUCTURE_DIALOG_OPEN_ID) && stats.m_Closed) {
            stats.SetClosed(false);
            release(STRUCTURE_DIALOG_CLOSE_ID);
        }
    }
    if (activated(STRUCTURE_DIALOG_RENAME_ID)) {
        release(STRUCTURE_DIALOG_RENAME_ID);
        OpenRenameDialog(&building);
    }
    if (activated(STRUCTURE_DIALOG_FOLLOW_ID)) {
        release(STRUCTURE_DIALOG_FOLLOW_ID);
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(m_BuildingId);
    }
}

// Opens the info dialog of the selected row and returns true when a row was used. The row is an
// index into the entries of the last rebuild, so callers ask this before they refill m_Entries.
bool CStructureMenu::OpenSelected(CUIDoubleScrollListBox* list)
{
    const int32_t selected = list ? list->GetSelection() : -1;
    if (selected < 0 || selected >= static_cast<int32_t>(m_Entries.size()))
        return false;
    // The pointer is copied out because clearing m_Entries destroys the entry. The selection is
    // reset as well, so the same row does not open its dialog again on the next tick.
    CCorvaneElement* element = m_Entries[static_cast<size_t>(selected)].element;
    list->SetSelection(-1, false);
    m_Entries.clear();
    if (element)
        element->OpenInfoDialog();
    return true;
}

// Adds one row for each entry in order, which is what lets OpenSelected use the row number as an
// index. Entries have to hold a non-null element here.
void CStructureMenu::ShowEntries(CUIDoubleScrollListBox* list)
{
    list->Clear();
    for (const TEntry& entry : m_Entries)
        list->AddString((entry.element->GetName() + ": " + entry.status).c_str());
}

void CStructureMenu::UpdateGuests(CStructure& building)
{
    // m_Entries is about to hold guests, so the staff rows that matched its former contents are
    // removed. The staff list is null for buildings without that tab.
    if (m_Staff)
        m_Staff->Clear();
    if (OpenSelected(m_Guests))
        return;
    m_Entries.clear();
    CResortModel* layer = DialogLogicLayer();
    if (!layer)
        return;
    const bool school = building.m_Definition.m_Type == STRUCTURE_SKI_SCHOOL;
    for (const auto& [id, guest] : layer->GetSkiers()) {
        // Patrollers and instructors are kept in the same collection as the guests, so they are
        // left out by kind.
        if (guest->m_Kind == SKIER_KIND_SKI_PATROL || guest->m_Kind == SKIER_KIND_SKI_INSTRUCTOR ||
            guest->m_Kind == SKIER_KIND_BOARD_INSTRUCTOR)
            continue;
        CCorvaneElement* target = guest->GetTargetElement(layer);
        // A pupil of a ski school heads for the instructor and not for the building, so that case
        // is tested separately. The test for a null target is needed because a guest with no
        // target and no instructor would otherwise compare null with null and be listed.
        const bool heading = target == &building;
        const bool inClass = school && guest->m_ReadyForClass && target &&
                             target == static_cast<CCorvaneElement*>(guest->FindInstructor(layer));
        if (heading || inClass)
            m_Entries.push_back({guest, guest->GetStatusText(false, -1, false)});
    }
    // Staff members on their way to this building are listed too, whichever building they belong
    // to.
    for (const auto& [id, member] : layer->GetStaff())
        if (member->GetTarget(layer) == &building)
            m_Entries.push_back({member, member->GetStatusText(-1)});
    ShowEntries(m_Guests);
}

void CStructureMenu::UpdateStaff(CStructure& building)
{
    m_Guests->Clear();
    CResortModel* layer = DialogLogicLayer();
    if (!layer || !m_Staff)
        return;
    // When a row was opened the list is left alone for this tick, but the hire button below is
    // still looked at.
    if (!OpenSelected(m_Staff)) {
        m_Entries.clear();
        for (const auto& [id, member] : layer->GetStaff())
            if (member->m_HomeId == m_BuildingId)
                m_Entries.push_back({member, member->GetStatusText(-1)});
        ShowEntries(m_Staff);
    }
    CUIManager* page = GetPage(STRUCTURE_TAB_STAFF);
    CUIElement* hire = page->Find(STRUCTURE_DIALOG_HIRE_ID);
    if (!hire || hire->m_State != StateActive)
        return;
    // Released before the test, so the button also springs back when no one may be hired.
    page->SetState(STRUCTURE_DIALOG_HIRE_ID, StateNormal);
    if (StructureMayHire(building.m_Definition.m_StaffCount, building.m_Stats.m_StaffCounter,
                         CountStructuresOfType(STRUCTURE_STAFF_HOUSING)))
        HireStaffForBuilding(layer, &building);
}

void CStructureMenu::UpdateMusic()
{
    CUIManager* page = GetPage(STRUCTURE_TAB_MUSIC);
    CMusicPlayer* player = GetMusicPlayer();
    // Stop is handled before Play, so if both are pressed in one tick the music ends up playing.
    for (int32_t id : {STRUCTURE_DIALOG_STOP_ID, STRUCTURE_DIALOG_PLAY_ID}) {
        CUIElement* button = page->Find(id);
        if (!button || button->m_State != StateActive)
            continue;
        page->SetState(id, StateNormal);
        // The button has already been released by now, so without a music player a press simply
        // has no effect.
        if (!player)
            continue;
        if (id == STRUCTURE_DIALOG_STOP_ID) {
            player->Stop();
            continue;
        }
        const int32_t row = m_Music ? m_Music->GetSelection() : -1;
        // With no row selected the index is -1, which matches neither branch, so Play does
        // nothing. Choosing a track switches shuffle off; the row after the last track switches it
        // on and moves to the next track.
        if (row >= 0 && row < player->GetTrackCount()) {
            player->m_Shuffle = 0;
            player->PlayTrack(row);
        } else if (row == player->GetTrackCount()) {
            player->m_Shuffle = 1;
            player->NextTrack();
        }
    }
}

// Makes the building the layer's held element while its dialog is open; Close releases it again.
void CStructureMenu::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(FindBuilding());
}

void CStructureMenu::Close()
{
    // The id is passed along with the pointer because the building may no longer be found, for
    // instance after a sale. The release comes before the base class closes the dialog.
    ReleaseDialogElement(FindBuilding(), m_BuildingId);
    CUITabDialog::Close();
}

std::string CStructureMenu::GetPriceText() const { return m_PriceField ? m_PriceField->GetLine(0) : std::string(); }

// Gives an empty text for a row outside 0 to 7 and before OnAdded has made the labels.
std::string CStructureMenu::GetStatValue(int32_t row) const
{
    return row >= 0 && row < STRUCTURE_STAT_ROWS && m_Values[static_cast<size_t>(row)]
               ? m_Values[static_cast<size_t>(row)]->m_Text
               : std::string();
}

std::string CStructureMenu::GetStatCaption(int32_t row) const
{
    return row >= 0 && row < STRUCTURE_STAT_ROWS && m_Captions[static_cast<size_t>(row)]
               ? m_Captions[static_cast<size_t>(row)]->m_Text
               : std::string();
}

float CStructureMenu::GetCondition() const { return m_Condition ? m_Condition->m_Value : 0.0f; }

const std::string& CStructureMenu::GetTickerText() const
{
    // The function returns a reference, so the empty text has to outlive the call.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}

std::string CStructureMenu::GetUpgradeText() const
{
    // A hidden button keeps its old text, so the state is tested to avoid reporting an upgrade
    // that is no longer offered.
    return m_Upgrade && m_Upgrade->m_State != StateHidden ? m_Upgrade->GetText() : std::string();
}

std::vector<std::string> CStructureMenu::GetListRows(int32_t tab) const
{
    switch (tab) {
    case STRUCTURE_TAB_GUESTS: return Rows(m_Guests);
    case STRUCTURE_TAB_STAFF: return Rows(m_Staff);
    case STRUCTURE_TAB_MUSIC: return Rows(m_Music);
    default: return {};
    }
}
