// sets the height-to-width ratio the renderers use.
#include "scene/ParticleSquashAndStretch.h"

#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <cmath>

// The block is ignored because the text is fixed: WriteLifeTimingComment receives the two lines
// with their count, taken from the array's size.
void CParticleSquashAndStretch::WriteParams(const uint8_t* /*block*/, std::string& text) const
{
    static const char* const LINES[] = {"// Specify a function whose range is the particle life (0 to 1) and",
                                        "// whose value is the stretch amount (height over width)"};
    WriteLifeTimingComment(text, LINES, static_cast<int>(sizeof(LINES) / sizeof(LINES[0])));
}

// The value depends on life alone, so dt plays no part. With a positive life rate m_Life falls
// from 1, so a newborn reads the curve at 1 and a dying particle near 0.
void CParticleSquashAndStretch::Update(CParticleSystem* system, const uint8_t* block, [[maybe_unused]] float dt)
{
    const CTimingFunction timing(block);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const float t = timing.Evaluate(r->m_Life);
        r->m_Stretch = t;
        i = r->m_Next;
    }
}
