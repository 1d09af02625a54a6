// The paletted run-length image: parsing with validation, row drawing into every destination format, palette
// operations and the writers.
#include "render/RleImage.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "render/ColorReduction.h"
#include "render/DibImage.h"
#include "render/ImageBlit.h"
#include "render/Pixel16.h"
#include "render/RlePacker.h"
#include "render/RunLengthSpans.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Kinds 1..5 with a u16 count (skips, blends of an index and an alpha code per pixel, literal indices, shadows of
// an alpha code per pixel, a shadow run of one alpha code), and the one-byte heads that carry a count up to 63: a
// fill of one index and short literals.
struct TRleSpans
{
    static constexpr uint8_t END_KIND = RLE_SPAN_END;
    static constexpr uint8_t SKIP_KIND = RLE_SPAN_SKIP;
    // Returns the length of the head: 1 or 3 bytes, 0 for the end of the row, RUN_HEAD_CUT when a
    // three-byte head doesn't fit into available. p[0] is read before available is looked at, so
    // the caller must have at least one byte left. The data bytes themselves are not checked here;
    // dataBytes tells the caller how many must follow.
    static size_t DecodeHead(const uint8_t* p, size_t available, TRunSpan& s)
    {
        const uint8_t b = p[0];
        s.alphaAt = 0;
        s.alphaStep = 0;
        // This test has to come before the one for fills, because a byte of 0xC0 or more is also
        // at least 0x80. 0xC5 gives a literal of 5 indices in 5 data bytes, 0x85 a fill of 5
        // pixels from 1 data byte.
        if (b >= RLE_SPAN_SHORT_LITERAL) {
            s.kind = RLE_SPAN_SHORT_LITERAL;
            s.count = b & 63;
            s.dataBytes = static_cast<size_t>(s.count);
            s.data = p + 1;
            return 1;
        }
        if (b >= RLE_SPAN_FILL) {
            s.kind = RLE_SPAN_FILL;
            s.count = b & 63;
            s.dataBytes = 1;
            s.data = p + 1;
            return 1;
        }
        // The end byte, or a byte the drawing treats as one.
        if (b < RLE_SPAN_SKIP || b > RLE_SPAN_SHADE_RUN)
            return 0;
        // The kind byte is followed by a 16-bit count, so the head needs three bytes before
        // ReadLE16 may touch p + 1.
        if (available < 3)
            return RUN_HEAD_CUT;
        s.kind = b;
        s.count = ReadLE16(p + 1);
        const size_t n = static_cast<size_t>(s.count);
        switch (b) {
        // Index and alpha alternate, so a count of 3 takes 6 data bytes with the alphas at offsets
        // 1, 3 and 5.
        case RLE_SPAN_BLEND:
            s.dataBytes = 2 * n;
            s.alphaAt = 1;
            s.alphaStep = 2;
            break;
        case RLE_SPAN_LITERAL: s.dataBytes = n; break;
        case RLE_SPAN_SHADE:
            s.dataBytes = n;
            s.alphaStep = 1;
            break;
        // One alpha code serves the whole run, so there is one data byte whatever the count.
        case RLE_SPAN_SHADE_RUN:
            s.dataBytes = 1;
            s.alphaStep = 1;
            break;
        default: s.dataBytes = 0; break;
        }
        s.data = p + 3;
        return 3;
    }
};

template <int F>
constexpr int FormatBytes()
{
    return F == ROW_FORMAT_24 ? 3 : F == ROW_FORMAT_32 ? 4 : 2;
}

// The 16-bit formats store the palette value as it stands, so the palette must already have the
// destination's layout. The byte formats read it as 5-5-5 and write blue, green, red; the shift
// leaves the low three bits zero, so a full channel of 31 becomes 248.
template <int F>
inline void PutColor(uint8_t* d, uint16_t c)
{
    if constexpr (F == ROW_FORMAT_555 || F == ROW_FORMAT_565) {
        Store16(d, c);
    } else {
        const uint8_t b = static_cast<uint8_t>((c & 31) << 3);
        const uint8_t g = static_cast<uint8_t>(((c >> 5) & 31) << 3);
        const uint8_t r = static_cast<uint8_t>(((c >> 10) & 31) << 3);
        d[0] = b;
        d[1] = g;
        d[2] = r;
        if constexpr (F == ROW_FORMAT_32)
            d[3] = 0;
    }
}

