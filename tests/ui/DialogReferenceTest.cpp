// A small dialog-like layer (panel, a button in three states, a label with shadow) drawn in 15 and 16 bits and
// compared with checked-in reference pictures. VALMORA_UPDATE_UI_REFERENCES=1 rewrites them.
#include "render/DibImage.h"
#include "tests/ui/UITestUtil.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Renders a small widget layer into memory surfaces, with no window or rasterizer, and checks it
// in two ways. One test compares the 15-bit and 16-bit pictures with stored references; the other
// compares the two depths with each other. Both go through DrawDialog, which sets the display
// format from the target before it loads sprites, so one font cache can serve both depths.
const char* const DIALOG_PACK = R"(
image panel 200 100
  gradient 0 0 200 100 #1B2A41 #2E4A72
  outline 0 0 200 100 #0C1624 2
  rect 2 2 196 18 #22395A
  text 8 4 12 bold #F2F5F8 "Dialog"
end
button okbutton 56 22 "OK" 12
sprite background
  frame panel nohit
end
)";

void DrawDialog(TTestSurface& target, CFontCache& fonts)
{
    CScopedDisplayFormat format(target.view.bitsPerPixel);
    CSpriteSet set;
    ASSERT_TRUE(set.LoadFromMemory(CompilePack(DIALOG_PACK)));
    CUIManager manager;
    manager.Add(new CUISprite(-1, set.CreateSprite("background"), 0, 0));
    // The three buttons start at x 8, 72 and 136. Each is 56 wide, which leaves gaps of 8 and ends
    // the last one at 192 of the panel's 200.
    const int32_t states[3] = {StateNormal, StateHover, StateActive};
    for (int i = 0; i < 3; ++i) {
        auto* button = new CUIButton(i, set.CreateSprite("okbutton"), 8 + 64 * i, 66);
        // The state is set by hand, so the picture depends on no pointer event or update.
        button->m_State = states[i];
        manager.Add(button);
    }
    manager.Add(new CUILabel(-1, fonts.GetFont("Arial", 14, 0xEFDC19, true, false, true, 0, 0, 0), "Lift ready!", 10,
                             30, 190, 60));
    manager.Draw(target.view, 4, 4);
}

} // namespace

TEST(DialogReferenceTest, DialogLayerMatchesItsReferenceIn15And16Bits)
{
    CFontCache fonts;
    for (int32_t bpp : {15, 16}) {
        SCOPED_TRACE(bpp);
        // The 200 x 100 panel drawn at (4, 4) leaves a border of untouched pixels, so drawing
        // outside the panel would show up in the comparison.
        TTestSurface target(212, 112, bpp, 0);
        DrawDialog(target, fonts);
        CompareWithReference(target, "dialog" + std::to_string(bpp) + ".bmp");
    }
}

TEST(DialogReferenceTest, BothDepthsShowTheSamePicture)
{
    CFontCache fonts;
    TTestSurface a(212, 112, 15, 0), b(212, 112, 16, 0);
    DrawDialog(a, fonts);
    DrawDialog(b, fonts);
    int far = 0;
    for (int32_t y = 0; y < 112; ++y)
        for (int32_t x = 0; x < 212; ++x) {
            const uint32_t p = PixelToRgb(a.At(x, y), 15), q = PixelToRgb(b.At(x, y), 16);
            // Counts channels, not pixels: one pixel can add up to three. The limit of 8 is about
            // one step of a 5-bit channel.
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 8)
                    ++far;
        }
    EXPECT_EQ(far, 0) << "the 5-6-5 picture differs only by green's extra bit";
}
