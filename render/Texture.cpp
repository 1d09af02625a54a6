// The texture resource: loading and saving ".bin", ".tga" and ".bmp" files, pixel creation and format conversion,
// and the JPEG-coded levels.
//
// ".bin" layout: u16 version, u16 compression; versions 0x1002/0x1003 add i32 value A, i32 value B and a
// zero-terminated text; then a 140-byte header (name, sizes, masks, flags, mip geometry); then the data section:
// raw = mip offsets + pixels; JPEG = mip offsets, optional alpha section, JPEG offsets, one stream per level.
#include "render/Texture.h"

#include "render/RasterizerInterface.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"
#include "platform/Files.h"
#include "render/DibImage.h"
#include "render/JpegCodec.h"
#include "render/PixelConvert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Loads, converts and saves textures whose mip levels lie one after another in a single pixel
// buffer. Load fetches bytes through the shared reader and hands them to ParseBin, or goes to the
// Targa or bitmap loader when the texture came from such a file; those loaders end in
// CreateFromPixels, which fixes the size, builds the levels and may convert the format. Write is
// the counterpart of ParseBin and stores the levels raw or as JPEG streams. BuildChain sets the
// level offsets and total size that the other steps rely on, so sides, level count and level 0
// size must be set before it runs. The reader, detail setting, renderer number and parse hook are
// shared by all textures.
bool DefaultReader(const TTextureFileRef& ref, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(ResolvePath(ref.name), data)) {
        DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", ref.name.c_str());
        return false;
    }
    if (ref.memberIndex < 0) {
        out = std::move(data);
        return true;
    }
    // Subtracting from the file size, not adding offset and size, avoids a wrapped sum. For a
    // 100-byte file, offset 90 and size 20 fail because 20 is more than the 10 bytes left.
    if (ref.memberOffset > data.size() || ref.memberSize > data.size() - ref.memberOffset) {
        DebugPrintf("Error Loading File: '%s' - member %d lies outside the file\n", ref.name.c_str(), ref.memberIndex);
        return false;
    }
    out.assign(data.begin() + ref.memberOffset, data.begin() + ref.memberOffset + ref.memberSize);
    return true;
}

TTextureFileReader g_Reader = DefaultReader;
// Any value other than 1.0 makes Load ask for the largest level to be dropped.
float g_TextureDetail = 1.0f;
// At 1, a Load with a valid reference of its own reads a ".bin" file's header without its pixels.
int32_t g_Renderer = 0;
void (*g_ParseHook)() = nullptr;

// For 300 there are 23 leading zero bits, which gives 8. Zero is answered apart, since 31 - 32
// would wrap.
uint32_t FloorLog2(uint32_t v) { return v == 0 ? 0 : 31 - static_cast<uint32_t>(std::countl_zero(v)); }
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Where a channel of the JPEG colour buffer lies in the 32-bit texel.
uint32_t ChannelPosition(uint32_t mask)
{
    switch (mask) {
    case 0xff00: return 8;
    case 0xff0000: return 16;
    case 0xff000000: return 24;
    default: return 0;
    }
}

// The colour of every texel of every level as bytes red, green, blue, and (when asked) its alpha plane.
void SplitRGBAlpha(const uint8_t* texels, uint32_t count, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                   uint32_t alphaMask, std::vector<uint8_t>& rgb, std::vector<uint8_t>* plane)
{
    rgb.resize(size_t(count) * 3);
    if (plane)
        plane->resize(count);
    const uint32_t rp = ChannelPosition(redMask), gp = ChannelPosition(greenMask), bp = ChannelPosition(blueMask),
                   ap = ChannelPosition(alphaMask);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t t = ReadTexel(texels + size_t(i) * 4, 4);
        rgb[3 * size_t(i)] = static_cast<uint8_t>((t & redMask) >> rp);
        rgb[3 * size_t(i) + 1] = static_cast<uint8_t>((t & greenMask) >> gp);
        rgb[3 * size_t(i) + 2] = static_cast<uint8_t>((t & blueMask) >> bp);
        if (plane)
            (*plane)[i] = static_cast<uint8_t>((t & alphaMask) >> ap);
    }
}

// The reverse: 32-bit texels from the colour bytes and the alpha plane (alpha bits 0 without one).
void MergeRGBAlpha(const uint8_t* rgb, const uint8_t* plane, uint32_t count, uint32_t redMask, uint32_t greenMask,
                   uint32_t blueMask, uint32_t alphaMask, uint8_t* texels)
{
    const uint32_t rp = ChannelPosition(redMask), gp = ChannelPosition(greenMask), bp = ChannelPosition(blueMask),
                   ap = ChannelPosition(alphaMask);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* c = rgb + size_t(i) * 3;
        uint32_t t = uint32_t(c[0]) << rp | uint32_t(c[1]) << gp | uint32_t(c[2]) << bp;
        if (plane)
            t |= uint32_t(plane[i]) << ap;
        WriteTexel(texels + size_t(i) * 4, 4, t);
    }
}

// Takes either kind of slash and returns a pointer into path itself, so the result lives no longer
// than path. A path that ends in a slash gives an empty name.
const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

} // namespace

// Null puts the default disk reader back. The change holds for every texture that loads through
// g_Reader afterwards.
void CTexture::SetFileReader(TTextureFileReader reader) { g_Reader = reader ? reader : DefaultReader; }
bool CTexture::ReadFileRef(const TTextureFileRef& ref, std::vector<uint8_t>& out) { return g_Reader(ref, out); }
void CTexture::SetLoadSettings(float textureDetail, int32_t renderer)
{
    g_TextureDetail = textureDetail;
    g_Renderer = renderer;
}
// The hook runs once at the end of each successful ".bin" parse, with or without pixels; null
// turns it off.
void CTexture::SetParseHook(void (*hook)()) { g_ParseHook = hook; }

CTexture::CTexture() = default;

CTexture::~CTexture()
{
    // The current back end may still list this texture as drawn: let it forget the texture before it goes.
    if (CRasterizerInterface* rasterizer = GetRasterizer())
        rasterizer->ReleaseTexture(this, 0);
    Free();
}

void CTexture::SetName(const char* name)
{
    // Clearing the whole array first and copying one character less than it holds keeps the name
    // terminated, even when it is cut.
    memset(m_Name, 0, sizeof(m_Name));
    strncpy(m_Name, name ? name : "NoName", TEXTURE_NAME_CHARS - 1);
}

void CTexture::Free()
{
    FreePixels();
    m_FileRef.name.clear();
    m_FileRef.name.shrink_to_fit();
    m_ExtraText.clear();
    m_ExtraText.shrink_to_fit();
}

