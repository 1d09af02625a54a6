// The 16-bit run-length image: parsing with validation, row drawing, pixel format changes and building from DIBs.
#include "render/HiColorImage.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/ImageBlit.h"
#include "render/Pixel16.h"
#include "render/RunLengthSpans.h"

#include <algorithm>
#include <cstring>

namespace {

// Kinds 1..3 with a u16 count: skips carry no data, blends a pixel and an alpha code per pixel, copies a pixel.
struct THiColorSpans
{
    // The run-length helpers take this struct as a template argument, so these two kinds and the
    // head decoder are how they learn this format's spans.
    static constexpr uint8_t END_KIND = HICOLOR_SPAN_END;
    static constexpr uint8_t SKIP_KIND = HICOLOR_SPAN_SKIP;
    // Decodes the three-byte span head. It returns 3 on success, 0 for a byte outside kinds 1 to 3
    // (the end byte 0 included), and RUN_HEAD_CUT when the kind is valid but its count is cut off.
    // The kind is read before available is tested, so at least one byte must be there.
    static size_t DecodeHead(const uint8_t* p, size_t available, TRunSpan& s)
    {
        const uint8_t kind = p[0];
        if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
            return 0;
        if (available < 3)
            return RUN_HEAD_CUT;
        s.kind = kind;
        s.count = ReadLE16(p + 1);
        const size_t n = static_cast<size_t>(s.count);
        // Bytes 02 03 00 head a blend of 3 pixels with 9 data bytes, 12 bytes with the head. A
        // copy of the same count has 6 data bytes and a skip none.
        s.dataBytes = kind == HICOLOR_SPAN_BLEND ? 3 * n : kind == HICOLOR_SPAN_COPY ? 2 * n : 0;
        // In a blend the alpha code follows the two pixel bytes, so codes lie at offsets 2, 5, 8
        // and so on in the data.
        s.alphaAt = 2;
        s.alphaStep = kind == HICOLOR_SPAN_BLEND ? 3 : 0;
        s.data = p + 3;
        return 3;
    }
};

// 24- and 32-bit destinations take each 5-bit channel << 3 (green from its top 5 bits for 5-6-5).
inline void Split(uint16_t p, int32_t format, int& r, int& g, int& b)
{
    // Green has six bits here and the shift by 6 drops its lowest, so all three channels come out
    // as 0 to 31. Pure green 0x07E0 gives g = 31.
    if (format == 16) {
        r = p >> 11;
        g = (p >> 6) & 31;
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
    }
    b = p & 31;
}

// Stores blue, green, red in that byte order. The low three bits stay zero, so full red 0xF800
// becomes 248, not 255.
void PutWide(uint8_t* d, uint16_t p, int32_t format, int bpp)
{
    int r, g, b;
    Split(p, format, r, g, b);
    d[0] = static_cast<uint8_t>(b << 3);
    d[1] = static_cast<uint8_t>(g << 3);
    d[2] = static_cast<uint8_t>(r << 3);
    if (bpp == 4)
        d[3] = 0;
}

// Blends on the 5-bit scale: the destination byte is reduced to 0..31, mixed, and shifted back.
// The low three bits of the old destination are therefore lost, even where the pixel is nearly
// transparent.
void BlendWide(uint8_t* d, uint16_t p, int a, int32_t format, int bpp)
{
    int r, g, b;
    Split(p, format, r, g, b);
    // The order matches the destination bytes, so one index serves both sides of the loop.
    const int s[3] = {b, g, r};
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(BlendChannel(d[c] >> 3, s[c], a, 31) << 3);
    if (bpp == 4)
        d[3] = 0;
}

} // namespace

size_t MeasureHiColorRow(const uint8_t* row, size_t available, int32_t width)
{
    return MeasureRunRow<THiColorSpans>(row, available, width, nullptr);
}

// Writes the fields without gaps, and other methods rely on the resulting offsets: total size at
// 6, format at 18, coding byte at 22, bounds at 23. Moving or resizing a field means changing the
// reads and patches in this class as well.
void WriteHiColorHeader(CByteWriter& w, const THiColorHeader& header)
{
    w.WriteU8('Q');
    w.WriteU8('2');
    w.WriteU32(100);
    w.WriteU32(header.totalBytes);
    w.WriteI32(header.width);
    w.WriteI32(header.height);
    w.WriteI32(header.format);
    w.WriteU8(header.coded ? 1 : 0);
    w.WriteI32(header.bounds.x0);
    w.WriteI32(header.bounds.y0);
    w.WriteI32(header.bounds.x1);
    w.WriteI32(header.bounds.y1);
    // These 16 zero bytes follow offset 39 and bring the header to HICOLOR_HEADER_BYTES, 55.
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
}

