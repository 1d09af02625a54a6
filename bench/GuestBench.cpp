// The guests' share of a simulation tick: 5,000 guests on the largest map (256 x 256 vertices), each running its
// per-tick operation (needs, state machine, animation) without path finding.
#include "core/Random.h"
#include "core/TickLength.h"
#include "people/Skier.h"
#include "platform/Clock.h"
#include "play/CorvaneLayer.h"
#include "world/SkiWorld.h"
#include "world/SkierSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t SIZE = 256;

// A people mesh's sequence list: every skier slot name as a group record followed by its looping track.
CAnimSequenceList MakeSkierSequences()
{
    CAnimSequenceList list;
    for (int32_t i = 0; i < 61; ++i) {
        CAnimSequence group;
        group.m_Name = SKIER_ANIMATION_NAMES[i];
        group.m_Kind = ANIM_KIND_GROUP;
        group.m_Extra = 1;
        list.Add(group);
        CAnimSequence track;
        track.m_Name = std::string(SKIER_ANIMATION_NAMES[i]) + "_track";
        track.m_Mode = ANIM_MODE_LOOP;
        track.m_StartFrame = 20 * i;
        track.m_Length = 20;
        list.Add(track);
    }
    return list;
}

void BM_GuestTick(benchmark::State& state)
{
    CFakeClock clock{500000};
    PlatformSetClock(&clock);
    auto world = std::make_unique<CSkiWorld>(nullptr, nullptr);
    auto layer = std::make_unique<CCorvaneLayer>(world.get());
    world->SetLogicLayer(layer.get());
    std::vector<double> heights(static_cast<size_t>(SIZE) * SIZE);
    for (int32_t c = 0; c < SIZE; ++c)
        for (int32_t r = 0; r < SIZE; ++r)
            heights[static_cast<size_t>(c) * SIZE + r] = 200.0 + 1.5 * (c + r) + 25.0 * std::sin(c * 0.11);
    GameSeedRand(1);
    layer->StartNewResort(SIZE, heights);
    TSkierSettings& t = GetSkierSettings();
    t.normal = {-0.00005f, -0.00008f, 0.00003f, 0.00006f, 0.00007f};
    t.inLine = {-0.00012f, -0.00002f, 0.00015f, 0.00005f, 0.00004f};
    const CAnimSequenceList sequences = MakeSkierSequences();
    for (int32_t slot = 0; slot < 6; ++slot)
        SetPeopleMeshSequences(slot, &sequences);

    const int32_t guests = static_cast<int32_t>(state.range(0));
    std::vector<CSkier*> all;
    for (int32_t i = 0; i < guests; ++i) {
        auto* s = new CSkier();
        s->Init(layer.get(), static_cast<float>(10 + (i * 37) % 2500), static_cast<float>(10 + (i * 53) % 2500), false);
        // A third deciding, a third queueing for a building, a third queueing for a lift.
        const int32_t kind = i % 3;
        s->m_StateMachine.SetState(kind == 0 ? 1 : (kind == 1 ? 4 : 9), kind == 0 ? 0 : 6, true);
        s->m_Animation.SetAnimation(i % 61);
        s->m_Stats.m_Cash = 1.0e6f;
        layer->AddSkier(s);
        layer->UpdateElementCell(s);
        all.push_back(s);
    }
    for (auto _ : state) {
        for (CSkier* s : all)
            benchmark::DoNotOptimize(s->UpdateGuest(layer.get(), TICK_SECONDS));
    }
    state.SetItemsProcessed(state.iterations() * guests);
    for (int32_t slot = 0; slot < 6; ++slot)
        SetPeopleMeshSequences(slot, nullptr);
    layer.reset();
    world.reset();
    PlatformSetClock(nullptr);
}
BENCHMARK(BM_GuestTick)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