// Mixes palette colour c into the pixel at d through a table indexed by alpha, source channel and
// destination channel, five bits per channel. The alpha isn't range checked here, so it must
// already be a valid table index.
template <int F>
inline void BlendPixel(uint8_t* d, uint16_t c, int a, const TBlendTable& blend)
{
    const auto& t = blend[a];
    if constexpr (F == ROW_FORMAT_555) {
        const uint16_t p = Load16(d);
        Store16(d, static_cast<uint16_t>(t[(c >> 10) & 31][(p >> 10) & 31] << 10 |
                                         t[(c >> 5) & 31][(p >> 5) & 31] << 5 | t[c & 31][p & 31]));
    } else if constexpr (F == ROW_FORMAT_565) {
        const uint16_t p = Load16(d);
        // Green has six bits in 5-6-5, but the table takes five: shifting by 6 drops the lowest
        // green bit, and the result goes back with that bit clear. A green of 63 is looked up as
        // 31.
        Store16(d, static_cast<uint16_t>(t[(c >> 11) & 31][(p >> 11) & 31] << 11 |
                                         t[(c >> 6) & 31][(p >> 6) & 31] << 6 | t[c & 31][p & 31]));
    } else {
        // The 8-bit destination channels are cut to five bits for the lookup and shifted back
        // afterwards; a blue of 200 is looked up as 25.
        d[0] = static_cast<uint8_t>(t[c & 31][d[0] >> 3] << 3);
        d[1] = static_cast<uint8_t>(t[(c >> 5) & 31][d[1] >> 3] << 3);
        d[2] = static_cast<uint8_t>(t[(c >> 10) & 31][d[2] >> 3] << 3);
        if constexpr (F == ROW_FORMAT_32)
            d[3] = 0;
    }
}

// Changes the destination pixel from its own channels and the alpha code alone. No palette colour
// takes part, which is why shadow spans carry no indices.
template <int F>
inline void ShadePixel(uint8_t* d, int a, const TShadeTable& shade)
{
    const auto& t = shade[a];
    if constexpr (F == ROW_FORMAT_555) {
        const uint16_t p = Load16(d);
        Store16(d, static_cast<uint16_t>(t[(p >> 10) & 31] << 10 | t[(p >> 5) & 31] << 5 | t[p & 31]));
    } else if constexpr (F == ROW_FORMAT_565) {
        const uint16_t p = Load16(d);
        Store16(d, static_cast<uint16_t>(t[(p >> 11) & 31] << 11 | t[(p >> 6) & 31] << 6 | t[p & 31]));
    } else {
        d[0] = static_cast<uint8_t>(t[d[0] >> 3] << 3);
        d[1] = static_cast<uint8_t>(t[d[1] >> 3] << 3);
        d[2] = static_cast<uint8_t>(t[d[2] >> 3] << 3);
        if constexpr (F == ROW_FORMAT_32)
            d[3] = 0;
    }
}

// With Doubled (16-bit destinations only) every source pixel becomes a 2 x 2 block, its lower half pitch bytes on.
template <int F, bool Doubled = false>
void DrawCodedRow(const uint8_t* row, const uint16_t* pal, uint8_t* dest, int32_t x, int32_t count, int32_t pitch = 0)
{
    // The offsets of 2 in put and the step of 4 assume two bytes per pixel, so doubling must not
    // be instantiated for the 24 or 32-bit formats.
    static_assert(!Doubled || F == ROW_FORMAT_555);
    constexpr int step = Doubled ? 4 : FormatBytes<F>();
    const TBlendTable& blend = GetBlendTable();
    const TShadeTable& shade = GetShadeTable();
    // op runs separately on the four pixels of a block, so blends and shadows read the background
    // of the very pixel they replace.
    auto put = [&](uint8_t* d, auto&& op) {
        op(d);
        if constexpr (Doubled) {
            op(d + 2);
            op(d + pitch);
            op(d + pitch + 2);
        }
    };
    // dest stands for column x, not for column 0. first is the column where the span starts and
    // may lie left of x; a to b is the part of it inside the range. With x = 10 and a literal that
    // starts at column 6, a is 10, reading begins at q[4] and writing at dest + 0.
    ForRunSpansInRange<TRleSpans>(row, x, x + count, [&](const TRunSpan& s, int32_t first, int32_t a, int32_t b) {
        uint8_t* d = dest + static_cast<ptrdiff_t>(a - x) * step;
        const uint8_t* q = s.data;
        switch (s.kind) {
        case RLE_SPAN_SHORT_LITERAL:
        case RLE_SPAN_LITERAL:
            for (int32_t i = a; i < b; ++i, d += step) {
                const uint16_t c = pal[q[i - first]];
                put(d, [c](uint8_t* t) { PutColor<F>(t, c); });
            }
            break;
        // A fill holds a single index, so its colour is looked up once and q isn't offset by the
        // clipped start.
        case RLE_SPAN_FILL: {
            const uint16_t c = pal[q[0]];
            for (int32_t i = a; i < b; ++i, d += step)
                put(d, [c](uint8_t* t) { PutColor<F>(t, c); });
            break;
        }
        case RLE_SPAN_BLEND:
            for (int32_t i = a; i < b; ++i, d += step) {
                const uint16_t c = pal[q[2 * (i - first)]];
                const int alpha = q[2 * (i - first) + 1];
                put(d, [&](uint8_t* t) { BlendPixel<F>(t, c, alpha, blend); });
            }
            break;
        case RLE_SPAN_SHADE:
            for (int32_t i = a; i < b; ++i, d += step) {
                const int alpha = q[i - first];
                put(d, [&](uint8_t* t) { ShadePixel<F>(t, alpha, shade); });
            }
            break;
        case RLE_SPAN_SHADE_RUN:
            for (int32_t i = a; i < b; ++i, d += step)
                put(d, [&](uint8_t* t) { ShadePixel<F>(t, q[0], shade); });
            break;
        // Skips land here and write nothing, so the background stays visible. That is how coded
        // rows carry transparency.
        default: break;
        }
    });
}

