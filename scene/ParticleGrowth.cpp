// grows particles by a share of their size per second.
#include "scene/ParticleGrowth.h"

#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <cmath>

// Multiplies the size of the live particles by a factor taken from a timing function of their
// life, so growth compounds from update to update. The whole block is that timing function, with
// no fixed part before it.
void CParticleGrowth::WriteParams(const uint8_t* /*block*/, std::string& text) const
{
    static const char* const LINES[] = {"// Specify a function whose range is the particle life (0 to 1) and",
                                        "// whose value is the growth rate (in percent of current size per second. "
                                        "i.e. 1.0 is to double every second) "};
    WriteLifeTimingComment(text, LINES, static_cast<int>(sizeof(LINES) / sizeof(LINES[0])));
}

void CParticleGrowth::Update(CParticleSystem* system, const uint8_t* block, [[maybe_unused]] float dt)
{
    const CTimingFunction timing(block);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const float t = timing.Evaluate(r->m_Life);
        // A rate of 0.5 with dt 0.1 turns size 2 into 2.1; a rate of 0 keeps it.
        r->m_Size *= 1.0f + t * dt;
        i = r->m_Next;
    }
}
