// The all-guests dialog.
#include "ui/screens/AllGuestStatsDialog.h"

#include "people/Skier.h"
#include "ui/kit/ScaledStatsBar.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Fills three tabs from the resort's guests: averaged needs as bars, status texts with their
// counts, and one row per guest. OnAdded builds the widgets, and Update then refreshes the current
// tab on every tenth counted call. Clicks are found by polling the list selection before a refill
// replaces the rows. A chosen group leaves its text in m_Filter, which narrows the individual list
// until the view choice changes or a refresh of another tab clears it.
enum : int32_t { AVERAGES_TAB = 0, GROUPED_TAB = 1, INDIVIDUAL_TAB = 2 };

constexpr TUIRect TITLE_AREA{0, 0, 243, 51};
constexpr int32_t UPDATE_INTERVAL = 10;
// The order must match the values returned by GuestAverageBars, because label and bar are paired
// by index alone.
const char* const NEED_NAMES[GUEST_AVERAGE_BARS] = {"Food",          "Energy",   "Warmth",    "Health",
                                                    "Entertainment", "Restroom", "Happiness", "Thriftiness"};

// std::clamp would let a NaN through, so anything not finite becomes 0 first; infinity therefore
// gives an empty bar, while 1.3 gives a full one.
float Bar(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Byte order, a shorter text before a longer one with the same beginning.
bool TextBefore(const std::string& a, const std::string& b) { return a < b; }

CUIDoubleScrollListBox* MakeList(CSpriteSet* pack)
{
    auto* list = new CUIDoubleScrollListBox(-10, DialogFont(3), pack->CreateSprite("highlight"), 26, 103, 215, 266, 3,
                                            pack, 229, 95, 21, 280);
    list->SetEnabled(true);
    return list;
}

CUIButtonGroup* MakeViewChoice(CSpriteSet* pack)
{
    auto* group = new CUIButtonGroup();
    group->MakeRadio();
    group->Add(new CUIButtonWithText(GUESTS_SHOW_THOUGHTS_ID, pack->CreateSprite("thought"), 99, 310, DIALOG_NO_HOT_KEY,
                                     0, 0, 0, "Show Thoughts"));
    group->Add(new CUIButtonWithText(GUESTS_SHOW_ACTIONS_ID, pack->CreateSprite("action"), 137, 310, DIALOG_NO_HOT_KEY,
                                     0, 0, 0, "Show Actions"));
    return group;
}

// Sets the index as well as the id. The indices 0 and 1 follow the order in which MakeViewChoice
// adds its buttons, so the two functions must change together.
void Choose(CUIButtonGroup* group, int32_t id)
{
    if (!group)
        return;
    group->SelectOnly(id);
    group->m_ActiveIndex = id == GUESTS_SHOW_THOUGHTS_ID ? 0 : 1;
}

// A missing group or an unknown id counts as thoughts, so callers get one of the two view ids in
// every case.
int32_t Chosen(const CUIButtonGroup* group)
{
    const int32_t id = group ? group->GetActiveId() : -1;
    return id == GUESTS_SHOW_ACTIONS_ID ? GUESTS_SHOW_ACTIONS_ID : GUESTS_SHOW_THOUGHTS_ID;
}

std::vector<std::string> Rows(const CUIDoubleScrollListBox* list)
{
    std::vector<std::string> rows;
    if (list)
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            std::string row = list->GetItem(i);
            // One closing newline is removed so that callers get the bare text of the row.
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            rows.push_back(row);
        }
    return rows;
}

} // namespace

int32_t CAllGuestStatsDialog::s_UpdateCounter = 0;

// Sorts the caller's vector in place, which brings equal statuses together so that one pass can
// count them. "Skiing", "Eating", "Skiing" becomes Eating, Skiing, Skiing, and the groups come
// back as Skiing 2, Eating 1.
std::vector<TGuestStatusGroup> GroupGuestStatuses(std::vector<TGuestStatusEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TGuestStatusEntry& a, const TGuestStatusEntry& b) {
        if (a.status != b.status)
            return TextBefore(a.status, b.status);
        // An entry without a guest sorts under an empty name, ahead of named guests with the same
        // status.
        return TextBefore(a.guest ? a.guest->GetName() : std::string(), b.guest ? b.guest->GetName() : std::string());
    });
    std::vector<TGuestStatusGroup> groups;
    for (const TGuestStatusEntry& e : entries) {
        // A new group starts at 0 because the increment below also counts the entry that opened
        // it.
        if (groups.empty() || groups.back().status != e.status)
            groups.push_back({0, e.status});
        ++groups.back().count;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const TGuestStatusGroup& a, const TGuestStatusGroup& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return TextBefore(a.status, b.status);
    });
    return groups;
}

