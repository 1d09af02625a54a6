// What one terrain cell draws: its corners on screen, the textured ground with its path and mark layers or the tint
// view, the depth-only pass that lets the scenery sprites hide behind terrain, the selection highlight, the edge
// skirt, the tree (sprite or mesh) and the elements standing on it.
#include "terrain/QuadBucket.h"

#include "core/Camera.h"
#include "render/RasterizerInterface.h"
#include "render/Texture.h"
#include "scene/FogParams.h"
#include "scene/MeshRenderer.h"
#include "terrain/CellDrawContext.h"
#include "terrain/FillScreenTriangle.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/TerrainHost.h"
#include "terrain/TerrainTextures.h"
#include "terrain/TerrainVertex.h"
#include "world/CorvaneElement.h"

#include <algorithm>
#include <cmath>

namespace {

// The fog factor of a view-space point as a specular alpha: 255 without fog.
uint32_t FogAlpha(const CMeshRenderer& context, const TVector3& view)
{
    const CFogParams* fog = context.m_Fog;
    if (!fog || !fog->m_Enabled)
        return 0xFFu;
    const float ax = std::fabs(view.x), ay = std::fabs(view.y), az = std::fabs(view.z);
    const float largest = std::max({ax, ay, az});
    const float distance = largest + (ax + ay + az - largest) * 0.25f;
    const float factor = std::clamp(fog->DistanceFactor(distance, 1.0f), 0.0f, 1.0f);
    return static_cast<uint32_t>(factor * 255.0f);
}

// Takes amount from the channel at shift, only when the result stays within 0..255.
uint32_t Darken(uint32_t colour, int32_t shift, int32_t amount)
{
    const int32_t c = static_cast<int32_t>((colour >> shift) & 0xFF);
    if (c - amount < 0 || c - amount > 255)
        return colour;
    return (colour & ~(0xFFu << shift)) | static_cast<uint32_t>(c - amount) << shift;
}

// The depth-only pass: the two triangles as the depth buffer takes them (winding as the ground's).
void FillDepth(const TCellDrawContext& context, const TScreenVertex c[4])
{
    if (!context.depthBuffer)
        return;
    TScreenVertex d[4];
    for (int k = 0; k < 4; ++k) {
        d[k] = c[k];
        d[k].z = c[k].z * context.depthBufferScale + context.depthBufferOffset;
    }
    SurfaceInfo depthOnly = context.backBuffer;
    depthOnly.pixels = nullptr;
    FillScreenTriangle(d[1], d[2], d[3], depthOnly, context.depthBuffer, 0xFF000000u);
    FillScreenTriangle(d[0], d[2], d[1], depthOnly, context.depthBuffer, 0xFF000000u);
}

// A texture that loaded (a missing file leaves an empty object in the table).
bool Usable(const CTexture* texture) { return texture && texture->GetMipCount() > 0; }

// Without its textures the ground still shows: snow or forest in the cell's light.
constexpr uint32_t BARE_SNOW = 0xE8EEF6u;
constexpr uint32_t BARE_FOREST = 0x2E5C3Cu;

uint32_t Modulate(uint32_t light, uint32_t colour)
{
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8)
        out |= (((light >> shift) & 0xFF) * ((colour >> shift) & 0xFF) / 255) << shift;
    return out;
}

// A cell that reaches behind the near plane (the ground under a low follow camera) is cut at the plane rather
// than left out: each of its two triangles is clipped in view space, its colours and texture coordinates carried
// along, and the pieces projected. At most four vertices a triangle, two triangles a piece.
constexpr int32_t MAX_CLIPPED_CELL_VERTICES = 8;
constexpr int32_t MAX_CLIPPED_CELL_INDICES = 12;
// Just in front of the plane, so that every clipped vertex projects.
constexpr float NEAR_CLIP_MARGIN = 1.0e-3f;

struct TClipVertex
{
    TVector3 view;
    TScreenVertex screen;
};

uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu), cb = static_cast<float>((b >> shift) & 0xFFu);
        const float c = std::clamp(ca + (cb - ca) * t, 0.0f, 255.0f);
        out |= static_cast<uint32_t>(c + 0.5f) << shift;
    }
    return out;
}

TClipVertex LerpClip(const TClipVertex& a, const TClipVertex& b, float t)
{
    TClipVertex r = a;
    r.view = a.view + (b.view - a.view) * t;
    r.screen.diffuse = LerpColour(a.screen.diffuse, b.screen.diffuse, t);
    r.screen.specular = LerpColour(a.screen.specular, b.screen.specular, t);
    r.screen.u = a.screen.u + (b.screen.u - a.screen.u) * t;
    r.screen.v = a.screen.v + (b.screen.v - a.screen.v) * t;
    r.screen.u2 = a.screen.u2 + (b.screen.u2 - a.screen.u2) * t;
    r.screen.v2 = a.screen.v2 + (b.screen.v2 - a.screen.v2) * t;
    return r;
}

// The cut cell as screen vertices and triangle indices; the number of triangles (0 when all of it is behind).
int32_t ClipCellToNearPlane(const CMeshRenderer& rc, const TClipVertex corners[4],
                            TScreenVertex out[MAX_CLIPPED_CELL_VERTICES], uint16_t indices[MAX_CLIPPED_CELL_INDICES],
                            int32_t& vertexCount)
{
    const float plane = rc.m_Near + NEAR_CLIP_MARGIN;
    vertexCount = 0;
    int32_t triangles = 0;
    for (int32_t t = 0; t < 2; ++t) {
        const TClipVertex* in[3] = {&corners[CELL_INDICES[3 * t]], &corners[CELL_INDICES[3 * t + 1]],
                                    &corners[CELL_INDICES[3 * t + 2]]};
        TClipVertex piece[4];
        int32_t n = 0;
        for (int32_t i = 0; i < 3; ++i) {
            const TClipVertex& a = *in[i];
            const TClipVertex& b = *in[(i + 1) % 3];
            const bool aIn = a.view.x >= plane, bIn = b.view.x >= plane;
            if (aIn)
                piece[n++] = a;
            if (aIn != bIn)
                piece[n++] = LerpClip(a, b, (plane - a.view.x) / (b.view.x - a.view.x));
        }
        if (n < 3)
            continue;
        const int32_t first = vertexCount;
        for (int32_t i = 0; i < n; ++i) {
            TViewVertex p;
            p.x = piece[i].view.x;
            p.y = piece[i].view.y;
            p.z = piece[i].view.z;
            rc.ProjectVertex(p);
            TScreenVertex& v = out[vertexCount++];
            v = piece[i].screen;
            v.x = p.sx;
            v.y = p.sy;
            v.z = p.sz;
            v.rhw = p.rhw;
            v.specular = (v.specular & 0x00FFFFFFu) | FogAlpha(rc, piece[i].view) << 24;
        }
        for (int32_t i = 1; i + 1 < n; ++i) {
            indices[3 * triangles] = static_cast<uint16_t>(first);
            indices[3 * triangles + 1] = static_cast<uint16_t>(first + i);
            indices[3 * triangles + 2] = static_cast<uint16_t>(first + i + 1);
            ++triangles;
        }
    }
    return triangles;
}

