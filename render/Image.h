// The reference-counted 2-D image: the common record of the three image kinds, the handle, surface views and the
// factory functions that detect a file image's kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CImage;
class CRleImage;
class CHiColorImage;
class CDibImage;

// Image flag bits (the common flag word of every kind).
constexpr uint16_t IMAGE_LOADED = 0x1;
constexpr uint16_t IMAGE_HAS_ALPHA = 0x2;
constexpr uint16_t IMAGE_FROM_BMP = 0x8;
constexpr uint16_t IMAGE_FROM_TIFF = 0x10;
constexpr uint16_t IMAGE_FROM_TGA = 0x20;
constexpr uint16_t IMAGE_RUN_LENGTH = 0x40;
constexpr uint16_t IMAGE_OWNS_DATA = 0x80;
constexpr uint16_t IMAGE_DITHER = 0x100;
constexpr uint16_t IMAGE_ALPHA_MASK = 0x200;
constexpr uint16_t IMAGE_PACKED = 0x1000;

// Largest side any image reader accepts; keeps width x height x 4 well inside 32 bits.
constexpr int32_t MAX_IMAGE_SIDE = 16384;
// Largest pixel count (width x height) a reader accepts before allocating.
constexpr int64_t MAX_IMAGE_PIXELS = 64LL * 1024 * 1024;

// Kinds found by DetectImageFormat, in the order of the tests.
enum EImageFormat : int {
    IMAGE_FORMAT_BMP = 0,
    IMAGE_FORMAT_TIFF = 1,
    IMAGE_FORMAT_RLE = 2,     // "QZ"
    IMAGE_FORMAT_HICOLOR = 3, // "Q2"
    IMAGE_FORMAT_TGA = 4,
    IMAGE_FORMAT_TGA_RLE = 5,
    IMAGE_FORMAT_INVALID = 6,
};

// TGA image descriptor bit: the first stored row is the top row (else the bottom row).
constexpr uint8_t TGA_ORIGIN_TOP = 0x20;

// Rectangles are inclusive of both corners.
struct TImageRect
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The part of an image that blit code reads directly.
struct TImageInfo
{
    uint16_t flags = 0;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* pixelRows = nullptr;

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
};

// A handle holding one reference to an image (or none).
class CImageRef
{
public:
    CImageRef() = default;
    // Adopts the first reference of a newly made image.
    explicit CImageRef(CImage* adopt) : m_Image(adopt) {}
    CImageRef(const CImageRef& other);
    CImageRef(CImageRef&& other) noexcept : m_Image(other.m_Image) { other.m_Image = nullptr; }
    CImageRef& operator=(const CImageRef& other);
    CImageRef& operator=(CImageRef&& other) noexcept;
    ~CImageRef();

    CImage* Get() const { return m_Image; }
    CImage* operator->() const { return m_Image; }
    explicit operator bool() const { return m_Image != nullptr; }
    void Reset();

private:
    CImage* m_Image = nullptr;
};

// A locked drawing surface used as a blit destination; owner is the image whose bits these are (none for a back
// buffer).
struct TSurfaceView
{
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bitsPerPixel = 0;
    CImageRef owner;
};

// Base of the three image kinds. Operations a kind does not support keep their neutral result.
class CImage
{
public:
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    virtual ~CImage() = default;

    void AddRef() { ++m_RefCount; }
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Double dispatch targets: the source calls the one that matches its own kind.
    virtual int BlitFromHiColor(CHiColorImage& source, const TImageRect& src, const TImageRect& dst) { return 0; }
    virtual int BlitFromRle(CRleImage& source, const TImageRect& src, const TImageRect& dst) { return 0; }
    virtual int BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) { return 0; }
    virtual int StretchFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst) { return 0; }
    virtual int ConvertFromDibDithered(CDibImage& source, const TImageRect& src, const TImageRect& dst) { return 0; }

    // Writes count pixels of row y from column x with the row writers BlitRows selected.
    virtual void DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count) {}
    virtual void DrawRowDoubled(uint8_t* dest, int32_t y, int32_t x, int32_t count, int32_t destPitch) {}

    int DrawAt(CImageRef target, int32_t x, int32_t y);
    virtual int DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst) = 0;
    virtual int StretchTo(CImageRef target, const TImageRect& src, const TImageRect& dst) { return 0; }
    int DrawWhole(const TSurfaceView& view, const TImageRect& dst);
    int DrawToSurface(const TSurfaceView& view, const TImageRect& src, const TImageRect& dst);
    // Clips, picks the row writers for the destination depth and draws row by row (run-length kinds).
    virtual int BlitRows(uint8_t* destBits, const TImageRect& src, const TImageRect& dst, int32_t destWidth,
                         int32_t destHeight, int32_t destPitch, int32_t destDepth);

    virtual int SetPixelFormat(int32_t format) { return 0; }
    virtual void ApplyGamma(float exponent) {}
    virtual void SetPaletteSize(int32_t count) {}
    virtual const uint16_t* GetPalette(int32_t* count) { return nullptr; }
    virtual int ConvertTo(CImageRef target, const TImageRect& src, const TImageRect& dst) { return 0; }
    void GetSize(int32_t* width, int32_t* height) const;
    virtual void SetColorKey(uint32_t color) {}
    virtual int32_t GetPixel(int32_t x, int32_t y) { return -1; }
    virtual int SetPixel(int32_t x, int32_t y, uint32_t color) { return 0; }
    virtual void GetContentBounds(TImageRect& out);
    virtual int32_t FindOpaquePixel(int32_t x) { return -1; }
    virtual void BuildPairTable() {}
    virtual CImageRef Clone() = 0;
    virtual void FlipVertical() {}
    virtual void MirrorHorizontal() {}
    virtual int SaveFile(const char* fileName) { return 0; }
    // The file image into out (or only its size without out); -1 when the kind has no memory image.
    virtual int32_t SaveToMemory(std::vector<uint8_t>* out) { return -1; }
    void CheckValid() const;
    void SetOwnsData() { m_Flags |= IMAGE_OWNS_DATA; }

    TImageInfo GetInfo() const { return {m_Flags, m_Depth, m_Width, m_Height, m_Pitch, m_PixelRows}; }
    uint16_t GetFlags() const { return m_Flags; }
    int32_t GetDepth() const { return m_Depth; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetPitch() const { return m_Pitch; }
    bool IsLoaded() const { return (m_Flags & IMAGE_LOADED) != 0; }

protected:
    CImage() = default;

    int32_t m_RefCount = 1;
    uint16_t m_Flags = 0;
    int32_t m_Depth = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Pitch = 0;
    uint8_t* m_PixelRows = nullptr;
    // The writers chosen by the last BlitRows (an ERowFormat).
    int32_t m_RowFormat = 0;
};

EImageFormat DetectImageFormat(const uint8_t* data, size_t size);
// Makes an image of the detected kind from a copy of the file image; an empty handle when the data is not a
// well-formed image.
CImageRef CreateImageFromMemory(const void* data, size_t size);
// The same, taking the buffer over (no copy).
CImageRef CreateImageFromBuffer(std::vector<uint8_t>&& data);
// Reads a whole file and makes the image from it (flag 0x80: the image owns its buffer). "Failed File Open" on the
// debugger output when the file cannot be read.
CImageRef LoadImageFile(const char* fileName);
// A blank DIB image of the size and depth (8, 15, 16, 24 or 32).
CImageRef CreateBlankImage(int32_t width, int32_t height, int32_t depth);
