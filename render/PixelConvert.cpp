// Texel layout conversions.
#include "render/PixelConvert.h"

#include <bit>
#include <cstring>

namespace {

// Reads, resamples, averages and repacks texels whose channels are described by bit masks. Texels
// pass through a 32-bit word, and channels through 8 bits, where layouts differ in general.
// ConvertPixelBuffer picks between a 32-bit remap, a direct packer for common 16-bit targets and a
// general mask-driven loop. The bit-position helpers need a nonzero mask, so callers test for an
// absent channel first.
inline int HighBit(uint32_t mask) { return 31 - std::countl_zero(mask); }
// A zero mask would give 32, an invalid shift for a 32-bit word.
inline int LowBit(uint32_t mask) { return std::countr_zero(mask); }

} // namespace

uint32_t MaskedChannelTo8Bit(uint32_t texel, uint32_t mask)
{
    // An absent channel reads as 0; callers that want missing alpha to be opaque substitute 255
    // themselves.
    if (mask == 0)
        return 0;
    const uint32_t v = texel & mask;
    const int high = HighBit(mask);
    // Aligns the top bit without repeating bits below it, so full 6-bit green under 0x7e0 reads as
    // 0xfc, not 0xff. A mask ending below bit 7 shifts left: 0x1f becomes 0xf8.
    return (high > 7 ? v >> (high - 7) : v << (7 - high)) & 0xff;
}

uint32_t Put8BitInMask(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int high = HighBit(mask);
    // The final mask drops low bits that do not fit: 0xff for mask 0x7e0 shifts to 0x7f8 and is
    // stored as 0x7e0.
    return (high > 7 ? value << (high - 7) : value >> (7 - high)) & mask;
}

