// The world's fog: a distance term that thickens away from the camera and a height term that keeps fog low.
#pragma once

#include "core/Vector3.h"

#include <cstdint>

// The 32-byte settings block the sky and the fog dialog hand to CFogParams::Set.
struct TFogSettings
{
    int32_t m_Uniform = 0; // non-zero: no height term
    float m_LowHeight = 0.0f;
    float m_HighHeight = 0.0f;
    float m_FogDistance = 0.0f;
    float m_NearFloor = 0.0f;
    float m_SecondFloor = 0.0f;
    uint32_t m_LowColor = 0;
    uint32_t m_HighColor = 0;
};
static_assert(sizeof(TFogSettings) == 32, "the fog settings block is 32 bytes");

// Reciprocal used when a span is empty: the fog then switches from none to full within 1/100000 of a unit.
constexpr float FOG_EMPTY_SPAN_RECIPROCAL = 100000.0f;

class CFogParams
{
public:
    bool m_Enabled = false;
    TFogSettings m_Settings;
    float m_InvHeightSpan = 0.0f;
    float m_InvFogDistance = 0.0f;
    float m_CameraFactor = 1.0f;
    float m_ScaledNearFloor = 0.0f;
    float m_ScaledSecondFloor = 0.0f;

    CFogParams() = default;

    void Set(const TFogSettings& settings);
    void Prepare(const TVector3& cameraPosition);
    uint32_t GetColor() const;
    // 1 at or below the low height, 0 at or above the high height (1 when disabled or uniform).
    float HeightFactor(const TVector3& point) const;
    // 1 = no fog, 0 = full fog; d is an approximate view distance, h a height factor.
    float DistanceFactor(float distance, float heightFactor) const;
};
