// "Attractions": the resort's runs, buildings, lifts and jumps, one tab each, with the state of each. Choosing a
// line opens that attraction's own dialog.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <string>
#include <vector>

class CBaseStructureStats;
class CResortModel;
class CUIDoubleScrollListBox;

constexpr const char* STRUCTURE_LIST_PACK = "data/ui/structure_list_menu/structure_list_toolbar.bin";
constexpr int32_t STRUCTURE_LIST_TABS = 4;

enum : int32_t { ATTRACTIONS_RUNS = 0, ATTRACTIONS_BUILDINGS = 1, ATTRACTIONS_LIFTS = 2, ATTRACTIONS_JUMPS = 3 };

// The state an attraction of the tab shows: runs and jumps are never without power.
const char* AttractionStateText(int32_t tab, const CBaseStructureStats& stats);

class CStructureList : public CUITabDialog
{
public:
    CStructureList();
    ~CStructureList() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;

    // The rows of a tab as last filled.
    std::vector<std::string> GetRows(int32_t tab) const;
    // The lists fill on every tenth update, counted over every list the run opens.
    static void ResetUpdateCounter() { s_UpdateCounter = 0; }

private:
    struct TEntry
    {
        CCorvaneElement* element = nullptr;
        std::string state;
    };

    void Fill(CResortModel& layer, int32_t tab);

    std::array<CUIDoubleScrollListBox*, STRUCTURE_LIST_TABS> m_Lists{};
    std::vector<TEntry> m_Entries;
    static int32_t s_UpdateCounter;
};
