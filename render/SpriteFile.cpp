// Sprite file reading and writing.
#include "render/SpriteFile.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/StringUtil.h"

#include <algorithm>
#include <cstring>

// Checks and decodes sprite files on one side and builds them on the other. ReadSpriteFileHead has
// to succeed first; its offsets then let ChunkFirst and ChunkEnd name the byte range of one zoom
// level, ParseSpriteFrame opens a record inside loaded bytes, and Row finds the codes of one row.
// Writing runs the other way: AddFrame encodes each image through EncodeRow into a finished
// record, and Write puts header, palette, index and records together. Index offsets count from the
// index and row offsets from their own record, on both sides.
uint64_t TSpriteFileHead::ChunkFirst(int32_t zoom) const
{
    // The offsets split evenly between the zoom levels: with 2 directions of 4 frames there are
    // 24, so zoom 1 starts at entry 8. The head must have been read successfully, since an empty
    // offset list has no entry to take.
    const size_t first = static_cast<size_t>(zoom) * offsets.size() / SPRITE_ZOOM_LEVELS;
    return static_cast<uint64_t>(indexOffset) + static_cast<uint64_t>(offsets[first]);
}

uint64_t TSpriteFileHead::ChunkEnd(int32_t zoom, uint64_t fileSize) const
{
    if (zoom >= SPRITE_ZOOM_LEVELS - 1)
        return fileSize;
    return ChunkFirst(zoom + 1);
}

bool ReadSpriteFileHead(const uint8_t* data, size_t size, uint64_t fileSize, int32_t directions, TSpriteFileHead& out,
                        std::string& error)
{
    out = TSpriteFileHead{};
    auto fail = [&](const char* why) {
        error = why;
        out = TSpriteFileHead{};
        return false;
    };
    // The caller may pass just a prefix of the file, so size can be below fileSize; frame offsets
    // are checked against fileSize, index reads against size.
    if (size > fileSize)
        return fail("more bytes than the file holds");
    CByteReader reader(data, size);
    out.magic = reader.ReadU32();
    out.version = reader.ReadU32();
    out.indexOffset = reader.ReadI32();
    for (uint16_t& entry : out.palette)
        entry = reader.ReadU16();
    if (!reader.IsOk())
        return fail("truncated header");
    if (out.magic != SPRITE_FILE_MAGIC)
        return fail("not a sprite file");
    if (out.version != SPRITE_FILE_VERSION)
        return fail("unknown sprite file version");
    if (directions < 1 || directions > SPRITE_MAX_DIRECTIONS)
        return fail("bad direction count");
    // The earliest index offset is 12 + 2 * 256 = 524. Comparing as signed first keeps a negative
    // offset from reaching the cast to size_t.
    if (out.indexOffset < static_cast<int32_t>(SPRITE_HEAD_SIZE) || !reader.Seek(static_cast<size_t>(out.indexOffset)))
        return fail("index offset outside the file");
    out.framesPerDirection = reader.ReadI32();
    reader.ReadI32();
    reader.ReadI32();
    out.frameCount = reader.ReadI32();
    reader.ReadI32();
    if (!reader.IsOk())
        return fail("truncated index head");
    // Bounding this before the product below keeps it at 3 * 32 * 256 = 24576 at most, so it
    // cannot overflow.
    if (out.framesPerDirection < 1 || out.framesPerDirection > SPRITE_MAX_FRAMES_PER_DIRECTION)
        return fail("bad frames per direction");
    if (out.frameCount != SPRITE_ZOOM_LEVELS * directions * out.framesPerDirection)
        return fail("frame count is not 3 x directions x frames");
    // Checked before the resize, so a large count in a short file does not cause an allocation.
    if (!reader.CanRead(static_cast<uint64_t>(out.frameCount), 4, SPRITE_MAX_FRAMES))
        return fail("truncated frame index");
    // Frames follow the index; each lies inside the file and none starts before the one before it.
    const uint64_t indexEnd = SPRITE_INDEX_HEAD_SIZE + 4ull * static_cast<uint64_t>(out.frameCount);
    out.offsets.resize(static_cast<size_t>(out.frameCount));
    // For 24 frames the first record may start at 20 + 4 * 24 = 116. Equal neighbouring offsets
    // pass; a negative one fails the first comparison and is not cast.
    int64_t previous = static_cast<int64_t>(indexEnd);
    for (int32_t& offset : out.offsets) {
        offset = reader.ReadI32();
        if (offset < previous ||
            static_cast<uint64_t>(out.indexOffset) + static_cast<uint64_t>(offset) + SPRITE_FRAME_HEAD_SIZE > fileSize)
            return fail("frame offset out of order or past the end");
        previous = offset;
    }
    if (!reader.IsOk())
        return fail("truncated frame index");
    return true;
}

