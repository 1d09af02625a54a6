// The software back end: a 5-5-5 frame the CPU draws into, presented in the main window. Triangles are queued
// during the scene and drawn at EndScene; visibility comes from the span buffer.
#pragma once

#include "core/DisplayDescription.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "render/SoftwarePipeline.h"
#include "render/SpanBuffer.h"
#include "render/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

class CSoftwareTexture;

constexpr int32_t SOFT_MAX_NORMAL_TRIANGLES = 15999;
constexpr int32_t SOFT_MAX_LARGE_TRIANGLES = 499;
constexpr int32_t SOFT_MAX_TRANSPARENT_TRIANGLES = 3000;
// A triangle is large when its bounding box times this exceeds the screen area.
constexpr int32_t SOFT_LARGE_AREA_FACTOR = 64;
// More queued records than this turn the statistics text red.
constexpr int32_t SOFT_STATISTICS_RED_RECORDS = 1200;
constexpr uint32_t SOFT_STATISTICS_GREEN = 0x00FF00; // as 0x00BBGGRR
constexpr uint32_t SOFT_STATISTICS_RED = 0x0000FF;

class CSoftwareRasterizer : public CRasterizerInterface
{
public:
    CSoftwareRasterizer();
    ~CSoftwareRasterizer() override;

    // Sets up the frame buffer at the described size (full screen shows it scaled to the desktop) and enables
    // drawing.
    bool CreateForWindow(void* window, const TDisplayDescription& display);

    SurfaceInfo* GetFrameBufferInfo() override { return &m_Info; }
    SurfaceInfo* LockBackBuffer() override { return &m_Info; }
    SurfaceInfo* LockFrontBuffer() override { return nullptr; }
    SurfaceInfo* LockDepthBuffer() override { return &m_DepthInfo; }
    bool GetBackBufferDC(TSurfaceView* out) override;
    void ReleaseBackBufferDC(TSurfaceView* view) override;
    bool GetFrontBufferDC(TSurfaceView* out) override;
    void ReleaseFrontBufferDC(TSurfaceView* view) override;
    void SaveScreenshot(const char* fileName) override;
    bool BeginScene(CCamera* view) override;
    void DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       CTexture* texture, CTexture* texture2, float opacity) override;
    void DrawLines(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t lineCount) override;
    void Clear(bool depth, bool target, uint32_t color) override;
    void Present() override;
    void EndScene() override;
    void EnableFog(bool on) override { m_FogEnabled = on; }
    void SetFogColor(uint32_t color) override;
    void EnablePerspectiveCorrection(bool on) override { m_PerspectiveCorrection = on; }
    void EnableCulling(bool on) override { m_Culling = on ? 1 : 0; }
    bool IsCullingEnabled() override { return m_Culling != 0; }
    void EnableZWrite(bool on) override { m_DepthWrite = on ? 1 : 0; }
    void EnableZTest(bool on, bool preferWBuffer) override { m_DepthTest = on ? 1 : 0; }
    void SetDrawingEnabled(bool on) override { m_DrawingEnabled = on; }
    void ShowFrameRate(bool on) override { m_ShowStatistics = on; }
    void ReleaseAllTextures() override;
    void ReleaseTexture(CTexture* texture, int32_t word) override;
    // The software back end never counts as windowed, so the frame loop leaves the window's title alone.
    bool IsWindowed() override { return false; }
    bool LoadPrecomputedTextures(const char* directoryPrefix, int32_t detail) override;
    void SetTextureWrap(bool wrap) override { m_Clamp = wrap ? 0 : 1; }
    // One triangle queued as DrawTriangles queues each of its triangles, for a caller that hands them over as it
    // makes them (the mesh pipeline): the vertices are only read, and must stay valid only for the call.
    void QueueScreenTriangle(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c, CTexture* texture)
    {
        ++m_Submitted;
        if (m_Info.pixels)
            QueueTriangle(a, b, c, texture);
    }

    // The frame, its queues and its statistics (tests, the benchmark).
    bool IsDrawingEnabled() const { return m_DrawingEnabled; }
    int32_t GetNormalCount() const { return m_NormalCount; }
    int32_t GetLargeCount() const { return m_LargeCount; }
    int32_t GetTransparentCount() const { return m_TransparentCount; }
    const TSoftTriangle& GetNormal(int32_t i) const { return m_Normal[static_cast<size_t>(i)]; }
    const TSoftTriangle& GetLarge(int32_t i) const { return m_Large[static_cast<size_t>(i)]; }
    const TSoftTriangle& GetTransparent(int32_t i) const { return m_Transparent[static_cast<size_t>(i)]; }
    int32_t GetSubmittedCount() const { return m_Submitted; }
    int32_t GetQueuedCount() const { return m_Queued; }
    int32_t GetFlatCount() const { return m_Flat; }
    // Since the last Present: triangles thrown away whole before queueing (off the frame, or not numbers), and
    // triangles lost because their queue was full.
    int32_t GetCulledCount() const { return m_Culled; }
    int32_t GetDroppedCount() const { return m_Dropped; }
    // Triangles dropped by full queues since the level's textures were loaded; the first frame that drops any says
    // so in the debug log, once a level.
    int64_t GetDroppedSinceLevelStart() const { return m_DroppedSinceLevelStart; }
    // The statistics text and its colour (0x00BBGGRR) as the last Present made them; empty when not shown.
    const std::string& GetStatisticsText() const { return m_StatisticsText; }
    uint32_t GetStatisticsColor() const { return m_StatisticsColor; }
    const CSpanBuffer& GetSpanBuffer() const { return m_Spans; }
    const std::vector<CTexture*>& GetTextureList() const { return m_TextureList; }
    uint16_t* GetFramePixels() { return reinterpret_cast<uint16_t*>(m_Info.pixels); }
    const std::vector<uint16_t>& GetFrontFrame() const { return m_FrontFrame; }
    uint32_t GetPresentCount() const { return m_PresentCount; }

