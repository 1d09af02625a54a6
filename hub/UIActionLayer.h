// The layer base of every screen, dialog, tray and overlay: a UI manager of widgets and one art pack.
#pragma once

#include "hub/GameActionLayer.h"
#include "render/SurfaceInfo.h" // g_ScreenDepth

class CUIManager;
struct TSurfaceView;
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

protected:
    // The UI layers' shared start of a draw: clears the frame when asked, locks the back buffer into the shared
    // view (once per frame), records the display pixel format and reloads the art pack; false when there is
    // nothing to draw into.
    bool BeginDraw(CMeshRenderer* renderContext, SurfaceInfo** view, TSurfaceView& surface);

public:
    CUIManager* m_UIManager = nullptr;
    CSpriteSet* m_SpriteSet = nullptr;
    uint8_t m_ClearFirst = 0;
};
