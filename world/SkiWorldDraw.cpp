// The ski world's frame: the sky, the overhead view through its picture cache, the follow view, the slope line
// and the composition of the overhead picture into the back buffer.
#include "world/SkiWorld.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/MouseCursor.h"
#include "core/Settings.h"
#include "core/ViewVolume.h"
#include "scene/FogParams.h"
#include "platform/Keyboard.h"
#include "render/RasterizerInterface.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/QuadBucketNode.h"
#include "terrain/TerrainVertex.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UILabel.h"
#include "world/CorvaneElement.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiObserverCam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int SKY_BASE[3] = {161, 179, 244};
constexpr int SKY_NIGHT[3] = {28, 39, 80};
// Cells drawn between flushes of the rasterizer's triangle queue (two triangles each).
constexpr size_t CELLS_PER_BATCH = 3000;
// The flat colours of the terrain until the terrain look gives the cells their textures: snow, forest.
constexpr uint32_t SNOW_COLOUR = 0xE8EEF6;
constexpr uint32_t FOREST_COLOUR = 0x2E5C3C;
constexpr uint32_t OBJECT_HIGHLIGHT = 0xD02020;
constexpr uint32_t TREE_HIGHLIGHT = 0x20B020;
constexpr uint32_t SLOPE_LINE_COLOUR = 0xFF00FF00u;
constexpr int32_t CURSOR_REFRESH_CELLS = 256;
constexpr int32_t HELP_BOX_STEP = 10;
constexpr int32_t HELP_BOX_PADDING = 14;
constexpr int32_t HELP_TEXT_RISE = 18;

uint32_t Blend(const int a[3], const int b[3], float k)
{
    uint32_t out = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int c = std::clamp(a[i] + static_cast<int>((b[i] - a[i]) * k), 0, 255);
        out |= static_cast<uint32_t>(c) << (16 - 8 * i);
    }
    return out;
}

// The base colour lit by the mean of three packed corner lights.
uint32_t LitColour(uint32_t base, uint32_t l0, uint32_t l1, uint32_t l2)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t light = (((l0 >> shift) & 0xFF) + ((l1 >> shift) & 0xFF) + ((l2 >> shift) & 0xFF)) / 3;
        out |= (((base >> shift) & 0xFF) * light / 255) << shift;
    }
    return out;
}
// The elements standing on the visible cells: in the overhead view as sprites into the frame over the finished
// terrain picture (never into the cached picture, as elements move), in the perspective view as meshes. An element
// in the lists of several cells (a lift and its pieces) draws once per frame by its own stamp.
void DrawVisibleElements(CMeshRenderer* renderContext, const std::vector<CQuadBucket*>& cells, bool overhead)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (!rasterizer || !renderContext->m_Camera)
        return;
    SurfaceInfo* target = overhead ? rasterizer->LockBackBuffer() : nullptr;
    if (overhead && (!target || !target->pixels))
        return;
    const CCamera& camera = *renderContext->m_Camera;
    for (CQuadBucket* cell : cells) {
        if (cell->m_Elements.empty())
            continue;
        // A copy: drawing never changes the lists, but an element's draw may reach code that does.
        const std::vector<CCorvaneElement*> elements = cell->m_Elements;
        for (CCorvaneElement* element : elements) {
            if (overhead) {
                element->m_ScreenPosition = camera.WorldToView(*element->GetPosition());
                element->DrawOverlay(renderContext, target, cell->m_ShadeLevel);
            } else {
                element->Draw(renderContext);
            }
        }
    }
}

} // namespace

uint32_t CSkiWorld::SkyColour() const
{
    const float d = m_LogicLayer ? m_LogicLayer->DaylightFactor() : 1.0f;
    return Blend(SKY_BASE, SKY_NIGHT, 1.0f - d);
}

void CSkiWorld::CreateScrollSurfaces()
{
    const int32_t rw = GetViewWidth(), rh = GetViewHeight();
    DebugPrintf("RastWidth: %d, RastHeight: %d, WorldWidth: %d, WorldHeight: %d\n", static_cast<int>(rw),
                static_cast<int>(rh), static_cast<int>(GetClientWidth()), static_cast<int>(GetClientHeight()));
    m_ViewCache.CreateSurfaces(rw, rh);
}

