// Point lights.
#include "scene/PointLight.h"

#include <algorithm>

// Lights a surface point from a sphere with an inner and an outer radius. Set derives the squares
// and reciprocals through DeriveRanges, which must run again whenever a radius changes.
// ComputeIntensity stores the fade in m_Intensity and GetContribution scales the colour by it, so
// the two have to be called in that order for the same point and frame.
void CPointLight::DeriveRanges(float radius, float innerRadius)
{
    m_Radius = radius;
    m_InnerRadius = std::min(innerRadius, radius);
    m_InnerRadiusSquared = m_InnerRadius * m_InnerRadius;
    m_RadiusSquared = m_Radius * m_Radius;
    m_SquaredSpan = m_RadiusSquared - m_InnerRadiusSquared;
    m_InvSquaredSpan = m_SquaredSpan > 0.0f ? 1.0f / m_SquaredSpan : 0.0f;
    m_InvRadiusSpan = m_Radius - m_InnerRadius > 0.0f ? 1.0f / (m_Radius - m_InnerRadius) : 0.0f;
}

void CPointLight::Set(const float color[3], const TVector3& position, uint32_t flags, float radius, float innerRadius,
                      int32_t attenuation)
{
    m_Kind = LIGHT_POINT;
    m_Intensity = 1.0f;
    std::copy(color, color + 3, m_Color);
    m_Frame.SetIdentity();
    m_Frame.m_Position = position;
    m_LightFlags = flags;
    m_Attenuation = attenuation;
    // Range taken from the brightest channel: a colour of 0.5, 1, 0.2 reaches 10 units. It also
    // stands in when the ranges flag is set but the radius isn't positive.
    const float fromColor = 10.0f * std::max({color[0], color[1], color[2]});
    if (flags & LIGHT_FLAG_RANGES)
        DeriveRanges(radius > 0.0f ? radius : fromColor, innerRadius);
    else
        DeriveRanges(fromColor, LIGHT_UNLIMITED_RANGE);
    m_Box.FromCenterRadius(position, m_Radius);
}

void CPointLight::AppendState(std::vector<uint32_t>& key) const
{
    CLight::AppendState(key);
    const float ranges[7] = {m_InnerRadius, m_Radius,         m_InnerRadiusSquared, m_RadiusSquared,
                             m_SquaredSpan, m_InvSquaredSpan, m_InvRadiusSpan};
    AppendFloatBits(key, ranges, 7);
    key.push_back(uint32_t(m_Attenuation));
}

float CPointLight::ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                                    uint32_t rayMask)
{
    m_Intensity = 0.0f;
    const TVector3& P = frame.m_Position;
    const float d2 = (P - p).LengthSquared();
    if (d2 > m_RadiusSquared)
        return m_Intensity;
    if (m_LightFlags & LIGHT_FLAG_SHADOWS) {
        const float length = ApproxLength(p - P);
        // The ray starts slightly off the surface, towards the light. At zero length there is no
        // direction to shift along, so p is used as it is.
        const TVector3 start = length > 0.0f ? p + (P - p) * (LIGHT_SHADOW_RAY_OFFSET / length) : p;
        if (!ShadowRayClear(start, P, octree, markRay, rayMask))
            return m_Intensity;
    }
    float intensity = 1.0f;
    // Fades linearly in squared distance: with radii 3 and 5, a point at distance 4 gets 1 - (16 -
    // 9) / 16 = 0.5625. With equal radii this branch isn't reached, and the light ends abruptly.
    if (d2 > m_InnerRadiusSquared)
        intensity *= 1.0f - (d2 - m_InnerRadiusSquared) * m_InvSquaredSpan;
    m_Intensity = intensity;
    return m_Intensity;
}

TVector3& CPointLight::GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame)
{
    out = TVector3();
    const float I = m_Intensity;
    if (I == 0.0f)
        return out;
    const TVector3 v = p - frame.m_Position;
    const float b = n.Dot(v);
    // v runs from the light to the point, so a positive dot product means the surface faces away.
    if (b > 0.0f)
        return out;
    const float L = ApproxLength(v);
    // A point on the light itself has no direction to it: nothing rather than 0 / 0.
    if (L == 0.0f)
        return out;
    float factor;
    // -b / L is the cosine of the angle. Facing the light at distance 2 with intensity 1, modes 0
    // and 1 give about 1, mode 2 gives 0.5 and mode 3 about 0.25; other modes ignore angle and
    // distance.
    switch (m_Attenuation) {
    case 0:
    case 1: factor = -I * b / L; break;
    case 2: factor = -I * b / v.LengthSquared(); break;
    case 3: factor = -I * b / (L * L * L); break;
    default: factor = I; break;
    }
    out = ColorTimes(factor);
    return out;
}
