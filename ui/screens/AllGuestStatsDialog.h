// All the resort's guests: the averages of their needs as bars, their thoughts or activities grouped by text with
// a count, and one line per guest; choosing a group lists its guests, choosing a guest opens its own dialog.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CResortStats;
class CSkier;
class CUIButtonGroup;
class CUIDoubleScrollListBox;
class ScaledStatsBar;

constexpr const char* ALL_GUESTS_DIALOG_PACK = "data/ui/guests_toolbar/guests_toolbar.bin";
constexpr int32_t GUEST_AVERAGE_BARS = 8;

enum : int32_t {
    GUESTS_SHOW_ACTIONS_ID = 76,
    GUESTS_SHOW_THOUGHTS_ID = 77,
};

struct TGuestStatusEntry
{
    CSkier* guest = nullptr;
    std::string status;
};
struct TGuestStatusGroup
{
    int32_t count = 0;
    std::string status;
};

// Entries by status (byte order, a shorter text first) then name; runs of equal status become groups, the
// largest first, equal counts by text.
std::vector<TGuestStatusGroup> GroupGuestStatuses(std::vector<TGuestStatusEntry>& entries);
// The averages tab's bars from the resort's guest averages, each 0..1.
std::array<float, GUEST_AVERAGE_BARS> GuestAverageBars(const CResortStats& stats);

class CAllGuestStatsDialog : public CUITabDialog
{
public:
    CAllGuestStatsDialog();
    ~CAllGuestStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;

    std::vector<std::string> GetRows(int32_t tab) const;
    float GetBar(int32_t i) const;
    const std::string& GetGroupFilter() const { return m_Filter; }
    CUIButtonGroup* GetViewChoice(int32_t tab) const;
    static void ResetUpdateCounter() { s_UpdateCounter = 0; }

private:
    void FillGrouped();
    void FillIndividual();

    std::array<ScaledStatsBar*, GUEST_AVERAGE_BARS> m_Bars{};
    CUIDoubleScrollListBox* m_Grouped = nullptr;
    CUIDoubleScrollListBox* m_Individual = nullptr;
    CUIButtonGroup* m_GroupedChoice = nullptr;
    CUIButtonGroup* m_IndividualChoice = nullptr;
    std::vector<TGuestStatusEntry> m_Entries;
    std::vector<TGuestStatusGroup> m_Groups;
    std::string m_Filter;
    int32_t m_LastChoice = GUESTS_SHOW_THOUGHTS_ID;
    static int32_t s_UpdateCounter;
};
