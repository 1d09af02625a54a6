// A list box with a vertical scroll bar that scrolls by whole rows.
#pragma once

#include "ui/kit/UIListBox.h"

class CSpriteSet;
class CUIVertScrollBar;

class CUIScrollListBox : public CUIListBox
{
public:
    // The bar at (barX, barY) is built from the pack's scroll sprites; text offsets are 0.
    CUIScrollListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t rowSpacing, CSpriteSet* pack, int32_t barX, int32_t barY);
    ~CUIScrollListBox() override;

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void Update(float milliseconds) override;
    void AddString(const char* text) override;
    void AppendText(const char* text) override;
    void Clear() override;

    int32_t GetScrollRange() const { return m_ScrollRange; }
    CUIVertScrollBar* GetVertBar() const { return m_VertBar; }

    CUIVertScrollBar* m_VertBar = nullptr;
    int32_t m_ScrollRange = 0;

protected:
    virtual void ItemsChanged();
    // The first shown item follows the vertical bar.
    void FollowBar(bool down);
};
