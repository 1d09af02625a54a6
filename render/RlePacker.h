// The bit-packed data section of "QZ" files: each byte coded by a short index into a table of the most frequent
// successors of the previous byte, with run lengths for repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Largest successor-table size field a stream may carry (the 3-bit field could say 7).
constexpr int RLE_PACK_MAX_K = 4;
// Longest run one repeat code carries.
constexpr int RLE_PACK_MAX_RUN = 273;

// Decodes bitLength bits of stream into dest; false when the stream is cut short, names a table size above 4 or
// would write more than destCapacity bytes. produced gets the bytes written.
bool UnpackRlePayload(const uint8_t* stream, size_t streamBytes, uint32_t bitLength, uint8_t* dest, size_t destCapacity,
                      size_t* produced);
// Packs data; the stream's bytes are (bitLength + 7) / 8 long.
std::vector<uint8_t> PackRlePayload(const uint8_t* data, size_t size, uint32_t* bitLength);
// Writes the n low bits of value at bit position pos (least significant bit first); returns the new position.
size_t WriteBits(std::vector<uint8_t>& stream, size_t pos, int n, uint32_t value);
