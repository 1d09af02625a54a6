// The route through the facilities: its cost formulas, the search over the guest, the usable lifts and the
// target, consuming ids of elements that have gone, and its saved record.
#include "people/SkierAquireObjectPath.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/PriorityQueue.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "people/GuestFacilities.h"
#include "tests/DebugCapture.h"
#include "tests/people/PathFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// A mountain climbing along x: the guest at the foot, lift A to the middle, lift B to the top, a building there.
// Lift B is placed first, so riding order and id order differ.
struct TMountain
{
    CPathResort resort{31};
    CResortModel& L = resort.Layer();
    TLiftDefinition definition;
    CSkier* guest = nullptr;
    CLift* a = nullptr;
    CLift* b = nullptr;
    CStructure* lodge = nullptr;

    TMountain()
    {
        definition.m_Speed = 10.0f;
        definition.m_Capacity = 4;
        definition.m_SecondsBetweenChairs = 2.0f;
        guest = resort.AddGuest(TVector3(1010, 1010, 0), 1, false);
        b = AddLift(TVector3(1102, 1010, 100), TVector3(1200, 1010, 200));
        a = AddLift(TVector3(1012, 1010, 0), TVector3(1100, 1010, 100));
        lodge = new CStructure();
        lodge->m_Position = TVector3(1210, 1010, 200);
        lodge->m_Line.AddWaypoint(TVector3(1205, 1010, 200)); // first point: where a guest leaves it
        lodge->m_Line.AddWaypoint(TVector3(1202, 1010, 200)); // last point: where a guest joins
        L.AddElement(lodge);
    }
    CLift* AddLift(const TVector3& bottom, const TVector3& top)
    {
        auto* lift = new CLift();
        lift->m_Definition = &definition;
        lift->m_Position = bottom;
        lift->m_Exit.m_Position = top;
        lift->m_Line.AddWaypoint(bottom);
        L.AddElement(lift);
        return lift;
    }
    std::vector<int32_t> Ids(std::initializer_list<CCorvaneElement*> elements) const
    {
        std::vector<int32_t> ids;
        for (CCorvaneElement* e : elements)
            ids.push_back(e->GetElementId());
        return ids;
    }
};

} // namespace

