// The lift dialog.
#include "ui/screens/LiftStatsDialog.h"

#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "people/Skier.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIText.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/RenameDialog.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// These are page indexes for GetPage and SelectTab, so they must follow the order of the AddTab
// calls in OnAdded.
enum : int32_t { OVERVIEW_TAB = 0, STATISTICS_TAB = 1, GUESTS_TAB = 2 };

constexpr int32_t BUTTON_X = 195;
constexpr int32_t BUTTON_Y = 97;
// Negative, so it cannot meet one of the button ids, which run from 3 to 8.
constexpr int32_t GUEST_LIST_ID = -10;

// The row order is shared with the values array in UpdateStatistics; a row added or moved here
// must be added or moved there too, and LIFT_STAT_ROWS must match.
const char* const CAPTIONS[LIFT_STAT_ROWS] = {
    "Resale Value", "Original Value", "Maintenance Costs", "Running Costs",    "Chairs",
    "Capacity",     "Line Length",    "Guests On Lift",    "Life Time Guests",
};
constexpr int32_t CHAIRS_ROW = 4;
constexpr int32_t CAPACITY_ROW = 5;

// False for a missing lift, a lift without a definition and a rope tow. It decides both the
// wording of the capacity caption and whether the chairs row shows a number or "N/A".
bool HasChairs(const CLift* lift) { return lift && lift->m_Definition && lift->m_Kind != LIFT_KIND_ROPE_TOW; }

// A money figure from a float or double the facility keeps: truncated, and 0 when it is not a number.
int32_t Whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Casting a double outside the int32 range is undefined, so the value is clamped first. 1234.9
    // gives 1234 and -0.7 gives 0.
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

std::string Money(double value) { return FormatMoney(Whole(value), true); }
std::string Count(size_t value)
{
    return FormatBigNumber(static_cast<int32_t>(std::min<size_t>(value, 2147483647u)), true);
}

} // namespace

// Evaluated from left to right, so the division drops its remainder before the doubling: 10 chairs
// of 3 seats give 30, then 7, then 14 and not 15.
uint32_t LiftDialogCapacity(uint32_t chairs, uint32_t seatsPerChair) { return chairs * seatsPerChair / 4u * 2u; }

CLiftStatsDialog::CLiftStatsDialog(int32_t liftId) : m_LiftId(liftId) { SetName("Lift Dialog"); }

CLiftStatsDialog::~CLiftStatsDialog() = default;

// The dialog keeps the lift's id and looks the lift up on each use, so it holds no pointer that
// could outlive the lift. The result is null when there is no logic layer, no such element, or the
// element is not a lift.
CLift* CLiftStatsDialog::FindLift() const
{
    CResortModel* layer = DialogLogicLayer();
    return layer ? dynamic_cast<CLift*>(layer->FindElement(m_LiftId)) : nullptr;
}

