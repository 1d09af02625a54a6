// The 16-bit run-length image: parsing with validation, row drawing, pixel format changes and building from DIBs.
#include "render/HiColorImage.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/ImageBlit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// One translucent span pixel (u16 colour, u8 alpha) over a 16-bit destination pixel, per channel
// d + (s x a >> 5) - (d x a >> 5), clamped.
inline int BlendChannel(int d, int s, int a, int max) { return std::clamp(d + (s * a >> 5) - (d * a >> 5), 0, max); }

inline void BlendPixel565(uint8_t* d, const uint8_t* q)
{
    const uint16_t dp = Load16(d), sp = Load16(q);
    const int a = q[2];
    Store16(d, static_cast<uint16_t>(BlendChannel(dp >> 11, sp >> 11, a, 31) << 11 |
                                     BlendChannel((dp >> 5) & 63, (sp >> 5) & 63, a, 63) << 5 |
                                     BlendChannel(dp & 31, sp & 31, a, 31)));
}

inline void BlendPixel555(uint8_t* d, const uint8_t* q)
{
    const uint16_t dp = Load16(d), sp = Load16(q);
    const int a = q[2];
    Store16(d, static_cast<uint16_t>(BlendChannel((dp >> 10) & 31, (sp >> 10) & 31, a, 31) << 10 |
                                     BlendChannel((dp >> 5) & 31, (sp >> 5) & 31, a, 31) << 5 |
                                     BlendChannel(dp & 31, sp & 31, a, 31)));
}

// 24- and 32-bit destinations take each 5-bit channel << 3 (green from its top 5 bits for 5-6-5).
inline void Split(uint16_t p, int32_t format, int& r, int& g, int& b)
{
    if (format == 16) {
        r = p >> 11;
        g = (p >> 6) & 31;
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
    }
    b = p & 31;
}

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

void BlendWide(uint8_t* d, uint16_t p, int a, int32_t format, int bpp)
{
    int r, g, b;
    Split(p, format, r, g, b);
    const int s[3] = {b, g, r};
    for (int c = 0; c < 3; ++c) {
        const int dc = d[c] >> 3;
        d[c] = static_cast<uint8_t>(std::clamp(dc + (s[c] * a >> 5) - (dc * a >> 5), 0, 31) << 3);
    }
    if (bpp == 4)
        d[3] = 0;
}

uint16_t Gamma16(uint16_t p, int32_t format, float e)
{
    auto g = [e](int v, int m) { return static_cast<int>(m * std::pow(static_cast<double>(v) / m, e)); };
    if (format == 16)
        return static_cast<uint16_t>(g(p >> 11, 31) << 11 | g((p >> 5) & 63, 63) << 5 | g(p & 31, 31));
    return static_cast<uint16_t>(g((p >> 10) & 31, 31) << 10 | g((p >> 5) & 31, 31) << 5 | g(p & 31, 31));
}

} // namespace

size_t MeasureHiColorRow(const uint8_t* row, size_t available, int32_t width)
{
    size_t at = 0;
    int64_t covered = 0;
    for (;;) {
        if (at >= available)
            return 0;
        const uint8_t kind = row[at++];
        if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
            return at;
        if (available - at < 2)
            return 0;
        const size_t n = row[at] | (row[at + 1] << 8);
        at += 2;
        const size_t bytes = kind == HICOLOR_SPAN_BLEND ? 3 * n : kind == HICOLOR_SPAN_COPY ? 2 * n : 0;
        if (available - at < bytes)
            return 0;
        if (kind == HICOLOR_SPAN_BLEND)
            for (size_t i = 0; i < n; ++i)
                if (row[at + 3 * i + 2] > 31)
                    return 0;
        at += bytes;
        covered += static_cast<int64_t>(n);
        if (covered > width)
            return 0;
    }
}

CImageRef CHiColorImage::CreateFromFile(std::vector<uint8_t>&& file)
{
    CHiColorImage* image = new CHiColorImage();
    CImageRef ref(image);
    if (!image->Parse(std::move(file)))
        return CImageRef();
    return ref;
}

CImageRef CHiColorImage::CreateEmpty()
{
    CHiColorImage* image = new CHiColorImage();
    image->m_Depth = 16;
    image->m_Flags = IMAGE_RUN_LENGTH;
    return CImageRef(image);
}

