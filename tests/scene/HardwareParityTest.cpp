// The hardware back end on real OpenGL (Mesa llvmpipe under xvfb-run) against the software back end: coverage of
// integer-cornered triangles, the reference scenes, the lockable 5-6-5 frame, translucent 2-D over 3-D, the
// software frame's present and the refusals. Skipped without a display that offers OpenGL.
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "render/D3DRasterizer.h"
#include "render/HiColorImage.h"
#include "render/SoftwareRasterizer.h"
#include "render/SoftwareTextureTable.h"
#include "render/Texture.h"
#include "scene/MeshInstance.h"
#include "tests/DebugCapture.h"
#include "tests/render/ImageTestUtil.h"
#include "tests/scene/ParticleReference.h"
#include "tests/scene/SceneTestUtil.h"
#include "tools/meshview/MeshView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct TRgb
{
    int r, g, b;
};

TRgb From555(uint16_t p) { return {((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31, (p & 31) * 255 / 31}; }
TRgb From565(uint16_t p) { return {((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31}; }

class GlParity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Test binaries run on the dummy video driver; these tests need the display's OpenGL.
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        m_Driver = driver ? driver : "";
        PlatformShutdown();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(PlatformInit());
        if (!PlatformHasWindow()) {
            ASSERT_TRUE(PlatformCreateWindow("parity", 64, 64));
        }
        if (!CGlContext::Acquire())
            GTEST_SKIP() << "no OpenGL context";
    }
    void TearDown() override
    {
        SetRasterizer(nullptr);
        PlatformShutdown();
        setenv("SDL_VIDEODRIVER", m_Driver.c_str(), 1);
    }
    std::string m_Driver;

    // A hardware back end with a frame of the given size.
    std::unique_ptr<CD3DRasterizer> Hardware(int32_t width, int32_t height)
    {
        auto r = std::make_unique<CD3DRasterizer>();
        auto device = CGlDevice::Create(width, height);
        EXPECT_NE(device, nullptr);
        if (!device || !r->InitializeWithDevice(std::move(device), false, false))
            return nullptr;
        return r;
    }
    // A software back end with a frame of the given size.
    static std::unique_ptr<CSoftwareRasterizer> Software(int32_t width, int32_t height)
    {
        auto r = std::make_unique<CSoftwareRasterizer>();
        TDisplayDescription display;
        display.width = width;
        display.height = height;
        if (!r->CreateForWindow(nullptr, display))
            return nullptr;
        return r;
    }
};

TScreenVertex V(float x, float y, uint32_t color = 0xFFFFFFFF)
{
    TScreenVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.rhw = 1.0f;
    v.diffuse = color;
    v.specular = 0xFF000000;
    return v;
}

TEST_F(GlParity, IntegerCorneredTrianglesCoverTheSamePixels)
{
    constexpr int32_t W = 64, H = 48;
    auto hardware = Hardware(W, H);
    ASSERT_TRUE(hardware);
    auto softwareBackEnd = Software(W, H);
    ASSERT_TRUE(softwareBackEnd);
    CSoftwareRasterizer& software = *softwareBackEnd;
    struct Case
    {
        const char* name;
        std::vector<TScreenVertex> v;
        std::vector<uint16_t> i;
        int32_t allowed = 0; // corners off the frame are clipped to non-integer ones first
    } cases[] = {
        {"general", {V(2, 2), V(30, 5), V(10, 40)}, {0, 1, 2}},
        {"reversed winding", {V(2, 2), V(10, 40), V(30, 5)}, {0, 1, 2}},
        {"right angle", {V(5, 5), V(40, 5), V(40, 40)}, {0, 1, 2}},
        {"quad split on a diagonal", {V(8, 6), V(50, 6), V(50, 30), V(8, 30)}, {0, 1, 2, 0, 2, 3}},
        {"sliver", {V(1, 1), V(60, 3), V(2, 4)}, {0, 1, 2}},
        {"whole frame", {V(0, 0), V(64, 0), V(64, 48), V(0, 48)}, {0, 1, 2, 0, 2, 3}},
        {"past the edges", {V(-10, -5), V(70, 20), V(20, 60)}, {0, 1, 2}, 4},
    };
    for (Case& c : cases) {
        for (CRasterizerInterface* r :
             {static_cast<CRasterizerInterface*>(hardware.get()), static_cast<CRasterizerInterface*>(&software)}) {
            r->BeginScene(nullptr);
            r->Clear(true, true, 0xFF000000);
            r->EnableCulling(false);
            std::vector<TScreenVertex> v = c.v;
            r->DrawTriangles(v.data(), int32_t(v.size()), c.i.data(), int32_t(c.i.size() / 3), nullptr, nullptr, 1.0f);
            r->EndScene();
        }
        const SurfaceInfo* info = hardware->LockBackBuffer();
        ASSERT_TRUE(info && info->pixels);
        int32_t differing = 0, covered = 0;
        // The software back end never fills the last column and row (its Present blanks them).
        for (int32_t y = 0; y < H - 1; ++y)
            for (int32_t x = 0; x < W - 1; ++x) {
                const uint16_t hw =
                    reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch)[x];
                const uint16_t sw = software.GetFramePixels()[y * W + x];
                covered += hw != 0;
                differing += (hw != 0) != (sw != 0);
                if ((hw != 0) != (sw != 0) && differing <= 3 && c.allowed == 0)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") hardware " << (hw != 0)
                                  << " software " << (sw != 0);
            }
        hardware->UnlockBackBuffer();
        EXPECT_GT(covered, 0) << c.name;
        EXPECT_LE(differing, c.allowed) << c.name;
    }
}

// Mean and worst channel difference, and the share of pixels off by more than 24 of 255.
struct TDifference
{
    double mean = 0;
    double farShare = 0;
    double coverageShare = 0; // pixels that are background on one back end only
};

TDifference Compare(CSoftwareRasterizer& software, CD3DRasterizer& hardware, int32_t w, int32_t h, uint32_t background)
{
    const TRgb back = From565(
        static_cast<uint16_t>(((background >> 8) & 0xF800) | ((background >> 5) & 0x7E0) | ((background >> 3) & 0x1F)));
    const TRgb back555 = From555(
        static_cast<uint16_t>(((background >> 9) & 0x7C00) | ((background >> 6) & 0x3E0) | ((background >> 3) & 0x1F)));
    auto same = [](TRgb a, TRgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    int64_t coverage = 0;
    TDifference d;
    const SurfaceInfo* info = hardware.LockBackBuffer();
    if (!info || !info->pixels)
        return {1e9, 1.0};
    int64_t sum = 0, far = 0;
    // The software back end never fills the last column and row.
    for (int32_t y = 0; y < h - 1; ++y)
        for (int32_t x = 0; x < w - 1; ++x) {
            const TRgb a = From565(
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch)[x]);
            const TRgb b = From555(software.GetFramePixels()[y * w + x]);
            const int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            sum += diff;
            far += diff > 24;
            coverage += same(a, back) != same(b, back555);
        }
    hardware.UnlockBackBuffer();
    d.mean = double(sum) / ((w - 1) * (h - 1));
    d.farShare = double(far) / ((w - 1) * (h - 1));
    d.coverageShare = double(coverage) / ((w - 1) * (h - 1));
    return d;
}

std::unique_ptr<CMeshInstance> Cube(CMesh* mesh, const TVector3& at, uint32_t color)
{
    for (auto& r : mesh->m_FaceRecords)
        for (auto& c : r.m_Corners)
            c.m_Color = color;
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh);
    COrientation frame;
    frame.RotateAboutZ(0.5f);
    frame.m_Position = at;
    instance->SetLocalTransform(frame, true);
    return instance;
}

