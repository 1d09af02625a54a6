// A layer of the world's layer stack: a screen, dialog, tray or the game logic.
#pragma once

#include "hub/GameObject.h"

class CMeshRenderer;
struct SurfaceInfo;

class CGameActionLayer : public CGameObject
{
public:
    virtual bool BlocksLayersBelow() { return false; }
    // view is shared by the 2-D layers of one frame: the first locks the back buffer into it, later ones reuse it.
    virtual void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) {}

    uint8_t m_Active = 1;
    uint8_t m_InputBlocked = 0;
};
