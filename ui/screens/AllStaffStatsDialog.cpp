// The all-staff dialog.
#include "ui/screens/AllStaffStatsDialog.h"

#include "people/StaffMember.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/ResortModel.h"

namespace {

// Lists the resort's staff by trade, with one tab and one list box for each. The trade number ties
// everything together: it is the row in TRADES, the page index, the index in m_Lists and the
// result of StaffTradeOf. Update refreshes the current tab on every tenth counted call and handles
// a chosen row before Fill rebuilds the list. m_Entries is shared by the tabs and describes the
// one filled last.
constexpr TUIRect TITLE_AREA{0, 0, 225, 42};
constexpr int32_t UPDATE_INTERVAL = 10;

// Rows must stand in the order of the STAFF_TAB constants. Each hint is split into two strings
// because the lists have word wrap off, and each string becomes a row of its own.
const struct
{
    const char* help;
    const char* sprite;
    const char* hint[2];
} TRADES[STAFF_TRADES] = {
    {"Ski Patrol", "tab_skipatrol", {"Construct a medical or ski patrol", "building to hire a ski patrol."}},
    {"Mechanics", "tab_maintenance", {"Construct a maintenance building", "to hire maintenance workers."}},
    {"Instructors", "tab_instructor", {"Construct a ski or snow boarding school", "to hire instructors."}},
    {"Sanitation", "tab_sanitation", {"Construct a sanitation building", "to hire sanitation workers."}},
};

} // namespace

int32_t CAllStaffStatsDialog::s_UpdateCounter = 0;

// Several staff types can share a tab. An unknown type gives -1, which equals no tab, so Fill
// leaves that member out.
int32_t StaffTradeOf(int32_t staffType)
{
    switch (staffType) {
    case STAFF_TYPE_SKI_PATROL:
    case STAFF_TYPE_HELICOPTER_PATROL:
    case 5: // a patrol type no kind builds yet, listed with the patrol all the same
        return STAFF_TAB_PATROL;
    case STAFF_TYPE_MAINTENANCE: return STAFF_TAB_MECHANICS;
    case STAFF_TYPE_SKI_INSTRUCTOR:
    case STAFF_TYPE_BOARD_INSTRUCTOR: return STAFF_TAB_INSTRUCTORS;
    case STAFF_TYPE_SANITATION: return STAFF_TAB_SANITATION;
    default: return -1;
    }
}

std::array<const char*, 2> StaffTradeHint(int32_t trade)
{
    // Outside the table the result is two empty strings rather than null pointers, so it can be
    // used as text without a check.
    if (trade < 0 || trade >= STAFF_TRADES)
        return {"", ""};
    return {TRADES[trade].hint[0], TRADES[trade].hint[1]};
}

CAllStaffStatsDialog::CAllStaffStatsDialog() { SetName("All Staff"); }

CAllStaffStatsDialog::~CAllStaffStatsDialog() = default;

void CAllStaffStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(ALL_STAFF_DIALOG_PACK);
    CSpriteAnim* background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = background ? background->GetWidth() : 250;
    const int32_t h = background ? background->GetHeight() : 270;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);
    for (int32_t i = 0; i < STAFF_TRADES; ++i) {
        // The tab is added before GetPage asks for its page. Tabs are 44 pixels apart, at x 12,
        // 56, 100 and 144.
        AddTab(12 + 44 * i, 56, TRADES[i].help, TRADES[i].sprite);
        auto* list = new CUIDoubleScrollListBox(-10, DialogFont(3), m_SpriteSet->CreateSprite("highlight"), 26, 103,
                                                215, 266, 3, m_SpriteSet, 229, 95, 21, 280);
        list->SetEnabled(true);
        list->m_WordWrap = 0;
        m_Lists[static_cast<size_t>(i)] = list;
        GetPage(i)->Add(list);
    }
    SetTitle("All Staff", DialogFont(0), &TITLE_AREA);
    Place(PLACE_START, PLACE_CENTRE);
    SelectTab(STAFF_TAB_PATROL);
}

void CAllStaffStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (IsPendingDelete() || !layer || layer->IsLevelEnded())
        return;
    // The count is shared by all instances and skips calls that returned above, so a newly picked
    // tab may wait up to ten counted updates for its rows.
    if (++s_UpdateCounter % UPDATE_INTERVAL != 0)
        return;
    const int32_t tab = GetCurrentTab();
    if (tab < 0 || tab >= STAFF_TRADES)
        return;
    // Dropping choices in the other lists keeps an old one from opening a dialog when its tab is
    // shown again.
    for (int32_t i = 0; i < STAFF_TRADES; ++i)
        if (i != tab)
            m_Lists[static_cast<size_t>(i)]->SetSelection(-1, false);
    CUIDoubleScrollListBox* list = m_Lists[static_cast<size_t>(tab)];
    // A chosen member opens its own dialog; a hint row is no member and opens nothing.
    if (const int32_t row = list->GetSelection(); row >= 0 && row < static_cast<int32_t>(m_Entries.size())) {
        CStaffMember* member = m_Entries[static_cast<size_t>(row)].member;
        // The member is fetched first, then the selection is cleared so that the next refresh does
        // not open the same dialog again.
        list->SetSelection(-1, false);
        if (member)
            member->OpenInfoDialog();
        return;
    }
    // A click on the second hint row arrives here: m_Entries is empty, so row 1 fails the range
    // test and is simply deselected.
    list->SetSelection(-1, false);
    Fill(tab);
}

void CAllStaffStatsDialog::Fill(int32_t tab)
{
    CResortModel* layer = DialogLogicLayer();
    CUIDoubleScrollListBox* list = m_Lists[static_cast<size_t>(tab)];
    m_Entries.clear();
    list->Clear();
    // Entries and rows are built in the same order, with one AddString for each entry, so that
    // Update can use a row number as an index into m_Entries.
    for (const auto& [id, member] : layer->GetStaff())
        if (member && StaffTradeOf(member->m_StaffType) == tab)
            m_Entries.push_back({member, member->GetStatusText(-1)});
    for (const TStaffStatusEntry& e : m_Entries)
        list->AddString((e.member->GetName() + ": " + e.status).c_str());
    // The hint rows have no entries behind them; they appear only when the trade has no staff.
    if (m_Entries.empty())
        for (const char* row : StaffTradeHint(tab))
            list->AddString(row);
}

std::vector<std::string> CAllStaffStatsDialog::GetRows(int32_t tab) const
{
    std::vector<std::string> rows;
    // A tab number out of range gives a null list and thus an empty result.
    if (const CUIDoubleScrollListBox* list = GetList(tab))
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            std::string row = list->GetItem(i);
            if (!row.empty() && row.back() == '\n')
                row.pop_back();
            rows.push_back(row);
        }
    return rows;
}

CUIDoubleScrollListBox* CAllStaffStatsDialog::GetList(int32_t tab) const
{
    return tab >= 0 && tab < STAFF_TRADES ? m_Lists[static_cast<size_t>(tab)] : nullptr;
}
