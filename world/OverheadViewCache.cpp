// The overhead view's picture cache.
#include "world/OverheadViewCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

void COverheadViewCache::BeginFrame(const TViewCacheFrame& frame)
{
    m_Allowed = frame.orthographic && !frame.rotating && !frame.menuOpen && !frame.avalancheSliding &&
                !frame.shelling && frame.camera;
    // Restores stays false from here until MarkSaved runs again.
    if (!m_Allowed)
        m_Valid = false;
    if (!frame.camera)
        return;
    const CCamera& camera = *frame.camera;
    // The move is measured in the axes of the camera the picture was saved for. With a client
    // width of 640 and an orthographic width of 10 the scale is 64 pixels a unit, so a y offset of
    // 0.25 becomes 16 pixels. A zero width gives scale 0 instead of a division by zero.
    m_CameraOffset = m_CachedCamera.m_Frame.WorldToLocal(camera.m_Frame.m_Position);
    const float scale =
        camera.m_OrthoWidth != 0.0f ? static_cast<float>(frame.clientWidth) / camera.m_OrthoWidth : 0.0f;
    m_PixelOffset = m_CameraOffset * scale;

    // The snow fraction is compared with the one at the last rebuild, not the last frame's, so
    // slow drift adds up: from 0.50, 0.54 still passes and 0.56 rebuilds. The initial -1 makes the
    // first fraction in 0..1 rebuild.
    const bool rebuild = camera.m_OrthoWidth != m_CachedCamera.m_OrthoWidth ||
                         !camera.m_Frame.IsNear(m_CachedCamera.m_Frame, VIEW_CACHE_NEAR_DISTANCE, 0.0f) ||
                         std::fabs(frame.snowFraction - m_CachedSnowFraction) > VIEW_CACHE_SNOW_TOLERANCE;
    if (rebuild) {
        m_Valid = false;
        m_Scroll = false;
        m_CachedSnowFraction = frame.snowFraction;
    } else if ((std::fabs(m_PixelOffset.y) > 0.5f || std::fabs(m_PixelOffset.z) > 0.5f) && m_Valid) {
        m_Valid = false;
        // At 640 by 480 a move of up to 320 pixels across and 240 down can still be shifted;
        // beyond either limit both flags are false and nothing is reused.
        m_Scroll = std::fabs(m_PixelOffset.y) <= static_cast<float>(frame.clientWidth) * 0.5f &&
                   std::fabs(m_PixelOffset.z) <= static_cast<float>(frame.clientHeight) * 0.5f;
    }

    if (m_Valid || m_Scroll) {
        // A run of 100 reused frames passes; the 101st clears both flags, which also ends any
        // rounding error carried along by repeated shifts.
        if (++m_ReuseCounter > VIEW_CACHE_MAX_REUSE) {
            m_Valid = false;
            m_Scroll = false;
            m_ReuseCounter = 0;
        }
    } else {
        m_ReuseCounter = 0;
    }
}

void COverheadViewCache::MarkSaved(const CCamera& camera)
{
    // m_PixelOffset is left alone: it still measures from the previously saved camera until the
    // next BeginFrame.
    m_Valid = true;
    m_CachedCamera.m_Frame = camera.m_Frame;
    m_CachedCamera.m_OrthoWidth = camera.m_OrthoWidth;
    m_CachedCamera.m_Orthographic = camera.m_Orthographic;
}

int32_t COverheadViewCache::RoundOffset(float value)
{
    if (std::fabs(value) < 0.5f)
        return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int32_t>(std::lround(value));
}

void COverheadViewCache::CreateSurfaces(int32_t width, int32_t height)
{
    // Releasing first means a size of zero or less leaves HasSurfaces false.
    ReleaseSurfaces();
    if (width <= 0 || height <= 0)
        return;
    m_Width = width;
    m_Height = height;
    // Widening before the multiplication keeps the product out of 32-bit overflow.
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_SurfaceA.assign(n, 0);
    m_SurfaceB.assign(n, 0);
    m_PickP.assign(n, PICK_NONE);
    m_PickQ.assign(n, PICK_NONE);
}

void COverheadViewCache::ReleaseSurfaces()
{
    m_SurfaceA.clear();
    m_SurfaceB.clear();
    m_PickP.clear();
    m_PickQ.clear();
    m_SurfaceA.shrink_to_fit();
    m_SurfaceB.shrink_to_fit();
    m_PickP.shrink_to_fit();
    m_PickQ.shrink_to_fit();
    m_Width = m_Height = 0;
    m_Valid = false;
    m_Scroll = false;
}

