// A populated resort's tick in steady state allocates nothing: every plain allocation of this program is counted,
// and a seeded resort of the default data set is ticked past its first choices and then watched tick by tick.
// The test has a binary of its own because it replaces the global operator new.
#include "core/Random.h"
#include "core/TickLength.h"
#include "facilities/FacilityFactory.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestHooks.h"
#include "people/MaintenanceGuy.h"
#include "people/Skier.h"
#include "scene/Mesh.h"
#include "tests/people/DefaultResortData.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The replacements pair malloc with free; gcc sees the inlined standard operators' calls and would warn of a
// mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> g_Allocations{0};
// Allocations of exactly a guest object's size, counted apart: an arriving guest is an object of its own.
std::atomic<uint64_t> g_GuestSizedAllocations{0};
} // namespace

namespace {
void* CountedAllocation(size_t size) noexcept
{
    if (size == sizeof(CSkier))
        g_GuestSizedAllocations.fetch_add(1, std::memory_order_relaxed);
    else
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
} // namespace

// Every form that takes memory from malloc gives it back with free, so the sanitizers see matching pairs.
void* operator new(size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const std::string GAME = VALMORA_TEST_GAME_DIR;

using CDefaultData = people_test::CDefaultData;

using people_test::BuildValleyResort;
using people_test::MountainHeight;

constexpr int32_t GUESTS = 80;
constexpr int32_t WARM_UP_DAYS = 12;
constexpr int32_t WATCHED_DAYS = 2;
// Long enough for the first arrivals' visits to end, so guests leave as steadily as they come, and for the
// buffers handed from guest to guest to have grown to the resort's longest paths.
constexpr int32_t FLOW_WARM_UP_DAYS = 40;
constexpr int32_t FLOW_WATCHED_DAYS = 4;

// The small resort of both cases: the valley resort and GUESTS guests already there.
void BuildResort(CTestResort& resort)
{
    CResortModel& L = resort.Layer();
    resort.Stats().m_Cash = 5.0e6;
    BuildValleyResort(L);
    for (int32_t i = 0; i < GUESTS; ++i) {
        auto* g = new CSkier();
        g->m_Kind = GameRand() % 2 == 0 ? SKIER_KIND_SKIER : SKIER_KIND_SNOWBOARDER;
        g->Init(&L, 30.0f + static_cast<float>(GameRand() % 560), 30.0f + static_cast<float>(GameRand() % 560), false);
        g->m_Stats.m_Cash = 5000.0f;
        g->m_Stats.m_PriceTolerance = 1.0f;
        g->m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        ASSERT_TRUE(L.AddSkier(g));
        L.UpdateElementCell(g);
    }
}

void TickOnce(CTestResort& resort)
{
    // The autosave serialises the resort into a buffer of its own, sliced over ticks; it is measured by its own
    // benchmark, so it is kept away from this one.
    SetLastAutosaveTick(GetSimulationTickCounter());
    resort.Tick(1);
}

int32_t TicksPerDay(CTestResort& resort) { return static_cast<int32_t>(resort.Stats().m_SecondsPerDay / TICK_SECONDS); }

int32_t HighestGuestId(const CResortModel& L)
{
    int32_t highest = 0;
    for (const auto& [id, g] : L.GetSkiers())
        highest = std::max(highest, id);
    return highest;
}

} // namespace

TEST(TickAllocation, ASteadyResortTickAllocatesNothing)
{
    GetGuestFacilityHooks() = TGuestFacilityHooks();
    InstallFacilityHooks();
    const std::vector<double> heights = MakeHeights(65, MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 515151);
    CResortModel& L = resort.Layer();
    CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    BuildResort(resort);
    // A maintenance shed whose mechanic keeps the lifts and buildings in repair, walking and planning his paths.
    people_test::BuildStructure(L, STRUCTURE_MAINTENANCE, 40, 20);
    ASSERT_EQ(L.GetStaffCount(), 1);
    CStaffMember* mechanic = L.GetStaff().begin()->second;
    ASSERT_FALSE(HasFailure());
    // A full resort: the guests are there from the start and none arrive, so what is watched is the round of
    // choosing, skiing, queueing, riding, eating and resting.
    resort.Stats().m_GuestCapacity = GUESTS;
    L.SetArrivalFactor(0.0f);
    const int32_t ticksPerDay = TicksPerDay(resort);
    for (int32_t t = 0; t < WARM_UP_DAYS * ticksPerDay; ++t)
        TickOnce(resort);
    const int32_t guestsBefore = L.GetGuestCount();
    ASSERT_GT(guestsBefore, GUESTS / 2) << "the guests stayed";

    int32_t allocatingTicks = 0;
    uint64_t total = 0;
    std::string first;
    int32_t busy = 0, mechanicOut = 0;
    for (int32_t t = 0; t < WATCHED_DAYS * ticksPerDay; ++t) {
        const uint64_t before = g_Allocations.load() + g_GuestSizedAllocations.load();
        TickOnce(resort);
        const uint64_t made = g_Allocations.load() + g_GuestSizedAllocations.load() - before;
        if (made > 0) {
            if (allocatingTicks == 0)
                first = "tick " + std::to_string(t) + ": " + std::to_string(made);
            ++allocatingTicks;
            total += made;
        }
        for (const auto& [id, g] : L.GetSkiers())
            busy += g->m_StateMachine.m_TopState != TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO ? 1 : 0;
        mechanicOut += mechanic->m_StateMachine.m_SubState != MAINTENANCE_RELAX ? 1 : 0;
    }
    // The watched days were lived: guests were out doing things, not standing still, and the mechanic walked and
    // repaired.
    EXPECT_GT(busy, WATCHED_DAYS * ticksPerDay * GUESTS / 4);
    EXPECT_GT(mechanicOut, ticksPerDay / 4);
    EXPECT_EQ(total, 0u) << allocatingTicks << " ticks allocated, the first at " << first;
}

// Guests come and go: the resort has room for more than it holds, so the arrival roll passes all day (and many a
// guest is turned away), and guests whose visit is over leave. What may allocate is each admitted guest's own object;
// the ticks that bring news (which departing guests' thoughts feed) and the day rollovers allocate nothing either.
TEST(TickAllocation, GuestsComingAndGoingAllocateOnlyTheNewGuests)
{
    GetGuestFacilityHooks() = TGuestFacilityHooks();
    InstallFacilityHooks();
    const std::vector<double> heights = MakeHeights(65, MountainHeight);
    CTestResort resort(65, &heights, GAME + "/data/scenery/resort.ini", 626262);
    CResortModel& L = resort.Layer();
    CDefaultData data(GAME, resort.Stats().m_SecondsPerDay);
    BuildResort(resort);
    ASSERT_FALSE(HasFailure());
    resort.Stats().m_GuestCapacity = 3 * GUESTS;
    L.SetArrivalFactor(100.0f);
    const int32_t ticksPerDay = TicksPerDay(resort);
    for (int32_t t = 0; t < FLOW_WARM_UP_DAYS * ticksPerDay; ++t)
        TickOnce(resort);

    int32_t allocatingTicks = 0;
    uint64_t total = 0;
    uint64_t guestObjects = 0;
    int32_t newsTicks = 0;
    std::string first;
    int32_t arrived = 0;
    int32_t departed = 0;
    int32_t highestId = HighestGuestId(L);
    const auto& news = resort.Stats().m_News;
    for (int32_t t = 0; t < FLOW_WATCHED_DAYS * ticksPerDay; ++t) {
        const uint64_t before = g_Allocations.load();
        const uint64_t guestsBefore = g_GuestSizedAllocations.load();
        const int32_t countBefore = L.GetGuestCount();
        const size_t newsBefore = news.size();
        const float newestBefore = news.empty() ? -1.0f : news.front().gameTime;
        const int32_t newestMessageBefore = news.empty() ? -1 : news.front().message;
        TickOnce(resort);
        const uint64_t made = g_Allocations.load() - before;
        guestObjects += g_GuestSizedAllocations.load() - guestsBefore;
        // Ids only grow, so a guest above the highest seen before arrived this tick.
        int32_t newcomers = 0;
        int32_t highest = highestId;
        for (const auto& [id, g] : L.GetSkiers()) {
            if (id > highestId)
                ++newcomers;
            highest = std::max(highest, id);
        }
        highestId = highest;
        arrived += newcomers;
        departed += countBefore + newcomers - L.GetGuestCount();
        const bool newsAdded =
            news.size() != newsBefore ||
            (!news.empty() && (news.front().gameTime != newestBefore || news.front().message != newestMessageBefore));
        newsTicks += newsAdded ? 1 : 0;
        if (made > 0) {
            if (allocatingTicks == 0)
                first = "tick " + std::to_string(t) + (newsAdded ? " (with news): " : ": ") + std::to_string(made);
            ++allocatingTicks;
            total += made;
        }
    }
    // Guests did come and go while watched, and news came with them.
    EXPECT_GE(arrived, 10);
    EXPECT_GE(departed, 10);
    EXPECT_GE(newsTicks, 5);
    EXPECT_EQ(total, 0u) << allocatingTicks << " ticks allocated, the first at " << first;
    // One object for each admitted guest and none for those turned away.
    EXPECT_LE(guestObjects, static_cast<uint64_t>(arrived));
}

// A crowd that walks from cell to cell, as guests bunch toward a lift: once there is room for two crowds (the one
// filling a cell and the one still thinning out of the last), each cell it fills takes the room the last one left,
// so moving it on allocates nothing, and a cell it has left is back to its usual room.
TEST(TickAllocation, ACrowdMovingFromCellToCellReusesTheRoomItLeaves)
{
    CTestResort resort(33);
    CResortModel& L = resort.Layer();
    constexpr size_t CROWD = 5 * CELL_ELEMENTS_ROOM;
    // The world point at the middle of a cell of row 1.
    const auto middleOf = [&](int32_t column) {
        TVector3 p;
        L.CellToWorld(static_cast<float>(column) + 0.5f, 1.5f, p.x, p.y);
        return p;
    };
    std::vector<CSkier*> crowd;
    for (size_t i = 0; i < CROWD; ++i) {
        auto* g = new CSkier();
        g->Init(&L, middleOf(1).x, middleOf(1).y, false);
        ASSERT_TRUE(L.AddSkier(g));
        L.UpdateElementCell(g);
        crowd.push_back(g);
    }
    const auto moveTo = [&](int32_t column) {
        const TVector3 p = middleOf(column);
        for (CSkier* g : crowd) {
            g->m_Position.x = p.x;
            g->m_Position.y = p.y;
            L.UpdateElementCell(g);
        }
        return L.GetCellAtPoint(p.x, p.y);
    };
    const CQuadBucket* first = moveTo(2);
    moveTo(3);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_Elements.empty());
    EXPECT_EQ(first->m_Elements.capacity(), CELL_ELEMENTS_ROOM) << "a cell the crowd left has its usual room";

    const uint64_t before = g_Allocations.load();
    const CQuadBucket* last = nullptr;
    for (int32_t column = 4; column < 16; ++column) {
        const CQuadBucket* cell = moveTo(column);
        ASSERT_NE(cell, last) << "the crowd moved to a new cell";
        last = cell;
    }
    EXPECT_EQ(g_Allocations.load() - before, 0u);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->m_Elements.size(), CROWD);
    for (CSkier* g : crowd)
        EXPECT_EQ(g->m_Cell, last);
}
