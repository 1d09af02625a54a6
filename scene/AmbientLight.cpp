// Ambient lights and the exclusive-priority record.
#include "scene/AmbientLight.h"

#include <algorithm>
#include <limits>

namespace {

// Lights a point with a constant colour when it lies inside the light's box, without falloff or
// regard to the normal. ComputeIntensity decides on or off and leaves the result in m_Intensity,
// which GetContribution then turns into a colour, so the two go in that order for each point.
// Exclusive lights also compare themselves with a priority record shared by the whole program,
// which has to be reset between points.
constexpr float AMBIENT_DEFAULT_EXTENT = 100000.0f;
// Starts at the lowest finite float, so the first exclusive light of any finite priority passes.
float g_ExclusivePriority = -std::numeric_limits<float>::max();

// Takes the bounds in either order and counts both as inside.
bool Within(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

} // namespace

void CAmbientLight::ResetExclusiveRecord() { g_ExclusivePriority = -std::numeric_limits<float>::max(); }
float CAmbientLight::GetExclusiveRecord() { return g_ExclusivePriority; }

CAmbientLight::CAmbientLight()
{
    m_Kind = LIGHT_AMBIENT;
    m_Box = TBox({-AMBIENT_DEFAULT_EXTENT, -AMBIENT_DEFAULT_EXTENT, -AMBIENT_DEFAULT_EXTENT},
                 {AMBIENT_DEFAULT_EXTENT, AMBIENT_DEFAULT_EXTENT, AMBIENT_DEFAULT_EXTENT});
}

CAmbientLight::CAmbientLight(const float color[3], const TBox& box) : CAmbientLight()
{
    // The level's ambient light takes part in ordinary collection, or it would light nothing.
    Set(color, box, LIGHT_FLAG_COLLECT, 0.0f);
}

void CAmbientLight::Set(const float color[3], const TBox& box, uint32_t flags, float priority)
{
    m_Kind = LIGHT_AMBIENT;
    m_Intensity = 1.0f;
    std::copy(color, color + 3, m_Color);
    m_Box = box;
    m_LightFlags = flags;
    m_Priority = priority;
}

float CAmbientLight::ComputeIntensity(const TVector3& p, COctree*, const COrientation&, bool, uint32_t)
{
    m_Intensity = 0.0f;
    const bool inside = Within(p.x, m_Box.min.x, m_Box.max.x) && Within(p.y, m_Box.min.y, m_Box.max.y) &&
                        Within(p.z, m_Box.min.z, m_Box.max.z);
    // An exclusive light yields only to a strictly higher record; an equal priority still lights.
    // Order matters: exclusive lights of priority 5 then 2 light with the first alone, but 2 then
    // 5 light with both.
    if (inside && (!(m_LightFlags & LIGHT_FLAG_EXCLUSIVE) || !(m_Priority < g_ExclusivePriority))) {
        g_ExclusivePriority = m_Priority;
        m_Intensity = 1.0f;
    }
    return m_Intensity;
}

TVector3& CAmbientLight::GetContribution(TVector3& out, const TVector3&, const TVector3&, const COrientation&)
{
    out = m_Intensity == 1.0f ? TVector3(m_Color[0], m_Color[1], m_Color[2]) : ColorTimes(m_Intensity);
    return out;
}