CImageRef CHiColorImage::CreateFromFile(std::vector<uint8_t>&& file)
{
    CHiColorImage* image = new CHiColorImage();
    // The handle adopts the first reference before parsing, so a failed parse frees the image when
    // the handle goes out of scope.
    CImageRef ref(image);
    if (!image->Parse(std::move(file)))
        return CImageRef();
    return ref;
}

// IMAGE_LOADED stays unset, so BlitRows refuses the image until BlitFromDib has given it data.
CImageRef CHiColorImage::CreateEmpty()
{
    CHiColorImage* image = new CHiColorImage();
    image->m_Depth = 16;
    image->m_Flags = IMAGE_RUN_LENGTH;
    return CImageRef(image);
}

// Checks everything on local values and stores into members only at the end, so a refused file
// leaves the image as it was. BlitFromDib depends on this when it parses over existing contents.
bool CHiColorImage::Parse(std::vector<uint8_t>&& file)
{
    CByteReader r(file);
    if (r.ReadU8() != 'Q' || r.ReadU8() != '2')
        return false;
    // The constant and the stored total size are read just to move past them; the checks below use
    // the real buffer length.
    r.ReadU32();
    r.ReadU32();
    const int32_t width = r.ReadI32();
    const int32_t height = r.ReadI32();
    const int32_t format = r.ReadI32();
    const uint8_t coding = r.ReadU8();
    if (!r.IsOk() || file.size() < HICOLOR_HEADER_BYTES || file.size() > HICOLOR_MAX_FILE_BYTES) {
        DebugPrintf("CHiColorImage: file image too short\n");
        return false;
    }
    // Positive sides must be established first, because the raw size check divides by width. The
    // product is taken in 64 bits so that it cannot overflow before the comparison.
    if (width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
        int64_t(width) * height > MAX_IMAGE_PIXELS || (format != 15 && format != 16) || coding > 1) {
        DebugPrintf("CHiColorImage: bad header (%d x %d, format %d)\n", width, height, format);
        return false;
    }
    std::vector<uint32_t> offsets;
    if (coding == 0) {
        // Counts how many full rows the data can hold instead of multiplying the sides. With width
        // 10 and height 4, 79 data bytes give 39 pixels and 3 full rows, so the file is refused;
        // 80 bytes pass, and so do longer files.
        if ((file.size() - HICOLOR_HEADER_BYTES) / 2 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
            DebugPrintf("CHiColorImage: raw rows past the end of the file\n");
            return false;
        }
    } else if (!ReadRunRowTable<THiColorSpans>(file, HICOLOR_HEADER_BYTES, width, height, offsets, "CHiColorImage",
                                               true)) {
        return false;
    }
    m_File = std::move(file);
    // Offsets count from the start of the file image, header included. For raw images the table
    // stays empty, so m_Coded must be tested before it is indexed.
    m_RowOffsets = std::move(offsets);
    m_Coded = coding == 1;
    m_Width = width;
    m_Height = height;
    m_Depth = format;
    // Coded rows differ in length and have no common pitch, which -1 marks.
    m_Pitch = m_Coded ? -1 : width * 2;
    // This points into m_File, so it is set after the move, and the buffer must not be resized
    // later without setting it again. In a coded image it addresses the row offset table, not
    // pixels.
    m_PixelRows = m_File.data() + HICOLOR_HEADER_BYTES;
    m_Flags |= IMAGE_LOADED | IMAGE_RUN_LENGTH;
    return true;
}

