// The hardware back end against a logging device: which states it sends and when, device selection, mode
// enumeration and the CPU line target.
#include "render/D3DRasterizer.h"
#include "render/Texture.h"
#include "scene/FogParams.h"
#include "tests/DebugCapture.h"
#include "tests/render/LoggingGlDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Scoped enumerators do not convert to int by themselves, so they are cast here to index the state
// values that the logging device has recorded.
constexpr int SS(EGlStageState s) { return static_cast<int>(s); }
constexpr int RS(EGlRenderState s) { return static_cast<int>(s); }

// Builds a square texture of opaque grey texels. The extra flags are ORed in after creation, so
// the flags CreateFromPixels has set stay in place. The check is an EXPECT because a gtest ASSERT
// returns without a value and does not compile in a function that returns the texture.
std::unique_ptr<CTexture> MakeTexture(uint32_t extraFlags, uint32_t side = 8)
{
    std::vector<uint32_t> texels(side * side, 0xFF808080u);
    auto t = std::make_unique<CTexture>();
    EXPECT_TRUE(t->CreateFromPixels(texels.data(), 4, side, side, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x113, "t"));
    t->SetFlags(t->GetFlags() | extraFlags);
    return t;
}

// Puts a rasterizer on a logging device, makes it the current one and opens a scene before each
// test body runs. Textures are locals of the test body, so they are destroyed before the fixture
// and can still release themselves from r. Tests clear m_Log just before the call they measure,
// because the set-up and earlier draws may have logged lines as well.
struct D3DStates : ::testing::Test
{
    CD3DRasterizer r;
    CLoggingGlDevice* device = nullptr;
    TScreenVertex quad[4] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

    D3DStates()
    {
        // The raw pointer is taken before ownership moves into the rasterizer; afterwards owned is
        // empty and device is the tests' way to the log.
        auto owned = std::make_unique<CLoggingGlDevice>();
        device = owned.get();
        EXPECT_TRUE(r.InitializeWithDevice(std::move(owned), false, false));
        // Textures release themselves from the current rasterizer when they go.
        SetRasterizer(&r);
        // The corners run (2, 2), (20, 2), (20, 20), (2, 20), so the indices 0 1 2 and 0 2 3 cut
        // the square into two triangles.
        for (int i = 0; i < 4; ++i) {
            quad[i].x = float(i == 1 || i == 2 ? 20 : 2);
            quad[i].y = float(i >= 2 ? 20 : 2);
            quad[i].rhw = 1.0f;
            quad[i].diffuse = 0xFFFFFFFF;
            quad[i].specular = 0xFF000000;
        }
        r.BeginScene(nullptr);
    }
    // The destructor body runs before the members are destroyed, so the current rasterizer is
    // reset while r still exists.
    ~D3DStates() override { SetRasterizer(nullptr); }
    // Every call asks for 2 triangles, which the device logs as 6 indices.
    void Draw(CTexture* t, CTexture* t2 = nullptr) { r.DrawTriangles(quad, 4, indices, 2, t, t2, 1.0f); }
};

TEST_F(D3DStates, ASecondBatchWithTheSameTextureAndFlagsSendsNoState)
{
    auto a = MakeTexture(0);
    auto b = MakeTexture(0);
    // This first draw brings the device to the state the texture needs. Its log lines are dropped,
    // so what remains below comes from the repeated draw alone.
    Draw(a.get());
    device->m_Log.clear();
    Draw(a.get());
    EXPECT_EQ(device->m_Log, std::vector<std::string>{"draw triangles 6"});
    // Another texture with the same flags changes the texture only.
    device->m_Log.clear();
    Draw(b.get());
    ASSERT_EQ(device->m_Log.size(), 2u);
    // rfind with position 0 can only match at the start, so this checks the prefix and leaves the
    // rest of the line, which differs per texture, open.
    EXPECT_EQ(device->m_Log[0].rfind("texture 0 ", 0), 0u) << device->m_Log[0];
    EXPECT_EQ(device->m_Log[1], "draw triangles 6");
    // Two stages: the stage set-up is sent once for a run of two-texture draws.
    device->m_Log.clear();
    Draw(a.get(), b.get());
    // The log was cleared before the draw, so this counts the calls needed to go from one stage to
    // two. The check is a lower bound, and the exact states that matter are read from the device
    // afterwards.
    const size_t first = device->StateCalls();
    EXPECT_GE(first, 5u);
    EXPECT_EQ(device->m_Stage[1][SS(EGlStageState::ColorOp)], GL_STAGE_MODULATE);
    EXPECT_EQ(device->m_Stage[1][SS(EGlStageState::TexCoordSet)], 1u);
    device->m_Log.clear();
    Draw(a.get(), b.get());
    EXPECT_EQ(device->m_Log, std::vector<std::string>{"draw triangles 6"});
    // Back to one stage: the second stage is switched off.
    Draw(a.get());
    EXPECT_EQ(device->m_Stage[1][SS(EGlStageState::ColorOp)], GL_STAGE_DISABLE);
    // Disabling the stage is not enough: its texture must be unbound too, which the device shows
    // as 0.
    EXPECT_EQ(device->m_Bound[1], 0u);
}

