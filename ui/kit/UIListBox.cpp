// The list box.
#include "ui/kit/UIListBox.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/TrueTypeFont.h"

#include <algorithm>

// Holds text rows, maps the pointer to a row and draws the visible rows over an optional
// background and highlight. m_ScrollPosition counts pixels and m_FirstItem counts rows; together
// they decide which item is drawn at the top. The selection is an index into m_Items, and Draw
// places the highlight sprite from it each time.
CUIListBox::CUIListBox(int32_t id, CTrueTypeFont* font, CSpriteAnim* selection, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t rowSpacing, int32_t textX, int32_t textY)
    : CUIElement(id), m_Selection(selection), m_Font(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom),
      m_TextX(textX), m_TextY(textY)
{
    m_State = StateActive;
    m_Enabled = 0;
    // A font without metrics gives rows of the spacing alone, never of zero pixels.
    m_RowHeight = std::max(1, rowSpacing + (font ? font->GetLineHeight() : 0));
    // Cuts off a partial last row: top 0, bottom 104 and rows of 20 give a height of 105, so 5 is
    // taken off and five rows remain.
    const int32_t height = m_Bottom - m_Top + 1;
    if (height > 0)
        m_Bottom -= height % m_RowHeight;
    if (m_Selection)
        m_Selection->m_Clip = TSpriteRect{m_Left, m_Top, m_Right + 1, m_Bottom + 1};
}

const std::string& CUIListBox::GetItem(int32_t i) const
{
    // A static empty string lets a bad index return a reference that outlives the call.
    static const std::string none;
    return i >= 0 && i < GetCount() ? m_Items[static_cast<size_t>(i)] : none;
}

void CUIListBox::AddString(const char* text) { m_Items.push_back(std::string(text ? text : "") + "\n"); }

void CUIListBox::AddNumber(int32_t value, bool money)
{
    std::string text = money ? "$" : "";
    text += value < 0 ? std::string("NEG") : std::to_string(value);
    AddString(text.c_str());
}

void CUIListBox::AppendText(const char* text)
{
    if (!text)
        return;
    // The text is added to the last item, so an empty list first needs one.
    if (m_Items.empty())
        m_Items.emplace_back();
    m_Items.back() += text;
    const int32_t width = m_Right - m_Left + 1;
    // Each pass cuts the last item after position b and tests the remainder as the new last item.
    // Without word wrap, "ab\ncd" gives b = 2 and the rows "ab\n" and "cd"; a text ending in a
    // line feed leaves an empty last item for the next append.
    for (;;) {
        std::string& last = m_Items.back();
        int32_t b = -1;
        if (m_WordWrap) {
            b = m_Font ? m_Font->FitLength(last.c_str(), width) : -1;
        } else {
            const size_t lf = last.find('\n');
            b = lf == std::string::npos ? -1 : static_cast<int32_t>(lf);
        }
        if (b < 0 || static_cast<size_t>(b) >= last.size())
            break;
        std::string rest = last.substr(static_cast<size_t>(b) + 1);
        // Must come before the push_back, which may move the vector's storage and invalidate the
        // reference last.
        last.resize(static_cast<size_t>(b) + 1);
        m_Items.push_back(std::move(rest));
    }
}

void CUIListBox::Clear()
{
    m_Items.clear();
    m_ScrollPosition = 0.0f;
    m_Selected = LIST_NO_SELECTION;
}

std::string CUIListBox::GetSelectedText() const { return SelectedInList() ? GetItem(m_Selected) : std::string(); }

void CUIListBox::PlaceSelection()
{
    if (!m_Selection)
        return;
    m_Selection->m_X = static_cast<float>(m_Left);
    // With top 50, item 7 selected, first item 5 and rows of 20, the highlight lands at 90.
    m_Selection->m_Y = static_cast<float>(m_Top + (m_Selected - m_FirstItem) * m_RowHeight);
}

void CUIListBox::SetSelection(int32_t n, bool show)
{
    // Only the upper end is clamped. An empty list gives -1 and a negative n passes through; both
    // hide the highlight below.
    m_Selected = std::min(n, GetCount() - 1);
    if (show)
        m_ShowSelection = 1;
    if (m_Selected < 0) {
        m_ShowSelection = 0;
        return;
    }
    PlaceSelection();
}

