// The converted software-texture file ("texture<N>.bin"): any bytes load or fail with the table unchanged; what
// loads samples every texture, maps colours through the palette and writes a file that loads back the same.
#include "platform/DebugOutput.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"
#include "tools/softtextures/SoftTextureSet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const std::vector<std::unique_ptr<CTexture>> textures = MakeDefaultSoftTextures();
    std::vector<const CTexture*> list;
    for (const auto& t : textures)
        list.push_back(t.get());
    const CSoftwarePalette palette = BuildPaletteForTextures(list);
    // Detail 2 keeps the seed small; one texture alone makes a second, smaller one.
    for (size_t n : {list.size(), size_t(1)}) {
        std::vector<const CTexture*> some(list.begin(), list.begin() + static_cast<long>(std::min(n, list.size())));
        std::vector<uint8_t> file;
        std::string error;
        if (BuildSoftTextureFile(some, palette, 2, file, error))
            seeds.push_back(file);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    CSoftwareTextureTable table;
    if (!table.LoadFromMemory(data, size)) {
        if (table.GetCount() != 0 || table.GetPalette().IsValid())
            abort();
        return 0;
    }
    if (table.GetCount() > MAX_SOFTWARE_TEXTURES || !table.GetPalette().IsValid())
        abort();
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        CSoftwareTexture* t = table.Get(i);
        uint8_t bgra[4];
        for (float u : {0.0f, 0.37f, -2.5f, 1e9f})
            t->GetTexelColor(bgra, u, 0.71f - u);
    }
    for (uint32_t c = 0; c < 0x8000; c += 0x111)
        table.GetPalette().MapColor(static_cast<uint16_t>(c));
    std::vector<uint8_t> saved;
    table.SaveToMemory(saved);
    CSoftwareTextureTable again;
    if (!again.LoadFromMemory(saved.data(), saved.size()) || again.GetCount() != table.GetCount())
        abort();
    std::vector<uint8_t> resaved;
    again.SaveToMemory(resaved);
    if (resaved != saved)
        abort();
    return 0;
}
