// The particle reference scene both back ends draw: the authored snowmaker jet, run 30 ticks from seed 1 and
// seen from the side at 96 x 96.
#pragma once

#include "core/TickLength.h"
#include "platform/Files.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleModule.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "tools/meshview/MeshView.h"

#include <memory>
#include <string>
#include <vector>

namespace particletest {

constexpr int32_t SIZE = 96;
constexpr uint32_t BACKGROUND = 0xFF203040u;
constexpr uint16_t BACKGROUND_555 = (0x20 >> 3 << 10) | (0x30 >> 3 << 5) | (0x40 >> 3);

inline std::unique_ptr<CParticleSystemDef> LoadAuthored(const char* name)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(std::string(VALMORA_PARTICLE_ASSETS) + "/" + name, bytes))
        return nullptr;
    bytes.push_back(0);
    return std::unique_ptr<CParticleSystemDef>(ParseParticleSystemDef(reinterpret_cast<const char*>(bytes.data())));
}

// Without a library the system draws untextured quads, the same on both back ends.
inline void RunFixed(CParticleSystem& system, const CParticleSystemDef* def)
{
    ParticleSeedRand(1);
    system.Init(def, nullptr, COrientation(), 1.0f);
    for (int tick = 0; tick < 30; ++tick)
        system.Update(TICK_SECONDS);
}

inline TMeshViewOptions ViewOptions()
{
    TMeshViewOptions options;
    options.m_Width = options.m_Height = SIZE;
    options.m_Background = BACKGROUND;
    return options;
}

inline void Frame(CMeshView& view) { view.FrameBounds(TVector3(7.0f, 0.0f, 3.0f), 8.0f); }

// One frame of the particles alone; the software frame is left before its Present (which blanks the last row and
// column), the hardware frame is presented.
inline void DrawParticles(CMeshRenderer& context, CParticleSystem& system, bool software)
{
    context.BeginFrame();
    context.Clear(true, true, BACKGROUND);
    system.Render(&context);
    context.FlushDeferred(false);
    context.EndFrame();
    if (!software)
        context.m_Rasterizer->Present();
}

} // namespace particletest