// src already points at the first pixel wanted and count must be clipped by the caller. Raw pixels
// are opaque: there is no index that is left out.
template <int F>
void DrawRawRow(const uint8_t* src, const uint16_t* pal, uint8_t* dest, int32_t count)
{
    constexpr int bpp = FormatBytes<F>();
    for (int32_t i = 0; i < count; ++i, dest += bpp)
        PutColor<F>(dest, pal[src[i]]);
}

// 3 bytes red, green, blue per entry, its channels read as 5-5-5.
void PaletteToRGB(const uint16_t* palette, int32_t count, uint8_t* out)
{
    // out must have room for 3 * count bytes. Widen5 turns the 5-bit channels into bytes.
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = palette[i];
        out[3 * i + 0] = Widen5((c >> 10) & 31);
        out[3 * i + 1] = Widen5((c >> 5) & 31);
        out[3 * i + 2] = Widen5(c & 31);
    }
}

} // namespace

size_t MeasureRleRow(const uint8_t* row, size_t available, int32_t width, int32_t* pixels)
{
    return MeasureRunRow<TRleSpans>(row, available, width, pixels);
}

// The fields add up to RLE_HEADER_BYTES: 2 + 4 + 2 + 2 + 1 + 2 + 1 + 1 + 1 + 1 + 16 = 33. The
// format byte therefore lies at offset 13 and the packed byte at offset 14, the positions that
// Parse and SetPixelFormat patch directly. Moving a field means changing those places too.
void WriteRleHeader(CByteWriter& w, const TRleHeader& header)
{
    w.WriteU8('Q');
    w.WriteU8('Z');
    w.WriteU32(header.totalBytes);
    w.WriteI16(static_cast<int16_t>(header.width));
    w.WriteI16(static_cast<int16_t>(header.height));
    w.WriteU8(header.coded ? 1 : 0);
    w.WriteI16(static_cast<int16_t>(header.paletteCount));
    w.WriteU8(static_cast<uint8_t>(header.format));
    w.WriteU8(header.packed ? 1 : 0);
    w.WriteU8(0);
    w.WriteU8(3);
    w.WriteI32(header.bounds.x0);
    w.WriteI32(header.bounds.y0);
    w.WriteI32(header.bounds.x1);
    w.WriteI32(header.bounds.y1);
}

CImageRef CRleImage::CreateFromFile(std::vector<uint8_t>&& file)
{
    CRleImage* image = new CRleImage();
    // The handle takes the new image before Parse runs, so the early return needs no cleanup of
    // its own.
    CImageRef ref(image);
    if (!image->Parse(std::move(file)))
        return CImageRef();
    return ref;
}

// Gives an image without pixels, ready to be filled by BlitFromDib. m_File stays empty, and that
// is what the drawing, pixel and saving methods test before they touch row data.
CImageRef CRleImage::CreateEmpty()
{
    CRleImage* image = new CRleImage();
    image->m_Depth = 15;
    image->m_Flags = IMAGE_LOADED | IMAGE_RUN_LENGTH;
    image->m_PaletteSizeRequest = -1;
    return CImageRef(image);
}

