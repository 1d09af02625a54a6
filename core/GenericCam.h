// A camera object: a game object holding a view; the world keeps them in its camera list.
#pragma once

#include "core/GameObject.h"

class CCamera;

class CGenericCam : public CGameObject
{
public:
    // The view the render context draws with; none until the camera has one.
    virtual CCamera* GetView() { return m_View; }

    CCamera* m_View = nullptr;
};
