// The hardware back end: draws the engine's pre-transformed triangles and lines through the GL device with the
// texture cache's device textures, and keeps a lockable 5-6-5 copy of the frame for the 2-D code.
#pragma once

#include "core/DisplayDescription.h"
#include "render/DisplayDrivers.h"
#include "render/FixedTextureCache.h"
#include "render/HardwareDisplay.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IGlDevice;
class ITextureSurfaceAllocator;

// The outcome of device selection.
struct TD3DSelection
{
    int32_t driver = -1;
    int32_t device = -1;
    int32_t mode = -1;
    TD3DModeRecord modeRecord;
    bool windowed = false;
    bool hardware = false;
};

class CD3DRasterizer : public CRasterizerInterface
{
public:
    CD3DRasterizer();
    ~CD3DRasterizer() override;

    // Selection and initialisation for the window; false (after the message box) when no device works.
    bool Create(void* window, const TDisplayDescription& display, bool alpha4444);
    bool SelectD3DDevice(const TDisplayDescription& display, TD3DSelection& out);
    // The scoring of every driver, device and mode of a list; false when the list offers nothing.
    static bool SelectFromList(const TD3DDriverList& list, const TDisplayDescription& display, TD3DSelection& out);
    bool Initialize(void* window, const TD3DSelection& selection, bool fullScreen, bool alpha4444);
    // Initialises on a device made elsewhere (tests give a logging fake).
    bool InitializeWithDevice(std::unique_ptr<IGlDevice> device, bool fullScreen, bool alpha4444);

    SurfaceInfo* GetFrameBufferInfo() override { return &m_BackInfo; }
    SurfaceInfo* LockBackBuffer() override;
    void UnlockBackBuffer() override;
    SurfaceInfo* LockFrontBuffer() override { return nullptr; }
    void UnlockFrontBuffer() override {}
    bool GetBackBufferDC(TSurfaceView* out) override;
    void ReleaseBackBufferDC(TSurfaceView* view) override;
    bool GetFrontBufferDC(TSurfaceView* out) override;
    void ReleaseFrontBufferDC(TSurfaceView* view) override;
    void SaveScreenshot(const char* fileName) override;
    void SetFogParams(CFogParams* fog) override { m_Fog = fog; }
    bool SetRenderTarget(CTexture* texture) override;
    bool BeginScene(CCamera* view) override;
    void DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       CTexture* texture, CTexture* texture2, float opacity) override;
    void DrawLines(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t lineCount) override;
    void SetGamma(float scale) override;
    void Clear(bool depth, bool target, uint32_t color) override;
    void Present() override;
    void EndScene() override;
    void EnableFog(bool on) override;
    void SetFogColor(uint32_t color) override;
    void EnablePerspectiveCorrection(bool on) override;
    void EnableBilinearMagnification(bool on) override;
    void EnableCulling(bool on) override;
    bool IsCullingEnabled() override { return m_Culling != 0; }
    void EnableZWrite(bool on) override;
    void EnableZTest(bool on, bool preferWBuffer) override;
    void SetDrawingEnabled(bool on) override { m_DrawingEnabled = on ? 1 : 0; }
    void EnableBilinearFiltering(bool on) override;
    void ShowFrameRate(bool on) override { m_ShowFrameRate = on ? 1 : 0; }
    void SetWireframe(bool on) override;
    void SetAlphaTest(bool on, uint8_t reference) override;
    void ReleaseAllTextures() override { m_Cache.ReleaseAll(); }
    void ReleaseTextureSurfaces() override { m_Cache.ReleaseSurfaces(); }
    bool IsWindowed() override { return !m_Display.IsFullScreen(); }
    bool MakeTextureResident(CTexture* texture) override;
    // Textures about to be deleted leave the cache (their record must not outlive them).
    void ReleaseTexture(CTexture* texture, int32_t word) override { EvictTexture(texture); }
    bool LockTexture(CTexture* texture, SurfaceInfo** out) override;
    void UnlockTexture(CTexture* texture) override;
    void SetTextureWrap(bool wrap) override;
    void EvictTexture(CTexture* texture);

    // Inspection (tests, benchmarks).
    bool IsReady() const { return m_Display.GetDevice() != nullptr; }
    IGlDevice* GetDevice() const { return m_Display.GetDevice(); }
    CFixedTextureCache& GetCache() { return m_Cache; }
    const std::string& GetFrameRateText() const { return m_FrameRateText; }
    uint32_t GetSceneCounter() const { return m_SceneCounter; }
    // Rows written back into the frame by the last unlock.
    int32_t GetLastUnlockRows() const { return m_LastUnlockRows; }

private:
    void InitializeStates();
    void SelectTexture(CTexture* texture, uint32_t handle, int32_t mode);
    void ApplyTextureState(uint32_t flags);
    void DrawLinesInto(const SurfaceInfo& target, uint16_t* depth, const TScreenVertex& a, const TScreenVertex& b);
    void FillBackInfo();

    CHardwareDisplay m_Display;
    std::unique_ptr<ITextureSurfaceAllocator> m_Allocator;
    CFixedTextureCache m_Cache;
    CFogParams* m_Fog = nullptr;
    int64_t m_CurrentFlags = -1;
    uint32_t m_Stage0 = 0;
    uint32_t m_Stage1 = 0;
    SurfaceInfo m_BackInfo;
    SurfaceInfo m_FrontInfo;
    uint32_t m_SceneCounter = 0;
    uint8_t m_Culling = 1;
    uint8_t m_DrawingEnabled = 0;
    uint8_t m_ShowFrameRate = 0;
    int32_t m_DrawMode = -1;
    double m_FrameTimes[8] = {};
    int32_t m_FrameIndex = 0;
    uint32_t m_LastPresentMs = 0;
    std::string m_FrameRateText;

    // The 5-6-5 copy of the frame while it is locked, and what it held when locked (unchanged rows are not
    // written back).
    std::vector<uint16_t> m_Shadow;
    std::vector<uint16_t> m_LockCopy;
    bool m_Locked = false;
    int32_t m_LastUnlockRows = 0;
    std::vector<uint16_t> m_Front;
    bool m_DcLocked = false;
    SurfaceInfo m_TextureLockInfo;
    CImageRef m_ScreenshotImage;
};

// While a target with pixels is set, DrawLines of the hardware back end draws into it on the CPU (with the 16-bit
// depth buffer when one is given) instead of through the device.
void SetSoftwareLineTarget(const SurfaceInfo* target, uint16_t* depth);
// The number of triangles passed to DrawTriangles since the last Present.
uint32_t GetD3DTriangleCount();
inline bool DDFailed(uint32_t result) { return result != 0; }
