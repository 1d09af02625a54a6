// The info dialog of one building: an overview with its preview, state, buttons, price steps and upgrade; its
// money, guests and condition; everyone heading for it; for buildings that employ staff their members and a hire
// button; for the radio station the music tracks.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CCorvaneElement;
class CSpritePreview;
class CStructure;
class CUIButtonWithText;
class CUIDoubleScrollListBox;
class CUILabel;
class CUIScrollListBox;
class CUITextField;
class CUITicker;
class CUIVisualListBox;
class ScaledStatsBar;

constexpr const char* STRUCTURE_DIALOG_PACK = "data/ui/one_structure_window/one_structure_window.bin";
constexpr int32_t STRUCTURE_STAT_ROWS = 8;

enum : int32_t {
    STRUCTURE_DIALOG_SELL_ID = 1,
    STRUCTURE_DIALOG_FOCUS_ID = 2,
    STRUCTURE_DIALOG_OPEN_ID = 3,
    STRUCTURE_DIALOG_CLOSE_ID = 4,
    STRUCTURE_DIALOG_RENAME_ID = 5,
    STRUCTURE_DIALOG_HIRE_ID = 6,
    STRUCTURE_DIALOG_FOLLOW_ID = 7,
    STRUCTURE_DIALOG_PRICE_UP_ID = 9,
    STRUCTURE_DIALOG_PRICE_DOWN_ID = 10,
    STRUCTURE_DIALOG_UPGRADE_ID = 11,
    STRUCTURE_DIALOG_STOP_ID = 12,
    STRUCTURE_DIALOG_PLAY_ID = 13,
    STRUCTURE_DIALOG_PREVIEW_ID = 14,
};

enum : int32_t {
    STRUCTURE_TAB_OVERVIEW = 0,
    STRUCTURE_TAB_STATISTICS = 1,
    STRUCTURE_TAB_GUESTS = 2,
    STRUCTURE_TAB_STAFF = 3,
    STRUCTURE_TAB_MUSIC = 4,
};

// One price step of a price range: a twentieth of it, whole, at least 1.
int32_t StructurePriceStep(float minimum, float maximum);
// Whether a building that employs staffCount members and has hired hired may hire one more, with this many staff
// houses standing in the resort.
bool StructureMayHire(int32_t staffCount, int32_t hired, int32_t staffHouses);

class CStructureMenu : public CUITabDialog
{
public:
    explicit CStructureMenu(int32_t buildingId);
    ~CStructureMenu() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    // One price step up (+1) or down (-1), kept within the building's range; shown in the price field.
    void ChangePrice(CStructure& building, int32_t direction);
    // Buys the building's upgrade when the resort can pay for it; false when there is none or too little cash.
    bool UpgradeBuilding();

    int32_t GetBuildingId() const { return m_BuildingId; }
    bool ChargesPrice() const { return m_PriceField != nullptr; }
    std::string GetPriceText() const;
    std::string GetStatValue(int32_t row) const;
    std::string GetStatCaption(int32_t row) const;
    float GetCondition() const;
    const std::string& GetTickerText() const;
    std::string GetUpgradeText() const;
    // The rows of the guests, staff or music list.
    std::vector<std::string> GetListRows(int32_t tab) const;

private:
    struct TEntry
    {
        CCorvaneElement* element = nullptr;
        std::string status;
    };

    CStructure* FindBuilding() const;
    void SetPreview(CStructure& building);
    void SetUpgradeText(CStructure& building);
    void UpdateStatistics(CStructure& building);
    void UpdateOverview(CStructure& building);
    void UpdateGuests(CStructure& building);
    void UpdateStaff(CStructure& building);
    void UpdateMusic();
    bool OpenSelected(CUIDoubleScrollListBox* list);
    void ShowEntries(CUIDoubleScrollListBox* list);

    int32_t m_BuildingId = 0;
    CSpriteAnim* m_Background = nullptr;
    std::array<CUILabel*, STRUCTURE_STAT_ROWS> m_Captions{};
    std::array<CUILabel*, STRUCTURE_STAT_ROWS> m_Values{};
    ScaledStatsBar* m_Condition = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
    CUITextField* m_PriceField = nullptr;
    CUIButtonWithText* m_Upgrade = nullptr;
    CUIDoubleScrollListBox* m_Guests = nullptr;
    CUIDoubleScrollListBox* m_Staff = nullptr;
    CUIScrollListBox* m_Music = nullptr;
    std::vector<TEntry> m_Entries;
};
