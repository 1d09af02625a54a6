// Image handles, the shared drawing entry points and the factory functions.
#include "render/Image.h"

#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/HiColorImage.h"
#include "render/ImageBlit.h"
#include "render/RleImage.h"
#include "render/SurfaceInfo.h"

#include <algorithm>
#include <cstring>

// Manages image lifetime, clips and dispatches drawing, and turns file images into objects. An
// image starts with one reference, which its first handle adopts; copying a handle adds one, and
// the last release deletes the image. Surface drawing goes through BlitRows, which clips, records
// the destination's row format in the image and then calls the kind's row method line by line.
// Loading reads the bytes, picks a kind from the first few and passes the buffer to that class,
// whose failure comes back as an empty handle.
int32_t g_ScreenDepth = 16;

CImageRef::CImageRef(const CImageRef& other) : m_Image(other.m_Image)
{
    if (m_Image)
        m_Image->AddRef();
}

CImageRef& CImageRef::operator=(const CImageRef& other)
{
    CImage* image = other.m_Image;
    // The new reference is taken before the old one is dropped. Assigning a handle to itself would
    // otherwise delete an image whose count is 1 and then store the dangling pointer.
    if (image)
        image->AddRef();
    Reset();
    m_Image = image;
    return *this;
}

CImageRef& CImageRef::operator=(CImageRef&& other) noexcept
{
    // Without this test a self-move would release the image and leave the handle empty.
    if (this != &other) {
        Reset();
        m_Image = other.m_Image;
        other.m_Image = nullptr;
    }
    return *this;
}

CImageRef::~CImageRef() { Reset(); }

void CImageRef::Reset()
{
    if (m_Image) {
        CImage* image = m_Image;
        // The handle is emptied before the release, so it does not point at the image while the
        // destructor may be running.
        m_Image = nullptr;
        image->Release();
    }
}

// The image may be gone on return, so the caller must not touch it afterwards. The count is a
// plain integer, so threads sharing an image need their own locking.
void CImage::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

int CImage::DrawAt(CImageRef target, int32_t x, int32_t y)
{
    const TImageRect src{0, 0, m_Width, m_Height};
    const TImageRect dst{x, y, x + m_Width, y + m_Height};
    return DrawTo(std::move(target), src, dst);
}

int CImage::DrawWhole(const TSurfaceView& view, const TImageRect& dst)
{
    return BlitRows(view.bits, TImageRect{0, 0, m_Width, m_Height}, dst, view.width, view.height, view.pitch,
                    view.bitsPerPixel);
}

int CImage::DrawToSurface(const TSurfaceView& view, const TImageRect& src, const TImageRect& dst)
{
    return BlitRows(view.bits, src, dst, view.width, view.height, view.pitch, view.bitsPerPixel);
}

int CImage::BlitRows(uint8_t* destBits, const TImageRect& srcRect, const TImageRect& dstRect, int32_t destWidth,
                     int32_t destHeight, int32_t destPitch, int32_t destDepth)
{
    const ERowFormat format = RowFormatForDepth(destDepth);
    if (!destBits || format == ROW_FORMAT_NONE || !(m_Flags & IMAGE_LOADED) || destWidth <= 0 || destHeight <= 0)
        return 0;
    TImageRect src = srcRect;
    TImageRect dst = dstRect;
    // Corners are inclusive, hence the + 1. 64-bit arithmetic keeps extreme coordinates from
    // overflowing.
    const int64_t srcW = int64_t(src.x1) - src.x0 + 1;
    const int64_t srcH = int64_t(src.y1) - src.y0 + 1;
    const int64_t dstW = int64_t(dst.x1) - dst.x0 + 1;
    const int64_t dstH = int64_t(dst.y1) - dst.y0 + 1;
    // Doubled rows write 16-bit pixels, so only 16-bit destinations take them.
    const bool doubled = srcW > 0 && srcH > 0 && srcW == dstW / 2 && srcH == dstH / 2 &&
                         (format == ROW_FORMAT_555 || format == ROW_FORMAT_565);
    if (doubled)
        ClipBlitRectsDoubled(src, dst, m_Width, m_Height, destWidth, destHeight);
    else
        ClipBlitRects(src, dst, m_Width, m_Height, destWidth, destHeight);
    // A rectangle lying wholly outside ends up inverted or negative after clipping, and there is
    // nothing to draw.
    if (src.x1 < src.x0 || src.y1 < src.y0 || src.x0 < 0 || src.y0 < 0 || dst.x0 < 0 || dst.y0 < 0)
        return 0;
    int32_t count = src.x1 - src.x0 + 1;
    int32_t rows = src.y1 - src.y0 + 1;
    if (doubled) {
        // The halved clip can leave one source pixel more than the target has room for.
        count = std::min(count, (destWidth - dst.x0) / 2);
        rows = std::min(rows, (destHeight - dst.y0) / 2);
    } else {
        count = std::min(count, destWidth - dst.x0);
        rows = std::min(rows, destHeight - dst.y0);
    }
    if (count <= 0 || rows <= 0)
        return 0;
    // The row methods read this member, so it must be set before the loop. It belongs to the
    // image, so two blits of one image to different formats must not overlap in time.
    m_RowFormat = format;
    const int32_t bpp = RowFormatBytes(format);
    // Offsets are signed, so a negative pitch steps backwards through memory from row 0.
    uint8_t* row = destBits + static_cast<ptrdiff_t>(dst.x0) * bpp + static_cast<ptrdiff_t>(dst.y0) * destPitch;
    for (int32_t i = 0; i < rows; ++i) {
        if (doubled) {
            DrawRowDoubled(row, src.y0 + i, src.x0, count, destPitch);
            // Each source row fills two destination lines, so the pointer moves by two pitches.
            row += 2 * static_cast<ptrdiff_t>(destPitch);
        } else {
            DrawRow(row, src.y0 + i, src.x0, count);
            row += destPitch;
        }
    }
    return 1;
}

