// The software triangle pipeline: one queued triangle record into pixels of the 5-5-5 frame, with perspective-
// correct texturing through 8-bit textures and the 32-level shading table, visibility from the span buffer.
#pragma once

#include "render/TintedShadeCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CSpanBuffer;
class CSoftwarePalette;
class CSoftwareTexture;
class CTexture;

// Render flags of a triangle record; they index the routine tables.
constexpr uint8_t SOFT_FLAG_TRANSPARENT = 0x02; // texel 0 is not drawn
constexpr uint8_t SOFT_FLAG_FOG = 0x04;         // fog blended per pixel
constexpr uint8_t SOFT_FLAG_TEXTURED = 0x08;
constexpr uint8_t SOFT_FLAG_GOURAUD = 0x10;
constexpr uint8_t SOFT_FLAG_CLAMPED = 0x20;
constexpr int32_t SOFT_ROUTINE_COUNT = 64;

// Textured triangles whose bounding box covers at most this many pixels are drawn in one colour.
constexpr int32_t SOFT_SMALL_TRIANGLE_AREA = 48;
// Vertices farther outside the frame than this are clipped before scan conversion (keeps 28.4 in range).
constexpr float SOFT_GUARD_BAND = 8192.0f;
constexpr int32_t SOFT_CLIP_VERTICES = 20;

struct TSoftVertex
{
    int32_t x16 = 0; // filled at setup
    int32_t y16 = 0;
    float x = 0.0f;
    float y = 0.0f;
    float rhw = 0.0f;
    // The four interpolants side by side, so that setup takes their planes four lanes at a time.
    float u = 0.0f;
    float v = 0.0f;
    float shade = 0.0f; // intensity 0..255
    float fog = 255.0f; // 255 no fog, 0 full fog
};

// A corner as it waits in the queue. Its intensity and fog factor are whole numbers 0..255 and travel as bytes
// in the triangle, so that a queued triangle takes 88 bytes instead of 128: the queue of a full scene is written
// during the scene and read back at its end, and at the larger size it pushed everything else out of the caches.
struct TSoftQueuedVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float rhw = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct TSoftTriangle
{
    TSoftQueuedVertex v[3];
    uint8_t shade[3] = {0, 0, 0};     // intensity 0..255
    uint8_t fog[3] = {255, 255, 255}; // 255 no fog, 0 full fog
    uint8_t cull = 1;
    uint8_t depthWrite = 1;
    uint8_t depthTest = 1;
    uint8_t flags = 0;
    int32_t area = 0;
    // Flat triangles: the first vertex's diffuse colour. Textured ones: the light's colour, whose hue tints the
    // shade rows (the intensity itself is per corner).
    uint32_t flatColor = 0;
    CTexture* texture = nullptr;
};
static_assert(sizeof(TSoftTriangle) <= 88, "queued triangles stay small");

// (difference / n) truncated towards zero for the block lengths n = 1..8 of the span routines, for differences of
// magnitude below 2^31: a multiplication and a shift in place of a division, or of a switch whose jump mispredicts
// on every span of another length. The quotient is exact: the multipliers are ceil(2^34 / n), whose error times
// 2^31 stays below 2^34.
inline int32_t SoftBlockStep(int32_t difference, int32_t n)
{
    struct TDivisor
    {
        uint64_t multiplier;
        uint32_t shift;
    };
    static constexpr TDivisor DIVISORS[9] = {{1, 0},
                                             {1, 0},
                                             {1, 1},
                                             {(uint64_t{1} << 34) / 3 + 1, 34},
                                             {1, 2},
                                             {(uint64_t{1} << 34) / 5 + 1, 34},
                                             {(uint64_t{1} << 34) / 6 + 1, 34},
                                             {(uint64_t{1} << 34) / 7 + 1, 34},
                                             {1, 3}};
    const TDivisor& d = DIVISORS[n];
    const uint32_t magnitude =
        difference < 0 ? 0u - static_cast<uint32_t>(difference) : static_cast<uint32_t>(difference);
    const int32_t q = static_cast<int32_t>((magnitude * d.multiplier) >> d.shift);
    return difference < 0 ? -q : q;
}

using TSoftSpanRoutine = void (*)(void* state, int32_t x0, int32_t x1);

class CSoftwarePipeline
{
public:
    CSoftwarePipeline();

    void SetFrame(uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes);
    void SetSpanBuffer(CSpanBuffer* spans) { m_Spans = spans; }
    void SetFogColor(uint32_t argb);
    // The texture the span routines read (null for none).
    void SetTexture(const CSoftwareTexture* texture, const CSoftwarePalette* palette);
    const CSoftwareTexture* GetTexture() const { return m_Texture; }

    // Draws one record with the current texture state.
    void DrawRecord(const TSoftTriangle& record);
    // DrawRecord for a caller that has asked whether the span buffer keeps its coarse view (COARSE is
    // KeepsCoarseView() of a buffer that is set): a frame's records ask once instead of once each, and without
    // the view the path has no trace of it. Made for both values in the source.
    template <bool COARSE>
    void DrawRecordAs(const TSoftTriangle& record);