const uint8_t* TSpriteFrame::Row(int32_t r) const
{
    if (r < 0 || r >= height)
        return nullptr;
    uint32_t offset;
    // Copied byte by byte because a record can start at any address, so the entry may be
    // unaligned.
    std::memcpy(&offset, record + SPRITE_FRAME_HEAD_SIZE + 4 * static_cast<size_t>(r), 4);
    const size_t available = static_cast<size_t>(end - record);
    // For height 10 the codes start at 8 + 40 = 48 or later. An offset equal to the available size
    // fails too, as a row holds at least its end byte.
    if (offset < SPRITE_FRAME_HEAD_SIZE + 4u * static_cast<uint32_t>(height) || offset >= available)
        return nullptr;
    return record + offset;
}

// The frame borrows record and end, so the bytes must outlive it. Its fields are filled in after
// the checks, so a failed parse leaves it empty.
bool ParseSpriteFrame(const uint8_t* record, const uint8_t* end, TSpriteFrame& out)
{
    out = TSpriteFrame{};
    if (!record || !end || end < record)
        return false;
    CByteReader reader(record, static_cast<size_t>(end - record));
    const int16_t hotX = reader.ReadI16();
    const int16_t hotY = reader.ReadI16();
    const int16_t height = reader.ReadI16();
    const int16_t width = reader.ReadI16();
    if (!reader.IsOk() || height < 0 || width < 0 || height > SPRITE_MAX_SIDE || width > SPRITE_MAX_SIDE)
        return false;
    // Row reads its table entry without a check of its own and relies on this one.
    if (!reader.CanRead(static_cast<uint64_t>(height), 4))
        return false;
    out.hotX = hotX;
    out.hotY = hotY;
    out.height = height;
    out.width = width;
    out.record = record;
    out.end = end;
    return true;
}

void CSpriteFileWriter::SetPalette(const uint16_t* palette, int32_t count)
{
    // Entries past count stay 0, and those past 256 are ignored.
    std::fill(std::begin(m_Palette), std::end(m_Palette), uint16_t{0});
    for (int32_t i = 0; i < std::min(count, SPRITE_PALETTE_ENTRIES); ++i)
        m_Palette[i] = palette[i];
}

// Width 5 with pixels 2 and 3 covered at depth 7 gives skip 2, run byte 0x82, depth 7, two indices
// and the end byte.
void CSpriteFileWriter::EncodeRow(const TSpriteFrameImage& frame, int32_t row, int32_t depthTolerance, CByteWriter& out)
{
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(frame.width);
    int32_t x = 0;
    int32_t skip = 0;
    while (x < frame.width) {
        if (!frame.coverage[base + x]) {
            ++skip;
            ++x;
            continue;
        }
        // A gap of 300 becomes 127, 127 and 46, and leaves skip at 0 for the next gap.
        for (; skip > 0; skip -= std::min(skip, SPRITE_MAX_SKIP))
            out.WriteU8(static_cast<uint8_t>(std::min(skip, SPRITE_MAX_SKIP)));
        // A run: covered pixels whose depths stay within the tolerance of each other.
        int32_t lo = frame.depths[base + x];
        int32_t hi = lo;
        int32_t n = 1;
        while (n < SPRITE_MAX_RUN && x + n < frame.width && frame.coverage[base + x + n]) {
            const int32_t d = frame.depths[base + x + n];
            // The spread of the whole run counts, not the step between neighbours: with tolerance
            // 3, depths 10, 12, 14 break before 14.
            if (std::max(hi, d) - std::min(lo, d) > depthTolerance)
                break;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            ++n;
        }
        out.WriteU8(static_cast<uint8_t>(SPRITE_RUN_FLAG | n));
        out.WriteI16(static_cast<int16_t>(std::clamp(lo, -32768, 32767)));
        out.WriteBytes(&frame.indices[base + x], static_cast<size_t>(n));
        x += n;
    }
    // Trailing transparent pixels need no codes.
    out.WriteU8(SPRITE_ROW_END);
}

