// The vertical scroll bar: up arrow, track and down arrow one above the other.
#pragma once

#include "ui/kit/UIScrollBar.h"

class CUIVertScrollBar : public CUIScrollBar
{
public:
    // Built from the pack's sprites; nothing is built without a pack or without its track sprite.
    CUIVertScrollBar(int32_t x, int32_t y, CSpriteSet* pack, float range);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void Drag(int32_t x, int32_t y) override;
};
