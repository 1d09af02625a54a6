// A camera object that looks at the world from a free position, flown with the mouse and the keys; the follow view
// and the world's stand-in when no camera is current.
#pragma once

#include "core/Camera.h"
#include "core/Matrix.h"
#include "core/Vector3.h"
#include "hub/GenericCam.h"

// Input actions the free camera answers.
constexpr int32_t ACTION_CAMERA_ZOOM_OUT = 15;
constexpr int32_t ACTION_CAMERA_ZOOM_IN = 16;
constexpr int32_t ACTION_CAMERA_VIEW_MODE = 18;

class CObserverCam : public CGenericCam
{
public:
    CObserverCam();
    ~CObserverCam() override = default;
    CObserverCam(const CObserverCam&) = delete;
    CObserverCam& operator=(const CObserverCam&) = delete;

    void Init(const TMatrix& axes, const TVector3& position, int32_t viewMode, float damping);
    void HandleInput(const TInputEvent& event) override;
    using CGenericCam::Update;
    void Update(COrientation& frame, float dt, CInputMan* input, COctree* environment, CBoundedObject* target,
                int32_t extra) override;
    int32_t GetCameraKind() override { return 0; }

    CCamera m_Camera;
    TVector3 m_Velocity;
    float m_Damping = 0.95f;
    int32_t m_ViewMode = 0;
    float m_ZoomFactor = 1.0f;
    float m_ZoomSpeed = 1.0f;
    TVector3 m_TargetOffset;
};
