// The hardware back end over the GL device.
#include "render/D3DRasterizer.h"

#include "core/DebugPrintf.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/IGlDevice.h"
#include "render/DibImage.h"
#include "render/GlSurfaceAllocator.h"
#include "render/LineDraw.h"
#include "render/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Draws screen-space triangles and lines through a GL device and lets the CPU read and change the
// frame as a 16-bit image. Creation scores the enumerated modes, builds display, surface allocator
// and texture cache in that order, then sets the default states. BeginScene forgets the remembered
// texture stages, and the draw calls that follow take handles from the cache and send only what
// differs from that memory. A lock copies the frame into a shadow buffer and the unlock writes the
// changed rows back, so BeginScene and Present end an open lock first.
static_assert(sizeof(TScreenVertex) == sizeof(TGlScreenVertex));
// AsDevice reinterprets whole vertex arrays without copying, so both structs must agree in size
// and in these offsets. The second coordinate pair is named u2 on one side and u1 on the other.
static_assert(offsetof(TScreenVertex, rhw) == offsetof(TGlScreenVertex, rhw));
static_assert(offsetof(TScreenVertex, diffuse) == offsetof(TGlScreenVertex, diffuse));
static_assert(offsetof(TScreenVertex, specular) == offsetof(TGlScreenVertex, specular));
static_assert(offsetof(TScreenVertex, u) == offsetof(TGlScreenVertex, u0));
static_assert(offsetof(TScreenVertex, u2) == offsetof(TGlScreenVertex, u1));

