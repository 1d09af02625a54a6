// The layer base of every screen, dialog, tray and overlay: a UI manager of widgets and one art pack.
#pragma once

#include "core/GameActionLayer.h"

class CUIManager;
class CSpriteSet;

class CUIActionLayer : public CGameActionLayer
{
public:
    CUIActionLayer();
    ~CUIActionLayer() override;

    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    virtual void MouseEvent(int x, int y, bool down);

    CUIManager* m_UIManager = nullptr;
    CSpriteSet* m_SpriteSet = nullptr;
    uint8_t m_ClearFirst = 0;
};

// Screen depth of the 2-D code: 15 for 5-5-5, 16 for 5-6-5, else the bits per pixel.
extern int32_t g_ScreenDepth;