// Builds the widgets of all three tabs once; the Update methods then only change their contents.
// The lift may already be missing here, in which case the title is empty, the open/closed choice
// is not started and the preview gets no mesh. The first Update then closes the dialog.
void CLiftStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(LIFT_DIALOG_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    // If the pack has no background sprite, a fixed 280 by 330 keeps the dialog usable. The
    // rectangle's right and bottom are inclusive, hence the -1 on both.
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const int32_t h = m_Background ? m_Background->GetHeight() : 330;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CLift* lift = FindLift();
    const TUIRect titleArea{0, 10, w - 40, 39};
    SetTitle(lift ? lift->GetName().c_str() : "", DialogFont(0), &titleArea);
    AddTab(12, 56, "Overview", "main_tab");
    AddTab(56, 56, "Statistics", "stats_tab");
    AddTab(100, 56, "Guests", "guest_tab");

    CUIManager* overview = GetPage(OVERVIEW_TAB);
    AddDialogButton(overview, m_SpriteSet, "CloseBuilding", LIFT_DIALOG_CLOSE_ID, BUTTON_X, BUTTON_Y,
                    GetUIText("SINGLE_LIFT_CLOSE"));
    AddDialogButton(overview, m_SpriteSet, "OpenBuilding", LIFT_DIALOG_OPEN_ID, BUTTON_X, BUTTON_Y + 25,
                    GetUIText("SINGLE_LIFT_OPEN"));
    AddDialogButton(overview, m_SpriteSet, "rename", LIFT_DIALOG_RENAME_ID, BUTTON_X + 9, BUTTON_Y + 65,
                    GetUIText("SINGLE_LIFT_RENAME"));
    AddDialogButton(overview, m_SpriteSet, "focus", LIFT_DIALOG_FOCUS_ID, BUTTON_X + 9, BUTTON_Y + 100,
                    GetUIText("SINGLE_LIFT_FOCUS"));
    AddDialogButton(overview, m_SpriteSet, "sell", LIFT_DIALOG_SELL_ID, BUTTON_X + 9, BUTTON_Y + 135,
                    GetUIText("SINGLE_LIFT_SELL"));
    AddDialogButton(overview, m_SpriteSet, "wixseye", LIFT_DIALOG_FOLLOW_ID, BUTTON_X + 9, BUTTON_Y + 170,
                    GetUIText("SINGLE_LIFT_WIXSEYE"));
    if (lift)
        StartOpenClosedChoice(overview, LIFT_DIALOG_OPEN_ID, LIFT_DIALOG_CLOSE_ID, lift->m_Stats);

    CUIManager* statistics = GetPage(STATISTICS_TAB);
    CTrueTypeFont* font3 = DialogFont(3);
    // Rows are 21 apart and 21 high, starting at 99. The last one, row 8, runs from 267 to 288,
    // which is where the condition caption below begins, so another row would need that caption
    // and its bar moved down.
    for (int32_t i = 0; i < LIFT_STAT_ROWS; ++i) {
        const char* caption = CAPTIONS[i];
        if (i == CAPACITY_ROW && HasChairs(lift))
            caption = "Capacity (One Way)";
        m_Captions[static_cast<size_t>(i)] = new CUILabel(-1, font3, caption, 24, 99 + 21 * i, 204, 120 + 21 * i);
        m_Values[static_cast<size_t>(i)] = new CUILabel(-1, font3, "", 184, 99 + 21 * i, 244, 120 + 21 * i);
        statistics->Add(m_Captions[static_cast<size_t>(i)]);
        statistics->Add(m_Values[static_cast<size_t>(i)]);
    }
    statistics->Add(new CUILabel(-1, font3, "Condition", 24, 288, 204, 309));
    m_Condition = new ScaledStatsBar(118, 286);
    statistics->Add(m_Condition);

    m_Ticker = new CUITicker(-1, font3, "", 41, 99, 166, 116);
    overview->Add(m_Ticker);
    m_Preview = new CUIVisualListBox(-1, 26, 131, 201, 287, PREVIEW_CENTRED, false);
    // The dialog owns the preview mesh and the list box is given a bare pointer to it, so the mesh
    // must not be replaced while the list still shows it.
    m_PreviewMesh = std::make_unique<CSpritePreview>(lift ? lift->GetMesh() : nullptr);
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    m_Preview->SetDisplayMode(0);
    overview->Add(m_Preview);

    m_Guests = new CUIDoubleScrollListBox(GUEST_LIST_ID, font3, m_SpriteSet->CreateSprite("highlight"), 26, 103, 215,
                                          266, 3, m_SpriteSet, 229, 95, 21, 280);
    m_Guests->SetEnabled(true);
    GetPage(GUESTS_TAB)->Add(m_Guests);

    SelectTab(OVERVIEW_TAB);
    Place(PLACE_CASCADE, PLACE_CASCADE);
}

