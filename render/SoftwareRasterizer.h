// The software back end: a 5-5-5 frame the CPU draws into, presented in the main window.
#pragma once

#include "render/DisplayDescription.h"
#include "render/RasterizerInterface.h"

#include <vector>

class CSoftwareRasterizer : public CRasterizerInterface
{
public:
    CSoftwareRasterizer();
    ~CSoftwareRasterizer() override = default;

    // Sets up the frame buffer for the window (or a full-screen mode) at the described size.
    bool CreateForWindow(void* window, const TDisplayDescription& display);

    SurfaceInfo* GetFrameBufferInfo() override { return &m_Info; }
    SurfaceInfo* LockBackBuffer() override { return &m_Info; }
    SurfaceInfo* LockFrontBuffer() override { return nullptr; }
    void DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       CTexture* texture, CTexture* texture2, float opacity) override;
    void Clear(bool depth, bool target, uint32_t color) override;
    void Present() override;
    bool IsWindowed() override { return !m_FullScreen; }

    uint32_t GetPresentCount() const { return m_PresentCount; }
    const std::vector<uint16_t>& GetFrame() const { return m_Frame; }

private:
    SurfaceInfo m_Info;
    std::vector<uint16_t> m_Frame;
    bool m_FullScreen = false;
    uint32_t m_PresentCount = 0;
};
