// The staff's share of a simulation tick: 500 mechanics at work on the largest map (256 x 256 vertices) among
// 3,000 guests and 60 worn buildings, each member running its per-tick operation (state machine, choice of work,
// walking, repairs, wages); and the rescue's share: 300 of 3,000 guests lying wounded and calling for help, with
// 40 rescuers (patrollers with their companions, snowmobile patrols and helicopters) fetching and treating them.
#include "bench/BenchStaffResort.h"
#include "core/Random.h"
#include "facilities/Structure.h"
#include "people/ChopperPatrol.h"
#include "people/MaintenanceGuy.h"
#include "people/SkiNav.h"
#include "people/SkiPatrol.h"
#include "people/Skier.h"
#include "people/SnowmobilePatrol.h"
#include "people/StaffHiring.h"
#include "platform/Clock.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times the per-tick work of two staff groups, each in a resort built for the run: mechanics among
// worn buildings, and rescuers among wounded guests. Both set up guests first, then buildings or
// bases, then the staff, who take the element id of a structure as their home. The loops step the
// staff, and in the rescue case also the wounded and the patrollers' companions; the remaining
// guests are only population. Wear and injuries are renewed every 200 ticks, because the work
// would otherwise run out.
constexpr int32_t GUESTS = 3000;
constexpr int32_t BUILDINGS = 60;

void BM_StaffTick(benchmark::State& state)
{
    TBenchStaffResort resort;
    CResortModel* model = resort.model;
    for (int32_t i = 0; i < GUESTS; ++i) {
        auto* s = new CSkier();
        // Fixed multipliers scatter the guests the same way in every run: guest 100 stands at
        // 1210, 310. The pattern repeats after 2,500 guests, so the last 500 share the spots of
        // the first 500.
        s->Init(model, static_cast<float>(10 + (i * 37) % 2500), static_cast<float>(10 + (i * 53) % 2500), false);
        model->AddSkier(s);
        model->UpdateElementCell(s);
    }
    std::vector<CStructure*> buildings;
    for (int32_t b = 0; b < BUILDINGS; ++b) {
        auto* s = new CStructure();
        const float x = 1000.0f + 40.0f + static_cast<float>((b * 397) % 2400);
        const float y = 1000.0f + 40.0f + static_cast<float>((b * 211) % 2400);
        // The building is filled in by hand rather than from a definition. Anchor and maintenance
        // point both coincide with its position on the ground.
        s->m_Position.Set(x, y, model->GetHeightAt(x, y, nullptr, false));
        s->m_Anchor = s->m_Position;
        s->m_MaintenancePoint = s->m_Position;
        s->m_Definition.m_Type = STRUCTURE_RESTAURANT;
        s->m_Definition.m_MaintenanceCost = 20.0f;
        model->AddElement(s);
        buildings.push_back(s);
    }
    const int32_t members = static_cast<int32_t>(state.range(0));
    std::vector<CStaffMember*> staff;
    for (int32_t i = 0; i < members; ++i) {
        CStaffMember* m = CreateStaffMember(STAFF_TYPE_MAINTENANCE);
        m->Init(model, static_cast<float>(1020 + (i * 71) % 2400), static_cast<float>(1020 + (i * 43) % 2400), false);
        // Homes are dealt out in turn: with 500 members the first 20 buildings get nine each and
        // the other 40 get eight.
        m->SetHome(buildings[static_cast<size_t>(i % BUILDINGS)]->GetElementId());
        model->AddStaff(m);
        model->UpdateElementCell(m);
        staff.push_back(m);
    }
    // Wear keeps work coming: every building falls back below the mechanics' threshold now and then.
    int64_t tick = 0;
    for (auto _ : state) {
        // The post-increment makes the first pass wear the buildings before any member ticks.
        // Conditions are staggered by index: 0.5, 0.58, 0.66, 0.74 and 0.82, then again from 0.5.
        if (tick++ % 200 == 0)
            for (size_t b = 0; b < buildings.size(); ++b)
                buildings[b]->m_Stats.m_Condition = 0.5f + 0.4f * static_cast<float>(b % 5) / 5.0f;
        for (CStaffMember* m : staff)
            benchmark::DoNotOptimize(m->Tick(model));
    }
    // One item is one member's tick, so the item rate can be compared between different staff
    // sizes.
    state.SetItemsProcessed(state.iterations() * members);
}

constexpr int32_t WOUNDED = 300;
constexpr int32_t RESCUERS = 40;

