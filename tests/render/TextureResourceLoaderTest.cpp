// The library's texture loader: engine texture files and TGA images by type, null for files it cannot use.
#include "render/TextureResourceLoader.h"
#include "render/Texture.h"

#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

// Runs one loader over a table of path and type pairs, checking that each load gives an object or
// null as the table says, then tries a null path. Each loaded object must have at least one mip
// level and goes back through Unload.
TEST(TextureResourceLoader, LoadsByTypeAndRefusesWhatItCannotUse)
{
    // The checks below are EXPECTs, which don't return early, so a failed one still reaches the
    // call at the end that turns the echo back on.
    PlatformSetDebugEcho(false);
    CTextureResourceLoader loader;
    TResourceLoadContext context;
    const std::string data = VALMORA_RENDER_TEST_DATA;
    const struct
    {
        std::string path;
        int32_t type;
        bool loads;
    } cases[] = {
        {data + "/sprite8.bin", RESOURCE_TEXTURE, true},  {data + "/sprite8.tga", RESOURCE_TGA, true},
        {data + "/sprite8.tga", RESOURCE_TEXTURE, false}, // a TGA is no engine texture file
        {data + "/missing.bin", RESOURCE_TEXTURE, false}, {data + "/missing.tga", RESOURCE_TGA, false},
    };
    // Load gets a mutable copy of the type, compared afterwards to show that a successful load
    // leaves it unchanged.
    for (const auto& c : cases) {
        int32_t type = c.type;
        void* object = loader.Load(c.path.c_str(), type, context);
        EXPECT_EQ(object != nullptr, c.loads) << c.path << " as " << c.type;
        if (object) {
            EXPECT_EQ(type, c.type);
            EXPECT_GT(static_cast<CTexture*>(object)->GetMipCount(), 0u) << c.path;
            loader.Unload(object, type);
        }
    }
    int32_t type = RESOURCE_TEXTURE;
    EXPECT_EQ(loader.Load(nullptr, type, context), nullptr);
    PlatformSetDebugEcho(true);
}