TEST(RouteCosts, MoveCostClimbsDearAndDescendsCheaperWhenSteeper)
{
    struct TCase
    {
        TVector3 a, b;
        float expected;
    };
    const TCase cases[] = {
        {{0, 0, 0}, {3, 4, 10}, 15.0f * 10 + 1.2f * 10 + 0.3f * 7}, // climbing: 15 dz + 1.2 M + 0.3 S
        {{0, 0, 0}, {10, 0, 0}, 12.0f},                             // level: 1.2 a unit
        {{0, 0, 0}, {-6, 8, 0}, 1.2f * (8 + 0.25f * 6)},            // level, both axes
        {{0, 0, 5}, {10, 0, 0}, 11.25f * (1.2f - 0.84865632f * (5.0f / 11.25f))},
        {{0, 0, 20}, {10, 0, 0}, 22.5f * (1.2f - 0.84865632f * 0.707f)}, // steeper than 0.707: about 0.6 a unit
        {{5, 5, 5}, {5, 5, 5}, 0.0f},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(MoveCost(c.a, c.b), c.expected, 1e-3f) << c.b.x << "," << c.b.y << "," << c.b.z;
    EXPECT_NEAR(MoveCost({0, 0, 20}, {10, 0, 0}) / 22.5f, 0.6f, 1e-3f);
}

TEST(RouteCosts, EdgeToALiftAddsRideAndWaitAndTheEstimateIsAQuickLength)
{
    TMountain m;
    // Guest to lift A: walking 2 on the level, riding (10 x 100 + 2.5 x 88) / speed 10.
    EXPECT_NEAR(RouteEdgeCost(m.guest, m.a), 2.4f + (1000.0f + 220.0f) / 10.0f, 1e-3f);
    // To a building: the walk alone, from lift A's top station to the lodge's join point (a climb of 100).
    EXPECT_NEAR(RouteEdgeCost(m.a, m.lodge), MoveCost(TVector3(1100, 1010, 100), TVector3(1202, 1010, 200)), 1e-3f);
    // Three guests waiting at 4 riders every 2 seconds: + 5 x 3 / 2.
    std::vector<CSkier*>& queue = m.a->m_Line.Queue();
    for (int32_t i = 0; i < 3; ++i)
        queue.push_back(m.guest);
    EXPECT_NEAR(RouteEdgeCost(m.guest, m.a), 2.4f + 122.0f + 7.5f, 1e-3f);
    // A lift whose table gives no speed or loading rate is dear, never infinite or not a number.
    TLiftDefinition broken;
    broken.m_Speed = 0.0f;
    broken.m_Capacity = 0;
    m.a->m_Definition = &broken;
    const float cost = RouteEdgeCost(m.guest, m.a);
    EXPECT_TRUE(std::isfinite(cost));
    EXPECT_GT(cost, 1.0e8f);
    m.a->m_Definition = &m.definition;
    queue.clear();
    // Estimate: from lift A's exit (its top) to the lodge's join point, M + 0.25 S.
    EXPECT_NEAR(RouteEstimate(m.a, m.lodge), 102.0f + 0.25f * 100.0f, 1e-3f);
    EXPECT_NEAR(RouteEstimate(m.guest, m.lodge), 200.0f + 0.25f * 192.0f, 1e-3f);
}

TEST(RouteSearch, RoutesRideLiftsInOrderThenNameTheTargetOnce)
{
    TMountain m;
    CSkierAquireObjectPath& route = m.guest->m_Route;
    ASSERT_TRUE(route.Search(m.guest, m.lodge->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.a, m.b, m.lodge}));
    EXPECT_EQ(route.IndexOf(&m.L, m.a), 0);
    EXPECT_EQ(route.IndexOf(&m.L, m.b), 1);
    EXPECT_EQ(route.IndexOf(&m.L, m.lodge), 2);
    EXPECT_EQ(route.IndexOf(&m.L, m.guest), -1);

    // To a lift through another: [A, B], so B is ridden once.
    ASSERT_TRUE(route.Search(m.guest, m.b->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.a, m.b}));
    // Followed from the front, the route sends the guest to A, then to B, then lets it decide anew.
    std::vector<CCorvaneElement*> followed;
    while (m.guest->RouteToNextElement(&m.L) && followed.size() < 5)
        followed.push_back(m.L.FindAny(m.guest->m_TargetId));
    EXPECT_EQ(followed, (std::vector<CCorvaneElement*>{m.a, m.b}));
    ASSERT_TRUE(route.Search(m.guest, m.b->GetElementId()));

    // A run marker stands for its feeding lift: [A, B, marker].
    auto* marker = new CRunMarker();
    marker->m_Position = TVector3(1190, 1020, 190);
    m.L.AddElement(marker);
    marker->m_FeedingLift = m.b;
    ASSERT_TRUE(route.Search(m.guest, marker->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.a, m.b, marker}));
    // Without one the marker is the target itself.
    marker->m_FeedingLift = nullptr;
    marker->m_Position = TVector3(1015, 1012, 0);
    ASSERT_TRUE(route.Search(m.guest, marker->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({marker}));

    // A broken target stays the target; a broken lift on the way is left out (B is then reached directly).
    m.b->m_Stats.m_Broken = true;
    ASSERT_TRUE(route.Search(m.guest, m.b->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.a, m.b}));
    ASSERT_TRUE(route.Search(m.guest, m.lodge->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.a, m.lodge}));
    m.b->m_Stats.m_Broken = false;
    m.a->m_Stats.m_Closed = true;
    ASSERT_TRUE(route.Search(m.guest, m.lodge->GetElementId()));
    EXPECT_EQ(route.m_Route, m.Ids({m.b, m.lodge}));
    m.a->m_Stats.m_Closed = false;

    // Unknown and removed targets: false, the route as it was.
    const std::vector<int32_t> before = route.m_Route;
    EXPECT_FALSE(route.Search(m.guest, 424242));
    m.lodge->m_Removed = true;
    EXPECT_FALSE(route.Search(m.guest, m.lodge->GetElementId()));
    EXPECT_EQ(route.m_Route, before);
    m.lodge->m_Removed = false;
}