// Sizes, masks and level count stay, so the texture still describes itself and can be loaded
// again. Clearing alone would keep the memory, hence the shrink_to_fit.
void CTexture::FreePixels()
{
    m_Pixels.clear();
    m_Pixels.shrink_to_fit();
    m_MipOffsets.clear();
    m_Flags |= TEXTURE_RELEASED;
}

// Each level takes a quarter of the bytes of the one before. An 8 x 4 texture of 4 bytes per texel
// with 3 levels has 128, 32 and 8 bytes, offsets 0, 128 and 160, and a total of 168.
void CTexture::BuildChain()
{
    m_MipOffsets.assign(m_MipCount, 0);
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_MipCount; ++i) {
        m_MipOffsets[i] = static_cast<uint32_t>(total);
        total += m_Level0Bytes >> (2 * i);
    }
    m_TotalBytes = static_cast<uint32_t>(total);
}

// Tests a header read from a file before its numbers size a buffer or move a pointer. The
// logarithms, level count and both byte sizes must agree with the sides and the bytes per texel.
bool CTexture::ChainMatches() const
{
    if (m_Width == 0 || m_Height == 0 || m_Width > MAX_TEXTURE_SIDE || m_Height > MAX_TEXTURE_SIDE ||
        m_BytesPerPixel < 1 || m_BytesPerPixel > 4)
        return false;
    if (m_Log2Width != FloorLog2(m_Width) || m_Log2Height != FloorLog2(m_Height))
        return false;
    // The chain ends when the shorter side reaches 1: 64 x 16 allows 5 levels.
    if (m_MipCount < 1 || m_MipCount > std::min(m_Log2Width, m_Log2Height) + 1)
        return false;
    // Multiplied in 64 bits, so sides and texel size cannot wrap round to a matching 32-bit value.
    if (uint64_t(m_Width) * m_Height * m_BytesPerPixel != m_Level0Bytes)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_MipCount; ++i)
        total += m_Level0Bytes >> (2 * i);
    return total == m_TotalBytes;
}

// The field order must stay the same as in Write. The values read and dropped here are the places
// where Write puts zeros.
bool CTexture::ReadHeader(CByteReader& r)
{
    const std::string name = r.ReadFixedString(TEXTURE_NAME_CHARS);
    SetName(name.c_str());
    m_Width = r.ReadU32();
    m_Height = r.ReadU32();
    m_BytesPerPixel = r.ReadU32();
    r.ReadU32();
    m_RedMask = r.ReadU32();
    m_GreenMask = r.ReadU32();
    m_BlueMask = r.ReadU32();
    m_AlphaMask = r.ReadU32();
    m_Flags = r.ReadU32();
    m_TransparentColor = r.ReadU32();
    r.ReadU32();
    m_Log2Width = r.ReadU32();
    m_Log2Height = r.ReadU32();
    m_MipCount = r.ReadU32();
    m_Level0Bytes = r.ReadU32();
    m_TotalBytes = r.ReadU32();
    r.Skip(8);
    return r.IsOk();
}

bool CTexture::ParseBin(const TTextureFileRef* ref, const uint8_t* data, size_t size, bool dropTopLevel,
                        bool loadPixels)
{
    // The old pixels go before anything is parsed, so even a failed parse leaves this texture
    // without pixels, though its other header fields stay.
    FreePixels();
    m_DeviceTexture = nullptr;
    // Parsed into a copy that replaces this texture only when the whole file reads: a file that fails half-way
    // must not leave its header behind (say 70000 x 8 and loaded, without pixels).
    CTexture parsed;
    // Assign strips the released and source marks, resets the source kind, and leaves out the name
    // and the extra text, so these are copied by hand.
    parsed.Assign(*this);
    parsed.m_Flags = m_Flags;
    parsed.m_SourceKind = m_SourceKind;
    memcpy(parsed.m_Name, m_Name, sizeof(m_Name));
    parsed.m_ExtraText = m_ExtraText;
    if (!parsed.ParseBinInPlace(ref, data, size, dropTopLevel, loadPixels))
        return false;
    *this = std::move(parsed);
    return true;
}

