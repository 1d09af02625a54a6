// The sprite baker.
#include "tools/spritebake/SpriteBaker.h"

#include "core/Camera.h"
#include "core/DisplayDescription.h"
#include "render/ColorReduction.h"
#include "render/SoftwareRasterizer.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/FogParams.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"
#include "scene/SpriteFrames.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The resort's daylight as the logic layer sets it up: the sun shining along (0.5, 0.2, -1), its colour and the
// ambient colour.
constexpr float SUN_COLOR[3] = {0.7f, 0.7f, 0.7f};
// Together with the sun's 0.7 this adds up to 1.0 in each channel.
constexpr float AMBIENT_COLOR[3] = {0.3f, 0.3f, 0.3f};
const TVector3 SUN_DIRECTION(0.5f, 0.2f, -1.0f);
// A colour no mesh is drawn in marks the pixels nothing covered.
constexpr uint32_t BACKGROUND = 0xFFFF00FF;
// BACKGROUND as the 16-bit frame holds it: red and blue at 31, green at 0, which is 31 << 10 | 31.
// Render compares frame pixels with this value, so the two constants must change together.
constexpr uint16_t BACKGROUND_555 = 0x7C1F;
// Pixels added to half the view's side, so that the rim of the bounds does not touch the edge.
constexpr int32_t VIEW_MARGIN = 4;
constexpr int32_t MIN_VIEW_SIDE = 16;
const TVector3 BAKE_ANCHOR(1000.0f, 1000.0f, 1000.0f);

// PointAt takes a point to look at, not a direction, hence the sum of anchor and facing.
COrientation Facing(const TVector3& anchor, const TVector3& facing)
{
    COrientation frame;
    frame.m_Position = anchor;
    frame.PointAt(anchor + facing, true);
    return frame;
}

// The largest distance of the instance's bounds from the anchor, in world units.
float BoundsRadius(CMeshInstance& instance, const TVector3& anchor)
{
    // Distances are taken from the anchor and not from the box's centre, because the camera aims
    // at the anchor. The farthest corner bounds the whole box from whichever side it is seen.
    const TBox box = instance.GetWorldBounds();
    float radius = 0.0f;
    for (int k = 0; k < 8; ++k)
        radius = std::max(radius, (box.GetCorner(k) - anchor).Length());
    // An infinite distance counts as 0, so ViewSide falls back to the smallest view instead of the
    // largest.
    return std::isfinite(radius) ? radius : 0.0f;
}

// The side is twice a whole number of pixels. At 640 / 300 pixels per unit a radius of 50 gives
// ceil(106.67) + 4 = 111 and, if that is below the cap, a side of 222; a radius of 0 gives 8,
// which is raised to 16. The cap is applied before the cast to keep a huge radius within the
// integer's range.
int32_t ViewSide(float radius, float pixelScale)
{
    const float half = std::ceil(radius * pixelScale) + VIEW_MARGIN;
    const int32_t side = 2 * static_cast<int32_t>(std::min(half, static_cast<float>(SPRITE_MAX_SIDE / 2)));
    return std::max(side, MIN_VIEW_SIDE);
}

// The software back end, the lights and the orthographic camera of one view size.
class CSpriteViewRenderer
{
public:
    CSpriteViewRenderer(int32_t side, const TSpriteCamera& camera) : m_Side(side), m_Settings(camera)
    {
        TDisplayDescription display;
        display.width = side;
        display.height = side;
        // Render reads the frame as uint16_t pixels and relies on this depth.
        display.depth = 16;
        display.renderer = 1;
        m_Rasterizer.CreateForWindow(nullptr, display);
        m_Camera.SetOrthographic();
        m_Camera.m_Near = camera.m_Near;
        m_Camera.m_Far = camera.m_Far;
        // SUN_DIRECTION has a length of about 1.14, so a copy is normalized; the light's second
        // argument is then a point 1000 units back against the rays.
        TVector3 direction = SUN_DIRECTION;
        direction.Normalize();
        m_Sun.Set(SUN_COLOR, direction * -1000.0f, direction, LIGHT_FLAG_COLLECT, 0, 0, 0, 0);
        m_Ambient.Set(AMBIENT_COLOR, TBox({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}), LIGHT_FLAG_COLLECT, 0.0f);
        m_Lights.Add(&m_Sun);
        m_Lights.Add(&m_Ambient);
        // The context works on the addresses of this object's own members. Render can therefore
        // change m_Camera without another Setup, but the object must stay where it was built.
        m_Context.Setup(&m_Rasterizer, &m_Camera, &m_Fog, &m_Lights,
                        RENDER_PERSPECTIVE_CORRECT | RENDER_KEEP_SMALL | 0x0C);
    }

