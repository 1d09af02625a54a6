// The world's fog parameters.
#include "scene/FogParams.h"

#include <algorithm>
#include <cmath>

// Set stores the settings and their reciprocals, and Prepare works out how deep in the fog the
// camera sits. GetColor and DistanceFactor read what Prepare left, so it must run after Set and
// again whenever the camera moves. HeightFactor depends on the settings alone.
void CFogParams::Set(const TFogSettings& settings)
{
    m_Enabled = true;
    m_Settings = settings;
    const float span = settings.m_HighHeight - settings.m_LowHeight;
    // Heights 10 to 30 give 0.05, so a point at 15 has height factor 1 - 5 * 0.05 = 0.75.
    m_InvHeightSpan = span != 0.0f ? 1.0f / span : FOG_EMPTY_SPAN_RECIPROCAL;
    m_InvFogDistance = settings.m_FogDistance > 0.0f ? 1.0f / settings.m_FogDistance : FOG_EMPTY_SPAN_RECIPROCAL;
}

void CFogParams::Prepare(const TVector3& cameraPosition)
{
    if (!m_Enabled)
        return;
    if (m_Settings.m_Uniform != 0)
        m_CameraFactor = 1.0f;
    else
        m_CameraFactor = 1.0f - std::clamp((cameraPosition.z - m_Settings.m_LowHeight) * m_InvHeightSpan, 0.0f, 1.0f);
    m_ScaledNearFloor = m_CameraFactor * m_Settings.m_NearFloor;
    m_ScaledSecondFloor = m_CameraFactor * m_Settings.m_SecondFloor;
}

uint32_t CFogParams::GetColor() const
{
    if (!m_Enabled)
        return 0xFF000000u;
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const int32_t low = int32_t((m_Settings.m_LowColor >> shift) & 0xFF);
        const int32_t high = int32_t((m_Settings.m_HighColor >> shift) & 0xFF);
        // Blends from the high colour to the low one as the camera sinks: low 200, high 100 and
        // factor 0.25 give 125.
        const int32_t value = high + int32_t(m_CameraFactor * float(low - high));
        // A negative alpha leaves the byte 0; the clamp gives the same for every channel.
        out |= uint32_t(std::clamp(value, 0, 255)) << shift;
    }
    return out;
}

float CFogParams::HeightFactor(const TVector3& point) const
{
    if (!m_Enabled || m_Settings.m_Uniform != 0)
        return 1.0f;
    return 1.0f - std::clamp((point.z - m_Settings.m_LowHeight) * m_InvHeightSpan, 0.0f, 1.0f);
}

float CFogParams::DistanceFactor(float distance, float heightFactor) const
{
    if (!m_Enabled)
        return 1.0f;
    // The product must stay the first argument: std::max returns its first argument when a
    // comparison with NaN fails, so the test below still sees it.
    const float amount = std::max(distance * heightFactor * m_InvFogDistance, m_ScaledNearFloor);
    // NaN input (an infinite distance times a zero height) counts as full fog rather than leaking into the bytes.
    if (std::isnan(amount))
        return 0.0f;
    return 1.0f - std::clamp(amount, 0.0f, 1.0f);
}
