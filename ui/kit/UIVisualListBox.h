// A one-at-a-time preview list: the current item's pre-rendered mesh (with an optional overlay mesh) and label
// sprite; owners step through the items and poll it for a click.
#pragma once

#include "ui/kit/UIElement.h"

#include <cstdint>
#include <vector>

class CSpriteAnim;
class IUIPreviewMesh;

class CUIVisualListBox : public CUIElement
{
public:
    // Constructed active.
    CUIVisualListBox(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t drawArgument,
                     bool wrapAround);

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override {}
    void Update(float milliseconds) override {}

    void AddItem(IUIPreviewMesh* mesh, void* itemData, uint8_t flag, int32_t itemValue, CSpriteAnim* label,
                 IUIPreviewMesh* overlay);
    // Moves the current index (round with wrap around, else kept within the items); true when it changed.
    bool Step(int32_t delta);
    bool SetCurrent(int32_t i);
    void SetFrame(int32_t n);
    void SetDisplayMode(int32_t m);

    int32_t GetCount() const { return static_cast<int32_t>(m_Meshes.size()); }
    int32_t GetCurrent() const { return m_Current; }
    void* GetItemData(int32_t i) const;
    int32_t GetItemValue(int32_t i) const;

    CSpriteAnim* m_Background = nullptr;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    std::vector<IUIPreviewMesh*> m_Meshes;
    std::vector<void*> m_ItemData;
    std::vector<int32_t> m_ItemValues;
    std::vector<uint8_t> m_Flags;
    std::vector<CSpriteAnim*> m_Labels;
    std::vector<IUIPreviewMesh*> m_Overlays;
    int32_t m_Current = 0;
    uint8_t m_WrapAround = 0;
    int32_t m_AnimationFrame = 0;
    float m_MeshTime = 0.0f;
    int32_t m_DisplayMode = 2;
    float m_ViewVector[3] = {0.0f, 1.0f, 0.0f};
    int32_t m_DrawArgument = 0;

private:
    int32_t ClampFrame(int32_t n) const;
};
