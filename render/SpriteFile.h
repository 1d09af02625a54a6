// Sprite files: every overhead view of a scenery mesh (zoom level x view direction x animation frame) as run-length
// rows of palette indices with one depth per run. The writer the sprite baker uses, and the bounds-checked readers of
// the game and the sprite viewer: nothing in a file is used before it is checked against the bytes that hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteWriter;

// Bytes 0-7 carry the project's magic ("VSPR") and the format version; the game itself needs only what follows.
constexpr uint32_t SPRITE_FILE_MAGIC = 0x52505356u;
constexpr uint32_t SPRITE_FILE_VERSION = 1;
constexpr size_t SPRITE_HEADER_SIZE = 12;
constexpr size_t SPRITE_PALETTE_OFFSET = 12;
constexpr int32_t SPRITE_PALETTE_ENTRIES = 256;
// The first byte after the header and the palette: the earliest place the frame index may start.
constexpr size_t SPRITE_HEAD_SIZE = SPRITE_PALETTE_OFFSET + 2 * SPRITE_PALETTE_ENTRIES;
constexpr size_t SPRITE_INDEX_HEAD_SIZE = 20;
constexpr size_t SPRITE_FRAME_HEAD_SIZE = 8;
constexpr int32_t SPRITE_ZOOM_LEVELS = 3;
// Limits a file must keep: the largest direction set is 32, no mesh needs more frames per direction, and no view of
// a mesh is wider or taller than a few screens.
constexpr int32_t SPRITE_MAX_DIRECTIONS = 32;
constexpr int32_t SPRITE_MAX_FRAMES_PER_DIRECTION = 256;
constexpr int32_t SPRITE_MAX_FRAMES = SPRITE_ZOOM_LEVELS * SPRITE_MAX_DIRECTIONS * SPRITE_MAX_FRAMES_PER_DIRECTION;
constexpr int32_t SPRITE_MAX_SIDE = 4096;
// Row codes: 0 ends a row, 1..127 skip that many pixels, 0x80 | n (n <= 31) an opaque run of n pixels that carries an
// int16 run depth and n palette indices.
constexpr uint8_t SPRITE_ROW_END = 0;
constexpr int32_t SPRITE_MAX_SKIP = 127;
constexpr uint8_t SPRITE_RUN_FLAG = 0x80;
constexpr uint8_t SPRITE_RUN_LENGTH_MASK = 0x1F;
constexpr int32_t SPRITE_MAX_RUN = 31;
constexpr size_t SPRITE_RUN_HEAD_SIZE = 3;

// The sprite name of a mesh's resource name: what follows "scenery/" (or "scenery\"), separators as "_", cut at
// ".mesh"; and the path of its sprite file under "generatedsprites/".
std::string SpriteNameFromResourceName(const std::string& resourceName);
std::string SpriteFilePathFromName(const std::string& spriteName);
// The checked header, palette and frame index of a sprite file.
struct TSpriteFileHead
{
    uint32_t magic = 0;
    uint32_t version = 0;
    // File offset of the frame index (X).
    int32_t indexOffset = 0;
    uint16_t palette[SPRITE_PALETTE_ENTRIES] = {};
    int32_t framesPerDirection = 0;
    int32_t frameCount = 0;
    // Frame offsets relative to the index, frame order (zoom, direction, animation frame).
    std::vector<int32_t> offsets;

    // File offsets where zoom level z's frames start and end (the last level's end is the file's end).
    uint64_t ChunkFirst(int32_t zoom) const;
    uint64_t ChunkEnd(int32_t zoom, uint64_t fileSize) const;
};

// Reads and checks the file's header, palette and index from its first bytes (at least up to the end of the index).
// directions is the direction count of the mesh's view set: N must be 3 x D x F. Offsets must not decrease, must lie
// past the index and inside the file. On failure the reason is written to error and the head is left empty.
bool ReadSpriteFileHead(const uint8_t* data, size_t size, uint64_t fileSize, int32_t directions, TSpriteFileHead& out,
                        std::string& error);

// One frame record inside the bytes that hold it; every row read stays below end.
struct TSpriteFrame
{
    int16_t hotX = 0;
    int16_t hotY = 0;
    int16_t height = 0;
    int16_t width = 0;
    const uint8_t* record = nullptr;
    const uint8_t* end = nullptr;

    // Row r's codes, or null when its offset points into the record's head or past the end.
    const uint8_t* Row(int32_t r) const;
};

// Parses the frame record at record; false when its head or row table does not fit below end, or its size is
// negative or over the limit.
bool ParseSpriteFrame(const uint8_t* record, const uint8_t* end, TSpriteFrame& out);

// One rendered view as the baker hands it to the writer: per pixel a coverage flag, a palette index and a depth
// relative to the anchor (the game adds the anchor's own depth at draw time).
struct TSpriteFrameImage
{
    int32_t width = 0;
    int32_t height = 0;
    int16_t hotX = 0;
    int16_t hotY = 0;
    std::vector<uint8_t> coverage;
    std::vector<uint8_t> indices;
    std::vector<int32_t> depths;
};

class CSpriteFileWriter
{
public:
    void SetPalette(const uint16_t* palette, int32_t count);
    void SetFramesPerDirection(int32_t frames) { m_FramesPerDirection = frames; }
    // Within one opaque run the depth may vary by this much before a new run starts (the run keeps its nearest).
    void SetDepthTolerance(int32_t tolerance) { m_DepthTolerance = tolerance; }
    // Frames are written in the order added, which must be the file's frame order.
    void AddFrame(const TSpriteFrameImage& frame);
    int32_t GetFrameCount() const { return static_cast<int32_t>(m_Frames.size()); }
    // The whole file.
    std::vector<uint8_t> Write() const;

    // Codes one row of a frame; appends the codes and the end byte.
    static void EncodeRow(const TSpriteFrameImage& frame, int32_t row, int32_t depthTolerance, CByteWriter& out);

private:
    uint16_t m_Palette[SPRITE_PALETTE_ENTRIES] = {};
    int32_t m_FramesPerDirection = 1;
    int32_t m_DepthTolerance = 0;
    std::vector<std::vector<uint8_t>> m_Frames;
};
