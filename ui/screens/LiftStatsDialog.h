// The info dialog of one lift: an overview with its preview, status ticker, open/closed choice and buttons; its
// money, traffic and condition; and everyone heading for it.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CLift;
class CSpritePreview;
class CUIDoubleScrollListBox;
class CUILabel;
class CUITicker;
class CUIVisualListBox;
class ScaledStatsBar;

constexpr const char* LIFT_DIALOG_PACK = "data/ui/one_lift_window/one_lift_window.bin";
constexpr int32_t LIFT_STAT_ROWS = 9;

enum : int32_t {
    LIFT_DIALOG_SELL_ID = 3,
    LIFT_DIALOG_FOCUS_ID = 4,
    LIFT_DIALOG_OPEN_ID = 5,
    LIFT_DIALOG_CLOSE_ID = 6,
    LIFT_DIALOG_RENAME_ID = 7,
    LIFT_DIALOG_FOLLOW_ID = 8,
};

// The statistics' seats figure: chairs x seats, quartered (remainder dropped) and doubled, in unsigned arithmetic.
uint32_t LiftDialogCapacity(uint32_t chairs, uint32_t seatsPerChair);

class CLiftStatsDialog : public CUITabDialog
{
public:
    explicit CLiftStatsDialog(int32_t liftId);
    ~CLiftStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    int32_t GetLiftId() const { return m_LiftId; }
    // The statistics' value texts, in row order, and the condition shown.
    std::string GetStatValue(int32_t row) const;
    std::string GetStatCaption(int32_t row) const;
    float GetCondition() const;
    const std::string& GetTickerText() const;
    // The guests tab's rows.
    std::vector<std::string> GetGuestRows() const;

private:
    struct TEntry
    {
        CCorvaneElement* element = nullptr;
        std::string status;
    };

    CLift* FindLift() const;
    void UpdateStatistics(CLift& lift);
    void UpdateGuests(CLift& lift);
    void UpdateOverview(CLift& lift);

    int32_t m_LiftId = 0;
    CSpriteAnim* m_Background = nullptr;
    std::array<CUILabel*, LIFT_STAT_ROWS> m_Captions{};
    std::array<CUILabel*, LIFT_STAT_ROWS> m_Values{};
    ScaledStatsBar* m_Condition = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
    CUIDoubleScrollListBox* m_Guests = nullptr;
    std::vector<TEntry> m_Entries;
};