// A cell that reaches behind the near plane, cut at it: the part in front drawn with the cell's layers. Its depth
// pass is left out, as the cut cell is next to the camera and hides nothing behind it.
void DrawCutCell(CQuadBucket& cell, const TCellDrawContext& context, const TScreenVertex corners[4], bool powerView,
                 bool tintView)
{
    const CMeshRenderer& rc = *context.renderContext;
    const CTerrainVertex* grid = cell.m_Host->GetVertexArray();
    TClipVertex clip[4];
    for (int k = 0; k < 4; ++k) {
        clip[k].view = TransformByMatrix4(grid[cell.GetCornerVertexIndex(k)].m_Position, rc.m_ViewMatrix);
        clip[k].screen = corners[k];
    }
    TScreenVertex cut[MAX_CLIPPED_CELL_VERTICES];
    uint16_t indices[MAX_CLIPPED_CELL_INDICES];
    int32_t count = 0;
    const int32_t triangles = ClipCellToNearPlane(rc, clip, cut, indices, count);
    if (triangles == 0)
        return;
    cell.m_DrawStamp = context.frame;
    CRasterizerInterface* rasterizer = context.rasterizer;
    if (tintView || !context.textures) {
        for (int32_t k = 0; k < count; ++k)
            cut[k].diffuse = cell.TintColour(cut[k].diffuse, powerView);
        rasterizer->DrawTriangles(cut, count, indices, triangles, nullptr, nullptr, 1.0f);
        return;
    }
    const CTerrainTextures& textures = *context.textures;
    CTexture* layers[3] = {cell.GetBaseTexture(textures), cell.GetGroundPathTexture(),
                           cell.GetMarkTexture(textures, powerView)};
    TScreenVertex layer[MAX_CLIPPED_CELL_VERTICES];
    if (!Usable(layers[0])) {
        for (int32_t k = 0; k < count; ++k) {
            layer[k] = cut[k];
            layer[k].diffuse = Modulate(layer[k].diffuse, cell.HasFlags(CF_TREES) ? BARE_FOREST : BARE_SNOW);
        }
        rasterizer->DrawTriangles(layer, count, indices, triangles, nullptr, nullptr, 1.0f);
        layers[0] = nullptr;
    }
    for (CTexture* texture : layers) {
        if (!Usable(texture))
            continue;
        std::copy(cut, cut + count, layer);
        rasterizer->DrawTriangles(layer, count, indices, triangles, texture, nullptr, 1.0f);
    }
}

} // namespace

CSpriteCachedMesh* CQuadBucket::GetTreeMesh() const
{
    if (m_TreeKind <= 0 || !m_Host)
        return nullptr;
    return m_Host->TreeMesh(m_TreeKind);
}

CTexture* CQuadBucket::GetBaseTexture(const CTerrainTextures& textures) const
{
    if (m_Overlay)
        return m_Overlay;
    return textures.Get(TT_PLAIN_SNOW + std::clamp(m_BaseVariant, 0, BASE_VARIANTS - 1));
}

CTexture* CQuadBucket::GetGroundPathTexture() const
{
    if (!HasFlags(CF_PATH))
        return nullptr;
    return GetSnowCoverLevel() == 2 ? m_SnowyPathTexture : m_PathTexture;
}

CTexture* CQuadBucket::GetMarkTexture(const CTerrainTextures& textures, bool powerView) const
{
    if (powerView)
        return textures.Get(HasFlags(CF_POWERED) ? TT_POWERED : TT_GRIDLINE);
    if (HasFlags(CF_LITTER))
        return textures.Get(TT_LITTER);
    if (HasFlags(CF_YELLOW_SNOW))
        return textures.Get(TT_YELLOW_SNOW);
    return nullptr;
}

uint32_t CQuadBucket::TintColour(uint32_t colour, bool powerView) const
{
    if (HasFlags(CF_PATH))
        colour &= 0xFF7F7F7Fu;
    if (powerView) {
        if (HasFlags(CF_POWERED)) {
            colour = Darken(colour, 16, 48);
            colour = Darken(colour, 8, 48);
        }
    } else if (HasFlags(CF_LITTER)) {
        colour = Darken(colour, 16, 10);
        colour = Darken(colour, 8, 16);
        colour = Darken(colour, 0, 22);
    } else if (HasFlags(CF_YELLOW_SNOW)) {
        colour = Darken(colour, 0, 48);
    }
    return colour;
}

void CQuadBucket::PlaceCornersOverhead(const TCellDrawContext& context, TScreenVertex corners[4]) const
{
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    for (int k = 0; k < 4; ++k) {
        const CTerrainVertex& v = vertices[GetCornerVertexIndex(k)];
        corners[k] = GetScreenCorner(k);
        corners[k].x = context.scroll.x + v.m_ScreenX;
        corners[k].y = context.scroll.y + v.m_ScreenY;
        corners[k].z = context.scroll.z + v.m_ScreenDepth;
        corners[k].rhw = 0.5f;
    }
}

