// The ski world's frame: the sky, the overhead view through its picture cache, the follow view, the slope line
// and the composition of the overhead picture into the back buffer.
#include "core/InputMan.h"
#include "hub/GameWorld.h"
#include "world/SkiWorld.h"

#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/Settings.h"
#include "core/ViewVolume.h"
#include "hub/MouseCursor.h"
#include "render/RasterizerInterface.h"
#include "scene/ContactEffects.h"
#include "scene/FogParams.h"
#include "scene/MeshRenderer.h"
#include "terrain/QuadBucket.h"
#include "terrain/QuadBucketNode.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/TerrainTextures.h"
#include "terrain/TerrainVertex.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UILabel.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"
#include "world/SkiObserverCam.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {
constexpr int SKY_BASE[3] = {161, 179, 244};
constexpr int SKY_NIGHT[3] = {28, 39, 80};
// Cells drawn between flushes of the rasterizer's queues: up to three layers of two triangles each, and the
// software back end keeps 3,000 translucent ones per scene.
constexpr int32_t CELLS_PER_BATCH = 700;
constexpr int32_t TREE_CURSOR_CELLS = 128;
constexpr int32_t ELEMENT_CURSOR_CELLS = 32;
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
        // Walked in place: elements enter and leave cells in the tick and at commit or removal, never while they
        // draw. The walk goes by index so that a draw that broke the rule could not leave it reading freed room.
        const std::vector<CCorvaneElement*>& elements = cell->m_Elements;
        [[maybe_unused]] const size_t count = elements.size();
        for (size_t i = 0; i < elements.size(); ++i) {
            CCorvaneElement* element = elements[i];
            if (overhead) {
                element->m_ScreenPosition = camera.WorldToView(*element->GetPosition());
                element->DrawOverlay(renderContext, target, cell->m_ShadeLevel);
            } else {
                element->Draw(renderContext);
            }
        }
        assert(elements.size() == count && "an element's draw changed a cell's element list");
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
        fog->Set(FollowFogSettings());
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
    // A sliding avalanche marks the snow it crosses every frame; a shelling stirs it up.
    const CAvalancheManager* avalanches = m_LogicLayer ? m_LogicLayer->GetAvalancheManager() : nullptr;
    frame.avalancheSliding = avalanches && (avalanches->IsSliding() || avalanches->m_Shelling);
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
    if (m_LogicLayer && !m_LogicLayer->m_NoDrawYet && !MenuOpenFlag)
        DrawEffects(renderContext);
}