// Header checks and unpacking work on locals and on file; the members are first touched once the
// plain file image is complete. The drawing methods don't check bounds inside a row, so they
// depend on the tests made here.
bool CRleImage::Parse(std::vector<uint8_t>&& file)
{
    CByteReader r(file);
    if (r.ReadU8() != 'Q' || r.ReadU8() != 'Z')
        return false;
    // The total counts for packed files, where it gives the size to unpack to. For plain ones the
    // real size of the file decides.
    const uint32_t total = r.ReadU32();
    const int32_t width = r.ReadI16();
    const int32_t height = r.ReadI16();
    const uint8_t coding = r.ReadU8();
    const int32_t count = r.ReadI16();
    int32_t format = r.ReadU8();
    const uint8_t packed = r.ReadU8();
    // One IsOk covers the reads above. The size test covers the rest of the 33 bytes, which are
    // not read here: 15 have been consumed and 18 remain, the bounds among them.
    if (!r.IsOk() || file.size() < RLE_HEADER_BYTES) {
        DebugPrintf("CRleImage: file image too short\n");
        return false;
    }
    // A format byte of 0 is taken as 15, and the normalised value is written back into m_File
    // below.
    if (format == 0)
        format = 15;
    if (width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || count < 0 ||
        count > RLE_MAX_PALETTE || (format != 15 && format != 16) || coding > 1 || packed > 1) {
        DebugPrintf("CRleImage: bad header (%d x %d, %d colours, format %d)\n", width, height, count, format);
        return false;
    }
    // The palette has 2 bytes per entry, so 200 colours put the data at 33 + 400 = 433.
    const size_t dataOffset = RLE_HEADER_BYTES + 2 * static_cast<size_t>(count);
    if (file.size() < dataOffset) {
        DebugPrintf("CRleImage: palette past the end of the file\n");
        return false;
    }
    if (packed) {
        // The packed image is replaced by its unpacked copy before anything else reads it.
        if (total < dataOffset || total > RLE_MAX_FILE_BYTES) {
            DebugPrintf("CRleImage: bad unpacked size %u\n", total);
            return false;
        }
        // A packed data section starts with its length in bits as a 32-bit value; the stream
        // follows 4 bytes further on. Header and palette are never packed.
        r.Seek(dataOffset);
        const uint32_t bitLength = r.ReadU32();
        // A repeat code of at least 2 bits gives at most 273 bytes: bound the unpacked size by the stream's.
        if (!r.IsOk() || (uint64_t(bitLength) + 7) / 8 > r.Remaining() ||
            total - dataOffset > (uint64_t(bitLength) / 2 + 1) * RLE_PACK_MAX_RUN) {
            DebugPrintf("CRleImage: packed data past the end of the file\n");
            return false;
        }
        // The size was limited above, before this allocation. The zero fill gives bytes that the
        // stream doesn't reach a defined value.
        std::vector<uint8_t> unpacked(total, 0);
        memcpy(unpacked.data(), file.data(), dataOffset);
        size_t produced = 0;
        if (!UnpackRlePayload(file.data() + dataOffset + 4, (bitLength + 7) / 8, bitLength,
                              unpacked.data() + dataOffset, total - dataOffset, &produced)) {
            DebugPrintf("CRleImage: packed data is corrupt\n");
            return false;
        }
        // Clears the packed byte, so that the stored header describes the plain data that now
        // follows it.
        unpacked[14] = 0;
        file = std::move(unpacked);
    }
    m_File = std::move(file);
    m_Width = width;
    m_Height = height;
    m_Pitch = width;
    m_Depth = format;
    m_File[13] = static_cast<uint8_t>(format);
    m_PaletteCount = count;
    // The array has 256 entries although a palette has at most 255, so an index byte from the rows
    // can be looked up without a check. Entries from count on read as 0.
    m_Palette.fill(0);
    for (int32_t i = 0; i < count; ++i)
        m_Palette[i] = ReadLE16(m_File.data() + RLE_HEADER_BYTES + 2 * i);
    m_DataOffset = dataOffset;
    m_Coded = coding == 1;
    m_RowOffsets.clear();
    const size_t size = m_File.size();
    if (!m_Coded) {
        // Dividing avoids an overflow in width * height, and width is known to be above 0. 1000
        // data bytes at width 64 hold 15 whole rows, so a height of 16 is refused. Extra bytes
        // after the last row are accepted.
        if ((size - dataOffset) / static_cast<size_t>(width) < static_cast<size_t>(height)) {
            DebugPrintf("CRleImage: raw rows past the end of the file\n");
            return false;
        }
        // This points into m_File and must be set after the move above. Code that replaces m_File
        // has to renew it; ReplaceColor writes in place and leaves it valid.
        m_PixelRows = m_File.data() + dataOffset;
    } else {
        // Fills m_RowOffsets with one offset per row. They are used relative to the start of
        // m_File, not to the data section.
        if (!ReadRunRowTable<TRleSpans>(m_File, dataOffset, width, height, m_RowOffsets, "CRleImage"))
            return false;
        m_PixelRows = m_File.data() + dataOffset;
    }
    // The stored image is plain from here on, so the packed flag is dropped. Clone and BlitFromDib
    // put it back after their call.
    m_Flags = static_cast<uint16_t>((m_Flags & ~IMAGE_PACKED) | IMAGE_LOADED | IMAGE_RUN_LENGTH);
    return true;
}