TEST_F(GlParity, ReferenceScenesMatchTheSoftwareBackEnd)
{
    // The software back end's edge pixels of the last column and row are zeroed by its Present.
    constexpr int32_t SIZE = 96;
    auto opaqueMesh = scenetest::PreparedCube(1.5f);
    auto glassMesh = scenetest::PreparedCube(1.0f);
    auto cubeMesh = scenetest::PreparedCube(1.0f);
    struct Scene
    {
        const char* name;
        bool fog;
        TVector3 centre;
        float radius;
    } scenes[] = {
        {"lit", false, {0, 0, 0}, 1.8f}, {"fog", true, {6, 0, 0}, 5.0f}, {"transparent", false, {0, 0, 0}, 2.5f}};
    for (const Scene& s : scenes) {
        // Each view draws its own instances (an instance's vertex cache belongs to one render context).
        std::vector<std::unique_ptr<CMeshInstance>> owned;
        auto makeList = [&]() {
            std::vector<CMeshInstance*> list;
            if (std::string(s.name) == "lit") {
                owned.push_back(Cube(cubeMesh.get(), {0, 0, 0}, 0xFFE0A060));
                list.push_back(owned.back().get());
            } else if (std::string(s.name) == "fog") {
                for (int i = 0; i < 4; ++i) {
                    owned.push_back(Cube(cubeMesh.get(), {float(i) * 9.0f, float(i) * 3.0f - 4.0f, 0}, 0xFFD04040));
                    list.push_back(owned.back().get());
                }
            } else {
                owned.push_back(Cube(glassMesh.get(), {-1.5f, -0.5f, 0.5f}, 0xFFF0F040));
                owned.back()->SetAlpha(0.5f, true);
                list.push_back(owned.back().get());
                owned.push_back(Cube(opaqueMesh.get(), {2, 1, 0}, 0xFF3060E0));
                list.push_back(owned.back().get());
            }
            return list;
        };
        const std::vector<CMeshInstance*> list = makeList();
        const std::vector<CMeshInstance*> hardwareList = makeList();
        TMeshViewOptions options;
        options.m_Width = options.m_Height = SIZE;
        options.m_Fog = s.fog;
        CMeshView softwareView(options);
        softwareView.FrameBounds(s.centre, s.radius);
        auto hardware = Hardware(SIZE, SIZE);
        ASSERT_TRUE(hardware);
        CMeshView hardwareView(options, hardware.get());
        hardwareView.FrameBounds(s.centre, s.radius);
        // The software frame is compared before its Present clears the last row and column.
        ASSERT_TRUE(softwareView.m_Context.BeginFrame());
        softwareView.m_Context.Clear(true, true, options.m_Background);
        softwareView.m_Context.SetSortTransparent(true);
        for (CMeshInstance* i : list)
            softwareView.m_Context.DrawMesh(i);
        softwareView.m_Context.FlushDeferred(false);
        softwareView.m_Context.EndFrame();
        ASSERT_TRUE(hardwareView.Draw(hardwareList));
        const TDifference d = Compare(softwareView.m_Rasterizer, *hardware, SIZE, SIZE, options.m_Background);
        if (const char* dir = std::getenv("VALMORA_PARITY_IMAGES")) {
            softwareView.m_Rasterizer.SaveScreenshot((std::string(dir) + "/" + s.name + "_software.bmp").c_str());
            hardware->SaveScreenshot((std::string(dir) + "/" + s.name + "_hardware.bmp").c_str());
        }
        // Tolerance: a mean channel difference under 4 of 255, under 1% of pixels off by more than 24 (the
        // software back end's shading steps and span ends) and under 1% covered on one back end only. The
        // software back end has no blending by vertex alpha (its translucency comes from textures), so the
        // half-transparent cube is compared by coverage alone.
        const bool blended = std::string(s.name) == "transparent";
        if (!blended) {
            EXPECT_LT(d.mean, 4.0) << s.name;
            EXPECT_LT(d.farShare, 0.01) << s.name;
        }
        EXPECT_LT(d.coverageShare, 0.01) << s.name;
        printf("%s: mean channel difference %.2f, %.2f%% of pixels off by more than 24, %.2f%% covered by one only\n",
               s.name, d.mean, d.farShare * 100.0, d.coverageShare * 100.0);
    }
}