TEST_F(D3DStates, AdditiveAndDarkeningTexturesTurnFogOffAndNormalOnesBackOnOnlyWhenEnabled)
{
    CFogParams fog;
    fog.m_Enabled = true;
    r.SetFogParams(&fog);
    auto normal = MakeTexture(0);
    auto additive = MakeTexture(TEXTURE_ADDITIVE);
    auto darken = MakeTexture(TEXTURE_DARKEN);
    // The order of the draws matters. Fog starts enabled, so additive must switch it off, normal
    // must switch it on again and darken must switch it off once more; each check therefore sees a
    // real change and not a leftover value.
    Draw(additive.get());
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::FogEnable)], 0u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::SourceBlend)], GL_BLEND_SOURCE_ALPHA);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DestBlend)], GL_BLEND_ONE);
    Draw(normal.get());
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::FogEnable)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DestBlend)], GL_BLEND_INVERSE_SOURCE_ALPHA);
    Draw(darken.get());
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::FogEnable)], 0u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::SourceBlend)], GL_BLEND_ZERO);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DestBlend)], GL_BLEND_INVERSE_SOURCE_COLOR);
    // With fog disabled a normal texture leaves fog off.
    fog.m_Enabled = false;
    // The flag was cleared without a second SetFogParams call. The expected 0 holds only if the
    // rasterizer reads the caller's object when it draws; a copy taken earlier would turn fog back
    // on here.
    Draw(normal.get());
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::FogEnable)], 0u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DestBlend)], GL_BLEND_INVERSE_SOURCE_ALPHA);
    // Both blend bits: the blend state is left as it was.
    auto both = MakeTexture(TEXTURE_ADDITIVE | TEXTURE_DARKEN);
    device->m_Log.clear();
    Draw(both.get());
    // No line may begin with "render", so neither the blend factors nor the fog state may be sent
    // again. Texture and stage lines are still allowed.
    for (const std::string& line : device->m_Log)
        EXPECT_NE(line.rfind("render", 0), 0u) << line;
}

TEST_F(D3DStates, ClampAndMirrorFlagsSetTheAddressing)
{
    // Each row gives the flags and the addressing expected for U and V. The last row sets both
    // clamp and mirror on U and expects clamp, so clamp has precedence. The rows are drawn in
    // sequence, so the third one also proves that U returns to wrap after the second one clamped
    // it.
    struct Case
    {
        uint32_t flags;
        uint32_t u, v;
    } cases[] = {
        {0, GL_ADDRESS_WRAP, GL_ADDRESS_WRAP},
        {TEXTURE_CLAMP_U, GL_ADDRESS_CLAMP, GL_ADDRESS_WRAP},
        {TEXTURE_CLAMP_V, GL_ADDRESS_WRAP, GL_ADDRESS_CLAMP},
        {TEXTURE_MIRROR_U, GL_ADDRESS_MIRROR, GL_ADDRESS_WRAP},
        {TEXTURE_MIRROR_V, GL_ADDRESS_WRAP, GL_ADDRESS_MIRROR},
        {TEXTURE_CLAMP_U | TEXTURE_MIRROR_U | TEXTURE_MIRROR_V, GL_ADDRESS_CLAMP, GL_ADDRESS_MIRROR},
    };
    // Keeps the textures alive until the loop is over, so none is released between two draws.
    std::vector<std::unique_ptr<CTexture>> textures;
    for (const Case& c : cases) {
        textures.push_back(MakeTexture(c.flags));
        Draw(textures.back().get());
        EXPECT_EQ(device->m_Stage[0][SS(EGlStageState::AddressU)], c.u) << std::hex << c.flags;
        EXPECT_EQ(device->m_Stage[0][SS(EGlStageState::AddressV)], c.v) << std::hex << c.flags;
    }
}

