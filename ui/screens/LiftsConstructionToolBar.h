// The catalogue dialog of lifts, run markers and jumps: one catalogue as a carousel of three previews under a scroll
// bar, the current type's name and description or the buildings it still needs, its price and "Build This Lift".
// Building puts the new facility in the player's hand and on the placement panel; the facility places itself.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResortModel;
class CSpriteAnim;
class CSpriteCachedMesh;
class CSpritePreview;
class CUIButtonWithText;
class CUIHorizScrollBar;
class CUIListBox;
class CUITextField;
class CUIVisualListBox;

constexpr const char* LIFTS_TOOLBAR_PACK = "data/ui/lifts_toolbar/lifts_toolbar.bin";
constexpr int32_t CATALOGUE_LIFTS = 0;
constexpr int32_t CATALOGUE_RUN_MARKERS = 1;
constexpr int32_t CATALOGUE_JUMPS = 2;
// Widget ids.
constexpr int32_t LIFTS_BUILD_ID = 1;
constexpr int32_t LIFTS_LEFT_ID = 8;
constexpr int32_t LIFTS_CENTRE_ID = 9;
constexpr int32_t LIFTS_RIGHT_ID = 10;

// One type of a catalogue as the tool bar shows it.
struct TCatalogueEntry
{
    const void* definition = nullptr;
    std::string name;
    std::string description;
    std::vector<std::string> required;
    // The cost the cash is checked against: a lift's basic cost, a marker's or jump's cost.
    double cost = 0.0;
    std::string priceText;
    CSpriteCachedMesh* mesh = nullptr;
    CSpriteCachedMesh* overlay = nullptr;
};

// The catalogue's title and its types in list order.
const char* CatalogueTitle(int32_t catalogue);
std::vector<TCatalogueEntry> CatalogueEntries(int32_t catalogue);
// "$%d-%d": the lift from one pole to its maximum number of poles.
std::string LiftPriceText(double basicCost, double costPerPole, int32_t maxPoles);

class CLiftsConstructionToolBar : public CUIDialog
{
public:
    explicit CLiftsConstructionToolBar(int32_t catalogue);
    ~CLiftsConstructionToolBar() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void ShowDefinition(const TCatalogueEntry* entry);

    int32_t GetCatalogue() const { return m_Catalogue; }
    const TCatalogueEntry* CurrentEntry() const;
    int32_t GetCurrentIndex() const;
    std::vector<std::string> InfoLines() const;

    // Jumps, half-pipes and race courses are made by the facility library that owns them; until one registers, a
    // jump catalogue can be browsed but builds nothing.
    using TJumpMaker = CCorvaneElement* (*)(CResortModel* layer, int32_t kind);
    static TJumpMaker s_MakeJump;

    CUIVisualListBox* m_LeftList = nullptr;
    CUIVisualListBox* m_CentreList = nullptr;
    CUIVisualListBox* m_RightList = nullptr;
    CUIHorizScrollBar* m_Scroll = nullptr;
    CUIListBox* m_Info = nullptr;
    CUITextField* m_Price = nullptr;
    CUIButtonWithText* m_Build = nullptr;

private:
    void Select(int32_t g);
    void Build();
    CCorvaneElement* MakeFacility(const TCatalogueEntry& entry);

    int32_t m_Catalogue = CATALOGUE_LIFTS;
    std::vector<TCatalogueEntry> m_Entries;
    CSpriteAnim* m_Background = nullptr;
    CSpriteAnim* m_QuestionMarks[3] = {};
    std::vector<std::unique_ptr<CSpritePreview>> m_Previews;
};
