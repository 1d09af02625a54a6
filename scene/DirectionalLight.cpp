// Directional lights.
#include "scene/DirectionalLight.h"

#include <algorithm>
#include <cmath>

// Set turns the light's ranges into a frame, a bounding box and precomputed spans. For a lit
// point, ComputeIntensity measures the distance along and away from the axis, applies shadow and
// fades, and leaves the result in m_Intensity. GetContribution then scales the colour by it, so it
// must follow ComputeIntensity for the same point.
CDirectionalLight::CDirectionalLight(const float color[3], const TVector3& origin, const TVector3& direction,
                                     uint32_t flags, float length, float fadeStart, float radius, float innerRadius)
    : CDirectionalLight()
{
    Set(color, origin, direction, flags, length, fadeStart, radius, innerRadius);
}

void CDirectionalLight::Set(const float color[3], const TVector3& origin, const TVector3& direction, uint32_t flags,
                            float length, float fadeStart, float radius, float innerRadius)
{
    m_Kind = LIGHT_DIRECTIONAL;
    m_Intensity = 1.0f;
    std::copy(color, color + 3, m_Color);
    m_Frame.SetIdentity();
    m_Frame.m_Position = origin;
    m_Frame.PointAt(origin + direction, false);
    m_LightFlags = flags;
    if (flags & LIGHT_FLAG_RANGES) {
        m_Length = length;
        // Capping the fade start at the length, and the inner radius at the radius, keeps both
        // spans from going negative.
        m_FadeStart = std::min(fadeStart, length);
        m_Radius = radius;
        m_InnerRadius = std::min(innerRadius, radius);
    } else {
        // Equal values give zero spans, which switches both fades off in ComputeIntensity.
        m_Length = m_FadeStart = m_Radius = m_InnerRadius = LIGHT_UNLIMITED_RANGE;
    }
    m_RadiusSquared = m_Radius * m_Radius;
    m_InnerRadiusSquared = m_InnerRadius * m_InnerRadius;
    m_RadiusSpan = m_Radius - m_InnerRadius;
    m_LengthSpan = m_Length - m_FadeStart;
    // An empty span gets 0 instead of a division by zero. Radius 10 with inner radius 6 gives span
    // 4 and reciprocal 0.25.
    m_InvRadiusSpan = m_RadiusSpan > 0.0f ? 1.0f / m_RadiusSpan : 0.0f;
    m_InvLengthSpan = m_LengthSpan > 0.0f ? 1.0f / m_LengthSpan : 0.0f;
    // The box covers both ends of the axis, each widened by the radius; it reads m_XAxis, so the
    // frame must be aimed first.
    TBox a, b;
    a.FromCenterRadius(origin, m_Radius);
    b.FromCenterRadius(origin + m_Frame.m_XAxis * m_Length, m_Radius);
    m_Box.Union(a, b);
}

void CDirectionalLight::AppendState(std::vector<uint32_t>& key) const
{
    CLight::AppendState(key);
    const float ranges[10] = {m_Length,        m_FadeStart,          m_Radius,     m_InnerRadius,
                              m_RadiusSquared, m_InnerRadiusSquared, m_RadiusSpan, m_LengthSpan,
                              m_InvRadiusSpan, m_InvLengthSpan};
    AppendFloatBits(key, ranges, 10);
}

float CDirectionalLight::ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                                          uint32_t rayMask)
{
    // Cleared first so that each early return leaves 0 for GetContribution.
    m_Intensity = 0.0f;
    const TVector3 local = frame.WorldToLocal(p);
    const float a = local.x;
    const float r2 = local.y * local.y + local.z * local.z;
    if (a < 0.0f || a > m_Length || r2 > m_RadiusSquared)
        return m_Intensity;
    float intensity = 1.0f;
    if (m_LightFlags & LIGHT_FLAG_SHADOWS) {
        // The ray runs parallel to the axis and ends level with the light's origin, not at the
        // origin itself.
        const TVector3 start = p - frame.m_XAxis * LIGHT_SHADOW_RAY_OFFSET;
        if (!ShadowRayClear(start, p - frame.m_XAxis * a, octree, markRay, rayMask))
            return m_Intensity;
    }
    // With radius 10 and inner radius 6, a point 7 from the axis keeps 1 - 1 * 0.25 = 0.75. The
    // length fade multiplies on top.
    if (r2 > m_InnerRadiusSquared && m_RadiusSpan > 0.0f)
        intensity *= 1.0f - (std::sqrt(r2) - m_InnerRadius) * m_InvRadiusSpan;
    if (a > m_FadeStart && m_LengthSpan > 0.0f)
        intensity *= 1.0f - (a - m_FadeStart) * m_InvLengthSpan;
    m_Intensity = intensity;
    return m_Intensity;
}

TVector3& CDirectionalLight::GetContribution(TVector3& out, const TVector3& n, const TVector3&,
                                             const COrientation& frame)
{
    out = TVector3();
    // A surface facing the light has its normal against the axis, so k is negative and -k is the
    // cosine factor.
    const float k = n.Dot(frame.m_XAxis);
    if (m_Intensity != 0.0f && k <= 0.0f)
        out = ColorTimes(-k * m_Intensity);
    return out;
}