// Fills this object as it reads and may stop half-way, which is why ParseBin runs it on a copy.
// The order is version and compression, optional values and text, header, consistency check, then
// pixels.
bool CTexture::ParseBinInPlace(const TTextureFileRef* ref, const uint8_t* data, size_t size, bool dropTopLevel,
                               bool loadPixels)
{
    CByteReader r(data, size);
    const uint16_t version = r.ReadU16();
    const uint16_t compression = r.ReadU16();
    if (!r.IsOk() || (version != 0 && version != 0x1001 && version != 0x1002 && version != 0x1003)) {
        DebugPrintf("CTexture: Unknown Texture Data Format!\n");
        return false;
    }
    if (version >= 0x1002) {
        m_ValueA = r.ReadI32();
        m_ValueB = r.ReadI32();
        std::string text;
        for (;;) {
            // Ends the loop both when the data runs out and when no terminator turns up within the
            // limit.
            if (!r.IsOk() || text.size() > MAX_TEXTURE_EXTRA_TEXT) {
                DebugPrintf("CTexture: Unknown Texture Data Format!\n");
                return false;
            }
            const char c = static_cast<char>(r.ReadU8());
            // A zero counts as the terminator when it was really read; after a failed read the
            // next pass reports the error.
            if (c == '\0' && r.IsOk())
                break;
            text.push_back(c);
        }
        m_ExtraText = std::move(text);
    }
    const size_t headerAt = r.Tell();
    if (!ReadHeader(r)) {
        DebugPrintf("CTexture: Unknown Texture Data Format!\n");
        return false;
    }
    m_SourceKind = SOURCE_BIN;
    m_Flags &= ~TEXTURE_EMPTY;
    // The flags just read describe the file, not the memory, so the texture counts as released
    // until its pixels are in place.
    m_Flags |= TEXTURE_RELEASED;
    const size_t dataAt = headerAt + TEXTURE_HEADER_BYTES;
    m_Compression = compression;
    // A total of 0 marks a file that describes a texture without carrying pixels. It skips the
    // chain check and still parses successfully.
    const bool describesPixels = m_TotalBytes != 0;
    if (describesPixels && (!ChainMatches() || m_TotalBytes > MAX_TEXTURE_BYTES)) {
        DebugPrintf("CTexture: '%s' has an inconsistent header (%u x %u, %u levels, %u bytes)\n", m_Name, m_Width,
                    m_Height, m_MipCount, m_TotalBytes);
        m_TotalBytes = 0;
        m_MipCount = 0;
        return false;
    }
    // The member now names the version Write would produce; the local version still holds what the
    // file said and decides how the JPEG offsets are read.
    m_Version = TEXTURE_VERSION;
    if (!loadPixels) {
        m_Loaded = false;
        if (g_ParseHook)
            g_ParseHook();
        return true;
    }
    m_Loaded = true;
    bool ok = true;
    if (compression == TEXTURE_COMPRESSION_JPEG) {
        if (describesPixels)
            ok = m_BytesPerPixel == 4 &&
                 ReadJpegMips(data, size, dataAt, ref ? ref->memberOffset : 0, version, dropTopLevel);
    } else if (compression == TEXTURE_COMPRESSION_RAW) {
        if (describesPixels) {
            r.Seek(dataAt);
            // The offset table is checked first, so taking its size from the remaining bytes
            // cannot go below zero.
            if (!r.CanRead(m_MipCount, 4) || r.Remaining() - 4ull * m_MipCount < m_TotalBytes) {
                DebugPrintf("CTexture: '%s' pixels past the end of the file\n", m_Name);
                ok = false;
            } else if (dropTopLevel && m_MipCount > 3) {
                const uint32_t oldLevel0 = m_Level0Bytes;
                const uint32_t oldMips = m_MipCount;
                m_Width /= 2;
                m_Height /= 2;
                --m_Log2Width;
                --m_Log2Height;
                --m_MipCount;
                m_Level0Bytes = m_Width * m_Height * m_BytesPerPixel;
                // Needs the halved sides, level count and level 0 size set above; it gives the new
                // total that sizes the buffer and the copy.
                BuildChain();
                // The buffer is three bytes longer than the levels, here and wherever pixels are
                // created, so its size must not be taken for m_TotalBytes.
                m_Pixels.assign(size_t(m_TotalBytes) + 3, 0);
                memcpy(m_Pixels.data(), data + dataAt + 4ull * oldMips + oldLevel0, m_TotalBytes);
            } else {
                for (uint32_t i = 0; i < m_MipCount; ++i)
                    m_MipOffsets.push_back(r.ReadU32());
                // BuildChain overwrites m_MipOffsets, so the offsets from the file are kept aside
                // to compare. Later code indexes the buffer with these offsets, so a table that
                // differs from the computed one is refused.
                std::vector<uint32_t> stored = m_MipOffsets;
                BuildChain();
                if (stored != m_MipOffsets) {
                    DebugPrintf("CTexture: '%s' mip offsets do not match its levels\n", m_Name);
                    ok = false;
                } else {
                    m_Pixels.assign(size_t(m_TotalBytes) + 3, 0);
                    r.ReadBytes(m_Pixels.data(), m_TotalBytes);
                }
            }
        }
    } else {
        DebugPrintf("CTexture: Unknown Texture Compression Format!\n");
        ok = false;
    }
    if (!ok) {
        FreePixels();
        return false;
    }
    if (!m_Pixels.empty())
        m_Flags &= ~TEXTURE_RELEASED;
    if (g_ParseHook)
        g_ParseHook();
    return true;
}

// A valid ref names the file to read; otherwise the reference remembered from an earlier load is
// used, which is how released pixels are brought back.
bool CTexture::Load(const TTextureFileRef* ref, bool loadPixels)
{
    const bool drop = g_TextureDetail != 1.0f;
    // Such a texture is made again by its own loader, with its current flags as the request. Both
    // the mark and the source kind must agree, because a ".bin" file can carry the same bit in its
    // stored flags.
    if ((m_Flags & TEXTURE_FROM_TGA) && m_SourceKind == SOURCE_TGA)
        return LoadTarga(ref, m_Flags & ~TEXTURE_RELEASED);
    if ((m_Flags & TEXTURE_FROM_BMP) && m_SourceKind == SOURCE_BMP)
        return LoadBitmap(ref, m_Flags & ~TEXTURE_RELEASED);
    FreePixels();
    TTextureFileRef use;
    if (ref && ref->valid) {
        // Applies to a reference passed in, not to a reload from the remembered one, which still
        // honours loadPixels.
        if (g_Renderer == 1)
            loadPixels = false;
        use = *ref;
    } else {
        if (!m_FileRef.valid)
            return false;
        use = m_FileRef;
    }
    std::vector<uint8_t> data;
    if (!g_Reader(use, data))
        return false;
    const bool parsed = ParseBin(&use, data.data(), data.size(), drop, loadPixels);
    // Must follow ParseBin: a successful parse replaces this whole object with a copy that holds
    // the old reference. It is remembered even when parsing failed.
    m_FileRef = use;
    m_Flags &= ~TEXTURE_RELEASED;
    // After this the released mark means that pixels were asked for but are not there; a
    // header-only load has m_Loaded false and ends without the mark.
    if (m_Pixels.empty())
        m_Flags |= m_Loaded ? TEXTURE_RELEASED : 0;
    return parsed;
}

// Appends to out and leaves what it already holds. On failure out is unchanged, but the version
// and compression members have been set.
bool CTexture::Write(std::vector<uint8_t>& out, int32_t compressionRequest)
{
    m_Version = TEXTURE_VERSION;
    // JPEG needs 4 bytes per texel; a request for it on any other format falls back to raw.
    m_Compression =
        (compressionRequest == 1 && m_BytesPerPixel == 4) ? TEXTURE_COMPRESSION_JPEG : TEXTURE_COMPRESSION_RAW;
    // A header that promises pixels is not written without them. A total of 0 passes and gives a
    // file that only describes the texture.
    if (m_TotalBytes != 0 && m_Pixels.size() < m_TotalBytes)
        return false;
    CByteWriter w;
    w.WriteU16(m_Version);
    w.WriteU16(m_Compression);
    w.WriteI32(m_ValueA);
    w.WriteI32(m_ValueB);
    w.WriteU8(0);
    w.WriteFixedString(m_Name, TEXTURE_NAME_CHARS);
    w.WriteU32(m_Width);
    w.WriteU32(m_Height);
    w.WriteU32(m_BytesPerPixel);
    w.WriteU32(0);
    w.WriteU32(m_RedMask);
    w.WriteU32(m_GreenMask);
    w.WriteU32(m_BlueMask);
    w.WriteU32(m_AlphaMask);
    // Marks of the in-memory state (empty, released, source kind) do not describe the file.
    w.WriteU32(m_Flags & ~(TEXTURE_EMPTY | TEXTURE_RELEASED | SourceMarks()));
    w.WriteU32(m_TransparentColor);
    w.WriteU32(0);
    w.WriteU32(m_Log2Width);
    w.WriteU32(m_Log2Height);
    w.WriteU32(m_MipCount);
    w.WriteU32(m_Level0Bytes);
    w.WriteU32(m_TotalBytes);
    w.WriteU32(0);
    w.WriteU32(0);
    // This is the writer's own buffer, so WriteJpegMips appends its section directly behind the
    // header.
    std::vector<uint8_t>& bytes = w.Bytes();
    if (m_Compression == TEXTURE_COMPRESSION_JPEG) {
        if (!WriteJpegMips(bytes))
            return false;
    } else {
        // A texture made to describe only has a level count but no offsets, so zeros keep its
        // table at the expected length.
        for (uint32_t i = 0; i < m_MipCount; ++i)
            w.WriteU32(i < m_MipOffsets.size() ? m_MipOffsets[i] : 0);
        if (m_TotalBytes)
            w.WriteBytes(m_Pixels.data(), m_TotalBytes);
    }
    // Asked again: the writer may still hold fields it has not appended to the buffer.
    const std::vector<uint8_t>& all = w.Bytes();
    out.insert(out.end(), all.begin(), all.end());
    return true;
}

