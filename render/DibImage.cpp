// The device-independent image: its loaders (BMP, TGA, TIFF), the BMP writer, pixel operations and the blits
// between images.
#include "render/DibImage.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "render/HiColorImage.h"
#include "render/ImageBlit.h"
#include "render/Pixel16.h"
#include "render/RleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The smallest info header LoadBmp accepts, and the size BuildBmpFile declares for the one it
// writes.
constexpr uint32_t BMP_INFO_HEADER_BYTES = 40;
// 14 bytes of file header, 40 of info header and the 4 zero bytes BuildBmpFile appends: 14 + 40 +
// 4 = 58. A change to what that method writes before the pixels must change this number too.
constexpr uint32_t BMP_WRITTEN_DATA_OFFSET = 58;
constexpr uint32_t TGA_HEADER_BYTES = 18;
// Bounds the directory loop of LoadTiff; a larger entry count is treated as a damaged file.
constexpr uint32_t TIFF_MAX_ENTRIES = 4096;

// Depth 15 needs its own case because 15 / 8 gives 1, while a 5-5-5 pixel takes two bytes.
int32_t BytesPerPixel(int32_t depth) { return depth == 15 ? 2 : depth / 8; }

// Takes 64-bit sides so that negated heights and unsigned 32-bit file values arrive unchanged. The
// sides are bounded before they are multiplied, so the product cannot overflow.
bool ValidSize(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= MAX_IMAGE_SIDE && h <= MAX_IMAGE_SIDE && w * h <= MAX_IMAGE_PIXELS;
}

// Reads TIFF numbers in the file's byte order, with bounds.
struct TTiffReader
{
    // A reference, so the reader must not outlive the vector or be used after it is cleared.
    const std::vector<uint8_t>& data;
    bool motorola;
    // Stays false after the first failed read. Failed reads return 0, so a caller can do several
    // reads and test this once, before it relies on the values.
    bool ok = true;