void COverheadViewCache::RestoreSaved()
{
    m_SurfaceA = m_SurfaceB;
    m_PickP = m_PickQ;
}

// Screen x grows to the right and the camera's y axis points left: a camera move to its left (offset y > 0)
// moves the picture right; a move up (offset z > 0) moves it down.
void COverheadViewCache::Shift(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) const
{
    const int32_t dx = RoundOffset(m_PixelOffset.y);
    const int32_t dy = RoundOffset(m_PixelOffset.z);
    for (int32_t y = 0; y < m_Height; ++y) {
        const int32_t sy = y - dy;
        if (sy < 0 || sy >= m_Height)
            continue;
        // With a width of 640, dx = 5 fills columns 5 to 639 from 0 to 634, and dx = -5 fills 0 to
        // 634 from 5 to 639. A move of the full width or more leaves an empty range.
        const int32_t x0 = std::max(0, dx), x1 = std::min(m_Width, m_Width + dx);
        if (x1 <= x0)
            continue;
        // The two buffers must be distinct, since memcpy does not allow the overlap a shift within
        // one row would make.
        std::memcpy(&to[static_cast<size_t>(y) * m_Width + x0], &from[static_cast<size_t>(sy) * m_Width + x0 - dx],
                    static_cast<size_t>(x1 - x0) * sizeof(uint16_t));
    }
}

void COverheadViewCache::ExposedStrips(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const
{
    const int32_t dx = RoundOffset(m_PixelOffset.y);
    const int32_t dy = RoundOffset(m_PixelOffset.z);
    // One pixel more than the move, for the edge pixels the rounding leaves half covered.
    x0 = x1 = y0 = y1 = 0;
    // With a width of 640, dx = 5 gives columns [0, 6) and dx = -5 gives [634, 640).
    if (dx > 0) {
        x0 = 0;
        x1 = std::min(m_Width, dx + 1);
    } else if (dx < 0) {
        x0 = std::max(0, m_Width + dx - 1);
        x1 = m_Width;
    }
    if (dy > 0) {
        y0 = 0;
        y1 = std::min(m_Height, dy + 1);
    } else if (dy < 0) {
        y0 = std::max(0, m_Height + dy - 1);
        y1 = m_Height;
    }
}

void COverheadViewCache::MergeScrolled(const uint16_t* frame, int32_t pitchBytes)
{
    if (!HasSurfaces() || !frame)
        return;
    ++m_ScrolledMerges;
    // The shift comes before the strips because they overlap by one pixel: at dx = 5 both write
    // column 5, and the freshly drawn one must win.
    Shift(m_SurfaceB, m_SurfaceA);
    int32_t x0, x1, y0, y1;
    ExposedStrips(x0, x1, y0, y1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    for (int32_t y = 0; y < m_Height; ++y) {
        // The pitch counts bytes and may exceed the row's pixels, so rows are stepped on a byte
        // pointer.
        const auto* row = reinterpret_cast<const uint16_t*>(bytes + static_cast<ptrdiff_t>(y) * pitchBytes);
        uint16_t* out = &m_SurfaceA[static_cast<size_t>(y) * m_Width];
        // A row inside the horizontal strip is copied whole, which covers its part of the vertical
        // strip too.
        if (y >= y0 && y < y1)
            std::memcpy(out, row, static_cast<size_t>(m_Width) * sizeof(uint16_t));
        else if (x1 > x0)
            std::memcpy(out + x0, row + x0, static_cast<size_t>(x1 - x0) * sizeof(uint16_t));
    }
}

void COverheadViewCache::MergeWhole(const uint16_t* frame, int32_t pitchBytes)
{
    if (!HasSurfaces() || !frame)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    for (int32_t y = 0; y < m_Height; ++y)
        std::memcpy(&m_SurfaceA[static_cast<size_t>(y) * m_Width], bytes + static_cast<ptrdiff_t>(y) * pitchBytes,
                    static_cast<size_t>(m_Width) * sizeof(uint16_t));
}

void COverheadViewCache::SaveComposed()
{
    if (m_Scroll) {
        // Starting from a copy of P keeps this frame's picks where the shifted Q has no source.
        std::vector<uint16_t> shifted = m_PickP;
        Shift(m_PickQ, shifted);
        m_PickQ.swap(shifted);
    } else {
        m_PickQ = m_PickP;
    }
    // A was already shifted by MergeScrolled, so unlike the picks it is copied straight.
    m_SurfaceB = m_SurfaceA;
}