// The search weighs each lift's line as it stands when the search runs: a queue at the nearer of two parallel
// lifts sends the guest to the other, and once it empties the nearer one is chosen again. Each searched route is
// also the one the edge costs give, weighed edge by edge.
TEST(RouteSearch, QueuesAtTheTimeOfTheSearchChooseBetweenParallelLifts)
{
    TMountain m;
    CLift* twin = m.AddLift(TVector3(1012, 1030, 0), TVector3(1100, 1030, 100));
    CSkierAquireObjectPath& route = m.guest->m_Route;
    const int32_t top = m.b->GetElementId();
    std::vector<CSkier*>& queue = m.a->m_Line.Queue();
    struct TCase
    {
        size_t queuedAtA;
        size_t queuedAtTwin;
        CLift* first;
    };
    const TCase cases[] = {{0, 0, m.a}, {200, 0, twin}, {200, 400, m.a}, {0, 400, m.a}, {0, 0, m.a}};
    for (const TCase& c : cases) {
        queue.assign(c.queuedAtA, m.guest);
        twin->m_Line.Queue().assign(c.queuedAtTwin, m.guest);
        ASSERT_TRUE(route.Search(m.guest, top));
        EXPECT_EQ(route.m_Route, m.Ids({c.first, m.b})) << c.queuedAtA << " " << c.queuedAtTwin;
        CLift* other = c.first == m.a ? twin : m.a;
        EXPECT_LE(RouteEdgeCost(m.guest, c.first) + RouteEdgeCost(c.first, m.b),
                  RouteEdgeCost(m.guest, other) + RouteEdgeCost(other, m.b));
    }
    queue.clear();
    twin->m_Line.Queue().clear();
}

TEST(RouteSearch, WithoutLiftsTheRouteIsTheTargetAlone)
{
    CPathResort resort(9);
    CSkier* guest = resort.AddGuest(TVector3(1010, 1010, 50), 0, false);
    auto* shop = new CStructure();
    shop->m_Position = TVector3(1060, 1060, 50);
    shop->m_Line.AddWaypoint(TVector3(1055, 1055, 50));
    resort.Layer().AddElement(shop);
    ASSERT_TRUE(guest->m_Route.Search(guest, shop->GetElementId()));
    EXPECT_EQ(guest->m_Route.m_Route, std::vector<int32_t>({shop->GetElementId()}));
    // A guest of no layer finds nothing.
    CSkier stray;
    EXPECT_FALSE(stray.m_Route.Search(&stray, shop->GetElementId()));
}

