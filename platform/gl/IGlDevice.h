// The 3-D device the hardware back end draws through: pre-transformed screen vertices, the render and stage states
// the back end sets, 16-bit textures with mip levels, a frame with a lockable 16-bit copy, and presenting.
// CGlDevice implements it over OpenGL; tests log the calls through a fake.
#pragma once

#include <cstdint>

// A pre-transformed screen vertex (40 bytes): pixel position with D3D pixel centres (integer coordinates), depth
// 0..1, 1 / w, colours as 0xAARRGGBB (the specular alpha is the fog factor: 255 no fog) and two uv sets.
struct TGlScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(TGlScreenVertex) == 40, "screen vertices are 40 bytes");

enum class EGlRenderState : uint8_t {
    FogEnable,      // 0/1
    FogColor,       // 0xAARRGGBB
    Perspective,    // 0/1 (always perspective-correct on GL; kept for the log)
    CullCcw,        // 1: triangles counter-clockwise on screen are not drawn; 0: none culled
    DepthWrite,     // 0/1
    DepthTest,      // 0/1 (LEQUAL)
    Wireframe,      // 0/1
    AlphaTest,      // 0/1: fragments with alpha * 255 below the reference are discarded
    AlphaReference, // 0..255
    SourceBlend,    // EGlBlend
    DestBlend,      // EGlBlend
    Dither,         // 0/1 (accepted, nothing to do)
    Count
};

enum EGlBlend : uint32_t {
    GL_BLEND_ZERO,
    GL_BLEND_ONE,
    GL_BLEND_SOURCE_ALPHA,
    GL_BLEND_INVERSE_SOURCE_ALPHA,
    GL_BLEND_INVERSE_SOURCE_COLOR,
};

enum class EGlStageState : uint8_t {
    ColorOp,     // EGlStageOp
    AlphaOp,     // EGlStageOp
    TexCoordSet, // 0/1
    AddressU,    // EGlAddress
    AddressV,    // EGlAddress
    MinFilter,   // 0 point, 1 linear
    MagFilter,   // 0 point, 1 linear
    MipFilter,   // 0 none, 1 point, 2 linear
    LodBias,     // float bits
    Count
};

// Stage 0 modulates its texture with the diffuse colour; stage 1 modulates the result with its texture.
enum EGlStageOp : uint32_t {
    GL_STAGE_DISABLE,
    GL_STAGE_MODULATE,
};

enum EGlAddress : uint32_t {
    GL_ADDRESS_WRAP,
    GL_ADDRESS_MIRROR,
    GL_ADDRESS_CLAMP,
};

enum class EGlPrimitive : uint8_t {
    Triangles,
    Lines,
};

// Texture pixel formats the device offers (masks as in memory, little-endian 16-bit pixels).
enum class EGlTextureFormat : uint8_t {
    Rgb565,
    Argb1555,
    Argb4444,
};

struct TGlTextureFormatInfo
{
    EGlTextureFormat format;
    uint32_t bits;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

constexpr TGlTextureFormatInfo GL_TEXTURE_FORMATS[] = {
    {EGlTextureFormat::Rgb565, 16, 0xF800, 0x07E0, 0x001F, 0},
    {EGlTextureFormat::Argb1555, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {EGlTextureFormat::Argb4444, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
};

struct TGlCaps
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t maxTextureSide = 0;
    int32_t depthBits = 0;
    bool hardware = true;
};

class IGlDevice
{
public:
    virtual ~IGlDevice() = default;

    virtual const TGlCaps& Caps() const = 0;
    // The frame all drawing goes to; the window shows it scaled and letterboxed.
    virtual int32_t FrameWidth() const = 0;
    virtual int32_t FrameHeight() const = 0;

    virtual void SetRenderState(EGlRenderState state, uint32_t value) = 0;
    virtual void SetStageState(int32_t stage, EGlStageState state, uint32_t value) = 0;
    // 0 unbinds; stages 0 and 1.
    virtual void SetTexture(int32_t stage, uint32_t texture) = 0;
    // Indexed triangles (three indices each) or lines (two each).
    virtual bool DrawIndexed(EGlPrimitive primitive, const TGlScreenVertex* vertices, int32_t vertexCount,
                             const uint16_t* indices, int32_t indexCount) = 0;
    virtual void Clear(bool target, bool depth, uint32_t argb) = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;

    // Square textures of side 2^n with levels mip levels (each half the previous); 0 on failure.
    virtual uint32_t CreateTexture(int32_t side, int32_t levels, EGlTextureFormat format) = 0;
    // Rows of 16-bit pixels, top row first.
    virtual bool UploadLevel(uint32_t texture, int32_t level, const uint16_t* pixels, int32_t pitchBytes) = 0;
    virtual void DeleteTexture(uint32_t texture) = 0;
    // Draws into a texture made by CreateTexture (0: the frame again); false when it cannot.
    virtual bool SetRenderTarget(uint32_t texture) = 0;

    // The frame as 5-6-5 pixels, top row first (rows first..first + count - 1).
    virtual bool ReadColor565(uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount) = 0;
    // Writes 5-6-5 rows back into the frame (replacing what is there).
    virtual void WriteColor565(const uint16_t* pixels, int32_t pitchBytes, int32_t firstRow, int32_t rowCount) = 0;
    // 256 entries per channel, applied when the frame is shown.
    virtual void SetGammaRamp(const uint8_t* red, const uint8_t* green, const uint8_t* blue) = 0;
    virtual bool Present() = 0;
};
