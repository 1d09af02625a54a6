// The device-independent image: pixels in a top-down buffer of 8, 15, 16, 24 or 32 bits with an optional alpha
// plane, loaded from BMP, TGA (raw and run-length) and uncompressed TIFF data, saved as BMP.
#pragma once

#include "render/Image.h"

#include <array>
#include <cstdint>
#include <vector>

class CDibImage : public CImage
{
public:
    ~CDibImage() override = default;

    // Loads BMP, TIFF or TGA data; an empty handle when it is malformed. Unsupported depths and compressions give
    // an image that is not loaded (as a failed DIB section would).
    static CImageRef CreateFromFile(std::vector<uint8_t>&& file);
    static CImageRef CreateBlank(int32_t width, int32_t height, int32_t depth);

    int BlitFromHiColor(CHiColorImage& source, const TImageRect& src, const TImageRect& dst) override;
    int BlitFromRle(CRleImage& source, const TImageRect& src, const TImageRect& dst) override;
    int BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) override;
    int StretchFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) override;
    int DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst) override;
    int StretchTo(CImageRef target, const TImageRect& src, const TImageRect& dst) override;
    int ConvertTo(CImageRef target, const TImageRect& src, const TImageRect& dst) override;
    int BlitRows(uint8_t* destBits, const TImageRect& src, const TImageRect& dst, int32_t destWidth, int32_t destHeight,
                 int32_t destPitch, int32_t destDepth) override
    {
        return 0;
    }
    void ApplyGamma(float exponent) override;
    void SetColorKey(uint32_t color) override;
    // The colour as 0x00BBGGRR, -1 outside, on the colour key or (with the alpha test) where alpha is 0.
    int32_t GetPixel(int32_t x, int32_t y) override;
    // colour is 0x00BBGGRR.
    int SetPixel(int32_t x, int32_t y, uint32_t color) override;
    CImageRef Clone() override;
    void FlipVertical() override;
    void MirrorHorizontal() override;
    // Writes a BMP; 1 when the file was written, 0 otherwise.
    int SaveFile(const char* fileName) override;
    // The BMP file image this image saves as.
    std::vector<uint8_t> BuildBmpFile() const;

    uint8_t* GetBits() { return m_Bits.data(); }
    const uint8_t* GetBits() const { return m_Bits.data(); }
    bool HasAlpha() const { return (m_Flags & IMAGE_HAS_ALPHA) != 0 && !m_Alpha.empty(); }
    const std::vector<uint8_t>& GetAlphaPlane() const { return m_Alpha; }
    // Gives the image an alpha plane of width x height bytes (sets 0x2); an empty plane removes it.
    void SetAlphaPlane(std::vector<uint8_t>&& alpha);
    uint32_t GetColorKey() const { return m_ColorKey; }
    bool IsColorKeyEnabled() const { return m_KeyEnabled; }
    void SetAlphaMaskMode(bool on);
    // Reads the colour of a pixel as 8-bit channels whatever the depth (5-bit channels widened c << 3 | c >> 2).
    void ReadRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // True when a TGA file image's descriptor says its first stored row is the top row.
    static bool IsTargaTopDown(const uint8_t* data, size_t size);

private:
    CDibImage() = default;
    bool CreateSection(int32_t width, int32_t height, int32_t depth);
    bool Load(std::vector<uint8_t>&& file);
    bool LoadBmp();
    bool LoadTga(const std::vector<uint8_t>& data);
    bool LoadTiff();
    void WriteRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
    int StretchDibGdi(CDibImage& source, const TImageRect& src, const TImageRect& dst);

    std::vector<uint8_t> m_Bits;
    std::vector<uint8_t> m_Alpha;
    std::vector<uint8_t> m_Source;
    std::array<uint32_t, 256> m_ColorTable{};
    uint32_t m_ColorKey = 0xff000000u;
    bool m_KeyEnabled = false;
    bool m_AlphaTest = false;
};