private:
    // In the header, so that the mesh pipeline's calls through QueueScreenTriangle are made in line.
    __attribute__((always_inline)) inline void QueueTriangle(const TScreenVertex& a, const TScreenVertex& b,
                                                             const TScreenVertex& c, CTexture* texture);
    static uint32_t Intensity(uint32_t argb)
    {
        return (((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3;
    }
    // The three colours' mean, channel by channel.
    static uint32_t MeanColour(uint32_t a, uint32_t b, uint32_t c)
    {
        uint32_t out = 0;
        for (int32_t shift = 0; shift <= 16; shift += 8)
            out |= (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF)) / 3 << shift;
        return out;
    }
    // x - 0.5 to the nearest whole pixel (ties to even, as nearbyint in the default rounding mode, without the
    // library call), kept inside int32.
    static int32_t WholePixel(float f)
    {
        // Below 2^23 adding and taking away 2^23 leaves the rounded value, which is in range; from there on floats
        // are whole already.
        const float x = f - 0.5f;
        constexpr float BIG = 8388608.0f;
        if (std::fabs(x) < BIG)
            return static_cast<int32_t>(x >= 0.0f ? (x + BIG) - BIG : (x - BIG) + BIG);
        if (!(x > -1.0e8f) || !(x < 1.0e8f))
            return x > 0.0f ? 100000000 : -100000000;
        return static_cast<int32_t>(x);
    }
    // WholePixel for |f| < NEAR_PIXELS: adding 1.5 x 2^23 rounds x = f - 0.5 to a whole number (ties to even, as
    // the long form does) and leaves it in the low bits: the sum stays between 2^23 and 2^24, where floats are the
    // whole numbers.
    static constexpr float NEAR_PIXELS = 2097152.0f; // 2^21
    static int32_t NearPixel(float f)
    {
        constexpr float MAGIC = 12582912.0f; // 1.5 x 2^23
        return static_cast<int32_t>(std::bit_cast<uint32_t>((f - 0.5f) + MAGIC) - std::bit_cast<uint32_t>(MAGIC));
    }
    template <bool COARSE>
    void DrawQueued(TSoftTriangle& record);
    CSoftwareTexture* ResolveTexture(CTexture* texture);

    CImageRef m_FrameImage;
    SurfaceInfo m_Info;
    SurfaceInfo m_DepthInfo;
    void* m_Window = nullptr;
    std::vector<CTexture*> m_TextureList;
    std::vector<uint16_t*> m_Rows;
    CTexture* m_CurrentTexture = nullptr;
    int32_t m_ScreenArea = 0;
    bool m_DrawingEnabled = false;
    bool m_ShowStatistics = false;
    bool m_PerspectiveCorrection = true;
    bool m_FogEnabled = false;
    bool m_FullScreen = false;

    // Per-scene state, copied into every queued record.
    uint8_t m_Culling = 1;
    uint8_t m_DepthWrite = 1;
    uint8_t m_DepthTest = 1;
    uint8_t m_Clamp = 0;

    std::vector<TSoftTriangle> m_Normal;
    std::vector<TSoftTriangle> m_Large;
    std::vector<TSoftTriangle> m_Transparent;
    std::vector<int32_t> m_LargeOrder;
    std::vector<float> m_LargeKeys;
    int32_t m_NormalCount = 0;
    int32_t m_LargeCount = 0;
    int32_t m_TransparentCount = 0;
    int32_t m_Submitted = 0;
    int32_t m_Queued = 0;
    int32_t m_Flat = 0;
    int32_t m_Culled = 0;
    int32_t m_Dropped = 0;
    int64_t m_DroppedSinceLevelStart = 0;
    bool m_DropsReported = false;
    uint32_t m_LastPresentMs = 0;

    CSpanBuffer m_Spans;
    CSoftwarePipeline m_Pipeline;
    // The frame as last shown: the cursor draws into it between frames.
    std::vector<uint16_t> m_FrontFrame;
    std::string m_StatisticsText;
    uint32_t m_StatisticsColor = SOFT_STATISTICS_GREEN;
    uint32_t m_PresentCount = 0;
};

inline void CSoftwareRasterizer::QueueTriangle(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c,
                                               CTexture* texture)
{
    const float w = static_cast<float>(m_Info.width), h = static_cast<float>(m_Info.height);
    if ((a.x < 0.0f && b.x < 0.0f && c.x < 0.0f) || (a.x > w && b.x > w && c.x > w) ||
        (a.y < 0.0f && b.y < 0.0f && c.y < 0.0f) || (a.y > h && b.y > h && c.y > h)) {
        ++m_Culled;
        return;
    }
    int32_t xa, xb, xc, ya, yb, yc;
    if (std::fabs(a.x) < NEAR_PIXELS && std::fabs(b.x) < NEAR_PIXELS && std::fabs(c.x) < NEAR_PIXELS &&
        std::fabs(a.y) < NEAR_PIXELS && std::fabs(b.y) < NEAR_PIXELS && std::fabs(c.y) < NEAR_PIXELS) {
        // Nearly every triangle: its positions are numbers, and near enough for the short rounding.
        xa = NearPixel(a.x), xb = NearPixel(b.x), xc = NearPixel(c.x);
        ya = NearPixel(a.y), yb = NearPixel(b.y), yc = NearPixel(c.y);
    } else {
        // Positions that are not numbers cannot be scan converted.
        if (!std::isfinite(a.x) || !std::isfinite(b.x) || !std::isfinite(c.x) || !std::isfinite(a.y) ||
            !std::isfinite(b.y) || !std::isfinite(c.y)) {
            ++m_Culled;
            return;
        }
        xa = WholePixel(a.x), xb = WholePixel(b.x), xc = WholePixel(c.x);
        ya = WholePixel(a.y), yb = WholePixel(b.y), yc = WholePixel(c.y);
    }
    const int64_t boxW = std::max({xa, xb, xc}) - static_cast<int64_t>(std::min({xa, xb, xc}));
    const int64_t boxH = std::max({ya, yb, yc}) - static_cast<int64_t>(std::min({ya, yb, yc}));
    const int32_t area = static_cast<int32_t>(std::min<int64_t>(boxW * boxH, INT32_MAX / SOFT_LARGE_AREA_FACTOR));

    const bool transparent = texture && texture->IsTransparent();
    TSoftTriangle* record = nullptr;
    if (transparent) {
        if (m_TransparentCount < SOFT_MAX_TRANSPARENT_TRIANGLES)
            record = &m_Transparent[static_cast<size_t>(m_TransparentCount++)];
    } else if (m_DepthWrite &&
               m_LargeCount<SOFT_MAX_LARGE_TRIANGLES&& static_cast<int64_t>(area) * SOFT_LARGE_AREA_FACTOR>
                   m_ScreenArea) {
        record = &m_Large[static_cast<size_t>(m_LargeCount++)];
    } else if (m_NormalCount < SOFT_MAX_NORMAL_TRIANGLES) {
        record = &m_Normal[static_cast<size_t>(m_NormalCount++)];
    }
    if (!record) {
        ++m_Dropped;
        return;
    }

    record->texture = texture;
    record->area = area;
    record->cull = m_Culling;
    record->depthWrite = m_DepthWrite;
    record->depthTest = m_DepthTest;
    const TScreenVertex* src[3] = {&a, &b, &c};
    for (int32_t i = 0; i < 3; ++i) {
        TSoftQueuedVertex& v = record->v[i];
        v.rhw = src[i]->rhw;
        v.u = texture ? src[i]->u : 0.0f;
        v.v = texture ? src[i]->v : 0.0f;
        v.x = src[i]->x;
        v.y = src[i]->y;
        record->shade[i] = static_cast<uint8_t>(Intensity(src[i]->diffuse));
        // The fog factor travels in the specular alpha, which the intensity overwrites afterwards.
        record->fog[i] = static_cast<uint8_t>(src[i]->specular >> 24);
    }
    // Some corner is fogged when not all three alphas are 255.
    const bool fogged = ((a.specular & b.specular & c.specular) >> 24) != 255;
    uint8_t flags = 0;
    if (texture && area > SOFT_SMALL_TRIANGLE_AREA) {
        flags = SOFT_FLAG_TEXTURED;
        if (m_Clamp)
            flags |= SOFT_FLAG_CLAMPED;
        const int32_t s0 = record->shade[0] / 8;
        if (record->shade[1] / 8 != s0 || record->shade[2] / 8 != s0)
            flags |= SOFT_FLAG_GOURAUD;
        // The shade is per corner; the light's hue, which the shade rows take, is the triangle's.
        record->flatColor = MeanColour(a.diffuse, b.diffuse, c.diffuse);
    } else {
        record->flatColor = a.diffuse;
        ++m_Flat;
    }
    if (transparent)
        flags |= SOFT_FLAG_TRANSPARENT | SOFT_FLAG_TEXTURED;
    if (fogged && m_FogEnabled && !(texture && (texture->GetFlags() & TEXTURE_ADDITIVE)))
        flags |= SOFT_FLAG_FOG;
    record->flags = flags;
}