// While the level is ended the dialog freezes with its last contents. A lift that is gone or
// marked removed closes the dialog. Otherwise the statistics are refreshed whichever tab is open,
// the guests and the overview only while their own tab is showing.
void CLiftStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (!layer || layer->IsLevelEnded())
        return;
    CLift* lift = FindLift();
    if (!lift || lift->IsRemoved()) {
        Close();
        return;
    }
    const int32_t w = m_Background ? m_Background->GetWidth() : 280;
    const TUIRect titleArea{0, 10, w - 40, 39};
    FollowTitle(lift->GetName(), DialogFont(0), &titleArea);
    // A dialog already marked for removal stops here, so its buttons can no longer act on the
    // lift.
    if (IsPendingDelete())
        return;
    UpdateStatistics(*lift);
    if (GetCurrentTab() == GUESTS_TAB)
        UpdateGuests(*lift);
    else if (GetCurrentTab() == OVERVIEW_TAB)
        UpdateOverview(*lift);
}

void CLiftStatsDialog::UpdateStatistics(CLift& lift)
{
    const CLiftStats& s = lift.m_Stats;
    const TLiftDefinition* d = lift.m_Definition;
    // Worked out afresh from the poles standing now: a basic cost of 5000 and 200 per pole with 6
    // poles give 6200. Without a definition it is 0.
    const double original =
        d ? d->m_BasicConstructionCost + d->m_ConstructionCostPerPole * static_cast<double>(lift.m_Poles.size()) : 0.0;
    const bool chairs = HasChairs(&lift);
    // A negative capacity is raised to 0 before the cast, as it would otherwise turn into a huge
    // unsigned number.
    const uint32_t seats = d ? static_cast<uint32_t>(std::max(d->m_Capacity, 0)) : 0u;
    const std::string values[LIFT_STAT_ROWS] = {
        Money(s.m_Value),
        Money(original),
        Money(s.m_MaintenanceCosts),
        Money(s.m_RunningCosts),
        chairs ? Count(lift.m_Chairs.size()) : std::string("N/A"),
        Count(LiftDialogCapacity(static_cast<uint32_t>(lift.m_Chairs.size()), seats)),
        Count(lift.m_Line.Queue().size()),
        Count(static_cast<size_t>(std::max(s.m_Occupants, 0))),
        Count(static_cast<size_t>(std::max(s.m_LifetimeGuests, 0))),
    };
    for (int32_t i = 0; i < LIFT_STAT_ROWS; ++i)
        m_Values[static_cast<size_t>(i)]->SetText(values[i].c_str());
    // The bar takes a share from 0 to 1, and a condition that is not finite shows as 0. The finite
    // test is needed because clamp does not repair a NaN.
    m_Condition->m_Value = std::isfinite(s.m_Condition) ? std::clamp(s.m_Condition, 0.0f, 1.0f) : 0.0f;
}

// A click refers to the rows as the previous pass built them, so the selection is looked up in
// m_Entries before both lists are rebuilt. A pass that handles a click leaves the rows as they
// are.
void CLiftStatsDialog::UpdateGuests(CLift& lift)
{
    const int32_t selected = m_Guests->GetSelection();
    if (selected >= 0 && selected < static_cast<int32_t>(m_Entries.size())) {
        CCorvaneElement* element = m_Entries[static_cast<size_t>(selected)].element;
        // Cleared before the dialog opens, so that one click opens it once and the next pass goes
        // back to refreshing the rows.
        m_Guests->SetSelection(-1, false);
        if (element)
            element->OpenInfoDialog();
        return;
    }
    m_Entries.clear();
    m_Guests->Clear();
    CResortModel* layer = DialogLogicLayer();
    if (!layer)
        return;
    for (const auto& [id, guest] : layer->GetSkiers())
        if (guest->GetTargetElement(layer) == &lift)
            m_Entries.push_back({guest, guest->GetStatusText(false, -1, false)});
    // One row per entry in the same order, because a selected row number is used directly as an
    // index into m_Entries.
    for (const TEntry& entry : m_Entries)
        m_Guests->AddString((entry.element->GetName() + ": " + entry.status).c_str());
}

