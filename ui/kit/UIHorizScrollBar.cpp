// The horizontal scroll bar.
#include "ui/kit/UIHorizScrollBar.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"

// Lays out a left arrow, a track and a right arrow in a row and moves the nub along the track.
// Construction stops early without a pack or track sprite, and Draw tests m_TrackButton to skip
// such a bar.
CUIHorizScrollBar::CUIHorizScrollBar(int32_t x, int32_t y, CSpriteSet* pack, float range) : CUIScrollBar(x, y)
{
    if (!pack)
        return;
    m_Track = pack->CreateSprite("horiz_scrollbar");
    if (!m_Track)
        return;
    CSpriteAnim* start = pack->CreateSprite("scrollleft");
    m_TrackLength = m_Track->GetWidth();
    m_StartSize = start ? start->GetWidth() : 0;
    m_StartButton = new CUIButton(1, start, x, y);
    // With x 100, an arrow 16 wide and a track of 200, the track starts at 116 and the right arrow
    // at 316.
    m_TrackButton = new CUIButton(2, m_Track, x + m_StartSize, y);
    m_EndButton = new CUIButton(3, pack->CreateSprite("scrollright"), x + m_StartSize + m_TrackLength, y);
    m_Nub = pack->CreateSprite("horiz_scrollnub");
    if (m_Nub) {
        m_Nub->m_X = static_cast<float>(x + m_StartSize);
        m_Nub->m_Y = static_cast<float>(y);
    }
    SetInitialStep(range);
}

void CUIHorizScrollBar::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (!m_TrackButton || m_State == StateHidden)
        return;
    DrawButtons(view, ox, oy);
    if (m_Nub) {
        // A track of 200 and a nub of 20 give 181, so position 0.5 shifts the nub 90 pixels. Its
        // m_X already holds the track's start.
        const int32_t travel = m_TrackLength - m_Nub->GetWidth() + 1;
        m_Nub->Draw(view, ox + static_cast<int32_t>(static_cast<float>(travel) * m_Position), oy, false);
    }
}

void CUIHorizScrollBar::Drag(int32_t x, int32_t y)
{
    if (x < m_X + m_StartSize + m_TrackLength)
        DragTo(static_cast<float>(x) - m_Track->m_X);
}
