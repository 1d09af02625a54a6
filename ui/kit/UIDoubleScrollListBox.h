// A scroll list box with a second, horizontal bar for rows wider than the box.
#pragma once

#include "ui/kit/UIScrollListBox.h"

// Declares a list box that adds a horizontal bar to its base class, and postpones measuring its
// rows to Update.
class CUIHorizScrollBar;

class CUIDoubleScrollListBox : public CUIScrollListBox
{
public:
    CUIDoubleScrollListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t rowSpacing, CSpriteSet* pack, int32_t vertX,
                           int32_t vertY, int32_t horizX, int32_t horizY);
    ~CUIDoubleScrollListBox() override;

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void Update(float milliseconds) override;
    void DrawRows(const TSurfaceView& view, int32_t ox, int32_t oy) override;

    CUIHorizScrollBar* GetHorizBar() const { return m_HorizBar; }
    int32_t GetOverhang() const { return m_Overhang; }

    // Owned: created in the constructor and deleted in the destructor.
    CUIHorizScrollBar* m_HorizBar = nullptr;
    // Pixels by which the widest row exceeds the box, 0 when it fits; as fresh as the last
    // measuring Update.
    int32_t m_Overhang = 0;
    // Raised by ItemsChanged and cleared by Update once the rows are measured.
    uint8_t m_Remeasure = 0;

protected:
    void ItemsChanged() override;
};