void BM_RescueTick(benchmark::State& state)
{
    TBenchStaffResort resort;
    CResortModel* model = resort.model;
    std::vector<CSkier*> wounded;
    for (int32_t i = 0; i < GUESTS; ++i) {
        auto* s = new CSkier();
        s->Init(model, static_cast<float>(10 + (i * 37) % 2500), static_cast<float>(10 + (i * 53) % 2500), false);
        model->AddSkier(s);
        model->UpdateElementCell(s);
        // Every tenth guest is picked, which gives exactly 300. WOUNDED has to divide GUESTS for
        // the count to come out, and must not exceed it, or the step becomes zero.
        if (i % (GUESTS / WOUNDED) == 0)
            wounded.push_back(s);
    }
    // Rescuers of the three kinds, each with a base of its kind.
    std::vector<CStaffMember*> rescuers;
    std::vector<CSkier*> companions;
    // The order must match the choice of class by i % 3 below, so that each rescuer gets a base of
    // its own kind. Forty rescuers make 14 ski patrols and 13 of each other kind.
    const int32_t kinds[3] = {STRUCTURE_SKI_PATROL, STRUCTURE_SNOWMOBILE_PATROL, STRUCTURE_CHOPPER_PATROL};
    for (int32_t i = 0; i < RESCUERS; ++i) {
        auto* base = new CStructure();
        const float x = 1000.0f + 40.0f + static_cast<float>((i * 397) % 2400);
        const float y = 1000.0f + 40.0f + static_cast<float>((i * 211) % 2400);
        base->m_Position.Set(x, y, model->GetHeightAt(x, y, nullptr, false));
        base->m_Anchor = base->m_Position;
        base->m_Definition.m_Type = kinds[i % 3];
        base->m_State = STRUCTURE_STATE_BUILT;
        base->m_Powered = true;
        base->m_Line.AddWaypoint({x + 5.0f, y, 0.0f});
        base->m_Line.AddWaypoint({x + 10.0f, y, 0.0f});
        // The waypoints are entered with height 0, so this has to come after both of them.
        base->m_Line.SnapPointsToTerrain(model);
        model->AddElement(base);
        CStaffMember* m = nullptr;
        if (i % 3 == 0) {
            m = new CSkiPatrol();
            // The companion is created before the patroller is initialised, because its position
            // is the patroller's starting point.
            CSkier* companion = SpawnPatrolCompanionSkier(model, m, base);
            companions.push_back(companion);
            m->Init(model, companion->m_Position.x, companion->m_Position.y, false);
        } else {
            // The cast gives both arms of the conditional a common type; the two classes' pointers
            // would not convert to each other.
            m = i % 3 == 1 ? static_cast<CStaffMember*>(new CSnowmobilePatrol()) : new CChopperPatrol();
            m->m_HomePoint = base->m_Position;
            m->Init(model, x, y, false);
        }
        model->AddStaff(m);
        m->SetHome(base->GetElementId());
        m->m_StateMachine.SetState(STAFF_STATE_READY, 0);
        rescuers.push_back(m);
    }
    // Leaves alone a guest who is still wounded and whose substate has lasted 4,000 ticks or less,
    // so that a rescue under way is not started over. The others, healed or waiting too long, are
    // injured anew.
    auto wound = [&] {
        for (CSkier* g : wounded)
            if (g->m_StateMachine.m_TopState != TOP_LEVEL_SKIER_WOUNDED || g->m_StateMachine.m_SubStateTicks > 4000) {
                g->m_Stats.m_Injury = 1.0f;
                g->m_StateMachine.SetState(TOP_LEVEL_SKIER_WOUNDED, 0, true);
            }
    };
    wound();
    // Healed guests fall again, so that the calls and the rescues go on.
    int64_t tick = 0;
    for (auto _ : state) {
        // The pre-increment puts the first renewal at tick 200, as the guests were already wounded
        // before the loop.
        if (++tick % 200 == 0)
            wound();
        for (CSkier* g : wounded)
            benchmark::DoNotOptimize(g->UpdateGuest(model, 0.033f));
        for (CSkier* c : companions)
            benchmark::DoNotOptimize(c->UpdateGuest(model, 0.033f));
        for (CStaffMember* m : rescuers)
            benchmark::DoNotOptimize(m->Tick(model));
    }
    // Counts 340 items per iteration; the companions' updates are in the time but not in the
    // count.
    state.SetItemsProcessed(state.iterations() * (WOUNDED + RESCUERS));
}

} // namespace

BENCHMARK(BM_StaffTick)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RescueTick)->Unit(benchmark::kMicrosecond);
