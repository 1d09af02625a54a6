// The render context: frames, projection, lines, sprites and quads, and the deferred list.
#include "scene/MeshRenderer.h"

#include "core/Box.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "render/PixelConvert.h"
#include "render/Texture.h"
#include "scene/FogParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Corners are numbered by bits: bit 0 picks the side along one axis, bit 1 the side along the
// other. Triangles 0-1-2 and 1-3-2 share the diagonal 1-2 and wind the same way.
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 1, 3, 2};
constexpr uint16_t TRIANGLE_INDICES[3] = {0, 1, 2};

// Arrays grow by doubling plus one and never shrink, so a steady scene allocates nothing per frame.
template <typename T>
void Reserve(std::vector<T>& v, size_t needed)
{
    // The vector's size serves as capacity, while the used length lives in separate counters.
    // Asking for one more slot each time takes an empty vector through sizes 1, 3 and 7. Growth
    // may move the elements, so references and pointers into the vector must not be held across a
    // call.
    if (needed > v.size())
        v.resize(std::max(needed, v.size() * 2 + 1));
}

// Fractions are cut off, not rounded: 254.9 gives 254.
uint8_t ClampByte(float v)
{
    // The negated comparison also catches NaN, which would otherwise reach the integer conversion.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(int32_t(v));
}

} // namespace

// Treats the point as a row vector with w = 1: elements 12 to 14 hold the translation, and there
// is no divide by w.
TVector3 TransformByMatrix4(const TVector3& p, const TMatrix4& m)
{
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

// The length is approximate, so the result is only close to unit length. A zero vector comes back
// unchanged instead of being divided by zero.
TVector3 NormalizeApprox(const TVector3& v)
{
    const float length = ApproxLength(v);
    return length == 0.0f ? v : v * (1.0f / length);
}

// Scales each 8-bit channel by its own factor. A factor of 1 keeps the channel, 0.5 turns 0x80
// into 0x40, and results above 255 saturate.
uint32_t ModulateColor(uint32_t argb, float a, float r, float g, float b)
{
    // Ordered from the lowest byte up, so index i matches a shift of 8 * i.
    const float k[4] = {b, g, r, a};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(ClampByte(float((argb >> (8 * i)) & 0xFF) * k[i])) << (8 * i);
    return out;
}

// The amounts are in channel units (0 to 255), not fractions, and may be negative. They are
// truncated toward zero before adding, and the sum saturates at 0 and 255.
uint32_t AddColor(uint32_t argb, float a, float r, float g, float b)
{
    const float k[4] = {b, g, r, a};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // Converting NaN or a huge float to an integer is undefined, so both are handled first.
        // The limit of 1024 loses nothing, since a change of 255 already saturates a channel.
        const int32_t add = std::isnan(k[i]) ? 0 : int32_t(std::clamp(k[i], -1024.0f, 1024.0f));
        out |= uint32_t(std::clamp(int32_t((argb >> (8 * i)) & 0xFF) + add, 0, 255)) << (8 * i);
    }
    return out;
}

// The pointers are kept and used again by later frames, so the objects must outlive their use
// here. The rasterizer is stored before SetFlags runs, because SetFlags sends device state only
// when one is bound.
bool CMeshRenderer::Setup(CRasterizerInterface* rasterizer, CCamera* camera, CFogParams* fog, CLightSet* lights,
                          uint32_t flags)
{
    m_DefaultRasterizer = rasterizer;
    m_Rasterizer = rasterizer;
    m_Camera = camera;
    m_Fog = fog;
    m_LightSet = lights;
    SetFlags(flags);
    return true;
}

// The flags are remembered even without a rasterizer, but the device states go only to the one
// bound at the time of the call.
void CMeshRenderer::SetFlags(uint32_t flags)
{
    m_RenderFlags = flags;
    if (!m_Rasterizer)
        return;
    m_Rasterizer->EnablePerspectiveCorrection((flags & RENDER_PERSPECTIVE_CORRECT) != 0);
    m_Rasterizer->EnableFog((flags & RENDER_FOG) != 0);
    m_Rasterizer->EnableBilinearMagnification((flags & RENDER_BILINEAR) != 0);
    m_Rasterizer->EnableCulling(true);
    m_Rasterizer->EnableZTest(true, false);
    m_Rasterizer->EnableZWrite(true);
}

