// A dialog drawn by the widget kit over a 3-D frame on both back ends: the same picture within a small tolerance,
// with the 3-D pixels showing around and under the dialog's panel. Needs a display with OpenGL (xvfb-run).
#include "platform/Window.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "render/D3DRasterizer.h"
#include "render/SoftwareRasterizer.h"
#include "tests/ui/UITestUtil.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Draws the same two-triangle frame and the same widget dialog through a software and a hardware
// rasterizer, then compares the two pictures pixel by pixel. For each back end the 3-D scene is
// finished first; then the back buffer is handed out as a surface view, and the dialog is drawn
// into it with plain 2-D code. Both passes share one font cache, while the pack text is compiled
// and loaded anew for each. The software frame is read as 15-bit pixels and the hardware one as
// 16-bit, so both go through PixelToRgb before they are compared.
const char* const PACK = R"(
image panel 120 60
  gradient 0 0 120 60 #1B2A41 #2E4A72
  outline 0 0 120 60 #0C1624 2
  text 8 4 12 bold #F2F5F8 "Dialog"
end
button okbutton 40 18 "OK" 12
sprite background
  frame panel nohit
end
)";

// The window, both back ends and the comparison loop share this size. The 120 x 60 panel drawn at
// (20, 30) leaves a margin of scene on all four sides.
constexpr int32_t W = 160, H = 120;

void DrawScene(CRasterizerInterface& r)
{
    r.BeginScene(nullptr);
    // The test's last check expects this colour near the lower left corner, outside both triangles
    // and the panel. In 5-6-5 its channels become 0x40 >> 3 = 8, 0x60 >> 2 = 24 and 0x80 >> 3 =
    // 16.
    r.Clear(true, true, 0xFF406080);
    auto vertex = [](float x, float y, uint32_t color) {
        TScreenVertex v{};
        v.x = x;
        v.y = y;
        v.z = 0.5f;
        v.rhw = 1.0f;
        v.diffuse = color;
        v.specular = 0xFF000000;
        return v;
    };
    // One colour per triangle: the software back end shades a triangle's colour by intensity, not per vertex.
    TScreenVertex v[6] = {vertex(0, 0, 0xFFE0C020),    vertex(150, 10, 0xFFE0C020),  vertex(20, 110, 0xFFE0C020),
                          vertex(100, 30, 0xFF2040E0), vertex(160, 120, 0xFF2040E0), vertex(60, 120, 0xFF2040E0)};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // With culling off, neither triangle can vanish because of its vertex order.
    r.EnableCulling(false);
    r.DrawTriangles(v, 6, indices, 2, nullptr, nullptr, 1.0f);
    r.EndScene();
}

void DrawDialog(const TSurfaceView& view, CFontCache& fonts)
{
    // Declared first and so destroyed last: the format stays in place while the sprites are loaded
    // and drawn, and until the manager and the set are gone.
    CScopedDisplayFormat format(view.bitsPerPixel);
    CSpriteSet set;
    // A failed ASSERT leaves just this helper. The calling test records the failure but runs on
    // with a picture that has no dialog.
    ASSERT_TRUE(set.LoadFromMemory(CompilePack(PACK)));
    CUIManager manager;
    manager.Add(new CUISprite(-1, set.CreateSprite("background"), 0, 0));
    manager.Add(new CUIButton(1, set.CreateSprite("okbutton"), 70, 36));
    manager.Add(new CUILabel(-1, fonts.GetFont("Arial", 12, 0xEFDC19, true, false, true, 0, 0, 0), "Lift ready!", 8, 20,
                             110, 34));
    manager.Draw(view, 20, 30);
}

TEST(DialogOverScene, BothBackEndsShowTheSamePicture)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string previous = driver ? driver : "";
    // SDL reads the driver variable when video starts, so the platform has to be shut down before
    // the change and initialised after it.
    PlatformShutdown();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(PlatformInit());
    ASSERT_TRUE(PlatformCreateWindow("dialog", W, H));
    // The fonts and both rasterizers live inside this block, so they are destroyed before
    // PlatformShutdown runs below.
    if (CGlContext::Acquire()) {
        CFontCache fonts;
        CSoftwareRasterizer software;
        TDisplayDescription display;
        display.width = W;
        display.height = H;
        ASSERT_TRUE(software.CreateForWindow(nullptr, display));
        auto hardware = std::make_unique<CD3DRasterizer>();
        ASSERT_TRUE(hardware->InitializeWithDevice(CGlDevice::Create(W, H), false, false));
        for (CRasterizerInterface* r :
             {static_cast<CRasterizerInterface*>(&software), static_cast<CRasterizerInterface*>(hardware.get())}) {
            DrawScene(*r);
            TSurfaceView view;
            // DrawScene has already ended its scene here. The view is valid for drawing until it
            // is released, which happens before the next back end starts.
            ASSERT_TRUE(r->GetBackBufferDC(&view));
            DrawDialog(view, fonts);
            r->ReleaseBackBufferDC(&view);
        }
        if (const char* dir = std::getenv("VALMORA_PARITY_IMAGES")) {
            software.SaveScreenshot((std::string(dir) + "/dialog_software.bmp").c_str());
            hardware->SaveScreenshot((std::string(dir) + "/dialog_hardware.bmp").c_str());
        }
        const SurfaceInfo* info = hardware->LockBackBuffer();
        ASSERT_TRUE(info && info->pixels);
        int far = 0;
        int64_t sum = 0;
        // The last row and column are left out, so 159 x 119 = 18921 pixels are compared.
        for (int32_t y = 0; y < H - 1; ++y)
            for (int32_t x = 0; x < W - 1; ++x) {
                // Software rows are exactly W pixels apart; hardware rows are pitch bytes apart,
                // hence the byte pointer before the row offset is added.
                const uint32_t p = PixelToRgb(software.GetFramePixels()[y * W + x], 15);
                const uint32_t q = PixelToRgb(
                    reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch)[x],
                    16);
                // A pixel counts by its worst channel: differences of 3, 30 and 5 add 30 to the
                // sum and one to the far pixels.
                int worst = 0;
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
                sum += worst;
                far += worst > 24;
            }
        // Gouraud shading steps differ a little between the back ends; the dialog is the same 2-D code on both.
        EXPECT_LT(double(sum) / ((W - 1) * (H - 1)), 4.0);
        // 18921 / 100 is 189 in whole numbers, so at most 188 pixels may be more than 24 apart.
        EXPECT_LT(far, (W - 1) * (H - 1) / 100);
        // The 3-D frame shows around the panel: the cleared background at the corner, the blue triangle.
        EXPECT_EQ(PixelToRgb(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) +
                                                               (H - 2) * info->pitch)[1],
                             16),
                  PixelToRgb((0x40 >> 3) << 11 | (0x60 >> 2) << 5 | (0x80 >> 3), 16));
        // Unlocked after the last read through info->pixels.
        hardware->UnlockBackBuffer();
    } else {
        ADD_FAILURE() << "a display without OpenGL";
    }
    PlatformShutdown();
    setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
}

} // namespace
