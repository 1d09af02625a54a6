// Conversion of textures into 8-bit copies, their table and the converted-texture file.
#include "render/SoftwareTextureTable.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/Texture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

namespace {

// Only ASCII letters change, as in ComputeNameHash, so two names that differ only in case compare
// equal. A null name gives an empty string.
std::string UpperName(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Puts the texel together with its lowest byte first: bytes 34 12 (hex) give 0x1234. More than 4
// bytes would shift past 32 bits, so ConvertTexture checks the size beforehand.
uint32_t ReadTexel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The channel under mask moved so that the mask's top bit lands on bit 7.
uint32_t MaskedTo8(uint32_t texel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    // For mask 0xF800 the top bit is 15, so the channel moves right by 8 and full red gives 0xF8.
    // For mask 0x1F it is 4, so the channel moves left by 3 and 31 gives 248.
    const int top = 31 - std::countl_zero(mask);
    const uint32_t v = texel & mask;
    return (top >= 7 ? v >> (top - 7) : v << (7 - top)) & 0xFF;
}

uint32_t FloorPowerOfTwo(uint32_t v) { return v ? std::bit_floor(v) : 0; }

} // namespace

CSoftwareTextureTable::CSoftwareTextureTable() : m_Palette(std::make_unique<CSoftwarePalette>()) {}

CSoftwareTextureTable::~CSoftwareTextureTable() = default;

// The low byte receives the length, the bits above it the weighted sum. "ab" gives 7 + 1 * 65 + 2
// * 66 = 204, so the hash is 204 * 256 + 2 = 52226. Converted files store these values, so a
// changed formula would no longer find their entries.
int32_t CSoftwareTextureTable::ComputeNameHash(const char* name)
{
    if (!name)
        return 0;
    uint32_t sum = 7;
    uint32_t n = 0;
    for (; name[n]; ++n) {
        // Plain char is signed on some platforms and unsigned on others; the cast keeps hashes of
        // bytes above 127 the same everywhere.
        int32_t c = static_cast<signed char>(name[n]);
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        sum += (n + 1) * static_cast<uint32_t>(c);
    }
    return static_cast<int32_t>(n | (sum << 8));
}

bool CSoftwareTextureTable::ConvertTexture(const CTexture& texture, uint32_t level, TSoftImage8& out) const
{
    const uint8_t* pixels = nullptr;
    if (texture.GetMipCount() == 0 || texture.GetWidth() == 0 || texture.GetHeight() == 0)
        return false;
    // A level past the last one falls back to the smallest. The zero count was refused above, as
    // count - 1 would wrap around.
    level = std::min(level, texture.GetMipCount() - 1);
    pixels = texture.GetLevelPixels(level);
    if (!pixels)
        return false;
    const uint32_t srcW = std::max(texture.GetWidth() >> level, 1u);
    const uint32_t srcH = std::max(texture.GetHeight() >> level, 1u);
    const uint32_t bpp = texture.GetBytesPerPixel();
    if (bpp < 1 || bpp > 4)
        return false;
    // Texels are addressed by masks: a side that is not a power of two is sampled down to one.
    if (!out.SetSize(FloorPowerOfTwo(srcW), FloorPowerOfTwo(srcH)))
        return false;
    out.texels.assign(static_cast<size_t>(out.width) * out.height, 0);
    const bool transparent = texture.IsTransparent();
    // Only the highest alpha bit decides whether a texel is drawn: with mask 0xF000 the test is
    // against 0x8000, so alpha 8 to 15 is opaque and 0 to 7 is not.
    const uint32_t alphaTop =
        texture.GetAlphaMask() ? (1u << (31 - std::countl_zero(texture.GetAlphaMask()))) : 0x80000000u;
    const CSoftwarePalette& pal = *m_Palette;
    for (uint32_t y = 0; y < out.height; ++y) {
        // Picks the nearest source row at or before the scaled position: with 300 rows cut to 256,
        // row 255 reads 255 * 300 / 256 = 298. Equal sides copy one to one.
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * srcH / out.height);
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * srcW / out.width);
            // Rows are taken as tightly packed, srcW * bpp bytes each with no padding.
            const uint8_t* p = pixels + (static_cast<size_t>(sy) * srcW + sx) * bpp;
            const uint32_t t = ReadTexel(p, bpp);
            // Texels that fail the alpha test keep index 0, which GetTexelColor returns as fully
            // transparent.
            uint8_t index = 0;
            if (transparent) {
                if (t & alphaTop)
                    index =
                        pal.MapColor(Rgb8To555(MaskedTo8(t, texture.GetRedMask()), MaskedTo8(t, texture.GetGreenMask()),
                                               MaskedTo8(t, texture.GetBlueMask())));
            } else if (bpp == 3) {
                // Opaque 3-byte texels are read as blue, green, red whatever the masks say.
                index = pal.MapColor(Rgb8To555(p[2], p[1], p[0]));
            } else if (texture.GetRedMask() | texture.GetGreenMask() | texture.GetBlueMask()) {
                index = pal.MapColor(Rgb8To555(MaskedTo8(t, texture.GetRedMask()), MaskedTo8(t, texture.GetGreenMask()),
                                               MaskedTo8(t, texture.GetBlueMask())));
            } else {
                // A maskless texture holds grey levels.
                const uint32_t g = t & 0xFF;
                index = pal.MapColor(Rgb8To555(g, g, g));
            }
            out.texels[static_cast<size_t>(y) * out.width + x] = index;
        }
    }
    return true;
}