void CLiftStatsDialog::UpdateOverview(CLift& lift)
{
    CUIManager* overview = GetPage(OVERVIEW_TAB);
    // A clicked button stays in StateActive until something resets it, so each action below calls
    // release first; otherwise it would run again on every update.
    auto activated = [&](int32_t id) {
        CUIElement* button = overview->Find(id);
        if (!button || button->m_State != StateActive)
            return false;
        return true;
    };
    auto release = [&](int32_t id) { overview->SetState(id, StateNormal); };
    CResortModel* layer = DialogLogicLayer();
    if (activated(LIFT_DIALOG_SELL_ID)) {
        release(LIFT_DIALOG_SELL_ID);
        lift.Remove();
        if (layer)
            layer->AssignNearestLifts();
        // Nothing more may be done with the lift after the sale. The next Update finds it removed
        // or missing and closes the dialog.
        return;
    }
    if (activated(LIFT_DIALOG_FOCUS_ID)) {
        release(LIFT_DIALOG_FOCUS_ID);
        if (layer)
            layer->SetFocusElement(m_LiftId);
    }
    StepTicker(m_Ticker, FacilityStatusText(lift.m_Stats.m_Broken, lift.m_Stats.m_Closed), 1);
    ShowOpenClosedChoice(overview, LIFT_DIALOG_OPEN_ID, LIFT_DIALOG_CLOSE_ID, lift.m_Stats);
    ApplyOpenClosedChoice(overview, LIFT_DIALOG_OPEN_ID, LIFT_DIALOG_CLOSE_ID, lift.m_Stats);
    if (activated(LIFT_DIALOG_RENAME_ID)) {
        release(LIFT_DIALOG_RENAME_ID);
        OpenRenameDialog(&lift);
    }
    if (activated(LIFT_DIALOG_FOLLOW_ID)) {
        release(LIFT_DIALOG_FOLLOW_ID);
        if (CSkiWorld* world = DialogWorld())
            world->RequestPerspectiveView(m_LiftId);
    }
}

// While the dialog's lift is the held element, the construction tool bar's Build refuses to start
// a new facility. Close gives it up again.
void CLiftStatsDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(FindLift());
}

void CLiftStatsDialog::Close()
{
    // The id is passed along with the pointer because the lift may already be gone, which is one
    // of the reasons Update closes the dialog.
    ReleaseDialogElement(FindLift(), m_LiftId);
    CUITabDialog::Close();
}

std::string CLiftStatsDialog::GetStatValue(int32_t row) const
{
    // A row outside the table, or a label that OnAdded has not created yet, gives an empty string.
    return row >= 0 && row < LIFT_STAT_ROWS && m_Values[static_cast<size_t>(row)]
               ? m_Values[static_cast<size_t>(row)]->m_Text
               : std::string();
}

std::string CLiftStatsDialog::GetStatCaption(int32_t row) const
{
    return row >= 0 && row < LIFT_STAT_ROWS && m_Captions[static_cast<size_t>(row)]
               ? m_Captions[static_cast<size_t>(row)]->m_Text
               : std::string();
}

float CLiftStatsDialog::GetCondition() const { return m_Condition ? m_Condition->m_Value : 0.0f; }

const std::string& CLiftStatsDialog::GetTickerText() const
{
    // The method returns a reference, so the case without a ticker needs a string that lives on
    // after the call.
    static const std::string none;
    return m_Ticker ? m_Ticker->m_Text : none;
}

std::vector<std::string> CLiftStatsDialog::GetGuestRows() const
{
    std::vector<std::string> rows;
    if (m_Guests)
        for (int32_t i = 0; i < m_Guests->GetCount(); ++i) {
            std::string row = m_Guests->GetItem(i);
            // The list ends its rows with a line end, which callers of this method should not see.
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            rows.push_back(row);
        }
    return rows;
}
