// The contact sheet.
#include "tools/spriteview/ContactSheet.h"

#include "render/DibImage.h"
#include "render/SpriteCopy.h"
#include "render/SpriteFile.h"

#include <algorithm>

namespace {

// The direction count N / (3 F) when it is whole and within the sets the game knows.
int32_t DirectionsOf(const uint8_t* file, size_t size)
{
    // The direction count is not known beforehand, so counts are tried from 1 upwards and the
    // first one the head reader accepts is taken; 0 means that none fits.
    TSpriteFileHead head;
    std::string error;
    for (int32_t d = 1; d <= SPRITE_MAX_DIRECTIONS; ++d)
        if (ReadSpriteFileHead(file, size, size, d, head, error))
            return d;
    return 0;
}

} // namespace

bool BuildContactSheet(const uint8_t* file, size_t size, TContactSheet& out, std::string& error)
{
    out = TContactSheet{};
    const int32_t directions = DirectionsOf(file, size);
    TSpriteFileHead head;
    if (directions == 0) {
        // Read once more with one direction just to give the caller a reason in error.
        ReadSpriteFileHead(file, size, size, 1, head, error);
        return false;
    }
    ReadSpriteFileHead(file, size, size, directions, head, error);
    const int32_t frames = head.framesPerDirection;
    std::vector<TSpriteFrame> parsed(static_cast<size_t>(head.frameCount));
    // Per zoom level: the extents left and right of the anchor, above and below it.
    int32_t left[SPRITE_ZOOM_LEVELS] = {}, right[SPRITE_ZOOM_LEVELS] = {}, up[SPRITE_ZOOM_LEVELS] = {},
            down[SPRITE_ZOOM_LEVELS] = {};
    for (int32_t i = 0; i < head.frameCount; ++i) {
        // Frames are stored by zoom level, a third of the file each: with 24 frames, 0 to 7 give
        // level 0, 8 to 15 level 1 and 16 to 23 level 2.
        const int32_t z = 3 * i / head.frameCount;
        const uint64_t at = static_cast<uint64_t>(head.indexOffset) + static_cast<uint64_t>(head.offsets[i]);
        const uint64_t end = head.ChunkEnd(z, size);
        // A frame that does not parse adds nothing to the extents, yet keeps its cell and anchor
        // mark in the sheet.
        if (!ParseSpriteFrame(file + at, file + end, parsed[static_cast<size_t>(i)]))
            continue;
        const TSpriteFrame& f = parsed[static_cast<size_t>(i)];
        // The extents start at 0, so the anchor stays inside the cell even when it lies outside
        // the image: hotX -9 and width 20 give left 0 and right 29.
        left[z] = std::max<int32_t>(left[z], f.hotX);
        right[z] = std::max<int32_t>(right[z], f.width - f.hotX);
        up[z] = std::max<int32_t>(up[z], f.hotY);
        down[z] = std::max<int32_t>(down[z], f.height - f.hotY);
    }
    int32_t width = 0, height = 0;
    for (int32_t z = 0; z < SPRITE_ZOOM_LEVELS; ++z) {
        // The levels are stacked, so the widest one sets the width while the heights add up. The
        // extra 1 leaves room for the anchor pixel when all extents are 0.
        width = std::max(width, frames * (left[z] + right[z] + 1 + CONTACT_SHEET_GAP));
        height += directions * (up[z] + down[z] + 1 + CONTACT_SHEET_GAP);
    }
    width += CONTACT_SHEET_GAP;
    height += CONTACT_SHEET_GAP;
    if (width > CONTACT_SHEET_MAX_SIDE || height > CONTACT_SHEET_MAX_SIDE) {
        error = "the sheet would be too large";
        return false;
    }
    out.width = width;
    out.height = height;
    out.directions = directions;
    out.framesPerDirection = frames;
    out.pixels.assign(static_cast<size_t>(width) * height, CONTACT_SHEET_BACKGROUND);
    SurfaceInfo target;
    // The target draws straight into out.pixels, which must not be resized from here on.
    target.pixels = out.pixels.data();
    target.width = static_cast<uint32_t>(width);
    target.height = static_cast<uint32_t>(height);
    target.pitch = width * 2;
    target.bytesPerPixel = 2;
    target.colorBits = 15;
    int32_t top = CONTACT_SHEET_GAP;
    for (int32_t z = 0; z < SPRITE_ZOOM_LEVELS; ++z) {
        const int32_t cellW = left[z] + right[z] + 1 + CONTACT_SHEET_GAP;
        const int32_t cellH = up[z] + down[z] + 1 + CONTACT_SHEET_GAP;
        // top moves down after each direction and carries on into the next zoom level, whose cells
        // may have another height.
        for (int32_t d = 0; d < directions; ++d, top += cellH)
            for (int32_t f = 0; f < frames; ++f) {
                // The inverse of the storage order: with 8 directions of 4 frames, level 1,
                // direction 2, frame 0 is frame (8 + 2) * 4 = 40.
                const TSpriteFrame& frame = parsed[static_cast<size_t>(f + (z * directions + d) * frames)];
                const int32_t ax = CONTACT_SHEET_GAP + f * cellW + left[z];
                const int32_t ay = top + up[z];
                // Subtracting the hot point lines up the anchors of a row, so movement between
                // frames shows. The mark is set after the copy, or the sprite could cover it.
                CopySpriteFrame(frame, target, ax - frame.hotX, ay - frame.hotY, head.palette);
                out.pixels[static_cast<size_t>(ay) * width + ax] = CONTACT_SHEET_ANCHOR;
            }
    }
    return true;
}

bool SaveContactSheet(const TContactSheet& sheet, const char* path)
{
    CImageRef image = CDibImage::CreateBlank(sheet.width, sheet.height, 24);
    if (!image)
        return false;
    for (int32_t y = 0; y < sheet.height; ++y)
        for (int32_t x = 0; x < sheet.width; ++x) {
            // Each 5-bit channel is shifted up by 3 with its low bits left at 0, so white, 0x7FFF,
            // becomes 0xF8F8F8.
            const uint16_t v = sheet.pixels[static_cast<size_t>(y) * sheet.width + x];
            // SetPixel takes 0x00BBGGRR.
            const uint32_t bgr = (((v >> 10) & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | ((v & 0x1F) << 19);
            image->SetPixel(x, sheet.height - 1 - y, bgr); // DIB rows run bottom up
        }
    return image->SaveFile(path) == 1;
}
