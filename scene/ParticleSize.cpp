// sets particle sizes over their life.
#include "scene/ParticleSize.h"

#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <cmath>

// Sets the size of the live particles straight from a timing function of their life. The whole
// block is that function, and dt plays no part because nothing is accumulated.
void CParticleSize::WriteParams(const uint8_t* /*block*/, std::string& text) const
{
    static const char* const LINES[] = {"// Specify a function whose range is the particle life (0 to 1) and",
                                        "// whose value is the size of the particles in meters",
                                        "// NOTE: this overrides any initial size or ParticleGrowth functions"};
    WriteLifeTimingComment(text, LINES, static_cast<int>(sizeof(LINES) / sizeof(LINES[0])));
}

void CParticleSize::Update(CParticleSystem* system, const uint8_t* block, [[maybe_unused]] float dt)
{
    const CTimingFunction timing(block);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const float t = timing.Evaluate(r->m_Life);
        // Assigned, not scaled: a size written by a module that ran earlier is lost, while one
        // that runs later starts from this value.
        r->m_Size = t;
        i = r->m_Next;
    }
}
