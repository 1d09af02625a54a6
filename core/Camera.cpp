// Camera settings and the points of its view.
#include "core/Camera.h"

#include "core/ViewVolume.h"

#include <cmath>

namespace {

// Keeps the half-angle sine, cosine and tangent in step with the field of view, and derives the
// view matrix and points of the visible volume from them, the frame and the aspect. Orthographic
// views take their extent from m_OrthoWidth instead of the tangent. The clip volume is a separate
// owned object, built on demand and dropped on assignment.
constexpr float DEFAULT_FIELD_OF_VIEW = 2.0943952f; // 120 degrees

} // namespace

CCamera::CCamera() { SetFieldOfView(DEFAULT_FIELD_OF_VIEW); }

CCamera::~CCamera() { delete m_ViewVolume; }

// The copy starts without a volume, since sharing the pointer would make both destructors delete
// it.
CCamera::CCamera(const CCamera& other)
    : m_Frame(other.m_Frame), m_Near(other.m_Near), m_Far(other.m_Far), m_FieldOfView(other.m_FieldOfView),
      m_Aspect(other.m_Aspect), m_Orthographic(other.m_Orthographic), m_OrthoWidth(other.m_OrthoWidth),
      m_TanHalf(other.m_TanHalf), m_SinHalf(other.m_SinHalf), m_CosHalf(other.m_CosHalf), m_ViewVolume(nullptr)
{}

CCamera& CCamera::operator=(const CCamera& other)
{
    if (this == &other)
        return *this;
    CViewVolume* own = m_ViewVolume;
    m_Frame = other.m_Frame;
    m_Near = other.m_Near;
    m_Far = other.m_Far;
    m_FieldOfView = other.m_FieldOfView;
    m_Aspect = other.m_Aspect;
    m_Orthographic = other.m_Orthographic;
    m_OrthoWidth = other.m_OrthoWidth;
    m_TanHalf = other.m_TanHalf;
    m_SinHalf = other.m_SinHalf;
    m_CosHalf = other.m_CosHalf;
    // The old volume described the old view.
    delete own;
    m_ViewVolume = nullptr;
    return *this;
}

void CCamera::SetFieldOfView(float angle)
{
    m_FieldOfView = angle;
    m_TanHalf = std::tan(angle * 0.5f);
    m_SinHalf = std::sin(angle * 0.5f);
    m_CosHalf = std::cos(angle * 0.5f);
}

void CCamera::SetFieldOfViewFromExtent(float distance, float halfWidth)
{
    // The ratios come straight from the right triangle: distance 4 and halfWidth 3 give hyp 5,
    // tangent 0.75, sine 0.6 and cosine 0.8. distance must not be zero.
    const float hyp = std::sqrt(distance * distance + halfWidth * halfWidth);
    m_TanHalf = halfWidth / distance;
    m_SinHalf = halfWidth / hyp;
    m_CosHalf = distance / hyp;
    m_FieldOfView = 2.0f * std::atan2(m_TanHalf, 1.0f);
}

TMatrix4& CCamera::GetViewMatrix(TMatrix4& out) const
{
    const COrientation& f = m_Frame;
    out.SetDiagonal(1.0f);
    // Columns are the axes; the last row takes the position into account.
    const TVector3* axes[3] = {&f.m_XAxis, &f.m_YAxis, &f.m_ZAxis};
    for (int c = 0; c < 3; ++c) {
        out.m[c] = axes[c]->x;
        out.m[4 + c] = axes[c]->y;
        out.m[8 + c] = axes[c]->z;
        // Position (5, 0, 0) with x axis (1, 0, 0) gives -5 here, so the camera's own position
        // maps to depth 0.
        out.m[12 + c] = -f.m_Position.Dot(*axes[c]);
    }
    return out;
}

TVector3& CCamera::GetFarPlaneCorner(TVector3& out, int i) const
{
    const float e = m_Orthographic ? 0.5f * m_OrthoWidth : m_TanHalf * m_Far;
    // y points left, so the right-hand corners, 1 and 3, take the negative extent.
    const float y = (i & 1) ? -e : e;
    const float z = (i == 2 || i == 3) ? -e / m_Aspect : e / m_Aspect;
    out.Set(m_Far, y, z);
    return out;
}

TVector3& CCamera::GetViewVolumePoint(TVector3& out, const TVector3& u) const
{
    const float x = m_Near + (m_Far - m_Near) * u.x;
    // In perspective the half width grows with depth: at x = 10 and tangent 1 it is 10, so u.y =
    // 0.25 gives y = -5.
    const float w = m_Orthographic ? m_OrthoWidth * 0.5f : x * m_TanHalf;
    const float h = w / m_Aspect;
    out.Set(x, -w + 2.0f * w * u.y, -h + 2.0f * h * u.z);
    return out;
}

CViewVolume* CCamera::UpdateViewVolume()
{
    if (m_ViewVolume == nullptr)
        m_ViewVolume = new CViewVolume();
    m_ViewVolume->FromCamera(*this);
    return m_ViewVolume;
}

int CCamera::ClipTestSphere(const TVector3& centre, float radius)
{
    // Only a missing volume is built here; after the frame or a setting changes, UpdateViewVolume
    // must run again before the test reflects it.
    if (m_ViewVolume == nullptr)
        UpdateViewVolume();
    return m_ViewVolume->TestSphere(centre, radius);
}