namespace {

// Triangles submitted since the last Present, which shows the number and then sets it to zero. It
// is one counter for the process, not one per back end.
uint32_t g_TriangleCount = 0;
// While this is set and has pixels, DrawLines draws into that memory instead of the device. Both
// pointers are borrowed, so the surface and the depth array must stay alive until they are
// replaced or cleared.
const SurfaceInfo* g_LineTarget = nullptr;
uint16_t* g_LineDepth = nullptr;

// The cache's pools as the back end's initialisation sets them up (start-up configures its own right after).
constexpr uint32_t INIT_MIN_TEXTURES = 120;
constexpr uint32_t INIT_MAX_TEXTURES = 200;
const std::vector<float> INIT_RATIOS = {16, 16, 16, 20, 32, 20, 16, 16};
const std::vector<int32_t> INIT_PROCEDURAL = {2, 2, 2, 2, 2, 2, 2, 2, 2};
// The bit pattern of the float -1.5, because the stage state takes its value as an integer: sign
// bit set, exponent 127, mantissa 1.5. A negative bias picks more detailed mip levels.
constexpr uint32_t LOD_BIAS_MINUS_1_5 = 0xBFC00000;

// Stands for "stage contents unknown". Zero cannot serve, as it is the handle bound when a stage
// has no texture.
constexpr uint32_t MODE_NONE = static_cast<uint32_t>(-1);

const TGlScreenVertex* AsDevice(const TScreenVertex* v) { return reinterpret_cast<const TGlScreenVertex*>(v); }

// Lines the byte's top bit up with the mask's top bit, then cuts off what the channel cannot hold.
// For 200 and mask 0x07E0 the top bit is 10, so 200 << 3 = 0x640, which is 50 in the six-bit
// field; for mask 0x001F it is 200 >> 3 = 25.
uint32_t FromByte(uint32_t byte, uint32_t mask)
{
    // An empty mask has no top bit to align with, so a surface without this channel gets no bits
    // for it.
    if (!mask)
        return 0;
    const int top = 31 - std::countl_zero(mask);
    return (top >= 7 ? byte << (top - 7) : byte >> (7 - top)) & mask;
}

int32_t MaskBits(uint32_t mask) { return std::popcount(mask); }

// Moves both ends of a segment along it into [0, maxX] x [0, maxY]; false when nothing of it is inside.
bool ClipSegment(float& x0, float& y0, float& x1, float& y1, float maxX, float maxY)
{
    // The part inside is kept as a parameter range from t0 to t1, narrowed by the left, right,
    // upper and lower edge in turn. A negative p means the segment enters across that edge, a
    // positive one that it leaves. From (-10,5) to (10,5) the left edge gives t = -10 / -20 = 0.5,
    // so the start moves to x = 0.
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = x1 - x0, dy = y1 - y0;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x0, maxX - x0, y0, maxY - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge there is no crossing to compute, and dividing would fail. The
        // segment is either outside along its whole length or not limited by this edge; a single
        // point passes through here for all four edges.
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    // The new start waits in ax and ay because the end is still computed from the unclipped x0 and
    // y0.
    const float ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

} // namespace

void SetSoftwareLineTarget(const SurfaceInfo* target, uint16_t* depth)
{
    g_LineTarget = target;
    g_LineDepth = depth;
}

uint32_t GetD3DTriangleCount() { return g_TriangleCount; }

CD3DRasterizer::CD3DRasterizer() { m_Kind = 0; }

CD3DRasterizer::~CD3DRasterizer()
{
    // Records hang at textures that outlive the back end; device textures die with the device.
    m_Cache.ReleaseAll();
    // Teardown runs against the order of construction: the cache lets go of its raw allocator
    // pointer, then the allocator goes, then the device that the allocator was built on.
    m_Cache.Init(nullptr, false, 0, 0, {}, {}, false);
    m_Allocator.reset();
    m_Display.DestroyObjects();
    if (PlatformIsFullScreen())
        PlatformSetFullScreen(false);
}

// Scores each combination of driver, device and mode and keeps the best. With renderer 0 the
// primary driver's 500 points outweigh all the other points together, which come to 39 at most, so
// the rest only decides between its own devices and modes. When nothing scores above zero, out is
// left untouched.
bool CD3DRasterizer::SelectFromList(const TD3DDriverList& list, const TDisplayDescription& display, TD3DSelection& out)
{
    int32_t best = 0;
    bool found = false;
    const int32_t depth = display.depth;
    for (size_t d = 0; d < list.drivers.size(); ++d) {
        const TD3DDriverRecord& driver = list.drivers[d];
        for (size_t e = 0; e < driver.devices.size(); ++e) {
            const TD3DDeviceRecord& device = driver.devices[e];
            for (size_t m = 0; m < device.modes.size(); ++m) {
                const TD3DModeRecord& mode = device.modes[m];
                // Counts the colour bits actually used, not the storage size: 5-5-5 gives 15,
                // 5-6-5 gives 16, and 8-8-8 gives 24 even in a 32-bit pixel. That is why 15 is
                // later matched with a depth of 16, and 24 with 32.
                const int32_t bits = MaskBits(mode.redMask | mode.greenMask | mode.blueMask);
                if (bits == 8)
                    continue;
                int32_t score = 0;
                // Without a driver dialog the primary display driver counts as chosen.
                if (driver.primary)
                    score += display.renderer == 0 ? 500 : 2;
                if (device.deviceCaps & D3D_DEVICE_HARDWARE_RASTERIZATION)
                    score += 1;
                // A 16-bit depth buffer earns a point at any display depth and two more at 16; the
                // 24-bit and 32-bit ones count only when they equal the display depth.
                if (device.depthBits == 16)
                    score += 1 + (depth == 16 ? 2 : 0);
                if (device.depthBits == 24 && depth == 24)
                    score += 2;
                if (device.depthBits == 32 && depth == 32)
                    score += 2;
                if (device.textureCaps & D3D_TEXTURE_ALPHA)
                    score += 1;
                if (device.textureCaps & D3D_TEXTURE_PERSPECTIVE)
                    score += 10;
                if (device.rasterCaps & D3D_RASTER_W_BUFFER)
                    score += 5;
                if ((device.hardware && display.renderer == 0) || (!device.hardware && display.renderer == 1))
                    score += 10;
                if (driver.emulationCaps & D3D_EMULATION_3D)
                    score += 1;
                if (mode.height == display.height)
                    score += 4;
                if (mode.width == display.width)
                    score += 2;
                if (bits == depth)
                    score += 2;
                if ((bits == 15 && depth == 16) || (bits == 24 && depth == 32) || (bits == 32 && depth == 24))
                    score += 2;
                // The strict comparison keeps the first of several equal candidates, so the
                // enumeration order decides ties.
                if (score > best) {
                    best = score;
                    found = true;
                    out.driver = static_cast<int32_t>(d);
                    out.device = static_cast<int32_t>(e);
                    out.mode = static_cast<int32_t>(m);
                    out.modeRecord = mode;
                    out.windowed = device.windowed;
                    out.hardware = device.hardware;
                    DebugPrintf("%s Driver, %s Device, %s Mode selected.\n", driver.description.c_str(),
                                device.name.c_str(), mode.text.c_str());
                }
            }
        }
    }
    DebugPrintf("Done looking for drivers.\n");
    return found;
}

bool CD3DRasterizer::SelectD3DDevice(const TDisplayDescription& display, TD3DSelection& out)
{
    TD3DDriverList list;
    const uint32_t result = EnumerateD3DDrivers(list);
    // An enumeration error is fatal only when it produced no driver at all; a partial list is
    // still used.
    if (result != 0 && list.drivers.empty())
        return false;
    const bool found = SelectFromList(list, display, out);
    // The selection holds its own copy of the mode record and plain indices, so it stays usable
    // once the list is released.
    FreeDrivers(list);
    return found;
}

bool CD3DRasterizer::Create(void* window, const TDisplayDescription& display, bool alpha4444)
{
    TD3DSelection selection;
    if (!SelectD3DDevice(display, selection)) {
        // Without any OpenGL there is nothing to tell the player: start-up falls back to the software back end.
        DebugPrintf("CD3DRasterizer: no OpenGL device\n");
        return false;
    }
    return Initialize(window, selection, display.fullScreen, alpha4444);
}

bool CD3DRasterizer::Initialize(void* window, const TD3DSelection& selection, bool fullScreen, bool alpha4444)
{
    // May run on a back end that is already set up, so everything built earlier is released first.
    // With no fog parameters, ApplyTextureState does not switch fog on by itself.
    m_Fog = nullptr;
    m_Cache.ReleaseAll();
    m_Cache.Init(nullptr, false, 0, 0, {}, {}, false);
    m_Allocator.reset();
    m_Display.DestroyObjects();
    const uint32_t flags = (fullScreen ? DISPLAY_FULL_SCREEN : 0) | DISPLAY_BACK_BUFFER | DISPLAY_DEPTH_BUFFER;
    const uint32_t result = m_Display.Create(window, &selection.modeRecord, flags);
    if (result != 0) {
        DebugPrintf("CD3DRasterizer: %s", DDErrorText(result));
        PlatformMessageBox("Ooops... Try again", "Display Mode Error - Check Screen Settings");
        return false;
    }
    // The back buffer description takes its size from the display and the allocator needs the
    // display's device, so both have to follow a successful Create.
    FillBackInfo();
    m_Allocator = std::make_unique<CGlSurfaceAllocator>(m_Display.GetDevice(), CGlContext::DesktopBitsPerPixel());
    m_Cache.Init(m_Allocator.get(), selection.hardware, INIT_MIN_TEXTURES, INIT_MAX_TEXTURES, INIT_RATIOS,
                 INIT_PROCEDURAL, alpha4444);
    InitializeStates();
    return true;
}

// Takes ownership of a ready-made device instead of choosing a mode. The colour depth is fixed at
// 24 and the hardware flag comes from the device's capabilities. On failure the cache and the
// allocator are already torn down, and no message box is shown.
bool CD3DRasterizer::InitializeWithDevice(std::unique_ptr<IGlDevice> device, bool fullScreen, bool alpha4444)
{
    m_Fog = nullptr;
    m_Cache.ReleaseAll();
    m_Cache.Init(nullptr, false, 0, 0, {}, {}, false);
    m_Allocator.reset();
    if (m_Display.Adopt(std::move(device), fullScreen) != 0)
        return false;
    FillBackInfo();
    m_Allocator = std::make_unique<CGlSurfaceAllocator>(m_Display.GetDevice(), 24);
    m_Cache.Init(m_Allocator.get(), m_Display.GetDevice()->Caps().hardware, INIT_MIN_TEXTURES, INIT_MAX_TEXTURES,
                 INIT_RATIOS, INIT_PROCEDURAL, alpha4444);
    InitializeStates();
    return true;
}

// Describes the frame as a tightly packed 5-6-5 image, whatever the device stores, because that is
// the layout of m_Shadow. The pixel pointer is set only during a lock, and it has to be taken
// again after m_Shadow is resized, as its storage may move.
void CD3DRasterizer::FillBackInfo()
{
    m_BackInfo.Clear();
    m_BackInfo.width = static_cast<uint32_t>(m_Display.GetRenderWidth());
    m_BackInfo.height = static_cast<uint32_t>(m_Display.GetRenderHeight());
    m_BackInfo.pitch = m_Display.GetRenderWidth() * 2;
    m_BackInfo.colorBits = 16;
    m_BackInfo.bytesPerPixel = 2;
    m_BackInfo.redMask = 0xF800;
    m_BackInfo.greenMask = 0x07E0;
    m_BackInfo.blueMask = 0x001F;
    m_BackInfo.pixels = m_Locked ? m_Shadow.data() : nullptr;
}

void CD3DRasterizer::InitializeStates()
{
    IGlDevice* d = m_Display.GetDevice();
    SetDrawingEnabled(true);
    EnablePerspectiveCorrection(true);
    EnableFog(true);
    EnableBilinearMagnification(true);
    EnableCulling(true);
    EnableZTest(true, false);
    EnableZWrite(true);
    // Dithering on; minification mip-linear (linear within the nearest level); Gouraud shading, no specular,
    // range fog, blending and colour keys are what the shader always does.
    d->SetRenderState(EGlRenderState::Dither, 1);
    d->SetStageState(0, EGlStageState::MinFilter, 1);
    d->SetStageState(0, EGlStageState::MipFilter, 1);
    d->SetRenderState(EGlRenderState::SourceBlend, GL_BLEND_SOURCE_ALPHA);
    d->SetRenderState(EGlRenderState::DestBlend, GL_BLEND_INVERSE_SOURCE_ALPHA);
    d->SetStageState(0, EGlStageState::AlphaOp, GL_STAGE_MODULATE);
    d->SetStageState(0, EGlStageState::MinFilter, 1);
    d->SetStageState(0, EGlStageState::MagFilter, 1);
    const CSettings* settings = GetSettings();
    // Missing settings count as full detail, so they also lead to mip filter 2, which replaces the
    // 1 set above.
    const float textureDetail = settings ? settings->m_Display.textureDetail : 1.0f;
    if (textureDetail > 0.9f)
        d->SetStageState(0, EGlStageState::MipFilter, 2);
    d->SetStageState(1, EGlStageState::MinFilter, 1);
    d->SetStageState(1, EGlStageState::MagFilter, 1);
    d->SetStageState(1, EGlStageState::MipFilter, 0);
    d->SetStageState(0, EGlStageState::LodBias, LOD_BIAS_MINUS_1_5);
}

bool CD3DRasterizer::BeginScene(CCamera* view)
{
    // 2-D drawing of the frame so far reaches the frame before the new scene draws over it; the next lock reads
    // the frame again.
    if (m_Locked)
        UnlockBackBuffer();
    ++m_SceneCounter;
    // No draw mode, flag set or handle equals these values, so the first draw of the scene sends
    // its complete state, whatever was changed on the device in between.
    m_DrawMode = -1;
    m_CurrentFlags = -1;
    m_Stage0 = MODE_NONE;
    m_Stage1 = MODE_NONE;
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return false;
    // Pre-transformed vertices need no projection on the device.
    m_Cache.BeginFrame(m_SceneCounter);
    m_Display.RestoreLostSurfaces();
    return d->BeginScene();
}

void CD3DRasterizer::EndScene()
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->EndScene();
}

