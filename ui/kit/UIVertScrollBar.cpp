// The vertical scroll bar.
#include "ui/kit/UIVertScrollBar.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"

// Stacks an up arrow, a track and a down arrow by their sprite heights, and slides the nub along
// the track by m_Position. Draw tests m_TrackButton because the constructor may return before
// building anything.
CUIVertScrollBar::CUIVertScrollBar(int32_t x, int32_t y, CSpriteSet* pack, float range) : CUIScrollBar(x, y)
{
    if (!pack)
        return;
    m_Track = pack->CreateSprite("vert_scrollbar");
    if (!m_Track)
        return;
    CSpriteAnim* start = pack->CreateSprite("scrollup");
    m_TrackLength = m_Track->GetHeight();
    // A missing arrow counts as height 0, so the track then starts at y itself.
    m_StartSize = start ? start->GetHeight() : 0;
    // Both arrows carry id 3: the bar tells them apart by pointer, never by id.
    m_StartButton = new CUIButton(3, start, x, y, 'L');
    m_TrackButton = new CUIButton(2, m_Track, x, y + m_StartSize, 'B');
    m_EndButton = new CUIButton(3, pack->CreateSprite("scrolldown"), x, y + m_StartSize + m_TrackLength, 'R');
    m_Nub = pack->CreateSprite("vert_scrollnub");
    if (m_Nub) {
        m_Nub->m_X = static_cast<float>(x);
        m_Nub->m_Y = static_cast<float>(y + m_StartSize);
    }
    SetInitialStep(range);
}

void CUIVertScrollBar::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (!m_TrackButton || m_State == StateHidden)
        return;
    DrawButtons(view, ox, oy);
    if (m_Nub) {
        // With a track of 100 and a nub of 20, travel is 81, so position 0.5 moves the nub down 40
        // pixels.
        const int32_t travel = m_TrackLength - m_Nub->GetHeight() + 1;
        m_Nub->Draw(view, ox, oy + static_cast<int32_t>(static_cast<float>(travel) * m_Position), false);
    }
}

void CUIVertScrollBar::Drag(int32_t x, int32_t y)
{
    if (y < m_Y + m_StartSize + m_TrackLength)
        DragTo(static_cast<float>(y) - m_Track->m_Y);
}