void CSkiWorld::UpdateSkyColour(CMeshRenderer* renderContext)
{
    std::fill(m_ViewCache.m_PickP.begin(), m_ViewCache.m_PickP.end(), PICK_NONE);
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (!rasterizer)
        return;
    const float d = m_LogicLayer ? m_LogicLayer->DaylightFactor() : 1.0f;
    CFogParams* fog = renderContext->m_Fog;
    if (IsPerspectiveView() && m_FollowFog.enabled && fog && fog->m_Enabled) {
        const uint32_t colour = Blend(SKY_BASE, SKY_NIGHT, (1.0f - d) * 0.5f);
        m_FollowFog.colours[0] = m_FollowFog.colours[1] = colour;
        TFogSettings settings;
        settings.m_Uniform = 1;
        settings.m_NearFloor = m_FollowFog.start;
        settings.m_FogDistance = m_FollowFog.end - m_FollowFog.start;
        settings.m_LowColor = settings.m_HighColor = colour;
        fog->Set(settings);
        rasterizer->EnableFog(true);
        rasterizer->Clear(true, true, colour);
        return;
    }
    rasterizer->Clear(true, true, Blend(SKY_BASE, SKY_NIGHT, 1.0f - d));
    rasterizer->EnableFog(false);
}

void CSkiWorld::RenderFrame(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (m_RefreshRequest || m_OrbitDirty) {
        PlaceOrbitCamera();
        RefreshCamera();
        m_OrbitDirty = false;
    }
    if (!renderContext || !renderContext->m_Camera) {
        ComposeViewCache(renderContext);
        return;
    }
    ++m_FrameCounter;

    TViewCacheFrame frame;
    frame.camera = renderContext->m_Camera;
    frame.orthographic = renderContext->m_Camera->m_Orthographic;
    frame.rotating = m_Rotating;
    frame.menuOpen = MenuOpenFlag != 0;
    frame.clientWidth = GetViewWidth();
    frame.clientHeight = GetViewHeight();
    if (m_LogicLayer && m_LogicLayer->GetStats()) {
        const CResortStats& stats = *m_LogicLayer->GetStats();
        const float span = stats.m_HighestSnowDepth - stats.m_LowestSnowDepth;
        frame.snowFraction = span != 0.0f ? (stats.m_SnowDepth - stats.m_LowestSnowDepth) / span : 0.0f;
    }
    m_ViewCache.BeginFrame(frame);
    if (!m_ViewCache.HasSurfaces())
        m_ViewCache.m_Allowed = false;

    if (m_ViewCache.Restores()) {
        m_ViewCache.RestoreSaved();
        if (m_MouseCursor)
            m_MouseCursor->Update();
    } else {
        UpdateSkyColour(renderContext);
    }
    if (m_LogicLayer && !m_LogicLayer->m_NoDrawYet && !MenuOpenFlag)
        RenderScene(renderContext, view);
    m_RefreshRequest = false;
    ComposeViewCache(renderContext);
    if (m_LogicLayer && !m_LogicLayer->m_NoDrawYet && !MenuOpenFlag && renderContext->m_Camera->m_Orthographic)
        DrawVisibleElements(renderContext, m_VisibleCells, true);
}