bool CTexture::SaveBin(const char* fileName, int32_t compressionRequest)
{
    if (!fileName || !*fileName)
        return false;
    std::vector<uint8_t> image;
    if (!Write(image, compressionRequest) || image.empty())
        return false;
    if (!WriteFileAtomic(ResolvePath(fileName), image.data(), image.size())) {
        DebugPrintf("Error Creating File: '%s' - Check Path and File Attributes!\n", fileName);
        return false;
    }
    return true;
}

// Copies the description, the pixels and the file reference, but not the name or the extra text.
// The device texture belongs to the other object and is not shared.
void CTexture::Assign(const CTexture& other)
{
    // Without this, FreePixels would empty the very buffer that is copied below.
    if (&other == this)
        return;
    FreePixels();
    m_Version = other.m_Version;
    m_Compression = other.m_Compression;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_BytesPerPixel = other.m_BytesPerPixel;
    m_RedMask = other.m_RedMask;
    m_GreenMask = other.m_GreenMask;
    m_BlueMask = other.m_BlueMask;
    m_AlphaMask = other.m_AlphaMask;
    // The copy counts as a ".bin" texture, so the marks that would send Load to the Targa or
    // bitmap loader are taken out.
    m_Flags = other.m_Flags & ~(TEXTURE_RELEASED | other.SourceMarks());
    m_SourceKind = SOURCE_BIN;
    m_TransparentColor = other.m_TransparentColor;
    m_Log2Width = other.m_Log2Width;
    m_Log2Height = other.m_Log2Height;
    m_MipCount = other.m_MipCount;
    m_Level0Bytes = other.m_Level0Bytes;
    m_TotalBytes = other.m_TotalBytes;
    m_ValueA = other.m_ValueA;
    m_ValueB = other.m_ValueB;
    m_Pixels = other.m_Pixels;
    m_MipOffsets = other.m_MipOffsets;
    m_FileRef.name = other.m_FileRef.name;
    m_FileRef.memberIndex = other.m_FileRef.memberIndex;
    m_FileRef.memberOffset = other.m_FileRef.memberOffset;
    m_FileRef.memberSize = other.m_FileRef.memberSize;
    m_FileRef.valid = other.m_FileRef.valid;
    m_Loaded = other.m_Loaded;
    m_DeviceTexture = nullptr;
}

// The reference is remembered before the read, so it stays set when the read fails. The old pixels
// stay as well until CreateFromPixels replaces them.
bool CTexture::LoadTarga(const TTextureFileRef* ref, uint32_t creationFlags)
{
    if (ref && ref->valid)
        m_FileRef = *ref;
    else if (!m_FileRef.valid)
        return false;
    std::vector<uint8_t> data;
    if (!g_Reader(m_FileRef, data))
        return false;
    return LoadTargaFromMemory(data.data(), data.size(), m_FileRef.name.c_str(), creationFlags);
}

bool CTexture::LoadTargaFromMemory(const uint8_t* data, size_t size, const char* fileName, uint32_t creationFlags)
{
    CByteReader r(data, size);
    const uint8_t idLength = r.ReadU8();
    r.ReadU8();
    const uint8_t type = r.ReadU8();
    r.Skip(9);
    const uint16_t width = r.ReadU16();
    const uint16_t height = r.ReadU16();
    const uint8_t bits = r.ReadU8();
    r.Skip(1);
    if (!r.IsOk() || type != 2 || (bits != 24 && bits != 32)) {
        DebugPrintf("Error Loading Targa - Must be 24 or 32 bit true color (no palletes)!\n");
        return false;
    }
    r.Skip(idLength);
    const uint32_t bpp = bits / 8u;
    // Proves that all rows are present before the raw pointer below is used, as the row copies
    // have no check of their own.
    if (width == 0 || height == 0 || !r.CanRead(uint64_t(width) * height, bpp)) {
        DebugPrintf("Error Loading Targa - '%s' is cut short or has no pixels\n", fileName ? fileName : "");
        return false;
    }
    // Level 0 runs from the top row down: rows stored from the bottom (the descriptor's origin bit clear) are
    // turned over first.
    const uint8_t* pixels = r.Current();
    // Declared outside the block because pixels points into it until CreateFromPixels has run.
    std::vector<uint8_t> topDown;
    if (!CDibImage::IsTargaTopDown(data, size)) {
        const size_t rowBytes = size_t(width) * bpp;
        topDown.resize(rowBytes * height);
        // With 4 rows, output row 0 comes from stored row 3 and output row 3 from stored row 0.
        for (size_t y = 0; y < height; ++y)
            memcpy(topDown.data() + y * rowBytes, pixels + (height - 1 - y) * rowBytes, rowBytes);
        pixels = topDown.data();
    }
    if (!CreateFromPixels(pixels, bpp, width, height, 0xff0000, 0xff00, 0xff, bits == 32 ? 0xff000000u : 0,
                          creationFlags, fileName ? BaseName(fileName) : nullptr))
        return false;
    // Set after CreateFromPixels, which clears this mark and resets the source kind. Together they
    // make a later Load come back to this loader.
    m_Flags |= TEXTURE_FROM_TGA;
    m_SourceKind = SOURCE_TGA;
    return true;
}

