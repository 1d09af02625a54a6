// Drawing a full UI frame: 200 labels and 100 buttons into a 640 x 480 16-bit back buffer.
#include "hub/UIActionLayer.h"
#include "tools/artpack/ArtPackCompiler.h"
#include "ui/kit/FontCache.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times the widget manager drawing buttons, labels, or both into a 16-bit buffer in memory. The
// frame owns what the widgets draw with, namely the sprite set, the fonts and the pixels, and
// fills a manager on request. Each benchmark fills its manager once and then times only repeated
// draws, so the two single-kind runs show how the combined time divides.
struct TFrame
{
    TFrame()
    {
        g_ScreenDepth = 16;
        CArtPackCompiler compiler;
        // The art is compiled from text in memory, so no sprite file is needed; AddButtons asks
        // for it by the name b.
        compiler.Compile("button b 56 22 \"Button\" 12\n");
        set.LoadFromMemory(compiler.Build());
        pixels.assign(640 * 480, 0x1234);
        // The view points into the vector's storage, so the pixels must not be resized afterwards.
        // The pitch is in bytes: 640 pixels of two bytes make 1280.
        view.bits = reinterpret_cast<uint8_t*>(pixels.data());
        view.width = 640;
        view.height = 480;
        view.pitch = 1280;
        view.bitsPerPixel = 16;
    }
    void AddButtons(CUIManager& manager)
    {
        for (int i = 0; i < 100; ++i) {
            // Ten columns by ten rows: button 57 lands at 420, 120. The last row starts at 216,
            // above the labels' first line at 240.
            auto* button = new CUIButton(i, set.CreateSprite("b"), (i % 10) * 60, (i / 10) * 24);
            button->m_State = i % 3 == 0 ? StateHover : StateNormal;
            manager.Add(button);
        }
    }
    void AddLabels(CUIManager& manager)
    {
        CTrueTypeFont* plain = fonts.GetFont("Arial", 11, 0xEF2219, false, false, false, 0, 0, 0);
        CTrueTypeFont* shadow = fonts.GetFont("Arial", 14, 0xEFDC19, true, false, true, 0, 0, 0);
        for (int i = 0; i < 200; ++i) {
            const std::string text = "Label number " + std::to_string(i);
            // Rows are 6 pixels apart but 16 high, so neighbouring labels overlap, and the last
            // two of the 40 rows reach below the buffer's 480 lines.
            manager.Add(new CUILabel(-1, i % 2 ? plain : shadow, text.c_str(), (i % 5) * 128, 240 + (i / 5) * 6,
                                     (i % 5) * 128 + 126, 240 + (i / 5) * 6 + 16));
        }
    }
    CSpriteSet set;
    CFontCache fonts;
    std::vector<uint16_t> pixels;
    TSurfaceView view;
};

void BM_DrawButtonsAndLabels(benchmark::State& state)
{
    TFrame frame;
    // Declared after the frame, so the manager is destroyed first, while the sprites and fonts
    // still exist.
    CUIManager manager;
    frame.AddButtons(manager);
    frame.AddLabels(manager);
    for (auto _ : state) {
        manager.Draw(frame.view, 0, 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DrawButtonsAndLabels)->Unit(benchmark::kMicrosecond);

void BM_DrawButtonsOnly(benchmark::State& state)
{
    TFrame frame;
    CUIManager manager;
    frame.AddButtons(manager);
    for (auto _ : state) {
        manager.Draw(frame.view, 0, 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DrawButtonsOnly)->Unit(benchmark::kMicrosecond);

void BM_DrawLabelsOnly(benchmark::State& state)
{
    TFrame frame;
    CUIManager manager;
    frame.AddLabels(manager);
    for (auto _ : state) {
        manager.Draw(frame.view, 0, 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DrawLabelsOnly)->Unit(benchmark::kMicrosecond);

} // namespace
