// The resource library's loader of ".psys" texts: reads the whole file and compiles it.
#pragma once

#include "core/ResourceLibrary.h"

class CParticleSystemDef;

class CParticleSystemLoader : public IResourceLoader
{
public:
    void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) override;
    void Unload(void* object, int32_t type) override;

    // The definition of a text held in memory; null (with a debug line naming the source) when it is longer than
    // a definition may be or holds a zero byte before its end.
    static CParticleSystemDef* Compile(const char* source, const uint8_t* bytes, size_t size);
};
