// What one terrain cell draws: the layers of its ground with the textures the terrain look chose, the depth-only
// pass, the tint view, the selection highlight, the edge skirt, the fog factor of its corners, the night lamps in
// its lighting, and the tree meshes of the default data set.
#include "core/Matrix4.h"
#include "platform/Files.h"
#include "play/CorvaneLayer.h"
#include "render/SpriteFile.h"
#include "render/Texture.h"
#include "scene/FogParams.h"
#include "scene/MeshRenderer.h"
#include "scene/PointLight.h"
#include "scene/SpriteFrames.h"
#include "terrain/CellDrawContext.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/TerrainTextures.h"
#include "terrain/TerrainVertex.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

// Records every triangle call; its frame buffer is a 5-5-5 surface of 64 x 64.
class CRecordingRasterizer : public CRasterizerInterface
{
public:
    struct TCall
    {
        CTexture* texture;
        std::vector<TScreenVertex> vertices;
        std::vector<uint16_t> indices;
    };
    explicit CRecordingRasterizer(int32_t kind)
    {
        m_Kind = kind;
        m_Info.width = m_Info.height = 64;
        m_Info.bytesPerPixel = 2;
        m_Info.pitch = 128;
        m_Info.colorBits = 15;
        m_Info.redMask = 0x7C00;
        m_Info.greenMask = 0x3E0;
        m_Info.blueMask = 0x1F;
        m_Info.pixels = m_Pixels.data();
    }
    SurfaceInfo* GetFrameBufferInfo() override { return &m_Info; }
    SurfaceInfo* LockBackBuffer() override { return &m_Info; }
    SurfaceInfo* LockFrontBuffer() override { return nullptr; }
    bool GetBackBufferDC(TSurfaceView*) override { return false; }
    void ReleaseBackBufferDC(TSurfaceView*) override {}
    bool GetFrontBufferDC(TSurfaceView*) override { return false; }
    void ReleaseFrontBufferDC(TSurfaceView*) override {}
    void DrawTriangles(TScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       CTexture* texture, CTexture*, float) override
    {
        m_Calls.push_back({texture, std::vector<TScreenVertex>(vertices, vertices + vertexCount),
                           std::vector<uint16_t>(indices, indices + 3 * triangleCount)});
    }
    uint16_t Pixel(int32_t x, int32_t y) const { return m_Pixels[static_cast<size_t>(y) * 64 + x]; }

    std::vector<TCall> m_Calls;
    std::vector<uint16_t> m_Pixels = std::vector<uint16_t>(64 * 64, 0);
    SurfaceInfo m_Info;
};

class CellDrawing : public ::testing::Test
{
protected:
    CellDrawing() : m_Resort(9)
    {
        L().BuildTerrainTextures(GAME + "/data/textures/");
        m_Draw.rasterizer = &m_Rasterizer;
        m_Draw.textures = L().GetTerrainTextures();
        m_Draw.frame = 7;
        m_Draw.depthBuffer = m_Depth.data();
        m_Draw.backBuffer = m_Rasterizer.m_Info;
        // Cell (3, 3) on screen as seen from above, row + 1 up the screen: (10..30) x (10..30), depth 0.5.
        PlaceCorner(0, 10, 30);
        PlaceCorner(1, 30, 30);
        PlaceCorner(2, 10, 10);
        PlaceCorner(3, 30, 10);
    }
    CSkiLogicLayer& L() { return m_Resort.PlayLayer(); }
    CQuadBucket& Cell() { return *L().GetCellAt(3, 3); }
    void PlaceCorner(int32_t corner, float x, float y)
    {
        CTerrainVertex& v = L().GetVertexArray()[Cell().GetCornerVertexIndex(corner)];
        v.m_ScreenX = x;
        v.m_ScreenY = y;
        v.m_ScreenDepth = 0.5f;
    }
    // A perspective view of 640 x 480 from the near plane at 1 to far.
    static void SetPerspective(CMeshRenderer& context, float far)
    {
        context.m_Orthographic = false;
        context.m_Near = 1.0f;
        context.m_Far = far;
        context.m_FarTimesNear = far;
        context.m_InvDepthRange = 1.0f / (far - 1.0f);
        context.m_ProjectionScale = 320.0f;
        context.m_CentreX = 320.0f;
        context.m_CentreY = 240.0f;
    }
    std::vector<std::string> DrawnLayers()
    {
        std::vector<std::string> names;
        for (const auto& call : m_Rasterizer.m_Calls) {
            const int32_t index = m_Draw.textures->IndexOf(call.texture);
            if (index != TT_NONE)
                names.emplace_back(TerrainTextureName(index));
            else if (call.texture &&
                     (call.texture == Cell().m_PathTexture || call.texture == Cell().m_SnowyPathTexture))
                names.emplace_back(call.texture == Cell().m_PathTexture ? "path" : "snowy path");
            else
                names.emplace_back(call.texture ? "?" : "untextured");
        }
        return names;
    }