// The callers have checked the device already. Clamp wins over mirror when both bits are set, and
// each axis is decided separately.
void CD3DRasterizer::ApplyTextureState(uint32_t flags)
{
    IGlDevice* d = m_Display.GetDevice();
    d->SetStageState(0, EGlStageState::AddressU,
                     (flags & TEXTURE_CLAMP_U)    ? GL_ADDRESS_CLAMP
                     : (flags & TEXTURE_MIRROR_U) ? GL_ADDRESS_MIRROR
                                                  : GL_ADDRESS_WRAP);
    d->SetStageState(0, EGlStageState::AddressV,
                     (flags & TEXTURE_CLAMP_V)    ? GL_ADDRESS_CLAMP
                     : (flags & TEXTURE_MIRROR_V) ? GL_ADDRESS_MIRROR
                                                  : GL_ADDRESS_WRAP);
    // Normal textures blend by alpha and turn fog on only if the parameters enable it. Additive
    // ones add colour times alpha to the frame, and darkening ones multiply the frame by one minus
    // their colour, so black leaves it unchanged. Fog is off for both, as its colour would show
    // where the texture should have no effect. With both bits set, blending and fog stay as they
    // were.
    switch (flags & (TEXTURE_ADDITIVE | TEXTURE_DARKEN)) {
    case 0:
        // The fog parameters' first byte is their enabled flag.
        if (m_Fog && *reinterpret_cast<const unsigned char*>(m_Fog) != 0)
            d->SetRenderState(EGlRenderState::FogEnable, 1);
        d->SetRenderState(EGlRenderState::SourceBlend, GL_BLEND_SOURCE_ALPHA);
        d->SetRenderState(EGlRenderState::DestBlend, GL_BLEND_INVERSE_SOURCE_ALPHA);
        break;
    case TEXTURE_ADDITIVE:
        d->SetRenderState(EGlRenderState::FogEnable, 0);
        d->SetRenderState(EGlRenderState::SourceBlend, GL_BLEND_SOURCE_ALPHA);
        d->SetRenderState(EGlRenderState::DestBlend, GL_BLEND_ONE);
        break;
    case TEXTURE_DARKEN:
        d->SetRenderState(EGlRenderState::FogEnable, 0);
        d->SetRenderState(EGlRenderState::SourceBlend, GL_BLEND_ZERO);
        d->SetRenderState(EGlRenderState::DestBlend, GL_BLEND_INVERSE_SOURCE_COLOR);
        break;
    default: break;
    }
}