void CMeshRenderer::SetSortTransparent(bool on)
{
    if (on)
        m_RenderFlags |= RENDER_SORT_TRANSPARENT;
    else
        m_RenderFlags &= ~RENDER_SORT_TRANSPARENT;
}

void CMeshRenderer::SetZTest(bool on)
{
    if (m_Rasterizer)
        m_Rasterizer->EnableZTest(on, false);
}

void CMeshRenderer::Clear(bool depth, bool target, uint32_t color)
{
    if (m_Rasterizer)
        m_Rasterizer->Clear(depth, target, color);
}

// Resets the per-frame counters, then derives the viewport and projection constants that the
// projecting and drawing methods read, so it must run before them. With useRasterizer false the
// frame runs without a device: geometry is still projected and queued, but nothing is drawn.
bool CMeshRenderer::BeginFrame(const TBox* viewport, CRasterizerInterface* rasterizer, bool useRasterizer)
{
    m_Rasterizer = useRasterizer ? (rasterizer ? rasterizer : m_DefaultRasterizer) : nullptr;
    if (m_BatchId >= BATCH_ID_RESTART)
        RestartBatchIds();
    // Only the counts go back to zero; the arrays keep their storage for the next frame.
    m_ViewCount = 0;
    EmptyBatch();
    m_DeferredCount = 0;
    m_DeferredVertexCount = 0;
    if (m_Rasterizer) {
        m_Rasterizer->EnableCulling(true);
        m_Rasterizer->EnableZWrite(true);
        m_Rasterizer->SetFogParams(m_Fog);
    }
    // The size comes from the viewport if given, else from the frame buffer, else from this
    // default, which also stays when the rasterizer reports no buffer.
    m_Width = m_Height = float(DEFAULT_VIEWPORT_SIZE);
    if (viewport) {
        m_Width = viewport->max.x - viewport->min.x;
        m_Height = viewport->max.y - viewport->min.y;
    } else if (m_Rasterizer) {
        if (const SurfaceInfo* info = m_Rasterizer->GetFrameBufferInfo()) {
            m_Width = float(info->width);
            m_Height = float(info->height);
        }
    }
    // The visible area is at least as large as the frame buffer, even when the viewport is
    // smaller.
    m_VisibleRight = m_Width;
    m_VisibleBottom = m_Height;
    if (m_Rasterizer)
        if (const SurfaceInfo* info = m_Rasterizer->GetFrameBufferInfo()) {
            m_VisibleRight = std::max(m_VisibleRight, float(info->width));
            m_VisibleBottom = std::max(m_VisibleBottom, float(info->height));
        }
    m_RejectedInstances = 0;
    m_LitGroups = 0;
    m_KeptGroups = 0;
    // The larger side sets one scale for both axes, so pixels stay square. A 640 x 480 viewport
    // gives a half side of 320 and a centre of (320, 240).
    m_HalfSide = std::max(m_Width, m_Height) * 0.5f;
    m_CentreX = m_Width * 0.5f;
    m_CentreY = m_Height * 0.5f;

    if (m_Camera) {
        m_Camera->GetViewMatrix(m_ViewMatrix);
        m_Near = m_Camera->m_Near;
        m_Far = m_Camera->m_Far;
        m_Orthographic = m_Camera->m_Orthographic;
        // Zero camera values yield a zero reciprocal rather than infinity, here and in the scales
        // below.
        m_InvFar = m_Far != 0.0f ? 1.0f / m_Far : 0.0f;
        m_InvNear = m_Near != 0.0f ? 1.0f / m_Near : 0.0f;
        // An empty depth range would divide by zero in every projected depth.
        m_InvDepthRange = m_Far != m_Near ? 1.0f / (m_Far - m_Near) : 0.0f;
        m_FarTimesNear = m_Far * m_Near;
        if (m_Orthographic) {
            // Pixels per view unit: with a larger side of 640 and an ortho width of 10, the scale
            // is 64.
            m_OrthoScale = m_Camera->m_OrthoWidth != 0.0f ? 2.0f * m_HalfSide / m_Camera->m_OrthoWidth : 0.0f;
            m_NearScale = m_OrthoScale;
            m_TextureSizeFactor = 2.0f * m_OrthoScale;
        } else {
            // The field of view is in radians and spans the larger side. At 90 degrees the tangent
            // is 1, so a half side of 320 gives 320 pixels per unit at distance 1.
            const float tanHalf = std::tan(m_Camera->m_FieldOfView * 0.5f);
            m_ProjectionScale = tanHalf != 0.0f ? m_HalfSide / tanHalf : 0.0f;
            m_NearScale = m_Near != 0.0f ? m_ProjectionScale / m_Near : 0.0f;
            m_TextureSizeFactor = 2.0f * m_ProjectionScale;
        }
        // Both depth formulas in ProjectVertex tend to 0 at the near plane, so vertices cut there
        // by MakeNearVertex line up with projected ones.
        m_NearDepth = 0.0f;
        if (m_Fog) {
            m_Fog->Prepare(m_Camera->m_Frame.m_Position);
            if (m_Rasterizer)
                m_Rasterizer->SetFogColor(m_Fog->GetColor());
        }
    }
    return m_Rasterizer ? m_Rasterizer->BeginScene(m_Camera) : true;
}

