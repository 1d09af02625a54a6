// Fuzzes the ".bin" texture reader (raw and JPEG-coded levels) and the texture ".tga" reader.
#include "platform/DebugOutput.h"
#include "render/Texture.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Parses the input as a ".bin" texture with the drop flag off and on, and writes any result that
// has pixels back out uncompressed to be read again. The same bytes, with a patched header, then
// go to the Targa reader. Seeds cover raw and compressed levels, with and without varying alpha.
std::vector<uint8_t> MakeSeed(uint32_t side, int32_t compression, bool alpha)
{
    std::vector<uint8_t> texels(size_t(side) * side * 4);
    // Alpha cycles through 0, 120 and 240 from texel to texel, or stays at 255.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>((i % 4 == 3) ? (alpha ? (i / 4 % 3) * 120 : 255) : i * 7);
    CTexture t;
    t.CreateFromPixels(texels.data(), 4, side, side, 0xff0000, 0xff00, 0xff, 0xff000000u, 0x113, "seed");
    std::vector<uint8_t> out;
    t.Write(out, compression);
    return out;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    seeds.push_back(MakeSeed(16, 0, true));
    seeds.push_back(MakeSeed(8, 1, true));
    seeds.push_back(MakeSeed(16, 1, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    for (int drop = 0; drop < 2; ++drop) {
        CTexture t;
        if (t.ParseBin(nullptr, data, size, drop != 0, true) && t.HasPixels()) {
            t.GetTexelColor(0.3f, -0.7f);
            std::vector<uint8_t> out;
            t.Write(out, 0);
            // The texture written must read back.
            CTexture back;
            if (!back.ParseBin(nullptr, out.data(), out.size(), false, true))
                __builtin_trap();
        }
    }
    CTexture tga;
    std::vector<uint8_t> bytes(data, data + size);
    // Byte 16 is the last one patched, hence the 17. The patch sets no image ID, uncompressed true
    // colour, and 24 or 32 bits per pixel by the lowest bit of byte 16.
    if (bytes.size() >= 17) {
        bytes[0] = 0;
        bytes[2] = 2;
        bytes[16] = (bytes[16] & 1) ? 32 : 24;
    }
    if (tga.LoadTargaFromMemory(bytes.data(), bytes.size(), "fuzz.tga", 0x113))
        tga.BuildTarga32(false);
    return 0;
}