    // Draws one instance, which must already be posed, and reads the result from two places:
    // colours from the frame buffer and depths from the span buffer. It returns false only when
    // the context refuses to begin the frame, and out is then left untouched.
    bool Render(CMeshInstance& instance, const TVector3& anchor, int32_t zoom, TSpriteView& out)
    {
        const float scale = m_Settings.PixelScale(zoom);
        // The width is in world units, pixels divided by pixels per unit: a side of 222 at 640 /
        // 300 shows about 104 units.
        m_Camera.m_OrthoWidth = static_cast<float>(m_Side) / scale;
        m_Camera.m_Frame.SetIdentity();
        m_Camera.m_Frame.m_Position = m_Settings.EyeFor(anchor);
        m_Camera.m_Frame.PointAt(anchor, true);
        if (!m_Context.BeginFrame())
            return false;
        m_Context.Clear(true, true, BACKGROUND);
        // Sorting is switched on just for the draw and its flush. Both have to come before
        // EndFrame, since the pixels and spans are read back after it.
        m_Context.SetSortTransparent(true);
        m_Context.DrawMesh(&instance);
        m_Context.FlushDeferred(false);
        m_Context.SetSortTransparent(false);
        m_Context.EndFrame();

        // View-space x is the depth axis. The anchor's depth is the zero point for the stored
        // depths, which makes them independent of where the mesh stood.
        const float anchorDepth = m_Camera.WorldToView(anchor).x;
        // The far distance corresponds to 65536 depth units. With m_Far at 4420 a world unit is
        // about 14.83 of them, so a point 10 units behind the anchor is stored as 148.
        const float unitsPerDepth = 65536.0f / m_Settings.m_Far;
        const size_t count = static_cast<size_t>(m_Side) * static_cast<size_t>(m_Side);
        out.width = out.height = m_Side;
        out.anchorX = static_cast<int32_t>(m_Context.m_CentreX);
        out.anchorY = static_cast<int32_t>(m_Context.m_CentreY);
        out.colors.assign(count, 0);
        out.coverage.assign(count, 0);
        out.depths.assign(count, 0);
        // Keeps the largest w seen at each pixel. As w is the reciprocal of depth, the largest
        // belongs to the nearest surface, and 0 means that no span reached the pixel.
        std::vector<float> nearest(count, 0.0f);
        const CSpanBuffer& spans = m_Rasterizer.GetSpanBuffer();
        const uint16_t* frame = m_Rasterizer.GetFramePixels();
        // The pitch is given in bytes and is halved to step through two-byte pixels.
        const int32_t pitch = m_Rasterizer.GetFrameBufferInfo()->pitch / 2;
        for (int32_t y = 0; y < m_Side; ++y) {
            for (const TSpanRecord* r = y < spans.GetRows() ? spans.GetRow(y) : nullptr; r; r = spans.Next(r))
                for (int32_t x = std::max<int32_t>(r->start, 0); x < std::min<int32_t>(r->end, m_Side); ++x) {
                    // w changes linearly along a span. The offset is counted from r->start even
                    // where x was clipped to 0, so the visible part keeps its right values.
                    const float w = r->startW + r->slope * static_cast<float>(x - r->start);
                    float& best = nearest[static_cast<size_t>(y) * m_Side + x];
                    best = std::max(best, w);
                }
            for (int32_t x = 0; x < m_Side; ++x) {
                const size_t i = static_cast<size_t>(y) * m_Side + x;
                const uint16_t color = frame[static_cast<size_t>(y) * pitch + x];
                // Either sign is enough. A span covers its pixels even if their colour happens to
                // equal the background, and a pixel that changed colour without a span counts too;
                // the latter keeps depth 0, that of the anchor.
                const bool covered = nearest[i] > 0.0f || color != BACKGROUND_555;
                if (!covered)
                    continue;
                out.coverage[i] = 1;
                out.colors[i] = color;
                if (nearest[i] > 0.0f)
                    out.depths[i] =
                        static_cast<int32_t>(std::lround((1.0f / nearest[i] - anchorDepth) * unitsPerDepth));
            }
        }
        return true;
    }

