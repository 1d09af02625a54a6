// The software mouse cursor.
#include "hub/MouseCursor.h"

#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "hub/UIActionLayer.h"
#include "platform/Clock.h"
#include "render/DibImage.h"
#include "render/RasterizerInterface.h"
#include "scene/MeshRenderer.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"

#include <algorithm>
#include <cstring>

namespace {

// The world's input manager is preferred and the program's own is the fallback; with neither, the
// pointer is reported at 0, 0.
void GetPointer(int& x, int& y)
{
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world && world->GetInputMan() ? world->GetInputMan() : GetInputMan();
    x = 0;
    y = 0;
    if (input)
        input->GetMousePosition(x, y);
}

// Copies the rectangle (inclusive, screen coordinates) between a 16-bit surface and an image of its size; the
// parts of the rectangle outside the surface are left alone.
void CopyRect(const SurfaceInfo& surface, CImage& image, const TCursorRect& rect, bool toImage)
{
    auto* dib = static_cast<CDibImage*>(&image);
    if (!surface.pixels || surface.bytesPerPixel != 2)
        return;
    // Clips to the surface. A rectangle with left -3 and right 12 gives x0 = 0 and x1 = 12: 13
    // pixels or 26 bytes a row, starting at image column 3, because image positions count from the
    // unclipped corner.
    const int32_t x0 = std::max(rect.left, 0);
    const int32_t y0 = std::max(rect.top, 0);
    const int32_t x1 = std::min(rect.right, static_cast<int32_t>(surface.width) - 1);
    const int32_t y1 = std::min(rect.bottom, static_cast<int32_t>(surface.height) - 1);
    if (x0 > x1 || y0 > y1)
        return;
    const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * 2;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* screen = static_cast<uint8_t*>(surface.pixels) + static_cast<ptrdiff_t>(y) * surface.pitch + x0 * 2;
        uint8_t* pixels = dib->GetBits() + static_cast<ptrdiff_t>(y - rect.top) * image.GetPitch() +
                          static_cast<ptrdiff_t>(x0 - rect.left) * 2;
        if (toImage)
            memcpy(pixels, screen, bytes);
        else
            memcpy(screen, pixels, bytes);
    }
}

} // namespace

CMouseCursor::CMouseCursor()
{
    m_Pack = new CSpriteSet();
    // If the pack does not load, m_Sprite stays null; SetShape and Update then do nothing, and
    // Draw puts no cursor on the surface.
    if (m_Pack->Load(CURSOR_PACK_PATH))
        m_Sprite = m_Pack->CreateSprite(CURSOR_SPRITE_NAME);
}

CMouseCursor::~CMouseCursor() { delete m_Pack; }

void CMouseCursor::SetShape(int32_t n)
{
    if (m_Sprite)
        m_Sprite->SetFrame(n);
}

// The unsigned difference stays right when the millisecond counter wraps: a draw at 0xFFFFFFF0
// read at 0x10 gives 32.
uint32_t CMouseCursor::TimeSinceDraw() const { return PlatformTimeMs() - m_LastDrawTime; }

void CMouseCursor::Update()
{
    if (TimeSinceDraw() <= CURSOR_REDRAW_MS || !m_Sprite)
        return;
    int x = 0, y = 0;
    GetPointer(x, y);
    // Draw leaves the pointer position it used in the sprite, so equality here means the pointer
    // has not moved since and no redraw is needed.
    if (m_Sprite->m_X == static_cast<float>(x) && m_Sprite->m_Y == static_cast<float>(y))
        return;
    CGameWorld* world = GetGameWorld();
    Draw(world ? world->GetRenderContext() : nullptr, false);
}

