// Parsing and validation of art packs.
#include "ui/kit/ArtPack.h"

#include "core/ByteReader.h"
#include "core/DebugPrintf.h"
#include "core/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Reads count int32 offsets at the reader's position; false when they are not all there.
bool ReadOffsets(CByteReader& reader, int32_t count, std::vector<uint32_t>& out)
{
    // The count is held against the bytes left before the vector is sized, so a false count cannot
    // cause a huge allocation.
    if (count < 0 || !reader.CanRead(static_cast<uint64_t>(count), 4))
        return false;
    out.resize(static_cast<size_t>(count));
    for (uint32_t& offset : out)
        offset = reader.ReadU32();
    return reader.IsOk();
}

} // namespace

void CArtPack::Clear()
{
    m_Sprites.clear();
    m_Images.clear();
}

// The pack keeps its reference; the caller gets a plain pointer, or null for an index out of
// range.
CImage* CArtPack::GetImage(int32_t index) const
{
    if (index < 0 || index >= GetImageCount())
        return nullptr;
    return m_Images[static_cast<size_t>(index)].Get();
}

// A linear search in file order; the index returned is the position in GetSprites. A null name
// finds nothing.
int32_t CArtPack::FindSprite(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_Sprites.size(); ++i) {
        if (EqualsNoCase(m_Sprites[i].name, name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void CArtPack::ConvertImages(int32_t format)
{
    if (format != 15 && format != 16)
        return;
    // No null test is needed, as Parse stores an image only after it has decoded.
    for (CImageRef& image : m_Images)
        image->SetPixelFormat(format);
}

// Works in stages: counts, offset tables, images, then sprites with their frames and parts. Images
// come first because a part names its image by file offset, which is looked up among the images
// already decoded.
bool CArtPack::Parse(const std::vector<uint8_t>& file)
{
    Clear();
    const size_t size = file.size();
    // Every rejection goes through here, so a half-built pack is never left behind. The value only
    // serves the debug message.
    auto fail = [this](const char* why, uint32_t value) {
        DebugPrintf("CSpriteSet: invalid art pack: %s (%u)\n", why, value);
        Clear();
        return false;
    };
    // At least the header and the two counts, 88 bytes. The upper limit also keeps each position
    // in the file within 32 bits.
    if (size < ART_PACK_HEADER_BYTES + 8 || size > ART_PACK_MAX_FILE_BYTES)
        return fail("file size", static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)));
    CByteReader reader(file);
    reader.Seek(ART_PACK_HEADER_BYTES);
    const int32_t imageCount = reader.ReadI32();
    const int32_t spriteCount = reader.ReadI32();
    if (imageCount < 0 || imageCount > ART_PACK_MAX_IMAGES)
        return fail("image count", static_cast<uint32_t>(imageCount));
    if (spriteCount < 0 || spriteCount > ART_PACK_MAX_SPRITES)
        return fail("sprite count", static_cast<uint32_t>(spriteCount));
    std::vector<uint32_t> spriteOffsets, imageOffsets;
    // The sprite table comes first although the image count is stored before the sprite count.
    if (!ReadOffsets(reader, spriteCount, spriteOffsets) || !ReadOffsets(reader, imageCount, imageOffsets))
        return fail("offset tables past the end", static_cast<uint32_t>(size));

    // Images: each runs from its record to the next image record (or the end of the file), so every offset must be
    // inside the file before any image is cut out by its neighbour's offset.
    for (const uint32_t offset : imageOffsets)
        if (uint64_t(offset) + ART_PACK_IMAGE_HEADER_BYTES >= size)
            return fail("image record past the end", offset);
    // The image table need not be in file order, so ends are found in a sorted copy while the
    // original order still decides the indices.
    std::vector<uint32_t> sorted = imageOffsets;
    std::sort(sorted.begin(), sorted.end());
    std::map<uint32_t, int32_t> imageIndex;
    for (int32_t i = 0; i < imageCount; ++i) {
        const uint32_t offset = imageOffsets[static_cast<size_t>(i)];
        // Looks for the first strictly greater offset, so entries sharing one record get the same
        // end. With offsets 1000, 1000 and 5000, the first two images both span bytes 1064 to
        // 5000.
        auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
        const size_t end = next == sorted.end() ? size : *next;
        const size_t start = offset + ART_PACK_IMAGE_HEADER_BYTES;
        // Rejects a neighbour that begins within this record's 64-byte header: offsets 1000 and
        // 1040 give start 1064 and end 1040.
        if (end <= start)
            return fail("image record overlaps the next", offset);
        CImageRef image = CreateImageFromMemory(file.data() + start, end - start);
        if (!image || !image->IsLoaded() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
            return fail("image does not decode", offset);
        // emplace keeps the first entry for a repeated offset, so parts resolve to the lowest
        // index. That index equals the position in m_Images, since each earlier image was either
        // stored or ended the parse.
        imageIndex.emplace(offset, i);
        m_Images.push_back(std::move(image));
    }

    // Running totals over the whole pack. Several table entries may point to one record, so the
    // file size does not bound the work, and the single limits alone would allow 4096 * 4096
    // frames.
    int32_t totalFrames = 0;
    int32_t totalParts = 0;
    m_Sprites.resize(static_cast<size_t>(spriteCount));
    for (int32_t s = 0; s < spriteCount; ++s) {
        TArtSprite& sprite = m_Sprites[static_cast<size_t>(s)];
        const uint32_t spriteOffset = spriteOffsets[static_cast<size_t>(s)];
        if (!reader.Seek(spriteOffset) || !reader.CanRead(1, ART_PACK_SPRITE_NAME_BYTES + 4))
            return fail("sprite record past the end", spriteOffset);
        const uint8_t* name = reader.Current();
        // The search stops at the end of the 64-byte field, so a name without a zero byte is
        // refused rather than read on into the next data.
        const void* terminator = memchr(name, 0, ART_PACK_SPRITE_NAME_BYTES);
        if (!terminator)
            return fail("sprite name without terminator", spriteOffset);
        sprite.name.assign(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(terminator) - name);
        reader.Skip(ART_PACK_SPRITE_NAME_BYTES);
        const int32_t frameCount = reader.ReadI32();
        // Comparing with what is left of the total avoids an overflowing addition; the difference
        // cannot be negative because the total never passes its limit.
        if (frameCount < 0 || frameCount > ART_PACK_MAX_FRAMES || frameCount > ART_PACK_MAX_TOTAL_FRAMES - totalFrames)
            return fail("frame count", static_cast<uint32_t>(frameCount));
        totalFrames += frameCount;
        std::vector<uint32_t> frameOffsets;
        // The table is copied out before the loop, since reading a frame moves the reader
        // elsewhere.
        if (!ReadOffsets(reader, frameCount, frameOffsets))
            return fail("frame table past the end", spriteOffset);
        sprite.frames.resize(static_cast<size_t>(frameCount));
        for (int32_t f = 0; f < frameCount; ++f) {
            TArtFrame& frame = sprite.frames[static_cast<size_t>(f)];
            const uint32_t frameOffset = frameOffsets[static_cast<size_t>(f)];
            // Covers the seven 4-byte fields read below; the part table behind them is checked on
            // its own.
            if (!reader.Seek(frameOffset) || !reader.CanRead(1, ART_PACK_FRAME_FIXED_BYTES))
                return fail("frame record past the end", frameOffset);
            frame.hitLeft = reader.ReadI32();
            frame.hitTop = reader.ReadI32();
            frame.hitRight = reader.ReadI32();
            frame.hitBottom = reader.ReadI32();
            frame.duration = reader.ReadF32();
            const int32_t partCount = reader.ReadI32();
            frame.pixelHit = reader.ReadI32();
            if (partCount < 0 || partCount > ART_PACK_MAX_PARTS || partCount > ART_PACK_MAX_TOTAL_PARTS - totalParts)
                return fail("part count", static_cast<uint32_t>(partCount));
            totalParts += partCount;
            std::vector<uint32_t> partOffsets;
            if (!ReadOffsets(reader, partCount, partOffsets))
                return fail("part table past the end", frameOffset);
            frame.parts.resize(static_cast<size_t>(partCount));
            for (int32_t p = 0; p < partCount; ++p) {
                TArtPart& part = frame.parts[static_cast<size_t>(p)];
                const uint32_t partOffset = partOffsets[static_cast<size_t>(p)];
                if (!reader.Seek(partOffset) || !reader.CanRead(1, ART_PACK_PART_BYTES))
                    return fail("part record past the end", partOffset);
                part.left = reader.ReadI32();
                part.top = reader.ReadI32();
                part.right = reader.ReadI32();
                part.bottom = reader.ReadI32();
                part.offsetX = reader.ReadI32();
                part.offsetY = reader.ReadI32();
                const uint32_t imageOffset = reader.ReadU32();
                // Only the exact start of an image record is accepted, not an offset somewhere
                // inside one.
                auto found = imageIndex.find(imageOffset);
                if (found == imageIndex.end())
                    return fail("part names no image of the image table", imageOffset);
                part.image = found->second;
                const CImage* image = m_Images[static_cast<size_t>(part.image)].Get();
                // Right and bottom are exclusive and may equal the image's size; left and top need
                // no upper test of their own because they cannot exceed them. An empty rectangle,
                // with left equal to right, passes.
                if (part.left < 0 || part.top < 0 || part.left > part.right || part.top > part.bottom ||
                    part.right > image->GetWidth() || part.bottom > image->GetHeight())
                    return fail("source rectangle outside its image", partOffset);
                // Positions are added to screen coordinates; keep them far from overflow.
                constexpr int32_t LIMIT = 1 << 24;
                if (part.offsetX < -LIMIT || part.offsetX > LIMIT || part.offsetY < -LIMIT || part.offsetY > LIMIT)
                    return fail("part offset", partOffset);
            }
        }
    }
    // A final look at the reader's state covers the field reads that were not tested one by one.
    if (!reader.IsOk())
        return fail("short record", static_cast<uint32_t>(reader.Tell()));
    return true;
}
