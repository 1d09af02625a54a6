// The scroll bar base.
#include "ui/kit/UIScrollBar.h"

#include "ui/kit/UIButton.h"

#include <algorithm>
#include <cmath>

// Keeps a position from 0 to 1 that arrow clicks move by one step and a drag sets from a distance.
// OnMouse feeds the pointer to the buttons and hands a held track to the subclass's Drag; Update
// then turns activated arrows into steps and snaps the position to the step grid. Neither does
// anything until the track button exists.
CUIScrollBar::CUIScrollBar(int32_t x, int32_t y) : CUIElement(-1), m_X(x), m_Y(y) { m_Enabled = 0; }

CUIScrollBar::~CUIScrollBar()
{
    delete m_EndButton;
    delete m_StartButton;
    delete m_TrackButton;
}

void CUIScrollBar::SetRange(float r)
{
    const float divisor = r > 0.0f ? r : static_cast<float>(m_TrackLength);
    // A bar without a track sprite would step by infinity; one step then covers the whole bar.
    m_Step = divisor > 0.0f && std::isfinite(divisor) ? 1.0f / divisor : 1.0f;
}

void CUIScrollBar::SetInitialStep(float r)
{
    // Here r counts stops, not steps: r = 5 gives a step of 1 / 4, so five stops from 0 to 1.
    const float divisor = r > 1.0f ? r - 1.0f : static_cast<float>(m_TrackLength - 1);
    m_Step = divisor > 0.0f && std::isfinite(divisor) ? 1.0f / divisor : 1.0f;
}

void CUIScrollBar::DragTo(float d)
{
    if (m_TrackLength <= 0)
        return;
    m_Position = std::clamp(d / static_cast<float>(m_TrackLength), 0.0f, 1.0f);
}

void CUIScrollBar::Update(float milliseconds)
{
    if (!m_TrackButton)
        return;
    for (CUIButton* button : {m_StartButton, m_TrackButton, m_EndButton})
        if (button)
            button->Update(milliseconds);
    auto activated = [](CUIButton* b) { return b && (b->m_State == StateActive || b->m_State == StateActiveHover); };
    if (activated(m_StartButton)) {
        m_Position = std::max(0.0f, m_Position - m_Step);
        // Reset at once, so that one activation moves the bar by one step only.
        m_StartButton->m_State = StateNormal;
    }
    if (activated(m_EndButton)) {
        m_Position = std::min(1.0f, m_Position + m_Step);
        m_EndButton->m_State = StateNormal;
    }
    if (activated(m_TrackButton))
        m_TrackButton->m_State = StateNormal;
    // Rounds to the nearest step: 0.6 with a step of 0.25 gives trunc(2.9) = 2, hence 0.5.
    if (m_Step > 0.0f)
        m_Position = m_Step * std::trunc(m_Position / m_Step + 0.5f);
    // Rounding can overshoot the end: a step of 0.35 turns 1.0 into 1.05.
    m_Position = std::clamp(m_Position, 0.0f, 1.0f);
}

void CUIScrollBar::OnMouse(int32_t x, int32_t y, bool down)
{
    if (!m_TrackButton || m_State == StateHidden)
        return;
    for (CUIButton* button : {m_StartButton, m_TrackButton, m_EndButton})
        if (button)
            button->OnMouse(x, y, down);
    if (m_TrackButton->m_State == StatePressed)
        Drag(x, y);
}

void CUIScrollBar::DrawButtons(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    for (CUIButton* button : {m_StartButton, m_TrackButton, m_EndButton})
        if (button)
            button->Draw(view, ox, oy);
}