const uint8_t* CRleImage::GetRowData(int32_t y) const
{
    if (!m_Coded || y < 0 || y >= m_Height)
        return nullptr;
    // The pointer lies inside m_File and is good until the next Parse replaces that buffer.
    return m_File.data() + m_RowOffsets[y];
}

// dest receives column x first. A start outside the image draws nothing, while a count past the
// right edge is cut: width 100, x 90 and count 20 draw 10 pixels. m_RowFormat chooses the
// destination format, and for 16-bit targets the palette has to be in that same layout, since its
// values are stored unconverted.
void CRleImage::DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count)
{
    if (!dest || y < 0 || y >= m_Height || x < 0 || x >= m_Width || count <= 0 || m_File.empty())
        return;
    count = std::min(count, m_Width - x);
    const uint16_t* pal = m_Palette.data();
    if (m_Coded) {
        const uint8_t* row = m_File.data() + m_RowOffsets[y];
        switch (m_RowFormat) {
        case ROW_FORMAT_555: DrawCodedRow<ROW_FORMAT_555>(row, pal, dest, x, count); break;
        case ROW_FORMAT_565: DrawCodedRow<ROW_FORMAT_565>(row, pal, dest, x, count); break;
        case ROW_FORMAT_24: DrawCodedRow<ROW_FORMAT_24>(row, pal, dest, x, count); break;
        case ROW_FORMAT_32: DrawCodedRow<ROW_FORMAT_32>(row, pal, dest, x, count); break;
        default: break;
        }
    } else {
        const uint8_t* src = m_PixelRows + static_cast<size_t>(y) * m_Pitch + x;
        switch (m_RowFormat) {
        case ROW_FORMAT_555: DrawRawRow<ROW_FORMAT_555>(src, pal, dest, count); break;
        case ROW_FORMAT_565: DrawRawRow<ROW_FORMAT_565>(src, pal, dest, count); break;
        case ROW_FORMAT_24: DrawRawRow<ROW_FORMAT_24>(src, pal, dest, count); break;
        case ROW_FORMAT_32: DrawRawRow<ROW_FORMAT_32>(src, pal, dest, count); break;
        default: break;
        }
    }
}

// dest needs room for 4 * count bytes on two lines that lie destPitch bytes apart. Clipping counts
// source pixels, as in DrawRow.
void CRleImage::DrawRowDoubled(uint8_t* dest, int32_t y, int32_t x, int32_t count, int32_t destPitch)
{
    if (!dest || y < 0 || y >= m_Height || x < 0 || x >= m_Width || count <= 0 || m_File.empty())
        return;
    count = std::min(count, m_Width - x);
    if (m_Coded) {
        DrawCodedRow<ROW_FORMAT_555, true>(m_File.data() + m_RowOffsets[y], m_Palette.data(), dest, x, count,
                                           destPitch);
        return;
    }
    const uint8_t* src = m_PixelRows + static_cast<size_t>(y) * m_Pitch + x;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = m_Palette[src[i]];
        uint8_t* d = dest + static_cast<ptrdiff_t>(i) * 4;
        Store16(d, c);
        Store16(d + 2, c);
        Store16(d + destPitch, c);
        Store16(d + destPitch + 2, c);
    }
}

