// The horizontal scroll bar: left arrow, track and right arrow side by side.
#pragma once

#include "ui/kit/UIScrollBar.h"

class CUIHorizScrollBar : public CUIScrollBar
{
public:
    // Built from the pack's sprites; nothing is built without a pack or without its track sprite.
    CUIHorizScrollBar(int32_t x, int32_t y, CSpriteSet* pack, float range);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void Drag(int32_t x, int32_t y) override;
};