// dest is the address for column x, not for column 0. The pixel size comes from m_RowFormat, which
// BlitRows sets before it calls this.
void CHiColorImage::DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count)
{
    if (!dest || m_File.empty() || y < 0 || y >= m_Height || x < 0 || x >= m_Width || count <= 0)
        return;
    count = std::min(count, m_Width - x);
    const int bpp = RowFormatBytes(static_cast<ERowFormat>(m_RowFormat));
    const bool wide = bpp > 2;
    if (!m_Coded) {
        const uint8_t* src = m_File.data() + HICOLOR_HEADER_BYTES + (static_cast<size_t>(y) * m_Width + x) * 2;
        // 16-bit destinations receive the stored pixels unchanged, with no conversion between
        // 5-5-5 and 5-6-5. The image has to be brought to the destination's layout with
        // SetPixelFormat beforehand.
        if (!wide) {
            memcpy(dest, src, static_cast<size_t>(count) * 2);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            PutWide(dest + i * bpp, Load16(src + 2 * i), m_Depth, bpp);
        return;
    }
    const int32_t depth = m_Depth;
    // first is the column where the span starts, and a up to but not including b is its part
    // inside the requested range. For x = 10 and a copy span over columns 8 to 13, a is 10 and b
    // is 14: 8 bytes go from p + 4 to dest. Skip spans match neither branch and leave the
    // destination untouched.
    ForRunSpansInRange<THiColorSpans>(
        m_File.data() + m_RowOffsets[y], x, x + count, [&](const TRunSpan& s, int32_t first, int32_t a, int32_t b) {
            const uint8_t* p = s.data;
            if (s.kind == HICOLOR_SPAN_COPY) {
                if (!wide) {
                    memcpy(dest + 2 * (a - x), p + 2 * (a - first), 2 * static_cast<size_t>(b - a));
                } else {
                    for (int32_t i = a; i < b; ++i)
                        PutWide(dest + (i - x) * bpp, Load16(p + 2 * (i - first)), depth, bpp);
                }
            } else if (s.kind == HICOLOR_SPAN_BLEND) {
                if (wide) {
                    for (int32_t i = a; i < b; ++i) {
                        const uint8_t* q = p + 3 * (i - first);
                        BlendWide(dest + (i - x) * bpp, Load16(q), q[2], depth, bpp);
                    }
                } else if (depth == 16) {
                    // The blend function follows the image's own format, m_Depth, and reads the
                    // destination pixel in that same layout.
                    for (int32_t i = a; i < b; ++i) {
                        uint8_t* d = dest + 2 * (i - x);
                        const uint8_t* q = p + 3 * (i - first);
                        Store16(d, Blend565(Load16(d), Load16(q), q[2]));
                    }
                } else {
                    for (int32_t i = a; i < b; ++i) {
                        uint8_t* d = dest + 2 * (i - x);
                        const uint8_t* q = p + 3 * (i - first);
                        Store16(d, Blend555(Load16(d), Load16(q), q[2]));
                    }
                }
            }
        });
}

// Second half of the dispatch: the target's class decides how to take this kind. A target that
// does not override BlitFromHiColor returns 0 and nothing is drawn.
int CHiColorImage::DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target)
        return 0;
    return target->BlitFromHiColor(*this, src, dst);
}

// op may rewrite the two pixel bytes in place but not change their number, since span heads and
// row offsets stay as they are.
template <typename F>
void CHiColorImage::ForEachPixel(F&& op)
{
    if (m_File.empty())
        return;
    if (!m_Coded) {
        uint8_t* p = m_File.data() + HICOLOR_HEADER_BYTES;
        for (size_t i = 0; i < static_cast<size_t>(m_Width) * m_Height; ++i)
            op(p + 2 * i);
        return;
    }
    uint8_t* file = m_File.data();
    for (int32_t y = 0; y < m_Height; ++y)
        ForEachRunSpan<THiColorSpans>(file + m_RowOffsets[y], [&](const TRunSpan& s, int32_t) {
            // A blend steps over its alpha code, so op sees just the pixel. A skip gets step 0,
            // which ends the loop below at once because it has no data.
            const int step = s.kind == HICOLOR_SPAN_BLEND ? 3 : s.kind == HICOLOR_SPAN_COPY ? 2 : 0;
            // The walk reads the file; the pixels it finds there are changed in place.
            uint8_t* p = file + (s.data - file);
            for (int32_t i = 0; step && i < s.count; ++i)
                op(p + step * i);
        });
}

// Rewrites the stored pixels, not merely the label. An image without data just records the format;
// values other than 15 and 16 change nothing and return 0.
int CHiColorImage::SetPixelFormat(int32_t format)
{
    if (format != 15 && format != 16)
        return 0;
    // Pixels already in the requested layout must not be converted again, as their bits would be
    // read in the wrong layout.
    if (format != m_Depth && !m_File.empty()) {
        ForEachPixel([format](uint8_t* q) { Store16(q, ConvertPixelFormat(Load16(q), format)); });
    }
    m_Depth = format;
    // Keeps the format field of the header in step with the pixels. Clone parses m_File again and
    // would otherwise take the old layout from it.
    if (m_File.size() >= HICOLOR_HEADER_BYTES)
        memcpy(m_File.data() + 18, &format, 4);
    return 1;
}