void CSkiWorld::CollectCells(CMeshRenderer* renderContext)
{
    m_VisibleCells.clear();
    m_RedrawCells.clear();
    CQuadBucketNode* root = m_LogicLayer->GetQuadTreeRoot();
    if (!root)
        return;
    CCamera& camera = *renderContext->m_Camera;
    if (camera.m_Orthographic) {
        const CViewVolume volume(camera, TBox(TVector3(0.0f, -0.01f, -0.01f), TVector3(1.0f, 1.01f, 1.01f)));
        root->CollectVisible(volume, m_VisibleCells);
    } else {
        CViewVolume volume;
        volume.FromCamera(camera);
        root->CollectVisible(volume, m_VisibleCells);
    }
    if (m_ViewCache.m_Allowed && m_ViewCache.m_Valid)
        return;
    if (m_ViewCache.m_Allowed && m_ViewCache.m_Scroll) {
        const float size[2] = {static_cast<float>(GetViewWidth()), static_cast<float>(GetViewHeight())};
        const float offsets[2] = {m_ViewCache.m_PixelOffset.y, m_ViewCache.m_PixelOffset.z};
        for (int axis = 0; axis < 2; ++axis) {
            const float offset = offsets[axis];
            if (std::fabs(offset) < 0.5f)
                continue;
            TBox strip(TVector3(-0.1f, -0.1f, -0.1f), TVector3(1.1f, 1.1f, 1.1f));
            float& lo = axis == 0 ? strip.min.y : strip.min.z;
            float& hi = axis == 0 ? strip.max.y : strip.max.z;
            if (offset > 0.0f)
                lo = 1.0f - (offset + 1.0f) / size[axis];
            else
                hi = (2.0f - offset) / size[axis];
            const CViewVolume volume(camera, strip);
            root->CollectVisible(volume, m_RedrawCells);
        }
        return;
    }
    m_RedrawCells = m_VisibleCells;
}

void CSkiWorld::DrawCells(CMeshRenderer* renderContext, const std::vector<CQuadBucket*>& cells)
{
    CRasterizerInterface* rasterizer = renderContext->m_Rasterizer;
    CSkiLogicLayer& layer = *m_LogicLayer;
    if (!rasterizer || cells.empty() || !layer.HasTerrain())
        return;
    for (CQuadBucket* cell : cells)
        cell->m_DrawStamp = m_FrameCounter;

    const CCamera& camera = *renderContext->m_Camera;
    const bool perspective = !camera.m_Orthographic;
    const bool highlight = PlatformIsKeyDown(VK_CONTROL) && PlatformIsKeyDown('H');
    // Far cells first: the terrain is a height field, so rows and columns taken from the far side draw it
    // correctly without a depth test.
    const TVector3& forward = camera.m_Frame.m_XAxis;
    const int32_t columns = layer.GetColumns(), rows = layer.GetRows();
    const bool rowsDown = forward.y > 0.0f, columnsDown = forward.x > 0.0f;
    CTerrainVertex* vertices = layer.GetVertexArray();
    CQuadBucket* grid = layer.GetCellArray();

    rasterizer->EnableCulling(false);
    rasterizer->EnablePerspectiveCorrection(false);
    rasterizer->EnableZTest(false, false);
    rasterizer->EnableZWrite(false);
    rasterizer->SetDrawingEnabled(true);

    std::vector<TScreenVertex> batch;
    std::vector<uint16_t> indices;
    batch.reserve(CELLS_PER_BATCH * 4);
    indices.reserve(CELLS_PER_BATCH * 6);
    auto flush = [&] {
        if (batch.empty())
            return;
        rasterizer->DrawTriangles(batch.data(), static_cast<int32_t>(batch.size()), indices.data(),
                                  static_cast<int32_t>(indices.size() / 3), nullptr, nullptr, 1.0f);
        rasterizer->EndScene();
        rasterizer->BeginScene(renderContext->m_Camera);
        rasterizer->EnableCulling(false);
        rasterizer->EnableZTest(false, false);
        rasterizer->EnableZWrite(false);
        batch.clear();
        indices.clear();
    };

    int32_t drawn = 0;
    for (int32_t ri = 0; ri < rows; ++ri) {
        const int32_t r = rowsDown ? rows - 1 - ri : ri;
        for (int32_t ci = 0; ci < columns; ++ci) {
            const int32_t c = columnsDown ? columns - 1 - ci : ci;
            CQuadBucket& cell = grid[static_cast<size_t>(r) * columns + c];
            if (cell.m_DrawStamp != m_FrameCounter)
                continue;
            TScreenVertex corners[4];
            bool clipped = false;
            for (int k = 0; k < 4; ++k) {
                const CTerrainVertex& v = vertices[cell.GetCornerVertexIndex(k)];
                TScreenVertex& s = corners[k];
                s = TScreenVertex{};
                if (perspective) {
                    TViewVertex vv;
                    const TVector3 p = camera.WorldToView(v.m_Position);
                    vv.x = p.x;
                    vv.y = p.y;
                    vv.z = p.z;
                    renderContext->ProjectVertex(vv);
                    if (CMeshRenderer::IsClipped(vv))
                        clipped = true;
                    s.x = vv.sx;
                    s.y = vv.sy;
                    s.z = vv.sz;
                    s.rhw = vv.rhw;
                } else {
                    s.x = v.m_ScreenX + m_OriginShift.x;
                    s.y = v.m_ScreenY + m_OriginShift.y;
                    s.z = v.m_ScreenDepth + m_OriginShift.z;
                    s.rhw = v.m_ScreenInvDepth;
                }
                s.specular = 0xFF000000u;
            }
            if (clipped)
                continue;
            uint32_t base = cell.HasFlags(CF_TREES) ? FOREST_COLOUR : SNOW_COLOUR;
            if (highlight && cell.HasFlags(CF_OBJECT))
                base = OBJECT_HIGHLIGHT;
            else if (highlight && cell.HasFlags(CF_TREES))
                base = TREE_HIGHLIGHT;
            const uint32_t l[4] = {cell.m_Corners[0].diffuse, cell.m_Corners[1].diffuse, cell.m_Corners[2].diffuse,
                                   cell.m_Corners[3].diffuse};
            const uint32_t first = LitColour(base, l[0], l[1], l[2]);
            const uint32_t second = LitColour(base, l[1], l[3], l[2]);
            const uint16_t at = static_cast<uint16_t>(batch.size());
            // Two triangles, each of one colour: the untextured path colours a triangle by its first vertex.
            TScreenVertex a = corners[0], b = corners[1], c2 = corners[2];
            a.diffuse = b.diffuse = c2.diffuse = first;
            TScreenVertex d = corners[1], e = corners[3], f = corners[2];
            d.diffuse = e.diffuse = f.diffuse = second;
            batch.insert(batch.end(), {a, b, c2, d, e, f});
            indices.insert(indices.end(), {at, static_cast<uint16_t>(at + 1), static_cast<uint16_t>(at + 2),
                                           static_cast<uint16_t>(at + 3), static_cast<uint16_t>(at + 4),
                                           static_cast<uint16_t>(at + 5)});
            if (batch.size() >= CELLS_PER_BATCH * 6)
                flush();
            if (++drawn % CURSOR_REFRESH_CELLS == 0 && m_MouseCursor)
                m_MouseCursor->Update();
        }
    }
    flush();
}

