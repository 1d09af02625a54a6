// The finances dialog.
#include "ui/screens/ResortFinancesDialog.h"

#include "core/RingDeque.h"
#include "ui/kit/MoneyText.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows the resort's money on three tabs: a table of categories by week, and two graphs of daily
// history. OnAdded builds the widgets once and FillCharts then loads them from the logic layer's
// stats; Update calls FillCharts again when the stats flag a new day. The layer and its stats are
// looked up afresh on each call and not kept. OnOpen makes the entrance the held element, and
// Close lets it go again.
enum : int32_t { CHART_TAB = 0, CASH_TAB = 1, ASSET_TAB = 2 };

// Money categories 1 to 8 and 10; 9 is never booked.
const struct
{
    const char* title;
    // Counted from one, so FillCharts reads balances[category - 1]; Lodging's 10 is index 9.
    int32_t category;
} ROWS[] = {
    {"Construction", 1}, {"Operations", 2}, {"Maintenance", 3}, {"Landscaping", 4}, {"Admissions", 5},
    {"Sales", 6},        {"Wages", 7},      {"Legal Fees", 8},  {"Lodging", 10},
};

constexpr TUIRect GRAPH_AREA{117, 106, 624, 282};
constexpr int32_t CHART_COLUMN_WIDTH = 80;
constexpr int32_t CHART_TITLE_WIDTH = 125;
// Thirty daily points have 29 gaps between them. GRAPH_AREA is 624 - 117 + 1 = 508 pixels wide,
// which gives about 17.5 pixels a day.
constexpr float DAYS_ACROSS = 29.0f;

// Drops the fraction towards zero. The clamp comes before the cast because casting an out-of-range
// double to int32_t is undefined; NaN and infinities become 0.
int32_t Truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

} // namespace

// Overwrites the two X characters at positions 5 and 6. Week 7 gives "Week 07"; a negative week
// shows 00, and week 123 shows 23 because the hundreds are dropped.
std::string FinanceWeekTitle(int32_t week)
{
    const int32_t n = week < 0 ? 0 : week;
    std::string title = "Week XX";
    title[5] = static_cast<char>('0' + n / 10 % 10);
    title[6] = static_cast<char>('0' + n % 10);
    return title;
}

template <typename THistory>
void FillDailyGraph(PointGraph& graph, CUILabel* label, const THistory& history)
{
    graph.Clear();
    if (history.size() < 2) {
        if (label)
            label->SetText("");
        return;
    }
    graph.SetHorizontalScale(static_cast<float>(graph.m_Right - graph.m_Left + 1) / DAYS_ACROSS);
    // Starting at 0 means a history of only negative values still has a maximum of 0, so the
    // divisor below stays at least 1.
    int32_t most = 0;
    for (size_t i = 0; i < history.size(); ++i) {
        const int32_t value = Truncated(history[i]);
        graph.AddPoint(static_cast<int32_t>(i), value);
        most = std::max(most, value);
    }
    if (label)
        label->SetText(FormatMoney(most, true).c_str());
    // The added 1 avoids dividing by zero and keeps the peak just inside the area: with 177 pixels
    // and a maximum of 999, the scale is 0.177 and the peak reaches about 176.8.
    graph.SetVerticalScale(static_cast<float>(graph.m_Bottom - graph.m_Top + 1) / (static_cast<float>(most) + 1.0f));
}

// The header only declares the template, so a history of another type needs its own instantiation
// here or its callers will not link.
template void FillDailyGraph(PointGraph&, CUILabel*, const TRingDeque<float>&);

CResortFinancesDialog::CResortFinancesDialog() { SetName("Finances"); }

CResortFinancesDialog::~CResortFinancesDialog() = default;

void CResortFinancesDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(RESORT_FINANCES_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    // The dialog takes its size from the background; the fixed numbers serve only when that sprite
    // is absent.
    const int32_t w = m_Background ? m_Background->GetWidth() : 630;
    const int32_t h = m_Background ? m_Background->GetHeight() : 290;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID))) {
        close->m_X = 610;
        close->m_Y = 13;
    }
    CResortModel* layer = DialogLogicLayer();
    CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
    const TUIRect titleArea{0, 0, 607, 46};
    SetTitle(entrance ? entrance->GetName().c_str() : "", DialogFont(0), &titleArea);
    // Tabs are added in the order of CHART_TAB, CASH_TAB and ASSET_TAB, which the GetPage calls
    // below use to reach their pages.
    AddAniTab(12, 56, "Income & Expense Chart", "chart_tab", "chart_tab_ani", 0.3f);
    AddAniTab(56, 56, "Cash over time", "cash_tab", "cash_tab_ani", 0.3f);
    AddAniTab(100, 56, "Assets over time", "asset_tab", "asset_tab_ani", 0.3f);
    // Narrower columns than a wide screen would take, so that six weeks fit a 640-pixel screen.
    m_Chart = new StringChart(DialogFont(3), 20, 100, 620, 304, 20, CHART_COLUMN_WIDTH);
    m_Chart->m_FirstColumnWidth = CHART_TITLE_WIDTH;
    GetPage(CHART_TAB)->Add(m_Chart);
    m_CashGraph = new PointGraph(GRAPH_AREA.left, GRAPH_AREA.top, GRAPH_AREA.right, GRAPH_AREA.bottom);
    m_CashLabel = new CUILabel(-1, DialogFont(3), "", 23, 105, 101, 119);
    GetPage(CASH_TAB)->Add(m_CashGraph);
    GetPage(CASH_TAB)->Add(m_CashLabel);
    m_AssetGraph = new PointGraph(GRAPH_AREA.left, GRAPH_AREA.top, GRAPH_AREA.right, GRAPH_AREA.bottom);
    m_AssetLabel = new CUILabel(-1, DialogFont(3), "", 23, 105, 101, 119);
    GetPage(ASSET_TAB)->Add(m_AssetGraph);
    GetPage(ASSET_TAB)->Add(m_AssetLabel);
    Place(PLACE_START, PLACE_TOP);
    // Must follow the creation of both graphs, since FillCharts dereferences them after testing
    // only m_Chart.
    FillCharts();
    SelectTab(CHART_TAB);
}

void CResortFinancesDialog::FillCharts()
{
    CResortModel* layer = DialogLogicLayer();
    const CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (!stats || !m_Chart)
        return;
    m_Chart->SetSize(FINANCE_CHART_ROWS, FINANCE_CHART_COLUMNS, 20, CHART_COLUMN_WIDTH);
    m_Chart->m_FirstColumnWidth = CHART_TITLE_WIDTH;
    // Ten rows but nine categories, so the last row gets an empty title.
    for (int32_t r = 0; r < FINANCE_CHART_ROWS; ++r)
        m_Chart->SetRowHeader(r < static_cast<int32_t>(std::size(ROWS)) ? ROWS[r].title : "", r);
    const auto& weeks = stats->m_WeeklyBalances;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(FINANCE_CHART_WEEKS, weeks.size()));
    // With m_Week at 7 and five recorded weeks, first is 3: columns 0 to 4 read 03 to 07 and the
    // current week reads 08. With nothing recorded and m_Week at 0, the only column reads 01.
    const int32_t first = std::max(stats->m_Week - n + 1, 0);
    for (int32_t c = 0; c < FINANCE_CHART_COLUMNS; ++c) {
        // Recorded weeks take columns 0 to n - 1 and the current week takes column n; with two
        // recorded, columns 3 to 5 are cleared.
        if (c > n) {
            // Columns past the current week stay empty.
            for (auto& row : m_Chart->m_Cells)
                if (static_cast<size_t>(c + 1) < row.size())
                    row[static_cast<size_t>(c + 1)].clear();
            continue;
        }
        m_Chart->SetColumnHeader(FinanceWeekTitle(first + c).c_str(), c);
        // Takes the newest n weeks, oldest first. With eight stored and n = 5, column 0 reads
        // weeks[3] and column 4 reads weeks[7]; column 5 reads the running balances.
        const float* balances = c < n ? weeks[weeks.size() - static_cast<size_t>(n - c)].data() : stats->m_Balances;
        for (int32_t r = 0; r < static_cast<int32_t>(std::size(ROWS)); ++r)
            m_Chart->SetCell(r, c, balances[ROWS[r].category - 1]);
    }
    FillDailyGraph(*m_CashGraph, m_CashLabel, stats->m_CashHistory);
    FillDailyGraph(*m_AssetGraph, m_AssetLabel, stats->m_AssetHistory);
}

void CResortFinancesDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    // Tested after the base update, so a dialog already marked for deletion does no more work.
    if (!layer || layer->IsLevelEnded() || IsPendingDelete())
        return;
    if (layer->GetStats() && layer->GetStats()->m_NewDay)
        FillCharts();
}

void CResortFinancesDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(layer->GetEntrance());
}

void CResortFinancesDialog::Close()
{
    if (CResortModel* layer = DialogLogicLayer()) {
        CCorvaneElement* entrance = layer->GetEntrance();
        // The entrance may be gone by now, in which case id 0 is passed.
        ReleaseDialogElement(entrance, entrance ? entrance->GetElementId() : 0);
        layer->ClearSelection();
        layer->SetMode(MODE_DEFAULT);
    }
    CUITabDialog::Close();
}

std::string CResortFinancesDialog::GetCashLabel() const { return m_CashLabel ? m_CashLabel->m_Text : std::string(); }

std::string CResortFinancesDialog::GetAssetLabel() const { return m_AssetLabel ? m_AssetLabel->m_Text : std::string(); }
