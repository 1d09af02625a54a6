// The software back end: queueing, drawing at EndScene, the frame buffer and presenting.
#include "render/SoftwareRasterizer.h"

#include "core/DebugPrintf.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "render/DibImage.h"
#include "render/LineDraw.h"
#include "render/SoftwarePalette.h"
#include "render/SoftwareTexture.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// A plain pointer that is only stored and handed back here: it is null until SetRasterizer is
// called, and replacing it deletes nothing.
CRasterizerInterface* g_Rasterizer = nullptr;

// Keeps the top five bits of each colour channel and drops alpha. 0xFFFF8040 gives 0x7C00 for red,
// 0x200 for green and 0x08 for blue, together 0x7E08.
uint16_t To555(uint32_t argb)
{
    return static_cast<uint16_t>(((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x3E0) | ((argb >> 3) & 0x1F));
}

int32_t TruncatePixel(float f)
{
    // The test is written as a negation so that a value that is not a number lands here too. Both
    // limits come before the cast because converting a float outside int32's range is undefined.
    if (!(f > -1.0e6f))
        return -1000000;
    if (!(f < 1.0e6f))
        return 1000000;
    return static_cast<int32_t>(f);
}

} // namespace

CRasterizerInterface* GetRasterizer() { return g_Rasterizer; }
void SetRasterizer(CRasterizerInterface* rasterizer) { g_Rasterizer = rasterizer; }

CSoftwareRasterizer::CSoftwareRasterizer()
{
    m_Kind = 1;
    // The lists are made once: nothing is allocated per triangle.
    m_Normal.resize(SOFT_MAX_NORMAL_TRIANGLES);
    m_Large.resize(SOFT_MAX_LARGE_TRIANGLES);
    m_Transparent.resize(SOFT_MAX_TRANSPARENT_TRIANGLES);
    // Order and keys have one slot per possible large triangle, since EndScene fills them by the
    // same index as m_Large.
    m_LargeOrder.resize(SOFT_MAX_LARGE_TRIANGLES);
    m_LargeKeys.resize(SOFT_MAX_LARGE_TRIANGLES);
    m_Pipeline.SetSpanBuffer(&m_Spans);
}

CSoftwareRasterizer::~CSoftwareRasterizer()
{
    if (PlatformIsFullScreen())
        PlatformSetFullScreen(false);
}

bool CSoftwareRasterizer::CreateForWindow(void* window, const TDisplayDescription& display)
{
    m_Window = window;
    // The platform shows the frame scaled to the window or the desktop, so the frame keeps the described size
    // in both cases.
    const int32_t width = display.width > 0 ? display.width : 640;
    const int32_t height = display.height > 0 ? display.height : 480;
    m_FullScreen = display.fullScreen;
    PlatformSetFullScreen(display.fullScreen);
    // The frame's size is the client area from now on (menus lay out in it before the first frame is shown).
    if (window)
        PlatformSetFrameSize(width, height);
    // With OpenGL the frame reaches the screen as a texture (only changed rows uploaded), not through the
    // window's surface.
    if (window)
        CGlContext::Acquire();
    // A frame of the same size is reused with its old pixels; only a new size makes a new image.
    if (!m_FrameImage || m_FrameImage->GetWidth() != width || m_FrameImage->GetHeight() != height)
        m_FrameImage = CreateBlankImage(width, height, 15);
    // Emptied before the check, so that a failed creation does not leave the description of an
    // earlier frame behind. The drawing methods test m_Info.pixels to learn whether there is a
    // frame.
    m_Info.Clear();
    if (!m_FrameImage || !m_FrameImage->GetInfo().pixelRows) {
        DebugPrintf("CSoftwareRasterizer: cannot make a %d x %d frame\n", width, height);
        return false;
    }
    const TImageInfo info = m_FrameImage->GetInfo();
    m_Info.pixels = info.pixelRows;
    m_Info.width = static_cast<uint32_t>(width);
    m_Info.height = static_cast<uint32_t>(height);
    m_Info.pitch = info.pitch;
    m_Info.bytesPerPixel = 2;
    m_Info.colorBits = 15;
    m_Info.redMask = 0x7C00;
    m_Info.greenMask = 0x3E0;
    m_Info.blueMask = 0x1F;
    m_Rows.resize(static_cast<size_t>(height));
    // The pitch is in bytes, so the row's address is worked out on the byte pointer and only then
    // cast to 16-bit pixels.
    for (int32_t i = 0; i < height; ++i)
        m_Rows[static_cast<size_t>(i)] =
            reinterpret_cast<uint16_t*>(info.pixelRows + static_cast<ptrdiff_t>(i) * info.pitch);
    m_ScreenArea = width * height;
    // The pipeline is given the frame's raw address, so this must be repeated whenever
    // m_FrameImage is replaced.
    m_Pipeline.SetFrame(GetFramePixels(), width, height, info.pitch);
    m_Spans.Resize(height, width);
    // The depth description is a copy of the frame's with only the pixel pointer changed. The
    // pool's address is read after Resize, which may have moved it.
    m_DepthInfo = m_Info;
    m_DepthInfo.pixels = m_Spans.GetPool();
    // The front frame is packed without gaps, so its pitch is width * 2 bytes even where the frame
    // image's pitch is larger.
    m_FrontFrame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // As the hardware back end's initialisation does; nothing else in the engine switches drawing on.
    m_DrawingEnabled = true;
    return true;
}

