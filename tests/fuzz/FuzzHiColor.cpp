// Fuzzes the 16-bit run-length ("Q2") reader.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"
#include "tests/fuzz/ImageFuzzExercise.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Passes each input to the image loader with the magic forced, then exercises whatever comes back.
// The seeds are files built by the image class itself, by drawing one picture with an alpha plane
// and one without into empty images.
extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CImageRef dib = CreateBlankImage(9, 5, 24);
    std::vector<uint8_t> alpha(9 * 5);
    for (int i = 0; i < 45; ++i) {
        dib->SetPixel(i % 9, i / 9, static_cast<uint32_t>(i) * 0x050301u);
        // Alpha cycles through 0, 255 and 100, so neighbouring pixels differ and each row mixes
        // clear, solid and partly clear ones.
        alpha[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 100);
    }
    static_cast<CDibImage*>(dib.Get())->SetAlphaPlane(std::move(alpha));
    CImageRef hi = CHiColorImage::CreateEmpty();
    dib->DrawAt(hi, 0, 0);
    seeds.push_back(static_cast<CHiColorImage*>(hi.Get())->BuildFileImage());
    CImageRef opaque = CreateBlankImage(4, 3, 24);
    CImageRef raw = CHiColorImage::CreateEmpty();
    opaque->DrawAt(raw, 0, 0);
    seeds.push_back(static_cast<CHiColorImage*>(raw.Get())->BuildFileImage());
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
    // Inputs under two bytes have no room for the magic and go in unchanged.
    if (bytes.size() >= 2) {
        bytes[0] = 'Q';
        bytes[1] = '2';
    }
    ExerciseFuzzedImage(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
