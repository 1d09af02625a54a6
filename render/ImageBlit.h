// The blend and shade tables shared by the run-length images and the text drawing, and the rectangle clipping of
// row blits.
#pragma once

#include "render/Image.h"

#include <cstdint>

// The row writers' destination formats.
enum ERowFormat : int {
    ROW_FORMAT_555 = 0,
    ROW_FORMAT_565 = 1,
    ROW_FORMAT_24 = 2,
    ROW_FORMAT_32 = 3,
    ROW_FORMAT_NONE = -1,
};

// Blend[alpha][source][destination] and Shade[alpha][destination], 5-bit channels, alpha 0..31.
using TBlendTable = uint8_t[32][32][32];
using TShadeTable = uint16_t[32][32];

// Builds both tables (building them again gives the same tables).
void InitAlphaBlendTables();
const TBlendTable& GetBlendTable();
const TShadeTable& GetShadeTable();

// Clip a source rectangle and a target rectangle against their images (the target is never stretched).
void ClipBlitRects(TImageRect& src, TImageRect& dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                   int32_t dstHeight);
// The same for a source drawn at double size.
void ClipBlitRectsDoubled(TImageRect& src, TImageRect& dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight);

// The row format for a destination depth (15, 16, 24, 32), ROW_FORMAT_NONE for others.
ERowFormat RowFormatForDepth(int32_t depth);
int32_t RowFormatBytes(ERowFormat format);