TEST_F(D3DStates, DrawingDisabledCountsTrianglesAndStillMakesTexturesResident)
{
    auto t = MakeTexture(0);
    // The triangle count is read through a free function and is not tied to this rasterizer.
    // Present sets it back to zero, so draws from earlier tests cannot leak into the sum.
    r.Present();
    r.SetDrawingEnabled(false);
    device->m_Log.clear();
    Draw(t.get());
    Draw(nullptr);
    // Two draws of 2 triangles each give 4, although nothing reached the device and the second
    // draw had no texture.
    EXPECT_EQ(GetD3DTriangleCount(), 4u);
    for (const std::string& line : device->m_Log)
        EXPECT_NE(line.rfind("draw", 0), 0u) << line;
    // The cache record shows that the disabled draw still went through the residency step and
    // skipped only the drawing itself.
    CCachedTexture* record = CFixedTextureCache::RecordOf(t.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsResident());
    // Zero triangles draw nothing and count nothing.
    r.SetDrawingEnabled(true);
    r.DrawTriangles(quad, 4, indices, 0, t.get(), nullptr, 1.0f);
    EXPECT_EQ(GetD3DTriangleCount(), 4u);
    r.Present();
    EXPECT_EQ(GetD3DTriangleCount(), 0u);
}

TEST_F(D3DStates, InitialisationSetsTheDocumentedStates)
{
    // These values are read without any draw, so they come from the initialisation and the opening
    // of the scene in the fixture.
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::FogEnable)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::CullCcw)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DepthTest)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DepthWrite)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::SourceBlend)], GL_BLEND_SOURCE_ALPHA);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::DestBlend)], GL_BLEND_INVERSE_SOURCE_ALPHA);
    EXPECT_EQ(device->m_Stage[0][SS(EGlStageState::LodBias)], 0xBFC00000u);
    EXPECT_EQ(device->m_Stage[1][SS(EGlStageState::MipFilter)], 0u);
    EXPECT_TRUE(r.IsCullingEnabled());
    EXPECT_EQ(r.GetKind(), 0);
    r.EnableCulling(false);
    EXPECT_FALSE(r.IsCullingEnabled());
    // Culling and the alpha test reach the device at once; no draw is needed to send them.
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::CullCcw)], 0u);
    r.SetAlphaTest(true, 0x80);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::AlphaTest)], 1u);
    EXPECT_EQ(device->m_Render[RS(EGlRenderState::AlphaReference)], 0x80u);
    // The 2-D code sees a 5-6-5 back buffer.
    const SurfaceInfo* info = r.GetFrameBufferInfo();
    EXPECT_EQ(info->greenMask, 0x7E0u);
    EXPECT_EQ(info->colorBits, 16u);
    // Outside a lock the description has its masks and depth but no pixel pointer.
    EXPECT_EQ(info->pixels, nullptr);
}

TEST_F(D3DStates, MissingTexturesAndUnlockWritesOnlyChangedRows)
{
    CDebugCapture capture;
    EXPECT_FALSE(r.MakeTextureResident(nullptr));
    EXPECT_EQ(capture.Count("Missing Texture?\n"), 1);
    SurfaceInfo* info = r.LockBackBuffer();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->pixels, nullptr);
    EXPECT_EQ(r.LockBackBuffer(), info) << "a second lock reuses the first";
    // The pitch is in bytes, so the row address is computed on a byte pointer and only then cast
    // to 16-bit pixels.
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info->pixels) + 5 * info->pitch);
    row[3] = 0xFFFF;
    row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info->pixels) + 6 * info->pitch);
    row[0] = 0x1234;
    row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info->pixels) + 9 * info->pitch);
    row[0] = 0x1234;
    device->m_Log.clear();
    r.UnlockBackBuffer();
    // The numbers are first row and row count. Rows 5 and 6 are neighbours and go out as one
    // write, row 9 as a second one, which makes 3 rows in all.
    EXPECT_EQ(device->m_Log, (std::vector<std::string>{"write 5 2", "write 9 1"}));
    EXPECT_EQ(r.GetLastUnlockRows(), 3);
    EXPECT_EQ(r.GetFrameBufferInfo()->pixels, nullptr);
    // A new scene first puts what the 2-D code drew into the frame.
    info = r.LockBackBuffer();
    static_cast<uint16_t*>(info->pixels)[0] = 0x0F0F;
    device->m_Log.clear();
    // The buffer is still locked here. BeginScene has to write back the changed row 0 and end the
    // lock, which is why the pixel pointer is null again below.
    r.BeginScene(nullptr);
    EXPECT_EQ(device->m_Log, std::vector<std::string>{"write 0 1"});
    EXPECT_EQ(r.GetFrameBufferInfo()->pixels, nullptr);
}