// The particle reference scene (an authored system after a fixed run) covers the same pixels on both back ends.
TEST_F(GlParity, ParticlesDrawAlikeOnBothBackEnds)
{
    const std::unique_ptr<CParticleSystemDef> def = particletest::LoadAuthored("SnowmakerJet.psys");
    ASSERT_TRUE(def);
    CParticleSystem softwareSystem, hardwareSystem;
    particletest::RunFixed(softwareSystem, def.get());
    particletest::RunFixed(hardwareSystem, def.get());
    ASSERT_EQ(softwareSystem.GetLiveCount(), hardwareSystem.GetLiveCount());
    CMeshView softwareView(particletest::ViewOptions());
    particletest::Frame(softwareView);
    particletest::DrawParticles(softwareView.m_Context, softwareSystem, true);
    auto hardware = Hardware(particletest::SIZE, particletest::SIZE);
    ASSERT_TRUE(hardware);
    CMeshView hardwareView(particletest::ViewOptions(), hardware.get());
    particletest::Frame(hardwareView);
    particletest::DrawParticles(hardwareView.m_Context, hardwareSystem, false);
    const TDifference d =
        Compare(softwareView.m_Rasterizer, *hardware, particletest::SIZE, particletest::SIZE, particletest::BACKGROUND);
    if (const char* dir = std::getenv("VALMORA_PARITY_IMAGES")) {
        softwareView.m_Rasterizer.SaveScreenshot((std::string(dir) + "/particles_software.bmp").c_str());
        hardware->SaveScreenshot((std::string(dir) + "/particles_hardware.bmp").c_str());
    }
    // The particles fade by their vertex alpha, which only the hardware back end blends: coverage decides.
    EXPECT_LT(d.coverageShare, 0.02);
    printf("particles: mean channel difference %.2f, %.2f%% covered by one only\n", d.mean, d.coverageShare * 100.0);
}