bool CHiColorImage::Parse(std::vector<uint8_t>&& file)
{
    CByteReader r(file);
    if (r.ReadU8() != 'Q' || r.ReadU8() != '2')
        return false;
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
    if (width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
        int64_t(width) * height > MAX_IMAGE_PIXELS || (format != 15 && format != 16) || coding > 1) {
        DebugPrintf("CHiColorImage: bad header (%d x %d, format %d)\n", width, height, format);
        return false;
    }
    const size_t size = file.size();
    std::vector<uint32_t> offsets;
    if (coding == 0) {
        if ((size - HICOLOR_HEADER_BYTES) / 2 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
            DebugPrintf("CHiColorImage: raw rows past the end of the file\n");
            return false;
        }
    } else {
        r.Seek(HICOLOR_HEADER_BYTES);
        if (!r.CanRead(static_cast<uint64_t>(height), 4)) {
            DebugPrintf("CHiColorImage: row table past the end of the file\n");
            return false;
        }
        offsets.resize(height);
        // Rows are converted in place (pixel format, gamma), so no row may share bytes with the header, the row
        // table or another row: each is checked alone here, and a conversion must not change what was checked.
        const size_t tableEnd = HICOLOR_HEADER_BYTES + 4 * static_cast<size_t>(height);
        std::vector<std::pair<uint32_t, size_t>> extents(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t offset = r.ReadU32();
            const size_t length = offset >= size ? 0 : MeasureHiColorRow(file.data() + offset, size - offset, width);
            if (length == 0) {
                DebugPrintf("CHiColorImage: row %d is corrupt\n", y);
                return false;
            }
            if (offset < tableEnd) {
                DebugPrintf("CHiColorImage: row %d overlaps the header or the row table\n", y);
                return false;
            }
            offsets[y] = offset;
            extents[static_cast<size_t>(y)] = {offset, length};
        }
        std::sort(extents.begin(), extents.end());
        for (size_t i = 1; i < extents.size(); ++i) {
            if (extents[i].first < extents[i - 1].first + extents[i - 1].second) {
                DebugPrintf("CHiColorImage: rows overlap at offset %u\n", extents[i].first);
                return false;
            }
        }
    }
    m_File = std::move(file);
    m_RowOffsets = std::move(offsets);
    m_Coded = coding == 1;
    m_Width = width;
    m_Height = height;
    m_Depth = format;
    m_Pitch = m_Coded ? -1 : width * 2;
    m_PixelRows = m_File.data() + HICOLOR_HEADER_BYTES;
    m_Flags |= IMAGE_LOADED | IMAGE_RUN_LENGTH;
    return true;
}

void CHiColorImage::DrawRow(uint8_t* dest, int32_t y, int32_t x, int32_t count)
{
    if (!dest || m_File.empty() || y < 0 || y >= m_Height || x < 0 || x >= m_Width || count <= 0)
        return;
    count = std::min(count, m_Width - x);
    const int bpp = RowFormatBytes(static_cast<ERowFormat>(m_RowFormat));
    const bool wide = bpp > 2;
    if (!m_Coded) {
        const uint8_t* src = m_File.data() + HICOLOR_HEADER_BYTES + (static_cast<size_t>(y) * m_Width + x) * 2;
        if (!wide) {
            memcpy(dest, src, static_cast<size_t>(count) * 2);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            PutWide(dest + i * bpp, Load16(src + 2 * i), m_Depth, bpp);
        return;
    }
    const uint8_t* p = m_File.data() + m_RowOffsets[y];
    const int32_t end = x + count;
    int32_t pos = 0;
    while (pos < end) {
        const uint8_t kind = *p++;
        if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
            break;
        const int32_t n = p[0] | (p[1] << 8);
        p += 2;
        const int32_t s0 = pos;
        pos += n;
        const int32_t a = std::max(s0, x), b = std::min(pos, end);
        if (kind == HICOLOR_SPAN_COPY) {
            if (!wide) {
                if (b > a)
                    memcpy(dest + 2 * (a - x), p + 2 * (a - s0), 2 * static_cast<size_t>(b - a));
            } else {
                for (int32_t i = a; i < b; ++i)
                    PutWide(dest + (i - x) * bpp, Load16(p + 2 * (i - s0)), m_Depth, bpp);
            }
            p += 2 * n;
        } else if (kind == HICOLOR_SPAN_BLEND) {
            if (wide) {
                for (int32_t i = a; i < b; ++i) {
                    const uint8_t* q = p + 3 * (i - s0);
                    BlendWide(dest + (i - x) * bpp, Load16(q), q[2], m_Depth, bpp);
                }
            } else if (m_Depth == 16) {
                for (int32_t i = a; i < b; ++i)
                    BlendPixel565(dest + 2 * (i - x), p + 3 * (i - s0));
            } else {
                for (int32_t i = a; i < b; ++i)
                    BlendPixel555(dest + 2 * (i - x), p + 3 * (i - s0));
            }
            p += 3 * n;
        }
    }
}

int CHiColorImage::DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target)
        return 0;
    return target->BlitFromHiColor(*this, src, dst);
}

