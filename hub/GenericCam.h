// A camera object: a game object holding a view; the world keeps them in its camera list.
#pragma once

#include "hub/GameObject.h"

class CBoundedObject;
class CCamera;
class CInputMan;
class COctree;
class COrientation;

constexpr float CAMERA_LARGEST_FOV = 1.5707964f;   // pi / 2
constexpr float CAMERA_SMALLEST_FOV = 0.39269909f; // pi / 8
// The kind a ski observer camera answers; every other camera answers its own.
constexpr int32_t SKI_OBSERVER_CAMERA_KIND = 999;

class CGenericCam : public CGameObject
{
public:
    using CGameObject::Update;
    // The view the render context draws with; none until the camera has one.
    virtual CCamera* GetView() { return m_View; }
    // One tick of the camera: frame is the camera's frame, input the player's input (none: no player control),
    // target the object it keeps in sight (may be none).
    virtual void Update(COrientation& frame, float dt, CInputMan* input, COctree* environment, CBoundedObject* target,
                        int32_t extra)
    {}
    virtual int32_t GetCameraKind() { return 0; }

    CCamera* m_View = nullptr;
    uint8_t m_CameraActive = 1;
    float m_LargestFov = CAMERA_LARGEST_FOV;
    float m_SmallestFov = CAMERA_SMALLEST_FOV;
};