// Works on the stored pixels and keeps no original, so a second call adds its effect to that of
// the first.
void CHiColorImage::ApplyGamma(float exponent)
{
    const int32_t format = m_Depth;
    ForEachPixel([&](uint8_t* q) { Store16(q, GammaPixel(Load16(q), format, exponent)); });
}

// Returns a class of pixel rather than a colour: 768 for a raw or blended pixel, 1792 for a copied
// one, and -1 for a skipped one or a position outside the image.
int32_t CHiColorImage::GetPixel(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || m_File.empty())
        return -1;
    if (!m_Coded)
        return 768;
    TRunSpan s;
    if (!FindRunSpanAt<THiColorSpans>(m_File.data() + m_RowOffsets[y], x, s))
        return -1;
    return s.kind == HICOLOR_SPAN_BLEND ? 768 : s.kind == HICOLOR_SPAN_COPY ? 1792 : -1;
}

void CHiColorImage::ComputeBounds(TImageRect& out) const
{
    out = RunRowsBounds<THiColorSpans>(m_File, m_RowOffsets, m_Coded, m_Width, m_Height);
}

// Returns the bounds stored in the header without scanning rows, unlike ComputeBounds. An image
// with no data fails the read and yields all zeros.
void CHiColorImage::GetContentBounds(TImageRect& out)
{
    CByteReader r(m_File);
    r.Seek(23);
    out.x0 = r.ReadI32();
    out.y0 = r.ReadI32();
    out.x1 = r.ReadI32();
    out.y1 = r.ReadI32();
    if (!r.IsOk())
        out = TImageRect{};
}

// Builds a new header and data block and leaves m_File alone. Bounds are computed from the rows,
// so whatever the loaded header held is replaced in the result.
std::vector<uint8_t> CHiColorImage::BuildFileImage()
{
    if (m_File.empty())
        return {};
    TImageRect bounds;
    ComputeBounds(bounds);
    std::vector<uint8_t> data;
    if (m_Coded) {
        // The packed block goes straight after the header, so it has to begin with the row offset
        // table that Parse expects there.
        data = PackRunRows<THiColorSpans>(m_File, m_RowOffsets, m_Width, HICOLOR_HEADER_BYTES);
    } else {
        const uint8_t* p = m_File.data() + HICOLOR_HEADER_BYTES;
        data.assign(p, p + 2 * static_cast<size_t>(m_Width) * m_Height);
    }
    CByteWriter w;
    WriteHiColorHeader(w, THiColorHeader{static_cast<uint32_t>(HICOLOR_HEADER_BYTES + data.size()), m_Width, m_Height,
                                         m_Depth, m_Coded, bounds});
    w.WriteBytes(data.data(), data.size());
    return std::move(w.Bytes());
}

int CHiColorImage::SaveFile(const char* fileName)
{
    if (!fileName || !*fileName || m_File.empty())
        return 0;
    const std::vector<uint8_t> file = BuildFileImage();
    return WriteFileAtomic(ResolvePath(fileName), file.data(), file.size()) ? 1 : 0;
}

// Copies the file image and parses it anew, so the offsets and m_PixelRows of the copy refer to
// its own buffer. Without data there is no header to parse, hence the fresh empty image.
CImageRef CHiColorImage::Clone()
{
    if (m_File.empty())
        return CreateEmpty();
    CHiColorImage* copy = new CHiColorImage();
    CImageRef ref(copy);
    if (!copy->Parse(std::vector<uint8_t>(m_File)))
        return CImageRef();
    copy->m_Flags |= IMAGE_OWNS_DATA;
    return ref;
}