template <typename F> void CHiColorImage::ForEachPixel(F&& op)
{
    if (m_File.empty())
        return;
    if (!m_Coded) {
        uint8_t* p = m_File.data() + HICOLOR_HEADER_BYTES;
        for (size_t i = 0; i < static_cast<size_t>(m_Width) * m_Height; ++i)
            op(p + 2 * i);
        return;
    }
    for (int32_t y = 0; y < m_Height; ++y) {
        uint8_t* p = m_File.data() + m_RowOffsets[y];
        for (;;) {
            const uint8_t kind = *p++;
            if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
                break;
            const int32_t n = p[0] | (p[1] << 8);
            p += 2;
            const int step = kind == HICOLOR_SPAN_BLEND ? 3 : kind == HICOLOR_SPAN_COPY ? 2 : 0;
            if (step)
                for (int32_t i = 0; i < n; ++i)
                    op(p + step * i);
            p += step * n;
        }
    }
}

int CHiColorImage::SetPixelFormat(int32_t format)
{
    if (format != 15 && format != 16)
        return 0;
    if (format != m_Depth && !m_File.empty()) {
        ForEachPixel([format](uint8_t* q) {
            const uint16_t p = Load16(q);
            Store16(q, format == 15 ? static_cast<uint16_t>(((p >> 1) & 0x7fe0) | (p & 0x1f))
                                    : static_cast<uint16_t>(((p & 0xffe0) << 1) | (p & 0x1f)));
        });
    }
    m_Depth = format;
    if (m_File.size() >= HICOLOR_HEADER_BYTES)
        memcpy(m_File.data() + 18, &format, 4);
    return 1;
}

void CHiColorImage::ApplyGamma(float exponent)
{
    const int32_t format = m_Depth;
    ForEachPixel([&](uint8_t* q) { Store16(q, Gamma16(Load16(q), format, exponent)); });
}

int32_t CHiColorImage::GetPixel(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || m_File.empty())
        return -1;
    if (!m_Coded)
        return 768;
    const uint8_t* p = m_File.data() + m_RowOffsets[y];
    int32_t pos = 0;
    for (;;) {
        const uint8_t kind = *p++;
        if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
            return -1;
        const int32_t n = p[0] | (p[1] << 8);
        p += 2;
        if (x >= pos && x < pos + n)
            return kind == HICOLOR_SPAN_BLEND ? 768 : kind == HICOLOR_SPAN_COPY ? 1792 : -1;
        pos += n;
        p += kind == HICOLOR_SPAN_BLEND ? 3 * n : kind == HICOLOR_SPAN_COPY ? 2 * n : 0;
    }
}

void CHiColorImage::ComputeBounds(TImageRect& out) const
{
    out = TImageRect{0, 0, 0, 0};
    if (m_File.empty())
        return;
    if (!m_Coded) {
        out = TImageRect{0, 0, m_Width - 1, m_Height - 1};
        return;
    }
    int32_t top = -1;
    for (int32_t y = 0; y < m_Height; ++y)
        if (m_File[m_RowOffsets[y]] != 0) {
            top = y;
            break;
        }
    if (top < 0)
        return;
    int32_t left = INT32_MAX, right = INT32_MIN, bottom = -1;
    for (int32_t y = top; y < m_Height; ++y) {
        const uint8_t* p = m_File.data() + m_RowOffsets[y];
        int32_t pos = 0;
        for (;;) {
            const uint8_t kind = *p++;
            if (kind < HICOLOR_SPAN_SKIP || kind > HICOLOR_SPAN_COPY)
                break;
            const int32_t n = p[0] | (p[1] << 8);
            p += 2;
            if (kind != HICOLOR_SPAN_SKIP) {
                left = std::min(left, pos);
                right = std::max(right, pos + n - 1);
                bottom = y;
            }
            pos += n;
            p += kind == HICOLOR_SPAN_BLEND ? 3 * n : kind == HICOLOR_SPAN_COPY ? 2 * n : 0;
        }
    }
    if (bottom >= 0)
        out = TImageRect{left, top, right, bottom};
}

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