int CRleImage::DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target)
        return 0;
    // The target's own type decides how the image is drawn, so this hands itself over instead of
    // testing for target classes.
    return target->BlitFromRle(*this, src, dst);
}

int CRleImage::SetPixelFormat(int32_t format)
{
    if (format != 15 && format != 16)
        return 0;
    // Pixels are palette indices, so converting the palette converts the image. ConvertPixelFormat
    // is told the new format alone, so a palette that already has it must not go through again.
    if (format != m_Depth) {
        for (int32_t i = 0; i < m_PaletteCount; ++i)
            m_Palette[i] = ConvertPixelFormat(m_Palette[i], format);
    }
    m_Depth = format;
    // Keeps the stored header in step with m_Depth; an empty image has no header to patch.
    if (m_File.size() > 13)
        m_File[13] = static_cast<uint8_t>(format);
    return 1;
}

// Works on the current palette, so repeated calls add up. Saving and cloning write m_Palette and
// thus include the change.
void CRleImage::ApplyGamma(float exponent)
{
    for (int32_t i = 0; i < m_PaletteCount; ++i)
        m_Palette[i] = GammaPixel(m_Palette[i], m_Depth, exponent);
}

const uint16_t* CRleImage::GetPalette(int32_t* count)
{
    if (count)
        *count = m_PaletteCount;
    return m_Palette.data();
}

// The limit is the size of the array, not the palette count, so unused entries may be asked for
// too.
uint16_t CRleImage::GetPaletteEntry(int32_t index) const { return index >= 0 && index < 256 ? m_Palette[index] : 0; }

void CRleImage::GetPaletteRGB(uint8_t* out)
{
    // out needs 3 bytes per palette entry, at most 765.
    PaletteToRGB(m_Palette.data(), m_PaletteCount, out);
    // The bytes are read as 5-5-5 whatever the palette holds; the image says so from now on.
    m_Depth = 15;
    if (m_File.size() > 13)
        m_File[13] = 15;
}

// Recolours raw pixels by changing their index to the given one, leaves the palette alone and
// returns how many pixels changed. Coded rows are refused because their index bytes are mixed with
// span heads, counts and alphas.
int32_t CRleImage::ReplaceColor(uint32_t color, uint8_t index)
{
    if (m_Coded || m_File.empty())
        return 0;
    const int r = (color >> 16) & 0xff, g = (color >> 8) & 0xff, b = color & 0xff;
    // The 8-bit channels are packed into the palette's own layout first, so colours that differ
    // just in the dropped low bits match the same entry.
    const uint16_t key = m_Depth == 16 ? Pack565(r, g, b) : Pack555(r, g, b);
    int32_t entry = -1;
    for (int32_t i = 0; i < m_PaletteCount; ++i)
        if (m_Palette[i] == key) {
            entry = i;
            // The first matching entry wins; pixels that use a later duplicate of the colour keep
            // their index.
            break;
        }
    if (entry < 0)
        return 0;
    int32_t changed = 0;
    uint8_t* pixels = m_File.data() + m_DataOffset;
    const size_t n = static_cast<size_t>(m_Width) * m_Height;
    for (size_t i = 0; i < n; ++i)
        if (pixels[i] == entry) {
            pixels[i] = index;
            ++changed;
        }
    return changed;
}

// Lets two neighbouring indices be turned into two 16-bit colours with one lookup: indices 2 and 3
// are found at 2 * 256 + 3 = 515, the colour of 2 in the upper half. The table is a snapshot, so
// it must be built again after SetPixelFormat or ApplyGamma.
void CRleImage::BuildPairTable()
{
    m_PairTable.assign(65536, 0);
    // Palettes end at 255 entries, so pairs that contain index 255 keep the 0 from assign.
    for (int i = 0; i < 255; ++i)
        for (int j = 0; j < 255; ++j)
            m_PairTable[i * 256 + j] = static_cast<uint32_t>(m_Palette[i]) << 16 | m_Palette[j];
}

int32_t CRleImage::GetPixel(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || m_File.empty())
        return -1;
    if (!m_Coded)
        return 768;
    // The whole row is drawn over a background of 0xffff, and a pixel that still has this value
    // was not covered and gives -1. Blends and shadows are therefore computed against that
    // background, not against a real destination.
    std::vector<uint16_t> row(static_cast<size_t>(m_Width), 0xffff);
    DrawCodedRow<ROW_FORMAT_555>(m_File.data() + m_RowOffsets[y], m_Palette.data(),
                                 reinterpret_cast<uint8_t*>(row.data()), 0, m_Width);
    return row[x] == 0xffff ? -1 : row[x];
}

