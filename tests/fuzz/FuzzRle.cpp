// Fuzzes the paletted run-length ("QZ") reader, plain and bit-packed.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "tests/fuzz/ImageFuzzExercise.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Seeds are three saved images: one drawn from a bitmap with an alpha plane, the same one after
// switching to packed form, and an opaque one converted with a palette size of 4. Each input is
// then stamped with the reader's magic, decoded from memory and passed to the shared image
// exercise.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CImageRef dib = CreateBlankImage(20, 6, 24);
    std::vector<uint8_t> alpha(20 * 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x) {
            dib->SetPixel(x, y, x < 10 ? 0x2040c0u : (y < 3 ? 0u : 0x00ff00u));
            // Columns 0 to 3 get alpha 0, 4 to 7 get 255, and 8 to 19 climb from 96 to 228, giving
            // flat runs beside changing values.
            alpha[y * 20 + x] = static_cast<uint8_t>(x < 4 ? 0 : x < 8 ? 255 : x * 12);
        }
    static_cast<CDibImage*>(dib.Get())->SetAlphaPlane(std::move(alpha));
    CImageRef rle = CRleImage::CreateEmpty();
    dib->DrawAt(rle, 0, 0);
    std::vector<uint8_t> plain;
    rle->SaveToMemory(&plain);
    seeds.push_back(plain);
    static_cast<CRleImage*>(rle.Get())->SetPacked(true);
    std::vector<uint8_t> packed;
    rle->SaveToMemory(&packed);
    seeds.push_back(packed);
    CImageRef opaque = CreateBlankImage(16, 4, 24);
    CImageRef raw = CRleImage::CreateEmpty();
    raw->SetPaletteSize(4);
    opaque->ConvertTo(raw, TImageRect{}, TImageRect{});
    std::vector<uint8_t> rawFile;
    raw->SaveToMemory(&rawFile);
    seeds.push_back(rawFile);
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
    // Inputs shorter than two bytes have no room for the magic and go in unchanged.
    if (bytes.size() >= 2) {
        bytes[0] = 'Q';
        bytes[1] = 'Z';
    }
    ExerciseFuzzedImage(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