namespace {

// The route search written plainly: A* over the elements' own node fields in the generic queue of objects, the
// costs from the public formulas. The search must choose what this one chooses, ties included.
std::vector<int32_t> PlainRoute(const CResortModel& L, CSkier* guest, CCorvaneElement* target)
{
    std::vector<CCorvaneElement*> candidates{target};
    for (const auto& [id, e] : L.GetPlacedElements())
        if (e && e != target && e->GetClassId() == CLASS_ID_LIFT && IsElementUsable(e))
            candidates.push_back(e);
    std::sort(candidates.begin() + 1, candidates.end(),
              [](const CCorvaneElement* a, const CCorvaneElement* b) { return a->GetElementId() < b->GetElementId(); });
    for (CCorvaneElement* c : candidates)
        c->m_SearchStamp = 0;
    guest->m_CostSoFar = guest->m_Estimate = guest->m_TotalCost = 0.0f;
    guest->m_ParentNode = nullptr;
    CPriorityQueue open;
    open.Push(guest);
    std::vector<int32_t> route;
    while (!open.IsEmpty()) {
        auto* m = static_cast<CCorvaneElement*>(static_cast<CSearchNode*>(open.Pop()));
        m->m_SearchStamp = 1;
        if (m == target) {
            for (CSearchNode* p = m->m_ParentNode; p && p != guest; p = p->m_ParentNode)
                route.insert(route.begin(), static_cast<CCorvaneElement*>(p)->GetElementId());
            break;
        }
        for (CCorvaneElement* n : candidates) {
            if (n == m || n->m_SearchStamp == 1)
                continue;
            const float g = m->m_CostSoFar + RouteEdgeCost(m, n);
            if (n->m_HeapIndex == -1) {
                n->m_CostSoFar = g;
                n->m_Estimate = RouteEstimate(n, target);
                n->m_ParentNode = m;
                n->m_TotalCost = g + n->m_Estimate;
                open.Push(n);
            } else if (g < n->m_CostSoFar) {
                n->m_CostSoFar = g;
                n->m_ParentNode = m;
                n->m_TotalCost = g + n->m_Estimate;
                open.Update(n);
            }
        }
    }
    open.Clear();
    route.push_back(target->GetElementId());
    return route;
}

} // namespace

// Resorts of 40 lifts on a coarse lattice, some with lines and some twins of others (so that routes cost the same
// and ties decide), searched from guests all over: the route is the plain search's, lift for lift.
TEST(RouteSearch, ChoosesWhatThePlainSearchChoosesTiesIncluded)
{
    std::mt19937 random(53);
    const auto lattice = [&](int32_t steps) {
        return static_cast<float>(std::uniform_int_distribution<int32_t>(0, steps)(random)) * 40.0f;
    };
    int32_t routesWithLifts = 0;
    for (int32_t resortIndex = 0; resortIndex < 6; ++resortIndex) {
        TMountain m;
        std::vector<CLift*> lifts{m.a, m.b};
        while (lifts.size() < 40) {
            // Every third lift a twin of an earlier one: the same ride at the same cost, which only the order of
            // the search tells apart.
            if (lifts.size() % 3 == 0) {
                const CLift* twin = lifts[std::uniform_int_distribution<size_t>(0, lifts.size() - 1)(random)];
                lifts.push_back(m.AddLift(twin->m_Position, twin->m_Exit.m_Position));
                lifts.back()->m_Line.Queue() = twin->m_Line.Queue();
                continue;
            }
            const TVector3 bottom(1000.0f + lattice(12), 1000.0f + lattice(12), lattice(4));
            const TVector3 top(bottom.x + lattice(3), bottom.y + lattice(3) - 60.0f, bottom.z + 40.0f + lattice(4));
            lifts.push_back(m.AddLift(bottom, top));
            if (std::uniform_int_distribution<int32_t>(0, 3)(random) == 0)
                lifts.back()->m_Line.Queue().assign(static_cast<size_t>(lattice(2) / 10.0f), m.guest);
        }
        for (int32_t trial = 0; trial < 40; ++trial) {
            m.guest->m_Position = TVector3(1000.0f + lattice(12), 1000.0f + lattice(12), lattice(4));
            // A lift's top or the lodge.
            CCorvaneElement* target = trial % 4 == 0 ? static_cast<CCorvaneElement*>(m.lodge)
                                                     : lifts[static_cast<size_t>(trial) % lifts.size()];
            ASSERT_TRUE(m.guest->m_Route.Search(m.guest, target->GetElementId()));
            const std::vector<int32_t> plain = PlainRoute(m.L, m.guest, target);
            EXPECT_EQ(m.guest->m_Route.m_Route, plain) << "resort " << resortIndex << " trial " << trial;
            routesWithLifts += plain.size() > 1 ? 1 : 0;
        }
        for (CLift* lift : lifts)
            lift->m_Line.Queue().clear();
    }
    // The comparison covers routes that ride lifts, not only walks straight to the target.
    EXPECT_GT(routesWithLifts, 60);
}

