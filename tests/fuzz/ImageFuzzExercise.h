// The common work of the image readers' fuzz harnesses: what a loaded image is put through.
#pragma once

#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/Image.h"
#include "render/RleImage.h"

#include <cstdint>
#include <vector>

// Draws a loaded image into small targets of every depth and through the conversions, so that a bad record
// that slipped through the reader shows up under the sanitizers.
inline void ExerciseFuzzedImage(const CImageRef& image)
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