TEST(D3DLineTarget, DrawsFromTheFirstToTheSecondVertexWhereTheDepthIsStrictlyLess)
{
    // No texture is used in this test, so the rasterizer need not be made the current one.
    CD3DRasterizer r;
    ASSERT_TRUE(r.InitializeWithDevice(std::make_unique<CLoggingGlDevice>(), false, false));
    constexpr uint32_t W = 16, H = 8;
    std::vector<uint16_t> pixels(W * H, 0);
    std::vector<uint16_t> depth(W * H, 0xFFFF);
    SurfaceInfo target;
    target.pixels = pixels.data();
    target.width = W;
    target.height = H;
    target.pitch = W * 2;
    target.bytesPerPixel = 2;
    target.redMask = 0xF800;
    target.greenMask = 0x7E0;
    target.blueMask = 0x1F;
    TScreenVertex v[3] = {};
    // The line runs along row 3 from x = 2.5 to x = 12. The third vertex lies straight below the
    // first and would give a vertical line if the index pair were used.
    v[0].x = 2.5f;
    v[0].y = 3.0f;
    v[0].z = 0.25f;
    v[0].diffuse = 0xFFFF0000;
    v[1] = v[0];
    v[1].x = 12.0f;
    v[2] = v[0];
    v[2].y = 7.0f;
    // 0.25 x 65535 is 16383.75, truncated to 16383. The same value is put at x = 6 beforehand to
    // test the equal case, and it is expected wherever the line writes depth.
    const int32_t stored = static_cast<int32_t>(0.25f * 65535.0f);
    depth[3 * W + 6] = static_cast<uint16_t>(stored); // equal depth: kept
    SetSoftwareLineTarget(&target, depth.data());
    const uint16_t pairs[2] = {0, 2}; // not used on the line target
    r.DrawLines(v, 3, pairs, 1);
    // The target points at the local pixel and depth vectors, so it must be reset before they go
    // out of scope.
    SetSoftwareLineTarget(nullptr, nullptr);
    for (uint32_t x = 0; x < W; ++x) {
        // Pixels 2 to 11 are drawn: the start is truncated from 2.5 to 2, the end at 12 is left
        // out, and x = 6 fails the strict depth comparison.
        const bool expected = x >= 2 && x < 12 && x != 6;
        EXPECT_EQ(pixels[3 * W + x], expected ? 0xF800 : 0) << x;
    }
    for (uint32_t y = 4; y < H; ++y)
        EXPECT_EQ(pixels[y * W + 2], 0) << "the pair (0, 2) is not drawn";
    EXPECT_EQ(depth[3 * W + 4], stored);
}

// Fills a mode record by hand. The text has no blanks around the x, unlike the form AddD3DModes is
// expected to produce, so the two can be told apart.
TD3DModeRecord Mode(int32_t w, int32_t h, uint32_t r, uint32_t g, uint32_t b, int32_t bpp)
{
    TD3DModeRecord m;
    m.width = w;
    m.height = h;
    m.redMask = r;
    m.greenMask = g;
    m.blueMask = b;
    m.bitsPerPixel = bpp;
    m.text = std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp);
    return m;
}

// Builds a list of one primary driver with one device, so that only the modes and the hardware
// flag vary between the selection tests.
TD3DDriverList OneDevice(const std::vector<TD3DModeRecord>& modes, bool hardware = true)
{
    TD3DDriverList list;
    TD3DDriverRecord driver;
    driver.primary = true;
    driver.description = "d";
    TD3DDeviceRecord device;
    device.name = "dev";
    device.hardware = hardware;
    device.depthBits = 24;
    device.textureCaps = D3D_TEXTURE_ALPHA | D3D_TEXTURE_PERSPECTIVE;
    device.modes = modes;
    driver.devices.push_back(device);
    list.drivers.push_back(driver);
    return list;
}

