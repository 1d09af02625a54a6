// The resource library's loader of textures: the engine's texture files and TGA images.
#pragma once

#include "core/ResourceLibrary.h"

// Load flags of a texture made from a TGA image the library finds.
constexpr uint32_t LIBRARY_TGA_LOAD_FLAGS = 0x113;

class CTextureResourceLoader : public IResourceLoader
{
public:
    // Type 2 reads the engine's texture file, type 3 a TGA image; null when the file cannot be used.
    void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) override;
    void Unload(void* object, int32_t type) override;
};