std::array<float, GUEST_AVERAGE_BARS> GuestAverageBars(const CResortStats& s)
{
    // Hunger, injury, boredom and bladder are turned over so that a fuller bar is better for all
    // the needs: a hunger of 0.3 shows as 0.7 under Food.
    return {Bar(1.0f - s.m_AvgHunger),  Bar(s.m_AvgEnergy),         Bar(s.m_AvgWarmth),    Bar(1.0f - s.m_AvgInjury),
            Bar(1.0f - s.m_AvgBoredom), Bar(1.0f - s.m_AvgBladder), Bar(s.m_AvgHappiness), Bar(s.m_AvgThriftiness)};
}

CAllGuestStatsDialog::CAllGuestStatsDialog() { SetName("All Guests"); }

CAllGuestStatsDialog::~CAllGuestStatsDialog() = default;

void CAllGuestStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(ALL_GUESTS_DIALOG_PACK);
    CSpriteAnim* background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = background ? background->GetWidth() : 250;
    const int32_t h = background ? background->GetHeight() : 310;
    // The right and bottom edges are inclusive, so a width of 250 ends at 249.
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);
    // The cast gives null when the button is absent or of another class, and its position is then
    // not touched.
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID))) {
        close->m_X = 229;
        close->m_Y = 13;
    }
    SetTitle("All Guests", DialogFont(0), &TITLE_AREA);
    // The order of these three calls has to match the tab constants, which are used as page
    // indices below.
    AddAniTab(12, 56, "Guest Averages", "ave", "ave_ani", 0.3f);
    AddAniTab(56, 56, "Guest Status (Grouped)", "group", "group_ani", 0.3f);
    AddAniTab(100, 56, "Guest Status (Individual)", "individual", "individual_ani", 0.3f);
    CUIManager* averages = GetPage(AVERAGES_TAB);
    for (int32_t i = 0; i < GUEST_AVERAGE_BARS; ++i) {
        // Rows are 31 pixels apart: for i = 3 the label starts at 196 and its bar at 191.
        averages->Add(new CUILabel(-1, DialogFont(3), NEED_NAMES[i], 23, 103 + 31 * i, 133, 134 + 31 * i));
        m_Bars[static_cast<size_t>(i)] = new ScaledStatsBar(116, 98 + 31 * i);
        averages->Add(m_Bars[static_cast<size_t>(i)]);
    }
    m_Grouped = MakeList(m_SpriteSet);
    m_GroupedChoice = MakeViewChoice(m_SpriteSet);
    GetPage(GROUPED_TAB)->Add(m_Grouped);
    GetPage(GROUPED_TAB)->Add(m_GroupedChoice);
    m_Individual = MakeList(m_SpriteSet);
    m_IndividualChoice = MakeViewChoice(m_SpriteSet);
    GetPage(INDIVIDUAL_TAB)->Add(m_Individual);
    GetPage(INDIVIDUAL_TAB)->Add(m_IndividualChoice);
    Choose(m_GroupedChoice, GUESTS_SHOW_THOUGHTS_ID);
    Choose(m_IndividualChoice, GUESTS_SHOW_THOUGHTS_ID);
    Place(PLACE_START, PLACE_CENTRE);
    SelectTab(AVERAGES_TAB);
}

void CAllGuestStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    // Calls that stop here do not advance the counter, so only updates with a running level count
    // towards the next refresh.
    if (IsPendingDelete() || !layer || layer->IsLevelEnded())
        return;
    // The counter is static and so shared by all instances. Starting from 0, nine calls return and
    // the tenth refreshes.
    if (++s_UpdateCounter % UPDATE_INTERVAL != 0)
        return;
    switch (GetCurrentTab()) {
    case AVERAGES_TAB: {
        const std::array<float, GUEST_AVERAGE_BARS> bars = GuestAverageBars(*layer->GetStats());
        for (int32_t i = 0; i < GUEST_AVERAGE_BARS; ++i)
            m_Bars[static_cast<size_t>(i)]->m_Value = bars[static_cast<size_t>(i)];
        // Returning to the averages forgets the chosen group, and clearing both selections keeps
        // an old choice from being acted on later.
        m_Filter.clear();
        m_Grouped->SetSelection(-1, false);
        m_Individual->SetSelection(-1, false);
        break;
    }
    case GROUPED_TAB:
        m_Filter.clear();
        m_Individual->SetSelection(-1, false);
        // The selection is read before FillGrouped runs, since that rebuilds m_Groups and the row
        // number refers to the groups listed last time.
        if (const int32_t row = m_Grouped->GetSelection(); row >= 0 && row < static_cast<int32_t>(m_Groups.size())) {
            m_Filter = m_Groups[static_cast<size_t>(row)].status;
            m_Grouped->SetSelection(-1, false);
            SelectTab(INDIVIDUAL_TAB);
            // Called directly so that the guests of the group appear at once instead of ten
            // updates later.
            FillIndividual();
            break;
        }
        FillGrouped();
        break;
    case INDIVIDUAL_TAB: FillIndividual(); break;
    default: break;
    }
}

