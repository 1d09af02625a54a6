// Textures from ".bmp" files (24-bit only): any bytes load or fail with a texture that holds nothing; what loads
// samples, converts to the software table's 8-bit form and writes a ".bin" that reads back.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    for (const int side : {4, 6}) {
        CImageRef dib = CreateBlankImage(side, side / 2 + 1, 24);
        for (int i = 0; i < side; ++i)
            dib->SetPixel(i, i % 2, 0x102030u * static_cast<uint32_t>(i + 1));
        seeds.push_back(static_cast<CDibImage*>(dib.Get())->BuildBmpFile());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    // Every input goes to this reader: the magic is put in place.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 2) {
        bytes[0] = 'B';
        bytes[1] = 'M';
    }
    const uint32_t flags = size > 2 ? (data[2] & 1 ? TEXTURE_REQUEST_SQUARE : 0) |
                                          (data[2] & 2 ? TEXTURE_REQUEST_POWER_OF_TWO : 0) |
                                          (data[2] & 4 ? TEXTURE_REQUEST_MIPS : 0)
                                    : 0;
    CTexture t;
    if (!t.LoadBitmapFromMemory(bytes.data(), bytes.size(), "fuzz.bmp", flags))
        return 0;
    if (!t.HasPixels() || t.GetWidth() == 0 || t.GetHeight() == 0)
        abort();
    t.GetTexelColor(0.3f, -0.7f);
    t.GetTexelColor(7.5f, 0.0f);
    // The built-in palette's colour search is costly: made once.
    static CSoftwareTextureTable table;
    table.EnsurePalette();
    TSoftImage8 image;
    table.ConvertTexture(t, 0, image);
    std::vector<uint8_t> out;
    if (t.Write(out, 0)) {
        CTexture back;
        if (!back.ParseBin(nullptr, out.data(), out.size(), false, true))
            abort();
    }
    return 0;
}
