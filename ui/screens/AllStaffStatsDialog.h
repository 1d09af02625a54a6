// The resort's hired staff by trade, one tab per trade, with what each member is doing; a trade with nobody tells
// the player which building hires it. Choosing a member opens its own dialog.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CStaffMember;
class CUIDoubleScrollListBox;

constexpr const char* ALL_STAFF_DIALOG_PACK = "data/ui/staff_window/staff_window.bin";
constexpr int32_t STAFF_TRADES = 4;

enum : int32_t {
    STAFF_TAB_PATROL = 0,
    STAFF_TAB_MECHANICS = 1,
    STAFF_TAB_INSTRUCTORS = 2,
    STAFF_TAB_SANITATION = 3,
};

// The trade tab a staff type is listed under, or -1 for a type no tab lists.
int32_t StaffTradeOf(int32_t staffType);
// The two rows a trade's tab shows while nobody of it is hired.
std::array<const char*, 2> StaffTradeHint(int32_t trade);

struct TStaffStatusEntry
{
    CStaffMember* member = nullptr;
    std::string status;
};

class CAllStaffStatsDialog : public CUITabDialog
{
public:
    CAllStaffStatsDialog();
    ~CAllStaffStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;

    std::vector<std::string> GetRows(int32_t tab) const;
    CUIDoubleScrollListBox* GetList(int32_t tab) const;
    static void ResetUpdateCounter() { s_UpdateCounter = 0; }

private:
    void Fill(int32_t tab);

    std::array<CUIDoubleScrollListBox*, STAFF_TRADES> m_Lists{};
    std::vector<TStaffStatusEntry> m_Entries;
    static int32_t s_UpdateCounter;
};
