// A spot light: a cone along the frame's x axis with an inner cone at full strength.
#pragma once

#include "scene/PointLight.h"

// Extends the point light with a cone. Set turns full angles in degrees into half angles in
// radians and stores values derived from them, which ComputeIntensity and AppendState read, so the
// fields should change together through Set.
constexpr float SPOT_MIN_CONE_DEGREES = 1.0f;
// Keeps the half angle at 89.5 degrees or less, because the tangent grows without bound toward 90.
constexpr float SPOT_MAX_CONE_DEGREES = 179.0f;
constexpr float SPOT_HALF_ANGLE_PER_DEGREE = 0.008726646f; // pi / 360

class CSpotLight : public CPointLight
{
public:
    float m_OuterHalfAngle = 0.0f;
    float m_InnerHalfAngle = 0.0f;
    float m_AngleSpan = 0.0f;
    float m_InvAngleSpan = 0.0f;
    float m_TanOuter = 0.0f;
    float m_TanInner = 0.0f;

    CSpotLight() { m_Kind = LIGHT_SPOT; }

    void Set(const float color[3], const COrientation& frame, float range, float innerRange, float coneDegrees,
             float innerConeDegrees, int32_t attenuation, uint32_t flags);
    float ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                           uint32_t rayMask) override;
    TVector3& GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame) override;
    void AppendState(std::vector<uint32_t>& key) const override;
};