// Gives the flag bit that stands for the source kind in memory. For a ".bin" texture it is 0, so
// Write and Assign keep the same bits when they came from a file's stored flags.
uint32_t CTexture::SourceMarks() const
{
    return m_SourceKind == SOURCE_TGA ? TEXTURE_FROM_TGA : m_SourceKind == SOURCE_BMP ? TEXTURE_FROM_BMP : 0;
}

bool CTexture::LoadBitmap(const TTextureFileRef* ref, uint32_t creationFlags)
{
    FreePixels();
    if (ref && ref->valid)
        m_FileRef = *ref;
    else if (!m_FileRef.valid)
        return false;
    std::vector<uint8_t> data;
    TTextureFileRef whole = m_FileRef;
    whole.memberIndex = -1;
    // Read straight from disk and not through g_Reader, so a replaced reader has no part in
    // loading bitmaps.
    if (!ReadWholeFile(ResolvePath(whole.name), data)) {
        DebugPrintf("Error Loading Bitmap - Check Path and File Exists!\n");
        return false;
    }
    return LoadBitmapFromMemory(data.data(), data.size(), m_FileRef.name.c_str(), creationFlags);
}

bool CTexture::LoadBitmapFromMemory(const uint8_t* data, size_t size, const char* fileName, uint32_t creationFlags)
{
    // The file was found: a failure from here on is its content, not its path.
    if (DetectImageFormat(data, size) != IMAGE_FORMAT_BMP) {
        DebugPrintf("Error Loading Bitmap - '%s' is not a bitmap file\n", fileName ? fileName : "");
        return false;
    }
    CImageRef image = CreateImageFromMemory(data, size);
    if (!image || !image->IsLoaded()) {
        // An image can fail to load yet report its depth, so a wrong depth gets its own message
        // instead of being called damaged.
        if (image && image->GetDepth() != 24) {
            DebugPrintf("Bitmap Must be 24 bit color!");
            return false;
        }
        DebugPrintf("Error Loading Bitmap - '%s' is damaged\n", fileName ? fileName : "");
        return false;
    }
    if (image->GetDepth() != 24) {
        DebugPrintf("Bitmap Must be 24 bit color!");
        return false;
    }
    const CDibImage* dib = static_cast<const CDibImage*>(image.Get());
    const uint32_t width = static_cast<uint32_t>(dib->GetWidth()), height = static_cast<uint32_t>(dib->GetHeight());
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = dib->GetBits() + size_t(y) * dib->GetPitch();
        for (uint32_t x = 0; x < width; ++x) {
            // Rows hold blue, green, red, and the bytes are turned round to fit the masks passed
            // below: 10 20 30 becomes 30 20 10 00, so mask 0xff finds red 30. The fourth byte
            // stays 0 and has no alpha mask.
            uint8_t* t = texels.data() + (size_t(y) * width + x) * 4;
            t[0] = row[3 * x + 2];
            t[1] = row[3 * x + 1];
            t[2] = row[3 * x];
            t[3] = 0;
        }
    }
    if (!CreateFromPixels(texels.data(), 4, width, height, 0xff, 0xff00, 0xff0000, 0, creationFlags,
                          fileName ? BaseName(fileName) : nullptr))
        return false;
    m_Flags |= TEXTURE_FROM_BMP;
    m_SourceKind = SOURCE_BMP;
    return true;
}

// Not const: a texture in another format is itself converted to 32-bit ARGB and stays so. Only
// level 0 goes into the file.
std::vector<uint8_t> CTexture::BuildTarga32(bool flipRows)
{
    if (m_BytesPerPixel != 4 || m_RedMask != 0xff0000 || m_GreenMask != 0xff00 || m_BlueMask != 0xff ||
        m_AlphaMask != 0xff000000)
        ConvertPixelFormat(4, 0xff0000, 0xff00, 0xff, 0xff000000);
    // Also catches a conversion that failed for want of pixels; the empty result tells SaveTarga32
    // to report an error.
    if (m_Pixels.size() < m_Level0Bytes || m_Level0Bytes == 0)
        return {};
    CByteWriter w;
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteU8(2);
    for (int i = 0; i < 5; ++i)
        w.WriteU8(0);
    w.WriteU16(0);
    w.WriteU16(0);
    w.WriteU16(static_cast<uint16_t>(m_Width));
    w.WriteU16(static_cast<uint16_t>(m_Height));
    w.WriteU8(static_cast<uint8_t>(m_BytesPerPixel * 8));
    // 8 alpha bits, first row at the top (0x38 would also claim right-to-left columns).
    w.WriteU8(0x28);
    const size_t row = size_t(m_Width) * 4;
    for (uint32_t y = 0; y < m_Height; ++y) {
        // Flipping reverses the row order while the descriptor still says top row first, so the
        // saved picture appears upside down compared with the texture.
        const uint32_t from = flipRows ? m_Height - 1 - y : y;
        w.WriteBytes(m_Pixels.data() + from * row, row);
    }
    return std::move(w.Bytes());
}

bool CTexture::SaveTarga32(const char* fileName, bool flipRows)
{
    const std::vector<uint8_t> file = BuildTarga32(flipRows);
    if (!fileName || !*fileName || file.empty() || !WriteFileAtomic(ResolvePath(fileName), file.data(), file.size())) {
        DebugPrintf("Error Creating File - Check Path and File Exists!\n");
        return false;
    }
    return true;
}

bool CTexture::ConvertTargaToBin(const char* targaFileName)
{
    if (!targaFileName || !*targaFileName)
        return false;
    TTextureFileRef ref;
    ref.name = targaFileName;
    ref.valid = true;
    // These requests round the sides up to one power of two, build all levels and end in 32-bit
    // ARGB.
    if (!LoadTarga(&ref, TEXTURE_REQUEST_SQUARE | TEXTURE_REQUEST_POWER_OF_TWO | TEXTURE_REQUEST_MIPS))
        return false;
    // The result is to be a ".bin" texture, so its Targa origin is dropped.
    m_Flags &= ~TEXTURE_FROM_TGA;
    std::string binName = targaFileName;
    const size_t dot = binName.find_last_of('.');
    const size_t slash = binName.find_last_of("\\/");
    // A dot counts as the start of an extension only after the last slash: "art/tree.tga" becomes
    // "art/tree.bin", while "maps.v2/tree" keeps its folder and becomes "maps.v2/tree.bin".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        binName.erase(dot);
    binName += ".bin";
    return SaveBin(binName.c_str(), 0);
}

