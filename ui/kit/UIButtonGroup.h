// A toggle or radio container: its rules run after the children saw a pointer event or a key.
#pragma once

#include "ui/kit/UIManager.h"

class CUIButtonGroup : public CUIManager
{
public:
    CUIButtonGroup() = default;

    void Draw(const TSurfaceView& view, int32_t x, int32_t y) override;
    // Acts on the first child with the id only; asks for StatePressed where StateActive is asked, so a member
    // becomes active only through the group's rules.
    int32_t SetState(int32_t id, int32_t state) override;
    void OnMouse(int32_t x, int32_t y, bool down) override;
    void OnKey(int32_t virtualKey, int32_t character) override;

    // Keep active and exclusive.
    void MakeRadio();
    int32_t GetActiveId() const;
    void SetHidden(bool hide);
    void SetOffset(int32_t x, int32_t y);

    uint8_t m_KeepActive = 0;
    uint8_t m_Exclusive = 0;
    uint8_t m_OffsetEnabled = 0;
    int32_t m_OffsetX = 0;
    int32_t m_OffsetY = 0;
    int32_t m_ActiveIndex = -1;

private:
    void AfterMouse();
    void AfterKey();
    int32_t FindActiveIndex() const;
};