// Textured ground under coloured light: the software back end shades its 8-bit texels by the light's intensity and
// gives them the light's hue, so a warm grey rock under the night's blue is dark blue-green on both back ends, not the
// dark red that intensity alone made of it, and a lamp's yellow is yellow.
TEST_F(GlParity, TexturesUnderColouredLightHaveTheSameHueOnBothBackEnds)
{
    constexpr int32_t W = 96, H = 96;
    auto hardware = Hardware(W, H);
    ASSERT_TRUE(hardware);
    auto softwareBackEnd = Software(W, H);
    ASSERT_TRUE(softwareBackEnd);
    CSoftwareRasterizer& software = *softwareBackEnd;
    // The rock's warm greys, a texel pattern of 16 x 16, and a palette that holds them (as the palette made from the
    // game's textures holds its colours), so that only the lighting differs.
    std::vector<uint32_t> texels(16 * 16);
    uint16_t colours[6] = {0};
    for (uint32_t d = 0; d < 5; ++d)
        colours[d + 1] = Rgb8To555(112 + 8 * d, 96 + 8 * d, 88 + 8 * d);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        const uint32_t d = (i * 37 + i / 16 * 11) % 5 * 8;
        texels[i] = 0xFF000000u | (112 + d) << 16 | (96 + d) << 8 | (88 + d);
    }
    CSoftwareTextureTable& table = GetSoftwareTextureTable();
    table.EnsurePalette();
    const CSoftwarePalette previous = table.GetPalette();
    CSoftwarePalette rockPalette;
    rockPalette.SetColors(colours, 6);
    rockPalette.BuildInverseMap();
    rockPalette.BuildShadingTable();
    // A palette is taken for use once read (or made built in).
    CByteWriter block;
    rockPalette.Write(block);
    CByteReader reader(block.Bytes().data(), block.Bytes().size());
    ASSERT_TRUE(rockPalette.Read(reader));
    table.SetPalette(rockPalette);
    CTexture rock;
    ASSERT_TRUE(rock.CreateFromPixels(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x113, "rock"));
    struct TCase
    {
        const char* name;
        uint32_t light;
    } cases[] = {{"the night's ambient", 0xFF08191D},
                 {"the night's sun and ambient", 0xFF1C2D31},
                 {"a lamp", 0xFFC8A05A},
                 {"grey daylight", 0xFF909090}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (CRasterizerInterface* r :
             {static_cast<CRasterizerInterface*>(hardware.get()), static_cast<CRasterizerInterface*>(&software)}) {
            SetRasterizer(r);
            r->BeginScene(nullptr);
            r->Clear(true, true, 0xFF000000);
            r->EnableCulling(false);
            r->EnableBilinearFiltering(false);
            TScreenVertex v[4] = {V(0, 0, c.light), V(96, 0, c.light), V(96, 96, c.light), V(0, 96, c.light)};
            v[1].u = v[2].u = 4.0f;
            v[2].v = v[3].v = 4.0f;
            const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
            r->DrawTriangles(v, 4, idx, 2, &rock, nullptr, 1.0f);
            r->EndScene();
        }
        const SurfaceInfo* info = hardware->LockBackBuffer();
        ASSERT_TRUE(info && info->pixels);
        double mean[2][3] = {};
        for (int32_t y = 0; y < H - 1; ++y)
            for (int32_t x = 0; x < W - 1; ++x) {
                const TRgb a = From565(
                    reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch)[x]);
                const TRgb b = From555(software.GetFramePixels()[y * W + x]);
                const int32_t hw[3] = {a.r, a.g, a.b}, sw[3] = {b.r, b.g, b.b};
                for (int32_t ch = 0; ch < 3; ++ch) {
                    mean[0][ch] += hw[ch];
                    mean[1][ch] += sw[ch];
                }
            }
        hardware->UnlockBackBuffer();
        const double n = double(W - 1) * (H - 1);
        for (auto& m : mean)
            for (double& ch : m)
                ch /= n;
        printf("%s: hardware %.1f %.1f %.1f, software %.1f %.1f %.1f\n", c.name, mean[0][0], mean[0][1], mean[0][2],
               mean[1][0], mean[1][1], mean[1][2]);
        // The mean colour channel by channel within the software back end's shade steps (8 of 255), and the order
        // of red and blue, which says the hue, alike.
        for (int32_t ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(mean[1][ch], mean[0][ch], 8.0) << "channel " << ch;
        EXPECT_EQ(mean[1][0] > mean[1][2], mean[0][0] > mean[0][2]) << "red against blue";
    }
    SetRasterizer(nullptr);
    hardware->ReleaseAllTextures();
    software.ReleaseAllTextures();
    table.SetPalette(previous);
}