// Takes the nearest texel of level 0, without blending, and returns it as ARGB with 8 bits per
// channel whatever the stored format.
uint32_t CTexture::GetTexelColor(float u, float v) const
{
    uint32_t color;
    if (!m_Pixels.empty()) {
        if (m_Width == 0 || m_Height == 0)
            return m_AlphaMask ? 0u : 0xff000000u;
        // Coordinates repeat: at width 64, u = 1.25 gives 80 and so column 16, and u = -0.25 gives
        // column 48.
        const uint32_t x = static_cast<uint32_t>(static_cast<int64_t>(u * static_cast<float>(m_Width))) % m_Width;
        const uint32_t y = static_cast<uint32_t>(static_cast<int64_t>(v * static_cast<float>(m_Height))) % m_Height;
        const uint32_t t = ReadTexel(m_Pixels.data() + (size_t(y) * m_Width + x) * m_BytesPerPixel, m_BytesPerPixel);
        const uint32_t a = m_AlphaMask ? MaskedChannelTo8Bit(t, m_AlphaMask) : 255;
        color = a << 24 | MaskedChannelTo8Bit(t, m_RedMask) << 16 | MaskedChannelTo8Bit(t, m_GreenMask) << 8 |
                MaskedChannelTo8Bit(t, m_BlueMask);
    } else {
        // Asking the device texture is the back end's; without one the texel is opaque white.
        return 0xffffffffu;
    }
    // Alpha bits count just for textures flagged transparent; for others the result is made opaque
    // whatever the texel holds.
    if (!(m_Flags & TEXTURE_TRANSPARENT))
        color |= 0xff000000u;
    return color;
}

// Covers level 0 and gives null outside it or without pixels. The pointer is good until the pixel
// buffer is next replaced or freed.
uint8_t* CTexture::GetTexelAddress(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || uint32_t(x) >= m_Width || uint32_t(y) >= m_Height || m_Pixels.empty())
        return nullptr;
    const uint64_t at = (uint64_t(x) + uint64_t(m_Width) * y) * m_BytesPerPixel;
    if (at >= m_TotalBytes)
        return nullptr;
    return m_Pixels.data() + at;
}

// The offsets come from BuildChain, so a level that does not exist gives null, as does a texture
// whose pixels were released.
uint8_t* CTexture::GetLevelPixels(uint32_t level)
{
    if (m_Pixels.empty() || level >= m_MipOffsets.size())
        return nullptr;
    return m_Pixels.data() + m_MipOffsets[level];
}

const uint8_t* CTexture::GetLevelPixels(uint32_t level) const
{
    if (m_Pixels.empty() || level >= m_MipOffsets.size())
        return nullptr;
    return m_Pixels.data() + m_MipOffsets[level];
}

// Every texture not read from ".bin" is made here. It works out the flags from the source, settles
// the final sides, stretches the source to them, builds the lower levels from level 0, and
// converts to ARGB if a request calls for it. The old pixels go first, so source must not point
// into this texture's own buffer.
bool CTexture::CreateFromPixels(const void* sourceVoid, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
                                uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                                uint32_t request, const char* name)
{
    const uint8_t* source = static_cast<const uint8_t*>(sourceVoid);
    FreePixels();
    m_SourceKind = SOURCE_BIN;
    // The low nine bits and the Targa mark are not taken over from the request; the other bits
    // stay in m_Flags.
    m_Flags = request & ~(0x1ffu | TEXTURE_FROM_TGA);
    m_Version = TEXTURE_VERSION;
    SetName(name);
    if (width == 0 || height == 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE || bytesPerPixel < 1 ||
        bytesPerPixel > 4) {
        DebugPrintf("CTexture: cannot create '%s' of %u x %u x %u\n", m_Name, width, height, bytesPerPixel);
        m_Flags |= TEXTURE_EMPTY | TEXTURE_RELEASED;
        // With the sizes at 0, no later step takes the earlier texture's sides for valid ones.
        m_Width = m_Height = m_Level0Bytes = m_TotalBytes = m_MipCount = 0;
        return false;
    }
    m_BytesPerPixel = bytesPerPixel;
    m_RedMask = redMask;
    m_GreenMask = greenMask;
    m_BlueMask = blueMask;
    m_AlphaMask = alphaMask;
    if (alphaMask) {
        if (!source) {
            // Without a source the pixels are zero-filled, so their alpha is zero too.
            m_Flags |= TEXTURE_ALPHA_ZERO;
        } else {
            bool anyAlpha = false;
            for (size_t i = 0; i < size_t(width) * height; ++i) {
                const uint32_t t = ReadTexel(source + i * bytesPerPixel, bytesPerPixel);
                const uint32_t a = t & alphaMask;
                if (a == 0) {
                    m_Flags |= TEXTURE_ALPHA_ZERO;
                    // Overwritten at each fully transparent texel, so the last one in the source
                    // decides the colour, kept as 0xRRGGBB.
                    m_TransparentColor = MaskedChannelTo8Bit(t, redMask) << 16 |
                                         MaskedChannelTo8Bit(t, greenMask) << 8 | MaskedChannelTo8Bit(t, blueMask);
                } else {
                    anyAlpha = true;
                    // Since a holds just bits of the mask, it equals the mask when fully opaque
                    // and is smaller otherwise: with mask 0xff000000, 0x80000000 counts as
                    // partial.
                    if (a < alphaMask)
                        m_Flags |= TEXTURE_ALPHA_PARTIAL;
                }
            }
            // Alpha that is zero in every texel is flagged as unused.
            if (!anyAlpha)
                m_Flags |= TEXTURE_ALPHA_UNUSED;
        }
    }
    if (redMask || greenMask || blueMask)
        m_Flags |= TEXTURE_HAS_COLOR;
    if (IsPowerOfTwo(width) && IsPowerOfTwo(height))
        m_Flags |= TEXTURE_POWER_OF_TWO;
    if (width == height)
        m_Flags |= TEXTURE_SQUARE;
    const bool group =
        (request & (TEXTURE_REQUEST_SQUARE | TEXTURE_REQUEST_POWER_OF_TWO | TEXTURE_REQUEST_DEVICE)) != 0;
    uint32_t w = width, h = height;
    if (group) {
        w = std::max(w, 4u);
        h = std::max(h, 4u);
    }
    // A mip chain is built from halvings of power-of-two sides, so asking for one rounds the sides up too.
    if ((request & (TEXTURE_REQUEST_POWER_OF_TWO | TEXTURE_REQUEST_MIPS)) && !(m_Flags & TEXTURE_POWER_OF_TWO)) {
        if (!IsPowerOfTwo(w))
            w = 1u << (FloorLog2(w) + 1);
        if (!IsPowerOfTwo(h))
            h = 1u << (FloorLog2(h) + 1);
        m_Flags |= TEXTURE_POWER_OF_TWO;
    }
    // Comes after the rounding, so the larger side is already a power of two: 300 x 100 becomes
    // 512 x 128 and then 512 x 512.
    if ((request & TEXTURE_REQUEST_SQUARE) && !(m_Flags & TEXTURE_SQUARE)) {
        w = h = std::max(w, h);
        m_Flags |= TEXTURE_SQUARE;
    }
    // Checked again because rounding up can push a side that was within the limit past it.
    if (w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE) {
        m_Flags |= TEXTURE_EMPTY | TEXTURE_RELEASED;
        return false;
    }
    m_Width = w;
    m_Height = h;
    m_Log2Width = FloorLog2(w);
    m_Log2Height = FloorLog2(h);
    m_Level0Bytes = w * h * bytesPerPixel;
    if (request & TEXTURE_REQUEST_MIPS) {
        m_Flags |= TEXTURE_MIPMAPPED;
        m_MipCount = std::min(m_Log2Width, m_Log2Height) + 1;
    } else {
        m_MipCount = 1;
    }
    // Sides, masks and level count are set, but the total of 0 tells Write and ParseBin that no
    // pixels belong to it.
    if (request & TEXTURE_REQUEST_DESCRIBE_ONLY) {
        m_TotalBytes = 0;
        m_Pixels.clear();
        m_MipOffsets.clear();
        return true;
    }
    BuildChain();
    m_Pixels.assign(size_t(m_TotalBytes) + 3, 0);
    m_Loaded = true;
    if (source)
        ResamplePixelsNearest(source, m_Pixels.data(), width, height, w, h, bytesPerPixel);
    // Each level is made from the one before it, so they must run from large to small. Deriving
    // the sides by shifts relies on powers of two, which the rounding above provides when levels
    // are requested.
    for (uint32_t i = 0; i + 1 < m_MipCount; ++i)
        DownsampleBox2x2(m_Pixels.data() + m_MipOffsets[i], m_Pixels.data() + m_MipOffsets[i + 1],
                         1u << (m_Log2Width - i), 1u << (m_Log2Height - i), bytesPerPixel, redMask, greenMask, blueMask,
                         alphaMask);
    // The conversion calls CreateFromPixels again with this same alpha mask, so the second pass
    // does not enter here and the recursion ends.
    if (group && alphaMask != 0xff000000u) {
        DebugPrintf("CTexture: Converting input into standard 32bit ARGB format.\n");
        return ConvertPixelFormat(4, 0xff0000, 0xff00, 0xff, 0xff000000u);
    }
    return true;
}