void CD3DRasterizer::SelectTexture(CTexture* texture, uint32_t handle, int32_t mode)
{
    // With the same handle in the same mode nothing is sent, and the texture's flags are not
    // looked at either. The draw mode compared here is that of the previous draw, so callers store
    // the new one only after this call.
    if (handle == m_Stage0 && mode == m_DrawMode)
        return;
    IGlDevice* d = m_Display.GetDevice();
    d->SetTexture(0, handle);
    m_Stage0 = handle;
    // Only bits 16 to 21 take part, so a change in other flags costs no state changes. Drawing
    // without a texture counts as flags 0: wrapped and alpha blended.
    const int64_t flags = texture ? (texture->GetFlags() & 0x3F0000) : 0;
    if (flags != m_CurrentFlags) {
        m_CurrentFlags = flags;
        ApplyTextureState(static_cast<uint32_t>(flags));
    }
}

void CD3DRasterizer::DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                   int32_t triangleCount, CTexture* texture, CTexture* texture2, float opacity)
{
    IGlDevice* d = m_Display.GetDevice();
    if (triangleCount <= 0 || !d)
        return;
    // Counting and the cache request for the first texture come before the drawing switch is
    // tested, so both still happen while drawing is disabled.
    g_TriangleCount += static_cast<uint32_t>(triangleCount);
    const uint32_t handle = m_Cache.GetHandle(texture);
    if (!m_DrawingEnabled)
        return;
    if (texture2) {
        const uint32_t handle2 = m_Cache.GetHandle(texture2);
        // Mode 2 multiplies two textures, the second one read through its own coordinate set. The
        // stage setup is sent only on entering the mode; consecutive two-texture draws reuse it.
        const bool modeChanged = m_DrawMode != 2;
        if (modeChanged) {
            d->SetStageState(0, EGlStageState::TexCoordSet, 0);
            d->SetStageState(0, EGlStageState::ColorOp, GL_STAGE_MODULATE);
            d->SetStageState(1, EGlStageState::TexCoordSet, 1);
            d->SetStageState(1, EGlStageState::ColorOp, GL_STAGE_MODULATE);
        }
        SelectTexture(texture, handle, 2);
        // On a mode change even an equal handle is bound again, because DrawLines sets the mode to
        // 1 without touching m_Stage1.
        if (handle2 != m_Stage1 || modeChanged) {
            d->SetTexture(1, handle2);
            m_Stage1 = handle2;
        }
        if (!d->DrawIndexed(EGlPrimitive::Triangles, AsDevice(vertices), vertexCount, indices, triangleCount * 3))
            DebugPrintf("GraphicsContext: Couldn't Draw Triangle!!!\n");
        m_DrawMode = 2;
        return;
    }
    // Coming from two textures, or from the unknown state after BeginScene, the second stage must
    // be switched off, or it would go on multiplying into single-texture draws.
    if (m_DrawMode != 1) {
        d->SetStageState(1, EGlStageState::ColorOp, GL_STAGE_DISABLE);
        d->SetTexture(1, 0);
        m_Stage1 = 0;
    }
    SelectTexture(texture, handle, 1);
    if (!d->DrawIndexed(EGlPrimitive::Triangles, AsDevice(vertices), vertexCount, indices, triangleCount * 3))
        DebugPrintf("GraphicsContext: Couldn't Draw Triangle!!!\n");
    m_DrawMode = 1;
}