CSoftwareTexture* CSoftwareTextureTable::FindOrConvert(CTexture* texture)
{
    if (!texture)
        return nullptr;
    const int32_t hash = ComputeNameHash(texture->GetName());
    const std::string upper = UpperName(texture->GetName());
    // Hashes collide easily, so run-time conversions also compare the name; file entries carry only the hash.
    for (const auto& t : m_Textures)
        if (t->GetNameHash() == hash && (t->GetName().empty() || t->GetName() == upper))
            return t.get();
    // Asked before loading, so a full table costs no file access.
    if (GetCount() >= MAX_SOFTWARE_TEXTURES)
        return nullptr;
    // A successful Load is not taken as proof of pixels, so they are asked for again.
    if (!texture->HasPixels() && (!texture->Load(nullptr, true) || !texture->HasPixels()))
        return nullptr;
    // Must come before ConvertTexture, which maps every colour through the palette.
    EnsurePalette();
    TSoftImage8 image;
    if (!ConvertTexture(*texture, 0, image))
        return nullptr;
    return Add(std::move(image), texture->IsTransparent(), hash, upper.c_str());
}

CSoftwareTexture* CSoftwareTextureTable::Add(TSoftImage8&& image, bool transparent, int32_t nameHash, const char* name)
{
    if (GetCount() >= MAX_SOFTWARE_TEXTURES)
        return nullptr;
    // Each texture has its own allocation, so returned pointers survive growth of the vector,
    // until Clear. An empty or null name marks the entry as one from the file: it is matched by
    // hash alone and skipped when the palette changes.
    m_Textures.push_back(
        std::make_unique<CSoftwareTexture>(m_Palette.get(), std::move(image), transparent, nameHash, UpperName(name)));
    return m_Textures.back().get();
}

CSoftwareTexture* CSoftwareTextureTable::FindByHash(int32_t nameHash) const
{
    for (const auto& t : m_Textures)
        if (t->GetNameHash() == nameHash)
            return t.get();
    return nullptr;
}

void CSoftwareTextureTable::RemapRuntimeTextures(const CSoftwarePalette& oldPalette)
{
    for (const auto& t : m_Textures) {
        if (t->GetName().empty())
            continue;
        // Each index goes back to its colour in the old palette and then to an index in the new
        // one, so m_Palette must already be replaced. Index 0 means transparent and has no colour
        // to carry over.
        for (uint8_t& texel : t->GetImage().texels)
            if (texel != 0)
                texel = m_Palette->MapColor(oldPalette.GetColor(texel));
    }
}

void CSoftwareTextureTable::SetPalette(const CSoftwarePalette& palette)
{
    // The copy is needed because the palette is overwritten in place, which keeps the address held
    // by the textures valid.
    const CSoftwarePalette old = *m_Palette;
    *m_Palette = palette;
    if (old.IsValid())
        RemapRuntimeTextures(old);
}

void CSoftwareTextureTable::EnsurePalette()
{
    if (m_Palette->IsValid())
        return;
    m_Palette->MakeBuiltIn();
}

void CSoftwareTextureTable::Clear() { m_Textures.clear(); }