bool CQuadBucket::ProjectCorners(const TCellDrawContext& context, TScreenVertex corners[4]) const
{
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    const CMeshRenderer& rc = *context.renderContext;
    bool visible = true;
    for (int k = 0; k < 4; ++k) {
        const CTerrainVertex& v = vertices[GetCornerVertexIndex(k)];
        const TVector3 view = TransformByMatrix4(v.m_Position, rc.m_ViewMatrix);
        TViewVertex p;
        p.x = view.x;
        p.y = view.y;
        p.z = view.z;
        rc.ProjectVertex(p);
        if (CMeshRenderer::IsClipped(p))
            visible = false;
        corners[k] = GetScreenCorner(k);
        corners[k].x = p.sx;
        corners[k].y = p.sy;
        corners[k].z = p.sz;
        corners[k].rhw = p.rhw;
        corners[k].specular = (corners[k].specular & 0x00FFFFFFu) | FogAlpha(rc, view) << 24;
    }
    return visible;
}

void CQuadBucket::DrawOverlays(const TCellDrawContext& context, bool powerView, bool tintView)
{
    CRasterizerInterface* rasterizer = context.rasterizer;
    if (!rasterizer || !m_Host)
        return;
    const bool orthographic = !context.renderContext || context.renderContext->m_Orthographic;
    TScreenVertex corners[4];
    if (orthographic) {
        PlaceCornersOverhead(context, corners);
    } else if (!ProjectCorners(context, corners)) {
        DrawCutCell(*this, context, corners, powerView, tintView);
        return;
    }
    m_DrawStamp = context.frame;

    if (tintView || !context.textures) {
        for (TScreenVertex& c : corners)
            c.diffuse = TintColour(c.diffuse, powerView);
        if (rasterizer->GetKind() == 1 && orthographic) {
            FillScreenTriangle(corners[1], corners[2], corners[3], context.backBuffer, context.depthBuffer,
                               corners[3].diffuse);
            FillScreenTriangle(corners[0], corners[2], corners[1], context.backBuffer, context.depthBuffer,
                               corners[0].diffuse);
            return;
        }
        rasterizer->DrawTriangles(corners, 4, CELL_INDICES, 2, nullptr, nullptr, 1.0f);
        FillDepth(context, corners);
        return;
    }

    const CTerrainTextures& textures = *context.textures;
    CTexture* layers[3] = {GetBaseTexture(textures), GetGroundPathTexture(), GetMarkTexture(textures, powerView)};
    if (!Usable(layers[0])) {
        TScreenVertex bare[4] = {corners[0], corners[1], corners[2], corners[3]};
        for (TScreenVertex& c : bare)
            c.diffuse = Modulate(c.diffuse, HasFlags(CF_TREES) ? BARE_FOREST : BARE_SNOW);
        rasterizer->DrawTriangles(bare, 4, CELL_INDICES, 2, nullptr, nullptr, 1.0f);
        layers[0] = nullptr;
    }
    for (CTexture* texture : layers) {
        if (!Usable(texture))
            continue;
        // The rasterizer may overwrite the vertices' colour words, so every layer starts from the cell's corners.
        TScreenVertex layer[4] = {corners[0], corners[1], corners[2], corners[3]};
        rasterizer->DrawTriangles(layer, 4, CELL_INDICES, 2, texture, nullptr, 1.0f);
    }
    FillDepth(context, corners);
}

void CQuadBucket::DrawTreeMesh(const TCellDrawContext& context)
{
    if (!context.renderContext || m_DrawStamp != context.frame || !HasFlags(CF_TREES))
        return;
    if (CSpriteCachedMesh* tree = GetTreeMesh())
        tree->RenderMesh(context.renderContext, m_TreePosition, static_cast<float>(GetSnowCoverLevel()),
                         m_TreeDirection);
}