TEST_F(GlParity, LockedFrameHoldsTheRenderedColoursAndTwoDimensionalWritesAppear)
{
    constexpr int32_t W = 32, H = 24;
    auto hardware = Hardware(W, H);
    ASSERT_TRUE(hardware);
    CD3DRasterizer& r = *hardware;
    r.BeginScene(nullptr);
    r.Clear(true, true, 0xFF0000FF);
    TScreenVertex v[3] = {V(0, 0, 0xFFFF0000), V(16, 0, 0xFFFF0000), V(0, 16, 0xFFFF0000)};
    const uint16_t idx[3] = {0, 1, 2};
    r.EnableCulling(false);
    r.DrawTriangles(v, 3, idx, 1, nullptr, nullptr, 1.0f);
    r.EndScene();
    SurfaceInfo* info = r.LockBackBuffer();
    ASSERT_TRUE(info && info->pixels);
    EXPECT_EQ(info->greenMask, 0x7E0u);
    auto at = [&](int32_t x, int32_t y) -> uint16_t& {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info->pixels) + y * info->pitch)[x];
    };
    EXPECT_EQ(at(2, 2), 0xF800);
    EXPECT_EQ(at(30, 20), 0x001F);
    // A translucent white span drawn by the 2-D code over the blue 3-D pixels blends with them.
    std::vector<uint8_t> blend;
    for (int i = 0; i < 4; ++i) {
        blend.push_back(HICOLOR_SPAN_BLEND);
        PushU16(blend, 1);
        PushU16(blend, 0xFFFF);
        blend.push_back(16);
    }
    blend.push_back(0);
    const auto file = MakeHiColorFile(4, 1, {blend});
    CImageRef span = CreateImageFromMemory(file.data(), file.size());
    ASSERT_TRUE(span);
    TSurfaceView view;
    ASSERT_TRUE(r.GetBackBufferDC(&view));
    EXPECT_EQ(view.bitsPerPixel, 16);
    span->DrawWhole(view, TImageRect{20, 10, 24, 11});
    r.ReleaseBackBufferDC(&view);
    info = r.LockBackBuffer();
    for (int32_t x = 0; x < W; ++x)
        at(x, 12) = 0x07E0;
    r.UnlockBackBuffer();
    EXPECT_EQ(r.GetLastUnlockRows(), 2) << "only the changed rows (10 and 12) are written back";
    r.Present();
    info = r.LockBackBuffer();
    ASSERT_TRUE(info && info->pixels);
    const uint16_t blended = (15 << 11) | (31 << 5) | 31;
    EXPECT_EQ(at(21, 10), blended) << "the blue underneath shows through";
    EXPECT_EQ(at(5, 12), 0x07E0);
    EXPECT_EQ(at(2, 2), 0xF800);
    EXPECT_EQ(at(30, 20), 0x001F);
    r.UnlockBackBuffer();
    EXPECT_EQ(r.GetLastUnlockRows(), 0);
    // The frame on screen is what the cursor draws onto between frames.
    TSurfaceView front;
    ASSERT_TRUE(r.GetFrontBufferDC(&front));
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(front.bits + 12 * front.pitch)[5], 0x07E0);
    r.ReleaseFrontBufferDC(&front);
}

