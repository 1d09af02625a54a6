// Texel layout helpers: channels by mask, nearest resampling, 2 x 2 mip averaging and buffer conversion between
// layouts. Results truncate, bit for bit as the texture cache compares them.
#pragma once

#include <cstddef>
#include <cstdint>

// The channel under mask taken to 8 bits: the mask's highest bit moves to bit 7.
uint32_t MaskedChannelTo8Bit(uint32_t texel, uint32_t mask);
// The reverse: an 8-bit value put into mask (its bit 7 onto the mask's highest bit).
uint32_t Put8BitInMask(uint32_t value, uint32_t mask);
// Reads / writes bytesPerPixel little-endian bytes as one word.
uint32_t ReadTexel(const uint8_t* p, uint32_t bytesPerPixel);
void WriteTexel(uint8_t* p, uint32_t bytesPerPixel, uint32_t value);

void ResamplePixelsNearest(const uint8_t* source, uint8_t* dest, uint32_t sourceWidth, uint32_t sourceHeight,
                           uint32_t destWidth, uint32_t destHeight, uint32_t bytesPerPixel);
void DownsampleBox2x2(const uint8_t* level, uint8_t* next, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask);
void RemapChannels32(const uint8_t* source, uint8_t* dest, uint32_t width, uint32_t height, uint32_t rowWords,
                     const uint32_t sourceMasks[4], const uint32_t destMasks[4]);
// Masks are given red, green, blue, alpha.
void ConvertPixelBuffer(const uint8_t* source, uint8_t* dest, uint32_t width, uint32_t height, size_t sourceRowBytes,
                        size_t destRowBytes, uint32_t sourceBytesPerPixel, const uint32_t sourceMasks[4],
                        uint32_t destBytesPerPixel, const uint32_t destMasks[4]);