bool CTexture::ConvertPixelFormat(uint32_t bytesPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                  uint32_t alphaMask)
{
    if (m_Pixels.empty() || m_Width == 0 || m_Height == 0 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return false;
    // A texture not flagged transparent may hold any alpha bits. They are filled first, so the
    // converted pixels come out opaque.
    if (!(m_Flags & TEXTURE_TRANSPARENT) && m_AlphaMask) {
        for (size_t i = 0; i + m_BytesPerPixel <= m_TotalBytes; i += m_BytesPerPixel) {
            uint8_t* p = m_Pixels.data() + i;
            WriteTexel(p, m_BytesPerPixel, ReadTexel(p, m_BytesPerPixel) | m_AlphaMask);
        }
    }
    const uint32_t sourceMasks[4] = {m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask};
    const uint32_t destMasks[4] = {redMask, greenMask, blueMask, alphaMask};
    // Holds level 0 alone; CreateFromPixels builds the lower levels again from it. A separate
    // buffer is needed because that call frees m_Pixels before it reads its source.
    std::vector<uint8_t> converted(size_t(m_Width) * m_Height * bytesPerPixel);
    ConvertPixelBuffer(m_Pixels.data(), converted.data(), m_Width, m_Height, size_t(m_Width) * m_BytesPerPixel,
                       size_t(m_Width) * bytesPerPixel, m_BytesPerPixel, sourceMasks, bytesPerPixel, destMasks);
    // SetName clears m_Name before it copies, so passing the member itself would lose the name.
    const std::string name = m_Name;
    return CreateFromPixels(converted.data(), bytesPerPixel, m_Width, m_Height, redMask, greenMask, blueMask, alphaMask,
                            m_Flags, name.c_str());
}

// Packs the plane into pairs of value and run length: 300 bytes of 0xff become ff 255, ff 45, and
// the result is 4. When the pairs would not be shorter, the plane stays raw and its own length is
// returned, and that equality is how ReadAlphaRuns tells the two forms apart.
uint32_t EncodeAlphaRuns(std::vector<uint8_t>& plane)
{
    const size_t n = plane.size();
    if (n == 0)
        return 0;
    std::vector<uint8_t> pairs;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && plane[i + run] == plane[i] && run < 255)
            ++run;
        pairs.push_back(plane[i]);
        pairs.push_back(static_cast<uint8_t>(run));
        i += run;
        if (pairs.size() >= n)
            return static_cast<uint32_t>(n);
    }
    plane = std::move(pairs);
    return static_cast<uint32_t>(plane.size());
}

// The caller must make sure that length bytes are readable at stored. The runs have to fill
// texelCount exactly; too many or too few fail.
bool ReadAlphaRuns(const uint8_t* stored, uint32_t length, uint32_t texelCount, std::vector<uint8_t>& plane)
{
    if (length == texelCount) {
        plane.assign(stored, stored + length);
        return true;
    }
    if (length % 2 != 0)
        return false;
    plane.clear();
    plane.reserve(texelCount);
    for (uint32_t i = 0; i < length; i += 2) {
        const uint32_t run = stored[i + 1];
        // The plane does not grow past texelCount, so the subtraction cannot wrap, and a run that
        // would overshoot is refused before it is added.
        if (run > texelCount - plane.size())
            return false;
        plane.insert(plane.end(), run, stored[i]);
    }
    return plane.size() == texelCount;
}