// Does not draw the deferred list: FlushDeferred has to be called first, since the next BeginFrame
// discards whatever is still queued. A rasterizer passed to BeginFrame lasts for that frame only,
// as the default one is bound again here.
bool CMeshRenderer::EndFrame()
{
    ++m_FrameCounter;
    if (m_Rasterizer)
        m_Rasterizer->EndScene();
    m_Rasterizer = m_DefaultRasterizer;
    return true;
}

// In view space x is the depth, while y and z grow toward the left and top of the screen, hence
// the subtractions from the centre.
void CMeshRenderer::ProjectVertex(TViewVertex& v) const
{
    // Vertices on or before the near plane get marker values instead of a position. Callers must
    // test for them before using the result.
    if (v.x <= m_Near) {
        v.sx = v.sy = 0.0f;
        v.sz = CLIPPED_SZ;
        v.rhw = CLIPPED_RHW;
        return;
    }
    if (m_Orthographic) {
        v.sx = m_CentreX - v.y * m_OrthoScale;
        v.sy = m_CentreY - v.z * m_OrthoScale;
        // Orthographic depth is linear in x, unlike the perspective depth below.
        v.sz = (v.x - m_Near) * m_InvDepthRange;
        v.rhw = 1.0f / v.x;
        return;
    }
    const float w = 1.0f / v.x;
    v.sx = m_CentreX - v.y * m_ProjectionScale * w;
    v.sy = m_CentreY - v.z * m_ProjectionScale * w;
    // Maps near to 0 and far to 1 along a hyperbola, which keeps depth linear in screen space.
    // With near 1 and far 100, x = 1 gives 0, x = 2 gives about 0.505 and x = 100 gives 1.
    v.sz = (m_Far - m_FarTimesNear * w) * m_InvDepthRange;
    v.rhw = w;
}

float CMeshRenderer::HeightFactorAt(const TVector3& world) const { return m_Fog ? m_Fog->HeightFactor(world) : 1.0f; }

// The fog factor travels in the top byte of the specular colour: a factor of 1, also used when
// there is no fog, becomes 0xFF000000. The distance is approximate.
uint32_t CMeshRenderer::FogSpecular(const TVector3& view, float h) const
{
    const float fog = m_Fog ? m_Fog->DistanceFactor(ApproxLength(view), h) : 1.0f;
    return uint32_t(ClampByte(fog * 255.0f)) << 24;
}

// Projects the point at once and returns an index, not a reference, because a later addition may
// move the array.
int32_t CMeshRenderer::AddViewVertex(const TVector3& view, uint32_t specular)
{
    Reserve(m_ViewVertices, size_t(m_ViewCount) + 1);
    TViewVertex& v = m_ViewVertices[size_t(m_ViewCount)];
    // Slots are reused across frames, so old contents are wiped before filling.
    v = TViewVertex();
    v.x = view.x;
    v.y = view.y;
    v.z = view.z;
    v.m_Specular = specular;
    ProjectVertex(v);
    return m_ViewCount++;
}