    int32_t GetSide() const { return m_Side; }
    CSoftwareRasterizer& GetRasterizer() { return m_Rasterizer; }

private:
    int32_t m_Side;
    TSpriteCamera m_Settings;
    CSoftwareRasterizer m_Rasterizer;
    CCamera m_Camera;
    CFogParams m_Fog;
    CLightSet m_Lights;
    CDirectionalLight m_Sun;
    CAmbientLight m_Ambient;
    // Declared last and so destroyed first, before the back end, camera, fog and lights whose
    // addresses it was given.
    CMeshRenderer m_Context;
};

// Places the instance, applies the animation frame and only then recomputes the world transform,
// so the bounds and the drawing that follow see the new pose. It has to run before each
// BoundsRadius or Render call for another pose.
void Pose(CMeshInstance& instance, const TVector3& anchor, const TVector3& facing, float frame, int32_t frameCount)
{
    instance.SetLocalTransform(Facing(anchor, facing), true);
    PoseSpriteFrame(instance, frame, frameCount);
    instance.InvalidateWorld();
    instance.UpdateWorldTransform();
    // The lighting cached for the last pose does not hold for this one (the game resets it by day too).
    instance.ResetNormalCache(true);
}

// Cuts the view down to the smallest rectangle that holds all covered pixels. x1 stays at -1 when
// nothing is covered, and a default image is returned.
TSpriteFrameImage Crop(const TSpriteView& view, const std::vector<uint8_t>& indices)
{
    int32_t x0 = view.width, y0 = view.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x)
            if (view.coverage[static_cast<size_t>(y) * view.width + x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    TSpriteFrameImage image;
    if (x1 < 0)
        return image;
    image.width = x1 - x0 + 1;
    image.height = y1 - y0 + 1;
    // The anchor's position inside the cropped image. It may lie outside: with the anchor at 111
    // and the first covered column at 120, hotX is -9.
    image.hotX = static_cast<int16_t>(view.anchorX - x0);
    image.hotY = static_cast<int16_t>(view.anchorY - y0);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    image.coverage.resize(count);
    image.indices.resize(count);
    image.depths.resize(count);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t from = static_cast<size_t>(y + y0) * view.width + (x + x0);
            const size_t to = static_cast<size_t>(y) * image.width + x;
            image.coverage[to] = view.coverage[from];
            image.indices[to] = indices[from];
            image.depths[to] = view.depths[from];
        }
    return image;
}

} // namespace

// The horizontal offset has the full orbit radius whatever the tilt, which only lifts the eye.
// With the defaults the eye stands about (-566, -566, 384) from the target, some 887 units away.
TVector3 TSpriteCamera::EyeFor(const TVector3& target) const
{
    return TVector3(target.x + std::sin(m_OrbitAngle) * m_OrbitRadius,
                    target.y + std::cos(m_OrbitAngle) * m_OrbitRadius,
                    target.z + std::sin(m_OrbitTilt) * m_OrbitRadius);
}

bool RenderSpriteView(CMeshInstance& instance, const TVector3& anchor, const TVector3& facing, float frame,
                      int32_t frameCount, int32_t zoom, const TSpriteCamera& camera, TSpriteView& out)
{
    // PixelScale indexes the zoom table without a check of its own.
    if (zoom < 0 || zoom >= SPRITE_ZOOM_LEVELS)
        return false;
    // Posing comes first because the view's size is taken from the bounds of this pose.
    Pose(instance, anchor, facing, frame, frameCount);
    CSpriteViewRenderer renderer(ViewSide(BoundsRadius(instance, anchor), camera.PixelScale(zoom)), camera);
    return renderer.Render(instance, anchor, zoom, out);
}

