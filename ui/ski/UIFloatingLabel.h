// A short-lived UI layer that draws one label at a screen position for a number of updates.
#pragma once

#include "hub/UIActionLayer.h"

class CUILabel;

class CUIFloatingLabel : public CUIActionLayer
{
public:
    CUIFloatingLabel() = default;
    ~CUIFloatingLabel() override;

    void Update(float dt) override;
    // Nothing off the render target (left of or above it, or beyond its width or height).
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;

    int32_t m_Lifetime = 0;
    CUILabel* m_Label = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};
