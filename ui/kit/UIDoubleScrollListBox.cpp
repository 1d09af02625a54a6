// The double scroll list box.
#include "ui/kit/UIDoubleScrollListBox.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIVertScrollBar.h"

#include <algorithm>

// Adds sideways scrolling to a scroll list box. A change of items only raises m_Remeasure; the
// next Update measures the widest row and stores its excess over the box in m_Overhang. DrawRows
// then shifts the text left by the horizontal bar's position times that overhang.
CUIDoubleScrollListBox::CUIDoubleScrollListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left,
                                               int32_t top, int32_t right, int32_t bottom, int32_t rowSpacing,
                                               CSpriteSet* pack, int32_t vertX, int32_t vertY, int32_t horizX,
                                               int32_t horizY)
    : CUIScrollListBox(id, font, selection, left, top, right, bottom, rowSpacing, pack, vertX, vertY)
{
    m_HorizBar = new CUIHorizScrollBar(horizX, horizY, pack, 0.0f);
}

CUIDoubleScrollListBox::~CUIDoubleScrollListBox() { delete m_HorizBar; }

void CUIDoubleScrollListBox::ItemsChanged()
{
    CUIScrollListBox::ItemsChanged();
    m_Remeasure = 1;
}

void CUIDoubleScrollListBox::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    if (m_Background)
        m_Background->Draw(view, ox, oy, false);
    if (m_Selection && m_ShowSelection)
        DrawSelection(view, ox, oy);
    DrawRows(view, ox, oy);
    m_VertBar->Draw(view, ox, oy);
    m_HorizBar->Draw(view, ox, oy);
}

void CUIDoubleScrollListBox::DrawRows(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    // A position of 0.5 with an overhang of 50 moves the text 25 pixels left. The plain offsets
    // are passed along too, so the clip rectangle stays put while the text moves.
    const float shift = m_HorizBar->GetPosition() * static_cast<float>(m_Overhang);
    DrawRowsAt(view, static_cast<int32_t>(static_cast<float>(m_Left + ox) - shift), m_Top + oy, ox, oy);
}

void CUIDoubleScrollListBox::OnMouse(int32_t x, int32_t y, bool down)
{
    if (m_State == StateHidden)
        return;
    CUIScrollListBox::OnMouse(x, y, down);
    m_HorizBar->OnMouse(x, y, down);
}

void CUIDoubleScrollListBox::Update(float milliseconds)
{
    CUIScrollListBox::Update(milliseconds);
    // The flag lets several item changes between two updates cost one measuring pass.
    if (!m_Remeasure)
        return;
    int32_t widest = 0;
    if (m_Font)
        for (const std::string& item : m_Items)
            widest = std::max(widest, m_Font->GetTextWidth(item.c_str(), -1, true));
    // Both edges count as part of the box: left 10 and right 109 hold 100 pixels, so a widest row
    // of 150 gives 150 + 10 - 109 - 1 = 50. Rows that fit give 0.
    m_Overhang = std::max(0, widest + m_Left - m_Right - 1);
    m_HorizBar->SetRange(static_cast<float>(m_Overhang));
    m_Remeasure = 0;
}