void CD3DRasterizer::DrawLinesInto(const SurfaceInfo& target, uint16_t* depth, const TScreenVertex& a,
                                   const TScreenVertex& b)
{
    // The vertex colour is 0xAARRGGBB and is repacked once into the target's own channel layout.
    // When depth is given, it must hold width times height entries with no row padding, whatever
    // the pitch of the target.
    const uint32_t c = a.diffuse;
    const uint32_t color = FromByte(c >> 24, target.alphaMask) | FromByte((c >> 16) & 255, target.redMask) |
                           FromByte((c >> 8) & 255, target.greenMask) | FromByte(c & 255, target.blueMask);
    const auto w = static_cast<int32_t>(target.width), h = static_cast<int32_t>(target.height);
    // Converting a float outside the int range is undefined, so values are held to plus or minus
    // 100000000, which also keeps coordinate differences within 32 bits. NaN fails the first
    // comparison and becomes the lower limit.
    auto truncate = [](float f) {
        return !(f > -1.0e8f) ? -100000000 : !(f < 1.0e8f) ? 100000000 : static_cast<int32_t>(f);
    };
    int32_t x0 = truncate(a.x), y0 = truncate(a.y), x1 = truncate(b.x), y1 = truncate(b.y);
    int32_t z0 = truncate(a.z * 65535.0f), z1 = truncate(b.z * 65535.0f);
    if ((x0 < 0 && x1 < 0) || (x0 >= w && x1 >= w) || (y0 < 0 && y1 < 0) || (y0 >= h && y1 >= h))
        return;
    // Only lines that stick out are clipped; the others keep their exact integer ends and depths.
    if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h || x1 < 0 || x1 >= w || y1 < 0 || y1 >= h) {
        float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
        const float fz0 = float(z0), fz1 = float(z1), length = std::hypot(fx1 - fx0, fy1 - fy0);
        const float sx = fx0, sy = fy0;
        if (!ClipSegment(fx0, fy0, fx1, fy1, float(w - 1), float(h - 1)))
            return;
        // Depth follows the part of the line that is kept.
        auto depthAt = [&](float x, float y) {
            // The fraction is measured as distance from the original start. For a line from x =
            // -100 to 100 with depth 0 to 20000, clipping at x = 0 gives t = 100 / 200 and a depth
            // of 10000.
            const float t = length > 0.0f ? std::hypot(x - sx, y - sy) / length : 0.0f;
            return static_cast<int32_t>(fz0 + (fz1 - fz0) * t);
        };
        z0 = depthAt(fx0, fy0);
        z1 = depthAt(fx1, fy1);
        x0 = int32_t(fx0);
        y0 = int32_t(fy0);
        x1 = int32_t(fx1);
        y1 = int32_t(fy1);
        // Floats near 100000000 are 8 apart, so clipping a very long line can leave an end outside
        // the surface; such a line is dropped.
        if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h || x1 < 0 || x1 >= w || y1 < 0 || y1 >= h)
            return;
    }
    // A line without length draws nothing. Returning here also keeps the step count above zero for
    // the divisions below.
    if (x0 == x1 && y0 == y1)
        return;
    auto* bytes = static_cast<uint8_t*>(target.pixels);
    // Plain 16-bit lines go to the shared line routine; the walk below handles depth testing and
    // 32-bit surfaces.
    if (!depth && target.bytesPerPixel == 2) {
        DrawLine16(reinterpret_cast<uint16_t*>(bytes), w, h, target.pitch, x0, y0, x1, y1,
                   static_cast<uint16_t>(color));
        return;
    }
    if (target.bytesPerPixel != 2 && target.bytesPerPixel != 4)
        return;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    // The longer axis advances one whole pixel per step, so the line has no gaps. The loop stops
    // before the end point, which is left to the next segment of a connected line.
    const int32_t steps = std::max(std::abs(dx), std::abs(dy));
    const bool alongX = std::abs(dx) >= std::abs(dy);
    // The other axis and the depth in 16.16, the minor axis starting half a pixel in.
    const int32_t minorStep = static_cast<int32_t>((static_cast<int64_t>(alongX ? dy : dx) << 16) / steps);
    const int32_t depthStep = static_cast<int32_t>((static_cast<int64_t>(z1 - z0) << 16) / steps);
    int32_t minor = ((alongX ? y0 : x0) << 16) + 0x7FFF;
    // Kept in 64 bits because the largest depth, 65535, shifted by 16 does not fit a signed 32-bit
    // integer.
    int64_t z = static_cast<int64_t>(z0) << 16;
    const int32_t majorStep = (alongX ? dx : dy) > 0 ? 1 : -1;
    int32_t major = alongX ? x0 : y0;
    for (int32_t i = 0; i < steps; ++i, major += majorStep, minor += minorStep, z += depthStep) {
        const int32_t x = alongX ? major : minor >> 16;
        const int32_t y = alongX ? minor >> 16 : major;
        if (x < 0 || x >= w || y < 0 || y >= h)
            continue;
        if (depth) {
            const auto value = static_cast<uint16_t>(std::clamp<int64_t>(z >> 16, 0, 65535));
            uint16_t& stored = depth[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            // Smaller is nearer, and an equal depth keeps the pixel already there. A rejected
            // pixel changes neither colour nor depth.
            if (!(value < stored))
                continue;
            stored = value;
        }
        uint8_t* p =
            bytes + static_cast<ptrdiff_t>(y) * target.pitch + static_cast<ptrdiff_t>(x) * target.bytesPerPixel;
        if (target.bytesPerPixel == 2) {
            const auto v = static_cast<uint16_t>(color);
            memcpy(p, &v, 2);
        } else {
            memcpy(p, &color, 4);
        }
    }
}

