// The player's own skier: its physics step (ground under the body, the control, the motion) and its whole tick
// under control, skiing the rolling largest map with the arrows held in turn.
#include "bench/BenchResort.h"
#include "core/TickLength.h"
#include "people/Skier.h"

#include <benchmark/benchmark.h>

namespace {

CSkier* StartPlayerSkier(CResortModel& layer)
{
    auto* s = new CSkier();
    s->Init(&layer, 600.0f, 600.0f, false);
    s->m_Position.z = layer.GetHeightAt(s->m_Position.x, s->m_Position.y, nullptr, false);
    s->m_PlayerGuest = true;
    if (!layer.AddSkier(s))
        return nullptr;
    layer.UpdateElementCell(s);
    layer.Play().SetControlledGuest(s->GetElementId());
    s->m_StateMachine.SetState(TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL, 0, true);
    s->UpdateGuest(&layer, TICK_SECONDS);
    return s;
}

// Right and Up for a second, then Left and Up.
TPlayerSkierCommand CommandAt(int64_t tick) { return {(tick / 30) % 2 ? -1.0f : 1.0f, 1.0f, false}; }

void BM_PlayerSkierPhysicsStep(benchmark::State& state)
{
    TBenchTerrainResort r;
    CSkier* s = StartPlayerSkier(*r.model);
    if (!s) {
        state.SkipWithError("the resort refused the skier");
        return;
    }
    int64_t tick = 0;
    for (auto _ : state) {
        s->SetPlayerCommand(CommandAt(tick++));
        s->TakeGroundUnderBody();
        s->UpdatePlayerControl(TICK_SECONDS);
        s->IntegratePlayerMotion(TICK_SECONDS);
        benchmark::DoNotOptimize(s->m_BodyPosition);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerSkierPhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_PlayerSkierTick(benchmark::State& state)
{
    TBenchTerrainResort r;
    CSkier* s = StartPlayerSkier(*r.model);
    if (!s) {
        state.SkipWithError("the resort refused the skier");
        return;
    }
    int64_t tick = 0;
    for (auto _ : state) {
        s->SetPlayerCommand(CommandAt(tick++));
        benchmark::DoNotOptimize(s->UpdateGuest(r.model, TICK_SECONDS));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerSkierTick)->Unit(benchmark::kMicrosecond);

} // namespace
