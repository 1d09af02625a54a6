// The frame just drawn, reduced 4 x 4 (or a part of it, at any reduction), against a reference image of
// tests/e2e/data (VALMORA_WRITE_REFERENCES=1 writes the references instead).
#pragma once

#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

// The reference images are the frame reduced 4 x 4 to keep them small.
constexpr int32_t REDUCTION = 4;
// Per channel, on 0..255: the mean difference allowed and the share of pixels allowed to differ by more than 24.
constexpr double MEAN_TOLERANCE = 2.0;
constexpr double OUTLIER_SHARE = 0.01;
// One back end's frame against the other's reference: the software back end draws textures through one 8-bit
// palette and 32 shade levels and keys translucent texels out, where the hardware one blends 16-bit textures.
constexpr double CROSS_MEAN_TOLERANCE = 7.0;
constexpr double CROSS_OUTLIER_SHARE = 0.08;

// A part of the frame (left, top, width and height in frame pixels; a width of 0 takes the whole frame), reduced
// by the given factor; border: reduced pixels left out along each edge.
inline void CompareFramePart(const std::string& name, int32_t left, int32_t top, int32_t width, int32_t height,
                             int32_t reduction, int32_t border, double meanTolerance, double outlierShare)
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    // VALMORA_FRAME_SHOTS=DIR keeps every compared frame whole, to look at.
    if (const char* shots = std::getenv("VALMORA_FRAME_SHOTS"))
        rasterizer->SaveScreenshot((std::string(shots) + "/" + name + ".bmp").c_str());
    const SurfaceInfo* info = rasterizer->LockBackBuffer();
    ASSERT_TRUE(info && info->pixels && info->bytesPerPixel == 2);
    if (width <= 0) {
        left = top = 0;
        width = static_cast<int32_t>(info->width);
        height = static_cast<int32_t>(info->height);
    }
    ASSERT_TRUE(left >= 0 && top >= 0 && left + width <= static_cast<int32_t>(info->width) &&
                top + height <= static_cast<int32_t>(info->height));
    const int32_t w = width / reduction;
    const int32_t h = height / reduction;
    std::vector<uint32_t> reduced(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum[3] = {};
            for (int32_t dy = 0; dy < reduction; ++dy) {
                const int32_t frameRow = top + y * reduction + dy;
                const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) +
                                                                    frameRow * info->pitch);
                for (int32_t dx = 0; dx < reduction; ++dx) {
                    const uint16_t p = row[left + x * reduction + dx];
                    if (info->greenMask == 0x7E0) { // 5-6-5 (the hardware back end)
                        sum[0] += ((p >> 11) & 31) * 255 / 31;
                        sum[1] += ((p >> 5) & 63) * 255 / 63;
                    } else {
                        sum[0] += ((p >> 10) & 31) * 255 / 31;
                        sum[1] += ((p >> 5) & 31) * 255 / 31;
                    }
                    sum[2] += (p & 31) * 255 / 31;
                }
            }
            const uint32_t n = static_cast<uint32_t>(reduction * reduction);
            // 0x00BBGGRR, as the images take their pixels.
            reduced[static_cast<size_t>(y) * w + x] = (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
        }
    // A loaded image's rows run top down like the frame's; the file stores them bottom up.
    const std::string path = std::string(VALMORA_E2E_TEST_DATA) + "/" + name + ".bmp";
    if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
        CImageRef image = CDibImage::CreateBlank(w, h, 24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                image->SetPixel(x, y, reduced[static_cast<size_t>(y) * w + x]);
        image->FlipVertical();
        ASSERT_TRUE(image->SaveFile(path.c_str())) << path;
        return;
    }
    CImageRef reference = LoadImageFile(path.c_str());
    ASSERT_TRUE(reference) << path;
    ASSERT_EQ(reference->GetWidth(), w);
    ASSERT_EQ(reference->GetHeight(), h);
    double total = 0.0;
    int32_t outliers = 0;
    for (int32_t y = border; y < h - border; ++y)
        for (int32_t x = border; x < w - border; ++x) {
            const uint32_t a = reduced[static_cast<size_t>(y) * w + x];
            const uint32_t b = static_cast<uint32_t>(reference->GetPixel(x, y));
            int32_t worst = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int32_t d =
                    std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
                total += d;
                worst = std::max(worst, d);
            }
            outliers += worst > 24;
        }
    EXPECT_LE(total / (3.0 * w * h), meanTolerance) << name;
    EXPECT_LE(outliers, static_cast<int32_t>(outlierShare * w * h)) << name;
}

inline void CompareFrame(const std::string& name, int32_t border = 0, double meanTolerance = MEAN_TOLERANCE,
                         double outlierShare = OUTLIER_SHARE)
{
    CompareFramePart(name, 0, 0, 0, 0, REDUCTION, border, meanTolerance, outlierShare);
}

// The back buffer as 0xRRGGBB, 8 bits a channel.
inline std::vector<uint32_t> GrabRgb(int32_t& width, int32_t& height)
{
    std::vector<uint32_t> out;
    const SurfaceInfo* info = GetRasterizer() ? GetRasterizer()->LockBackBuffer() : nullptr;
    if (!info || !info->pixels || info->bytesPerPixel != 2)
        return out;
    width = static_cast<int32_t>(info->width);
    height = static_cast<int32_t>(info->height);
    const bool green6 = info->greenMask == 0x7E0;
    out.reserve(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch);
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = row[x];
            const uint32_t r = (green6 ? (p >> 11) & 31 : (p >> 10) & 31) * 255 / 31;
            const uint32_t g = green6 ? ((p >> 5) & 63) * 255 / 63 : ((p >> 5) & 31) * 255 / 31;
            const uint32_t b = (p & 31) * 255 / 31;
            out.push_back(r << 16 | g << 8 | b);
        }
    }
    return out;
}

} // namespace e2e
