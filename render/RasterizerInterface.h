// The one drawing abstraction of the engine: everything that puts pixels on the screen goes through the current
// rasterizer. Two back ends implement it: software (kind 1) and hardware (kind 0).
#pragma once

#include "render/DDTexture.h"
#include "render/Image.h"
#include "render/SurfaceInfo.h"

#include <cstdint>

class CTexture;
class CFogParams;
class CCamera;
class CMeshInstance;

// A pre-transformed screen vertex: 40 bytes.
struct TScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
    uint32_t specular; // 0xAARRGGBB
    float u, v;
    float u2, v2;
};
static_assert(sizeof(TScreenVertex) == 40, "screen vertices are 40 bytes");

class CRasterizerInterface
{
public:
    virtual ~CRasterizerInterface() = default;

    virtual SurfaceInfo* GetFrameBufferInfo() = 0;
    virtual SurfaceInfo* LockBackBuffer() = 0;
    virtual void UnlockBackBuffer() {}
    virtual SurfaceInfo* LockFrontBuffer() = 0;
    virtual void UnlockFrontBuffer() {}
    virtual SurfaceInfo* LockDepthBuffer() { return nullptr; }
    virtual void UnlockDepthBuffer() {}
    // The 2-D code's view of the back buffer (text, cursor copies) and of the frame on screen (the cursor drawn
    // between frames). Each Get gives a view of the whole surface or false; each Release ends its use, and
    // releasing the front view shows what was drawn into it.
    virtual bool GetBackBufferDC(TSurfaceView* out) = 0;
    virtual void ReleaseBackBufferDC(TSurfaceView* view) = 0;
    virtual bool GetFrontBufferDC(TSurfaceView* out) = 0;
    virtual void ReleaseFrontBufferDC(TSurfaceView* view) = 0;
    virtual void SaveScreenshot(const char* fileName) {}
    virtual void SetFogParams(CFogParams* fog) {}
    virtual bool SetRenderTarget(CTexture* texture) { return false; }
    virtual bool BeginScene(CCamera* view) { return true; }
    virtual void DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                               int32_t triangleCount, CTexture* texture, CTexture* texture2, float opacity) = 0;
    virtual void DrawLines(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t lineCount) {}
    virtual bool CanDrawInstances() { return false; }
    virtual bool DrawMeshInstance(CMeshInstance* instance, int32_t pass) { return false; }
    virtual void DrawDeferredItem(int32_t a, int32_t b) {}
    virtual void SetGamma(float scale) {}
    virtual void Clear(bool depth, bool target, uint32_t color) {}
    virtual void Present() {}
    virtual void EndScene() {}
    virtual void EnableFog(bool on) {}
    virtual void SetFogColor(uint32_t color) {}
    virtual void EnablePerspectiveCorrection(bool on) {}
    virtual void EnableBilinearMagnification(bool on) {}
    virtual void EnableCulling(bool on) {}
    virtual bool IsCullingEnabled() { return true; }
    virtual void EnableZWrite(bool on) {}
    virtual void EnableZTest(bool on, bool preferWBuffer) {}
    virtual void SetDrawingEnabled(bool on) {}
    virtual void EnableBilinearFiltering(bool on) {}
    virtual void ShowFrameRate(bool on) {}
    virtual void SetWireframe(bool on) {}
    virtual void SetAlphaTest(bool on, uint8_t reference) {}
    virtual void ReleaseAllTextures() {}
    virtual void ReleaseTextureSurfaces() {}
    virtual bool IsWindowed() { return true; }
    virtual int32_t GetKind() { return m_Kind; }
    virtual bool LoadPrecomputedTextures(const char* directoryPrefix, int32_t detail) { return false; }
    virtual bool MakeTextureResident(CTexture* texture) { return false; }
    virtual void ReleaseTexture(CTexture* texture, int32_t word) {}
    virtual bool LockTexture(CTexture* texture, SurfaceInfo** out) { return false; }
    virtual void UnlockTexture(CTexture* texture) {}
    // true: texture coordinates wrap; false: they are clamped (later triangles).
    virtual void SetTextureWrap(bool wrap) {}

protected:
    int32_t m_Kind = 0;
};

// The current rasterizer; replaced by the rasterizer switches of the frame loop.
CRasterizerInterface* GetRasterizer();
void SetRasterizer(CRasterizerInterface* rasterizer);
