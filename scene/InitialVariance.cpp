// Initial life, size and colour variance.
#include "scene/InitialVariance.h"

#include "core/TextScanner.h"

#include <algorithm>
#include <cmath>

// Scales a new particle's life rate, size and colour by random amounts, so the values set before
// it act as the starting point. The settings are compiled into a block that WriteParams can turn
// back into text.
void CInitialVariance::CompileParams(const char* text, std::vector<uint8_t>& block) const
{
    TParams p{};
    p.m_SizeVariance = ReadKeyFloat(text, "SizeVariance");
    const float life = ReadKeyFloat(text, "LifeVariance");
    // A variance of 4 is stored as -0.25, and 0 stays 0 to mean no change. WriteParams applies the
    // same formula again to get 4 back.
    p.m_LifeFactor = life != 0.0f ? -1.0f / life : 0.0f;
    p.m_Color1 = ReadKeyArgb(text, "Color1");
    p.m_Color2 = ReadKeyArgb(text, "Color2");
    AppendParam(block, p);
}

void CInitialVariance::WriteParams(const uint8_t* block, std::string& text) const
{
    const TParams p = ReadParams<TParams>(block);
    WriteParamLine(text, "SizeVariance", FloatText(p.m_SizeVariance),
                   "maximum percent variance to the initial particle size.");
    WriteParamLine(text, "LifeVariance", FloatText(p.m_LifeFactor != 0.0f ? -1.0f / p.m_LifeFactor : 0.0f),
                   "maximum percent variance to the particle's life.");
    WriteParamLine(text, "Color1", ColorText(p.m_Color1), "color bound 1");
    WriteParamLine(text, "Color2", ColorText(p.m_Color2),
                   "color bound 2 (actual color can be anwhere between color1 and color2)");
}

void CInitialVariance::InitParticle(CParticleSystem* /*system*/, const uint8_t* block, TParticle* record,
                                    int32_t /*index*/, const COrientation& /*frame*/, const TVector3& /*velocity*/,
                                    CBoundedObject* /*tag*/)
{
    const TParams p = ReadParams<TParams>(block);
    // With a stored factor of -0.25, a fraction of 0.5 multiplies the rate by 0.875.
    record->m_LifeRate *= 1.0f + RandomFraction() * p.m_LifeFactor;
    record->m_Size *= 1.0f + RandomFraction() * p.m_SizeVariance;
    // Alpha first, then blue, green and red, each with its own fraction.
    static constexpr int ORDER[4] = {3, 0, 1, 2};
    uint32_t color = record->m_Color;
    for (int channel : ORDER) {
        const float r = RandomFraction();
        const int32_t a = ColorChannel(p.m_Color1, channel), b = ColorChannel(p.m_Color2, channel);
        // Picks a whole value between the bounds: 100 and 200 with a fraction of 0.5 give 150.
        const float k = std::trunc(static_cast<float>(a) + static_cast<float>(b - a) * r);
        // The picked value scales the existing channel and does not replace it: 200 * 150 / 256 is
        // cut to 117. Dividing by 256 means that even 255 by 255 gives 254.
        const float value = std::trunc(static_cast<float>(ColorChannel(color, channel)) * k / 256.0f);
        color = WithChannel(color, channel, ClampByte(value));
    }
    record->m_Color = color;
}