bool CSkiWorld::LockFrame(CMeshRenderer* renderContext, uint16_t*& pixels, int32_t& pitch)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    SurfaceInfo* info = rasterizer ? rasterizer->LockBackBuffer() : nullptr;
    if (!info || !info->pixels || info->bytesPerPixel != 2)
        return false;
    pixels = static_cast<uint16_t*>(info->pixels);
    pitch = info->pitch;
    return true;
}

void CSkiWorld::RenderScene(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (!m_LogicLayer || !m_LogicLayer->HasTerrain())
        return;
    CCamera& camera = *renderContext->m_Camera;
    renderContext->BeginFrame();
    if (camera.m_Orthographic && m_LogicLayer->GetVertexArray()) {
        // Where vertex (0, 0) lies now against where the last full projection put it.
        const CTerrainVertex& origin = m_LogicLayer->GetVertexArray()[0];
        const TVector3 p = camera.WorldToView(origin.m_Position);
        const float scale = camera.m_OrthoWidth != 0.0f ? 2.0f * renderContext->m_HalfSide / camera.m_OrthoWidth
                                                        : 0.0f;
        const float sx = renderContext->m_CentreX - p.y * scale;
        const float sy = renderContext->m_CentreY - p.z * scale;
        m_OriginShift = TVector3(sx - static_cast<float>(m_ScreenOriginX), sy - static_cast<float>(m_ScreenOriginY),
                                 p.x * m_LogicLayer->m_Projection.depthScale - m_ScreenOriginDepth);
    }
    CollectCells(renderContext);
    DrawCells(renderContext, camera.m_Orthographic ? m_RedrawCells : m_VisibleCells);
    DrawTerrainSides(renderContext);
    if (!camera.m_Orthographic)
        DrawVisibleElements(renderContext, m_VisibleCells, false);
    renderContext->EndFrame();

    if (!camera.m_Orthographic)
        return;
    uint16_t* pixels = nullptr;
    int32_t pitch = 0;
    if (m_ViewCache.Saves() && LockFrame(renderContext, pixels, pitch)) {
        if (m_ViewCache.m_Scroll)
            m_ViewCache.MergeScrolled(pixels, pitch);
        else
            m_ViewCache.MergeWhole(pixels, pitch);
        // The scenery sprites of the redrawn cells go into the picture here (the sprite cache).
        m_ViewCache.SaveComposed();
        m_ViewCache.MarkSaved(camera);
        m_ViewCache.m_Scroll = false;
    }
    if (m_LogicLayer->m_SlopeState == 2)
        DrawSlopeLine(renderContext, m_LogicLayer->m_SlopeFirstVertex, m_LogicLayer->m_SlopeCurrentVertex);
}

