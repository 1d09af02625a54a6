// Colour blending over life or time.
#include "scene/ParticleBlendFunction.h"

#include "core/TextScanner.h"
#include "scene/ParticleSystem.h"
#include "scene/TimingFunction.h"

#include <algorithm>
#include <cmath>

// Picks a random destination colour for each particle at birth and recomputes the particle's
// colour from the stored pair in each Update. The block is the fixed parameters followed directly
// by the timing data, and Update depends on that order to find the timing. InitParticle and Update
// share m_Pairs, indexed by record number, which is why a system needs its own instance.
void CParticleBlendFunction::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_DestColor1 = ReadKeyArgb(text, "DestColor1");
    p.m_DestColor2 = ReadKeyArgb(text, "DestColor2");
    p.m_BlendOverLife = HasKey(text, "BlendOverParticleLife") ? 1 : 0;
    AppendParam(block, p);
    CompileTimingBlock(text, "Timing", block);
}

void CParticleBlendFunction::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "DestColor1", ColorText(p.m_DestColor1), "destination color range 1");
    WriteParamLine(text, "DestColor2", ColorText(p.m_DestColor2), "destination color range 1");
    WriteFlagLine(text, "BlendOverParticleLife", p.m_BlendOverLife != 0,
                  "specify to blend over particle life, else blend over global game time.");
    WriteTimingLine(text, "Timing", "Timing Function specified below.");
}

void CParticleBlendFunction::InitParticle(CParticleSystem* /*system*/, const uint8_t* block, TParticle* record,
                                          int32_t index, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                                          CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    uint32_t destination = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int32_t a = ColorChannel(p.m_DestColor1, channel), b = ColorChannel(p.m_DestColor2, channel);
        // Each channel has its own draw, so the result need not lie on the straight line between
        // the two colours. A channel running from 100 to 200 with a draw of 0.25 gives 125.
        const float r = RandomFraction();
        destination =
            WithChannel(destination, channel, ClampByte(static_cast<float>(a) + static_cast<float>(b - a) * r));
    }
    if (static_cast<size_t>(index) >= m_Pairs.size())
        m_Pairs.resize(static_cast<size_t>(index) + 1, TColorPair{0, 0});
    // The birth colour is whatever the record holds at this moment, so anything that sets the
    // starting colour has to run earlier. A reused record number overwrites the old pair.
    m_Pairs[static_cast<size_t>(index)] = {record->m_Color, destination};
}

void CParticleBlendFunction::Update(CParticleSystem* system, const uint8_t* block, float /*dt*/)
{
    const TParams p = ReadParams<TParams>(block);
    const CTimingFunction timing(block + sizeof(TParams));
    // The system's age is the same for all its particles, so this is evaluated once, outside the
    // loop.
    const float ageValue = timing.Evaluate(system->m_Age);
    for (int32_t i = system->GetLiveHead(); i >= 0;) {
        TParticle* r = system->GetRecord(i);
        if (static_cast<size_t>(i) < m_Pairs.size()) {
            const TColorPair& pair = m_Pairs[static_cast<size_t>(i)];
            const float t = p.m_BlendOverLife ? timing.Evaluate(r->m_Life) : ageValue;
            uint32_t color = pair.m_Destination;
            for (int channel = 0; channel < 4; ++channel) {
                const float d = static_cast<float>(ColorChannel(pair.m_Destination, channel));
                const float b = static_cast<float>(ColorChannel(pair.m_Birth, channel));
                // A timing value of 1 gives the birth colour and 0 the destination. From birth 100
                // to destination 200, a value of 0.25 gives 200 - 25 = 175.
                color = WithChannel(color, channel, ClampByte(d + std::trunc(t * (b - d))));
            }
            r->m_Color = color;
        }
        i = r->m_Next;
    }
}