// Gives a view of the live frame, not a copy: what is written through it is in the next Present.
// The view also carries a reference to the image.
bool CSoftwareRasterizer::GetBackBufferDC(TSurfaceView* out)
{
    if (!out || !m_Info.pixels)
        return false;
    out->bits = static_cast<uint8_t*>(m_Info.pixels);
    out->width = static_cast<int32_t>(m_Info.width);
    out->height = static_cast<int32_t>(m_Info.height);
    out->pitch = m_Info.pitch;
    out->bitsPerPixel = 15;
    out->owner = m_FrameImage;
    return true;
}

void CSoftwareRasterizer::ReleaseBackBufferDC(TSurfaceView* view)
{
    if (view)
        *view = TSurfaceView{};
}

bool CSoftwareRasterizer::GetFrontBufferDC(TSurfaceView* out)
{
    if (!out || m_FrontFrame.empty())
        return false;
    out->bits = reinterpret_cast<uint8_t*>(m_FrontFrame.data());
    out->width = static_cast<int32_t>(m_Info.width);
    out->height = static_cast<int32_t>(m_Info.height);
    out->pitch = static_cast<int32_t>(m_Info.width) * 2;
    out->bitsPerPixel = 15;
    // The bits belong to m_FrontFrame and no image owns them, so the view is good only until
    // CreateForWindow assigns that vector again.
    out->owner.Reset();
    return true;
}

void CSoftwareRasterizer::ReleaseFrontBufferDC(TSurfaceView* view)
{
    if (view)
        *view = TSurfaceView{};
    // What was drawn onto the screen shows at once.
    if (!m_FrontFrame.empty())
        PlatformPresent555(m_FrontFrame.data(), static_cast<int>(m_Info.width), static_cast<int>(m_Info.height),
                           static_cast<int>(m_Info.width) * 2);
}

void CSoftwareRasterizer::SaveScreenshot(const char* fileName)
{
    if (!m_FrameImage)
        return;
    // The image rows are top-down; BMP rows are stored bottom-up.
    CImageRef copy = m_FrameImage->Clone();
    if (!copy)
        return;
    // The flip is done on the clone, because the frame itself must stay top-down for m_Rows and
    // the pipeline.
    copy->FlipVertical();
    if (!copy->SaveFile(fileName))
        DebugPrintf("CSoftwareRasterizer: cannot write the screenshot '%s'\n", fileName ? fileName : "");
}

// Puts depth test, depth write and culling back to on and empties the queues, so records not yet
// drawn by EndScene are discarded. Fog and texture clamping keep their settings from scene to
// scene.
bool CSoftwareRasterizer::BeginScene(CCamera* view)
{
    m_DepthTest = 1;
    m_DepthWrite = 1;
    m_Culling = 1;
    m_NormalCount = 0;
    m_LargeCount = 0;
    m_TransparentCount = 0;
    m_CurrentTexture = nullptr;
    m_Pipeline.SetTexture(nullptr, nullptr);
    return true;
}

