// The art pack writer.
#include "ui/kit/ArtPackWriter.h"

#include "core/ByteWriter.h"

// Gathers sprites and image files in memory and serialises them into one byte array whose records
// point at each other by absolute byte offset. AddImage hands out the index a part stores, and
// Build turns that index into the offset of the image record. Build walks the same data twice,
// once to add up sizes and once to write, so both walks must agree byte for byte. It changes
// neither list and can be called again after more has been added.
int32_t CArtPackWriter::AddImage(std::vector<uint8_t> imageFile)
{
    m_Images.push_back(std::move(imageFile));
    return static_cast<int32_t>(m_Images.size()) - 1;
}

TArtSprite& CArtPackWriter::AddSprite(const std::string& name)
{
    // The returned reference points into the vector, so a later AddSprite may invalidate it; fill
    // in the frames before adding the next sprite.
    m_Sprites.push_back(TArtSprite{name, {}});
    return m_Sprites.back();
}

std::vector<uint8_t> CArtPackWriter::Build() const
{
    // Record sizes are known up front, so every offset is computed before anything is written.
    const size_t spriteCount = m_Sprites.size();
    const size_t imageCount = m_Images.size();
    // The 8 bytes are the two counts and each table entry takes 4, so 2 sprites and 3 images put
    // the first sprite record 28 bytes after the header.
    size_t position = ART_PACK_HEADER_BYTES + 8 + 4 * (spriteCount + imageCount);
    std::vector<uint32_t> spriteOffsets;
    for (const TArtSprite& sprite : m_Sprites) {
        spriteOffsets.push_back(static_cast<uint32_t>(position));
        position += ART_PACK_SPRITE_NAME_BYTES + 4 + 4 * sprite.frames.size();
        for (const TArtFrame& frame : sprite.frames)
            position += ART_PACK_FRAME_FIXED_BYTES + 4 * frame.parts.size() + ART_PACK_PART_BYTES * frame.parts.size();
    }
    std::vector<uint32_t> imageOffsets;
    for (const std::vector<uint8_t>& image : m_Images) {
        imageOffsets.push_back(static_cast<uint32_t>(position));
        // Rounds up to a multiple of 4, so 5 bytes of image take 8; this has to match the zero
        // padding written after each image.
        position += ART_PACK_IMAGE_HEADER_BYTES + ((image.size() + 3) & ~size_t(3));
    }

    CByteWriter out;
    out.WriteFixedString("Valmora art pack 1", ART_PACK_HEADER_BYTES);
    out.WriteI32(static_cast<int32_t>(imageCount));
    out.WriteI32(static_cast<int32_t>(spriteCount));
    for (uint32_t offset : spriteOffsets)
        out.WriteU32(offset);
    for (uint32_t offset : imageOffsets)
        out.WriteU32(offset);
    for (const TArtSprite& sprite : m_Sprites) {
        out.WriteFixedString(sprite.name, ART_PACK_SPRITE_NAME_BYTES);
        out.WriteI32(static_cast<int32_t>(sprite.frames.size()));
        // Each frame record is followed by its parts.
        size_t frameAt = out.Size() + 4 * sprite.frames.size();
        for (const TArtFrame& frame : sprite.frames) {
            out.WriteU32(static_cast<uint32_t>(frameAt));
            frameAt += ART_PACK_FRAME_FIXED_BYTES + (4 + ART_PACK_PART_BYTES) * frame.parts.size();
        }
        for (const TArtFrame& frame : sprite.frames) {
            out.WriteI32(frame.hitLeft);
            out.WriteI32(frame.hitTop);
            out.WriteI32(frame.hitRight);
            out.WriteI32(frame.hitBottom);
            out.WriteF32(frame.duration);
            out.WriteI32(static_cast<int32_t>(frame.parts.size()));
            out.WriteI32(frame.pixelHit);
            size_t partAt = out.Size() + 4 * frame.parts.size();
            for (size_t p = 0; p < frame.parts.size(); ++p, partAt += ART_PACK_PART_BYTES)
                out.WriteU32(static_cast<uint32_t>(partAt));
            for (const TArtPart& part : frame.parts) {
                out.WriteI32(part.left);
                out.WriteI32(part.top);
                out.WriteI32(part.right);
                out.WriteI32(part.bottom);
                out.WriteI32(part.offsetX);
                out.WriteI32(part.offsetY);
                // An index that names no added image is written as all ones instead of reading
                // past the offset table.
                const bool known = part.image >= 0 && static_cast<size_t>(part.image) < imageOffsets.size();
                out.WriteU32(known ? imageOffsets[static_cast<size_t>(part.image)] : 0xFFFFFFFFu);
            }
        }
    }
    for (const std::vector<uint8_t>& image : m_Images) {
        out.WriteFixedString("", ART_PACK_IMAGE_HEADER_BYTES);
        out.WriteBytes(image.data(), image.size());
        while (out.Size() % 4)
            out.WriteU8(0);
    }
    return out.Bytes();
}
