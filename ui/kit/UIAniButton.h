// A button that shows one animated sprite per state.
#pragma once

#include "ui/kit/UIButton.h"

constexpr int32_t ANI_BUTTON_STATES = 7;

class CUIAniButton : public CUIButton
{
public:
    // No sprite is current until the first draw, so pointer events are ignored until then.
    CUIAniButton(int32_t id, CSpriteAnim* normal, CSpriteAnim* hover, CSpriteAnim* pressed, int32_t x, int32_t y,
                 int32_t hotkey = -1, int32_t clickSound = 0, int32_t hoverSound = 0, int32_t userValue = 0);

    void Update(float milliseconds) override;
    // Makes the state's sprite the shown one.
    void PickFrame() override;

    CSpriteAnim* m_StateSprites[ANI_BUTTON_STATES] = {};
};
