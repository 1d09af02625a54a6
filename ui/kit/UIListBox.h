// A list of single-line text rows with an optional animated selection highlight (saved games, levels, guests,
// staff, structures).
#pragma once

#include "ui/kit/UIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpriteAnim;
class CTrueTypeFont;

// The selected index while nothing is selected.
constexpr int32_t LIST_NO_SELECTION = -2;

class CUIListBox : public CUIElement
{
public:
    // Constructed active and not enabled; the rectangle is cut at the bottom to hold whole rows.
    CUIListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left, int32_t top, int32_t right,
               int32_t bottom, int32_t rowSpacing, int32_t textX, int32_t textY);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override;
    // Appends the text followed by a line feed (which is not drawn).
    virtual void AddString(const char* text);
    // "0", "NEG" for any negative value, else the digits; "$" in front for money.
    virtual void AddNumber(int32_t value, bool money);
    // Appends to the last item, then splits it into rows (by width with word wrap, else at line feeds).
    virtual void AppendText(const char* text);
    virtual void DrawRows(const TSurfaceView& view, int32_t ox, int32_t oy);
    virtual void Clear();

    int32_t GetSelection() const { return m_Selected; }
    // The selected item's text with its line feed; empty when nothing valid is selected.
    std::string GetSelectedText() const;
    void SetSelection(int32_t n, bool show);
    void RemoveItem(int32_t n);
    int32_t GetCount() const { return static_cast<int32_t>(m_Items.size()); }
    const std::string& GetItem(int32_t i) const;
    int32_t GetVisibleRows() const { return (m_Bottom - m_Top + 1) / m_RowHeight; }

    CSpriteAnim* m_Selection = nullptr;
    CTrueTypeFont* m_Font = nullptr;
    CSpriteAnim* m_Background = nullptr;
    int32_t m_RowHeight = 1;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int32_t m_TextX = 0, m_TextY = 0;
    std::vector<std::string> m_Items;
    float m_ScrollPosition = 0.0f;
    int32_t m_Selected = LIST_NO_SELECTION;
    uint8_t m_ShowSelection = 0;
    uint8_t m_WordWrap = 1;
    int32_t m_FirstItem = 0;

protected:
    bool SelectedInList() const { return m_Selected >= 0 && m_Selected < GetCount(); }
    void PlaceSelection();
    // The highlight draws only inside the list rectangle moved by the offset.
    void DrawSelection(const TSurfaceView& view, int32_t ox, int32_t oy);
    void DrawRowsAt(const TSurfaceView& view, int32_t x, int32_t y, int32_t ox, int32_t oy);
};