// Encodes at once with the current tolerance, so SetDepthTolerance must come before the frames it
// is meant for.
void CSpriteFileWriter::AddFrame(const TSpriteFrameImage& frame)
{
    CByteWriter out;
    out.WriteI16(frame.hotX);
    out.WriteI16(frame.hotY);
    out.WriteI16(static_cast<int16_t>(frame.height));
    out.WriteI16(static_cast<int16_t>(frame.width));
    const size_t table = out.Size();
    // Row starts are known after the rows before them are coded, so the table is reserved here and
    // patched below.
    for (int32_t r = 0; r < frame.height; ++r)
        out.WriteU32(0);
    for (int32_t r = 0; r < frame.height; ++r) {
        out.PatchU32(table + 4 * static_cast<size_t>(r), static_cast<uint32_t>(out.Size()));
        EncodeRow(frame, r, m_DepthTolerance, out);
    }
    m_Frames.push_back(std::move(out.Bytes()));
}

std::vector<uint8_t> CSpriteFileWriter::Write() const
{
    CByteWriter out;
    out.WriteU32(SPRITE_FILE_MAGIC);
    out.WriteU32(SPRITE_FILE_VERSION);
    out.WriteI32(static_cast<int32_t>(SPRITE_HEAD_SIZE));
    for (uint16_t entry : m_Palette)
        out.WriteU16(entry);
    const int32_t count = static_cast<int32_t>(m_Frames.size());
    out.WriteI32(m_FramesPerDirection);
    out.WriteI32(0);
    out.WriteI32(0);
    out.WriteI32(count);
    out.WriteI32(0);
    // The first record follows the index head and one offset per frame; each later offset adds the
    // size of the record before it.
    uint32_t offset = static_cast<uint32_t>(SPRITE_INDEX_HEAD_SIZE + 4 * static_cast<size_t>(count));
    for (const std::vector<uint8_t>& frame : m_Frames) {
        out.WriteU32(offset);
        offset += static_cast<uint32_t>(frame.size());
    }
    for (const std::vector<uint8_t>& frame : m_Frames)
        out.WriteBytes(frame.data(), frame.size());
    return std::move(out.Bytes());
}

std::string SpriteNameFromResourceName(const std::string& resourceName)
{
    std::string name = resourceName;
    const char* found = FindNoCase(name.c_str(), "scenery/");
    if (!found)
        found = FindNoCase(name.c_str(), "scenery\\");
    // Both spellings have the same length, so one strlen serves either.
    // "art/Scenery/trees/oak.mesh" ends up as "trees_oak".
    if (found)
        name = name.substr(static_cast<size_t>(found - name.c_str()) + std::strlen("scenery/"));
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    if (const char* mesh = FindNoCase(name.c_str(), ".mesh"))
        name.resize(static_cast<size_t>(mesh - name.c_str()));
    return name;
}

std::string SpriteFilePathFromName(const std::string& spriteName)
{
    std::string path = "generatedsprites/" + spriteName;
    if (!FindNoCase(path.c_str(), ".spr"))
        path += ".spr";
    return path;
}
