// A busy screen of the widget kit: 6 dialogs, 4 of them with a list of 50 items and 2 with a graph and a money
// table, drawn into a 640 x 480 16-bit back buffer.
#include "render/SurfaceInfo.h"
#include "tools/artpack/ArtPackCompiler.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/ski/UIDialog.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times the drawing of six cascaded dialogs, four with a scrolling list and two with a graph and a
// table. The screen compiles the chrome pack from its source text, hands the sprite set to each
// dialog and adds the dialogs to a world as layers. A dialog builds all its widgets in its
// constructor, so the timed loop only walks the layers and draws them into one shared buffer.
class CBenchDialog : public CUIDialog
{
public:
    CBenchDialog(CSpriteSet* chrome, CSkiWorld& world, int32_t index)
    {
        LoadChrome(chrome);
        SetRect(0, 0, 300, 0);
        Place(PLACE_CASCADE, PLACE_CASCADE);
        SetTitle(("Dialog " + std::to_string(index)).c_str(), nullptr, nullptr);
        CTrueTypeFont* font = world.GetStyleFont(10);
        if (index < 4) {
            // The box is ten rows of 16 pixels high, so 40 of the 50 strings lie outside the
            // visible part. The spacing argument is what a line lacks to fill its row: a line
            // height of 13 would give 3.
            auto* list = new CUIScrollListBox(4, font, chrome->CreateSprite("highlight"), 12, 30, 251, 30 + 16 * 10,
                                              16 - font->GetLineHeight(), chrome, 262, 30);
            for (int i = 0; i < 50; ++i)
                list->AddString(("Guest number " + std::to_string(i)).c_str());
            list->SetSelection(index, true);
            m_UIManager->Add(list);
        } else {
            auto* graph = new PointGraph(12, 30, 288, 110);
            // The points stay inside the graph's 276 x 80 rectangle: x ends at 261 and y wraps
            // below 80, so point 3 is at 27, 31.
            for (int i = 0; i < 30; ++i)
                graph->AddPoint(i * 9, (i * 37) % 80);
            m_UIManager->Add(graph);
            auto* chart = new StringChart(font, 12, 116, 288, 210, 16, 64);
            // The table gets its five rows and three columns before any cell is set.
            chart->SetSize(5, 3, 0, 0);
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c)
                    chart->SetCell(r, c, (r + 1) * (c + 2) * 1234.5);
            m_UIManager->Add(chart);
        }
    }
};

struct TScreen
{
    TScreen() : world(nullptr, nullptr)
    {
        g_ScreenDepth = 16;
        std::ifstream file(std::string(VALMORA_SOURCE_DIR) + "/assets/ui/CUIDialog/CUIDialog.pack");
        std::stringstream text;
        // A file that cannot be opened raises nothing here and leaves the text empty; the
        // benchmark checks that the chrome is loaded before it draws.
        text << file.rdbuf();
        CArtPackCompiler compiler;
        compiler.Compile(text.str());
        chrome.LoadFromMemory(compiler.Build());
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        // The cascade is static state shared by all dialogs, so it is reset before the first one
        // is placed; otherwise a repeated run would start where the last one stopped.
        CUIDialog::ResetCascade();
        for (int i = 0; i < 6; ++i) {
            auto* dialog = new CBenchDialog(&chrome, world, i);
            world.AddLayer(dialog);
        }
        pixels.assign(640 * 480, 0x1234);
        info.pixels = pixels.data();
        info.width = 640;
        info.height = 480;
        info.pitch = 1280;
        info.bytesPerPixel = 2;
        // Six bits of green, from bit 5 to bit 10, mark the 5-6-5 pixel layout.
        info.greenMask = 0x7E0;
    }
    void Draw()
    {
        SurfaceInfo* view = &info;
        for (CGameActionLayer* layer : world.GetLayers())
            layer->Draw(nullptr, &view);
    }
    CSkiWorld world;
    CSpriteSet chrome;
    std::vector<uint16_t> pixels;
    SurfaceInfo info;
};

void BM_DrawSixDialogsFourListsTwoCharts(benchmark::State& state)
{
    TScreen screen;
    if (!screen.chrome.IsLoaded()) {
        state.SkipWithError("the dialog chrome pack source did not compile");
        return;
    }
    for (auto _ : state) {
        screen.Draw();
        benchmark::DoNotOptimize(screen.pixels.data());
        // Makes the compiler treat the pixel writes as observed, so that no frame's drawing can be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawSixDialogsFourListsTwoCharts)->Unit(benchmark::kMicrosecond);

} // namespace