int32_t CMeshRenderer::AddScreenVertex()
{
    Reserve(m_Batch, size_t(m_BatchCount) + 1);
    m_Batch[size_t(m_BatchCount)] = TScreenVertex{};
    return m_BatchCount++;
}

// Triangle n owns indices 3n to 3n + 2; allocating triangle 4 therefore needs room for 15.
int32_t CMeshRenderer::AllocTriangle()
{
    Reserve(m_Indices, size_t(m_TriangleCount) * 3 + 3);
    return m_TriangleCount++;
}

int32_t CMeshRenderer::AddDeferredVertex()
{
    Reserve(m_DeferredVertices, size_t(m_DeferredVertexCount) + 1);
    m_DeferredVertices[size_t(m_DeferredVertexCount)] = TScreenVertex{};
    return m_DeferredVertexCount++;
}

// The reference holds only until the next item is added, since growth may move the array. Adding
// deferred vertices meanwhile is fine, as they live in another array.
TDeferredItem& CMeshRenderer::AddDeferredItem()
{
    Reserve(m_Deferred, size_t(m_DeferredCount) + 1);
    TDeferredItem& item = m_Deferred[size_t(m_DeferredCount++)];
    item = TDeferredItem();
    return item;
}

// The vertices and indices stay in memory; only the counts restart, and the new id sets the next
// batch apart.
void CMeshRenderer::EmptyBatch()
{
    m_BatchCount = 0;
    m_TriangleCount = 0;
    ++m_BatchId;
}