void CUIListBox::RemoveItem(int32_t n)
{
    if (n < 0 || n >= GetCount())
        return;
    m_Items.erase(m_Items.begin() + n);
    if (m_Items.empty()) {
        m_ShowSelection = 0;
        m_Selected = LIST_NO_SELECTION;
    } else if (m_Selected >= GetCount()) {
        // Removing the selected item leaves the index on the item that takes its place; only past
        // the new end does it step back.
        m_Selected = GetCount() - 1;
        PlaceSelection();
    }
}

void CUIListBox::DrawSelection(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    // The clip is in surface coordinates, so it is rebuilt for the offset of this draw.
    m_Selection->m_Clip = TSpriteRect{m_Left + ox, m_Top + oy, m_Right + ox + 1, m_Bottom + oy + 1};
    m_Selection->Draw(view, ox, oy, false);
}

void CUIListBox::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    if (m_Background)
        m_Background->Draw(view, ox, oy, false);
    if (m_Selection && m_ShowSelection && SelectedInList()) {
        // m_FirstItem may have changed since the selection was made, so the sprite is placed anew.
        PlaceSelection();
        DrawSelection(view, ox, oy);
    }
    DrawRows(view, ox, oy);
}

void CUIListBox::DrawRows(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    DrawRowsAt(view, m_Left + m_TextX + ox, m_Top + m_TextY + oy, ox, oy);
}

void CUIListBox::DrawRowsAt(const TSurfaceView& view, int32_t x, int32_t y, int32_t ox, int32_t oy)
{
    if (!m_Font)
        return;
    // Scrolling snaps to whole rows: position 45 with rows of 20 skips two items, and the first
    // drawn row still starts at the given y.
    const int32_t first = std::max(0, static_cast<int32_t>(m_ScrollPosition) / m_RowHeight) + m_FirstItem;
    const int32_t last = std::min(first + GetVisibleRows() - 1, GetCount() - 1);
    const TUIRect clip{m_Left + ox, m_Top + oy, m_Right + ox + 1, m_Bottom + oy + 1};
    // The loop starts no lower than 0 because a negative m_FirstItem could push first below the
    // list.
    for (int32_t i = std::max(first, 0); i <= last; ++i, y += m_RowHeight) {
        const std::string& item = m_Items[static_cast<size_t>(i)];
        if (!item.empty())
            m_Font->DrawTextLine(view, x, y, item.c_str(), clip, -1);
    }
}

void CUIListBox::OnMouse(int32_t x, int32_t y, bool down)
{
    if (m_State == StateHidden)
        return;
    const bool inside = x >= m_Left && x < m_Right && y >= m_Top && y < m_Bottom;
    if (inside && down) {
        // With top 100, pointer y 145, scroll position 20 and rows of 20, (45 + 20) / 20 gives row
        // 3.
        const int32_t row =
            static_cast<int32_t>((static_cast<float>(y - m_Top) + m_ScrollPosition) / static_cast<float>(m_RowHeight));
        if (row < GetCount()) {
            SetSelection(row + m_FirstItem, false);
            m_ShowSelection = 1;
        }
    }
    switch (m_State) {
    case StateNormal:
        if (inside)
            m_State = down ? StatePressed : StateHover;
        break;
    case StateHover:
        if (!inside)
            m_State = StateNormal;
        else if (down)
            m_State = StateActive;
        break;
    case StatePressed:
        if (!inside)
            m_State = StateNormal;
        else if (!down)
            m_State = StateActive;
        break;
    case StateActive:
        // Moving out or releasing outside keeps the list active; it takes a press outside to drop
        // it.
        if (!inside && down)
            m_State = StateNormal;
        break;
    default:
        if (down)
            m_State = StateNormal;
        break;
    }
}

void CUIListBox::Update(float milliseconds)
{
    // The constructor leaves m_Enabled at 0, so the highlight stands still until the list is
    // enabled.
    if (m_State == StateActive && m_Enabled && m_Selection)
        m_Selection->Animate(milliseconds);
}
