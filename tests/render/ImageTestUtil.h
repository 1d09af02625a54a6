// Builders of small image files in memory and captures of the debug log and message boxes.
#pragma once

#include "render/Image.h"

#include <cstdint>
#include <string>
#include <vector>

// A "QZ" file image with coded rows (each row given as its span bytes, end byte included) or raw rows.
std::vector<uint8_t> MakeRleFile(int32_t width, int32_t height, const std::vector<uint16_t>& palette,
                                 const std::vector<std::vector<uint8_t>>& codedRows, int32_t format = 15);
std::vector<uint8_t> MakeRawRleFile(int32_t width, int32_t height, const std::vector<uint16_t>& palette,
                                    const std::vector<uint8_t>& indices, int32_t format = 15);
// A "Q2" file image with coded rows.
std::vector<uint8_t> MakeHiColorFile(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& codedRows,
                                     int32_t format = 16);
// A TGA of type 2 with the given stored pixel bytes.
std::vector<uint8_t> MakeTga(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels,
                             uint8_t idLength = 0, uint8_t descriptor = 0);
// A bottom-up BI_RGB BMP; rows given top first, each width x bits / 8 bytes.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& topDownPixels);

// Collects debug output and message boxes while alive.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    bool Contains(const std::string& text) const;
    std::string log;
    std::vector<std::string> boxes; // "title|text"
};

// A span helper: u16 little-endian.
void PushU16(std::vector<uint8_t>& v, uint16_t x);