    CTestResort m_Resort;
    CRecordingRasterizer m_Rasterizer{0};
    std::vector<uint16_t> m_Depth = std::vector<uint16_t>(64 * 64, 0xFFFF);
    TCellDrawContext m_Draw;
};

TEST_F(CellDrawing, TheGroundDrawsItsBasePathAndMarkLayersInOrder)
{
    struct TCase
    {
        const char* what;
        void (*setup)(CQuadBucket&);
        bool powerView;
        std::vector<std::string> layers;
    };
    const TCase cases[] = {
        {"plain snow by variant", [](CQuadBucket& c) { c.m_BaseVariant = 2; }, false, {"PL_snow3"}},
        {"tree cover", [](CQuadBucket& c) { c.SetTreeKind(12); }, false, {"TR_snow_single"}},
        {"moguls", [](CQuadBucket& c) { c.AddMoguls(); }, false, {"mogul_s"}},
        {"litter before yellow snow",
         [](CQuadBucket& c) { c.SetFlags(CF_LITTER | CF_YELLOW_SNOW); },
         false,
         {"PL_snow1", "litter"}},
        {"yellow snow", [](CQuadBucket& c) { c.SetFlags(CF_YELLOW_SNOW); }, false, {"PL_snow1", "yellow_snow"}},
        {"powered in the power view",
         [](CQuadBucket& c) { c.SetFlags(CF_POWERED | CF_LITTER); },
         true,
         {"PL_snow1", "powered"}},
        {"the grid in the power view", [](CQuadBucket&) {}, true, {"PL_snow1", "gridline"}},
        {"a path", [](CQuadBucket& c) { c.SetPathType(1); }, false, {"PL_snow1", "path"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQuadBucket& cell = Cell();
        cell.m_BaseVariant = 0;
        c.setup(cell);
        m_Rasterizer.m_Calls.clear();
        cell.DrawOverlays(m_Draw, c.powerView, false);
        std::vector<std::string> expected = c.layers;
        // A path shows its snow-covered texture when the cell is deep in snow.
        if (cell.HasFlags(CF_PATH) && cell.GetSnowCoverLevel() == 2)
            expected.back() = "snowy path";
        EXPECT_EQ(DrawnLayers(), expected);
        EXPECT_EQ(cell.m_DrawStamp, 7);
        for (const auto& call : m_Rasterizer.m_Calls) {
            ASSERT_EQ(call.vertices.size(), 4u);
            EXPECT_EQ(call.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
            EXPECT_FLOAT_EQ(call.vertices[3].x, 30.0f);
            EXPECT_FLOAT_EQ(call.vertices[3].y, 10.0f);
            EXPECT_FLOAT_EQ(call.vertices[3].u, 1.0f);
            EXPECT_FLOAT_EQ(call.vertices[3].v, 1.0f);
            EXPECT_EQ(call.vertices[2].diffuse, cell.m_Corners[2].diffuse);
            EXPECT_EQ(call.vertices[0].specular, 0xFFFFFFFFu);
        }
        cell.RemoveTrees();
        cell.RemoveMoguls();
        cell.SetPathType(-1);
        cell.ClearFlags(CF_LITTER | CF_YELLOW_SNOW | CF_POWERED);
    }
}

TEST_F(CellDrawing, TheDepthOnlyPassFillsTheDepthBufferUnderTheCellAndNoPixels)
{
    m_Draw.scroll = TVector3(5.0f, 0.0f, 0.25f);
    Cell().DrawOverlays(m_Draw, false, false);
    // Shifted right by 5 and deeper by 0.25: 0.75 of the range.
    EXPECT_EQ(m_Depth[20 * 64 + 25], static_cast<uint16_t>(0.75 * 65536));
    EXPECT_EQ(m_Depth[20 * 64 + 12], 0xFFFF);
    EXPECT_EQ(m_Depth[5 * 64 + 25], 0xFFFF);
    EXPECT_EQ(std::count(m_Rasterizer.m_Pixels.begin(), m_Rasterizer.m_Pixels.end(), 0), 64 * 64);
    // The buffer's own depth scale.
    std::fill(m_Depth.begin(), m_Depth.end(), 0xFFFF);
    m_Draw.scroll = TVector3();
    m_Draw.depthBufferScale = 0.5f;
    m_Draw.depthBufferOffset = -0.125f;
    Cell().DrawOverlays(m_Draw, false, false);
    EXPECT_EQ(m_Depth[20 * 64 + 20], static_cast<uint16_t>(0.125 * 65536));
}

uint16_t To555(uint32_t argb)
{
    return static_cast<uint16_t>(((argb >> 19) & 0x1F) << 10 | ((argb >> 11) & 0x1F) << 5 | ((argb >> 3) & 0x1F));
}

TEST_F(CellDrawing, TheTintViewShadesPowerLitterYellowSnowAndPaths)
{
    struct TCase
    {
        const char* what;
        uint32_t flags;
        bool powerView;
        uint32_t lit, tinted;
    };
    const TCase cases[] = {
        {"powered", CF_POWERED, true, 0xFF808080u, 0xFF505080u},
        {"powered, too dark to take from", CF_POWERED, true, 0xFF202020u, 0xFF202020u},
        {"not powered", 0, true, 0xFF808080u, 0xFF808080u},
        {"litter", CF_LITTER, false, 0xFF808080u, 0xFF76706Au},
        {"yellow snow", CF_YELLOW_SNOW, false, 0xFF808080u, 0xFF808050u},
        {"power is not shown outside the power view", CF_POWERED, false, 0xFF808080u, 0xFF808080u},
        {"a path halves every channel", CF_PATH, false, 0xFFF0F0F0u, 0xFF707070u},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQuadBucket probe;
        probe.m_Flags = c.flags;
        EXPECT_EQ(probe.TintColour(c.lit, c.powerView), c.tinted);
    }
    // The software back end fills the tint itself, each triangle in one corner's colour; the other back end draws
    // the scratch corners untextured and fills the depth.
    for (int32_t k = 0; k < 4; ++k)
        Cell().m_Corners[k].diffuse = 0xFF808080u;
    Cell().SetFlags(CF_POWERED);
    CRecordingRasterizer software(1);
    m_Draw.rasterizer = &software;
    m_Draw.backBuffer = software.m_Info;
    Cell().DrawOverlays(m_Draw, true, true);
    EXPECT_TRUE(software.m_Calls.empty());
    EXPECT_EQ(software.Pixel(20, 20), To555(0xFF505080u));
    EXPECT_EQ(software.Pixel(5, 5), 0);
    m_Draw.rasterizer = &m_Rasterizer;
    Cell().DrawOverlays(m_Draw, true, true);
    ASSERT_EQ(m_Rasterizer.m_Calls.size(), 1u);
    EXPECT_EQ(m_Rasterizer.m_Calls[0].texture, nullptr);
    EXPECT_EQ(m_Rasterizer.m_Calls[0].vertices[0].diffuse, 0xFF505080u);
    EXPECT_NE(m_Depth[20 * 64 + 20], 0xFFFF);
}

TEST_F(CellDrawing, HighlightsBlendTheirColourOnlyInTheirFrameAndOnlyForTheThreeColours)
{
    struct TCase
    {
        int32_t colour, stamp;
        uint16_t pixel;
    };
    // Half of 31 over black in the named channels.
    const TCase cases[] = {{0, 7, 15 << 10}, {1, 7, 15 << 5}, {2, 7, 15 << 10 | 15 << 5},
                           {3, 7, 0},        {-1, 7, 0},      {0, 6, 0}};
    for (const TCase& c : cases) {
        CRecordingRasterizer target(1);
        Cell().m_HighlightColour = c.colour;
        Cell().m_HighlightStamp = c.stamp;
        std::fill(m_Depth.begin(), m_Depth.end(), 0xFFFF);
        Cell().DrawSelectionHighlight(m_Draw, target.m_Info);
        EXPECT_EQ(target.Pixel(20, 20), c.pixel) << c.colour << " at " << c.stamp;
        EXPECT_EQ(target.Pixel(40, 40), 0);
    }
}

TEST_F(CellDrawing, PerspectiveCornersCarryTheFogFactorInTheSpecularAlpha)
{
    CMeshRenderer context;
    SetPerspective(context, 5000.0f);
    // The view looks along +x from the origin: every corner is about 1030 away.
    context.m_ViewMatrix = TMatrix4();
    m_Draw.renderContext = &context;
    TScreenVertex corners[4];
    ASSERT_TRUE(Cell().ProjectCorners(m_Draw, corners));
    for (const TScreenVertex& c : corners)
        EXPECT_EQ(c.specular >> 24, 255u);
    CFogParams fog;
    TFogSettings settings;
    settings.m_Uniform = 1;
    settings.m_NearFloor = 0.1f;
    settings.m_FogDistance = 2000.0f;
    fog.Set(settings);
    fog.m_Enabled = true;
    fog.Prepare(TVector3());
    context.m_Fog = &fog;
    ASSERT_TRUE(Cell().ProjectCorners(m_Draw, corners));
    for (const TScreenVertex& c : corners) {
        EXPECT_LT(c.specular >> 24, 255u);
        EXPECT_GT(c.specular >> 24, 0u);
    }
    // A corner behind the camera takes the cell off the screen.
    context.m_ViewMatrix.m[12] = -1100.0f;
    EXPECT_FALSE(Cell().ProjectCorners(m_Draw, corners));
}

TEST_F(CellDrawing, ACellReachingBehindTheNearPlaneDrawsItsPartInFront)
{
    CMeshRenderer context;
    SetPerspective(context, 5000.0f);
    m_Draw.renderContext = &context;
    TScreenVertex whole[4];
    // The view looks along +x; cell (3, 3) spans x 1030..1040 in front of the camera, or straddles it.
    const struct
    {
        const char* name;
        float shift;
        bool drawn;
        bool cut;
    } cases[] = {
        {"wholly in front", -1000.0f, true, false},
        {"cut through its middle", -1035.0f, true, true},
        {"just its far corners in front", -1038.5f, true, true},
        {"wholly behind", -1100.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Rasterizer.m_Calls.clear();
        std::fill(m_Depth.begin(), m_Depth.end(), 0xFFFF);
        context.m_ViewMatrix = TMatrix4();
        context.m_ViewMatrix.m[12] = c.shift;
        EXPECT_EQ(Cell().ProjectCorners(m_Draw, whole), !c.cut && c.drawn);
        Cell().DrawOverlays(m_Draw, false, false);
        ASSERT_EQ(m_Rasterizer.m_Calls.empty(), !c.drawn);
        if (!c.drawn)
            continue;
        // The corners' texture coordinates bound those of the cut.
        float uMin = whole[0].u, uMax = whole[0].u, vMin = whole[0].v, vMax = whole[0].v;
        for (const TScreenVertex& w : whole) {
            uMin = std::min(uMin, w.u), uMax = std::max(uMax, w.u);
            vMin = std::min(vMin, w.v), vMax = std::max(vMax, w.v);
        }
        for (const auto& call : m_Rasterizer.m_Calls) {
            ASSERT_FALSE(call.indices.empty());
            EXPECT_EQ(call.indices.size() % 3, 0u);
            if (!c.cut) {
                EXPECT_EQ(call.vertices.size(), 4u);
                EXPECT_EQ(call.indices, std::vector<uint16_t>(CELL_INDICES, CELL_INDICES + 6));
                continue;
            }
            for (uint16_t i : call.indices)
                ASSERT_LT(i, call.vertices.size());
            for (const TScreenVertex& v : call.vertices) {
                // Every vertex lies in front of the near plane (depth 1, so 1 / depth at most 1) and projects.
                EXPECT_GT(v.rhw, 0.0f);
                EXPECT_LE(v.rhw, 1.0f);
                EXPECT_GE(v.z, 0.0f);
                EXPECT_LE(v.z, 1.0f);
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
                if (call.texture) {
                    EXPECT_GE(v.u, uMin - 1e-4f);
                    EXPECT_LE(v.u, uMax + 1e-4f);
                    EXPECT_GE(v.v, vMin - 1e-4f);
                    EXPECT_LE(v.v, vMax + 1e-4f);
                }
            }
        }
        // A cut cell is next to the camera: it hides nothing behind it from the sprites.
        if (c.cut) {
            EXPECT_EQ(std::count(m_Depth.begin(), m_Depth.end(), 0xFFFF), static_cast<std::ptrdiff_t>(m_Depth.size()));
        }
    }
}

TEST_F(CellDrawing, TheEdgeSkirtRunsItsTextureAlongTheEdgeDownToTheBase)
{
    CMeshRenderer context;
    context.m_Orthographic = true;
    context.m_OrthoScale = 2.0f;
    context.m_ViewMatrix = TMatrix4();
    m_Draw.renderContext = &context;
    m_Draw.edgeColours[3] = 0xFF445566u;
    // Cell (0, 5): its own column's edge (side 3) from corner 0 to corner 2; u = (rows - row) / 32.
    CQuadBucket& cell = *L().GetCellAt(0, 5);
    ASSERT_TRUE(cell.DrawEdgeFace(m_Draw, 925.0f, true, 3));
    ASSERT_EQ(m_Rasterizer.m_Calls.size(), 1u);
    const auto& call = m_Rasterizer.m_Calls[0];
    EXPECT_EQ(DrawnLayers(), (std::vector<std::string>{"world_edge"}));
    EXPECT_EQ(call.indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    const int32_t rows = L().GetRows();
    EXPECT_FLOAT_EQ(call.vertices[0].u, (rows - 5) / 32.0f);
    EXPECT_FLOAT_EQ(call.vertices[1].u, (rows - 6) / 32.0f);
    EXPECT_FLOAT_EQ(call.vertices[3].u, call.vertices[0].u);
    const float z = L().GetVertexArray()[cell.GetCornerVertexIndex(0)].m_Position.z;
    EXPECT_FLOAT_EQ(call.vertices[0].v, (z - 925.0f) / (1256.0f - 925.0f));
    EXPECT_FLOAT_EQ(call.vertices[2].v, 0.0f);
    EXPECT_EQ(call.vertices[2].diffuse, 0xFF445566u);
    EXPECT_EQ(call.vertices[2].specular, 0u);
    // The lowered points are placed at the base with the fixed scale.
    EXPECT_FLOAT_EQ(call.vertices[3].y, context.m_CentreY - 925.0f * 2.0f);
    // A face whose points come within 10 of the camera is cancelled.
    context.m_ViewMatrix.m[12] = -995.0f;
    m_Rasterizer.m_Calls.clear();
    EXPECT_FALSE(cell.DrawEdgeFace(m_Draw, 925.0f, true, 3));
    EXPECT_TRUE(m_Rasterizer.m_Calls.empty());
    EXPECT_FALSE(cell.DrawEdgeFace(m_Draw, 925.0f, true, 4));
}

// The follow view looks along an edge from just off it: from the ground's side the skirt face shows its back, which
// the ground hides, and is left out; from outside the map it is drawn. Every side, looking either way along it.
TEST_F(CellDrawing, AnEdgeFaceSeenFromTheGroundsSideIsLeftOutOfThePerspectiveView)
{
    CMeshRenderer context;
    SetPerspective(context, 50000.0f);
    m_Draw.renderContext = &context;
    const int32_t columns = L().GetColumns(), rows = L().GetRows();
    ASSERT_GT(columns, 2);
    ASSERT_GT(rows, 2);
    // Each side's border cell, its edge's corners and a corner of the cell off the edge.
    const struct
    {
        int32_t side, column, row, end0, end1, inner;
    } sides[] = {{0, columns / 2, rows - 1, 2, 3, 0},
                 {1, columns - 1, rows / 2, 3, 1, 0},
                 {2, columns / 2, 0, 1, 0, 2},
                 {3, 0, rows / 2, 0, 2, 1}};
    const CTerrainVertex* vertices = L().GetVertexArray();
    for (const auto& s : sides) {
        CQuadBucket& cell = *L().GetCellAt(s.column, s.row);
        const TVector3 e0 = vertices[cell.GetCornerVertexIndex(s.end0)].m_Position;
        const TVector3 e1 = vertices[cell.GetCornerVertexIndex(s.end1)].m_Position;
        const TVector3 in = vertices[cell.GetCornerVertexIndex(s.inner)].m_Position;
        // Level directions: along the edge, and across it towards the ground.
        TVector3 along(e1.x - e0.x, e1.y - e0.y, 0.0f);
        const float length = along.Length();
        ASSERT_GT(length, 0.0f);
        along = along * (1.0f / length);
        TVector3 inward(-along.y, along.x, 0.0f);
        if (Dot(inward, in - e0) < 0.0f)
            inward = inward * -1.0f;
        for (const bool forward : {true, false})
            for (const bool groundSide : {true, false}) {
                SCOPED_TRACE(testing::Message() << "side " << s.side << (forward ? " forward" : " backward")
                                                << (groundSide ? " from the ground's side" : " from outside"));
                // Two cells back from the edge's near end, a quarter of a cell off it and above the ground.
                const TVector3 f = forward ? along : along * -1.0f;
                const TVector3& nearEnd = forward ? e0 : e1;
                const float across = (groundSide ? 0.25f : -0.25f) * length;
                const TVector3 camera = nearEnd - f * (2.0f * length) + inward * across + TVector3(0.0f, 0.0f, 100.0f);
                // View x along f, y to the left, z up; the camera at the origin.
                const TVector3 left(-f.y, f.x, 0.0f), up(0.0f, 0.0f, 1.0f);
                TMatrix4& m = context.m_ViewMatrix;
                m = TMatrix4();
                m.m[0] = f.x, m.m[4] = f.y, m.m[8] = f.z, m.m[12] = -Dot(camera, f);
                m.m[1] = left.x, m.m[5] = left.y, m.m[9] = left.z, m.m[13] = -Dot(camera, left);
                m.m[2] = up.x, m.m[6] = up.y, m.m[10] = up.z, m.m[14] = -Dot(camera, up);
                m_Rasterizer.m_Calls.clear();
                EXPECT_EQ(cell.DrawEdgeFace(m_Draw, 925.0f, false, s.side), !groundSide);
                EXPECT_EQ(m_Rasterizer.m_Calls.size(), groundSide ? 0u : 1u);
            }
    }
}

TEST_F(CellDrawing, LampsInACellLightItOnlyInTheDark)
{
    CQuadBucket& cell = Cell();
    L().SetDayPhase(DAY_PHASE_NIGHT);
    L().UpdateSkyLight();
    cell.ComputeLighting();
    const uint32_t unlit = cell.m_Corners[0].diffuse;
    const int32_t unlitShade = cell.m_ShadeLevel;
    CPointLight lamp;
    const float warm[3] = {1.0f, 0.8f, 0.5f};
    // A lamp enters the cells its box meets, grown by 20 units and one more cell up the grid, and no others: one of
    // radius 12 in cell (1, 1) reaches cells 0 to 5 across and down.
    {
        CPointLight near;
        near.Set(warm, L().GetCellAt(1, 1)->m_Centre + TVector3(0.0f, 0.0f, 3.0f), LIGHT_FLAG_RANGES, 12.0f, 4.0f, 0);
        L().AddLightToCells(&near);
        for (int32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(L().GetCellAt(k, 1)->m_Lights.size(), k <= 5 ? 1u : 0u) << k;
            EXPECT_EQ(L().GetCellAt(1, k)->m_Lights.size(), k <= 5 ? 1u : 0u) << k;
        }
        L().RemoveLightFromCells(&near);
    }
    lamp.Set(warm, cell.m_Centre + TVector3(0.0f, 0.0f, 3.0f), LIGHT_FLAG_RANGES, 12.0f, 4.0f, 0);
    L().AddLightToCells(&lamp);
    ASSERT_EQ(cell.m_Lights.size(), 1u);
    cell.ComputeLighting();
    EXPECT_GT(cell.m_Corners[0].diffuse & 0xFF0000, unlit & 0xFF0000);
    EXPECT_LT(cell.m_ShadeLevel, unlitShade);
    L().SetDayPhase(DAY_PHASE_DAY);
    L().UpdateSkyLight();
    cell.ComputeLighting();
    const uint32_t day = cell.m_Corners[0].diffuse;
    L().RemoveLightFromCells(&lamp);
    EXPECT_TRUE(cell.m_Lights.empty());
    cell.ComputeLighting();
    EXPECT_EQ(cell.m_Corners[0].diffuse, day);
}

// A lamp whose box or place is not a number or infinite (a broken mesh marker) enters no cell; one without an
// extent still lights the cells around its place.
TEST_F(CellDrawing, ALampWithANonFiniteBoxOrPlaceEntersNoCell)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TVector3 at = Cell().m_Centre;
    struct TCase
    {
        const char* what;
        TVector3 boxMin, boxMax, place;
    };
    const TCase broken[] = {
        {"box minimum NaN", {nan, at.y - 5, 0}, {at.x + 5, at.y + 5, 0}, at},
        {"box maximum NaN", {at.x - 5, at.y - 5, 0}, {at.x + 5, nan, 0}, at},
        {"box minimum -inf", {-inf, at.y - 5, 0}, {at.x + 5, at.y + 5, 0}, at},
        {"box maximum +inf", {at.x - 5, at.y - 5, 0}, {inf, inf, 0}, at},
        {"whole box NaN", {nan, nan, nan}, {nan, nan, nan}, at},
        {"empty box, place NaN", {0, 0, 0}, {0, 0, 0}, {nan, at.y, at.z}},
        {"empty box, place inf", {0, 0, 0}, {0, 0, 0}, {at.x, inf, at.z}},
        {"NaN box and place", {nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}},
    };
    const float warm[3] = {1.0f, 0.8f, 0.5f};
    for (const TCase& c : broken) {
        CPointLight lamp;
        lamp.Set(warm, at, LIGHT_FLAG_RANGES, 12.0f, 4.0f, 0);
        lamp.m_Box = TBox(c.boxMin, c.boxMax);
        lamp.m_Frame.m_Position = c.place;
        L().AddLightToCells(&lamp);
        size_t entered = 0;
        for (CQuadBucket& cell : L().Cells())
            entered += cell.m_Lights.size();
        EXPECT_EQ(entered, 0u) << c.what;
        L().RemoveLightFromCells(&lamp);
    }
    CPointLight point;
    point.Set(warm, at, LIGHT_FLAG_RANGES, 12.0f, 4.0f, 0);
    point.m_Box = TBox(at, at);
    L().AddLightToCells(&point);
    EXPECT_EQ(Cell().m_Lights.size(), 1u) << "a lamp without an extent lights its own cell";
    L().RemoveLightFromCells(&point);
}

TEST(CellDepth, TheTerrainAndTheSpritesShareTheOverheadDepthScale)
{
    // The overhead view's projection: depth scale 1 / (far - near), far 4420, near 1, orbit radius 800.
    const float depthScale = 1.0f / 4419.0f, invFar = 1.0f / 4420.0f, radius = 800.0f;
    float scale = 0.0f, offset = 0.0f;
    TerrainDepthToBuffer(depthScale, radius, invFar, scale, offset);
    // Nearer than the orbited point, at it and beyond it: a sprite standing on the ground lies its bias in front,
    // and no depth on the view wraps around the 16-bit range.
    for (const float viewX : {50.0f, 799.0f, 800.0f, 801.0f, 1600.0f, 2900.0f}) {
        const double ground = (viewX * depthScale * scale + offset) * 65536.0;
        const int32_t sprite = SpriteAnchorDepth(viewX, radius, invFar);
        EXPECT_NEAR(ground - sprite, SPRITE_DEPTH_BIAS, 1.5) << viewX;
        EXPECT_GT(sprite, 0) << viewX;
        EXPECT_LT(ground, 65535.0) << viewX;
    }
}

TEST(TreeMeshData, EveryTreeKindHasItsMeshAndItsSpriteFile)
{
    EXPECT_EQ(TreeMeshFile(0), nullptr);
    EXPECT_EQ(TreeMeshFile(31), nullptr);
    EXPECT_STREQ(TreeMeshFile(9), "shrubA.mesh");
    EXPECT_STREQ(TreeMeshFile(18), "pineI.mesh");
    EXPECT_STREQ(TreeMeshFile(21), "planters/hedge_C.MESH");
    for (int32_t kind = 1; kind <= MAX_TREE_KIND; ++kind) {
        const std::string path = std::string("data/scenery/Trees/") + TreeMeshFile(kind);
        SCOPED_TRACE(path);
        EXPECT_TRUE(FileExists(GAME + "/" + path));
        // One direction, and one frame per snow variant (bare, snow on top, deep snow).
        std::vector<uint8_t> file;
        const std::string sprite = GAME + "/" + SpriteFilePathFromName(SpriteNameFromResourceName(path));
        ASSERT_TRUE(ReadWholeFile(sprite, file)) << sprite;
        const TVector3* table = nullptr;
        TSpriteFileHead head;
        std::string error;
        ASSERT_TRUE(
            ReadSpriteFileHead(file.data(), file.size(), file.size(), GetLookDirections(0, &table), head, error))
            << error;
        EXPECT_EQ(head.framesPerDirection, 3);
    }
}

} // namespace
