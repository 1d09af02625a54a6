// The texture resource: a named bitmap with an optional mip chain in one pixel store, its channel masks and flags,
// loaded from ".bin" texture files (raw or JPEG levels), ".tga" and ".bmp" files, saved as ".bin" and ".tga".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDDTexture;

// Texture flag bits.
constexpr uint32_t TEXTURE_SQUARE = 0x1;
constexpr uint32_t TEXTURE_POWER_OF_TWO = 0x2;
constexpr uint32_t TEXTURE_ALPHA_ZERO = 0x4;
constexpr uint32_t TEXTURE_ALPHA_PARTIAL = 0x8;
constexpr uint32_t TEXTURE_TRANSPARENT = TEXTURE_ALPHA_ZERO | TEXTURE_ALPHA_PARTIAL;
constexpr uint32_t TEXTURE_MIPMAPPED = 0x10;
constexpr uint32_t TEXTURE_HAS_COLOR = 0x20;
constexpr uint32_t TEXTURE_EMPTY = 0x40;
constexpr uint32_t TEXTURE_RELEASED = 0x80;
constexpr uint32_t TEXTURE_UNLIT = 0x200;
constexpr uint32_t TEXTURE_ALPHA_UNUSED = 0x400;
constexpr uint32_t TEXTURE_FROM_TGA = 0x8000;
constexpr uint32_t TEXTURE_CLAMP_U = 0x10000;
constexpr uint32_t TEXTURE_CLAMP_V = 0x20000;
constexpr uint32_t TEXTURE_MIRROR_U = 0x40000;
constexpr uint32_t TEXTURE_MIRROR_V = 0x80000;
constexpr uint32_t TEXTURE_ADDITIVE = 0x100000;
constexpr uint32_t TEXTURE_DARKEN = 0x200000;
constexpr uint32_t TEXTURE_FROM_BMP = 0x800000;

// Creation request bits (CreateFromPixels).
constexpr uint32_t TEXTURE_REQUEST_SQUARE = 0x1;
constexpr uint32_t TEXTURE_REQUEST_POWER_OF_TWO = 0x2;
constexpr uint32_t TEXTURE_REQUEST_MIPS = 0x10;
constexpr uint32_t TEXTURE_REQUEST_DESCRIBE_ONLY = 0x80;
constexpr uint32_t TEXTURE_REQUEST_DEVICE = 0x100;

constexpr uint16_t TEXTURE_VERSION = 0x1003;
constexpr uint16_t TEXTURE_COMPRESSION_RAW = 0;
constexpr uint16_t TEXTURE_COMPRESSION_JPEG = 0x1001;
constexpr int32_t TEXTURE_NAME_CHARS = 68;
constexpr uint32_t TEXTURE_HEADER_BYTES = 140;
// Largest side and pixel store a reader accepts.
constexpr uint32_t MAX_TEXTURE_SIDE = 4096;
constexpr uint64_t MAX_TEXTURE_BYTES = 96ull * 1024 * 1024;
// Largest colour bytes a JPEG section may decode to per byte of the file (flat images code about 300:1).
constexpr uint64_t MAX_JPEG_EXPANSION = 1024;
// Longest extra text of a version 0x1002/0x1003 file.
constexpr uint32_t MAX_TEXTURE_EXTRA_TEXT = 4096;

// Where a texture's data lives: a whole file (member index -1) or a member of a packed file.
struct TTextureFileRef
{
    std::string name;
    int32_t memberIndex = -1;
    uint32_t memberOffset = 0;
    uint32_t memberSize = 0;
    bool valid = false;
};

// Reads the whole file or member into out; false when it cannot be read (the reader writes its own messages).
using TTextureFileReader = bool (*)(const TTextureFileRef& ref, std::vector<uint8_t>& out);

class CTexture
{
public:
    CTexture();
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // The engine's file service, the settings the loads read and the cursor redraw during long loads.
    static void SetFileReader(TTextureFileReader reader);
    static bool ReadFileRef(const TTextureFileRef& ref, std::vector<uint8_t>& out);
    static void SetLoadSettings(float textureDetail, int32_t renderer);
    static void SetParseHook(void (*hook)());

    void Free();
    void FreePixels();
    // Loads or reloads the pixels (from ref, or the texture's own file reference when ref is none).
    bool Load(const TTextureFileRef* ref, bool loadPixels);
    // Takes a ".bin" file image; false (no pixels) when it is of an unknown kind or malformed.
    bool ParseBin(const TTextureFileRef* ref, const uint8_t* data, size_t size, bool dropTopLevel, bool loadPixels);
    // Request 1 asks for JPEG levels; anything else for raw.
    bool Write(std::vector<uint8_t>& out, int32_t compressionRequest);
    bool SaveBin(const char* fileName, int32_t compressionRequest);
    void Assign(const CTexture& other);
    bool LoadTarga(const TTextureFileRef* ref, uint32_t creationFlags);
    // Takes a ".tga" file image already in memory.
    bool LoadTargaFromMemory(const uint8_t* data, size_t size, const char* fileName, uint32_t creationFlags);
    bool LoadBitmap(const TTextureFileRef* ref, uint32_t creationFlags);
    bool LoadBitmapFromMemory(const uint8_t* data, size_t size, const char* fileName, uint32_t creationFlags);
    bool SaveTarga32(const char* fileName, bool flipRows);
    // The terrain's conversion of a source ".tga" into its ".bin": loaded with request 0x13, the ".tga" mark
    // cleared, saved raw under the name with ".bin" in place of ".tga".
    bool ConvertTargaToBin(const char* targaFileName);
    // The ".tga" file image SaveTarga32 writes.
    std::vector<uint8_t> BuildTarga32(bool flipRows);