    // The offset is 64 bits wide, so adding 2 to a 32-bit offset from the file cannot wrap past
    // the bounds test.
    uint16_t U16(uint64_t at)
    {
        if (at + 2 > data.size()) {
            ok = false;
            return 0;
        }
        // Motorola order has the high byte first: the bytes 01 00 give 256 there and 1 in the
        // other order.
        return motorola ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                        : static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    }
    uint32_t U32(uint64_t at)
    {
        if (at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        if (motorola)
            return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
};

// The pixel is stored blue, green, red, while the key holds red in bits 16-23 and blue in the low
// byte. The key's top byte takes no part in the comparison.
bool PixelMatchesKey(const uint8_t* p, uint32_t key)
{
    return p[0] == (key & 0xff) && p[1] == ((key >> 8) & 0xff) && p[2] == ((key >> 16) & 0xff);
}

// Expands run-length TGA packets (a run of one pixel, or raw pixels; packets may cross rows) into a raw TGA file
// image with the same header.
bool DecodeTargaRle(const std::vector<uint8_t>& file, CByteReader& r, uint16_t width, uint16_t height, size_t bpp,
                    uint8_t idLength, std::vector<uint8_t>& decoded)
{
    // The caller has already put width and height through ValidSize, which bounds this product.
    const size_t total = static_cast<size_t>(width) * height * bpp;
    decoded.assign(TGA_HEADER_BYTES + idLength + total, 0);
    // Copies the header and the id field. The caller's reader has already passed both, so the file
    // holds at least this many bytes, and the reader now stands on the first packet.
    memcpy(decoded.data(), file.data(), TGA_HEADER_BYTES + idLength);
    // Type 2 is uncompressed true colour in the TGA format, which is what the buffer holds once
    // the packets are expanded.
    decoded[2] = 2;
    size_t out = TGA_HEADER_BYTES + idLength;
    const size_t end = decoded.size();
    uint8_t pixel[4];
    // Each pass writes at least one pixel or returns, so the loop ends even on damaged data.
    while (out < end) {
        const uint8_t header = r.ReadU8();
        // The low seven bits hold the pixel count less one: 0x83 is a run of 4 pixels, 0x03 is 4
        // raw pixels.
        const size_t n = static_cast<size_t>(header & 0x7f) + 1;
        // Tested before anything is written, so a packet that claims more pixels than the image
        // has left cannot write past the buffer.
        if (!r.IsOk() || n * bpp > end - out) {
            DebugPrintf("CDibImage: run-length TGA data is cut short or overruns the image\n");
            return false;
        }
        if (header & 0x80) {
            if (!r.ReadBytes(pixel, bpp))
                return false;
            for (size_t i = 0; i < n; ++i, out += bpp)
                memcpy(decoded.data() + out, pixel, bpp);
        } else {
            if (!r.ReadBytes(decoded.data() + out, n * bpp))
                return false;
            out += n * bpp;
        }
    }
    return true;
}

} // namespace

// Returns an image object even when the size or depth is refused; IMAGE_LOADED is then missing and
// there are no pixels, so callers must test for it rather than for a null reference.
CImageRef CDibImage::CreateBlank(int32_t width, int32_t height, int32_t depth)
{
    CDibImage* image = new CDibImage();
    CImageRef ref(image);
    image->m_Flags = IMAGE_FROM_BMP;
    image->m_Depth = depth;
    image->m_Width = width;
    image->m_Height = height;
    if (image->CreateSection(width, height, depth))
        image->m_Flags |= IMAGE_LOADED;
    return ref;
}

// Null means a damaged or unrecognised file. A well-formed file of a kind that is not supported
// still gives an object, but without IMAGE_LOADED.
CImageRef CDibImage::CreateFromFile(std::vector<uint8_t>&& file)
{
    CDibImage* image = new CDibImage();
    CImageRef ref(image);
    if (!image->Load(std::move(file)))
        return CImageRef();
    return ref;
}

// Gives the image zeroed pixels of the given format. A refused size or depth returns before any
// member changes. The loaders set IMAGE_LOADED themselves, after the pixels are filled in.
bool CDibImage::CreateSection(int32_t width, int32_t height, int32_t depth)
{
    if (!ValidSize(width, height) || (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
        return false;
    // 5-5-5 pixels occupy 16 bits, so depth 15 must not enter the pitch formula as it is.
    const int32_t bits = depth == 15 ? 16 : depth;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so the pitch is 16 bytes for 15 bytes of pixels.
    m_Pitch = ((width * bits + 31) / 32) * 4;
    m_Bits.assign(static_cast<size_t>(m_Pitch) * height, 0);
    // Points into m_Bits, so it has to be set again whenever that buffer is reallocated.
    m_PixelRows = m_Bits.data();
    return true;
}

// Takes over the file bytes and passes them to the loader for the detected format. True means the
// file was well formed, not that there are pixels; IMAGE_LOADED tells that.
bool CDibImage::Load(std::vector<uint8_t>&& file)
{
    m_Source = std::move(file);
    bool ok = false;
    switch (DetectImageFormat(m_Source.data(), m_Source.size())) {
    case IMAGE_FORMAT_BMP: ok = LoadBmp(); break;
    case IMAGE_FORMAT_TIFF: ok = LoadTiff(); break;
    case IMAGE_FORMAT_TGA: ok = LoadTga(m_Source); break;
    case IMAGE_FORMAT_TGA_RLE: {
        // Decoded into a raw TGA image, which is then loaded like any other.
        CByteReader r(m_Source);
        const uint8_t idLength = r.ReadU8();
        // Passes the colour map type, the image type and the index of the first map entry.
        r.Skip(4);
        const uint16_t mapLength = r.ReadU16();
        const uint8_t mapBits = r.ReadU8();
        // Passes the x and y origin of the image.
        r.Skip(4);
        const uint16_t width = r.ReadU16();
        const uint16_t height = r.ReadU16();
        const uint8_t bits = r.ReadU8();
        r.Skip(1);
        // Moves to the end of the id field. With an empty colour map this is where the packets
        // begin.
        r.Skip(idLength);
        if (!r.IsOk() || !ValidSize(width, height)) {
            DebugPrintf("CDibImage: bad run-length TGA header\n");
            ok = false;
            break;
        }
        m_Flags |= IMAGE_FROM_TGA;
        // The map's size in bytes, with entry bits rounded up: 256 entries of 24 bits take 256 * 3
        // = 768 bytes, 15-bit entries take 2 bytes each. A map would lie between the id field and
        // the packets.
        if (mapLength * ((mapBits + 7) / 8) != 0 || (bits != 24 && bits != 32)) {
            // Colour-mapped or other depths: a well-formed file this library does not load.
            ok = true;
            break;
        }
        const size_t bpp = bits / 8;
        // One packet of 1 + bpp bytes gives at most 128 pixels: a larger image cannot be in the file.
        if (uint64_t(width) * height > uint64_t(r.Remaining()) * 128) {
            DebugPrintf("CDibImage: run-length TGA data is too short for %u x %u\n", width, height);
            return false;
        }
        std::vector<uint8_t> decoded;
        if (!DecodeTargaRle(m_Source, r, width, height, bpp, idLength, decoded))
            return false;
        // The copied header keeps the descriptor, so row order and alpha are handled in LoadTga
        // for packed and raw files alike.
        ok = LoadTga(decoded);
        break;
    }
    default: ok = false; break;
    }
    // The loaders have copied the pixels into m_Bits by now. Clearing alone would keep the
    // capacity, so shrink_to_fit is asked to give the memory back.
    m_Source.clear();
    m_Source.shrink_to_fit();
    return ok;
}

bool CDibImage::LoadBmp()
{
    CByteReader r(m_Source);
    // Passes the signature, the file size and the reserved fields, up to the offset of the pixels.
    r.Skip(10);
    const uint32_t offBits = r.ReadU32();
    const uint32_t headerSize = r.ReadU32();
    const int32_t width = r.ReadI32();
    const int32_t height = r.ReadI32();
    r.ReadU16();
    const uint16_t bits = r.ReadU16();
    const uint32_t compression = r.ReadU32();
    // Passes the image size and the two resolution fields.
    r.Skip(12);
    const uint32_t colorsUsed = r.ReadU32();
    m_Flags |= IMAGE_FROM_BMP;
    // The IsOk test has to come first: it proves that more than 14 bytes were read, so the
    // subtraction cannot wrap.
    if (!r.IsOk() || headerSize < BMP_INFO_HEADER_BYTES || headerSize > m_Source.size() - 14) {
        DebugPrintf("CDibImage: BMP header is cut short\n");
        return false;
    }
    // A negative height marks rows stored from the top down. It is negated in 64 bits because the
    // lowest 32-bit value has no positive counterpart.
    const int64_t rows = height < 0 ? -int64_t(height) : height;
    if (!ValidSize(width, rows)) {
        DebugPrintf("CDibImage: BMP size %d x %d out of range\n", width, height);
        return false;
    }
    if (compression != 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        DebugPrintf("CDibImage: BMP of %u bits, compression %u is not supported\n", bits, compression);
        return true; // well-formed, not loaded
    }
    // The file pads rows to four bytes just as CreateSection does, so both strides come out equal
    // for the same width.
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // The first test keeps the subtraction from wrapping. Dividing the remaining bytes by the
    // stride avoids a product of stride and rows; the stride is not 0 because ValidSize demands a
    // positive width.
    if (offBits > m_Source.size() || (m_Source.size() - offBits) / stride < uint64_t(rows)) {
        DebugPrintf("CDibImage: BMP pixels past the end of the file\n");
        return false;
    }
    if (bits == 8) {
        const size_t tableAt = 14 + headerSize;
        // In a BMP header a count of 0 stands for the full table of 256 colours.
        size_t entries = colorsUsed == 0 ? 256 : std::min<size_t>(colorsUsed, 256);
        // The table ends where the pixels begin. With a 40-byte header and pixels at 118 there is
        // room for (118 - 54) / 4 = 16 entries. As offBits lies within the file, the reads below
        // do too.
        const size_t room = offBits > tableAt ? (offBits - tableAt) / 4 : 0;
        entries = std::min(entries, room);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* c = m_Source.data() + tableAt + 4 * i;
            m_ColorTable[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }
    // 16-bit BI_RGB pixels are 5-5-5.
    const int32_t depth = bits == 16 ? 15 : bits;
    if (!CreateSection(width, static_cast<int32_t>(rows), depth))
        return false;
    const size_t rowBytes = std::min<size_t>(stride, static_cast<size_t>(m_Pitch));
    for (int64_t y = 0; y < rows; ++y) {
        // Rows in memory run from the top down. A positive height stores the bottom row first, so
        // in a file of 4 rows image row 0 comes from file row 3.
        const int64_t fileRow = height > 0 ? rows - 1 - y : y;
        memcpy(m_Bits.data() + y * m_Pitch, m_Source.data() + offBits + fileRow * stride, rowBytes);
    }
    m_Flags |= IMAGE_LOADED;
    return true;
}

// Loads raw 24- and 32-bit pixels. Both end up as a 24-bit section; the fourth byte of 32-bit
// pixels goes into the separate alpha plane. Also receives the images DecodeTargaRle has expanded,
// so it reads its argument and not m_Source.
bool CDibImage::LoadTga(const std::vector<uint8_t>& data)
{
    CByteReader r(data);
    const uint8_t idLength = r.ReadU8();
    // Passes the rest of the header up to the width, which lies at byte 12.
    r.Skip(11);
    const uint16_t width = r.ReadU16();
    const uint16_t height = r.ReadU16();
    const uint8_t bits = r.ReadU8();
    const uint8_t descriptor = r.ReadU8();
    r.Skip(idLength);
    m_Flags |= IMAGE_FROM_TGA;
    if (!r.IsOk() || !ValidSize(width, height)) {
        DebugPrintf("CDibImage: bad TGA header\n");
        return false;
    }
    if (bits != 24 && bits != 32)
        return true; // well-formed, not loaded
    const size_t bpp = bits / 8;
    // Proves that all the pixels are present before Current() is used as a raw pointer below.
    if (!r.CanRead(uint64_t(width) * height, bpp)) {
        DebugPrintf("CDibImage: TGA pixels past the end of the file\n");
        return false;
    }
    if (!CreateSection(width, height, 24))
        return false;
    const uint8_t* pixels = r.Current();
    if (bits == 32)
        m_Alpha.assign(static_cast<size_t>(width) * height, 0);
    // Stored rows run bottom-up unless the descriptor puts the origin at the top.
    const bool topDown = (descriptor & TGA_ORIGIN_TOP) != 0;
    for (int32_t y = 0; y < height; ++y) {
        // File rows are packed without padding, while the rows of m_Bits are m_Pitch apart.
        // Bottom-up with a height of 3, row 0 is taken from stored row 2.
        const uint8_t* src = pixels + static_cast<size_t>(topDown ? y : height - 1 - y) * width * bpp;
        uint8_t* dst = m_Bits.data() + static_cast<size_t>(y) * m_Pitch;
        if (bits == 24) {
            memcpy(dst, src, static_cast<size_t>(width) * 3);
        } else {
            for (int32_t x = 0; x < width; ++x) {
                memcpy(dst + 3 * x, src + 4 * x, 3);
                m_Alpha[static_cast<size_t>(y) * width + x] = src[4 * x + 3];
            }
        }
    }
    if (bits == 32)
        m_Flags |= IMAGE_HAS_ALPHA;
    m_Flags |= IMAGE_LOADED;
    return true;
}

// Reads the first directory of an uncompressed TIFF with three or four samples per pixel. The
// strips are first gathered into one packed buffer, then turned into a 24-bit section and, for
// four samples, an alpha plane.
bool CDibImage::LoadTiff()
{
    TTiffReader t{m_Source, m_Source[0] == 'M'};
    m_Flags |= IMAGE_FROM_TIFF;
    // Bytes 4 to 7 hold the offset of the first directory: a 16-bit entry count followed by
    // entries of 12 bytes.
    const uint32_t directory = t.U32(4);
    const uint16_t entries = t.U16(directory);
    if (!t.ok || entries > TIFF_MAX_ENTRIES || uint64_t(directory) + 2 + 12ull * entries > m_Source.size()) {
        DebugPrintf("CDibImage: TIFF directory past the end of the file\n");
        return false;
    }
    // These values stand when a tag is absent: no compression, and one sample per pixel, which the
    // test further down leaves unloaded.
    uint32_t width = 0, height = 0, compression = 1, stripOffsets = 0, samples = 1, rowsPerStrip = 0;
    bool haveStrips = false, haveRows = false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t e = uint64_t(directory) + 2 + 12ull * i;
        const uint16_t tag = t.U16(e);
        const uint16_t type = t.U16(e + 2);
        // 16-bit types fill only the first two bytes of the value field. Read as 32 bits in
        // Motorola order, 00 03 00 00 would give 196608 instead of 3.
        const uint32_t value = (type == 3 || type == 8) ? t.U16(e + 8) : t.U32(e + 8);
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 259: compression = value; break;
        case 273:
            stripOffsets = value;
            haveStrips = true;
            break;
        case 277: samples = value; break;
        case 278:
            if (type == 3 || type == 8 || type == 4) {
                rowsPerStrip = value;
                haveRows = true;
            }
            break;
        default: break;
        }
    }
    if (!t.ok || !ValidSize(width, height)) {
        DebugPrintf("CDibImage: bad TIFF size\n");
        return false;
    }
    if (compression != 1) {
        PlatformMessageBox("Image Load", "Compressed Files Not Supproted");
        return true; // well-formed, not loaded
    }
    if (!haveStrips || (samples != 3 && samples != 4))
        return true;
    // Without a usable row count, or with one larger than the image, the whole image is taken as
    // one strip.
    if (!haveRows || rowsPerStrip > height)
        rowsPerStrip = height;
    // The strip count below divides by this value.
    if (rowsPerStrip == 0) {
        DebugPrintf("CDibImage: TIFF rows per strip is 0\n");
        return false;
    }
    const uint64_t rowBytes = uint64_t(width) * samples;
    // Compares by subtraction after checking the offset, so no sum of offset and length can
    // overflow.
    auto inFile = [&](uint64_t at, uint64_t bytes) { return at <= m_Source.size() && bytes <= m_Source.size() - at; };
    // Whatever the strip layout, the file must be at least as large as its pixels. Testing this
    // first avoids allocating for an image the file cannot hold.
    if (rowBytes * height > m_Source.size()) {
        DebugPrintf("CDibImage: TIFF pixels past the end of the file\n");
        return false;
    }
    std::vector<uint8_t> bits(static_cast<size_t>(width) * height * samples);
    if (samples == 3) {
        // With a single strip the tag's value is the offset of the pixels themselves; with several
        // it is the offset of a table of strip offsets.
        if (rowsPerStrip == height) {
            if (!inFile(stripOffsets, rowBytes * height))
                return false;
            memcpy(bits.data(), m_Source.data() + stripOffsets, bits.size());
        } else {
            // Rounded up so that a short last strip counts: 100 rows at 32 per strip give 131 / 32
            // = 4 strips, the last with 100 - 96 = 4 rows.
            const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
            if (!inFile(stripOffsets, 4ull * strips))
                return false;
            for (uint32_t s = 0; s < strips; ++s) {
                const uint32_t at = t.U32(stripOffsets + 4ull * s);
                const uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
                if (!inFile(at, rowBytes * rows)) {
                    DebugPrintf("CDibImage: TIFF strip %u past the end of the file\n", s);
                    return false;
                }
                memcpy(bits.data() + rowBytes * s * rowsPerStrip, m_Source.data() + at, rowBytes * rows);
            }
        }
    } else {
        uint32_t start;
        if (!t.motorola)
            start = rowsPerStrip == height ? stripOffsets : t.U32(stripOffsets);
        else
            start = directory > 16 ? 8 : stripOffsets;
        // The range must cover the whole image, because the pixels are copied in one piece from
        // this start.
        if (!t.ok || !inFile(start, rowBytes * height)) {
            DebugPrintf("CDibImage: TIFF pixels past the end of the file\n");
            return false;
        }
        memcpy(bits.data(), m_Source.data() + start, bits.size());
    }
    if (!CreateSection(static_cast<int32_t>(width), static_cast<int32_t>(height), 24))
        return false;
    if (samples == 4)
        m_Alpha.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = bits.data() + rowBytes * y;
        uint8_t* dst = m_Bits.data() + static_cast<size_t>(y) * m_Pitch;
        for (uint32_t x = 0; x < width; ++x) {
            // TIFF samples come in the order red, green, blue; the section stores blue first.
            dst[3 * x + 0] = src[samples * x + 2];
            dst[3 * x + 1] = src[samples * x + 1];
            dst[3 * x + 2] = src[samples * x + 0];
            if (samples == 4)
                m_Alpha[static_cast<size_t>(y) * width + x] = src[4 * x + 3];
        }
    }
    m_Flags |= IMAGE_LOADED;
    if (samples == 4)
        m_Flags |= IMAGE_HAS_ALPHA;
    return true;
}

// Byte 17, the last of the TGA header, is the descriptor; LoadTga tests the same bit. Null or
// short data gives false.
bool CDibImage::IsTargaTopDown(const uint8_t* data, size_t size)
{
    return data && size >= TGA_HEADER_BYTES && (data[17] & TGA_ORIGIN_TOP) != 0;
}

// Takes over a plane of one byte per pixel without row padding. An empty plane, or one whose size
// is not width times height, removes the present alpha instead, so the flag and the plane stay in
// step.
void CDibImage::SetAlphaPlane(std::vector<uint8_t>&& alpha)
{
    if (alpha.empty() || alpha.size() != static_cast<size_t>(m_Width) * m_Height) {
        m_Alpha.clear();
        m_Flags &= static_cast<uint16_t>(~IMAGE_HAS_ALPHA);
        return;
    }
    m_Alpha = std::move(alpha);
    m_Flags |= IMAGE_HAS_ALPHA;
}

// Changes only the flag. BlitFromDib reads it when a 24-bit source with alpha is drawn to a 24-bit
// target: the alpha then selects between pixel and key colour instead of blending.
void CDibImage::SetAlphaMaskMode(bool on)
{
    if (on)
        m_Flags |= IMAGE_ALPHA_MASK;
    else
        m_Flags &= static_cast<uint16_t>(~IMAGE_ALPHA_MASK);
}

// Does no bounds check: the caller must keep x and y inside an image that has pixels.
void CDibImage::ReadRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    const uint8_t* p = m_Bits.data() + static_cast<size_t>(y) * m_Pitch;
    switch (m_Depth) {
    case 8: {
        const uint32_t c = m_ColorTable[p[x]];
        red = static_cast<uint8_t>(c >> 16);
        green = static_cast<uint8_t>(c >> 8);
        blue = static_cast<uint8_t>(c);
        break;
    }
    case 15: {
        const uint16_t c = Load16(p + 2 * x);
        red = Widen5((c >> 10) & 31);
        green = Widen5((c >> 5) & 31);
        blue = Widen5(c & 31);
        break;
    }
    case 16: {
        const uint16_t c = Load16(p + 2 * x);
        red = Widen5(c >> 11);
        green = Widen6((c >> 5) & 63);
        blue = Widen5(c & 31);
        break;
    }
    // 24- and 32-bit pixels share the order blue, green, red; the fourth byte of a 32-bit pixel is
    // not read.
    default: {
        const uint8_t* q = p + static_cast<size_t>(x) * BytesPerPixel(m_Depth);
        blue = q[0];
        green = q[1];
        red = q[2];
        break;
    }
    }
}

