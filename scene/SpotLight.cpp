// Spot lights.
#include "scene/SpotLight.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Lights points inside a cone along the frame's x axis. Set clamps its input and derives ranges,
// angles and the bounding box. ComputeIntensity then works out the strength at one point from
// range, cone angle and shadow ray and leaves it in m_Intensity. GetContribution reads that
// member, so it must follow for the same point and frame.
void CSpotLight::Set(const float color[3], const COrientation& frame, float range, float innerRange, float coneDegrees,
                     float innerConeDegrees, int32_t attenuation, uint32_t flags)
{
    m_Kind = LIGHT_SPOT;
    m_Intensity = 1.0f;
    std::copy(color, color + 3, m_Color);
    m_Frame = frame;
    m_LightFlags = flags;
    m_Attenuation = attenuation;
    range = std::clamp(range, 0.0f, std::numeric_limits<float>::max());
    innerRange = std::clamp(innerRange, 0.0f, range);
    DeriveRanges(range, innerRange);
    const float cone = std::clamp(coneDegrees, SPOT_MIN_CONE_DEGREES, SPOT_MAX_CONE_DEGREES);
    const float innerCone = std::clamp(innerConeDegrees, 0.0f, cone);
    m_OuterHalfAngle = cone * SPOT_HALF_ANGLE_PER_DEGREE;
    m_InnerHalfAngle = innerCone * SPOT_HALF_ANGLE_PER_DEGREE;
    m_AngleSpan = m_OuterHalfAngle - m_InnerHalfAngle;
    // With equal cones there is no fading band, and 0 stands in for an infinite inverse.
    m_InvAngleSpan = m_AngleSpan > 0.0f ? 1.0f / m_AngleSpan : 0.0f;
    m_TanOuter = std::tan(m_OuterHalfAngle);
    m_TanInner = std::tan(m_InnerHalfAngle);
    // Takes a box around the centre of the cone's far disc, as wide as that disc, and stretches it
    // to the tip. A 90 degree cone of range 10 has a disc radius of 10.
    m_Box.FromCenterRadius(frame.m_Position + frame.m_XAxis * range, m_TanOuter * range);
    m_Box.AddPoint(frame.m_Position);
}

void CSpotLight::AppendState(std::vector<uint32_t>& key) const
{
    CPointLight::AppendState(key);
    const float cone[6] = {m_OuterHalfAngle, m_InnerHalfAngle, m_AngleSpan, m_InvAngleSpan, m_TanOuter, m_TanInner};
    AppendFloatBits(key, cone, 6);
}

float CSpotLight::ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                                   uint32_t rayMask)
{
    // Cleared first, so every early return leaves the point unlit.
    m_Intensity = 0.0f;
    const TVector3& P = frame.m_Position;
    const TVector3 v = p - P;
    // Distance is measured along the axis, so the lit volume ends in a flat disc and not in a
    // sphere.
    const float a = v.Dot(frame.m_XAxis);
    if (a > m_Radius)
        return m_Intensity;
    const float length = v.Length();
    // At the light's own position the zero vector gives an angle of 90 degrees, wider than any
    // allowed half angle, so that point stays dark.
    const TVector3 unit = length != 0.0f ? v * (1.0f / length) : v;
    const float angle = std::acos(std::clamp(unit.Dot(frame.m_XAxis), -1.0f, 1.0f));
    if (angle >= m_OuterHalfAngle)
        return m_Intensity;
    // With half angles of 0.2 and 0.4, a point at 0.3 gets half strength.
    float intensity = angle > m_InnerHalfAngle ? 1.0f - (angle - m_InnerHalfAngle) * m_InvAngleSpan : 1.0f;
    if (m_LightFlags & LIGHT_FLAG_SHADOWS) {
        const float approx = ApproxLength(v);
        // The ray starts slightly toward the light, so the surface at p does not block it.
        const TVector3 start = approx > 0.0f ? p - v * (LIGHT_SHADOW_RAY_OFFSET / approx) : p;
        if (!ShadowRayClear(start, P, octree, markRay, rayMask))
            return m_Intensity;
    }
    if (a > m_InnerRadius)
        intensity *= 1.0f - (a - m_InnerRadius) * m_InvRadiusSpan;
    m_Intensity = intensity;
    return m_Intensity;
}

TVector3& CSpotLight::GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame)
{
    out = TVector3();
    const float I = m_Intensity;
    if (I == 0.0f)
        return out;
    const TVector3 v = p - frame.m_Position;
    const float b = n.Dot(v);
    const float along = v.Dot(frame.m_XAxis);
    // A point level with or behind the light has no finite distance term; it gets nothing.
    if (b > 0.0f || along <= 0.0f)
        return out;
    const float k = 1.0f / along;
    float factor;
    // With I = 1, b = -2 and a distance of 4 along the axis, mode 1 gives 0.5, mode 2 gives 0.125
    // and mode 3 gives 0.03125. Other modes ignore normal and distance.
    switch (m_Attenuation) {
    case 0:
    case 1: factor = -I * b * k; break;
    case 2: factor = -I * b * k * k; break;
    case 3: factor = -I * b * k * k * k; break;
    default: factor = I; break;
    }
    out = ColorTimes(factor);
    return out;
}
