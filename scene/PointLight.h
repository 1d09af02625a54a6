// A point light: a sphere whose fade runs in squared distance, with four attenuation modes for the angle term.
#pragma once

#include "scene/Light.h"

class CPointLight : public CLight
{
public:
    // Spot lights keep their inner range and range here.
    float m_InnerRadius = 0.0f;
    float m_Radius = 0.0f;
    int32_t m_Attenuation = 0;
    float m_InnerRadiusSquared = 0.0f;
    float m_RadiusSquared = 0.0f;
    float m_SquaredSpan = 0.0f;
    float m_InvSquaredSpan = 0.0f;
    float m_InvRadiusSpan = 0.0f;

    CPointLight() { m_Kind = LIGHT_POINT; }

    void Set(const float color[3], const TVector3& position, uint32_t flags, float radius, float innerRadius,
             int32_t attenuation);
    float ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                           uint32_t rayMask) override;
    TVector3& GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame) override;
    void AppendState(std::vector<uint32_t>& key) const override;

protected:
    // Radii, squares and reciprocals from the two values (reciprocals of empty spans are 0).
    void DeriveRanges(float radius, float innerRadius);
};
