// The buildings' construction menu: one building category as a carousel of three previews (previous, current,
// next) under a scroll bar, the current type's description or the buildings it still needs, its price, Buy and
// Rotate View. Buying puts a new structure in the player's hand and on the placement panel and closes the menu.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSpritePreview;
class CSpriteAnim;
class CUIButtonWithText;
class CUIHorizScrollBar;
class CUIScrollListBox;
class CUITextField;
class CUIVisualListBox;
struct TStructureDefinition;

constexpr const char* STRUCTURES_MENU_PACK = "data/ui/structures_toolbar/structures_toolbar.bin";
constexpr int32_t STRUCTURE_CATEGORIES = 8;
// Widget ids.
constexpr int32_t STRUCTURES_BUY_ID = 1;
constexpr int32_t STRUCTURES_ROTATE_ID = 2;
constexpr int32_t STRUCTURES_CENTRE_ID = 3;
constexpr int32_t STRUCTURES_LEFT_ID = 4;
constexpr int32_t STRUCTURES_RIGHT_ID = 5;
// The refusal shape of the mouse cursor.
constexpr int32_t CURSOR_SHAPE_REFUSED = 3;

// The title of a category and the structure types it lists, in order (empty for a category outside 0..7).
const char* StructureCategoryTitle(int32_t category);
const std::vector<int32_t>& StructureCategoryTypes(int32_t category);
// The definitions a category shows, in order: every type's list in turn, upgrades left out.
std::vector<TStructureDefinition*> StructureCategoryDefinitions(int32_t category);

class CStructuresConstructionMenu : public CUIDialog
{
public:
    CStructuresConstructionMenu();
    ~CStructuresConstructionMenu() override;

    void SetCategory(int32_t category) { m_Category = category; }
    int32_t GetCategory() const { return m_Category; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void RotatePreview();

    // The definition of the current type, or null with an empty category.
    TStructureDefinition* CurrentDefinition() const;
    int32_t GetCurrentIndex() const;
    int32_t GetPreviewTurn() const { return m_PreviewTurn; }
    // The lines of the information list, as shown.
    std::vector<std::string> InfoLines() const;

    CUIVisualListBox* m_LeftList = nullptr;
    CUIVisualListBox* m_CentreList = nullptr;
    CUIVisualListBox* m_RightList = nullptr;
    CUIHorizScrollBar* m_Scroll = nullptr;
    CUIScrollListBox* m_Info = nullptr;
    CUITextField* m_Price = nullptr;
    CUIButtonWithText* m_Buy = nullptr;
    CUIButtonWithText* m_Rotate = nullptr;

private:
    void CreateWidgets(const std::vector<TStructureDefinition*>& definitions);
    void FillLists(const std::vector<TStructureDefinition*>& definitions);
    void Select(int32_t g);
    void ShowInformation();
    void Buy();

    int32_t m_Category = 0;
    int32_t m_PreviewTurn = 0;
    CSpriteAnim* m_Background = nullptr;
    CSpriteAnim* m_QuestionMarks[3] = {};
    std::vector<std::unique_ptr<CSpritePreview>> m_Previews;
};
