// The visual list box.
#include "ui/kit/UIVisualListBox.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIPreviewMesh.h"

#include <algorithm>
#include <climits>

// Shows one item at a time out of several parallel vectors that share one index. AddItem fills
// them, Step and SetCurrent move m_Current and fit the frame to the new mesh, and Draw renders the
// result. OnMouse turns a press and release inside the rectangle into StateActive, which owners
// poll.
CUIVisualListBox::CUIVisualListBox(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t drawArgument, bool wrapAround)
    : CUIElement(id), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom), m_WrapAround(wrapAround ? 1 : 0),
      m_DrawArgument(drawArgument)
{
    m_State = StateActive;
}

void CUIVisualListBox::AddItem(IUIPreviewMesh* mesh, void* itemData, uint8_t flag, int32_t itemValue,
                               CSpriteAnim* label, IUIPreviewMesh* overlay)
{
    // The six vectors must grow together: GetCount looks at m_Meshes alone, and an index checked
    // against it is used in the others.
    m_Meshes.push_back(mesh);
    m_ItemData.push_back(itemData);
    m_Flags.push_back(flag);
    m_ItemValues.push_back(itemValue);
    m_Labels.push_back(label);
    m_Overlays.push_back(overlay);
}

void* CUIVisualListBox::GetItemData(int32_t i) const
{
    return i >= 0 && i < GetCount() ? m_ItemData[static_cast<size_t>(i)] : nullptr;
}

int32_t CUIVisualListBox::GetItemValue(int32_t i) const
{
    return i >= 0 && i < GetCount() ? m_ItemValues[static_cast<size_t>(i)] : 0;
}

int32_t CUIVisualListBox::ClampFrame(int32_t n) const
{
    if (m_Current < 0 || m_Current >= GetCount())
        return 0;
    IUIPreviewMesh* mesh = m_Meshes[static_cast<size_t>(m_Current)];
    if (!mesh)
        return 0;
    // The inner max keeps the upper bound from falling below 0 for a mesh without frames, as
    // std::clamp needs ordered bounds.
    return std::clamp(n, 0, std::max(0, mesh->GetFrameCount() - 1));
}

bool CUIVisualListBox::Step(int32_t delta)
{
    const int32_t before = m_Current;
    const int64_t count = GetCount();
    if (count == 0) {
        // An empty catalogue keeps item 0 (and draws nothing).
        m_Current = 0;
    } else if (m_WrapAround) {
        // The 64-bit sum cannot overflow. The remainder keeps the sign of the dividend, so with 5
        // items a step of -1 from item 0 gives -1, and adding 5 gives item 4.
        const int64_t next = (static_cast<int64_t>(m_Current) + delta) % count;
        m_Current = static_cast<int32_t>(next < 0 ? next + count : next);
    } else {
        m_Current = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(m_Current) + delta, 0, count - 1));
    }
    // The new item may have fewer frames than the old one, so this has to follow the change of
    // m_Current.
    m_AnimationFrame = ClampFrame(m_AnimationFrame);
    return m_Current != before;
}

bool CUIVisualListBox::SetCurrent(int32_t i)
{
    // Going through Step gives an outside index the same treatment: with wrap around and 5 items,
    // 7 selects item 2.
    return Step(static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(i) - m_Current, INT32_MIN, INT32_MAX)));
}

void CUIVisualListBox::SetFrame(int32_t n) { m_AnimationFrame = ClampFrame(n); }

void CUIVisualListBox::SetDisplayMode(int32_t m) { m_DisplayMode = std::clamp(m, 0, 2); }

void CUIVisualListBox::Draw(const TSurfaceView& view, int32_t ox, int32_t oy)
{
    if (m_State == StateHidden)
        return;
    if (m_Background)
        m_Background->Draw(view, ox, oy, false);
    if (m_Current < 0 || m_Current >= GetCount())
        return;
    const size_t i = static_cast<size_t>(m_Current);
    IUIPreviewMesh* mesh = m_Meshes[i];
    IUIPreviewMesh* overlay = m_Overlays[i];
    const TPreviewRect rect{m_Left + ox, m_Top + oy, m_Right + ox, m_Bottom + oy};
    if (mesh && overlay) {
        mesh->SetAnimationFrame(m_MeshTime);
        // Both meshes get the same time so that the overlay stays in step with the mesh beneath
        // it.
        overlay->SetAnimationFrame(m_MeshTime);
        mesh->DrawInRectWithOverlay(rect, view, m_AnimationFrame, m_ViewVector, m_DisplayMode, m_DrawArgument,
                                    m_Flags[i], overlay);
    } else if (mesh) {
        mesh->SetAnimationFrame(m_MeshTime);
        mesh->DrawInRect(rect, view, m_AnimationFrame, m_ViewVector, m_DisplayMode, m_DrawArgument, m_Flags[i]);
    }
    if (m_Labels[i])
        m_Labels[i]->Draw(view, ox, oy, false);
}

void CUIVisualListBox::OnMouse(int32_t x, int32_t y, bool down)
{
    if (m_State == StateHidden)
        return;
    const bool inside = x >= m_Left && x < m_Right && y >= m_Top && y < m_Bottom;
    if (m_State == StatePressed) {
        // A press that ends outside is no click: the owner would otherwise see one when the pointer comes back.
        if (!down)
            m_State = inside ? StateActive : StateNormal;
        return;
    }
    // Outside a held press, the next mouse event ends StateActive, so a click is visible to the
    // owner only until then.
    m_State = StateNormal;
    if (inside && down)
        m_State = StatePressed;
}
