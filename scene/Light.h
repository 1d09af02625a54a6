// A light of the world: the base of the four kinds, the light definition record and the factory that builds a light
// from one.
#pragma once

#include "core/BoundedObject.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteReader;
class CByteWriter;
class COctree;

constexpr int32_t LIGHT_AMBIENT = 1;
constexpr int32_t LIGHT_DIRECTIONAL = 2;
constexpr int32_t LIGHT_POINT = 3;
constexpr int32_t LIGHT_SPOT = 4;

// Light flags.
constexpr uint32_t LIGHT_FLAG_COLLECT = 0x01;
constexpr uint32_t LIGHT_FLAG_SECOND_PASS = 0x02;
constexpr uint32_t LIGHT_FLAG_SHADOWS = 0x04;
constexpr uint32_t LIGHT_FLAG_EXCLUSIVE = 0x20;
constexpr uint32_t LIGHT_FLAG_RANGES = 0x40;

// Every light carries this query flag, so octree queries can pick lights out.
constexpr uint32_t LIGHT_QUERY_FLAG = 0x4000;
// The range used where a light has no limit of its own.
constexpr float LIGHT_UNLIMITED_RANGE = 100000.0f;
// The lighting point starts this far from the surface so the shadow ray does not hit the lit object itself.
constexpr float LIGHT_SHADOW_RAY_OFFSET = 0.005f;
constexpr float LIGHT_SHADOW_RAY_MARGIN = 0.5f;
constexpr size_t LIGHT_DEF_BYTES = 120;

// The record a light is built from: the data of light nodes in mesh files, and filled by facility code.
struct CLightDef
{
    int32_t m_Kind = 0;
    uint32_t m_Flags = 0;
    float m_Color[3] = {0.0f, 0.0f, 0.0f};
    TVector3 m_Axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TVector3 m_Position;
    // Point radius, spot range, directional radius.
    float m_Range = 0.0f;
    TVector3 m_BoxMin;
    TVector3 m_BoxMax;
    int32_t m_Attenuation = 0;
    // Point inner radius, spot inner range, directional inner radius.
    float m_InnerRange = 0.0f;
    // Spot cone in degrees, directional length.
    float m_Cone = 0.0f;
    // Spot inner cone in degrees, directional fade start.
    float m_InnerCone = 0.0f;
    float m_Priority = 0.0f;

    // 120 bytes little-endian; false (and the record untouched past the failure) when short.
    bool Read(CByteReader& reader);
    void Write(CByteWriter& writer) const;
};

class CLight : public CBoundedObject
{
public:
    int32_t m_Kind = 0;
    uint32_t m_LightFlags = 0;
    float m_Color[3] = {0.0f, 0.0f, 0.0f};
    // The x axis is the light's direction.
    COrientation m_Frame;
    float m_Intensity = 1.0f;
    float m_Priority = 0.0f;

    CLight() { m_Flags |= LIGHT_QUERY_FLAG; }
    void Render(CMeshRenderer*) override {}

    // The light's strength at p (0 .. 1), also stored as m_Intensity; frame is the light's frame in p's space.
    virtual float ComputeIntensity(const TVector3& p, COctree* octree, const COrientation& frame, bool markRay,
                                   uint32_t rayMask) = 0;
    // The colour the light adds to a surface with normal n at p, at the stored intensity.
    virtual TVector3& GetContribution(TVector3& out, const TVector3& n, const TVector3& p,
                                      const COrientation& frame) = 0;
    // Appends the bits of everything the light's intensity and contribution read (not the intensity itself,
    // which is scratch), so that the drawing pipeline can tell whether lighting an unchanged object again would
    // give the same colours. Every kind with fields of its own appends them too.
    virtual void AppendState(std::vector<uint32_t>& key) const;

protected:
    // True when the segment from start to end reaches the light unobstructed (no octree: always).
    static bool ShadowRayClear(const TVector3& start, const TVector3& end, COctree* octree, bool markRay,
                               uint32_t rayMask);
    TVector3 ColorTimes(float k) const { return {m_Color[0] * k, m_Color[1] * k, m_Color[2] * k}; }
};

// Appends the bits of n floats (compared bit for bit: a changed sign of zero also counts as a change).
void AppendFloatBits(std::vector<uint32_t>& key, const float* values, size_t n);
void AppendVectorBits(std::vector<uint32_t>& key, const TVector3& v);
void AppendOrientationBits(std::vector<uint32_t>& key, const COrientation& frame);

// A new light of the definition's kind; null for any other kind. The caller owns it.
CLight* CreateLight(const CLightDef& def);