void CQuadBucket::Draw3D(const TCellDrawContext& context)
{
    if (!context.renderContext)
        return;
    DrawTreeMesh(context);
    for (CCorvaneElement* element : m_Elements)
        element->Draw(context.renderContext);
}

void CQuadBucket::DrawTreeSprite(const TCellDrawContext& context, const SurfaceInfo& target)
{
    if (!context.renderContext || !HasFlags(CF_TREES))
        return;
    CSpriteCachedMesh* tree = GetTreeMesh();
    if (!tree)
        return;
    const TVector3 view = TransformByMatrix4(m_TreePosition, context.renderContext->m_ViewMatrix);
    tree->RenderSprite(context.renderContext, view, target, GetSnowCoverLevel(), TVector3(1.0f, 0.0f, 0.0f),
                       m_ShadeLevel, false, 0xFF00FF00u);
}

void CQuadBucket::DrawElements(const TCellDrawContext& context, SurfaceInfo& target)
{
    if (!context.renderContext)
        return;
    for (CCorvaneElement* element : m_Elements)
        element->m_ScreenPosition = TransformByMatrix4(*element->GetPosition(), context.renderContext->m_ViewMatrix);
    if (context.hideElementOverlays)
        return;
    for (CCorvaneElement* element : m_Elements)
        element->DrawOverlay(context.renderContext, &target, m_ShadeLevel);
}

void CQuadBucket::DrawSelectionHighlight(const TCellDrawContext& context, const SurfaceInfo& target)
{
    if (m_HighlightStamp != context.frame || m_HighlightColour < 0 || m_HighlightColour > 2 || !m_Host)
        return;
    const uint32_t colour = HIGHLIGHT_COLOURS[m_HighlightColour];
    TScreenVertex corners[4];
    if (!context.renderContext || context.renderContext->m_Orthographic)
        PlaceCornersOverhead(context, corners);
    else if (!ProjectCorners(context, corners))
        return;
    for (TScreenVertex& c : corners)
        c.z = c.z * context.depthBufferScale + context.depthBufferOffset;
    FillScreenTriangle(corners[1], corners[2], corners[3], target, context.depthBuffer, colour);
    FillScreenTriangle(corners[0], corners[2], corners[1], target, context.depthBuffer, colour);
}

