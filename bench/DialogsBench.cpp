// The element dialogs' share of a frame over a running resort: two lift dialogs, two building menus, a run dialog
// and a guest's dialog (six element dialogs) and the finances dialog open, each frame updated and drawn into a
// 640 x 480 16-bit back buffer while the resort ticks. The time reported is the dialogs' alone; the counter
// ui_share_of_tick gives it against the simulation tick of the same frame.
#include "bench/BenchPopulatedResort.h"
#include "bench/BenchResortTick.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "platform/Files.h"
#include "render/SurfaceInfo.h"
#include "ui/screens/LiftStatsDialog.h"
#include "ui/screens/OneGuestStatsDialog.h"
#include "ui/screens/ResortFinancesDialog.h"
#include "ui/screens/RunStatsDialog.h"
#include "ui/screens/StructureMenu.h"
#include "ui/ski/UIDialog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Holds a populated resort with seven open dialogs and a back buffer, so that the dialogs can be
// timed apart from the simulation. The constructor opens the dialogs and adds them to the world as
// layers; ready stays false if the data directory, the resort or a wanted element is absent, and
// the benchmark then skips. Each iteration ticks the resort and then runs DialogsFrame, with the
// clock read around both, so the dialogs work on the state that tick has just left.
struct TDialogFrame
{
    TDialogFrame()
    {
        g_ScreenDepth = 16;
        // Saved before the first early return, because the destructor changes back to it however
        // far the constructor got.
        oldDir = GetCurrentDir();
        if (!SetCurrentDir(VALMORA_GAME_DIR))
            return;
        if (!bench_resort::PopulateResort(resort, VALMORA_GAME_DIR, 150, 4, 8, 200))
            return;
        CSkiWorld& world = *resort.resort.world;
        CResortModel& layer = *resort.resort.model;
        CUIDialog::SetDragRegion(0, 40, 639, 440);
        CUIDialog::ResetCascade();
        int32_t lifts = 0, buildings = 0, runs = 0;
        // Takes the first two lifts, the first two buildings other than the entrance and the first
        // run marker, in the order the model holds them; the limits make later ones fall through.
        for (const auto& [id, element] : layer.GetPlacedElements()) {
            if (dynamic_cast<CLift*>(element) && lifts < 2) {
                dialogs.push_back(new CLiftStatsDialog(id));
                ++lifts;
            } else if (dynamic_cast<CStructure*>(element) && element != layer.GetEntrance() && buildings < 2) {
                dialogs.push_back(new CStructureMenu(id));
                ++buildings;
            } else if (auto* marker = dynamic_cast<CRunMarker*>(element); marker && runs < 1) {
                dialogs.push_back(new CRunStatsDialog(marker));
                ++runs;
            }
        }
        // Opens a dialog for the first guest and stops. With no guests the list ends one short and
        // the check below fails.
        for (const auto& [id, guest] : layer.GetSkiers()) {
            dialogs.push_back(new COneGuestStatsDialog(id));
            break;
        }
        dialogs.push_back(new CResortFinancesDialog());
        for (CGameActionLayer* dialog : dialogs)
            world.AddLayer(dialog);
        // Two lifts, two buildings, one run, one guest and the finances make seven.
        ready = lifts == 2 && buildings == 2 && runs == 1 && dialogs.size() == 7;
        pixels.assign(640 * 480, 0x1234);
        info.pixels = pixels.data();
        info.width = 640;
        info.height = 480;
        // Bytes per row: 640 pixels of 2 bytes.
        info.pitch = 1280;
        info.bytesPerPixel = 2;
        info.greenMask = 0x7E0;
    }
    ~TDialogFrame() { SetCurrentDir(oldDir); }
    // The dialogs' update and draw of one frame.
    void DialogsFrame()
    {
        SurfaceInfo* view = &info;
        // A dialog may be marked for deletion while the resort ticks or during its own update, so
        // the mark is tested again before drawing.
        for (CGameActionLayer* dialog : dialogs)
            if (!dialog->IsPendingDelete())
                dialog->Update(TICK_SECONDS);
        for (CGameActionLayer* dialog : dialogs)
            if (!dialog->IsPendingDelete())
                dialog->Draw(nullptr, &view);
    }

    bench_resort::TPopulatedResort resort;
    std::vector<CGameActionLayer*> dialogs;
    std::string oldDir;
    bool ready = false;
    std::vector<uint16_t> pixels;
    SurfaceInfo info;
};

void BM_SixElementDialogsAndFinancesOverARunningResort(benchmark::State& state)
{
    TDialogFrame frame;
    if (!frame.ready) {
        state.SkipWithError("the default data set is not built or the resort lacks a dialog's element");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double ui = 0.0, tick = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bench_resort::Tick(frame.resort);
        const auto t1 = Clock::now();
        frame.DialogsFrame();
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double dialogs = std::chrono::duration<double>(t2 - t1).count();
        // Reports the dialogs' part as the iteration's time; this counts because the benchmark is
        // registered with UseManualTime. The tick is measured for the ratio alone.
        state.SetIterationTime(dialogs);
        ui += dialogs;
        tick += std::chrono::duration<double>(t1 - t0).count();
    }
    // A ratio of the two sums, not a mean of ratios: 2 ms of dialogs over 8 ms of ticks gives
    // 0.25. The test avoids dividing by zero.
    state.counters["ui_share_of_tick"] = tick > 0.0 ? ui / tick : 0.0;
}
BENCHMARK(BM_SixElementDialogsAndFinancesOverARunningResort)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