// Has the same precondition as ReadRGB. The alpha plane is not touched, nor is the fourth byte of
// a 32-bit pixel.
void CDibImage::WriteRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue)
{
    uint8_t* p = m_Bits.data() + static_cast<size_t>(y) * m_Pitch;
    switch (m_Depth) {
    case 8: {
        // The nearest entry of the colour table.
        int best = INT32_MAX, index = 0;
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = m_ColorTable[i];
            const int dr = int((c >> 16) & 0xff) - red, dg = int((c >> 8) & 0xff) - green, db = int(c & 0xff) - blue;
            const int d = dr * dr + dg * dg + db * db;
            // The strict comparison lets the lowest index win when several entries are equally
            // near.
            if (d < best) {
                best = d;
                index = i;
            }
        }
        p[x] = static_cast<uint8_t>(index);
        break;
    }
    case 15: Store16(p + 2 * x, Pack555(red, green, blue)); break;
    case 16: Store16(p + 2 * x, Pack565(red, green, blue)); break;
    default: {
        uint8_t* q = p + static_cast<size_t>(x) * BytesPerPixel(m_Depth);
        q[0] = blue;
        q[1] = green;
        q[2] = red;
        break;
    }
    }
}

// Returns the colour with red in the low byte and blue in bits 16-23, or -1 for a pixel that is
// outside, transparent or not loaded. Colours leave the top byte 0, so none of them can equal -1.
int32_t CDibImage::GetPixel(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || !(m_Flags & IMAGE_LOADED))
        return -1;
    uint8_t r, g, b;
    ReadRGB(x, y, r, g, b);
    const int32_t color = int32_t(b) << 16 | int32_t(g) << 8 | r;
    // A 24-bit image has its key and alpha consulted only while m_AlphaTest is on.
    if (m_Depth == 24 && !m_AlphaTest)
        return color;
    // The key has red in bits 16-23, the reverse of the returned colour, so the two cannot be
    // compared as whole numbers.
    if (m_KeyEnabled && r == ((m_ColorKey >> 16) & 0xff) && g == ((m_ColorKey >> 8) & 0xff) && b == (m_ColorKey & 0xff))
        return -1;
    // Only an alpha of exactly 0 counts as transparent. The plane has no row padding, so it is
    // indexed by width and not by pitch.
    if (m_AlphaTest && !m_Alpha.empty() && m_Alpha[static_cast<size_t>(y) * m_Width + x] == 0)
        return -1;
    return color;
}