void CImage::GetSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
}

// The base treats the whole image as content. Corners are inclusive, so a width of 100 gives x1 =
// 99.
void CImage::GetContentBounds(TImageRect& out) { out = TImageRect{0, 0, m_Width - 1, m_Height - 1}; }

void CImage::CheckValid() const
{
    if (!(m_Flags & (IMAGE_FROM_BMP | IMAGE_FROM_TIFF | IMAGE_RUN_LENGTH)))
        DebugPrintf("Invalid DIB");
}

// Looks at the leading bytes alone and checks nothing further; the class that receives the data
// decides whether it is well formed.
EImageFormat DetectImageFormat(const uint8_t* data, size_t size)
{
    if (!data || size < 2)
        return IMAGE_FORMAT_INVALID;
    if (data[0] == 'B' && data[1] == 'M')
        return IMAGE_FORMAT_BMP;
    if (data[0] == 'Q' && data[1] == 'Z')
        return IMAGE_FORMAT_RLE;
    if ((data[0] == 'M' && data[1] == 'M') || (data[0] == 'I' && data[1] == 'I'))
        return IMAGE_FORMAT_TIFF;
    if (data[0] == 'Q' && data[1] == '2')
        return IMAGE_FORMAT_HICOLOR;
    // TGA has no signature at the start, so it is tried last: no ID field, no colour map, then
    // image type 2 for plain or 10 for run-length true colour.
    if (size >= 3 && data[0] == 0 && data[1] == 0) {
        if (data[2] == 2)
            return IMAGE_FORMAT_TGA;
        if (data[2] == 10)
            return IMAGE_FORMAT_TGA_RLE;
    }
    return IMAGE_FORMAT_INVALID;
}

CImageRef CreateImageFromBuffer(std::vector<uint8_t>&& data)
{
    // An empty buffer is reported as invalid by the detection and ends in the default case.
    switch (DetectImageFormat(data.data(), data.size())) {
    case IMAGE_FORMAT_BMP:
    case IMAGE_FORMAT_TIFF:
    case IMAGE_FORMAT_TGA:
    case IMAGE_FORMAT_TGA_RLE: return CDibImage::CreateFromFile(std::move(data));
    case IMAGE_FORMAT_RLE: return CRleImage::CreateFromFile(std::move(data));
    case IMAGE_FORMAT_HICOLOR: return CHiColorImage::CreateFromFile(std::move(data));
    default: return CImageRef();
    }
}

CImageRef CreateImageFromMemory(const void* data, size_t size)
{
    if (!data || size == 0)
        return CImageRef();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return CreateImageFromBuffer(std::vector<uint8_t>(bytes, bytes + size));
}

CImageRef LoadImageFile(const char* fileName)
{
    if (!fileName || !*fileName)
        return CImageRef();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(ResolvePath(fileName), data)) {
        DebugPrintf("Failed File Open");
        return CImageRef();
    }
    CImageRef image = CreateImageFromBuffer(std::move(data));
    // The flag is set on images loaded from a file here, not on those made through the memory
    // factories. A file that was read but not recognised gives an empty handle without the message
    // above.
    if (image)
        image->SetOwnsData();
    return image;
}

CImageRef CreateBlankImage(int32_t width, int32_t height, int32_t depth)
{
    return CDibImage::CreateBlank(width, height, depth);
}