// Builds the vertex at fraction t from a to b, which the caller must choose so that the point lies
// on the near plane. A negative screenIndex appends a vertex; otherwise that slot is overwritten.
int32_t CMeshRenderer::MakeNearVertex(int32_t screenIndex, const TViewVertex& a, const TViewVertex& b, float t)
{
    // Built in a local because the target slot may be one of the two sources, and appending may
    // move the batch that sa and sb point into.
    TScreenVertex out{};
    const TVector3 view(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    // Uses the precomputed near-plane scale, since ProjectVertex would mark a point on the plane
    // as clipped.
    out.x = m_CentreX - view.y * m_NearScale;
    out.y = m_CentreY - view.z * m_NearScale;
    out.z = m_NearDepth;
    out.rhw = m_InvNear;
    const TScreenVertex* sa = a.m_ScreenIndex >= 0 ? &m_Batch[size_t(a.m_ScreenIndex)] : nullptr;
    const TScreenVertex* sb = b.m_ScreenIndex >= 0 ? &m_Batch[size_t(b.m_ScreenIndex)] : nullptr;
    if (sa && sb) {
        out.u = sa->u + (sb->u - sa->u) * t;
        out.v = sa->v + (sb->v - sa->v) * t;
        out.u2 = sa->u2 + (sb->u2 - sa->u2) * t;
        out.v2 = sa->v2 + (sb->v2 - sa->v2) * t;
        uint32_t diffuse = 0;
        // The mask walks up the four bytes and becomes zero when shifted past the top one, which
        // ends the loop.
        for (uint32_t mask = 0xFF; mask != 0; mask <<= 8) {
            const float ca = float(MaskedChannelTo8Bit(sa->diffuse, mask));
            const float cb = float(MaskedChannelTo8Bit(sb->diffuse, mask));
            const uint32_t c = ClampByte(ca + (cb - ca) * t);
            int shift = 0;
            while (!((mask >> shift) & 1u))
                ++shift;
            diffuse |= c << shift;
        }
        out.diffuse = diffuse;
    } else if (sa || sb) {
        // With only one end in the batch there is nothing to blend, so its colour and texture
        // coordinates are taken as they are.
        const TScreenVertex& only = sa ? *sa : *sb;
        out.diffuse = only.diffuse;
        out.u = only.u, out.v = only.v, out.u2 = only.u2, out.v2 = only.v2;
    }
    // Fog is computed anew at the cut point rather than blended between the ends.
    const TVector3 world = m_Camera ? m_Camera->ViewToWorld(view) : view;
    out.specular = FogSpecular(view, HeightFactorAt(world));
    if (screenIndex < 0)
        screenIndex = AddScreenVertex();
    m_Batch[size_t(screenIndex)] = out;
    return screenIndex;
}

void CMeshRenderer::AddLine(const TVector3& p0, const TVector3& p1, uint32_t argb)
{
    if (!m_Camera)
        return;
    AddViewLine(m_Camera->WorldToView(p0), m_Camera->WorldToView(p1), argb);
}

// Takes two points in view space, shortens the line at the near plane if one end is clipped, and
// draws it immediately through temporary batch slots. If both ends are clipped nothing is drawn.
void CMeshRenderer::AddViewLine(const TVector3& a, const TVector3& b, uint32_t argb)
{
    // This is the specular value FogSpecular yields for a fog factor of 1.
    const int32_t ia = AddViewVertex(a, 0xFF000000u);
    const int32_t ib = AddViewVertex(b, 0xFF000000u);
    const int32_t first = m_BatchCount;
    for (int32_t i : {ia, ib}) {
        TViewVertex& v = m_ViewVertices[size_t(i)];
        v.m_ScreenIndex = AddScreenVertex();
        TScreenVertex& s = m_Batch[size_t(v.m_ScreenIndex)];
        s.x = v.sx, s.y = v.sy, s.z = v.sz, s.rhw = v.rhw;
        s.diffuse = argb;
        s.specular = v.m_Specular;
    }
    // Taken only after both view vertices exist, because adding the second may move the first.
    const TViewVertex& va = m_ViewVertices[size_t(ia)];
    const TViewVertex& vb = m_ViewVertices[size_t(ib)];
    const bool ca = IsClipped(va), cb = IsClipped(vb);
    if (!(ca && cb)) {
        // The fraction runs from the visible end to the clipped one. With near 1, vb.x = 5 and
        // va.x = -3 it is (1 - 5) / (-3 - 5) = 0.5, which lands on x = 1. The divisor cannot be
        // zero, as the ends lie on different sides of the test.
        if (ca)
            MakeNearVertex(va.m_ScreenIndex, vb, va, (m_Near - vb.x) / (va.x - vb.x));
        else if (cb)
            MakeNearVertex(vb.m_ScreenIndex, va, vb, (m_Near - va.x) / (vb.x - va.x));
        if (m_Rasterizer) {
            const uint16_t pair[2] = {0, 1};
            m_Rasterizer->DrawLines(&m_Batch[size_t(first)], 2, pair, 1);
        }
    }
    // Lines are drawn at once: their two vertices need not stay in the batch.
    m_BatchCount = first;
    // The view vertices stay in their list, so their links must be cut before the two batch slots
    // are reused.
    m_ViewVertices[size_t(ia)].m_ScreenIndex = m_ViewVertices[size_t(ib)].m_ScreenIndex = -1;
}

TScreenVertex CMeshRenderer::QuadVertex(float x, float y, float sz, float rhw, uint32_t argb, uint32_t specular,
                                        float u, float v) const
{
    TScreenVertex s{};
    s.x = x, s.y = y, s.z = sz, s.rhw = rhw;
    s.diffuse = argb;
    s.specular = specular;
    s.u = u, s.v = v;
    return s;
}

// Queues a square that faces the screen. It is kept or dropped by its centre alone, and all four
// corners share the centre's depth and fog.
void CMeshRenderer::DrawSprite(const TVector3& centre, float halfSize, CTexture* texture, uint32_t argb)
{
    if (!m_Camera)
        return;
    const TVector3 view = m_Camera->WorldToView(centre);
    if (view.x <= m_Near)
        return;
    TViewVertex c;
    c.x = view.x, c.y = view.y, c.z = view.z;
    ProjectVertex(c);
    const uint32_t specular = FogSpecular(view, HeightFactorAt(centre));
    // Size in pixels shrinks with depth: a scale of 320, a half size of 0.5 and a depth of 10 give
    // 16.
    const float half = m_Orthographic ? halfSize * m_OrthoScale : halfSize * (m_ProjectionScale / view.x);
    if (texture && texture->HasPixels()) {
        if (!texture->GetDeviceTexture() && m_Rasterizer)
            m_Rasterizer->MakeTextureResident(texture);
        // Asked for again, because the texture may have gained its device copy just above, or may
        // still have none.
        if (CDDTexture* device = texture->GetDeviceTexture())
            device->RequestScreenSize(4.0f * half);
    }
    TDeferredItem& item = AddDeferredItem();
    item.m_Kind = DEFERRED_QUAD;
    item.m_Key = view.x;
    item.m_Texture = texture;
    // Only the first index is stored; FlushDeferred draws four consecutive vertices from it, so no
    // others may be added in between.
    item.m_Vertices[0] = m_DeferredVertexCount;
    for (int k = 0; k < 4; ++k) {
        const int32_t i = AddDeferredVertex();
        m_DeferredVertices[size_t(i)] =
            QuadVertex(c.sx + ((k & 1) ? half : -half), c.sy + (k >= 2 ? half : -half), c.sz, c.rhw, argb, specular,
                       (k & 1) ? SPRITE_UV_HIGH : SPRITE_UV_LOW, k >= 2 ? SPRITE_UV_HIGH : SPRITE_UV_LOW);
    }
}

// The pair (c, s) is the direction of one sprite axis on screen, and (s, -c) is the perpendicular
// one. Its length scales the sprite too, so a unit pair keeps halfSize exact.
void CMeshRenderer::DrawRotatedSprite(const TVector3& centre, float c, float s, float halfSize, CTexture* texture,
                                      uint32_t argb)
{
    if (!m_Camera)
        return;
    const TVector3 view = m_Camera->WorldToView(centre);
    if (view.x < m_Near)
        return;
    TViewVertex p;
    p.x = view.x, p.y = view.y, p.z = view.z;
    ProjectVertex(p);
    const uint32_t specular = FogSpecular(view, HeightFactorAt(centre));
    const float half = m_Orthographic ? halfSize * m_OrthoScale : halfSize * (m_ProjectionScale / view.x);
    TDeferredItem& item = AddDeferredItem();
    item.m_Kind = DEFERRED_QUAD;
    item.m_Key = view.x;
    item.m_Texture = texture;
    item.m_Vertices[0] = m_DeferredVertexCount;
    for (int k = 0; k < 4; ++k) {
        // With c = 1 and s = 0, corners 0 to 3 fall at (1, 1), (1, -1), (-1, 1) and (-1, -1) times
        // half.
        const float ax = k < 2 ? c : -c, ay = k < 2 ? s : -s;
        const float px = (k & 1) ? s : -s, py = (k & 1) ? -c : c;
        const int32_t i = AddDeferredVertex();
        m_DeferredVertices[size_t(i)] =
            QuadVertex(p.sx + half * (ax + px), p.sy + half * (ay + py), p.sz, p.rhw, argb, specular,
                       (k & 1) ? SPRITE_UV_HIGH : SPRITE_UV_LOW, k < 2 ? SPRITE_UV_LOW : SPRITE_UV_HIGH);
    }
}

// The two half axes are given in world-sized units along the screen directions, with positive y
// pointing down, and are scaled to pixels by the centre's depth.
void CMeshRenderer::DrawScreenQuad(const TVector3& centre, float ax, float ay, float bx, float by, CTexture* texture,
                                   uint32_t argb)
{
    if (!m_Camera)
        return;
    const TVector3 view = m_Camera->WorldToView(centre);
    if (view.x < m_Near)
        return;
    TViewVertex p;
    p.x = view.x, p.y = view.y, p.z = view.z;
    ProjectVertex(p);
    const uint32_t specular = FogSpecular(view, HeightFactorAt(centre));
    const float scale = m_Orthographic ? m_OrthoScale : m_ProjectionScale / view.x;
    TDeferredItem& item = AddDeferredItem();
    item.m_Kind = DEFERRED_QUAD;
    item.m_Key = view.x;
    item.m_Texture = texture;
    item.m_Vertices[0] = m_DeferredVertexCount;
    for (int k = 0; k < 4; ++k) {
        // Corner 0 lies at +a +b and corner 3 at -a -b.
        const float sa = (k & 1) ? -1.0f : 1.0f, sb = k >= 2 ? -1.0f : 1.0f;
        const int32_t i = AddDeferredVertex();
        m_DeferredVertices[size_t(i)] =
            QuadVertex(p.sx + scale * (sa * ax + sb * bx), p.sy + scale * (sa * ay + sb * by), p.sz, p.rhw, argb,
                       specular, (k & 1) ? SPRITE_UV_HIGH : SPRITE_UV_LOW, k < 2 ? SPRITE_UV_LOW : SPRITE_UV_HIGH);
    }
}

// The half axes are in view space and the corners are projected separately, so a tilted quad gets
// its own depth, perspective and distance fog at each corner.
void CMeshRenderer::DrawViewQuad(const TVector3& centre, const TVector3& a, const TVector3& b, CTexture* texture,
                                 uint32_t argb)
{
    if (!m_Camera)
        return;
    const TVector3 view = m_Camera->WorldToView(centre);
    if (view.x < m_Near)
        return;
    TViewVertex corners[4];
    for (int k = 0; k < 4; ++k) {
        const TVector3 p = view + (k >= 2 ? -b : b) + ((k & 1) ? -a : a);
        // A quad that touches the near plane is dropped whole, not cut. This happens before
        // anything is queued, so the deferred list stays consistent.
        if (p.x <= m_Near)
            return;
        corners[k].x = p.x, corners[k].y = p.y, corners[k].z = p.z;
        ProjectVertex(corners[k]);
    }
    // The height part of the fog is taken once at the centre and shared by the corners.
    const float h = HeightFactorAt(centre);
    if (texture && texture->HasPixels()) {
        if (!texture->GetDeviceTexture() && m_Rasterizer)
            m_Rasterizer->MakeTextureResident(texture);
        const float scale = m_Orthographic ? m_OrthoScale : m_ProjectionScale * corners[3].rhw;
        if (CDDTexture* device = texture->GetDeviceTexture())
            device->RequestScreenSize(4.0f * (std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z)) *
                                      scale);
    }
    TDeferredItem& item = AddDeferredItem();
    item.m_Kind = DEFERRED_QUAD;
    item.m_Key = view.x;
    item.m_Texture = texture;
    item.m_Vertices[0] = m_DeferredVertexCount;
    for (int k = 0; k < 4; ++k) {
        const TViewVertex& c = corners[k];
        const int32_t i = AddDeferredVertex();
        m_DeferredVertices[size_t(i)] =
            QuadVertex(c.sx, c.sy, c.sz, c.rhw, argb, FogSpecular({c.x, c.y, c.z}, h),
                       (k & 1) ? SPRITE_UV_HIGH : SPRITE_UV_LOW, k >= 2 ? SPRITE_UV_LOW : SPRITE_UV_HIGH);
    }
}