// Takes the colour in the order GetPixel returns, red in the low byte. Returns 0 when the pixel is
// outside or the image is not loaded.
int CDibImage::SetPixel(int32_t x, int32_t y, uint32_t color)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || !(m_Flags & IMAGE_LOADED))
        return 0;
    WriteRGB(x, y, static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16));
    return 1;
}

void CDibImage::SetColorKey(uint32_t color)
{
    m_ColorKey = color;
    // A top byte of 1 switches the key off: 0x01000000 disables it, 0x00FF00FF makes magenta
    // transparent. The colour is stored in both cases, and the mask blit writes it even while the
    // key is off.
    m_KeyEnabled = (color >> 24) != 1;
}

void CDibImage::ApplyGamma(float exponent)
{
    if (!(m_Flags & IMAGE_LOADED))
        return;
    // Raises the channel, scaled to 0..1, to the exponent and truncates: 64 with exponent 0.5
    // gives 255 * 0.501 = 127. Exponents below 1 brighten, those above 1 darken.
    auto g = [exponent](uint8_t v) { return static_cast<uint8_t>(255.0 * std::pow(v / 255.0, exponent)); };
    for (int32_t y = 0; y < m_Height; ++y)
        for (int32_t x = 0; x < m_Width; ++x) {
            uint8_t r, gr, b;
            ReadRGB(x, y, r, gr, b);
            // Black stays black for whatever exponent is given; with an exponent of 0, pow(0, 0)
            // is 1 and would turn it white.
            if (r == 0 && gr == 0 && b == 0)
                continue;
            WriteRGB(x, y, g(r), g(gr), g(b));
        }
}