// Queues the triangles and also writes to the caller's vertices: u and v become 0 where an
// untextured triangle uses them, and specular becomes the intensity of diffuse. The second loop
// runs even when there are no indices or no frame.
void CSoftwareRasterizer::DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                        int32_t triangleCount, CTexture* texture, CTexture* texture2, float opacity)
{
    if (!vertices || vertexCount <= 0)
        return;
    // Counted before any test, so the figure includes triangles that are later skipped, culled or
    // dropped.
    if (triangleCount > 0)
        m_Submitted += triangleCount;
    if (indices && triangleCount > 0 && m_Info.pixels) {
        for (int32_t t = 0; t < triangleCount; ++t) {
            const uint16_t* tri = indices + 3 * static_cast<ptrdiff_t>(t);
            // An index past the vertices would read beyond the caller's array.
            if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
                continue;
            // The record copies the corners but keeps only a pointer to the texture, which must
            // therefore stay alive until EndScene has drawn it.
            QueueTriangle(vertices[tri[0]], vertices[tri[1]], vertices[tri[2]], texture);
            if (!texture)
                for (int32_t k = 0; k < 3; ++k) {
                    vertices[tri[k]].u = 0.0f;
                    vertices[tri[k]].v = 0.0f;
                }
        }
    }
    // This must follow the queueing, which takes the fog factor from specular's top byte. The
    // intensity is at most 255 and so clears that byte: diffuse 0xFF306090 gives (48 + 96 + 144) /
    // 3 = 96.
    for (int32_t i = 0; i < vertexCount; ++i)
        vertices[i].specular = Intensity(vertices[i].diffuse);
}

// Lines are not queued but go straight into the frame without a depth test, so triangles drawn by
// a later EndScene can cover them. The whole line takes the colour of its first vertex.
void CSoftwareRasterizer::DrawLines(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                    int32_t lineCount)
{
    if (!m_DrawingEnabled || !vertices || !indices || lineCount <= 0 || !m_Info.pixels)
        return;
    for (int32_t i = 0; i < lineCount; ++i) {
        const uint16_t i0 = indices[2 * i], i1 = indices[2 * i + 1];
        if (i0 >= vertexCount || i1 >= vertexCount)
            continue;
        const TScreenVertex& a = vertices[i0];
        const TScreenVertex& b = vertices[i1];
        DrawLine16(GetFramePixels(), static_cast<int32_t>(m_Info.width), static_cast<int32_t>(m_Info.height),
                   m_Info.pitch, TruncatePixel(a.x), TruncatePixel(a.y), TruncatePixel(b.x), TruncatePixel(b.y),
                   To555(a.diffuse));
    }
}

void CSoftwareRasterizer::Clear(bool depth, bool target, uint32_t color)
{
    if (depth) {
        // The reset comes first because the span buffer's coarse view may change only while the
        // buffer is empty. The pipeline decides from the present setting whether to keep it.
        m_Spans.Reset();
        m_Spans.KeepCoarseView(m_Pipeline.CoarseViewWorthKeeping(m_Spans.KeepsCoarseView()));
    }
    if (!target || !m_Info.pixels)
        return;
    const uint16_t c = To555(color);
    // Eight pixels per store; rows that follow each other without a gap are filled as one run. The frame is at
    // least one pixel wide.
    const uint64_t four = 0x0001000100010001ull * c;
    // The multiplication copies c into each 16-bit quarter without carries, so 0x7C1F becomes
    // 0x7C1F7C1F7C1F7C1F.
    const uint64_t eight[2] = {four, four};
    const size_t width = m_Info.width;
    // Whole groups of eight go first, then the rest singly: 19 pixels take two stores and three
    // single writes. memcpy is used because a run need not be aligned for wider stores.
    const auto fill = [&](uint16_t* run, size_t count) {
        size_t x = 0;
        for (; x + 8 <= count; x += 8)
            memcpy(run + x, eight, 16);
        for (; x < count; ++x)
            run[x] = c;
    };
    // A 640 pixel wide frame with a pitch of 1280 bytes has no gaps and is filled in one go. With
    // any other pitch the rows are filled one by one, leaving the padding alone.
    if (static_cast<size_t>(m_Info.pitch) == width * 2 && !m_Rows.empty()) {
        fill(m_Rows.front(), width * m_Rows.size());
        return;
    }
    for (uint16_t* row : m_Rows)
        fill(row, width);
}

void CSoftwareRasterizer::SetFogColor(uint32_t color) { m_Pipeline.SetFogColor(color); }