uint32_t ReadTexel(const uint8_t* p, uint32_t bytesPerPixel)
{
    uint32_t v = 0;
    // Going byte by byte works at odd addresses and on any host byte order. The limit of 4 matches
    // the width of the word.
    for (uint32_t i = 0; i < bytesPerPixel && i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void WriteTexel(uint8_t* p, uint32_t bytesPerPixel, uint32_t value)
{
    // Bits above the texel size are dropped, so a 3-byte texel loses the word's top byte.
    for (uint32_t i = 0; i < bytesPerPixel && i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ResamplePixelsNearest(const uint8_t* source, uint8_t* dest, uint32_t sourceWidth, uint32_t sourceHeight,
                           uint32_t destWidth, uint32_t destHeight, uint32_t bytesPerPixel)
{
    if (sourceWidth == destWidth && sourceHeight == destHeight) {
        // Equal sizes are one block copy, which relies on tightly packed rows and buffers that do
        // not overlap.
        memcpy(dest, source, size_t(destWidth) * destHeight * bytesPerPixel);
        return;
    }
    for (uint32_t y = 0; y < destHeight; ++y) {
        // Rounds down, so the index stays below sourceHeight; the product is 64-bit to avoid
        // overflow. Growing 2 rows to 4 reads rows 0, 0, 1, 1, and shrinking 4 to 2 reads rows 0
        // and 2.
        const uint32_t sy = uint32_t(uint64_t(y) * sourceHeight / destHeight);
        for (uint32_t x = 0; x < destWidth; ++x) {
            const uint32_t sx = uint32_t(uint64_t(x) * sourceWidth / destWidth);
            memcpy(dest + (size_t(y) * destWidth + x) * bytesPerPixel,
                   source + (size_t(sy) * sourceWidth + sx) * bytesPerPixel, bytesPerPixel);
        }
    }
}

void DownsampleBox2x2(const uint8_t* level, uint8_t* next, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
    if (width / 2 < 1)
        return;
    // An odd last column or row is left out of the average. A height of 1 gives halfH = 0 and
    // writes nothing.
    const uint32_t halfW = width / 2, halfH = height / 2;
    for (uint32_t y = 0; y < halfH; ++y)
        for (uint32_t x = 0; x < halfW; ++x) {
            uint32_t sums[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < 4; ++k) {
                // The low bit of k selects the column and the high bit the row, so k = 3 is the
                // lower right texel of the block.
                const uint32_t sx = 2 * x + (k & 1), sy = 2 * y + (k >> 1);
                const uint32_t t = ReadTexel(level + (size_t(sy) * width + sx) * bytesPerPixel, bytesPerPixel);
                sums[0] += MaskedChannelTo8Bit(t, redMask);
                sums[1] += MaskedChannelTo8Bit(t, greenMask);
                sums[2] += MaskedChannelTo8Bit(t, blueMask);
                // Without an alpha mask the texel counts as opaque, and Put8BitInMask then drops
                // the value because the mask is 0.
                sums[3] += alphaMask ? MaskedChannelTo8Bit(t, alphaMask) : 255;
            }
            // Shifting by 2 divides the four-texel sum and truncates: 255, 255, 255, 254 sum to
            // 1019 and give 254.
            const uint32_t v = Put8BitInMask(sums[0] >> 2, redMask) | Put8BitInMask(sums[1] >> 2, greenMask) |
                               Put8BitInMask(sums[2] >> 2, blueMask) | Put8BitInMask(sums[3] >> 2, alphaMask);
            WriteTexel(next + (size_t(y) * halfW + x) * bytesPerPixel, bytesPerPixel, v);
        }
}

// Moves channels by their lowest mask bit, which assumes each is 8 bits wide. Red under 0xff0000
// goes to 0xff by shifting down 16 and up 0.
void RemapChannels32(const uint8_t* source, uint8_t* dest, uint32_t width, uint32_t height, uint32_t rowWords,
                     const uint32_t sourceMasks[4], const uint32_t destMasks[4])
{
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // One row length serves both buffers, which is why ConvertPixelBuffer requires equal
            // row bytes before calling this. Padding words beyond width are not written.
            const size_t at = (size_t(y) * rowWords + x) * 4;
            const uint32_t t = ReadTexel(source + at, 4);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                if (sourceMasks[c] && destMasks[c])
                    out |= ((t >> LowBit(sourceMasks[c])) & 0xff) << LowBit(destMasks[c]);
            // A source without alpha becomes fully opaque if the destination has an alpha channel.
            const uint32_t a = sourceMasks[3] ? (t >> LowBit(sourceMasks[3])) & 0xff : 255;
            if (destMasks[3])
                out |= (a << LowBit(destMasks[3])) & destMasks[3];
            WriteTexel(dest + at, 4, out);
        }
}

void ConvertPixelBuffer(const uint8_t* source, uint8_t* dest, uint32_t width, uint32_t height, size_t sourceRowBytes,
                        size_t destRowBytes, uint32_t sourceBytesPerPixel, const uint32_t sourceMasks[4],
                        uint32_t destBytesPerPixel, const uint32_t destMasks[4])
{
    // The routine is chosen by the two texel sizes (equal row bytes alone would send padded 16-bit rows down
    // the 32-bit path).
    if (sourceBytesPerPixel == 4 && destBytesPerPixel == 4 && sourceRowBytes == destRowBytes) {
        RemapChannels32(source, dest, width, height, static_cast<uint32_t>(sourceRowBytes / 4), sourceMasks, destMasks);
        return;
    }
    // Only the green mask is tested. The packing below takes byte 0 into the lowest channel and
    // byte 2 into the one above green.
    const bool fastSource = (sourceBytesPerPixel == 3 || sourceBytesPerPixel == 4) && sourceMasks[1] == 0xff00;
    // The target is recognised by its green mask. The 0xf0 layout also needs a 4-byte source,
    // because it reads alpha from s[3].
    if (fastSource && destBytesPerPixel == 2 &&
        (destMasks[1] == 0x3e0 || destMasks[1] == 0x7e0 || (destMasks[1] == 0xf0 && sourceBytesPerPixel == 4))) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* s = source + y * sourceRowBytes;
            uint8_t* d = dest + y * destRowBytes;
            for (uint32_t x = 0; x < width; ++x, s += sourceBytesPerPixel, d += 2) {
                uint16_t v;
                // Bytes 0xff, 0x80, 0x08 give 31 | 16 << 5 | 1 << 10 = 0x61f. Bit 15 stays clear
                // in this layout.
                if (destMasks[1] == 0x3e0)
                    v = static_cast<uint16_t>((s[0] >> 3) | (s[1] >> 3) << 5 | (s[2] >> 3) << 10);
                else if (destMasks[1] == 0x7e0)
                    v = static_cast<uint16_t>((s[0] >> 3) | (s[1] >> 2) << 5 | (s[2] >> 3) << 11);
                else
                    v = static_cast<uint16_t>((s[3] >> 4) << 12 | (s[2] >> 4) << 8 | (s[1] >> 4) << 4 | (s[0] >> 4));
                // Stored low byte first, matching WriteTexel and needing no alignment.
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + y * sourceRowBytes;
        uint8_t* d = dest + y * destRowBytes;
        for (uint32_t x = 0; x < width; ++x, s += sourceBytesPerPixel, d += destBytesPerPixel) {
            // Handles the remaining layouts by taking each channel through 8 bits. Full green
            // under 0x7e0 reads as 0xfc and lands in 0x3e0 as 0x3e0, still full.
            const uint32_t t = ReadTexel(s, sourceBytesPerPixel);
            const uint32_t a = sourceMasks[3] ? MaskedChannelTo8Bit(t, sourceMasks[3]) : 255;
            const uint32_t v = Put8BitInMask(MaskedChannelTo8Bit(t, sourceMasks[0]), destMasks[0]) |
                               Put8BitInMask(MaskedChannelTo8Bit(t, sourceMasks[1]), destMasks[1]) |
                               Put8BitInMask(MaskedChannelTo8Bit(t, sourceMasks[2]), destMasks[2]) |
                               Put8BitInMask(a, destMasks[3]);
            WriteTexel(d, destBytesPerPixel, v);
        }
    }
}