void CAllGuestStatsDialog::FillGrouped()
{
    CResortModel* layer = DialogLogicLayer();
    const int32_t choice = Chosen(m_GroupedChoice);
    // The choice is copied to the other tab and to m_LastChoice. Otherwise FillIndividual would
    // see a changed choice after a group is picked and clear the filter just set.
    Choose(m_IndividualChoice, choice);
    m_LastChoice = choice;
    const bool thoughts = choice == GUESTS_SHOW_THOUGHTS_ID;
    m_Grouped->Clear();
    m_Entries.clear();
    for (const auto& [id, guest] : layer->GetSkiers())
        m_Entries.push_back({guest, guest->GetStatusText(thoughts, 0, true)});
    m_Groups = GroupGuestStatuses(m_Entries);
    // The longest int takes 11 characters, so with brackets, space and terminator at most 15 of
    // the 24 bytes are used.
    char count[24];
    for (const TGuestStatusGroup& g : m_Groups) {
        std::snprintf(count, sizeof(count), "[%i] ", g.count);
        m_Grouped->AddString((count + g.status).c_str());
    }
}

void CAllGuestStatsDialog::FillIndividual()
{
    CResortModel* layer = DialogLogicLayer();
    m_Grouped->SetSelection(-1, false);
    if (const int32_t row = m_Individual->GetSelection(); row >= 0 && row < static_cast<int32_t>(m_Entries.size())) {
        CSkier* guest = m_Entries[static_cast<size_t>(row)].guest;
        // Cleared before the dialog opens, so that the next refresh does not open it again for the
        // same row.
        m_Individual->SetSelection(-1, false);
        if (guest)
            guest->OpenInfoDialog();
        return;
    }
    const int32_t choice = Chosen(m_IndividualChoice);
    Choose(m_GroupedChoice, choice);
    // A filter taken from the thoughts view has no meaning among actions, and the reverse, so
    // switching the view shows all guests again.
    if (choice != m_LastChoice)
        m_Filter.clear();
    m_LastChoice = choice;
    const bool thoughts = choice == GUESTS_SHOW_THOUGHTS_ID;
    m_Entries.clear();
    m_Individual->Clear();
    for (const auto& [id, guest] : layer->GetSkiers()) {
        // The arguments must stay the same as in FillGrouped, because the filter is a whole status
        // text compared for equality.
        std::string text = guest->GetStatusText(thoughts, 0, true);
        if (m_Filter.empty() || text == m_Filter)
            m_Entries.push_back({guest, std::move(text)});
    }
    // Guests with equal names keep the order of GetSkiers, so their rows do not swap places
    // through sorting.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const TGuestStatusEntry& a, const TGuestStatusEntry& b) {
        return TextBefore(a.guest->GetName(), b.guest->GetName());
    });
    // Rows are added in the order of m_Entries, which lets a selected row number serve as the
    // index of its guest.
    for (const TGuestStatusEntry& e : m_Entries)
        m_Individual->AddString((e.guest->GetName() + ": " + e.status).c_str());
}

std::vector<std::string> CAllGuestStatsDialog::GetRows(int32_t tab) const
{
    // The averages tab has no list, so it passes null and gets no rows.
    return Rows(tab == GROUPED_TAB ? m_Grouped : tab == INDIVIDUAL_TAB ? m_Individual : nullptr);
}

float CAllGuestStatsDialog::GetBar(int32_t i) const
{
    // The null test covers calls before OnAdded, when m_Bars still holds null pointers.
    return i >= 0 && i < GUEST_AVERAGE_BARS && m_Bars[static_cast<size_t>(i)] ? m_Bars[static_cast<size_t>(i)]->m_Value
                                                                              : 0.0f;
}

CUIButtonGroup* CAllGuestStatsDialog::GetViewChoice(int32_t tab) const
{
    return tab == GROUPED_TAB ? m_GroupedChoice : tab == INDIVIDUAL_TAB ? m_IndividualChoice : nullptr;
}