// Everything is parsed into locals first; the palette and table are touched only after the last
// record has been read.
bool CSoftwareTextureTable::LoadFromMemory(const uint8_t* data, size_t size)
{
    CByteReader r(data, size);
    r.Skip(4);
    const int32_t count = r.ReadI32();
    if (!r.IsOk() || count < 0 || count > MAX_SOFTWARE_TEXTURES) {
        DebugPrintf("CSoftwareRasterizer: bad converted-texture count %d\n", count);
        return false;
    }
    auto palette = std::make_unique<CSoftwarePalette>();
    if (!palette->Read(r)) {
        DebugPrintf("CSoftwareRasterizer: short palette block in the converted-texture file\n");
        return false;
    }
    struct TRecord
    {
        TSoftImage8 image;
        bool transparent;
        int32_t hash;
    };
    std::vector<TRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TRecord rec;
        rec.transparent = r.ReadI32() != 0;
        rec.hash = r.ReadI32();
        r.Skip(4);
        const uint32_t w = r.ReadU32();
        const uint32_t h = r.ReadU32();
        // Skips the two masks, the shift and a spare word, 4 * 4 bytes; SetSize derives the first
        // three again from the sides.
        r.Skip(16);
        // The limits come before the resize, so a damaged size cannot ask for a huge allocation:
        // one record holds at most 4096 * 4096 texels. SetSize also refuses zero sides.
        if (!r.IsOk() || w > MAX_SOFT_TEXTURE_SIDE || h > MAX_SOFT_TEXTURE_SIDE || !rec.image.SetSize(w, h) ||
            !r.CanRead(static_cast<uint64_t>(w) * h, 1)) {
            DebugPrintf("CSoftwareRasterizer: bad texture record %d in the converted-texture file\n", i);
            return false;
        }
        rec.image.texels.resize(static_cast<size_t>(w) * h);
        r.ReadBytes(rec.image.texels.data(), rec.image.texels.size());
        records.push_back(std::move(rec));
    }
    if (!r.IsOk())
        return false;
    // The palette goes first, so the re-mapping does not meet the new records. Among records with
    // equal hashes the first wins, and entries already in the table stay.
    SetPalette(*palette);
    for (TRecord& rec : records)
        if (!FindByHash(rec.hash))
            Add(std::move(rec.image), rec.transparent, rec.hash, "");
    return true;
}

// Field order and sizes must match LoadFromMemory. Names are not written, so run-time conversions
// come back as file entries.
void CSoftwareTextureTable::SaveToMemory(std::vector<uint8_t>& out) const
{
    CByteWriter w;
    w.WriteU32(0);
    w.WriteI32(GetCount());
    m_Palette->Write(w);
    for (const auto& t : m_Textures) {
        const TSoftImage8& img = t->GetImage();
        w.WriteI32(t->IsTransparent() ? 1 : 0);
        w.WriteI32(t->GetNameHash());
        w.WriteU32(0);
        w.WriteU32(img.width);
        w.WriteU32(img.height);
        w.WriteU32(img.uMask);
        w.WriteU32(img.vMask);
        w.WriteU32(img.shift);
        w.WriteU32(0);
        w.WriteBytes(img.texels.data(), img.texels.size());
    }
    out = std::move(w.Bytes());
}

bool CSoftwareTextureTable::LoadPrecomputedTextures(const char* prefix, int32_t detail)
{
    char name[512];
    snprintf(name, sizeof(name), "%stexture%i.bin", prefix ? prefix : "", std::clamp(detail, 0, 2));
    std::vector<uint8_t> data;
    if (!ReadWholeFile(name, data)) {
        DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", name);
        DebugPrintf("Current Working Directory: %s\n", GetCurrentDir().c_str());
    } else if (LoadFromMemory(data.data(), data.size())) {
        return true;
    } else {
        DebugPrintf("Error Loading File: '%s' - the converted-texture file is damaged\n", name);
    }
    // Reached for a missing file and a damaged one alike. Textures already in the table stay, and
    // run-time ones are re-mapped to the built-in palette.
    CSoftwarePalette builtIn;
    builtIn.MakeBuiltIn();
    SetPalette(builtIn);
    return false;
}

CSoftwareTextureTable& GetSoftwareTextureTable()
{
    // Built on the first call, so it does not depend on the order in which other globals are
    // constructed.
    static CSoftwareTextureTable table;
    return table;
}