TEST_F(GlParity, TexturedDrawsSampleTheCachedTexture)
{
    constexpr int32_t W = 32, H = 32;
    auto hardware = Hardware(W, H);
    ASSERT_TRUE(hardware);
    SetRasterizer(hardware.get());
    std::vector<uint32_t> texels(16 * 16, 0xFF00FF00u);
    CTexture texture;
    ASSERT_TRUE(texture.CreateFromPixels(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x113, "g"));
    CD3DRasterizer& r = *hardware;
    r.BeginScene(nullptr);
    r.Clear(true, true, 0xFF000000);
    TScreenVertex v[4] = {V(0, 0), V(32, 0), V(32, 32), V(0, 32)};
    v[1].u = v[2].u = 1.0f;
    v[2].v = v[3].v = 1.0f;
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.EnableCulling(false);
    ASSERT_TRUE(r.MakeTextureResident(&texture));
    r.DrawTriangles(v, 4, idx, 2, &texture, nullptr, 1.0f);
    r.EndScene();
    const SurfaceInfo* info = r.LockBackBuffer();
    ASSERT_TRUE(info && info->pixels);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + 16 * info->pitch)[16],
              0x07E0);
    r.UnlockBackBuffer();
    r.ReleaseAllTextures();
    EXPECT_EQ(texture.GetDeviceTexture(), nullptr);
}

