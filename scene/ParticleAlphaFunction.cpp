// sets the alpha channel over a particle's life.
#include "scene/ParticleAlphaFunction.h"

#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <cmath>

namespace {
// The low eight bits of the whole part; values far outside any byte keep only their low bits too.
uint32_t AlphaByte(float t)
{
    const double whole = std::trunc(static_cast<double>(t));
    if (!(std::fabs(whole) < 9.0e15))
        return 0u;
    return static_cast<uint32_t>(static_cast<int64_t>(whole) & 0xFF);
}
} // namespace

void CParticleAlphaFunction::WriteParams(const uint8_t* /*block*/, std::string& text) const
{
    static const char* const LINES[] = {"// Specify a function whose range is the particle life (0 to 1) and",
                                        "// whose value is the alpha channel of the color (0 to 255)"};
    WriteLifeTimingComment(text, LINES, static_cast<int>(sizeof(LINES) / sizeof(LINES[0])));
}

void CParticleAlphaFunction::Update(CParticleSystem* system, const uint8_t* block, [[maybe_unused]] float dt)
{
    const CTimingFunction timing(block);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        const float t = timing.Evaluate(r->m_Life);
        r->m_Color = (r->m_Color & 0x00FFFFFFu) | (AlphaByte(t) << 24);
        i = r->m_Next;
    }
}