TEST(D3DSelection, EqualScoresKeepTheEarlierAndEightBitModesAreNeverChosen)
{
    TDisplayDescription display;
    display.renderer = 0;
    display.width = 640;
    display.height = 480;
    display.depth = 16;
    CDebugCapture capture;
    TD3DSelection s;
    // Two identical modes: the first stays.
    ASSERT_TRUE(CD3DRasterizer::SelectFromList(
        OneDevice({Mode(640, 480, 0xF800, 0x7E0, 0x1F, 16), Mode(640, 480, 0xF800, 0x7E0, 0x1F, 16)}), display, s));
    EXPECT_EQ(s.mode, 0);
    // One message for two equal modes shows that the second never replaced the first, since a tie
    // is not an improvement.
    EXPECT_EQ(capture.Count(" Mode selected.\n"), 1);
    EXPECT_EQ(capture.Count("Done looking for drivers.\n"), 1);
    // A 3-3-2 mode that matches the size exactly loses to a 16-bit mode of another size.
    ASSERT_TRUE(CD3DRasterizer::SelectFromList(
        OneDevice({Mode(800, 600, 0xF800, 0x7E0, 0x1F, 16), Mode(640, 480, 0xE0, 0x1C, 0x3, 16)}), display, s));
    // The 3-3-2 record claims 16 bits per pixel, yet its masks hold only 3 + 3 + 2 = 8 bits.
    // Choosing mode 0 thus depends on the masks and not on the stated depth.
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(CD3DRasterizer::SelectFromList(OneDevice({Mode(640, 480, 0xE0, 0x1C, 0x3, 8)}), display, s));
    // Size and depth decide among the rest; the desktop layout counts as 32 for a 32-bit setting.
    display.depth = 32;
    ASSERT_TRUE(CD3DRasterizer::SelectFromList(
        OneDevice({Mode(640, 480, 0xF800, 0x7E0, 0x1F, 16), Mode(640, 480, 0xFF0000, 0xFF00, 0xFF, 32),
                   Mode(1024, 768, 0xFF0000, 0xFF00, 0xFF, 32)}),
        display, s));
    // Mode 0 has the right size but the wrong depth and mode 2 the right depth but the wrong size;
    // mode 1 matches both.
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.modeRecord.width, 640);
}

TEST(D3DEnumeration, ModesDefaultDeviceAndErrorTexts)
{
    TD3DDeviceRecord device;
    // The device renders 16 and 32 bits but not 24, so of the four modes below the 8-bit and the
    // 24-bit one drop out. The 640 x 480 x 16 mode moves from index 3 to index 1.
    device.renderDepthCaps = D3D_RENDER_DEPTH_16 | D3D_RENDER_DEPTH_32;
    AddD3DModes(device, {Mode(320, 200, 0xE0, 0x1C, 0x3, 8), Mode(800, 600, 0xF800, 0x7E0, 0x1F, 16),
                         Mode(640, 480, 0xFF0000, 0xFF00, 0xFF, 24), Mode(640, 480, 0xF800, 0x7E0, 0x1F, 16)});
    ASSERT_EQ(device.modes.size(), 2u) << "8-bit modes and depths the device cannot render are refused";
    EXPECT_EQ(device.modes[0].text, "800 x 600 x 16");
    EXPECT_EQ(device.currentMode, 1) << "the first 640 x 480 x 16 mode";

    // An emulated device listed first loses the first pass to a hardware one.
    TD3DDriverList list = OneDevice({Mode(640, 480, 0xFF0000, 0xFF00, 0xFF, 32)}, false);
    // This is a copy, so setting its hardware flag leaves device 0 emulated.
    TD3DDeviceRecord hardware = list.drivers[0].devices[0];
    hardware.hardware = true;
    list.drivers[0].devices.push_back(hardware);
    list.drivers[0].hardwareCaps = D3D_DRIVER_RENDERS_WINDOWED;
    // The return value is the driver's index; the device chosen within it is stored in
    // currentDevice.
    EXPECT_EQ(ChooseDefaultD3DDevice(list, 24), 0u);
    EXPECT_EQ(list.drivers[0].currentDevice, 1);
    EXPECT_TRUE(list.drivers[0].devices[1].windowed);
    TD3DDriverList empty;
    EXPECT_EQ(ChooseDefaultD3DDevice(empty, 24), D3D_ENUM_NO_DEVICE);

    EXPECT_STREQ(DDErrorText(0), "No error.\n");
    EXPECT_STREQ(DDErrorText(0x8200000D), "The display has 8 bits per pixel or fewer.\n");
    // A code that is not in the table must still give a printable text.
    EXPECT_STREQ(DDErrorText(0x12345678), "Unrecognized error value.\n");
    EXPECT_FALSE(ChooseD3DDriverDialog(nullptr, nullptr));
}

} // namespace