void CD3DRasterizer::DrawLines(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t lineCount)
{
    // The software target takes precedence over the device and uses the first two vertices as the
    // ends of the line.
    if (g_LineTarget && g_LineTarget->pixels) {
        if (vertices && vertexCount >= 2)
            DrawLinesInto(*g_LineTarget, g_LineDepth, vertices[0], vertices[1]);
        return;
    }
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return;
    // Lines take their colour from the vertices alone, so the second stage is off and no texture
    // is bound. The remembered state is changed to match, and flags of -1 make the next texture
    // selection apply its addressing and blending again. This happens even if nothing is drawn
    // afterwards.
    d->SetStageState(1, EGlStageState::ColorOp, GL_STAGE_DISABLE);
    d->SetTexture(0, 0);
    m_Stage0 = 0;
    m_CurrentFlags = -1;
    ApplyTextureState(0);
    m_DrawMode = 1;
    if (!m_DrawingEnabled || !vertices || !indices || lineCount <= 0)
        return;
    const float maxX = float(m_Display.GetRenderWidth() - 1), maxY = float(m_Display.GetRenderHeight() - 1);
    for (int32_t i = 0; i + 1 < vertexCount; ++i) {
        TScreenVertex& a = vertices[i];
        TScreenVertex& b = vertices[i + 1];
        float x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        // The clipped ends are written into the caller's array. A segment lying wholly outside is
        // left as it is.
        if (ClipSegment(x0, y0, x1, y1, maxX, maxY)) {
            a.x = x0;
            a.y = y0;
            b.x = x1;
            b.y = y1;
        }
    }
    if (!d->DrawIndexed(EGlPrimitive::Lines, AsDevice(vertices), vertexCount, indices, lineCount * 2))
        DebugPrintf("GraphicsContext: Couldn't Draw Line!!!\n");
}

void CD3DRasterizer::Clear(bool depth, bool target, uint32_t color)
{
    // The device takes the colour flag first and the depth flag second, the reverse of this
    // method.
    if (IGlDevice* d = m_Display.GetDevice())
        d->Clear(target, depth, color);
}

void CD3DRasterizer::Present()
{
    // CPU drawing still held in the shadow buffer has to reach the frame before it is shown.
    if (m_Locked)
        UnlockBackBuffer();
    const uint32_t now = PlatformTimeMs();
    if (m_ShowFrameRate) {
        // Unsigned subtraction stays right when the millisecond clock wraps, and the minimum of 1
        // keeps two presents within one millisecond from counting as no time.
        const uint32_t ms = std::max<uint32_t>(now - m_LastPresentMs, 1);
        m_FrameTimes[m_FrameIndex] = ms * 0.001;
        // The last eight frame times form a ring whose mean smooths the display: eight frames of
        // 20 ms average 0.02 s and show 50.00 FPS.
        m_FrameIndex = (m_FrameIndex + 1) % 8;
        double sum = 0.0;
        for (double t : m_FrameTimes)
            sum += t;
        const double average = std::max(sum / 8.0, 0.001);
        char text[96];
        snprintf(text, sizeof(text), "%i Polys, %.2f FPS", static_cast<int>(g_TriangleCount), 1.0 / average);
        m_FrameRateText = text;
    } else {
        m_FrameRateText.clear();
    }
    // Updated even while the rate is hidden, so switching it on does not measure the whole hidden
    // period as one frame.
    m_LastPresentMs = now;
    g_TriangleCount = 0;
    m_Display.Present();
}

void CD3DRasterizer::SetGamma(float scale)
{
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return;
    // A straight line through zero, cut off at 255 and the same for all three channels. With a
    // scale of 1.5, level 100 becomes 150 and level 200 becomes 255; negative or NaN products
    // become 0.
    uint8_t ramp[256];
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) * scale;
        ramp[i] = static_cast<uint8_t>(!(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<int>(v));
    }
    d->SetGammaRamp(ramp, ramp, ramp);
}

void CD3DRasterizer::EnableFog(bool on)
{
    // This holds only until a texture selection changes it: additive and darkening textures turn
    // fog off, and normal ones turn it on again only through m_Fog.
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::FogEnable, on ? 1 : 0);
}

void CD3DRasterizer::SetFogColor(uint32_t color)
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::FogColor, color);
}

void CD3DRasterizer::EnablePerspectiveCorrection(bool on)
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::Perspective, on ? 1 : 0);
}

void CD3DRasterizer::EnableBilinearMagnification(bool on)
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetStageState(0, EGlStageState::MagFilter, on ? 1 : 0);
}

void CD3DRasterizer::EnableCulling(bool on)
{
    m_Culling = on ? 1 : 0;
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::CullCcw, on ? 1 : 0);
}

void CD3DRasterizer::EnableZWrite(bool on)
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::DepthWrite, on ? 1 : 0);
}

void CD3DRasterizer::EnableZTest(bool on, bool preferWBuffer)
{
    // The device has no w-buffer: depth testing is the z-buffer either way.
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::DepthTest, on ? 1 : 0);
}

void CD3DRasterizer::EnableBilinearFiltering(bool on)
{
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return;
    // Replaces the mip filter chosen from the texture detail at start-up: on gives 1, not 2. The
    // second stage keeps its mip setting.
    d->SetStageState(0, EGlStageState::MipFilter, on ? 1 : 0);
    for (int stage = 0; stage < 2; ++stage) {
        d->SetStageState(stage, EGlStageState::MinFilter, on ? 1 : 0);
        d->SetStageState(stage, EGlStageState::MagFilter, on ? 1 : 0);
    }
}

