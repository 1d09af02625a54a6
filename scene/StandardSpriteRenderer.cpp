// The standard sprite renderer.
#include "scene/StandardSpriteRenderer.h"

#include "scene/MeshRenderer.h"
#include "scene/ParticleSystem.h"

#include <cmath>

// Draws the live particles of a system as sprites, following the index links from the live head
// and skipping those that are not visible in the current frame. The size of the system's particle
// record picks the draw call, because a larger record carries more shape fields. The tests run
// from the smallest size up, so a field is read only when the record is large enough to hold it.
void CStandardSpriteRenderer::Render(CParticleSystem* system, const uint8_t* /*block*/, CMeshRenderer* context)
{
    const int32_t size = system->GetRecordSize();
    const uint32_t frame = context->m_FrameCounter;
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        const TParticle* r = system->GetRecord(i);
        if (IsParticleVisible(system, i, frame)) {
            CTexture* texture = system->FrameTexture(r, i);
            const float s = r->m_Size;
            if (size < PARTICLE_RECORD_STRETCH) {
                context->DrawSprite(r->m_Position, s, texture, r->m_Color);
            } else if (size < PARTICLE_RECORD_ANGLE) {
                context->DrawScreenQuad(r->m_Position, r->m_Stretch * s, 0.0f, 0.0f, s, texture, r->m_Color);
            } else if (size < PARTICLE_RECORD_ORIENTATION) {
                // The stretch scales the second axis here, not the first as in the branch above.
                // With size 2, stretch 3 and angle 0 the axes are (-2, 0) and (0, 6).
                const float c = std::cos(r->m_Angle), n = std::sin(r->m_Angle);
                const float k = s * r->m_Stretch;
                context->DrawScreenQuad(r->m_Position, -c * s, -n * s, -n * k, c * k, texture, r->m_Color);
            } else {
                const float* m = r->m_Orientation;
                // The second and third columns across the three rows, used as view-space axes.
                const TVector3 a(m[1], m[4], m[7]), b(m[2], m[5], m[8]);
                context->DrawViewQuad(r->m_Position, a * s, b * (s * r->m_Stretch), texture, r->m_Color);
            }
        }
        i = r->m_Next;
    }
}
