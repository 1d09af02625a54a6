// The 16-bit run-length image ("Q2"): 5-5-5 or 5-6-5 pixels in raw rows or in rows of spans that carry
// transparency and translucency.
#pragma once

#include "render/Image.h"

#include <cstdint>
#include <vector>

constexpr int32_t HICOLOR_HEADER_BYTES = 55;
constexpr uint8_t HICOLOR_SPAN_END = 0;
constexpr uint8_t HICOLOR_SPAN_SKIP = 1;
constexpr uint8_t HICOLOR_SPAN_BLEND = 2;
constexpr uint8_t HICOLOR_SPAN_COPY = 3;
// Largest file image a reader accepts.
constexpr uint32_t HICOLOR_MAX_FILE_BYTES = 256u * 1024 * 1024;

class CByteWriter;

// The fixed fields of a "Q2" file image (HICOLOR_HEADER_BYTES).
struct THiColorHeader
{
    uint32_t totalBytes = 0;
    int32_t width = 0, height = 0;
    int32_t format = 16;
    bool coded = false;
    TImageRect bounds;
};
void WriteHiColorHeader(CByteWriter& w, const THiColorHeader& header);

class CHiColorImage : public CImage
{
public:
    ~CHiColorImage() override = default;

    // Parses a "Q2" file image; an empty handle when it is malformed.
    static CImageRef CreateFromFile(std::vector<uint8_t>&& file);
    // An image with no data yet, to be built from a DIB.
    static CImageRef CreateEmpty();

    int BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) override;
    void DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count) override;
    int DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst) override;
    int SetPixelFormat(int32_t format) override;
    void ApplyGamma(float exponent) override;
    int32_t GetPixel(int32_t x, int32_t y) override;
    void GetContentBounds(TImageRect& out) override;
    CImageRef Clone() override;
    int SaveFile(const char* fileName) override;
    // The file image as saved (with its bounds computed).
    std::vector<uint8_t> BuildFileImage();

    bool IsCoded() const { return m_Coded; }

private:
    CHiColorImage() = default;
    bool Parse(std::vector<uint8_t>&& file);
    void ComputeBounds(TImageRect& out) const;
    // Calls op(pixel address) for every pixel of raw rows and of spans 2 and 3.
    template <typename F>
    void ForEachPixel(F&& op);

    std::vector<uint8_t> m_File;
    std::vector<uint32_t> m_RowOffsets;
    bool m_Coded = false;
};

// Codes one row of a 24-bit source (bytes blue, green, red) as spans; alpha: one byte per pixel or none; without
// alpha, pixels equal to the enabled colour key (0xRRGGBB) are skipped. Appends to out when given; returns the
// coded length.
size_t EncodeHiColorRow(std::vector<uint8_t>* out, const uint8_t* source, const uint8_t* alpha, int32_t width,
                        bool keyEnabled, uint32_t colorKey);
// Walks one coded row: its length including the end byte, 0 when it runs past the data or past width pixels.
size_t MeasureHiColorRow(const uint8_t* row, size_t available, int32_t width);