// Swaps whole rows, padding included, from the outside in. With 5 rows, 0 and 4 then 1 and 3
// change places, and the middle row stays.
void CDibImage::FlipVertical()
{
    for (int32_t y = 0; y < m_Height / 2; ++y)
        std::swap_ranges(m_Bits.begin() + static_cast<ptrdiff_t>(y) * m_Pitch,
                         m_Bits.begin() + static_cast<ptrdiff_t>(y + 1) * m_Pitch,
                         m_Bits.begin() + static_cast<ptrdiff_t>(m_Height - 1 - y) * m_Pitch);
    // The alpha plane follows its pixels.
    if (!m_Alpha.empty())
        for (int32_t y = 0; y < m_Height / 2; ++y)
            std::swap_ranges(m_Alpha.begin() + static_cast<ptrdiff_t>(y) * m_Width,
                             m_Alpha.begin() + static_cast<ptrdiff_t>(y + 1) * m_Width,
                             m_Alpha.begin() + static_cast<ptrdiff_t>(m_Height - 1 - y) * m_Width);
}

// Swaps whole pixels, since reversing the bytes of a row would also swap red and blue. At width 5
// and 24 bits the first step swaps bytes 0-2 with 12-14; the row padding stays where it is.
void CDibImage::MirrorHorizontal()
{
    const int32_t bpp = BytesPerPixel(m_Depth);
    if (bpp <= 0 || m_Bits.empty())
        return;
    for (int32_t y = 0; y < m_Height; ++y) {
        uint8_t* row = m_Bits.data() + static_cast<size_t>(y) * m_Pitch;
        for (int32_t x = 0; x < m_Width / 2; ++x)
            std::swap_ranges(row + x * bpp, row + (x + 1) * bpp, row + (m_Width - 1 - x) * bpp);
        if (!m_Alpha.empty())
            std::reverse(m_Alpha.begin() + static_cast<ptrdiff_t>(y) * m_Width,
                         m_Alpha.begin() + static_cast<ptrdiff_t>(y + 1) * m_Width);
    }
}

