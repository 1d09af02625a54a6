// The paletted run-length image ("QZ"): up to 255 colours of a 16-bit palette, raw rows or rows of spans that
// carry transparency, translucency and shadows.
#pragma once

#include "render/Image.h"

#include <array>
#include <cstdint>
#include <vector>

// Span kinds of coded rows.
constexpr uint8_t RLE_SPAN_END = 0;
constexpr uint8_t RLE_SPAN_SKIP = 1;
constexpr uint8_t RLE_SPAN_BLEND = 2;
constexpr uint8_t RLE_SPAN_LITERAL = 3;
constexpr uint8_t RLE_SPAN_SHADE = 4;
constexpr uint8_t RLE_SPAN_SHADE_RUN = 5;
constexpr uint8_t RLE_SPAN_FILL = 0x80;          // + count 1..63, one index
constexpr uint8_t RLE_SPAN_SHORT_LITERAL = 0xC0; // + count 1..63, count indices

constexpr int32_t RLE_HEADER_BYTES = 33;
constexpr int32_t RLE_MAX_PALETTE = 255;
// Largest unpacked file image a reader accepts (header, palette and data).
constexpr uint32_t RLE_MAX_FILE_BYTES = 64u * 1024 * 1024;

class CByteWriter;

// The fixed fields of a "QZ" file image (RLE_HEADER_BYTES); the palette follows them.
struct TRleHeader
{
    uint32_t totalBytes = 0; // the whole file image, as unpacked
    int32_t width = 0, height = 0;
    bool coded = false;
    int32_t paletteCount = 0;
    int32_t format = 15;
    bool packed = false;
    TImageRect bounds;
};
void WriteRleHeader(CByteWriter& w, const TRleHeader& header);

class CRleImage : public CImage
{
public:
    ~CRleImage() override = default;

    // Parses a "QZ" file image (plain or bit-packed); an empty handle when it is malformed.
    static CImageRef CreateFromFile(std::vector<uint8_t>&& file);
    static CImageRef CreateEmpty();

    int BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) override;
    int ConvertFromDibDithered(CDibImage& source, const TImageRect& src, const TImageRect& dst) override;
    void DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count) override;
    void DrawRowDoubled(uint8_t* dest, int32_t y, int32_t x, int32_t count, int32_t destPitch) override;
    int DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst) override;
    int SetPixelFormat(int32_t format) override;
    void ApplyGamma(float exponent) override;
    void SetPaletteSize(int32_t count) override { m_PaletteSizeRequest = count; }
    const uint16_t* GetPalette(int32_t* count) override;
    int32_t GetPixel(int32_t x, int32_t y) override;
    void GetContentBounds(TImageRect& out) override;
    int32_t FindOpaquePixel(int32_t x) override;
    void BuildPairTable() override;
    CImageRef Clone() override;
    int SaveFile(const char* fileName) override;
    int32_t SaveToMemory(std::vector<uint8_t>* out) override;

    int WriteRowFiles(const char* namePattern);
    int WriteRowFile(const char* fileName);
    int32_t ReplaceColor(uint32_t color, uint8_t index);
    int WritePaletteFile(const char* fileName);
    // 3 bytes red, green, blue per entry, read as 5-5-5 (the palette format becomes 15).
    void GetPaletteRGB(uint8_t* out);
    uint16_t GetPaletteEntry(int32_t index) const;
    // The coded bytes of row y, none for raw rows or rows outside.
    const uint8_t* GetRowData(int32_t y) const;

    bool IsCoded() const { return m_Coded; }
    int32_t GetPaletteCount() const { return m_PaletteCount; }
    int32_t GetPaletteSizeRequest() const { return m_PaletteSizeRequest; }
    const std::vector<uint32_t>& GetPairTable() const { return m_PairTable; }
    void SetPacked(bool packed);

private:
    CRleImage() = default;
    bool Parse(std::vector<uint8_t>&& file);
    // Builds the whole file image: plain, or with the bit-packed data section.
    std::vector<uint8_t> BuildFileImage(bool packed);
    void ComputeBounds(TImageRect& out) const;

    std::vector<uint8_t> m_File;
    std::array<uint16_t, 256> m_Palette{};
    int32_t m_PaletteCount = 0;
    bool m_Coded = false;
    size_t m_DataOffset = 0;
    std::vector<uint32_t> m_RowOffsets;
    std::vector<uint32_t> m_PairTable;
    int32_t m_PaletteSizeRequest = -1;
};

// Walks one coded row: the length of its bytes up to and including the end byte, or 0 when the row runs past the
// data, past width pixels or carries an alpha above 31. pixels gets the row's covered width.
size_t MeasureRleRow(const uint8_t* row, size_t available, int32_t width, int32_t* pixels);
