// The resort's money: income and expenses by category for the last weeks and the current one, and graphs of cash
// and asset value over the last days.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <string>

class CResortStats;
class CUILabel;
class PointGraph;
class StringChart;

constexpr const char* RESORT_FINANCES_PACK = "data/ui/resort_expenses_toolbar/resort_expenses_toolbar.bin";
// Table rows (the last stays empty) and columns at most (five recorded weeks and the current one).
constexpr int32_t FINANCE_CHART_ROWS = 10;
constexpr int32_t FINANCE_CHART_COLUMNS = 6;
constexpr int32_t FINANCE_CHART_WEEKS = 5;

// "Week XX": the two decimal digits of the week's number.
std::string FinanceWeekTitle(int32_t week);

class CResortFinancesDialog : public CUITabDialog
{
public:
    CResortFinancesDialog();
    ~CResortFinancesDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    // The table and both graphs from the resort's histories.
    void FillCharts();

    StringChart* GetChart() const { return m_Chart; }
    PointGraph* GetCashGraph() const { return m_CashGraph; }
    PointGraph* GetAssetGraph() const { return m_AssetGraph; }
    std::string GetCashLabel() const;
    std::string GetAssetLabel() const;

private:
    CSpriteAnim* m_Background = nullptr;
    StringChart* m_Chart = nullptr;
    PointGraph* m_CashGraph = nullptr;
    PointGraph* m_AssetGraph = nullptr;
    CUILabel* m_CashLabel = nullptr;
    CUILabel* m_AssetLabel = nullptr;
};

// A daily history into a graph with its maximum label: nothing with fewer than two days.
template <typename THistory>
void FillDailyGraph(PointGraph& graph, CUILabel* label, const THistory& history);