std::vector<uint8_t> CHiColorImage::BuildFileImage()
{
    if (m_File.empty())
        return {};
    TImageRect bounds;
    ComputeBounds(bounds);
    std::vector<uint8_t> data;
    if (m_Coded) {
        data.resize(4 * static_cast<size_t>(m_Height));
        for (int32_t y = 0; y < m_Height; ++y) {
            const uint32_t offset = static_cast<uint32_t>(HICOLOR_HEADER_BYTES + data.size());
            memcpy(data.data() + 4 * y, &offset, 4);
            const uint8_t* row = m_File.data() + m_RowOffsets[y];
            const size_t length = MeasureHiColorRow(row, m_File.size() - m_RowOffsets[y], m_Width);
            data.insert(data.end(), row, row + length);
        }
    } else {
        const uint8_t* p = m_File.data() + HICOLOR_HEADER_BYTES;
        data.assign(p, p + 2 * static_cast<size_t>(m_Width) * m_Height);
    }
    CByteWriter w;
    w.WriteU8('Q');
    w.WriteU8('2');
    w.WriteU32(100);
    w.WriteU32(static_cast<uint32_t>(HICOLOR_HEADER_BYTES + data.size()));
    w.WriteI32(m_Width);
    w.WriteI32(m_Height);
    w.WriteI32(m_Depth);
    w.WriteU8(m_Coded ? 1 : 0);
    w.WriteI32(bounds.x0);
    w.WriteI32(bounds.y0);
    w.WriteI32(bounds.x1);
    w.WriteI32(bounds.y1);
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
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
    std::vector<uint8_t>& o = out ? *out : local;
    const size_t start = o.size();
    int kind = -1;
    size_t header = 0;
    uint32_t count = 0;
    auto close = [&]() {
        if (kind >= 0) {
            o[header + 1] = static_cast<uint8_t>(count & 0xff);
            o[header + 2] = static_cast<uint8_t>(count >> 8);
        }
    };
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + 3 * x;
        int k;
        if (alpha)
            k = alpha[x] == 255 ? HICOLOR_SPAN_COPY : alpha[x] < 8 ? HICOLOR_SPAN_SKIP : HICOLOR_SPAN_BLEND;
        else
            k = keyEnabled && p[0] == (colorKey & 0xff) && p[1] == ((colorKey >> 8) & 0xff) &&
                        p[2] == ((colorKey >> 16) & 0xff)
                    ? HICOLOR_SPAN_SKIP
                    : HICOLOR_SPAN_COPY;
        if (k != kind || count == 0xffff) {
            close();
            kind = k;
            count = 0;
            header = o.size();
            o.push_back(static_cast<uint8_t>(k));
            o.push_back(0);
            o.push_back(0);
        }
        const uint16_t px = static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
        if (k == HICOLOR_SPAN_COPY || k == HICOLOR_SPAN_BLEND) {
            o.push_back(static_cast<uint8_t>(px & 0xff));
            o.push_back(static_cast<uint8_t>(px >> 8));
        }
        if (k == HICOLOR_SPAN_BLEND)
            o.push_back(static_cast<uint8_t>(alpha[x] >> 3));
        ++count;
    }
    if (kind == HICOLOR_SPAN_SKIP) {
        o.resize(header + 1);
        o[header] = HICOLOR_SPAN_END;
    } else {
        close();
        o.push_back(HICOLOR_SPAN_END);
    }
    return o.size() - start;
}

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
    w.WriteU8('Q');
    w.WriteU8('2');
    w.WriteU32(100);
    w.WriteU32(0);
    w.WriteI32(width);
    w.WriteI32(height);
    w.WriteI32(16);
    w.WriteU8(coded ? 1 : 0);
    for (int i = 0; i < 32; ++i)
        w.WriteU8(0);
    const uint8_t* bits = source.GetBits();
    if (coded) {
        std::vector<uint8_t> rows;
        std::vector<uint32_t> offsets(height);
        const size_t base = HICOLOR_HEADER_BYTES + 4 * static_cast<size_t>(height);
        for (int32_t y = 0; y < height; ++y) {
            offsets[y] = static_cast<uint32_t>(base + rows.size());
            EncodeHiColorRow(&rows, bits + static_cast<size_t>(y) * source.GetPitch(),
                             source.HasAlpha() ? source.GetAlphaPlane().data() + static_cast<size_t>(y) * width : nullptr,
                             width, source.IsColorKeyEnabled(), source.GetColorKey());
        }
        for (uint32_t offset : offsets)
            w.WriteU32(offset);
        w.WriteBytes(rows.data(), rows.size());
    } else {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bits + static_cast<size_t>(y) * source.GetPitch();
            for (int32_t x = 0; x < width; ++x) {
                uint16_t px;
                if (depth == 24) {
                    const uint8_t* p = row + 3 * x;
                    px = static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
                } else {
                    px = Load16(row + 2 * x);
                    if (depth == 15)
                        px = static_cast<uint16_t>(((px & 0x7fe0) << 1) | (px & 0x1f));
                }
                w.WriteU16(px);
            }
        }
    }
    if (w.Size() > HICOLOR_MAX_FILE_BYTES)
        return 0;
    w.PatchU32(6, static_cast<uint32_t>(w.Size()));
    const uint16_t keep = static_cast<uint16_t>(m_Flags & IMAGE_OWNS_DATA);
    if (!Parse(std::move(w.Bytes())))
        return 0;
    // Stored bounds are those the save would compute.
    TImageRect bounds;
    ComputeBounds(bounds);
    memcpy(m_File.data() + 23, &bounds, sizeof(bounds));
    static_assert(sizeof(TImageRect) == 16, "four i32 on disk");
    m_Flags |= static_cast<uint16_t>(IMAGE_OWNS_DATA | keep);
    return 1;
}
