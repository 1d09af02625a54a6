// Fuzzes the sprite file readers and the copiers over what they accept: the first byte chooses the direction count
// the file is checked against and where the frames land on the surface; the rest is the file.
#include "render/SpriteCopy.h"
#include "render/SpriteFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a sprite file through the steps of drawing it: read the head, find each frame's zoom chunk,
// parse the frame inside that chunk, then copy it to a small 16-bit surface in three ways. A
// refused head ends the run, while a bad frame is only skipped. The seeds come from the sprite
// writer with a direction byte put in front.
constexpr int32_t WIDTH = 48;
constexpr int32_t HEIGHT = 40;
constexpr int32_t MAX_FRAMES_DRAWN = 256;

TSpriteFrameImage SeedFrame(int32_t w, int32_t h, int32_t salt)
{
    TSpriteFrameImage image;
    image.width = w;
    image.height = h;
    image.hotX = static_cast<int16_t>(w / 2);
    image.hotY = static_cast<int16_t>(h - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The sum grows by 7 per pixel, which is 2 modulo 5, so any five neighbours in a row
            // hold exactly one uncovered pixel. The salt shifts these holes from frame to frame.
            image.coverage.push_back((x * 7 + y * 3 + salt) % 5 != 0);
            image.indices.push_back(static_cast<uint8_t>(x + y * w + salt));
            image.depths.push_back((x - y) * 9 + salt);
        }
    return image;
}

} // namespace

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    const int32_t shapes[][3] = {{1, 1, 1}, {4, 1, 2}, {2, 3, 1}};
    for (const auto& shape : shapes) {
        CSpriteFileWriter writer;
        uint16_t palette[SPRITE_PALETTE_ENTRIES];
        for (int32_t i = 0; i < SPRITE_PALETTE_ENTRIES; ++i)
            palette[i] = static_cast<uint16_t>(i * 129);
        writer.SetPalette(palette, SPRITE_PALETTE_ENTRIES);
        writer.SetFramesPerDirection(shape[2]);
        writer.SetDepthTolerance(4);
        // Three zoom levels of directions times frames per direction: the shape {2, 3, 1} gives 3
        // * 3 * 1 = 9 frames.
        for (int32_t i = 0; i < 3 * shape[1] * shape[2]; ++i)
            writer.AddFrame(SeedFrame(3 + i % 40, 2 + i % 9, i));
        std::vector<uint8_t> input = {static_cast<uint8_t>(shape[1])};
        const std::vector<uint8_t> file = writer.Write();
        input.insert(input.end(), file.begin(), file.end());
        seeds.push_back(input);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The low five bits give 1 to 32 directions and the top three a shift of 0 to 7: byte 0x45
    // means 6 directions and shift 2.
    const int32_t directions = 1 + (data[0] & 31);
    const int32_t shift = data[0] >> 5;
    // The file in a buffer of exactly its size, so that any read past it is caught.
    const size_t fileSize = size - 1;
    std::unique_ptr<uint8_t[]> file(new uint8_t[fileSize ? fileSize : 1]);
    if (fileSize)
        std::memcpy(file.get(), data + 1, fileSize);
    TSpriteFileHead head;
    std::string error;
    if (!ReadSpriteFileHead(file.get(), fileSize, fileSize, directions, head, error))
        return 0;
    std::vector<uint16_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT, 0);
    std::vector<uint16_t> depth(static_cast<size_t>(WIDTH) * HEIGHT, 0x8000);
    SurfaceInfo target;
    target.pixels = pixels.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    target.pitch = WIDTH * 2;
    target.bytesPerPixel = 2;
    for (int32_t i = 0; i < std::min(head.frameCount, MAX_FRAMES_DRAWN); ++i) {
        // As the game maps it: only the frame's zoom chunk is readable.
        const int32_t zoom = static_cast<int32_t>(3ll * i / head.frameCount);
        const uint64_t first = head.ChunkFirst(zoom), end = head.ChunkEnd(zoom, fileSize);
        const uint64_t at = static_cast<uint64_t>(head.indexOffset) + static_cast<uint64_t>(head.offsets[i]);
        // The offset comes from the file, so it must lie inside the chunk before it is used to
        // form a pointer.
        if (end <= first || at < first || at >= end)
            continue;
        TSpriteFrame frame;
        if (!ParseSpriteFrame(file.get() + at, file.get() + end, frame))
            continue;
        // Before the hot spot is taken off, x runs from -10 to 57 and y from -10 to 49, so frames
        // can hang over every edge of the 48 x 40 surface.
        const int32_t x = (i * 13 + shift * 5) % (WIDTH + 20) - 10 - frame.hotX / 4;
        const int32_t y = (i * 7 + shift * 3) % (HEIGHT + 20) - 10 - frame.hotY / 4;
        CopySpriteFrameWithDepth(frame, target, x, y, head.palette, depth.data(), i * 31 - 200);
        CopySpriteFrame(frame, target, x + 3, y - 2, head.palette);
        // This rectangle ends short of the surface edges, so clipping to it differs from clipping
        // to the surface.
        CopySpriteFrameInRect(frame, target, x, y, head.palette, {2, 3, WIDTH - 5, HEIGHT - 7});
    }
    return 0;
}
