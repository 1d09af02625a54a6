// Loading ".psys" resources.
#include "scene/ParticleSystemLoader.h"

#include "core/DebugPrintf.h"
#include "core/WholeFile.h"
#include "scene/ParticleSystemDef.h"

#include <cstring>
#include <string>

// Turns a text, read from a file or already in memory, into a heap-allocated definition that
// Unload deletes.
CParticleSystemDef* CParticleSystemLoader::Compile(const char* source, const uint8_t* bytes, size_t size)
{
    if (size > MAX_PSYS_TEXT_SIZE) {
        DebugPrintf("CParticleSystemLoader: '%s' is %u bytes, more than a particle system may be (%u)\n", source,
                    static_cast<unsigned>(size), static_cast<unsigned>(MAX_PSYS_TEXT_SIZE));
        return nullptr;
    }
    // The compiler reads up to the first zero byte, so one inside the text would silently cut off
    // the rest.
    if (size && memchr(bytes, 0, size)) {
        DebugPrintf("CParticleSystemLoader: '%s' is not a text (it holds a zero byte)\n", source);
        return nullptr;
    }
    // The bytes carry no terminator; this copy supplies one.
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CParticleSystemDef* definition = ParseParticleSystemDef(text.c_str());
    // Only a message: the definition is still returned.
    if (definition->GetModuleCount() == 0)
        DebugPrintf("CParticleSystemLoader: '%s' has no module blocks; it makes no particles\n", source);
    return definition;
}

void* CParticleSystemLoader::Load(const char* path, int32_t& /*type*/, const TResourceLoadContext& /*context*/)
{
    size_t size = 0;
    uint8_t* bytes = LoadWholeFile(path, &size);
    if (!bytes)
        return nullptr;
    CParticleSystemDef* definition = Compile(path, bytes, size);
    // Runs after refusals too; a definition keeps its own bytes.
    FreeWholeFile(bytes);
    return definition;
}

void CParticleSystemLoader::Unload(void* object, int32_t /*type*/) { delete static_cast<CParticleSystemDef*>(object); }