size_t EncodeHiColorRow(std::vector<uint8_t>* out, const uint8_t* source, const uint8_t* alpha, int32_t width,
                        bool keyEnabled, uint32_t colorKey)
{
    std::vector<uint8_t> local;
    // The writer needs a buffer even when the caller wants just the length; the local one is then
    // thrown away.
    CRunRowWriter w(out ? *out : local);
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + 3 * x;
        int32_t k;
        // Alpha 255 is copied, 0 to 7 skipped, and 8 to 254 blended. Values under 8 would give
        // code 0 after the shift below, so blend codes run from 1 to 31; alpha 128 becomes 16.
        // When alpha is given, the colour key is not consulted.
        if (alpha)
            k = alpha[x] == 255 ? HICOLOR_SPAN_COPY : alpha[x] < 8 ? HICOLOR_SPAN_SKIP : HICOLOR_SPAN_BLEND;
        else
            k = keyEnabled && p[0] == (colorKey & 0xff) && p[1] == ((colorKey >> 8) & 0xff) &&
                        p[2] == ((colorKey >> 16) & 0xff)
                    ? HICOLOR_SPAN_SKIP
                    : HICOLOR_SPAN_COPY;
        // A new span starts when the kind changes or the current one holds 65535 pixels, the most
        // its 16-bit count can express.
        if (k != w.Kind() || w.Count() == 0xffff)
            w.Open(k, false);
        const uint16_t px = Pack565Bgr(p);
        if (k == HICOLOR_SPAN_COPY || k == HICOLOR_SPAN_BLEND) {
            // Low byte first, as Load16 reads it back when drawing.
            w.Push(static_cast<uint8_t>(px & 0xff));
            w.Push(static_cast<uint8_t>(px >> 8));
        }
        if (k == HICOLOR_SPAN_BLEND)
            w.Push(static_cast<uint8_t>(alpha[x] >> 3));
        // Skipped pixels are counted too, though they push no bytes; their count is what moves
        // later spans to the right column.
        w.AddPixel();
    }
    return w.Finish(HICOLOR_SPAN_SKIP, HICOLOR_SPAN_END);
}

// Replaces this image with the whole source; src and dst are not used. The result is 5-6-5
// whatever the source depth, coded when the source has alpha or an enabled key and raw otherwise.
int CHiColorImage::BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst)
{
    const int32_t depth = source.GetDepth();
    if (!source.IsLoaded() || (depth != 15 && depth != 16 && depth != 24))
        return 0;
    const bool coded = source.HasAlpha() || source.IsColorKeyEnabled();
    // Coded rows read 24-bit pixels; other sources would be read past their rows.
    if (coded && depth != 24)
        return 0;
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    CByteWriter w;
    // The total size is patched in below, the bounds once the rows are parsed.
    WriteHiColorHeader(w, THiColorHeader{0, width, height, 16, coded, TImageRect{}});
    const uint8_t* bits = source.GetBits();
    if (coded) {
        std::vector<uint8_t> rows;
        std::vector<uint32_t> offsets(height);
        // Rows start after the header and one 4-byte offset per row. For height 2 the base is 55 +
        // 8 = 63; if the first row takes 10 bytes, the offsets are 63 and 73.
        const size_t base = HICOLOR_HEADER_BYTES + 4 * static_cast<size_t>(height);
        for (int32_t y = 0; y < height; ++y) {
            offsets[y] = static_cast<uint32_t>(base + rows.size());
            EncodeHiColorRow(&rows, bits + static_cast<size_t>(y) * source.GetPitch(),
                             source.HasAlpha() ? source.GetAlphaPlane().data() + static_cast<size_t>(y) * width
                                               : nullptr,
                             width, source.IsColorKeyEnabled(), source.GetColorKey());
        }
        // The table comes before the rows in the file, which is why the rows are coded into their
        // own buffer first.
        for (uint32_t offset : offsets)
            w.WriteU32(offset);
        w.WriteBytes(rows.data(), rows.size());
    } else {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bits + static_cast<size_t>(y) * source.GetPitch();
            for (int32_t x = 0; x < width; ++x) {
                uint16_t px;
                if (depth == 24)
                    px = Pack565Bgr(row + 3 * x);
                else
                    px = depth == 15 ? ConvertPixelFormat(Load16(row + 2 * x), 16) : Load16(row + 2 * x);
                w.WriteU16(px);
            }
        }
    }
    // Parse refuses anything larger, and the limit also keeps the size within the 32-bit field
    // patched next.
    if (w.Size() > HICOLOR_MAX_FILE_BYTES)
        return 0;
    w.PatchU32(6, static_cast<uint32_t>(w.Size()));
    const uint16_t keep = static_cast<uint16_t>(m_Flags & IMAGE_OWNS_DATA);
    // On failure, for example with a side of 0, the earlier contents of this image remain.
    if (!Parse(std::move(w.Bytes())))
        return 0;
    // Stored bounds are those the save would compute.
    TImageRect bounds;
    // The scan needs m_File and m_RowOffsets, so it can run only after Parse. Writing the result
    // at offset 23 lets GetContentBounds return it without a save.
    ComputeBounds(bounds);
    memcpy(m_File.data() + 23, &bounds, sizeof(bounds));
    static_assert(sizeof(TImageRect) == 16, "four i32 on disk");
    m_Flags |= static_cast<uint16_t>(IMAGE_OWNS_DATA | keep);
    return 1;
}
