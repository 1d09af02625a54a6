// The pause picture over the running game, hidden under the escape and save menus.
#pragma once

#include "hub/UIActionLayer.h"

class CPauseOverlay : public CUIActionLayer
{
public:
    const char* GetName() override { return "CPauseOverlay"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
};

// Pushes the pause picture on top of the layers (the logic layer's pause).
void OpenPauseOverlayOverLevel();
