// The software back end: a 5-5-5 frame the CPU draws into, presented in the main window. Triangles are queued
// during the scene and drawn at EndScene; visibility comes from the span buffer.
#pragma once

#include "core/DisplayDescription.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "render/SoftwarePipeline.h"
#include "render/SpanBuffer.h"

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
    // The statistics text and its colour (0x00BBGGRR) as the last Present made them; empty when not shown.
    const std::string& GetStatisticsText() const { return m_StatisticsText; }
    uint32_t GetStatisticsColor() const { return m_StatisticsColor; }
    const CSpanBuffer& GetSpanBuffer() const { return m_Spans; }
    const std::vector<CTexture*>& GetTextureList() const { return m_TextureList; }
    uint16_t* GetFramePixels() { return reinterpret_cast<uint16_t*>(m_Info.pixels); }
    const std::vector<uint16_t>& GetFrontFrame() const { return m_FrontFrame; }
    uint32_t GetPresentCount() const { return m_PresentCount; }

private:
    void QueueTriangle(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c, CTexture* texture);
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
    uint32_t m_LastPresentMs = 0;

    CSpanBuffer m_Spans;
    CSoftwarePipeline m_Pipeline;
    // The frame as last shown: the cursor draws into it between frames.
    std::vector<uint16_t> m_FrontFrame;
    std::string m_StatisticsText;
    uint32_t m_StatisticsColor = SOFT_STATISTICS_GREEN;
    uint32_t m_PresentCount = 0;
};