CImageRef CDibImage::Clone()
{
    CImageRef ref = CreateBlank(m_Width, m_Height, m_Depth);
    CDibImage* copy = static_cast<CDibImage*>(ref.Get());
    // The sizes differ when this image has no pixels; the copy then keeps the zeroes CreateBlank
    // gave it.
    if (copy->IsLoaded() && m_Bits.size() == copy->m_Bits.size())
        copy->m_Bits = m_Bits;
    copy->m_ColorTable = m_ColorTable;
    if (m_KeyEnabled)
        copy->SetColorKey(m_ColorKey);
    if (!m_Alpha.empty()) {
        copy->m_Alpha = m_Alpha;
        copy->m_Flags |= IMAGE_HAS_ALPHA;
        // The copy of an image with alpha tests it in GetPixel, whether or not this image does.
        copy->m_AlphaTest = true;
    }
    return ref;
}

std::vector<uint8_t> CDibImage::BuildBmpFile() const
{
    const int32_t bits = m_Depth == 15 ? 16 : m_Depth;
    CByteWriter w;
    w.WriteU8('B');
    w.WriteU8('M');
    // The size field is computed from unpadded rows; readers ignore it.
    w.WriteU32(static_cast<uint32_t>(int64_t(m_Height) * bits * m_Width / 8 + BMP_WRITTEN_DATA_OFFSET));
    w.WriteU16(0);
    w.WriteU16(0);
    w.WriteU32(BMP_WRITTEN_DATA_OFFSET);
    w.WriteU32(BMP_INFO_HEADER_BYTES);
    w.WriteI32(m_Width);
    w.WriteI32(m_Height);
    w.WriteU16(1);
    w.WriteU16(static_cast<uint16_t>(bits));
    // Six zero fields complete the 40-byte header: compression, image size, two resolutions and
    // two colour counts.
    for (int i = 0; i < 6; ++i)
        w.WriteU32(0);
    // Four more bytes after the header, which bring the pixels to BMP_WRITTEN_DATA_OFFSET.
    w.WriteU32(0);
    w.WriteBytes(m_Bits.data(), m_Bits.size());
    return std::move(w.Bytes());
}

// Returns 1 only when the file was written; a null or empty name or an image without pixels gives
// 0. The file is built completely in memory before the write starts.
int CDibImage::SaveFile(const char* fileName)
{
    if (!fileName || !*fileName || !(m_Flags & IMAGE_LOADED))
        return 0;
    const std::vector<uint8_t> file = BuildBmpFile();
    return WriteFileAtomic(ResolvePath(fileName), file.data(), file.size()) ? 1 : 0;
}

// Hands itself to the target, so the target's own class decides how pixels of a CDibImage are
// drawn into it. StretchTo and ConvertTo work in the same way.
int CDibImage::DrawTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target)
        return 0;
    return target->BlitFromDib(*this, src, dst);
}

int CDibImage::StretchTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target || !(m_Flags & IMAGE_LOADED))
        return 0;
    return target->StretchFromDib(*this, src, dst);
}

int CDibImage::ConvertTo(CImageRef target, const TImageRect& src, const TImageRect& dst)
{
    if (!target || !(m_Flags & IMAGE_LOADED))
        return 0;
    return target->ConvertFromDibDithered(*this, src, dst);
}

int CDibImage::BlitFromRle(CRleImage& source, const TImageRect& src, const TImageRect& dst)
{
    if ((m_Depth != 15 && m_Depth != 16) || !(m_Flags & IMAGE_LOADED))
        return 0;
    // The source is switched to this image's 5-5-5 or 5-6-5 format before its rows are drawn, so a
    // draw can change the source, which is why it is not const.
    if (source.GetDepth() != m_Depth)
        source.SetPixelFormat(m_Depth);
    return source.BlitRows(m_Bits.data(), src, dst, m_Width, m_Height, m_Pitch, m_Depth);
}

int CDibImage::BlitFromHiColor(CHiColorImage& source, const TImageRect& src, const TImageRect& dst)
{
    if ((m_Depth != 15 && m_Depth != 16) || !(m_Flags & IMAGE_LOADED))
        return 0;
    if (source.GetDepth() != m_Depth)
        source.SetPixelFormat(m_Depth);
    return source.BlitRows(m_Bits.data(), src, dst, m_Width, m_Height, m_Pitch, m_Depth);
}

// Reads and writes through ReadRGB and WriteRGB, so each pair of depths works. The source's colour
// key and alpha are not applied.
int CDibImage::StretchDibGdi(CDibImage& source, const TImageRect& src, const TImageRect& dst)
{
    // The stretch between two images of any depths: nearest-neighbour, both rectangles clipped to their images.
    const int64_t sw = int64_t(src.x1) - src.x0 + 1, sh = int64_t(src.y1) - src.y0 + 1;
    const int64_t tw = int64_t(dst.x1) - dst.x0 + 1, th = int64_t(dst.y1) - dst.y0 + 1;
    // Both corners are inclusive, so x0 = 0 and x1 = 9 are 10 pixels. An empty rectangle counts as
    // drawn and gives 1.
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return 1;
    for (int64_t ty = 0; ty < th; ++ty) {
        const int64_t y = dst.y0 + ty;
        // Maps by integer division: 10 source rows onto 5 target rows take rows 0, 2, 4, 6 and 8.
        // Pixels outside either image are skipped one by one, so clipping does not shift this
        // mapping.
        const int64_t sy = src.y0 + ty * sh / th;
        if (y < 0 || y >= m_Height || sy < 0 || sy >= source.m_Height)
            continue;
        for (int64_t tx = 0; tx < tw; ++tx) {
            const int64_t x = dst.x0 + tx;
            const int64_t sx = src.x0 + tx * sw / tw;
            if (x < 0 || x >= m_Width || sx < 0 || sx >= source.m_Width)
                continue;
            uint8_t r, g, b;
            source.ReadRGB(static_cast<int32_t>(sx), static_cast<int32_t>(sy), r, g, b);
            WriteRGB(static_cast<int32_t>(x), static_cast<int32_t>(y), r, g, b);
        }
    }
    return 1;
}

