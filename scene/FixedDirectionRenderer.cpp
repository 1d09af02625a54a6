// The fixed-direction renderer.
#include "scene/FixedDirectionRenderer.h"

#include "core/Camera.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSystem.h"

#include <cmath>

// Text keys are compiled into a fixed parameter block, which WriteParams turns back into text and
// Render reads on each call. Render first brings the two configured directions into camera space,
// once for the whole system. It then walks the live list and draws one quad per visible particle,
// using stretch and angle only where the record size shows they are present.
void CFixedDirectionRenderer::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    const char* orient = ReadKeyString(text, "OrientType");
    // The comparison ignores case, and a missing or unknown word selects the object basis.
    p.m_OrientType = orient && EqualsNoCase(orient, "World")    ? ORIENT_WORLD
                     : orient && EqualsNoCase(orient, "Camera") ? ORIENT_CAMERA
                                                                : ORIENT_OBJECT;
    p.m_Flags = HasKey(text, "LeftVectorFacingCamera") ? FIXED_LEFT_FACING_CAMERA : 0;
    ReadKeyVector(p.m_UpVector, text, "UpVector");
    ReadKeyVector(p.m_LeftVector, text, "LeftVector");
    AppendParam(block, p);
}

void CFixedDirectionRenderer::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    // The order must match the ORIENT_ values 0, 1 and 2. A value out of range is written as
    // OBJECT, which agrees with the fallback in Render.
    static constexpr const char* NAMES[3] = {"WORLD", "CAMERA", "OBJECT"};
    WriteParamLine(text, "OrientType", NAMES[p.m_OrientType >= 0 && p.m_OrientType < 3 ? p.m_OrientType : 2],
                   "basis for our 3d orientation. Choices are: CAMERA, OBJECT, and WORLD.");
    WriteFlagLine(text, "LeftVectorFacingCamera", p.m_Flags & FIXED_LEFT_FACING_CAMERA,
                  "specify to constrain left vector to always face the camera.");
    WriteParamLine(text, "UpVector", VectorText(p.m_UpVector), "direction in 3d space for the bitmap Y axis");
    WriteParamLine(text, "LeftVector", VectorText(p.m_LeftVector), "direction in 3d space for the bitmap X axis");
}

void CFixedDirectionRenderer::Render(CParticleSystem* system, const uint8_t* block, CMeshRenderer* context)
{
    if (!context->m_Camera)
        return;
    const TParams p = ReadParams<TParams>(block);
    const COrientation& camera = context->m_Camera->m_Frame;
    TVector3 left = p.m_LeftVector, up = p.m_UpVector;
    if (p.m_OrientType == ORIENT_WORLD) {
        // World directions need one step into camera space; camera directions skip this chain and
        // are used as configured.
        left = camera.WorldToLocalDir(left);
        up = camera.WorldToLocalDir(up);
    } else if (p.m_OrientType != ORIENT_CAMERA) {
        COrientation emitter;
        system->GetEmitterTransform(emitter);
        // Emitter directions go through world space on their way to camera space.
        left = camera.WorldToLocalDir(emitter.LocalToWorldDir(left));
        up = camera.WorldToLocalDir(emitter.LocalToWorldDir(up));
    }
    if (p.m_Flags & FIXED_LEFT_FACING_CAMERA) {
        // This is the cross product of up with the camera's x axis, so it is perpendicular to
        // both: up (0, 0, 1) gives (0, 1, 0). If up lies along that axis the result is zero and
        // the quad has no width.
        TVector3 facing(0.0f, up.z, -up.y);
        const float length = ApproxLength(facing);
        // Normalises the new direction, then gives it the approximate length of the configured
        // left vector, so the configured width survives while its direction is dropped.
        facing = facing * ((length != 0.0f ? 1.0f / length : 1.0f) * ApproxLength(p.m_LeftVector));
        left = facing;
    }
    const int32_t size = system->GetRecordSize();
    const uint32_t frame = context->m_FrameCounter;
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        const TParticle* r = system->GetRecord(i);
        if (IsParticleVisible(system, i, frame)) {
            CTexture* texture = system->FrameTexture(r, i);
            const float s = r->m_Size;
            // Records grow by stages, so the size decides which fields may be read: m_Stretch
            // needs the stretch size and m_Angle the angle size.
            if (size < PARTICLE_RECORD_STRETCH) {
                context->DrawViewQuad(r->m_Position, left * s, up * s, texture, r->m_Color);
            } else if (size < PARTICLE_RECORD_ANGLE) {
                context->DrawViewQuad(r->m_Position, left * s, up * (s * r->m_Stretch), texture, r->m_Color);
            } else {
                // Turns both sides by m_Angle radians within their own plane. At a quarter turn
                // the first side becomes -up and the second -left, with the stretch still on the
                // second.
                const float c = std::cos(r->m_Angle), n = std::sin(r->m_Angle);
                context->DrawViewQuad(r->m_Position, (left * c + up * n) * -s,
                                      (left * -n + up * c) * (s * r->m_Stretch), texture, r->m_Color);
            }
        }
        i = r->m_Next;
    }
}
