// The engine's view: a frame with near and far distances, a field of view or an orthographic width.
#pragma once

#include "core/Matrix4.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

class CViewVolume;

// Camera space uses the frame's axes: x is depth, y to the left, z up. Embedded in every camera object; the three
// cached half-angle values always follow the field of view, so the field of view changes only through the setters.
class CCamera
{
public:
    COrientation m_Frame;
    float m_Near = 0.3f;
    float m_Far = 10000.0f;
    float m_FieldOfView;
    // Width over height: vertical extents are the horizontal ones divided by it.
    float m_Aspect = 1.0f;
    bool m_Orthographic = false;
    float m_OrthoWidth = 100.0f;
    float m_TanHalf;
    float m_SinHalf;
    float m_CosHalf;
    // Owned; built by UpdateViewVolume from the camera as it is then.
    CViewVolume* m_ViewVolume = nullptr;

    CCamera();
    ~CCamera();
    // A copy has every setting but no view volume of its own.
    CCamera(const CCamera& other);
    CCamera& operator=(const CCamera& other);

    void SetOrthographic() { m_Orthographic = true; }
    void SetOrthoWidth(float width) { m_OrthoWidth = width; }
    void SetFieldOfView(float angle);
    // The view then shows exactly halfWidth to each side at the given distance.
    void SetFieldOfViewFromExtent(float distance, float halfWidth);
    // World point (row vector) times this gives ((p - position) . X, . Y, . Z).
    TMatrix4& GetViewMatrix(TMatrix4& out) const;
    // Corner i (0 top left, 1 top right, 2 bottom left, 3 bottom right) of the far plane in camera space.
    TVector3& GetFarPlaneCorner(TVector3& out, int i) const;
    // u = (depth, across, up), each 0 to 1: (0, 0, 0) is the near plane's bottom right, (1, 1, 1) the far top left.
    TVector3& GetViewVolumePoint(TVector3& out, const TVector3& u) const;

    TVector3 WorldToView(const TVector3& p) const { return m_Frame.WorldToLocal(p); }
    TVector3 WorldToViewDir(const TVector3& v) const { return m_Frame.WorldToLocalDir(v); }
    TVector3 ViewToWorld(const TVector3& p) const { return m_Frame.LocalToWorld(p); }
    TVector3 ViewToWorldDir(const TVector3& v) const { return m_Frame.LocalToWorldDir(v); }

    // The clip-plane set: rebuilds the owned view volume (the whole view) from the current frame and settings.
    CViewVolume* UpdateViewVolume();
    // -1 outside, 0 crossing, 1 inside the clip planes; builds them when there are none yet.
    int ClipTestSphere(const TVector3& centre, float radius);
};