// Draws without scaling and hands rectangles of unequal size to StretchDibGdi. The depths, alpha
// and key choose one routine before the rows are walked. Returns 0 when nothing can be drawn.
int CDibImage::BlitFromDib(CDibImage& source, const TImageRect& srcRect, const TImageRect& dstRect)
{
    if (srcRect.y1 < 0 || srcRect.y0 >= source.m_Height || srcRect.x0 >= source.m_Width || srcRect.x1 < 0 ||
        dstRect.y1 < 0 || dstRect.x1 < 0 || dstRect.x0 >= m_Width || dstRect.y0 >= m_Height)
        return 0;
    if (!(m_Flags & IMAGE_LOADED) || !(source.m_Flags & IMAGE_LOADED))
        return 0;
    // Comes before the test of the depths, so a stretch does not reach the message box below. The
    // differences are taken in 64 bits because extreme corners would overflow 32.
    if (int64_t(srcRect.x1) - srcRect.x0 != int64_t(dstRect.x1) - dstRect.x0 ||
        int64_t(srcRect.y1) - srcRect.y0 != int64_t(dstRect.y1) - dstRect.y0)
        return StretchDibGdi(source, srcRect, dstRect);

    const int32_t sd = source.m_Depth, td = m_Depth;
    // These pairs are reported to the user. Other pairs without a routine, such as 32 to 16 bits,
    // return 0 silently further down.
    const bool message = td == 8 || (sd == 8 && (td == 16 || td == 24));
    if (message) {
        char text[96];
        snprintf(text, sizeof(text), "Source Dib = %i Bpp, Dest Dib = %i Bpp.", sd == 15 ? 16 : sd, td);
        PlatformMessageBox("Unsupported blt", text);
        return 0;
    }
    enum ERoutine {
        NONE,
        COPY16,
        R565_TO_555,
        R24_TO_555_ALPHA,
        R24_TO_555_KEY,
        R24_TO_555,
        R555_TO_565,
        R24_TO_565_ALPHA,
        R24_TO_565_KEY,
        R24_TO_565,
        R565_TO_24,
        R24_MASK,
        R24_ALPHA,
        R24_KEY,
        COPY24,
        R32_TO_24,
        R24_TO_32,
    };
    const bool alpha = source.HasAlpha();
    const bool key = source.m_KeyEnabled;
    ERoutine routine = NONE;
    if (td == 15) {
        if (sd == 15)
            routine = COPY16;
        else if (sd == 16)
            routine = R565_TO_555;
        else if (sd == 24)
            routine = alpha ? R24_TO_555_ALPHA : key ? R24_TO_555_KEY : R24_TO_555;
    } else if (td == 16) {
        if (sd == 15)
            routine = R555_TO_565;
        else if (sd == 16)
            routine = COPY16;
        else if (sd == 24)
            routine = alpha ? R24_TO_565_ALPHA : key ? R24_TO_565_KEY : R24_TO_565;
    } else if (td == 24) {
        if (sd == 16)
            routine = R565_TO_24;
        else if (sd == 24)
            routine = alpha ? ((source.m_Flags & IMAGE_ALPHA_MASK) ? R24_MASK : R24_ALPHA) : key ? R24_KEY : COPY24;
        else if (sd == 32)
            routine = R32_TO_24;
    } else if (td == 32 && sd == 24) {
        routine = R24_TO_32;
    }
    if (routine == NONE)
        return 0;

    // Works on copies, because clipping moves the edges of both rectangles.
    TImageRect src = srcRect, dst = dstRect;
    ClipBlitRects(src, dst, source.m_Width, source.m_Height, m_Width, m_Height);
    if (src.y1 < src.y0)
        return 0;
    // Also held to the target's right edge. When clipping leaves no columns the count is not
    // positive and the inner loop does not run.
    const int32_t count = std::min(src.x1 - src.x0 + 1, m_Width - dst.x0);
    const int32_t sbpp = BytesPerPixel(sd), tbpp = BytesPerPixel(td);
    const uint32_t ck = source.m_ColorKey;
    for (int32_t sy = src.y0, ty = dst.y0; sy <= src.y1 && ty < m_Height; ++sy, ++ty) {
        const uint8_t* s =
            source.m_Bits.data() + static_cast<size_t>(sy) * source.m_Pitch + static_cast<size_t>(src.x0) * sbpp;
        uint8_t* t = m_Bits.data() + static_cast<size_t>(ty) * m_Pitch + static_cast<size_t>(dst.x0) * tbpp;
        // The alpha plane is unpadded and has one byte per pixel, so it is indexed by i, while s
        // and t advance by their own pixel sizes.
        const uint8_t* a = alpha ? source.m_Alpha.data() + static_cast<size_t>(sy) * source.m_Width + src.x0 : nullptr;
        for (int32_t i = 0; i < count; ++i, s += sbpp, t += tbpp) {
            switch (routine) {
            case COPY16: memcpy(t, s, 2); break;
            case R565_TO_555: Store16(t, ConvertPixelFormat(Load16(s), 15)); break;
            case R555_TO_565: Store16(t, ConvertPixelFormat(Load16(s), 16)); break;
            // The 16-bit blends take the alpha in 32 steps: 255 >> 3 = 31.
            case R24_TO_555_ALPHA: Store16(t, Blend555(Load16(t), Pack555Bgr(s), a[i] >> 3)); break;
            case R24_TO_555_KEY:
                if (!PixelMatchesKey(s, ck))
                    Store16(t, Pack555Bgr(s));
                break;
            case R24_TO_555: Store16(t, Pack555Bgr(s)); break;
            case R24_TO_565_ALPHA: Store16(t, Blend565(Load16(t), Pack565Bgr(s), a[i] >> 3)); break;
            case R24_TO_565_KEY:
                if (!PixelMatchesKey(s, ck))
                    Store16(t, Pack565Bgr(s));
                break;
            case R24_TO_565: Store16(t, Pack565Bgr(s)); break;
            case R565_TO_24: {
                const uint16_t p = Load16(s);
                // Each field moves to the top of its byte and the low bits stay 0, so white 0xFFFF
                // becomes F8 FC F8, not the full 255 that ReadRGB's widening is meant for.
                t[0] = static_cast<uint8_t>((p & 0xff) << 3);
                t[1] = static_cast<uint8_t>((p >> 3) & 0xfc);
                t[2] = static_cast<uint8_t>((p >> 8) & 0xf8);
                break;
            }
            case R24_MASK:
                // Mask mode has no blending: from 128 up the pixel is copied, below that the
                // target receives the source's key colour.
                if (a[i] >= 128) {
                    memcpy(t, s, 3);
                } else {
                    t[0] = static_cast<uint8_t>(ck);
                    t[1] = static_cast<uint8_t>(ck >> 8);
                    t[2] = static_cast<uint8_t>(ck >> 16);
                }
                break;
            case R24_ALPHA:
                for (int c = 0; c < 3; ++c)
                    t[c] = static_cast<uint8_t>(std::clamp(s[c] * a[i] / 256 + t[c] - t[c] * a[i] / 256, 0, 255));
                break;
            case R24_KEY:
                if (!PixelMatchesKey(s, ck))
                    memcpy(t, s, 3);
                break;
            case COPY24:
            case R32_TO_24:
            // The first three bytes are the same at 24 and 32 bits; the fourth byte of a 32-bit
            // target keeps its value.
            case R24_TO_32: memcpy(t, s, 3); break;
            default: break;
            }
        }
    }
    return 1;
}