    uint32_t GetTexelColor(float u, float v) const;
    uint8_t* GetTexelAddress(int32_t x, int32_t y);
    uint8_t* GetLevelPixels(uint32_t level);
    const uint8_t* GetLevelPixels(uint32_t level) const;
    uint32_t GetLevelWidth(uint32_t level) const { return 1u << (m_Log2Width - level); }
    uint32_t GetLevelHeight(uint32_t level) const { return 1u << (m_Log2Height - level); }

    // Creates the pixels from a source buffer (or none); false for sizes it cannot hold.
    bool CreateFromPixels(const void* source, uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint32_t redMask,
                          uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask, uint32_t requestFlags,
                          const char* name);
    bool ConvertPixelFormat(uint32_t bytesPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                            uint32_t alphaMask);

    // The JPEG data section (mip offsets, alpha section, JPEG offsets, streams); false for a texture it cannot
    // code (empty, not 4 bytes per texel, sides not powers of two).
    bool WriteJpegMips(std::vector<uint8_t>& out);
    // Reads the JPEG data section at dataOffset of a file image; memberOffset converts the absolute stream
    // offsets of old files.
    bool ReadJpegMips(const uint8_t* data, size_t size, size_t dataOffset, uint32_t memberOffset, uint16_t fileVersion,
                      bool dropTopLevel);

    uint16_t GetVersion() const { return m_Version; }
    uint16_t GetCompression() const { return m_Compression; }
    const char* GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetBytesPerPixel() const { return m_BytesPerPixel; }
    uint32_t GetRedMask() const { return m_RedMask; }
    uint32_t GetGreenMask() const { return m_GreenMask; }
    uint32_t GetBlueMask() const { return m_BlueMask; }
    uint32_t GetAlphaMask() const { return m_AlphaMask; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool IsTransparent() const { return (m_Flags & TEXTURE_TRANSPARENT) != 0; }
    uint32_t GetTransparentColor() const { return m_TransparentColor; }
    const std::vector<uint32_t>& GetMipOffsets() const { return m_MipOffsets; }
    uint32_t GetLog2Width() const { return m_Log2Width; }
    uint32_t GetLog2Height() const { return m_Log2Height; }
    uint32_t GetMipCount() const { return m_MipCount; }
    uint32_t GetLevel0Bytes() const { return m_Level0Bytes; }
    uint32_t GetTotalBytes() const { return m_TotalBytes; }
    bool HasPixels() const { return !m_Pixels.empty(); }
    uint8_t* GetPixels() { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
    const uint8_t* GetPixels() const { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
    CDDTexture* GetDeviceTexture() const { return m_DeviceTexture; }
    void SetDeviceTexture(CDDTexture* texture) { m_DeviceTexture = texture; }
    const TTextureFileRef& GetFileRef() const { return m_FileRef; }
    int32_t GetValueA() const { return m_ValueA; }
    int32_t GetValueB() const { return m_ValueB; }
    const std::string& GetExtraText() const { return m_ExtraText; }
    bool IsLoaded() const { return m_Loaded; }

private:
    // Only ParseBin moves a parsed copy in.
    CTexture& operator=(CTexture&&) = default;
    bool ParseBinInPlace(const TTextureFileRef* ref, const uint8_t* data, size_t size, bool dropTopLevel,
                         bool loadPixels);
    bool ReadHeader(class CByteReader& r);
    bool ChainMatches() const;
    void BuildChain();

    uint16_t m_Version = TEXTURE_VERSION;
    uint16_t m_Compression = TEXTURE_COMPRESSION_RAW;
    char m_Name[TEXTURE_NAME_CHARS] = {};
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_BytesPerPixel = 0;
    std::vector<uint8_t> m_Pixels;
    uint32_t m_RedMask = 0;
    uint32_t m_GreenMask = 0;
    uint32_t m_BlueMask = 0;
    uint32_t m_AlphaMask = 0;
    uint32_t m_Flags = TEXTURE_EMPTY;
    uint32_t m_TransparentColor = 0;
    std::vector<uint32_t> m_MipOffsets;
    uint32_t m_Log2Width = 0;
    uint32_t m_Log2Height = 0;
    uint32_t m_MipCount = 0;
    uint32_t m_Level0Bytes = 0;
    uint32_t m_TotalBytes = 0;
    CDDTexture* m_DeviceTexture = nullptr;
    TTextureFileRef m_FileRef;
    int32_t m_ValueA = 0;
    int32_t m_ValueB = 0;
    std::string m_ExtraText;
    bool m_Loaded = true;
    // Which file kind the pixels were last read from. Flags 0x8000 and 0x800000 send Load back to a ".tga" or
    // ".bmp" only when they say so; from a ".bin" the same bits are users' marks (the collision set-up reads them).
    enum ESourceKind : uint8_t {
        SOURCE_BIN,
        SOURCE_TGA,
        SOURCE_BMP,
    };
    ESourceKind m_SourceKind = SOURCE_BIN;
    uint32_t SourceMarks() const;
};

// The alpha plane's run coding: pairs (value, run 1..255), kept only when strictly shorter than the plane.
// Replaces plane by the pairs when they are kept; returns the stored length.
uint32_t EncodeAlphaRuns(std::vector<uint8_t>& plane);
// Expands a stored alpha section of length bytes into texelCount bytes; false when the runs do not add up to it.
bool ReadAlphaRuns(const uint8_t* stored, uint32_t length, uint32_t texelCount, std::vector<uint8_t>& plane);
