// The resource library's loader of WAV files (resource type 6): each file becomes a CSoundSample.
#pragma once

#include "core/ResourceLibrary.h"

class CSoundSampleLoader : public IResourceLoader
{
public:
    // Null, with a debug line, for a file that cannot be read or is no playable WAV file.
    void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) override;
    void Unload(void* object, int32_t type) override;
};