// The search keeps the walks between lifts from one search to the next. A resort that changes between searches
// (a lift built, closed, moved or demolished, a line growing past its waypoints and moving with its guests) must
// get the routes the plain search finds at that moment, from every guest position and to every target.
TEST(RouteSearch, KeptWalksBetweenLiftsFollowEveryChangeOfTheLifts)
{
    std::mt19937 random(71);
    const auto lattice = [&](int32_t steps) {
        return static_cast<float>(std::uniform_int_distribution<int32_t>(0, steps)(random)) * 40.0f;
    };
    TMountain m;
    std::vector<CLift*> lifts{m.a, m.b};
    const auto addLift = [&] {
        const TVector3 bottom(1000.0f + lattice(12), 1000.0f + lattice(12), lattice(4));
        const TVector3 top(bottom.x + lattice(3), bottom.y + lattice(3) - 60.0f, bottom.z + 40.0f + lattice(4));
        lifts.push_back(m.AddLift(bottom, top));
    };
    while (lifts.size() < 20)
        addLift();
    // Guests queued past a line's waypoints: the line's join point follows the last of them.
    std::vector<CSkier*> queued;
    for (int32_t i = 0; i < 3; ++i)
        queued.push_back(m.resort.AddGuest(TVector3(1100, 1100, 0), 1, false));
    int32_t searches = 0, routesWithLifts = 0;
    // Each change is searched after the ones before it, so what the search kept from them is in play.
    const auto compareAll = [&](const char* change) {
        for (int32_t trial = 0; trial < 24; ++trial) {
            m.guest->m_Position = TVector3(1000.0f + lattice(12), 1000.0f + lattice(12), lattice(4));
            CCorvaneElement* target = trial % 2 == 0 ? static_cast<CCorvaneElement*>(m.lodge)
                                                     : lifts[static_cast<size_t>(trial * 7) % lifts.size()];
            ASSERT_TRUE(m.guest->m_Route.Search(m.guest, target->GetElementId()));
            const std::vector<int32_t> plain = PlainRoute(m.L, m.guest, target);
            EXPECT_EQ(m.guest->m_Route.m_Route, plain) << change << ", trial " << trial;
            ++searches;
            routesWithLifts += plain.size() > 1 ? 1 : 0;
        }
    };
    const auto demolish = [&](size_t index) {
        m.L.DeleteElement(lifts[index]);
        lifts.erase(lifts.begin() + static_cast<std::ptrdiff_t>(index));
    };
    struct TChange
    {
        const char* name;
        std::function<void()> apply;
    };
    // Lift A's top and lift B's line are moved (the route to the lodge rides A then B) and put back.
    const TChange changes[] = {
        {"nothing", [] {}},
        {"a lift built", addLift},
        {"a lift closed", [&] { lifts[3]->m_Stats.m_Closed = true; }},
        {"a lift broken down", [&] { lifts[5]->m_Stats.m_Broken = true; }},
        {"both open again", [&] { lifts[3]->m_Stats.m_Closed = lifts[5]->m_Stats.m_Broken = false; }},
        {"a top station moved", [&] { m.a->m_Exit.m_Position = TVector3(1480, 1480, 0); }},
        {"a line's waypoint moved",
         [&] {
             m.a->m_Exit.m_Position = TVector3(1100, 1010, 100);
             m.b->m_Line.Waypoints().back() = TVector3(1000, 1480, 0);
         }},
        {"both back", [&] { m.b->m_Line.Waypoints().back() = TVector3(1102, 1010, 100); }},
        {"guests queued past the waypoints",
         [&] {
             for (CSkier* q : queued) {
                 q->m_LineSpot = 5;
                 q->m_Position = TVector3(1000.0f + lattice(12), 1000.0f + lattice(12), lattice(4));
                 lifts[7]->m_Line.Queue().push_back(q);
             }
         }},
        {"the queued guests moved",
         [&] {
             for (CSkier* q : queued)
                 q->m_Position.y += 45.0f;
         }},
        {"the line emptied", [&] { lifts[7]->m_Line.Queue().clear(); }},
        {"a lift demolished", [&] { demolish(2); }},
        {"lift A demolished", [&] { demolish(0); }},
        {"two lifts built",
         [&] {
             addLift();
             addLift();
         }},
    };
    for (const TChange& change : changes) {
        change.apply();
        compareAll(change.name);
    }
    // The comparison covers routes that ride lifts, not only walks straight to the target.
    EXPECT_GT(routesWithLifts, searches / 3);
}