void CRleImage::ComputeBounds(TImageRect& out) const
{
    out = RunRowsBounds<TRleSpans>(m_File, m_RowOffsets, m_Coded, m_Width, m_Height);
}

void CRleImage::GetContentBounds(TImageRect& out) { ComputeBounds(out); }

// Returns the topmost row whose span at column x is neither a skip nor a fill, so blend and shadow
// spans count as well as literals. Raw images give -1, as does a column where no row qualifies.
int32_t CRleImage::FindOpaquePixel(int32_t x)
{
    if (!m_Coded || m_File.empty())
        return -1;
    for (int32_t y = 0; y < m_Height; ++y) {
        TRunSpan s;
        if (FindRunSpanAt<TRleSpans>(m_File.data() + m_RowOffsets[y], x, s) && s.kind != RLE_SPAN_SKIP &&
            s.kind != RLE_SPAN_FILL)
            return y;
    }
    return -1;
}

std::vector<uint8_t> CRleImage::BuildFileImage(bool packed)
{
    TImageRect bounds;
    ComputeBounds(bounds);
    // The data section is rebuilt row by row, so the offsets always describe what is written.
    std::vector<uint8_t> data;
    if (m_Coded) {
        data = PackRunRows<TRleSpans>(m_File, m_RowOffsets, m_Width, m_DataOffset);
    } else if (!m_File.empty()) {
        // Takes exactly width * height bytes, so extra bytes after the raw rows of a loaded file
        // are not written again.
        const uint8_t* pixels = m_File.data() + m_DataOffset;
        data.assign(pixels, pixels + static_cast<size_t>(m_Width) * m_Height);
    }
    CByteWriter w;
    // The total is the unpacked size even when packed is set, because Parse allocates by it. 100
    // colours and 5000 data bytes give 233 + 5000 = 5233.
    WriteRleHeader(w, TRleHeader{static_cast<uint32_t>(m_DataOffset + data.size()), m_Width, m_Height, m_Coded,
                                 m_PaletteCount, m_Depth, packed, bounds});
    // The palette comes from m_Palette and not from m_File, whose palette bytes don't follow gamma
    // or format changes.
    for (int32_t i = 0; i < m_PaletteCount; ++i)
        w.WriteU16(m_Palette[i]);
    if (packed) {
        uint32_t bitLength = 0;
        const std::vector<uint8_t> stream = PackRlePayload(data.data(), data.size(), &bitLength);
        w.WriteU32(bitLength);
        // The bit length is rounded up to whole bytes: 13 bits take 2.
        w.WriteBytes(stream.data(), (static_cast<size_t>(bitLength) + 7) / 8);
    } else {
        w.WriteBytes(data.data(), data.size());
    }
    return std::move(w.Bytes());
}

// Just sets how the next SaveFile or SaveToMemory writes the data; the image in memory stays
// plain.
void CRleImage::SetPacked(bool packed)
{
    if (packed)
        m_Flags |= IMAGE_PACKED;
    else
        m_Flags &= static_cast<uint16_t>(~IMAGE_PACKED);
}

int CRleImage::SaveFile(const char* fileName)
{
    if (!fileName || !*fileName || m_File.empty())
        return 0;
    const std::vector<uint8_t> image = BuildFileImage((m_Flags & IMAGE_PACKED) != 0);
    CAtomicFileWriter writer;
    // A failed Open returns quietly; a failed write or commit also tells the user.
    if (!writer.Open(ResolvePath(fileName)))
        return 0;
    if (!writer.Write(image.data(), image.size()) || !writer.Commit()) {
        PlatformMessageBox(fileName, "Failed To Write File");
        return 0;
    }
    return 1;
}

int32_t CRleImage::SaveToMemory(std::vector<uint8_t>* out)
{
    if (m_File.empty())
        return -1;
    std::vector<uint8_t> image = BuildFileImage((m_Flags & IMAGE_PACKED) != 0);
    // The size must be read before the move below empties image. With a null out the whole file
    // image is still built, to learn its size.
    const int32_t size = static_cast<int32_t>(image.size());
    if (out)
        *out = std::move(image);
    return size;
}

