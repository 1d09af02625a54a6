// A vertical slider knob: a button that, while dragged, follows the pointer up and down within 50 pixels of its
// anchor. Its value runs from 0 at the bottom of that travel to 1 at the top.
#pragma once

#include "ui/kit/UIButtonWithText.h"

#include <cstdint>

constexpr int32_t ANCHOR_TRAVEL = 50;

// The value of a knob standing offset pixels below its anchor (negative: above).
float AnchorValueForOffset(int32_t offset);

class CUIAnchorButton : public CUIButtonWithText
{
public:
    CUIAnchorButton(int32_t id, CSpriteAnim* sprite, int32_t anchorX, int32_t anchorY, int32_t offset,
                    const char* helpText);

    void OnMouse(int32_t px, int32_t py, bool down) override;
    // Stands the knob offset pixels below its anchor (not limited: a relief beyond 0..500 puts it past its travel).
    void PlaceAtOffset(int32_t offset);

    int32_t m_AnchorX = 0;
    int32_t m_AnchorY = 0;
    bool m_Dragging = false;
    float m_Value = 0.0f;
};