// Takes world-space half axes. Like DrawViewQuad, it may queue nothing and does not report it;
// DrawClippedSegment detects that from the item count.
void CMeshRenderer::DrawBeam(const TVector3& centre, const TVector3& a, const TVector3& b, CTexture* texture,
                             uint32_t argb)
{
    if (!m_Camera)
        return;
    DrawViewQuad(centre, m_Camera->WorldToViewDir(a), m_Camera->WorldToViewDir(b), texture, argb);
}

// Draws a camera-facing strip from p0 to p1, shortened at the near plane, with argb0 at the first
// end and argb1 at the second.
void CMeshRenderer::DrawClippedSegment(const TVector3& p0In, const TVector3& p1In, float halfWidth, CTexture* texture,
                                       uint32_t argb0, uint32_t argb1)
{
    if (!m_Camera)
        return;
    TVector3 p0 = p0In, p1 = p1In;
    const TVector3& eye = m_Camera->m_Frame.m_Position;
    const TVector3& forward = m_Camera->m_Frame.m_XAxis;
    // Depth along the view direction, reduced by the half width to leave a margin for the strip's
    // sides.
    const float d0 = forward.Dot(p0 - eye) - halfWidth;
    const float d1 = forward.Dot(p1 - eye) - halfWidth;
    if (d0 < m_Near) {
        if (d1 < m_Near)
            return;
        // With near 1, d0 = -1 and d1 = 3 the fraction is 0.5, so p0 moves halfway to p1. The
        // divisor is not zero, because d1 is at least near while d0 is below it.
        p0 = p0 + (p1 - p0) * ((m_Near - d0) / (d1 - d0));
    } else if (d1 < m_Near) {
        p1 = p1 + (p0 - p1) * ((m_Near - d1) / (d0 - d1));
    }
    const TVector3 half = (p1 - p0) * 0.5f;
    const TVector3 middle = p0 + half;
    // The side is perpendicular to both the line of sight and the segment, which turns the strip
    // toward the eye. A segment pointing straight at the eye has a zero cross product and
    // collapses to no width.
    const TVector3 side = NormalizeApprox(Cross(middle - eye, half)) * halfWidth;
    const int32_t before = m_DeferredCount;
    DrawBeam(middle, side, half, texture, argb0);
    if (m_DeferredCount > before) {
        // Corners 0 and 1 lie on the +half side, which is the p1 end; corners 2 and 3 keep argb0.
        const int32_t first = m_Deferred[size_t(m_DeferredCount - 1)].m_Vertices[0];
        m_DeferredVertices[size_t(first)].diffuse = argb1;
        m_DeferredVertices[size_t(first) + 1].diffuse = argb1;
    }
}