// Copies by building a plain file image and parsing it, so the copy gets its own buffer, row
// offsets and row pointer along with the current palette. The pair table isn't carried over.
CImageRef CRleImage::Clone()
{
    if (m_File.empty())
        return CreateEmpty();
    CRleImage* copy = new CRleImage();
    CImageRef ref(copy);
    copy->m_PaletteSizeRequest = m_PaletteSizeRequest;
    if (!copy->Parse(BuildFileImage(false)))
        return CImageRef();
    // This has to follow Parse, which clears the packed flag.
    copy->m_Flags |= static_cast<uint16_t>(IMAGE_OWNS_DATA | (m_Flags & (IMAGE_PACKED | IMAGE_DITHER)));
    return ref;
}

// Writes raw rows in files of 128 rows, replacing the first character of the name with the file's
// digit. A height of 200 gives file 0 with 128 rows and file 1 with 72. Heights up to 1279 keep
// the digit at 9 or below.
int CRleImage::WriteRowFiles(const char* namePattern)
{
    // Rows are padded to 512 bytes, so wider images cannot be dumped; past ten files the digit would run out.
    if (m_Coded || m_File.empty() || !namePattern || !*namePattern || m_Width > 512 || m_Height / 128 > 9)
        return 0;
    const uint8_t* pixels = m_File.data() + m_DataOffset;
    for (int32_t k = 0; k <= m_Height / 128; ++k) {
        std::string name = namePattern;
        name[0] = static_cast<char>('0' + k);
        std::vector<uint8_t> bytes;
        for (int32_t y = 128 * k; y < std::min(m_Height, 128 * k + 128); ++y) {
            bytes.insert(bytes.end(), pixels + static_cast<size_t>(y) * m_Width,
                         pixels + static_cast<size_t>(y + 1) * m_Width);
            // Zeros fill the row up to 512 bytes; a width of 300 adds 212. The width test above
            // keeps this from becoming negative.
            bytes.resize(bytes.size() + 512 - m_Width, 0);
        }
        if (!WriteFileAtomic(ResolvePath(name), bytes.data(), bytes.size()))
            return 0;
    }
    return 1;
}

// The same 512-byte rows as in WriteRowFiles, but in one file, so the height has no limit here.
int CRleImage::WriteRowFile(const char* fileName)
{
    if (m_Coded || m_File.empty() || !fileName || !*fileName || m_Width > 512)
        return 0;
    const uint8_t* pixels = m_File.data() + m_DataOffset;
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < m_Height; ++y) {
        bytes.insert(bytes.end(), pixels + static_cast<size_t>(y) * m_Width,
                     pixels + static_cast<size_t>(y + 1) * m_Width);
        bytes.resize(bytes.size() + 512 - m_Width, 0);
    }
    return WriteFileAtomic(ResolvePath(fileName), bytes.data(), bytes.size()) ? 1 : 0;
}

int CRleImage::WritePaletteFile(const char* fileName)
{
    if (!fileName || !*fileName)
        return 0;
    // The file has 768 bytes whatever the palette count; entries past the count are written as
    // zeros.
    uint8_t bytes[768] = {};
    PaletteToRGB(m_Palette.data(), m_PaletteCount, bytes);
    return WriteFileAtomic(ResolvePath(fileName), bytes, sizeof(bytes)) ? 1 : 0;
}

// Replaces this image with the whole source reduced to a palette; src and dst are not used. When
// building the file image fails, the old image stays as it was.
int CRleImage::BlitFromDib(CDibImage& source, const TImageRect& src, const TImageRect& dst)
{
    std::vector<uint8_t> file;
    const int32_t format = m_Depth == 16 ? 16 : 15;
    if (!BuildRleFileFromDib(source, m_PaletteSizeRequest, format, (m_Flags & IMAGE_DITHER) != 0, file))
        return 0;
    // The table belongs to the old palette, so it goes before the new one is read.
    m_PairTable.clear();
    // Taken before Parse, which would drop the packed flag.
    const uint16_t keep = static_cast<uint16_t>(m_Flags & (IMAGE_DITHER | IMAGE_PACKED));
    if (!Parse(std::move(file)))
        return 0;
    m_Flags |= static_cast<uint16_t>(IMAGE_OWNS_DATA | keep);
    return 1;
}

int CRleImage::ConvertFromDibDithered(CDibImage& source, const TImageRect& src, const TImageRect& dst)
{
    // The flag stays set afterwards, so later calls of BlitFromDib dither as well.
    m_Flags |= IMAGE_DITHER;
    return BlitFromDib(source, src, dst);
}
