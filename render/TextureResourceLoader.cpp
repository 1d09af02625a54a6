// Textures for the resource library.
#include "render/TextureResourceLoader.h"

#include "render/Texture.h"

// Turns a path into a heap-allocated texture that the caller owns until Unload; every type but
// RESOURCE_TGA takes the general load path, and type itself is left unchanged.
void* CTextureResourceLoader::Load(const char* path, int32_t& type, const TResourceLoadContext& context)
{
    if (!path)
        return nullptr;
    TTextureFileRef ref;
    ref.name = path;
    ref.valid = true;
    auto* texture = new CTexture();
    const bool ok = type == RESOURCE_TGA ? texture->LoadTarga(&ref, LIBRARY_TGA_LOAD_FLAGS) : texture->Load(&ref, true);
    if (!ok) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// The cast needs the exact pointer Load returned; null is harmless.
void CTextureResourceLoader::Unload(void* object, int32_t type) { delete static_cast<CTexture*>(object); }