bool CTexture::WriteJpegMips(std::vector<uint8_t>& out)
{
    // Level sizes are derived by halving and colour positions from the offsets, so the sides must
    // be exact powers of two and the chain complete.
    if ((m_Flags & TEXTURE_EMPTY) || m_BytesPerPixel != 4 || m_Pixels.size() < m_TotalBytes || m_TotalBytes == 0 ||
        m_Width != (1u << m_Log2Width) || m_Height != (1u << m_Log2Height) || m_MipOffsets.size() != m_MipCount)
        return false;
    // Everything is gathered in a writer of its own, so a level that fails to compress leaves out
    // untouched.
    CByteWriter w;
    for (uint32_t i = 0; i < m_MipCount; ++i)
        w.WriteU32(m_MipOffsets[i]);
    const bool alpha = (m_Flags & TEXTURE_TRANSPARENT) != 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> plane;
    SplitRGBAlpha(m_Pixels.data(), m_TotalBytes / 4, m_RedMask, m_GreenMask, m_BlueMask, m_AlphaMask, rgb,
                  alpha ? &plane : nullptr);
    if (alpha) {
        const uint32_t length = EncodeAlphaRuns(plane);
        w.WriteU32(length);
        w.WriteBytes(plane.data(), length);
    }
    std::vector<uint8_t> streams;
    std::vector<uint32_t> offsets(m_MipCount);
    for (uint32_t i = 0; i < m_MipCount; ++i) {
        // Counted from the first stream byte, the form ReadJpegMips expects from version 0x1003
        // on. The table stands before the streams but is known after compressing, so the streams
        // wait in their own buffer.
        offsets[i] = static_cast<uint32_t>(streams.size());
        // Four texel bytes correspond to three colour bytes: a level at byte 16384 starts at
        // colour byte 12288.
        if (!JpegCompressRGB(streams, rgb.data() + size_t(m_MipOffsets[i] / 4) * 3,
                             static_cast<int32_t>(GetLevelWidth(i)), static_cast<int32_t>(GetLevelHeight(i)), m_Name))
            return false;
    }
    for (uint32_t offset : offsets)
        w.WriteU32(offset);
    w.WriteBytes(streams.data(), streams.size());
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
    return true;
}

bool CTexture::ReadJpegMips(const uint8_t* data, size_t size, size_t dataOffset, uint32_t memberOffset,
                            uint16_t fileVersion, bool dropTopLevel)
{
    CByteReader r(data, size);
    r.Seek(dataOffset);
    if (!r.CanRead(m_MipCount, 4)) {
        DebugPrintf("CTexture: '%s' JPEG tables past the end of the file\n", m_Name);
        return false;
    }
    std::vector<uint32_t> stored(m_MipCount);
    for (uint32_t& offset : stored)
        offset = r.ReadU32();
    BuildChain();
    if (stored != m_MipOffsets) {
        DebugPrintf("CTexture: '%s' mip offsets do not match its levels\n", m_Name);
        return false;
    }
    const uint32_t texels = m_TotalBytes / m_BytesPerPixel;
    std::vector<uint8_t> plane;
    size_t alphaSection = 0;
    const bool alpha = (m_Flags & TEXTURE_TRANSPARENT) != 0;
    if (alpha) {
        const uint32_t length = r.ReadU32();
        // The length is held against the remaining bytes first, because ReadAlphaRuns reads from
        // the pointer without knowing where the data ends.
        if (!r.IsOk() || length > r.Remaining() || !ReadAlphaRuns(r.Current(), length, texels, plane)) {
            DebugPrintf("CTexture: '%s' alpha section is corrupt\n", m_Name);
            return false;
        }
        r.Skip(length);
        alphaSection = 4 + size_t(length);
    }
    if (!r.CanRead(m_MipCount, 4)) {
        DebugPrintf("CTexture: '%s' JPEG tables past the end of the file\n", m_Name);
        return false;
    }
    std::vector<uint32_t> jpegOffsets(m_MipCount);
    for (uint32_t& offset : jpegOffsets)
        offset = r.ReadU32();
    const uint32_t start = (dropTopLevel && m_MipCount > 3) ? 1 : 0;
    const size_t level0Colour = size_t(m_Level0Bytes / 4) * 3;
    // When the largest level is dropped, its colours are neither given room nor decoded.
    const size_t colourBytes = size_t(texels) * 3 - (start ? level0Colour : 0);
    // Limits the allocation by the data really present, so a small file cannot claim a huge
    // texture.
    if (colourBytes > uint64_t(r.Remaining()) * MAX_JPEG_EXPANSION) {
        DebugPrintf("CTexture: '%s' JPEG data is too short for its levels\n", m_Name);
        return false;
    }
    std::vector<uint8_t> rgb(colourBytes, 0);
    // Two tables of 4 bytes per level and the alpha section stand before the streams: 7 levels and
    // 100 alpha bytes give 56 + 104 = 160 past dataOffset.
    const size_t streamBase = dataOffset + 8ull * m_MipCount + alphaSection;
    for (uint32_t i = start; i < m_MipCount; ++i) {
        uint64_t at;
        if (fileVersion >= 0x1003) {
            at = streamBase + uint64_t(jpegOffsets[i]);
        } else {
            // Before 0x1003 the offsets count from the start of the enclosing file, so the
            // member's own offset is taken off. One that lies before the member is skipped and its
            // level stays zero.
            if (jpegOffsets[i] < memberOffset)
                continue;
            at = uint64_t(jpegOffsets[i]) - memberOffset;
        }
        if (at >= size) {
            DebugPrintf("CTexture: '%s' level %u stream lies outside the file\n", m_Name, i);
            continue;
        }
        // Offsets still belong to the full chain, so the dropped level's share is taken off. For
        // the same reason the sides are halved after this loop, as the level sizes passed below
        // are those of the full chain.
        const size_t dest = size_t(m_MipOffsets[i] / 4) * 3 - (start ? level0Colour : 0);
        // A level that does not decode stays unfilled; the others are still read.
        JpegDecompressRGB(data + at, size - static_cast<size_t>(at), rgb.data() + dest,
                          static_cast<int32_t>(GetLevelWidth(i)), static_cast<int32_t>(GetLevelHeight(i)), m_Name);
    }
    size_t alphaSkip = 0;
    if (start) {
        // Taken from the old level 0 size before it shrinks: the alpha plane covers all levels,
        // while rgb already starts at level 1.
        alphaSkip = m_Level0Bytes / m_BytesPerPixel;
        m_Width /= 2;
        m_Height /= 2;
        --m_Log2Width;
        --m_Log2Height;
        --m_MipCount;
        m_Level0Bytes = m_Width * m_Height * m_BytesPerPixel;
        BuildChain();
    }
    m_Pixels.assign(size_t(m_TotalBytes) + 3, 0);
    MergeRGBAlpha(rgb.data(), alpha ? plane.data() + alphaSkip : nullptr, m_TotalBytes / m_BytesPerPixel, m_RedMask,
                  m_GreenMask, m_BlueMask, m_AlphaMask, m_Pixels.data());
    return true;
}