// Draws the queued items from farthest to nearest, so that nearer ones blend over those behind,
// then empties the list and the batch. An empty list returns early and leaves the batch and device
// state untouched.
void CMeshRenderer::FlushDeferred(bool zWrite)
{
    if (m_DeferredCount == 0)
        return;
    // Indices are sorted instead of the items, which stay in place. Items with equal keys come out
    // in no fixed order.
    m_DeferredOrder.resize(size_t(m_DeferredCount));
    for (int32_t i = 0; i < m_DeferredCount; ++i)
        m_DeferredOrder[size_t(i)] = i;
    // A NaN key would break the strict weak order the sort relies on; such items count as farthest.
    auto key = [this](int32_t i) {
        const float k = m_Deferred[size_t(i)].m_Key;
        return std::isnan(k) ? std::numeric_limits<float>::infinity() : k;
    };
    std::sort(m_DeferredOrder.begin(), m_DeferredOrder.end(), [&](int32_t a, int32_t b) { return key(a) > key(b); });
    if (m_Rasterizer) {
        // Quads do not share one winding: an unrotated DrawRotatedSprite winds opposite to
        // DrawSprite, so culling would lose some of them.
        m_Rasterizer->EnableCulling(false);
        m_Rasterizer->EnableZWrite(zWrite);
    }
    for (int32_t index : m_DeferredOrder) {
        const TDeferredItem& item = m_Deferred[size_t(index)];
        // Without a rasterizer nothing is drawn, but the list is still emptied below.
        if (!m_Rasterizer)
            continue;
        if (item.m_Kind == DEFERRED_QUAD) {
            m_Rasterizer->DrawTriangles(&m_DeferredVertices[size_t(item.m_Vertices[0])], 4, QUAD_INDICES, 2,
                                        item.m_Texture, nullptr, m_TextureDetail);
        } else if (item.m_Kind == DEFERRED_TRIANGLE) {
            // A triangle's three vertices need not be adjacent, so they are gathered into the
            // first batch slots. This overwrites pending batch contents, which must be drawn
            // before the flush.
            Reserve(m_Batch, 3);
            for (int k = 0; k < 3; ++k)
                m_Batch[size_t(k)] = m_DeferredVertices[size_t(item.m_Vertices[k])];
            m_Rasterizer->DrawTriangles(m_Batch.data(), 3, TRIANGLE_INDICES, 1, item.m_Texture, nullptr,
                                        m_TextureDetail);
        }
    }
    m_DeferredCount = 0;
    m_DeferredVertexCount = 0;
    EmptyBatch();
    if (m_Rasterizer) {
        // Returns to the state BeginFrame sets, whatever zWrite was.
        m_Rasterizer->EnableCulling(true);
        m_Rasterizer->EnableZWrite(true);
    }
}