// Works in four passes: measure every pose, render every view, choose the palette, then index and
// write the frames. All views are held in memory because the palette depends on every one of them.
bool BakeSpriteFile(CMesh& mesh, const TSpriteBakeOptions& options, std::vector<uint8_t>& file, std::string& error)
{
    const TVector3* table = nullptr;
    const int32_t directions = GetLookDirections(options.m_Mode, &table);
    if (directions == 0) {
        error = "invalid direction mode";
        return false;
    }
    CMeshInstance instance;
    instance.Init(&mesh);
    const std::vector<TTextureTrack> tracks = ReadTextureTracks(mesh);
    // The first texture track sets the length; a mesh without tracks counts as one frame.
    const int32_t trackFrames = tracks.empty() ? 1 : static_cast<int32_t>(tracks.front().textures.size());
    const int32_t own = SpriteFrameCount(instance, options.m_Animated, trackFrames);
    // The timeline the frames are taken from, and how many of them the file holds.
    const int32_t timeline = options.m_Frames > 0 ? options.m_Frames : own;
    // With a step fewer frames are stored, but they are still posed against the whole timeline, so
    // they span the same motion.
    const int32_t frames = options.m_Step > 0 ? SampledFrameCount(timeline, options.m_Step) : timeline;
    if (frames < 1 || frames > SPRITE_MAX_FRAMES_PER_DIRECTION) {
        error = "frame count out of range";
        return false;
    }

    // The mesh's reach over every pose sizes the views of all its frames alike.
    float radius = 0.0f;
    for (int32_t d = 0; d < directions; ++d)
        for (int32_t f = 0; f < frames; ++f) {
            Pose(instance, BAKE_ANCHOR, table[d], SampledFramePosition(f, frames, timeline), timeline);
            radius = std::max(radius, BoundsRadius(instance, BAKE_ANCHOR));
        }

    std::vector<TSpriteView> views;
    views.reserve(static_cast<size_t>(SPRITE_ZOOM_LEVELS) * directions * frames);
    // Zoom level is the outermost order, then direction, then frame. The views are later added to
    // the file in this order, and the contact sheet computes its frame index from it.
    for (int32_t z = 0; z < SPRITE_ZOOM_LEVELS; ++z) {
        CSpriteViewRenderer renderer(ViewSide(radius, options.m_Camera.PixelScale(z)), options.m_Camera);
        // An instance's vertex cache belongs to the render context that filled it, so each context gets its own.
        CMeshInstance drawn;
        drawn.Init(&mesh);
        for (int32_t d = 0; d < directions; ++d)
            for (int32_t f = 0; f < frames; ++f) {
                Pose(drawn, BAKE_ANCHOR, table[d], SampledFramePosition(f, frames, timeline), timeline);
                views.emplace_back();
                if (!renderer.Render(drawn, BAKE_ANCHOR, z, views.back())) {
                    error = "the render context refused a frame";
                    return false;
                }
            }
    }

    // One palette for every view of the mesh.
    std::vector<uint32_t> histogram(COLOR_KEY_COUNT, 0);
    // Uncovered pixels are left out so that the background takes no share of the palette. The mask
    // drops the top bit and leaves the 15-bit colour key.
    for (const TSpriteView& view : views)
        for (size_t i = 0; i < view.colors.size(); ++i)
            if (view.coverage[i])
                ++histogram[view.colors[i] & 0x7FFF];
    uint16_t palette[SPRITE_PALETTE_ENTRIES] = {};
    // Should the reduction return no colours, as for a mesh that covers no pixel, one entry of the
    // zeroed palette still counts.
    const int32_t paletteSize = std::max(ReduceColorKeys(histogram, SPRITE_PALETTE_ENTRIES, 15, palette), 1);
    // Remembers the palette index found for each colour key, with -1 for one not looked up yet, so
    // each colour is searched once however many pixels share it.
    std::vector<int16_t> lookup(COLOR_KEY_COUNT, -1);

    CSpriteFileWriter writer;
    writer.SetPalette(palette, paletteSize);
    writer.SetFramesPerDirection(frames);
    writer.SetDepthTolerance(options.m_DepthTolerance);
    std::vector<uint8_t> indices;
    for (const TSpriteView& view : views) {
        // Uncovered pixels keep index 0, which is also a real palette entry; only the coverage
        // tells them apart.
        indices.assign(view.colors.size(), 0);
        for (size_t i = 0; i < view.colors.size(); ++i) {
            if (!view.coverage[i])
                continue;
            const uint16_t key = view.colors[i] & 0x7FFF;
            if (lookup[key] < 0)
                lookup[key] = static_cast<int16_t>(FindPaletteIndex(palette, paletteSize, key, 15));
            indices[i] = static_cast<uint8_t>(lookup[key]);
        }
        writer.AddFrame(Crop(view, indices));
    }
    file = writer.Write();
    return true;
}