// Scales between 24-bit images by averaging: each target pixel is the mean of the source area it
// covers, with partly covered pixels weighted by their share.
int CDibImage::StretchFromDib(CDibImage& source, const TImageRect& srcRect, const TImageRect& dstRect)
{
    if (m_Depth != 24 || source.m_Depth != 24 || !(m_Flags & IMAGE_LOADED) || !(source.m_Flags & IMAGE_LOADED))
        return 0;
    const int64_t sw = int64_t(srcRect.x1) - srcRect.x0 + 1, sh = int64_t(srcRect.y1) - srcRect.y0 + 1;
    // The copy starts at both images' top-left corners; the sizes are held inside the images.
    const int64_t tw = std::min<int64_t>(int64_t(dstRect.x1) - dstRect.x0 + 1, m_Width);
    const int64_t th = std::min<int64_t>(int64_t(dstRect.y1) - dstRect.y0 + 1, m_Height);
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return 0;
    // The scale uses the full target rectangle, not the size cut to the image. 100 source pixels
    // onto 200 in an image 150 wide keep the scale 0.5, and only the first 150 columns are drawn.
    const double sx = double(sw) / double(int64_t(dstRect.x1) - dstRect.x0 + 1);
    const double sy = double(sh) / double(int64_t(dstRect.y1) - dstRect.y0 + 1);
    const double area = sx * sy;
    const bool alpha = source.HasAlpha();
    if (alpha) {
        // Replaces the target's whole alpha plane, so pixels beyond the drawn part end with alpha
        // 0. A source without alpha leaves the target's plane alone.
        m_Alpha.assign(static_cast<size_t>(m_Width) * m_Height, 0);
        m_Flags |= IMAGE_HAS_ALPHA;
    }
    // At equal sizes the rows are copied directly, held to the source's own size as well as the
    // target's.
    if (sx == 1.0 && sy == 1.0) {
        const int64_t w = std::min<int64_t>(tw, source.m_Width), h = std::min<int64_t>(th, source.m_Height);
        for (int64_t y = 0; y < h; ++y) {
            memcpy(m_Bits.data() + y * m_Pitch, source.m_Bits.data() + y * source.m_Pitch, static_cast<size_t>(w) * 3);
            if (alpha)
                memcpy(m_Alpha.data() + y * m_Width, source.m_Alpha.data() + y * source.m_Width,
                       static_cast<size_t>(w));
        }
        return 1;
    }
    for (int64_t y = 0; y < th; ++y) {
        const double fy0 = y * sy, fy1 = (y + 1) * sy;
        const int64_t j0 = static_cast<int64_t>(fy0);
        // The small subtraction keeps an edge that falls exactly on a pixel boundary from taking
        // in the next row: at scale 2 row 0 ends at 2.0, and 1.999 truncates to 1, so rows 0 and 1
        // are used.
        const int64_t j1 = std::min<int64_t>(static_cast<int64_t>(fy1 - 0.001), source.m_Height - 1);
        for (int64_t x = 0; x < tw; ++x) {
            const double fx0 = x * sx, fx1 = (x + 1) * sx;
            const int64_t i0 = static_cast<int64_t>(fx0);
            const int64_t i1 = std::min<int64_t>(static_cast<int64_t>(fx1 - 0.001), source.m_Width - 1);
            double sum[4] = {0, 0, 0, 0};
            for (int64_t j = j0; j <= j1; ++j) {
                const double wy = std::min<double>(double(j + 1), fy1) - std::max<double>(double(j), fy0);
                const uint8_t* row = source.m_Bits.data() + j * source.m_Pitch;
                for (int64_t i = i0; i <= i1; ++i) {
                    // The weight is the overlap in x times the overlap in y. At a horizontal scale
                    // of 1.5 the first target pixel covers 0 to 1.5: source pixel 0 counts 1,
                    // pixel 1 counts 0.5.
                    const double wgt = wy * (std::min<double>(double(i + 1), fx1) - std::max<double>(double(i), fx0));
                    sum[0] += wgt * row[3 * i];
                    sum[1] += wgt * row[3 * i + 1];
                    sum[2] += wgt * row[3 * i + 2];
                    if (alpha)
                        sum[3] += wgt * source.m_Alpha[j * source.m_Width + i];
                }
            }
            uint8_t* t = m_Bits.data() + y * m_Pitch + 3 * x;
            for (int c = 0; c < 3; ++c)
                t[c] = static_cast<uint8_t>(std::min(255.0, sum[c] / area));
            if (alpha)
                m_Alpha[y * m_Width + x] = static_cast<uint8_t>(std::min(255.0, sum[3] / area));
        }
    }
    return 1;
}