void CD3DRasterizer::SetWireframe(bool on)
{
    if (IGlDevice* d = m_Display.GetDevice())
        d->SetRenderState(EGlRenderState::Wireframe, on ? 1 : 0);
}

void CD3DRasterizer::SetAlphaTest(bool on, uint8_t reference)
{
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return;
    d->SetRenderState(EGlRenderState::AlphaTest, on ? 1 : 0);
    if (on)
        d->SetRenderState(EGlRenderState::AlphaReference, reference);
}

void CD3DRasterizer::SetTextureWrap(bool wrap)
{
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return;
    // Changes the first stage only and leaves m_CurrentFlags alone, so it lasts until a texture
    // with different flags is selected.
    d->SetStageState(0, EGlStageState::AddressU, wrap ? GL_ADDRESS_WRAP : GL_ADDRESS_CLAMP);
    d->SetStageState(0, EGlStageState::AddressV, wrap ? GL_ADDRESS_WRAP : GL_ADDRESS_CLAMP);
}

SurfaceInfo* CD3DRasterizer::LockBackBuffer()
{
    IGlDevice* d = m_Display.GetDevice();
    if (!d)
        return nullptr;
    // Locks are not counted: a nested call gets the same description, and a single unlock ends
    // them all.
    if (m_Locked)
        return &m_BackInfo;
    const int32_t w = m_Display.GetRenderWidth(), h = m_Display.GetRenderHeight();
    m_Shadow.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!d->ReadColor565(m_Shadow.data(), w * 2, 0, h)) {
        DebugPrintf("CD3DRasterizer: the back buffer cannot be read\n");
        return nullptr;
    }
    // The untouched copy is what the unlock compares against to find the rows the CPU changed.
    m_LockCopy = m_Shadow;
    m_Locked = true;
    // Has to follow setting m_Locked, since the pixel pointer is filled in only while that is
    // true.
    FillBackInfo();
    return &m_BackInfo;
}

void CD3DRasterizer::UnlockBackBuffer()
{
    IGlDevice* d = m_Display.GetDevice();
    if (!m_Locked || !d)
        return;
    m_Locked = false;
    m_BackInfo.pixels = nullptr;
    const auto w = static_cast<size_t>(m_Display.GetRenderWidth());
    const int32_t h = m_Display.GetRenderHeight();
    int32_t written = 0;
    int32_t runStart = -1;
    // Neighbouring changed rows are joined into one upload, and the extra pass at y == h closes a
    // run that reaches the bottom. With six rows and rows 3 to 5 changed, it sends start 3 and
    // count 3. Unchanged rows are not sent, so whatever the device drew there during the lock
    // survives.
    for (int32_t y = 0; y <= h; ++y) {
        const bool changed = y < h && memcmp(m_Shadow.data() + static_cast<size_t>(y) * w,
                                             m_LockCopy.data() + static_cast<size_t>(y) * w, w * 2) != 0;
        if (changed && runStart < 0)
            runStart = y;
        if (!changed && runStart >= 0) {
            d->WriteColor565(m_Shadow.data(), static_cast<int32_t>(w * 2), runStart, y - runStart);
            written += y - runStart;
            runStart = -1;
        }
    }
    m_LastUnlockRows = written;
}

bool CD3DRasterizer::GetBackBufferDC(TSurfaceView* out)
{
    if (!out)
        return false;
    const bool wasLocked = m_Locked;
    SurfaceInfo* info = LockBackBuffer();
    if (!info)
        return false;
    // Remembers whether this call opened the lock, so the release does not end one that the caller
    // already held.
    m_DcLocked = !wasLocked;
    out->bits = static_cast<uint8_t*>(info->pixels);
    out->width = static_cast<int32_t>(info->width);
    out->height = static_cast<int32_t>(info->height);
    out->pitch = info->pitch;
    out->bitsPerPixel = 16;
    out->owner.Reset();
    return true;
}

void CD3DRasterizer::ReleaseBackBufferDC(TSurfaceView* view)
{
    if (view)
        *view = TSurfaceView{};
    if (m_DcLocked)
        UnlockBackBuffer();
    m_DcLocked = false;
}

bool CD3DRasterizer::GetFrontBufferDC(TSurfaceView* out)
{
    IGlDevice* d = m_Display.GetDevice();
    if (!out || !d)
        return false;
    // The frame on screen is the device's frame: read it, let the caller draw, show it again on release.
    const int32_t w = m_Display.GetRenderWidth(), h = m_Display.GetRenderHeight();
    // A buffer separate from the back buffer's shadow, so this access neither needs nor disturbs a
    // lock.
    m_Front.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!d->ReadColor565(m_Front.data(), w * 2, 0, h)) {
        DebugPrintf("Error GetFrontBufferDC\n");
        return false;
    }
    out->bits = reinterpret_cast<uint8_t*>(m_Front.data());
    out->width = w;
    out->height = h;
    out->pitch = w * 2;
    out->bitsPerPixel = 16;
    out->owner.Reset();
    return true;
}

void CD3DRasterizer::ReleaseFrontBufferDC(TSurfaceView* view)
{
    if (view)
        *view = TSurfaceView{};
    IGlDevice* d = m_Display.GetDevice();
    // An empty buffer means there is no frame that was read and could be written back.
    if (!d || m_Front.empty()) {
        DebugPrintf("Error ReleaseFrontBufferDC\n");
        return;
    }
    // The whole frame is written without comparing rows, then presented so that the drawing
    // becomes visible.
    d->WriteColor565(m_Front.data(), m_Display.GetRenderWidth() * 2, 0, m_Display.GetRenderHeight());
    m_Display.Present();
}

