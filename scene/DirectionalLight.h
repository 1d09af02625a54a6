// A directional light: a cylinder along the frame's x axis, with optional radial and length fades.
#pragma once

#include "scene/Light.h"

// Keeps the ranges of the light next to the squares, spans and reciprocals derived from them, so
// that lighting a point needs no division. Set fills them all together, ComputeIntensity reads
// them for each point, and AppendState adds them to the state key.
class CDirectionalLight : public CLight
{
public:
    float m_Length = LIGHT_UNLIMITED_RANGE;
    float m_FadeStart = LIGHT_UNLIMITED_RANGE;
    float m_Radius = LIGHT_UNLIMITED_RANGE;
    float m_InnerRadius = LIGHT_UNLIMITED_RANGE;
    // From here on the values are derived: changing a range directly, without Set, leaves them out
    // of date.
    float m_RadiusSquared = 0.0f;
    float m_InnerRadiusSquared = 0.0f;
    float m_RadiusSpan = 0.0f;
    float m_LengthSpan = 0.0f;
    // 0 when the matching span is empty.
    float m_InvRadiusSpan = 0.0f;
    float m_InvLengthSpan = 0.0f;

    CDirectionalLight() { m_Kind = LIGHT_DIRECTIONAL; }
    CDirectionalLight(const float color[3], const TVector3& origin, const TVector3& direction, uint32_t flags,
                      float length, float fadeStart, float radius, float innerRadius);

    void Set(const float color[3], const TVector3& origin, const TVector3& direction, uint32_t flags, float length,
             float fadeStart, float radius, float innerRadius);
    float ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                           uint32_t rayMask) override;
    TVector3& GetContribution(TVector3& out, const TVector3& n, const TVector3& p, const COrientation& frame) override;
    void AppendState(std::vector<uint32_t>& key) const override;
};