uint32_t CMouseCursor::Draw(CMeshRenderer* renderContext, bool toBackBuffer)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (!rasterizer)
        return 0;
    // A double-buffered window has no front buffer to draw on: the back buffer still holds the presented frame,
    // so the cursor is moved there and the frame is presented again.
    bool present = false;
    SurfaceInfo* surface = nullptr;
    if (!toBackBuffer) {
        surface = rasterizer->LockFrontBuffer();
        present = surface == nullptr;
    }
    if (!surface)
        surface = rasterizer->LockBackBuffer();
    // Returning here leaves the saved background and the last draw time as they were.
    if (!surface || !surface->pixels || surface->bytesPerPixel != 2)
        return 0;

    // The old background goes back before the new area is captured; where the two overlap, the old
    // cursor would otherwise be saved as background. After a full redraw ClearSaved must come
    // first, or this would paste stale pixels over the new frame.
    if (m_SaveUnder && m_SavedBackground)
        CopyRect(*surface, *m_SaveUnder.Get(), m_SavedRect, false);
    m_SavedBackground = 0;

    if (m_Sprite) {
        m_Pack->Reload();
        int x = 0, y = 0;
        GetPointer(x, y);
        m_Sprite->m_X = static_cast<float>(x);
        m_Sprite->m_Y = static_cast<float>(y);
        const TSpriteRect sprite = m_Sprite->GetRect();
        int32_t width = sprite.right - sprite.left;
        int32_t height = sprite.bottom - sprite.top;
        if (width > 0 && height > 0) {
            // Rounds odd sizes up to even: 15 becomes 16 while 16 stays. With left at 100, the
            // inclusive right edge is then 115.
            width += width & 1;
            height += height & 1;
            TCursorRect rect{sprite.left, sprite.top, sprite.left + width - 1, sprite.top + height - 1};
            const int32_t depth = g_ScreenDepth == 16 ? 16 : 15;
            // Both images are reused while size and depth match. A cursor frame of another size or
            // a changed screen depth drops the pair, and the block below creates it anew.
            if (m_SaveUnder && (m_SaveUnder->GetWidth() != width || m_SaveUnder->GetHeight() != height ||
                                m_SaveUnder->GetDepth() != depth)) {
                m_SaveUnder.Reset();
                m_Composite.Reset();
            }
            // This may change only after the restore above, which still needs the previous
            // rectangle.
            m_SavedRect = rect;
            if (!m_SaveUnder) {
                m_SaveUnder = CreateBlankImage(width, height, depth);
                m_Composite = CreateBlankImage(width, height, depth);
                ++m_ImageCreations;
            }
            if (m_SaveUnder && m_Composite && m_SaveUnder->IsLoaded() && m_Composite->IsLoaded()) {
                CopyRect(*surface, *m_SaveUnder.Get(), rect, true);
                // Set only once the background has really been captured, so the next Draw never
                // restores from an unfilled image.
                m_SavedBackground = 1;
                // One copy covers all rows, padding included, since both images were created with
                // the same size and depth.
                const size_t bytes = static_cast<size_t>(m_SaveUnder->GetPitch()) * height;
                memcpy(static_cast<CDibImage*>(m_Composite.Get())->GetBits(),
                       static_cast<CDibImage*>(m_SaveUnder.Get())->GetBits(), bytes);
                // The sprite is drawn at the composite's origin, then put back.
                const int32_t offsetX = m_Sprite->GetOffsetX();
                const int32_t offsetY = m_Sprite->GetOffsetY();
                // Cancels the sprite's own offset: an offset of 5 gives m_X = -5, so the art
                // starts at column 0 of the composite.
                m_Sprite->m_X = static_cast<float>(-offsetX);
                m_Sprite->m_Y = static_cast<float>(-offsetY);
                m_Sprite->DrawToImage(m_Composite, false);
                // Update compares these coordinates with the pointer, so leaving the composite
                // position here would make a resting pointer look moved.
                m_Sprite->m_X = static_cast<float>(x);
                m_Sprite->m_Y = static_cast<float>(y);
                CopyRect(*surface, *m_Composite.Get(), rect, false);
            }
        }
    }
    // A locked front buffer is released, while the back buffer standing in for it has to be
    // presented to become visible. With toBackBuffer set neither happens, and presenting is left
    // to the caller.
    if (present)
        rasterizer->Present();
    else if (!toBackBuffer)
        rasterizer->UnlockFrontBuffer();
    m_LastDrawTime = PlatformTimeMs();
    return m_LastDrawTime;
}
