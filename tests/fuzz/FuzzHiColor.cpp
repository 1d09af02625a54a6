// Fuzzes the 16-bit run-length ("Q2") reader.
#include "platform/DebugOutput.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Draws a loaded image into small targets of every depth and through the conversions, so that a bad record
// that slipped through the reader shows up under the sanitizers.
void Exercise(const CImageRef& image)
{
    if (!image || !image->IsLoaded())
        return;
    TImageRect bounds;
    image->GetContentBounds(bounds);
    image->GetPixel(image->GetWidth() / 2, image->GetHeight() / 2);
    image->FindOpaquePixel(0);
    for (int depth : {15, 16, 24, 32}) {
        std::vector<uint8_t> bits(40 * 30 * 4, 0x55);
        TSurfaceView view{bits.data(), 40, 30, 40 * 4, depth, {}};
        image->DrawWhole(view, TImageRect{-3, -2, 36, 27});
        image->DrawToSurface(view, TImageRect{1, 1, 10, 10}, TImageRect{0, 0, 19, 19});
        CImageRef target = CreateBlankImage(33, 17, depth == 32 ? 24 : depth);
        image->DrawAt(target, -1, 2);
    }
    if (int64_t(image->GetWidth()) * image->GetHeight() <= 64 * 64) {
        CImageRef clone = image->Clone();
        if (clone)
            clone->SetPixelFormat(16);
        std::vector<uint8_t> saved;
        image->SaveToMemory(&saved);
        CImageRef rle = CRleImage::CreateEmpty();
        image->DrawAt(rle, 0, 0);
        CImageRef hi = CHiColorImage::CreateEmpty();
        image->DrawAt(hi, 0, 0);
    }
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CImageRef dib = CreateBlankImage(9, 5, 24);
    std::vector<uint8_t> alpha(9 * 5);
    for (int i = 0; i < 45; ++i) {
        dib->SetPixel(i % 9, i / 9, static_cast<uint32_t>(i) * 0x050301u);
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
    if (bytes.size() >= 2) {
        bytes[0] = 'Q';
        bytes[1] = '2';
    }
    Exercise(CreateImageFromMemory(bytes.data(), bytes.size()));
    return 0;
}