TEST_F(GlParity, DrawingIntoATextureThenWithIt)
{
    constexpr int32_t W = 32, H = 32;
    auto hardware = Hardware(W, H);
    ASSERT_TRUE(hardware);
    SetRasterizer(hardware.get());
    CD3DRasterizer& r = *hardware;
    // One level only: the texture is served from the procedural pools, whose slots can be drawn into.
    std::vector<uint32_t> texels(16 * 16, 0xFF000000u);
    CTexture target;
    ASSERT_TRUE(target.CreateFromPixels(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0, 0x3, "target"));
    TScreenVertex quad[4] = {V(0, 0), V(32, 0), V(32, 32), V(0, 32)};
    quad[1].u = quad[2].u = 1.0f;
    quad[2].v = quad[3].v = 1.0f;
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.EnableCulling(false);
    r.BeginScene(nullptr);
    r.DrawTriangles(quad, 4, idx, 2, &target, nullptr, 1.0f); // makes it resident
    ASSERT_TRUE(r.SetRenderTarget(&target));
    r.Clear(true, true, 0xFF000000);
    // The top half of the texture red.
    TScreenVertex half[4] = {V(0, 0, 0xFFFF0000), V(16, 0, 0xFFFF0000), V(16, 8, 0xFFFF0000), V(0, 8, 0xFFFF0000)};
    r.DrawTriangles(half, 4, idx, 2, nullptr, nullptr, 1.0f);
    ASSERT_TRUE(r.SetRenderTarget(nullptr));
    r.Clear(true, true, 0xFF0000FF);
    r.EnableBilinearFiltering(false);
    r.DrawTriangles(quad, 4, idx, 2, &target, nullptr, 1.0f);
    r.EndScene();
    const SurfaceInfo* info = r.LockBackBuffer();
    ASSERT_TRUE(info && info->pixels);
    auto at = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch)[x];
    };
    EXPECT_EQ(at(10, 4), 0xF800) << "the texture's top rows were drawn red";
    EXPECT_EQ(at(10, 28), 0x0000) << "the rest stayed as cleared";
    r.UnlockBackBuffer();
    r.ReleaseAllTextures();
}

TEST_F(GlParity, TheSoftwareFrameIsUploadedByChangedRows)
{
    std::vector<uint16_t> frame(64 * 64, 0x1234);
    PlatformPresent555(frame.data(), 64, 64, 128);
    CGlContext* context = CGlContext::Current();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->LastUploadedRows(), 64);
    frame[10 * 64 + 3] = 0x7FFF;
    frame[11 * 64 + 3] = 0x7FFF;
    frame[40 * 64] = 0;
    PlatformPresent555(frame.data(), 64, 64, 128);
    EXPECT_EQ(context->LastUploadedRows(), 3);
    PlatformPresent555(frame.data(), 64, 64, 128);
    EXPECT_EQ(context->LastUploadedRows(), 0);
}

TEST_F(GlParity, ABrokenShaderOrAnOldContextIsRefusedWithADebugLine)
{
    CDebugCapture capture;
    TGlDeviceOptions options;
    options.fragmentSource = "#version 330 core\nthis is not a shader\n";
    EXPECT_EQ(CGlDevice::Create(32, 32, options), nullptr);
    EXPECT_EQ(capture.Count("GL: the drawing fragment shader does not compile"), 1);
    CGlContext::Release();
    CGlContext::SetRequiredVersion(9, 9);
    EXPECT_EQ(CGlContext::Acquire(), nullptr);
    EXPECT_NE(capture.Text().find("9.9"), std::string::npos) << capture.Text();
    CD3DRasterizer r;
    TDisplayDescription display;
    display.renderer = 0;
    EXPECT_FALSE(r.Create(&display, display, false));
    EXPECT_FALSE(r.IsReady());
    CGlContext::SetRequiredVersion(CGlContext::REQUIRED_MAJOR, CGlContext::REQUIRED_MINOR);
    EXPECT_NE(CGlContext::Acquire(), nullptr);
}

} // namespace
