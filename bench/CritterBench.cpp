// The periphery staff's share of a simulation tick on the largest map among 3,000 guests: 7 rams and
// 5 sasquatches hidden in the forests, 40 sanitation workers sweeping litter that keeps coming, and 10 tour
// vehicles; then one of each kind alone.
#include "bench/BenchStaffResort.h"
#include "core/Random.h"
#include "facilities/Structure.h"
#include "people/Ram.h"
#include "people/SanitationGuy.h"
#include "people/Sasquatch.h"
#include "people/Skier.h"
#include "people/SnowmobileTour.h"
#include "people/StaffHiring.h"
#include "platform/Clock.h"
#include "terrain/QuadBucket.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Lays out a resort and times the Tick of its periphery staff, called on each member directly.
// Forests, guests and buildings come first, because the staff need homes and the animals need
// trees to hide in; the benchmark's argument then decides which staff are added. The guests are
// there as surroundings and are not ticked in the timed loop.
constexpr int32_t GUESTS = 3000;

void BM_PeripheryStaffTick(benchmark::State& state)
{
    TBenchStaffResort resort;
    CResortModel& L = *resort.model;
    // Forest blocks for the animals.
    const int32_t columns = L.GetColumns();
    // Twelve blocks of 6 x 6 cells, scattered by index so that the layout repeats: block 1 starts
    // at column 57, row 73. The wrap at 200 keeps columns and rows between 20 and 225.
    for (int32_t block = 0; block < 12; ++block)
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 6; ++c)
                L.GetCellAt(20 + (block * 37) % 200 + c, 20 + (block * 53) % 200 + r)->SetTreeKind(3);
    for (int32_t i = 0; i < GUESTS; ++i) {
        auto* s = new CSkier();
        s->Init(&L, static_cast<float>(10 + (i * 37) % 2500), static_cast<float>(10 + (i * 53) % 2500), false);
        L.AddSkier(s);
        L.UpdateElementCell(s);
    }
    // Puts a bare building of the given type on the ground, with its anchor and maintenance point
    // at the same spot. Building 1 lands at (1437, 1251).
    auto addBuilding = [&](int32_t type, int32_t b) {
        auto* s = new CStructure();
        const float x = 1000.0f + 40.0f + static_cast<float>((b * 397) % 2400);
        const float y = 1000.0f + 40.0f + static_cast<float>((b * 211) % 2400);
        s->m_Position.Set(x, y, L.GetHeightAt(x, y, nullptr, false));
        s->m_Anchor = s->m_Position;
        s->m_MaintenancePoint = s->m_Position;
        s->m_Definition.m_Type = type;
        L.AddElement(s);
        return s;
    };
    const int32_t mix = static_cast<int32_t>(state.range(0));
    std::vector<CStaffMember*> staff;
    // The home is set before the member joins the model; animals pass null and have none. The list
    // keeps the pointers for the timed loop.
    auto addMember = [&](CStaffMember* m, int32_t i, CStructure* home) {
        m->Init(&L, static_cast<float>(1020 + (i * 71) % 2400), static_cast<float>(1020 + (i * 43) % 2400), false);
        if (home) {
            m->m_HomePoint = home->m_Position;
            m->SetHome(home->GetElementId());
        }
        L.AddStaff(m);
        L.UpdateElementCell(m);
        staff.push_back(m);
    };
    // Mix 0 gives 40 + 10 + 7 + 5 = 62 members; the other mixes leave a single one.
    const int32_t sanitation = mix == 0 ? 40 : (mix == 2 ? 1 : 0);
    const int32_t tours = mix == 0 ? 10 : (mix == 3 ? 1 : 0);
    const int32_t rams = mix == 0 ? 7 : (mix == 1 ? 1 : 0);
    const int32_t sasquatches = mix == 0 ? 5 : 0;
    for (int32_t i = 0; i < sanitation; ++i)
        addMember(new CSanitationGuy(), i, addBuilding(STRUCTURE_SANITATION, i));
    for (int32_t i = 0; i < tours; ++i)
        addMember(new CSnowmobileTour(), 100 + i, addBuilding(STRUCTURE_SNOWMOBILE_TOUR, 100 + i));
    for (int32_t i = 0; i < rams + sasquatches; ++i) {
        CWildAnimal* animal = i < rams ? static_cast<CWildAnimal*>(new CRam()) : new CSasquatch();
        addMember(animal, 200 + i, nullptr);
        bool none = false;
        // The animal was added at a spot worked out from its index, so after the move to its
        // hiding place its cell has to be updated again. Target and waypoint are set to the same
        // point, which leaves it no old destination to walk to.
        animal->m_Position = animal->ChooseHidingPlace(false, none);
        animal->m_TargetPoint = animal->m_NextWaypoint = animal->m_Position;
        L.UpdateElementCell(animal);
    }
    int64_t tick = 0;
    for (auto _ : state) {
        // Litter keeps coming, and now and then a forest is cleared.
        if (tick % 30 == 0)
            L.Cells()[static_cast<size_t>((tick * 7919) % (columns * L.GetRows()))].SetFlags(CF_LITTER);
        ++tick;
        for (CStaffMember* m : staff)
            benchmark::DoNotOptimize(m->Tick(&L));
    }
    // Counts one item per member ticked, so the rate can be compared between mixes of different
    // size.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(staff.size()));
    for (CQuadBucket& cell : L.Cells())
        cell.ClearFlags(CF_DIRTY_SNOW);
}

} // namespace

// 0: the whole mix; 1: one ram; 2: one sanitation worker; 3: one tour.
BENCHMARK(BM_PeripheryStaffTick)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
