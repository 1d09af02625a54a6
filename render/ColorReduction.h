// Conversion of 24-bit images into paletted run-length files: colour reduction, palette lookup and the span coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDibImage;

constexpr int32_t COLOR_KEY_COUNT = 65536;

// The 16-bit key of a 24-bit colour in the palette format (15: 5-5-5, 16: 5-6-5).
uint16_t ColorKeyFromRGB(uint8_t red, uint8_t green, uint8_t blue, int32_t format);
// Squared channel distance of two keys in their reduced widths.
int32_t ColorKeyDistance(uint16_t a, uint16_t b, int32_t format);

// Reduces a 65536-entry histogram of keys to at most maxColors palette entries (most important first); returns the
// palette length. The merging order is the one of the pairwise algorithm; only the bookkeeping is faster.
int32_t ReduceColorKeys(std::vector<uint32_t>& histogram, int32_t maxColors, int32_t format, uint16_t* palette);
// Counts the source's keys and reduces them.
int32_t ReduceColors(const CDibImage& source, uint16_t* palette, std::vector<uint32_t>& histogram, int32_t maxColors,
                     int32_t format);
// The first palette entry equal to the key, else the first at the smallest distance.
int32_t FindPaletteIndex(const uint16_t* palette, int32_t count, uint16_t key, int32_t format);

// Codes one row of indices as spans. colors: the row's 24-bit source bytes; alphaCodes: alpha >> 3 per pixel or
// none. Appends to out when given; returns the coded length.
size_t EncodeRleRow(std::vector<uint8_t>* out, const uint8_t* colors, const uint8_t* alphaCodes, const uint8_t* indices,
                    int32_t width);

// Builds a whole "QZ" file image from a loaded 24-bit DIB; false when the source cannot be converted.
bool BuildRleFileFromDib(const CDibImage& source, int32_t paletteSizeRequest, int32_t format, bool dither,
                         std::vector<uint8_t>& file);
