// The slider knob.
#include "ui/screens/UIAnchorButton.h"

#include "ui/screens/ElementDialogParts.h"

#include <algorithm>

// Maps the knob's offset to its value and keeps both in step as the knob is placed or dragged.
// Offset -50 gives 1, 0 gives 0.5 and 50 gives 0; the 100 is twice ANCHOR_TRAVEL and must change
// with it.
float AnchorValueForOffset(int32_t offset) { return static_cast<float>(100 - (offset + ANCHOR_TRAVEL)) * 0.01f; }

CUIAnchorButton::CUIAnchorButton(int32_t id, CSpriteAnim* sprite, int32_t anchorX, int32_t anchorY, int32_t offset,
                                 const char* helpText)
    : CUIButtonWithText(id, sprite, anchorX, anchorY + offset, DIALOG_NO_HOT_KEY, 0, 0, 0, helpText),
      m_AnchorX(anchorX), m_AnchorY(anchorY), m_Value(AnchorValueForOffset(offset))
{}

void CUIAnchorButton::PlaceAtOffset(int32_t offset)
{
    SetPosition(m_AnchorX, m_AnchorY + offset);
    m_Value = AnchorValueForOffset(offset);
}

void CUIAnchorButton::OnMouse(int32_t px, int32_t py, bool down)
{
    CUIButtonWithText::OnMouse(px, py, down);
    if (m_Dragging) {
        // Only y follows the pointer. With the anchor at 200, a pointer at 300 is held at 250,
        // giving value 0.
        const int32_t y = std::clamp(py, m_AnchorY - ANCHOR_TRAVEL, m_AnchorY + ANCHOR_TRAVEL);
        SetPosition(m_X, y);
        m_Value = AnchorValueForOffset(y - m_AnchorY);
    }
    // Cleared last, so the release event still moves the knob.
    if (!down)
        m_Dragging = false;
}
