// The light base, the light definition record and CreateLight.
#include "scene/Light.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/MathRecordIO.h"
#include "core/Octree.h"
#include "core/RayInfo.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t SHADOW_RAY_FLAGS = 0x01;
constexpr uint32_t SHADOW_RAY_MARK = 0x80;

} // namespace

void AppendFloatBits(std::vector<uint32_t>& key, const float* values, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits = 0;
        // Copying the bytes gets at the bit pattern without reading a float through an integer
        // pointer, which the language does not allow.
        std::memcpy(&bits, &values[i], sizeof(bits));
        key.push_back(bits);
    }
}

void AppendVectorBits(std::vector<uint32_t>& key, const TVector3& v)
{
    const float xyz[3] = {v.x, v.y, v.z};
    AppendFloatBits(key, xyz, 3);
}

void AppendOrientationBits(std::vector<uint32_t>& key, const COrientation& frame)
{
    // The twelve words added at once: a pose key holds one frame a bone.
    const float values[12] = {frame.m_XAxis.x, frame.m_XAxis.y,    frame.m_XAxis.z,    frame.m_YAxis.x,
                              frame.m_YAxis.y, frame.m_YAxis.z,    frame.m_ZAxis.x,    frame.m_ZAxis.y,
                              frame.m_ZAxis.z, frame.m_Position.x, frame.m_Position.y, frame.m_Position.z};
    uint32_t bits[12];
    std::memcpy(bits, values, sizeof(bits));
    key.insert(key.end(), bits, bits + 12);
}

// This base part is always 24 words: kind, flags, 3 for the colour, 12 for the frame, the priority
// and 6 for the box. A field that starts to affect lighting must be added here or in the derived
// kind, or a change to it goes unnoticed.
void CLight::AppendState(std::vector<uint32_t>& key) const
{
    key.push_back(uint32_t(m_Kind));
    key.push_back(m_LightFlags);
    AppendFloatBits(key, m_Color, 3);
    AppendOrientationBits(key, m_Frame);
    AppendFloatBits(key, &m_Priority, 1);
    // The box decides which objects collect the light.
    AppendVectorBits(key, m_Box.min);
    AppendVectorBits(key, m_Box.max);
}

bool CLightDef::Read(CByteReader& reader)
{
    // Reading into a local copy keeps the current definition whole when the data runs out; it is
    // replaced only after the single check at the end.
    CLightDef d;
    d.m_Kind = reader.ReadI32();
    d.m_Flags = reader.ReadU32();
    for (float& c : d.m_Color)
        c = reader.ReadF32();
    for (TVector3& axis : d.m_Axes)
        ReadVector(reader, axis);
    ReadVector(reader, d.m_Position);
    reader.ReadU32(); // unused word at offset 68
    d.m_Range = reader.ReadF32();
    ReadVector(reader, d.m_BoxMin);
    ReadVector(reader, d.m_BoxMax);
    d.m_Attenuation = reader.ReadI32();
    d.m_InnerRange = reader.ReadF32();
    d.m_Cone = reader.ReadF32();
    d.m_InnerCone = reader.ReadF32();
    d.m_Priority = reader.ReadF32();
    if (!reader.IsOk())
        return false;
    *this = d;
    return true;
}

void CLightDef::Write(CByteWriter& writer) const
{
    writer.WriteI32(m_Kind);
    writer.WriteU32(m_Flags);
    for (float c : m_Color)
        writer.WriteF32(c);
    for (const TVector3& axis : m_Axes)
        WriteVector(writer, axis);
    WriteVector(writer, m_Position);
    // Fills the word that Read skips, keeping the range at offset 72 and the whole record at 120
    // bytes.
    writer.WriteU32(0);
    writer.WriteF32(m_Range);
    WriteVector(writer, m_BoxMin);
    WriteVector(writer, m_BoxMax);
    writer.WriteI32(m_Attenuation);
    writer.WriteF32(m_InnerRange);
    writer.WriteF32(m_Cone);
    writer.WriteF32(m_InnerCone);
    writer.WriteF32(m_Priority);
}

bool CLight::ShadowRayClear(const TVector3& start, const TVector3& end, COctree* octree, bool markRay, uint32_t rayMask)
{
    if (!octree)
        return true;
    RayInfo ray(start, end);
    ray.m_Flags = markRay ? (SHADOW_RAY_FLAGS | SHADOW_RAY_MARK) : SHADOW_RAY_FLAGS;
    CBoundedObject* hit = nullptr;
    // Any hit the query reports counts as blocked; which object was hit does not matter, so the
    // pointer is dropped. The mark bit in the ray's flags is set only on the caller's request.
    return !octree->QueryRay(&ray, &hit, rayMask, false, LIGHT_SHADOW_RAY_MARGIN);
}

// Null can also mean that the allocation failed, because the lights are created with nothrow new.
// Callers have to check the result even for a known kind.
CLight* CreateLight(const CLightDef& def)
{
    switch (def.m_Kind) {
    case LIGHT_AMBIENT: {
        auto* light = new (std::nothrow) CAmbientLight();
        // Ambient is the one kind that gets its box and priority from the definition; the other
        // cases do not pass these on.
        if (light)
            light->Set(def.m_Color, TBox(def.m_BoxMin, def.m_BoxMax), def.m_Flags, def.m_Priority);
        return light;
    }
    case LIGHT_DIRECTIONAL: {
        auto* light = new (std::nothrow) CDirectionalLight();
        // Here the cone fields carry the length and the fade start, and they come before the two
        // ranges. The spot case passes the ranges first; all four are floats, so the compiler
        // would not notice a swap.
        if (light)
            light->Set(def.m_Color, def.m_Position, def.m_Axes[0], def.m_Flags, def.m_Cone, def.m_InnerCone,
                       def.m_Range, def.m_InnerRange);
        return light;
    }
    case LIGHT_POINT: {
        auto* light = new (std::nothrow) CPointLight();
        if (light)
            light->Set(def.m_Color, def.m_Position, def.m_Flags, def.m_Range, def.m_InnerRange, def.m_Attenuation);
        return light;
    }
    case LIGHT_SPOT: {
        auto* light = new (std::nothrow) CSpotLight();
        // A spot light needs the full frame, where the directional light above takes just the
        // first axis as its direction.
        if (light) {
            COrientation frame;
            frame.Set(def.m_Axes[0], def.m_Axes[1], def.m_Axes[2], def.m_Position);
            light->Set(def.m_Color, frame, def.m_Range, def.m_InnerRange, def.m_Cone, def.m_InnerCone,
                       def.m_Attenuation, def.m_Flags);
        }
        return light;
    }
    default: return nullptr;
    }
}