TEST(RouteSearch, GoneElementsAreDroppedAndAGoneTargetAsksForANewChoice)
{
    TMountain m;
    CSkierAquireObjectPath& route = m.guest->m_Route;
    ASSERT_TRUE(route.Search(m.guest, m.lodge->GetElementId()));
    const int32_t aId = m.a->GetElementId();
    m.L.DeleteElement(m.a);
    CDebugCapture log;
    EXPECT_TRUE(route.DropMissing(&m.L));
    EXPECT_EQ(route.m_Route, m.Ids({m.b, m.lodge}));
    EXPECT_EQ(log.Count("route element " + std::to_string(aId) + " is gone, dropped"), 1);
    // Demolishing the target: the route says so, and the guest plans again.
    m.L.DeleteElement(m.lodge);
    EXPECT_FALSE(route.DropMissing(&m.L));
    EXPECT_EQ(route.m_Route, m.Ids({m.b}));
    EXPECT_EQ(log.Count("is gone\n"), 1);
}

TEST(RouteRecord, RoundTripGoneIdsAsZeroAndBadCounts)
{
    TMountain m;
    CSkierAquireObjectPath route;
    route.m_Route = {m.a->GetElementId(), 777777, m.lodge->GetElementId()};
    route.m_SecondList = {m.b->GetElementId()};
    CByteWriter w;
    route.Write(w, &m.L);
    CByteWriter expected;
    for (int32_t v : {3, m.a->GetElementId(), 0, m.lodge->GetElementId(), 1, m.b->GetElementId()})
        expected.WriteI32(v);
    EXPECT_EQ(w.Bytes(), expected.Bytes());

    // Read appends the ids as stored.
    CSkierAquireObjectPath loaded;
    loaded.m_Route = {5};
    CByteReader r(w.Bytes());
    ASSERT_TRUE(loaded.Read(r));
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(loaded.m_Route, std::vector<int32_t>({5, m.a->GetElementId(), 0, m.lodge->GetElementId()}));
    EXPECT_EQ(loaded.m_SecondList, std::vector<int32_t>({m.b->GetElementId()}));

    struct TCase
    {
        std::vector<int32_t> words;
        const char* line;
    };
    const TCase cases[] = {
        {{4, 1, 2, 3}, "a route of 4 ids refused"},
        {{-2}, "a route of -2 ids refused"},
        {{1, 9, 2, 1}, "a route of 2 ids refused"},
        {{MAX_ROUTE_IDS + 1}, "a route of 65537 ids refused"},
    };
    for (const TCase& c : cases) {
        CByteWriter bad;
        for (int32_t v : c.words)
            bad.WriteI32(v);
        if (c.words[0] == MAX_ROUTE_IDS + 1)
            for (int32_t i = 0; i <= MAX_ROUTE_IDS; ++i)
                bad.WriteI32(0);
        CDebugCapture log;
        CSkierAquireObjectPath p;
        CByteReader br(bad.Bytes());
        EXPECT_FALSE(p.Read(br)) << c.line;
        EXPECT_FALSE(br.IsOk());
        EXPECT_EQ(log.Count(c.line), 1) << log.Text();
    }
}