// Finds the software form of a texture, converting it on first use and hanging it at the texture
// so that later calls return at once. Null means that the record is not drawn.
CSoftwareTexture* CSoftwareRasterizer::ResolveTexture(CTexture* texture)
{
    if (texture->GetMipCount() == 0)
        return nullptr;
    CSoftwareTextureTable& table = GetSoftwareTextureTable();
    // Only our own software textures hang at textures while this back end runs.
    if (auto* own = dynamic_cast<CSoftwareTexture*>(texture->GetDeviceTexture()))
        return own;
    CSoftwareTexture* soft = table.FindOrConvert(texture);
    if (!soft)
        return nullptr;
    texture->SetDeviceTexture(soft);
    // The search keeps each texture in the list once, which is why ReleaseTexture need erase only
    // one entry.
    if (std::find(m_TextureList.begin(), m_TextureList.end(), texture) == m_TextureList.end())
        m_TextureList.push_back(texture);
    return soft;
}

template <bool COARSE>
void CSoftwareRasterizer::DrawQueued(TSoftTriangle& record)
{
    // An untextured record leaves the bound texture in place, so the next record with that texture
    // needs no new binding. When resolving fails, m_CurrentTexture is left as it was and still
    // matches what the pipeline holds.
    if (record.texture) {
        if (record.texture != m_CurrentTexture) {
            CSoftwareTexture* soft = ResolveTexture(record.texture);
            if (!soft)
                return;
            m_CurrentTexture = record.texture;
            m_Pipeline.SetTexture(soft, &GetSoftwareTextureTable().GetPalette());
        }
    }
    m_Pipeline.DrawRecordAs<COARSE>(record);
}

void CSoftwareRasterizer::EndScene()
{
    if (m_DrawingEnabled && m_Info.pixels) {
        // Must come before the drawing, as DrawQueued hands the table's palette to the pipeline.
        GetSoftwareTextureTable().EnsurePalette();
        // Large triangles nearest first, so that the span buffer rejects what lies behind them.
        for (int32_t i = 0; i < m_LargeCount; ++i) {
            const TSoftTriangle& t = m_Large[static_cast<size_t>(i)];
            // The greatest rhw belongs to the nearest corner: corners of 0.1, 0.5 and 0.2 sort the
            // triangle by 0.5.
            float key = std::max({t.v[0].rhw, t.v[1].rhw, t.v[2].rhw});
            // A key that is not a number would break the consistent ordering std::sort requires,
            // so it counts as farthest.
            m_LargeKeys[static_cast<size_t>(i)] = std::isnan(key) ? 0.0f : key;
            m_LargeOrder[static_cast<size_t>(i)] = i;
        }
        // Only indices are moved, not the records. Equal keys fall back to queue order, which
        // makes the result the same on every run.
        std::sort(m_LargeOrder.begin(), m_LargeOrder.begin() + m_LargeCount, [this](int32_t x, int32_t y) {
            const float kx = m_LargeKeys[static_cast<size_t>(x)], ky = m_LargeKeys[static_cast<size_t>(y)];
            return kx != ky ? kx > ky : x < y;
        });
        // Whether the span buffer keeps its coarse view is settled for the frame (it changes only after a reset):
        // the records' path is chosen once.
        const auto drawAll = [this](auto coarse) {
            // The flag arrives as a type, so its value is a compile-time constant and can pick the
            // template version.
            constexpr bool COARSE = decltype(coarse)::value;
            for (int32_t i = 0; i < m_LargeCount; ++i)
                DrawQueued<COARSE>(m_Large[static_cast<size_t>(m_LargeOrder[static_cast<size_t>(i)])]);
            for (int32_t i = 0; i < m_NormalCount; ++i)
                DrawQueued<COARSE>(m_Normal[static_cast<size_t>(i)]);
            // Transparent triangles last, two-sided and without depth write, in the order they came (the render
            // context sorts them far to near).
            for (int32_t i = 0; i < m_TransparentCount; ++i) {
                TSoftTriangle& t = m_Transparent[static_cast<size_t>(i)];
                // Overrides the culling and depth write that were copied into the record when it
                // was queued.
                t.cull = 0;
                t.depthWrite = 0;
                DrawQueued<COARSE>(t);
            }
        };
        if (m_Spans.KeepsCoarseView())
            drawAll(std::true_type{});
        else
            drawAll(std::false_type{});
    }
    // Added up over all scenes until Present, and also when drawing is switched off. Emptying the
    // queues keeps a second EndScene from drawing the same records again.
    m_Queued += m_NormalCount + m_LargeCount + m_TransparentCount;
    m_NormalCount = 0;
    m_LargeCount = 0;
    m_TransparentCount = 0;
}

