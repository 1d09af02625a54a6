// The run's one OpenGL context on the main window, the window's display modes, and the presenting of frames:
// the software back end's 5-5-5 frame and the hardware device's frame both reach the screen as a texture drawn as
// one scaled, letterboxed quad.
#pragma once

#include "platform/gl/IGlDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TGlLeakCheckPause;

struct TGlDisplayMode
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

class CGlContext
{
public:
    // The version the device's shaders need.
    static constexpr int32_t REQUIRED_MAJOR = 3;
    static constexpr int32_t REQUIRED_MINOR = 3;

    // The context, made on first call when the main window is OpenGL-capable; null (with a debug line the first
    // time) when there is none or it is below the required version. From then on the 5-5-5 presenter of the
    // window draws through it.
    static CGlContext* Acquire();
    static CGlContext* Current();
    // Destroys the context (also done just before the window goes away).
    static void Release();
    // A context of at least this version is required (tests raise it to see the refusal).
    static void SetRequiredVersion(int32_t major, int32_t minor);

    // The modes of the main window's display (or the first display), in SDL's order, and the desktop's depth.
    static void ListDisplayModes(std::vector<TGlDisplayMode>& out);
    static int32_t DesktopBitsPerPixel();
    static std::string DisplayName();

    const TGlCaps& Caps() const { return m_Caps; }
    const std::string& RendererName() const { return m_RendererName; }

    // Compiles and links a program; 0 and a debug line naming what failed.
    uint32_t CompileProgram(const char* vertexSource, const char* fragmentSource, const char* what);
    // Draws a frame texture into the window scaled and letterboxed (frame size as given) through the gamma table
    // texture (256 x 1) and swaps. flipRows: the texture's first row is the frame's top row.
    void PresentTexture(uint32_t texture, int32_t width, int32_t height, bool flipRows, uint32_t gammaTexture);
    // Draws the texture's uv rectangle (u0, v0, u1, v1) onto the clip-space rectangle (x0, y0, x1, y1) of the
    // current viewport, nearest sampling, through the gamma table when one is given. Changes the bound program,
    // texture units 0 and 1 and the blend, depth and cull switches.
    void DrawQuad(uint32_t texture, const float* clipRect, const float* uvRect, uint32_t gammaTexture);
    // The software back end's frame: uploads the rows that changed since the last one and presents.
    bool Present555(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes);
    // The next 5-5-5 present uploads the whole frame (something else was shown in between).
    void InvalidateFrame555() { m_Frame555Valid = false; }
    uint32_t IdentityGammaTexture() const { return m_IdentityGamma; }
    // Rows uploaded by the last 5-5-5 present (tests, benchmarks).
    int32_t LastUploadedRows() const { return m_LastUploadedRows; }

private:
    CGlContext() = default;
    ~CGlContext();
    bool Init();

    std::unique_ptr<TGlLeakCheckPause> m_LeakCheckPause;
    void* m_Context = nullptr;
    TGlCaps m_Caps;
    std::string m_RendererName;
    uint32_t m_PresentProgram = 0;
    int32_t m_QuadRect = -1;
    int32_t m_QuadUv = -1;
    int32_t m_QuadUseGamma = -1;
    uint32_t m_EmptyVao = 0;
    uint32_t m_IdentityGamma = 0;
    uint32_t m_Frame555 = 0;
    int32_t m_Frame555Width = 0;
    int32_t m_Frame555Height = 0;
    std::vector<uint16_t> m_LastFrame555;
    bool m_Frame555Valid = false;
    int32_t m_LastUploadedRows = 0;
};