void CSkiWorld::DrawEffects(CMeshRenderer* renderContext)
{
    if (!renderContext || !renderContext->m_Camera || !m_LogicLayer || !m_LogicLayer->HasTerrain())
        return;
    m_EffectElements.clear();
    for (CQuadBucket* cell : m_VisibleCells)
        for (CCorvaneElement* element : cell->m_Elements)
            if (element->HasEffects())
                m_EffectElements.push_back(element);
    std::sort(m_EffectElements.begin(), m_EffectElements.end());
    m_EffectElements.erase(std::unique(m_EffectElements.begin(), m_EffectElements.end()), m_EffectElements.end());
    CContactEffects* effects = GetContactEffects();
    if (effects && !effects->HasAnythingToDraw())
        effects = nullptr;
    // Nothing to draw: no scene is begun, so the 2-D frame is not handed to the rasterizer an extra time.
    if (m_EffectElements.empty() && !effects)
        return;
    renderContext->BeginFrame();
    if (CRasterizerInterface* rasterizer = renderContext->m_Rasterizer) {
        // The follow view tests against the scene's depth; the overhead picture keeps none.
        const bool depth = !renderContext->m_Camera->m_Orthographic && rasterizer->GetKind() != 1;
        rasterizer->EnableZTest(depth, false);
    }
    for (CCorvaneElement* element : m_EffectElements)
        element->DrawEffects(renderContext);
    if (effects)
        effects->Render(renderContext);
    renderContext->FlushDeferred(false);
    renderContext->EndFrame();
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

void CSkiWorld::PrepareCellDrawing(CMeshRenderer* renderContext)
{
    CSkiLogicLayer& layer = *m_LogicLayer;
    TCellDrawContext& draw = m_CellDraw;
    draw = TCellDrawContext{};
    draw.renderContext = renderContext;
    draw.rasterizer = renderContext->m_Rasterizer;
    CTerrainTextures* textures = layer.GetTerrainTextures();
    draw.textures = textures && textures->IsBuilt() ? textures : nullptr;
    draw.frame = m_FrameCounter;
    const bool orthographic = renderContext->m_Camera->m_Orthographic;
    draw.scroll = orthographic ? m_OriginShift : TVector3();
    draw.depthScale = layer.Play().GetProjection().depthScale;
    // The depth buffer belongs to the overhead picture; the follow view has the rasterizer's own.
    if (orthographic && m_ViewCache.HasSurfaces()) {
        draw.depthBuffer = GetPickBuffer();
        if (SurfaceInfo* info = draw.rasterizer ? draw.rasterizer->GetFrameBufferInfo() : nullptr)
            draw.backBuffer = *info;
        draw.backBuffer.width = static_cast<uint32_t>(m_ViewCache.m_Width);
        draw.backBuffer.height = static_cast<uint32_t>(m_ViewCache.m_Height);
        // Corner depths (view depth x the projection's depth scale) on the scenery sprites' scale: the view depth
        // less the orbit radius, over the far distance, from the middle of the range.
        TerrainDepthToBuffer(draw.depthScale, m_OrbitRadius, renderContext->m_InvFar, draw.depthBufferScale,
                             draw.depthBufferOffset);
    }
    draw.hideElementOverlays = m_HideElementOverlays;
    const auto packed = layer.GetPackedColours();
    std::copy(packed.begin(), packed.end(), std::begin(draw.edgeColours));
}

void CSkiWorld::DrawCells(CMeshRenderer* renderContext, const std::vector<CQuadBucket*>& cells)
{
    CRasterizerInterface* rasterizer = renderContext->m_Rasterizer;
    CSkiLogicLayer& layer = *m_LogicLayer;
    if (!rasterizer || cells.empty() || !layer.HasTerrain())
        return;
    // Cells to draw this frame carry its number until their ground takes it.
    const int32_t mark = -2 - m_FrameCounter;
    for (CQuadBucket* cell : cells)
        cell->m_DrawStamp = mark;

    const CCamera& camera = *renderContext->m_Camera;
    const bool perspective = !camera.m_Orthographic;
    const bool highlight = InputOf(this).IsKeyDown(VK_CONTROL) && InputOf(this).IsKeyDown('H');
    const CSettings* settings = GetSettings();
    // Simple overlays (the flat tint) on the lowest detail; both back ends draw the textured ground otherwise.
    const bool simple = settings && settings->m_Display.detailLevel == 0.0f;
    const bool powerView = layer.Play().GetShowGrid();
    // Far cells first: the terrain is a height field, so rows and columns taken from the far side draw it
    // correctly without a depth test.
    const TVector3& forward = camera.m_Frame.m_XAxis;
    const int32_t columns = layer.GetColumns(), rows = layer.GetRows();
    const bool rowsDown = forward.y > 0.0f, columnsDown = forward.x > 0.0f;
    CQuadBucket* grid = layer.GetCellArray();
    const bool software = rasterizer->GetKind() == 1;

    auto setStates = [&] {
        rasterizer->EnableCulling(false);
        rasterizer->EnablePerspectiveCorrection(perspective);
        // The software span buffer would refuse the path and mark layers at the ground's own depth; the overhead
        // view needs no depth test at all.
        const bool depth = perspective && !software;
        rasterizer->EnableZTest(depth, false);
        rasterizer->EnableZWrite(depth);
        rasterizer->SetDrawingEnabled(true);
    };
    setStates();
    int32_t drawn = 0;
    for (int32_t ri = 0; ri < rows; ++ri) {
        const int32_t r = rowsDown ? rows - 1 - ri : ri;
        for (int32_t ci = 0; ci < columns; ++ci) {
            const int32_t c = columnsDown ? columns - 1 - ci : ci;
            CQuadBucket& cell = grid[static_cast<size_t>(r) * columns + c];
            if (cell.m_DrawStamp != mark)
                continue;
            cell.DrawOverlays(m_CellDraw, powerView, simple);
            // The elements' meshes come with the visible elements after the cells.
            if (perspective && !highlight)
                cell.DrawTreeMesh(m_CellDraw);
            ++drawn;
            if (drawn % CELLS_PER_BATCH == 0) {
                // The software back end keeps a bounded queue per scene.
                rasterizer->EndScene();
                rasterizer->BeginScene(renderContext->m_Camera);
                setStates();
            }
            if (drawn % CURSOR_REFRESH_CELLS == 0 && m_MouseCursor)
                m_MouseCursor->Update();
        }
    }
}

void CSkiWorld::DrawTerrainSides(CMeshRenderer* renderContext)
{
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    const CSettings* settings = GetSettings();
    if (!rasterizer || !m_LogicLayer || !m_LogicLayer->HasTerrain() ||
        (settings && settings->m_Display.detailLevel == 0.0f))
        return;
    CSkiLogicLayer& layer = *m_LogicLayer;
    const int32_t n = std::min(layer.GetColumns(), layer.GetRows());
    const int32_t columns = layer.GetColumns();
    CQuadBucket* grid = layer.GetCellArray();
    // The two sides facing the viewer by view direction: the column face, then the row face.
    static constexpr int32_t SIDES[4][2] = {{3, 2}, {3, 0}, {1, 0}, {1, 2}};
    const int32_t direction = layer.Play().GetViewDirection() & 3;
    const int32_t columnFace = SIDES[direction][0], rowFace = SIDES[direction][1];
    const int32_t column = columnFace == 3 ? 0 : n - 1;
    const int32_t row = rowFace == 2 ? 0 : n - 1;
    const bool fixedScale = renderContext->m_Camera && renderContext->m_Camera->m_Orthographic;
    rasterizer->EnablePerspectiveCorrection(true);
    for (int32_t i = 0; i < n; ++i) {
        CQuadBucket& a = grid[static_cast<size_t>(i) * columns + column];
        if (a.m_DrawStamp == m_FrameCounter)
            a.DrawEdgeFace(m_CellDraw, CELL_SKIRT_BOTTOM, fixedScale, columnFace);
        CQuadBucket& b = grid[static_cast<size_t>(row) * columns + i];
        if (b.m_DrawStamp == m_FrameCounter)
            b.DrawEdgeFace(m_CellDraw, CELL_SKIRT_BOTTOM, fixedScale, rowFace);
    }
    rasterizer->EnablePerspectiveCorrection(false);
}

SurfaceInfo CSkiWorld::PictureSurface(CMeshRenderer* renderContext)
{
    SurfaceInfo out;
    CRasterizerInterface* rasterizer = renderContext ? renderContext->m_Rasterizer : nullptr;
    if (SurfaceInfo* info = rasterizer ? rasterizer->GetFrameBufferInfo() : nullptr)
        out = *info;
    out.pixels = m_ViewCache.m_SurfaceA.empty() ? nullptr : m_ViewCache.m_SurfaceA.data();
    out.width = static_cast<uint32_t>(m_ViewCache.m_Width);
    out.height = static_cast<uint32_t>(m_ViewCache.m_Height);
    out.pitch = m_ViewCache.m_Width * 2;
    out.bytesPerPixel = 2;
    return out;
}

void CSkiWorld::DrawTreeSprites(SurfaceInfo& target)
{
    int32_t drawn = 0;
    for (CQuadBucket* cell : m_RedrawCells) {
        cell->DrawTreeSprite(m_CellDraw, target);
        if (++drawn % TREE_CURSOR_CELLS == 0 && m_MouseCursor)
            m_MouseCursor->Update();
    }
}

void CSkiWorld::DrawCellContents(SurfaceInfo& target)
{
    // The elements themselves draw after the picture is composed (DrawVisibleElements), over the highlights.
    int32_t drawn = 0;
    for (CQuadBucket* cell : m_VisibleCells) {
        cell->DrawSelectionHighlight(m_CellDraw, target);
        if (++drawn % ELEMENT_CURSOR_CELLS == 0 && m_MouseCursor)
            m_MouseCursor->Update();
    }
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
        const float scale = camera.m_OrthoWidth != 0.0f ? 2.0f * renderContext->m_HalfSide / camera.m_OrthoWidth : 0.0f;
        const float sx = renderContext->m_CentreX - p.y * scale;
        const float sy = renderContext->m_CentreY - p.z * scale;
        m_OriginShift = TVector3(sx - static_cast<float>(m_ScreenOriginX), sy - static_cast<float>(m_ScreenOriginY),
                                 p.x * m_LogicLayer->Play().GetProjection().depthScale - m_ScreenOriginDepth);
    }
    CollectCells(renderContext);
    if (InputOf(this).IsKeyDown(VK_CONTROL) && InputOf(this).IsKeyDown('H'))
        for (CQuadBucket* cell : m_VisibleCells)
            if (cell->HasFlags(CF_OBJECT | CF_TREES)) {
                cell->m_HighlightStamp = m_FrameCounter;
                cell->m_HighlightColour = cell->HasFlags(CF_OBJECT) ? 0 : 1;
            }
    PrepareCellDrawing(renderContext);
    DrawCells(renderContext, camera.m_Orthographic ? m_RedrawCells : m_VisibleCells);
    DrawTerrainSides(renderContext);
    if (!camera.m_Orthographic)
        DrawVisibleElements(renderContext, m_VisibleCells, false);
    renderContext->EndFrame();

    if (!camera.m_Orthographic)
        return;
    uint16_t* pixels = nullptr;
    int32_t pitch = 0;
    const bool cached = m_ViewCache.m_Allowed && m_ViewCache.HasSurfaces();
    if (cached) {
        if (m_ViewCache.Saves() && LockFrame(renderContext, pixels, pitch)) {
            if (m_ViewCache.m_Scroll)
                m_ViewCache.MergeScrolled(pixels, pitch);
            else
                m_ViewCache.MergeWhole(pixels, pitch);
            // The trees of the redrawn cells belong to the saved picture.
            SurfaceInfo picture = PictureSurface(renderContext);
            DrawTreeSprites(picture);
            m_ViewCache.SaveComposed();
            m_ViewCache.MarkSaved(camera);
            m_ViewCache.m_Scroll = false;
        }
        if (m_ViewCache.m_Valid) {
            // Highlights and elements move every frame: they go over the picture, never into the saved one.
            SurfaceInfo picture = PictureSurface(renderContext);
            DrawCellContents(picture);
        }
    } else if (SurfaceInfo* target =
                   renderContext->m_Rasterizer ? renderContext->m_Rasterizer->LockBackBuffer() : nullptr) {
        if (target->pixels && target->bytesPerPixel == 2) {
            DrawTreeSprites(*target);
            DrawCellContents(*target);
        }
    }
    if (m_LogicLayer->Play().GetSlopeState() == 2)
        DrawSlopeLine(renderContext, m_LogicLayer->Play().GetSlopeFirstVertex(),
                      m_LogicLayer->Play().GetSlopeCurrentVertex());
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
    const bool composed = m_LogicLayer && m_ViewCache.m_Allowed && m_ViewCache.HasSurfaces() && m_ViewCache.m_Valid &&
                          LockFrame(renderContext, pixels, pitch);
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