void CD3DRasterizer::SaveScreenshot(const char* fileName)
{
    const bool wasLocked = m_Locked;
    const SurfaceInfo* info = LockBackBuffer();
    if (!info || !info->pixels)
        return;
    const auto w = static_cast<int32_t>(info->width), h = static_cast<int32_t>(info->height);
    // The image is kept between screenshots and made again only when the frame size changes.
    if (!m_ScreenshotImage || m_ScreenshotImage->GetWidth() != w || m_ScreenshotImage->GetHeight() != h)
        m_ScreenshotImage = CreateBlankImage(w, h, 15);
    if (m_ScreenshotImage && m_ScreenshotImage->GetInfo().pixelRows) {
        const TImageInfo image = m_ScreenshotImage->GetInfo();
        for (int32_t y = 0; y < h; ++y) {
            const auto* src = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) +
                                                                static_cast<ptrdiff_t>(y) * info->pitch);
            // Shifting right by one moves red and the upper five green bits into place while blue
            // stays where it was. 0xF81F becomes 0x7C00 | 0x1F = 0x7C1F.
            auto* dst = reinterpret_cast<uint16_t*>(image.pixelRows + static_cast<ptrdiff_t>(y) * image.pitch);
            // 5-6-5 to 5-5-5: the lowest green bit goes.
            for (int32_t x = 0; x < w; ++x)
                dst[x] = static_cast<uint16_t>(((src[x] >> 1) & 0x7FE0) | (src[x] & 0x1F));
        }
        // The flip for saving is done on a clone, so m_ScreenshotImage keeps the row order of the
        // back buffer.
        CImageRef copy = m_ScreenshotImage->Clone();
        if (copy) {
            copy->FlipVertical();
            if (!copy->SaveFile(fileName))
                DebugPrintf("CD3DRasterizer: cannot write the screenshot '%s'\n", fileName ? fileName : "");
        }
    }
    if (!wasLocked)
        UnlockBackBuffer();
}

bool CD3DRasterizer::SetRenderTarget(CTexture* texture)
{
    if (!texture) {
        if (m_Display.SetRenderTarget(0) != 0)
            return false;
        // The description takes its size from the display, so it is filled again after the target
        // is switched.
        FillBackInfo();
        return true;
    }
    TTextureSlot* slot = m_Cache.GetSlot(CFixedTextureCache::RecordOf(texture));
    if (slot && slot->m_Surface) {
        if (m_Display.SetRenderTarget(slot->m_Surface->m_Device) != 0)
            return false;
    }
    FillBackInfo();
    return true;
}

bool CD3DRasterizer::MakeTextureResident(CTexture* texture)
{
    if (!texture) {
        DebugPrintf("Missing Texture?\n");
        return false;
    }
    // An existing record is enough to succeed at once. For the others, the result at the end also
    // depends only on whether a record now exists.
    if (CFixedTextureCache::RecordOf(texture))
        return true;
    // A texture whose pixels can still be read from its file is not a procedural one.
    if (texture->HasPixels() || texture->GetFileRef().valid) {
        m_Cache.EnsureRecord(texture);
    } else if (CCachedTexture* record = m_Cache.CreateProceduralRecord(texture)) {
        m_Cache.MakeResident(record);
    }
    return CFixedTextureCache::RecordOf(texture) != nullptr;
}

bool CD3DRasterizer::LockTexture(CTexture* texture, SurfaceInfo** out)
{
    CCachedTexture* record = CFixedTextureCache::RecordOf(texture);
    if (!out || !record || record->m_Surfaces.empty() || !record->m_Surfaces[0])
        return false;
    // The caller gets the first surface's pixels in memory and edits them there; UnlockTexture
    // then sends them to the device. One description serves all textures, so locking a second one
    // overwrites what the first caller was given.
    CTextureSurface& s = *record->m_Surfaces[0];
    m_TextureLockInfo.Clear();
    m_TextureLockInfo.pixels = s.m_Pixels.data();
    m_TextureLockInfo.width = m_TextureLockInfo.height = static_cast<uint32_t>(s.m_Side);
    m_TextureLockInfo.pitch = s.Pitch();
    m_TextureLockInfo.bytesPerPixel = s.m_Format.bits / 8;
    m_TextureLockInfo.redMask = s.m_Format.redMask;
    m_TextureLockInfo.greenMask = s.m_Format.greenMask;
    m_TextureLockInfo.blueMask = s.m_Format.blueMask;
    m_TextureLockInfo.alphaMask = s.m_Format.alphaMask;
    // Alpha counts too, so 4-4-4-4 and 5-6-5 both report 16 here.
    m_TextureLockInfo.colorBits = static_cast<uint32_t>(MaskBits(s.m_Format.redMask) + MaskBits(s.m_Format.greenMask) +
                                                        MaskBits(s.m_Format.blueMask) + MaskBits(s.m_Format.alphaMask));
    *out = &m_TextureLockInfo;
    return true;
}

// There is no comparison as with the back buffer: the upload is requested whether or not the
// pixels were changed.
void CD3DRasterizer::UnlockTexture(CTexture* texture) { m_Cache.Reupload(texture); }

void CD3DRasterizer::EvictTexture(CTexture* texture)
{
    if (CCachedTexture* record = CFixedTextureCache::RecordOf(texture))
        m_Cache.Evict(record);
}
