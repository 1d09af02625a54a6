// The overhead view's picture cache: whether this frame restores the saved terrain picture, reuses it shifted with
// the exposed strips redrawn, or redraws it whole; and the two pictures and pick buffers it keeps.
#pragma once

#include "core/Camera.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

constexpr int32_t VIEW_CACHE_MAX_REUSE = 100;
constexpr float VIEW_CACHE_NEAR_DISTANCE = 1000.0f;
constexpr float VIEW_CACHE_SNOW_TOLERANCE = 0.05f;
constexpr uint16_t PICK_NONE = 0xFFFF;

// What the cache decides from, once per frame.
struct TViewCacheFrame
{
    bool orthographic = true;
    bool rotating = false;
    bool menuOpen = false;
    bool avalancheSliding = false;
    bool shelling = false;
    const CCamera* camera = nullptr; // the current camera
    float snowFraction = 0.0f;       // (snow depth - lowest) / (highest - lowest)
    int32_t clientWidth = 640;
    int32_t clientHeight = 480;
};

class COverheadViewCache
{
public:
    COverheadViewCache() { m_CachedCamera.SetOrthoWidth(10.0f); }

    // The decisions of a frame, before anything is drawn.
    void BeginFrame(const TViewCacheFrame& frame);
    // This frame is drawn from the saved picture as it is.
    bool Restores() const { return m_Allowed && m_Valid; }
    // The terrain drawn this frame goes into the saved picture afterwards.
    bool Saves() const { return m_Allowed && !m_Valid; }
    // The picture was saved for this camera.
    void MarkSaved(const CCamera& camera);
    void Invalidate()
    {
        m_Valid = false;
        m_Scroll = false;
    }
    // A pixel offset as the shift uses it: to the nearest whole pixel from half a pixel on, else 0.
    static int32_t RoundOffset(float value);

    // The surfaces: A the frame being composed, B the saved picture, P and Q their pick buffers.
    void CreateSurfaces(int32_t width, int32_t height);
    void ReleaseSurfaces();
    bool HasSurfaces() const { return !m_SurfaceA.empty(); }
    // A takes B; P takes Q.
    void RestoreSaved();
    // A takes B shifted by the rounded pixel offset (content moves with the offset; what it uncovers keeps A's
    // pixels), then the strips that were drawn this frame come from the frame (pixels with its pitch in bytes).
    void MergeScrolled(const uint16_t* frame, int32_t pitchBytes);
    // A takes the whole frame.
    void MergeWhole(const uint16_t* frame, int32_t pitchBytes);
    // B takes A, Q takes P (shifted like the picture when scrolling).
    void SaveComposed();
    // The columns [x0, x1) and rows [y0, y1) of this frame's exposed strips (empty ranges when none).
    void ExposedStrips(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const;

    bool m_Allowed = false;
    bool m_Valid = false;
    bool m_Scroll = false;
    TVector3 m_CameraOffset;
    TVector3 m_PixelOffset;
    int32_t m_ReuseCounter = 0;
    CCamera m_CachedCamera;
    // Pictures made by shifting and redrawing strips (statistics).
    int32_t m_ScrolledMerges = 0;
    float m_CachedSnowFraction = -1.0f;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uint16_t> m_SurfaceA;
    std::vector<uint16_t> m_SurfaceB;
    std::vector<uint16_t> m_PickP;
    std::vector<uint16_t> m_PickQ;

private:
    void Shift(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) const;
};
