// The sprite viewer's contact sheet: every frame of a sprite file drawn through the game's copier into one 5-5-5
// image, a row per zoom level and direction and a column per animation frame, each in a cell sized for the largest
// frame of its zoom level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TContactSheet
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t directions = 0;
    int32_t framesPerDirection = 0;
    std::vector<uint16_t> pixels;
};

constexpr uint16_t CONTACT_SHEET_BACKGROUND = 0x4210;
constexpr uint16_t CONTACT_SHEET_ANCHOR = 0x7C00;
constexpr int32_t CONTACT_SHEET_GAP = 2;
constexpr int32_t CONTACT_SHEET_MAX_SIDE = 16384;

// false with the reason in error for a file that does not read as a sprite file.
bool BuildContactSheet(const uint8_t* file, size_t size, TContactSheet& out, std::string& error);
// Writes the sheet as a 24-bit BMP.
bool SaveContactSheet(const TContactSheet& sheet, const char* path);
