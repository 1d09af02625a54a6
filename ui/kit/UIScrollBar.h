// The scroll bar base: a start arrow, a track and an end arrow made from named sprites of an art pack, and a nub
// that shows the position (0 to 1).
#pragma once

#include "ui/kit/UIElement.h"

class CSpriteAnim;
class CSpriteSet;
class CUIButton;

class CUIScrollBar : public CUIElement
{
public:
    CUIScrollBar(int32_t x, int32_t y);
    ~CUIScrollBar() override;

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override = 0;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override;
    // The pointer dragging the track button.
    virtual void Drag(int32_t x, int32_t y) = 0;

    float GetPosition() const { return m_Position; }
    void SetPosition(float position) { m_Position = position; }
    // One arrow click moves the position by 1 / r (1 / track length for r <= 0).
    void SetRange(float r);
    float GetStep() const { return m_Step; }
    bool IsBuilt() const { return m_TrackButton != nullptr; }

    int32_t m_X = 0;
    int32_t m_Y = 0;
    CSpriteAnim* m_Nub = nullptr;
    CSpriteAnim* m_Track = nullptr;
    CUIButton* m_EndButton = nullptr;
    CUIButton* m_StartButton = nullptr;
    CUIButton* m_TrackButton = nullptr;
    int32_t m_TrackLength = 0;
    int32_t m_StartSize = 0;
    float m_Position = 0.0f;
    float m_Step = 1.0f;

protected:
    // The step a new bar starts with for a range r.
    void SetInitialStep(float r);
    // The position a drag to a point at distance d from the track's start gives, kept within 0..1.
    void DragTo(float d);
    void DrawButtons(const TSurfaceView& view, int32_t ox, int32_t oy);
};
