// The scroll list box.
#include "ui/kit/UIScrollListBox.h"

#include "ui/kit/UIVertScrollBar.h"

// Ties a list box to a vertical bar that it owns. Adding, appending or clearing text recomputes
// the scroll range and the bar's step, and after pointer input FollowBar turns the bar's position
// back into the first shown item.
CUIScrollListBox::CUIScrollListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t rowSpacing, CSpriteSet* pack, int32_t barX,
                                   int32_t barY)
    : CUIListBox(id, font, selection, left, top, right, bottom, rowSpacing, 0, 0)
{
    m_VertBar = new CUIVertScrollBar(barX, barY, pack, 0.0f);
}

CUIScrollListBox::~CUIScrollListBox() { delete m_VertBar; }

void CUIScrollListBox::ItemsChanged()
{
    // Ten items with four visible rows give a range of 6 and a step of 1 / 6. The base must have
    // changed its items before this runs, or the count is stale.
    m_ScrollRange = GetCount() - GetVisibleRows();
    m_VertBar->SetRange(static_cast<float>(m_ScrollRange));
}

void CUIScrollListBox::AddString(const char* text)
{
    CUIListBox::AddString(text);
    ItemsChanged();
}

void CUIScrollListBox::AppendText(const char* text)
{
    CUIListBox::AppendText(text);
    ItemsChanged();
}

void CUIScrollListBox::Clear()
{
    CUIListBox::Clear();
    m_FirstItem = 0;
    m_VertBar->SetPosition(0.0f);
    ItemsChanged();
}

void CUIScrollListBox::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    CUIListBox::Draw(view, ox, oy);
    m_VertBar->Draw(view, ox, oy);
}

void CUIScrollListBox::FollowBar(bool down)
{
    const float first = m_VertBar->GetPosition() * static_cast<float>(m_ScrollRange);
    // Position 0.5 with a range of 6 shows from item 3. A list shorter than its box has a negative
    // range, which must not become a negative index.
    m_FirstItem = first > 0.0f ? static_cast<int32_t>(first) : 0;
    if (down && m_ShowSelection)
        SetSelection(m_Selected, false);
}

void CUIScrollListBox::OnMouse(int32_t x, int32_t y, bool down)
{
    if (m_State == StateHidden)
        return;
    CUIListBox::OnMouse(x, y, down);
    m_VertBar->OnMouse(x, y, down);
    FollowBar(down);
}

void CUIScrollListBox::Update(float milliseconds)
{
    CUIListBox::Update(milliseconds);
    m_VertBar->Update(milliseconds);
}
