// The free camera.
#include "hub/ObserverCam.h"

#include "core/BoundedObject.h"
#include "core/InputMan.h"
#include "platform/Keyboard.h"

#include <cmath>

namespace {
// Applied once per Update and not scaled by dt, so ten updates with the zoom held multiply
// m_ZoomFactor by about 1.22.
constexpr float ZOOM_SPEED_STEP = 1.02f;
constexpr float FAST_SPEED = 100.0f;
constexpr float SLOW_SPEED = 3.0f;
constexpr float NORMAL_SPEED = 30.0f;
constexpr float MOUSE_TURN = 4.0f;
} // namespace

CObserverCam::CObserverCam()
{
    m_View = &m_Camera;
    m_Camera.SetFieldOfView(CAMERA_LARGEST_FOV);
}

void CObserverCam::Init(const TMatrix& axes, const TVector3& position, int32_t viewMode, float damping)
{
    m_LargestFov = CAMERA_LARGEST_FOV;
    m_SmallestFov = CAMERA_SMALLEST_FOV;
    m_Camera.m_Frame.SetMatrix(axes);
    m_Camera.m_Frame.m_Position = position;
    m_Velocity = TVector3();
    m_ViewMode = viewMode;
    m_Damping = damping;
    m_ZoomFactor = 1.0f;
    m_ZoomSpeed = 1.0f;
}

// A press sets m_ZoomSpeed and Update keeps applying it until the release, which arrives as the
// negated action code, puts it back to 1.
void CObserverCam::HandleInput(const TInputEvent& event)
{
    if (event.action == ACTION_CAMERA_ZOOM_OUT)
        m_ZoomSpeed = 1.0f / ZOOM_SPEED_STEP;
    else if (event.action == ACTION_CAMERA_ZOOM_IN)
        m_ZoomSpeed = ZOOM_SPEED_STEP;
    else if (event.action == -ACTION_CAMERA_ZOOM_OUT || event.action == -ACTION_CAMERA_ZOOM_IN)
        m_ZoomSpeed = 1.0f;
    else if (event.action == ACTION_CAMERA_VIEW_MODE) {
        // Steps through modes 0 to 3 and wraps, so 3 is followed by 0.
        m_ViewMode = (m_ViewMode + 1) % 4;
        m_ZoomFactor = 1.0f;
    }
}

void CObserverCam::Update(COrientation& frame, float dt, CInputMan* input, COctree* environment, CBoundedObject* target,
                          int32_t extra)
{
    COrientation& view = m_Camera.m_Frame;
    const float speed = PlatformIsKeyDown(VK_SHIFT)     ? FAST_SPEED
                        : PlatformIsKeyDown(VK_CONTROL) ? SLOW_SPEED
                                                        : NORMAL_SPEED;
    CBoundedObject* bounded = target;
    // A point one axis length ahead, so that PointAt has a target along the current heading.
    TVector3 lookAt = view.m_Position + view.m_XAxis;
    if (m_ViewMode == 0) {
        if (input) {
            float mx = 0.0f, my = 0.0f;
            input->GetMouseAxes(mx, my);
            if (mx != 0.0f)
                view.RotateAboutZ(mx * dt * MOUSE_TURN);
            if (my != 0.0f)
                view.RotateAboutY(my * dt * -MOUSE_TURN);
        }
        // Taken again because the mouse turn above has moved the X axis; the earlier point would
        // undo the turn.
        lookAt = view.m_Position + view.m_XAxis;
    } else {
        lookAt = frame.m_Position;
    }
    view.PointAt(lookAt, true);

    if (input) {
        input->CenterCursor();
        input->CaptureMouse();
        // The table points at the live axes after PointAt has set them, so the keys push along
        // this update's heading. Opposite keys cancel out.
        const struct
        {
            int key;
            const TVector3* axis;
            float sign;
        } keys[] = {{'F', &view.m_XAxis, 1.0f},  {'R', &view.m_XAxis, -1.0f}, {'A', &view.m_YAxis, 1.0f},
                    {'D', &view.m_YAxis, -1.0f}, {'W', &view.m_ZAxis, 1.0f},  {'S', &view.m_ZAxis, -1.0f}};
        for (const auto& k : keys)
            if (PlatformIsKeyDown(k.key))
                m_Velocity += *k.axis * (speed * dt * k.sign);
    }
    // Damping works per update, not per second, and limits the speed. At dt 0.02 a held key adds
    // 30 * 0.02 = 0.6, and with damping 0.95 the velocity settles at 11.4, since (11.4 + 0.6) *
    // 0.95 = 11.4.
    m_Velocity = m_Velocity * m_Damping;
    view.m_Position += m_Velocity * dt;

    if (bounded) {
        const TVector3 targetPosition = (bounded->m_Box.min + bounded->m_Box.max) * 0.5f;
        // Mode 2 holds the stored offset from the box centre. The other modes keep recording it,
        // so a switch to mode 2 starts from where the camera already is.
        if (m_ViewMode == 2)
            view.m_Position = targetPosition + m_TargetOffset;
        else
            m_TargetOffset = view.m_Position - targetPosition;
        if (m_ViewMode == 3) {
            m_ZoomFactor *= m_ZoomSpeed;
            const float d = ApproxLength(targetPosition - view.m_Position);
            // At zero distance no angle can be derived from the extent, so the widest view is used
            // instead.
            if (d > 0.0f) {
                // The extent is half the box diagonal times the zoom: a diagonal of 10 at zoom 1
                // gives 5. The result is then clamped to the two limits.
                m_Camera.SetFieldOfViewFromExtent(d, ApproxLength(bounded->m_Box.max - bounded->m_Box.min) * 0.5f *
                                                         m_ZoomFactor);
                if (m_Camera.m_FieldOfView > m_LargestFov)
                    m_Camera.SetFieldOfView(m_LargestFov);
                else if (m_Camera.m_FieldOfView < m_SmallestFov)
                    m_Camera.SetFieldOfView(m_SmallestFov);
            } else {
                m_Camera.SetFieldOfView(m_LargestFov);
            }
            // Leaves before the last line, which would overwrite the fitted field of view with the
            // widest one.
            return;
        }
    }
    m_Camera.SetFieldOfView(m_LargestFov);
}