bool CQuadBucket::DrawEdgeFace(const TCellDrawContext& context, float baseHeight, bool fixedScale, int32_t side)
{
    static constexpr int32_t ENDS[4][2] = {{2, 3}, {3, 1}, {1, 0}, {0, 2}};
    if (side < 0 || side > 3 || !context.rasterizer || !context.renderContext || !m_Host)
        return false;
    const CMeshRenderer& rc = *context.renderContext;
    const CTerrainVertex* vertices = m_Host->GetVertexArray();
    const int32_t rows = m_Host->GetRows();
    const CTerrainVertex* ends[2] = {&vertices[GetCornerVertexIndex(ENDS[side][0])],
                                     &vertices[GetCornerVertexIndex(ENDS[side][1])]};
    if (!rc.m_Orthographic) {
        // A camera on the ground's side of the edge sees the face's back, which the ground in front of it always
        // hides. The software back end paints the ground without a depth test and the skirt after it, so such a
        // face would cover ground it lies under: it is left out (the overhead view picks its sides by direction).
        static constexpr int32_t INNER[4] = {0, 0, 2, 1};
        const TVector3& p = ends[0]->m_Position;
        const TVector3 a = TransformByMatrix4(p, rc.m_ViewMatrix);
        const TVector3 b = TransformByMatrix4(ends[1]->m_Position, rc.m_ViewMatrix);
        const TVector3 low = TransformByMatrix4(TVector3(p.x, p.y, baseHeight), rc.m_ViewMatrix);
        const TVector3 inner =
            TransformByMatrix4(vertices[GetCornerVertexIndex(INNER[side])].m_Position, rc.m_ViewMatrix);
        // The camera is the view's origin: the face shows its front only with the origin and the cell's inner
        // corner on opposite sides of its plane.
        const TVector3 normal = Cross(b - a, low - a);
        if (!(Dot(normal, a) * Dot(normal, inner - a) > 0.0f))
            return false;
    }
    // The texture runs along the edge and repeats every 32 cells, F's u lying in 0..1.
    auto numerator = [&](const CTerrainVertex& v) {
        switch (side) {
        case 0: return static_cast<int32_t>(v.m_Column);
        case 1: return static_cast<int32_t>(v.m_Row);
        case 2: return rows - v.m_Column;
        default: return rows - v.m_Row;
        }
    };
    const int32_t e = numerator(*ends[0]) / SKIRT_TEXTURE_CELLS;
    const float span = SKIRT_TEXTURE_TOP - baseHeight;
    TScreenVertex face[4] = {};
    for (int k = 0; k < 2; ++k) {
        const CTerrainVertex& v = *ends[k];
        const float u = static_cast<float>(numerator(v)) / SKIRT_TEXTURE_CELLS - static_cast<float>(e);
        const TVector3 top = TransformByMatrix4(v.m_Position, rc.m_ViewMatrix);
        const TVector3 bottom =
            TransformByMatrix4(TVector3(v.m_Position.x, v.m_Position.y, baseHeight), rc.m_ViewMatrix);
        if (top.x <= SKIRT_NEAREST_DEPTH || bottom.x <= SKIRT_NEAREST_DEPTH)
            return false;
        // Terrain point k, lowered point 3 - k (F, S, S lowered, F lowered).
        TScreenVertex& t = face[k];
        TScreenVertex& b = face[3 - k];
        t.u = t.u2 = b.u = b.u2 = u;
        t.v = t.v2 = span != 0.0f ? (v.m_Position.z - baseHeight) / span : 0.0f;
        b.v = b.v2 = 0.0f;
        t.rhw = 1.0f / top.x;
        b.rhw = 1.0f / bottom.x;
        if (rc.m_Orthographic) {
            t.x = context.scroll.x + v.m_ScreenX;
            t.y = context.scroll.y + v.m_ScreenY;
            t.z = context.scroll.z + v.m_ScreenDepth;
        } else {
            const float k2 = t.rhw * rc.m_ProjectionScale;
            t.x = rc.m_CentreX - top.y * k2;
            t.y = rc.m_CentreY - top.z * k2;
            t.z = (rc.m_Far - rc.m_FarTimesNear * t.rhw) * rc.m_InvDepthRange;
        }
        const float scale = fixedScale ? rc.m_OrthoScale : b.rhw * rc.m_ProjectionScale;
        b.x = rc.m_CentreX - bottom.y * scale;
        b.y = rc.m_CentreY - bottom.z * scale;
        b.z = rc.m_Orthographic ? bottom.x * context.depthScale
                                : (rc.m_Far - rc.m_FarTimesNear * b.rhw) * rc.m_InvDepthRange;
    }
    for (TScreenVertex& v : face) {
        v.diffuse = context.edgeColours[side];
        v.specular = 0;
    }
    CTexture* texture = context.textures ? context.textures->Get(TT_WORLD_EDGE) : nullptr;
    if (!Usable(texture))
        texture = nullptr;
    TScreenVertex drawn[4] = {face[0], face[1], face[2], face[3]};
    context.rasterizer->DrawTriangles(drawn, 4, SKIRT_INDICES, 2, texture, nullptr, 1.0f);
    if (context.depthBuffer) {
        for (TScreenVertex& v : face)
            v.z = v.z * context.depthBufferScale + context.depthBufferOffset;
        SurfaceInfo depthOnly = context.backBuffer;
        depthOnly.pixels = nullptr;
        FillScreenTriangle(face[0], face[2], face[1], depthOnly, context.depthBuffer, 0xFF000000u);
        FillScreenTriangle(face[2], face[0], face[3], depthOnly, context.depthBuffer, 0xFF000000u);
    }
    return true;
}