void CSkiWorld::DrawSlopeLine(CMeshRenderer* renderContext, int32_t first, int32_t second)
{
    if (!m_LogicLayer || first < 0 || second < 0 || first > 0x10000 || second > 0x10000)
        return;
    const int32_t count = m_LogicLayer->GetVertexColumns() * m_LogicLayer->GetVertexRows();
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (first >= count || second >= count || !rasterizer)
        return;
    TScreenVertex ends[2] = {};
    const int32_t at[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const CTerrainVertex& v = m_LogicLayer->GetVertexArray()[at[i]];
        ends[i].x = v.m_ScreenX + m_OriginShift.x;
        ends[i].y = v.m_ScreenY + m_OriginShift.y;
        ends[i].rhw = 1.0f;
        ends[i].diffuse = SLOPE_LINE_COLOUR;
    }
    const uint16_t line[2] = {0, 1};
    rasterizer->DrawLines(ends, 2, line, 1);
}

void CSkiWorld::ComposeViewCache(CMeshRenderer* renderContext)
{
    // The overhead picture goes into the back buffer as the logic layer draws, so that the heads-up display and
    // the dialogs, drawn after it, lie over it.
    uint16_t* pixels = nullptr;
    int32_t pitch = 0;
    const bool composed = m_LogicLayer && m_ViewCache.m_Allowed && m_ViewCache.HasSurfaces() &&
                          m_ViewCache.m_Valid && LockFrame(renderContext, pixels, pitch);
    if (composed) {
        const int32_t w = std::min(m_ViewCache.m_Width, GetViewWidth());
        const int32_t h = std::min(m_ViewCache.m_Height, GetViewHeight());
        auto* bytes = reinterpret_cast<uint8_t*>(pixels);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(bytes + static_cast<ptrdiff_t>(y) * pitch,
                        &m_ViewCache.m_SurfaceA[static_cast<size_t>(y) * m_ViewCache.m_Width],
                        static_cast<size_t>(w) * sizeof(uint16_t));
    }
}

void CSkiWorld::DrawEndOfFrame(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (!rasterizer)
        return;
    if (m_HelpTextLabel && !m_HelpText.empty()) {
        m_HelpTextLabel->SetText(m_HelpText.c_str());
        const int32_t w = m_HelpTextLabel->m_TextWidth;
        const int32_t d = (w + HELP_BOX_STEP - 1) / HELP_BOX_STEP * HELP_BOX_STEP + HELP_BOX_PADDING;
        const int32_t x = std::clamp(m_PointerX - d / 2, 0, std::max(0, GetViewWidth() - d));
        const int32_t y = std::max(m_PointerY - HELP_TEXT_RISE, 0) - 1;
        const int32_t left = x + (d - w) / 2;
        m_HelpTextLabel->SetRect(left, y, left + d, y + HELP_TEXT_RISE + 4);
        m_HelpTextLabel->SetText(m_HelpText.c_str());
        SurfaceInfo* target = rasterizer->LockBackBuffer();
        if (target && target->pixels) {
            TSurfaceView surface;
            surface.bits = static_cast<uint8_t*>(target->pixels);
            surface.width = static_cast<int32_t>(target->width);
            surface.height = static_cast<int32_t>(target->height);
            surface.pitch = target->pitch;
            surface.bitsPerPixel = static_cast<int32_t>(target->colorBits);
            m_HelpTextLabel->Draw(surface, 0, 0);
        }
    }
}
