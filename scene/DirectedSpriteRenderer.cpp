// The directed renderer.
#include "scene/DirectedSpriteRenderer.h"

#include "scene/MeshRenderer.h"
#include "scene/ParticleSystem.h"

// Walks the system's live list and draws each visible particle as a textured segment centred on
// its position and laid along its velocity.
void CDirectedSpriteRenderer::Render(CParticleSystem* system, const uint8_t* /*block*/, CMeshRenderer* context)
{
    // Smaller records have no stretch value, so m_Stretch may be read only when this holds.
    const bool stretched = system->GetRecordSize() >= PARTICLE_RECORD_STRETCH;
    const uint32_t frame = context->m_FrameCounter;
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        const TParticle* r = system->GetRecord(i);
        if (IsParticleVisible(system, i, frame)) {
            const float length = ApproxLength(r->m_Velocity);
            // A zero velocity stays zero instead of dividing by zero, and both ends of the segment
            // then meet at the particle's position.
            const TVector3 direction = r->m_Velocity * (length != 0.0f ? 1.0f / length : 1.0f);
            const float half = stretched ? r->m_Size * r->m_Stretch : r->m_Size;
            context->DrawClippedSegment(r->m_Position - direction * half, r->m_Position + direction * half, r->m_Size,
                                        system->FrameTexture(r, i), r->m_Color, r->m_Color);
        }
        i = r->m_Next;
    }
}