void CSoftwareRasterizer::Present()
{
    ++m_PresentCount;
    if (m_Info.pixels) {
        const uint32_t w = m_Info.width, h = m_Info.height;
        // The right column and the bottom row are blacked in the frame itself, before the copy, so
        // the front frame gets them too.
        for (uint32_t y = 0; y < h; ++y)
            m_Rows[y][w - 1] = 0;
        std::fill(m_Rows[h - 1], m_Rows[h - 1] + w, static_cast<uint16_t>(0));
        // Copied by rows because the frame may have padding after each row while the front frame
        // has none.
        for (uint32_t y = 0; y < h; ++y)
            memcpy(m_FrontFrame.data() + static_cast<size_t>(y) * w, m_Rows[y], static_cast<size_t>(w) * 2);
        PlatformPresent555(m_FrontFrame.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w) * 2);
    }
    const uint32_t now = PlatformTimeMs();
    if (m_ShowStatistics) {
        // Unsigned subtraction stays right when the millisecond clock wraps round. The minimum of
        // 1 prevents a division by zero; 16 ms shows as 62 fps.
        const uint32_t ms = std::max<uint32_t>(now - m_LastPresentMs, 1);
        char text[160];
        snprintf(text, sizeof(text), "%i Polys, %i Drawn, %i tiny, %i fps", m_Submitted, m_Queued, m_Flat,
                 static_cast<int>(1000 / ms));
        m_StatisticsText = text;
        m_StatisticsColor = m_Queued <= SOFT_STATISTICS_RED_RECORDS ? SOFT_STATISTICS_GREEN : SOFT_STATISTICS_RED;
    } else {
        m_StatisticsText.clear();
    }
    // The running total grows with every frame that drops triangles, while the log message waits
    // for LoadPrecomputedTextures to clear its flag.
    if (m_Dropped > 0) {
        m_DroppedSinceLevelStart += m_Dropped;
        if (!m_DropsReported) {
            m_DropsReported = true;
            DebugPrintf("CSoftwareRasterizer: the triangle queues are full, %i triangles of a frame dropped (told "
                        "once a level)\n",
                        m_Dropped);
        }
    }
    m_LastPresentMs = now;
    m_Spans.Reset();
    m_Spans.KeepCoarseView(m_Pipeline.CoarseViewWorthKeeping(m_Spans.KeepsCoarseView()));
    // Cleared last, since the statistics text and the drop report above read these counts.
    m_Submitted = 0;
    m_Queued = 0;
    m_Flat = 0;
    m_Culled = 0;
    m_Dropped = 0;
}

// Takes only software textures off their owners and leaves other device textures alone. Each
// listed texture is dereferenced, so a texture must go through ReleaseTexture before it is
// deleted.
void CSoftwareRasterizer::ReleaseAllTextures()
{
    for (CTexture* t : m_TextureList)
        if (dynamic_cast<CSoftwareTexture*>(t->GetDeviceTexture()))
            t->SetDeviceTexture(nullptr);
    m_TextureList.clear();
    m_CurrentTexture = nullptr;
    m_Pipeline.SetTexture(nullptr, nullptr);
}

void CSoftwareRasterizer::ReleaseTexture(CTexture* texture, int32_t word)
{
    // Callers delete the texture next, so the list must not keep it.
    if (!texture)
        return;
    auto it = std::find(m_TextureList.begin(), m_TextureList.end(), texture);
    if (it != m_TextureList.end())
        m_TextureList.erase(it);
    if (dynamic_cast<CSoftwareTexture*>(texture->GetDeviceTexture()))
        texture->SetDeviceTexture(nullptr);
    // Without this, a new texture allocated at the same address would pass for the bound one, and
    // DrawQueued would skip binding it.
    if (m_CurrentTexture == texture) {
        m_CurrentTexture = nullptr;
        m_Pipeline.SetTexture(nullptr, nullptr);
    }
}

bool CSoftwareRasterizer::LoadPrecomputedTextures(const char* directoryPrefix, int32_t detail)
{
    // A level starts: its drops are counted and told afresh.
    m_DroppedSinceLevelStart = 0;
    m_DropsReported = false;
    return GetSoftwareTextureTable().LoadPrecomputedTextures(directoryPrefix, detail);
}