    // Whether the span buffer's coarse view paid for itself in what was drawn since the last call, as advice for
    // the next frame: it does when an eighth or more of the triangles that reached scan conversion (or were left
    // out before it as hidden) lay wholly behind what was drawn. With nothing drawn since, the advice is current.
    bool CoarseViewWorthKeeping(bool current);

    // Which routine and interpolants a flag combination uses (tests).
    TSoftSpanRoutine GetSpanRoutine(uint8_t flags) const { return m_SpanRoutines[flags & 63]; }
    uint8_t GetSetupMask(uint8_t flags) const { return m_SetupMasks[flags & 63]; }

    // The interpolants of the setup routines.
    static constexpr uint8_t SETUP_W = 1, SETUP_UV = 2, SETUP_SHADE = 4, SETUP_FOG = 8;

private:
    // Works on the caller's three corners (their 28.4 positions are filled in): they are the caller's copies.
    void Rasterize(TSoftVertex* v, bool cull);
    // The same for corners whose 28.4 positions are filled in and whose doubled area (positive, or negative for a
    // back face that is drawn) is known.
    void ScanConvert(TSoftVertex* v, int64_t area2);
    // The corners' interpolants of a record (u/w and v/w in texels, shade/w and fog/w) and the shade and colour
    // state its spans read. A record scan converted whole leaves them until its first visible piece: a good part
    // of the triangles that reach scan conversion have none.
    void CornerInterpolants(const TSoftTriangle& record, TSoftVertex* v) const;
    void PrepareShading(const TSoftTriangle& record);
    // The record whose shading waits for its first piece (null for none), and whether its corners still wait for
    // their interpolants too.
    const TSoftTriangle* m_PendingRecord = nullptr;
    bool m_PendingInterpolants = false;
    void ClipAndRasterize(const TSoftVertex* v, bool cull);
    // A visible piece [x0, x1) of a row, waiting to be drawn.
    struct TSpanPiece
    {
        int32_t row, x0, x1;
    };
    // The pieces gathered before they are drawn (one span adds at most a row's worth beyond).
    static constexpr int32_t PIECE_CAPACITY = 256;
    std::vector<TSpanPiece> m_Pieces;
    // Draws pieces of the current triangle, one routine per flag combination with its span routine in line; out of
    // line, so that the visibility walk that collects them keeps its registers.
    template <bool TEX, bool GOURAUD, bool CLAMP, bool TRANSP, bool FOG>
    void DrawPiecesAs(const TSpanPiece* pieces, int32_t count);
    using TPieceRoutine = void (CSoftwarePipeline::*)(const TSpanPiece* pieces, int32_t count);
    TPieceRoutine m_PieceRoutines[SOFT_ROUTINE_COUNT];
    TPieceRoutine m_PieceRoutine = nullptr;

    TSoftSpanRoutine m_SpanRoutines[SOFT_ROUTINE_COUNT];
    uint8_t m_SetupMasks[SOFT_ROUTINE_COUNT];

    uint16_t* m_Pixels = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_PitchPixels = 0;
    CSpanBuffer* m_Spans = nullptr;
    const CSoftwareTexture* m_Texture = nullptr;
    const CSoftwarePalette* m_Palette = nullptr;
    CTintedShadeCache m_Tints;
    // The tint of the last light colour asked for: neighbouring triangles mostly share one.
    uint32_t m_TintColour = 0;
    TShadeTint m_Tint;
    float m_TextureWidth = 0.0f;
    float m_TextureHeight = 0.0f;

    // The current record's routine and switches.
    TSoftSpanRoutine m_Routine = nullptr;
    uint8_t m_SetupMask = 0;
    bool m_DepthTest = true;
    bool m_DepthWrite = true;
    // The current triangle's planes at column 0 of row 0 and their steps one row down: w, then u/w, v/w,
    // shade/w and fog/w.
    float m_RowW = 0.0f;
    float m_DownW = 0.0f;
    alignas(16) float m_RowAt[4] = {};
    alignas(16) float m_DownAt[4] = {};

public:
    // What the span routines read: the row, the plane of every interpolant and the texture and shade state.
    struct TSpanState
    {
        uint16_t* row;
        // Per row: the values at column 0 of the row; per column: the x gradients. u/w, v/w, shade/w and fog/w
        // are four lanes, so that each end of a span takes one evaluation for all of them.
        float w, dwdx;
        alignas(16) float at[4];
        alignas(16) float perColumn[4];
        // The rounding offsets of u, v, shade and fog in 16.16.
        alignas(16) int32_t offsets[4];
        const uint8_t* texels;
        uint32_t uMask, vMask, shift;
        int32_t uMax, vMax;
        const uint16_t* shadeRow;   // one shade row
        const uint16_t* shadeTable; // 32 rows of 256
        uint16_t color;             // flat colour
        const uint16_t* fogTable;   // [3][32][32]
    };

private:
    TSpanState m_State{};
    // Since the last advice: triangles that reached scan conversion or were left out before it as hidden, and
    // those of them that drew nothing (the left out ones and the scan converted ones with no piece).
    int32_t m_Reached = 0;
    int32_t m_DrewNothing = 0;
    uint16_t m_FogTable[3 * 32 * 32] = {};
    // The three 5-bit channels the fog table was made for (the scene sets its fog colour every frame).
    int32_t m_FogTableColour = -1;
};
