// The art pack file (".bin") and its parsed, validated form.
//
// Little-endian; every offset is a byte offset from the start of the file.
//   0   80 bytes   header written by the art tools, not read
//   80  int32      image count NI
//   84  int32      sprite count NS
//   88  4 x NS     offsets of the sprite records, in lookup order
//   ..  4 x NI     offsets of the image records
// Sprite: 64-byte zero-terminated name, int32 frame count NF, 4 x NF frame record offsets.
// Frame: hit rectangle (4 x int32 left, top, right, bottom; left -1 = never hit by the rectangle test), float32
//   duration, int32 part count NP, int32 pixel hit test flag, 4 x NP part record offsets.
// Part: source rectangle in the image (4 x int32, right and bottom exclusive), int32 x offset, int32 y offset,
//   int32 image record offset. A part is drawn at sprite position + offset + the source rectangle's top-left.
// Image: a 64-byte header, not read, followed by an image file of the 2-D image library (BMP, TIFF, TGA, "QZ",
//   "Q2"); paletted images carry 5-5-5 palettes.
#pragma once

#include "render/Image.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t ART_PACK_HEADER_BYTES = 80;
constexpr size_t ART_PACK_SPRITE_NAME_BYTES = 64;
constexpr size_t ART_PACK_IMAGE_HEADER_BYTES = 64;
constexpr size_t ART_PACK_FRAME_FIXED_BYTES = 28;
constexpr size_t ART_PACK_PART_BYTES = 28;
// Limits a pack must stay within; they bound the work of parsing a hostile file, shared records included.
constexpr int32_t ART_PACK_MAX_IMAGES = 4096;
constexpr int32_t ART_PACK_MAX_SPRITES = 4096;
constexpr int32_t ART_PACK_MAX_FRAMES = 4096; // per sprite
constexpr int32_t ART_PACK_MAX_PARTS = 256;   // per frame
constexpr int32_t ART_PACK_MAX_TOTAL_FRAMES = 65536;
constexpr int32_t ART_PACK_MAX_TOTAL_PARTS = 262144;
constexpr uint64_t ART_PACK_MAX_FILE_BYTES = 256ull * 1024 * 1024;

struct TArtPart
{
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    int32_t offsetX = 0, offsetY = 0;
    int32_t image = 0; // index into the pack's images
};

struct TArtFrame
{
    int32_t hitLeft = -1, hitTop = 0, hitRight = 0, hitBottom = 0;
    float duration = 0.0f;
    int32_t pixelHit = 0;
    std::vector<TArtPart> parts;
};

struct TArtSprite
{
    std::string name;
    std::vector<TArtFrame> frames;
};

class CArtPack
{
public:
    // Validates the whole file (counts against the limits and the bytes left, every record and image inside the
    // file, names terminated, images decodable, source rectangles inside their images); false leaves it empty.
    bool Parse(const std::vector<uint8_t>& file);
    void Clear();

    // Index of the first sprite whose name equals name without regard to case, -1 when none.
    int32_t FindSprite(const char* name) const;
    const std::vector<TArtSprite>& GetSprites() const { return m_Sprites; }
    int32_t GetImageCount() const { return static_cast<int32_t>(m_Images.size()); }
    CImage* GetImage(int32_t index) const;
    // Tells every image the pixel format (15 or 16 convert the colours in place; other values do nothing).
    void ConvertImages(int32_t format);

private:
    std::vector<TArtSprite> m_Sprites;
    std::vector<CImageRef> m_Images;
};
