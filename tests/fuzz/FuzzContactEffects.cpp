// The contact table's file: any text parses into a bounded table, and triggering every pair afterwards is safe.
#include "scene/ContactEffects.h"
#include "scene/ParticleCollision.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Parses the input as a contact table, plays an impact for each pair of material numbers, then
// fills the puff pool and counts it. The input's first two bytes also choose the puffs, and a
// broken bound ends in abort().
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const char* texts[] = {
        "contactparticles = (impact, SNOW, CONCRETE, data/particles/SnowPowder.psys)\n"
        "contactparticles = (bounce, SNOW, SNOW, x)\ncontactparticles = (rolling, snow, MUD, y)",
        "// comment\ncontactparticles=(sliding,ICE,ICE,z)contactparticles(=,,",
    };
    for (const char* t : texts)
        seeds.emplace_back(t, t + strlen(t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds the closing zero that c_str() needs; a zero byte inside the input ends the
    // text early.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CContactEffects effects(nullptr);
    effects.ParseContactParticles(text.c_str());
    const int32_t n = GetPhysicsMaterialCount();
    TContactEffectInfo contact;
    // Starts at -1 and ends at n, so numbers just outside the table are tried on both sides.
    for (int32_t a = -1; a <= n; ++a)
        for (int32_t b = -1; b <= n; ++b) {
            if (effects.GetElements(a, b).size() > size)
                abort();
            contact.m_OwnMaterial = a;
            contact.m_OtherMaterial = b;
            effects.OnImpact(contact, TVector3(0.0f, 0.0f, -1.0f), 2.0f, 0.033f);
        }
    // Puffs from any emitter stay within the pool.
    const int32_t kind = size ? data[0] % 6 - 1 : 0;
    const int32_t count = size > 1 ? static_cast<int32_t>(data[1]) : 3;
    effects.GetPuffSystem().AddEmitter(kind, TVector3(), TVector3(0.0f, 0.0f, 1.0f), count, 2.0f, 1.0f, 1.0f, nullptr);
    for (int i = 0; i < 30; ++i)
        effects.Update(0.033f);
    int32_t total = 0;
    for (int32_t k = 0; k < PUFF_KIND_COUNT; ++k)
        total += effects.GetPuffSystem().GetCount(k);
    if (total > MAX_PUFF_RECORDS)
        abort();
    return 0;
}
