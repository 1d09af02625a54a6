// The octree: filing depth, multi-node objects, pruning, flag masks, removal, and queries against a brute-force
// scan of a seeded random scene.
#include "core/Octree.h"
#include "core/BoundedObject.h"
#include "core/OctreeNode.h"
#include "core/Random.h"
#include "core/RayInfo.h"
#include "platform/DebugOutput.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class CTestObject : public CBoundedObject
{
public:
    explicit CTestObject(const TBox& box, uint32_t flags = 0)
    {
        m_Box = box;
        m_Flags = flags;
    }
};

// Answers intersection queries with a sphere inside its box.
class CTestSphere : public CBoundedObject
{
public:
    CTestSphere(const TVector3& centre, float radius) : m_Centre(centre), m_Radius(radius)
    {
        m_Box.FromCenterRadius(centre, radius);
    }
    bool TestIntersection(GenericIntersection* query) override { return query->TestSphere(m_Centre, m_Radius); }
    TVector3 m_Centre;
    float m_Radius;
};

TBox Cube(float lo, float hi) { return TBox({lo, lo, lo}, {hi, hi, hi}); }

std::vector<int> HolderDepths(const CBoundedObject& o)
{
    std::vector<int> depths;
    for (const TOctreeBackRef& ref : *o.m_BackRefs)
        depths.push_back(ref.m_Node->GetDepth());
    std::sort(depths.begin(), depths.end());
    return depths;
}

int CountNodes(const COctreeNode* node)
{
    int n = 1;
    for (const COctreeNode* c : node->m_Children)
        if (c != nullptr)
            n += CountNodes(c);
    return n;
}

} // namespace

TEST(Octree, FilingDepthFollowsTheObjectSize)
{
    CDebugCapture quiet;
    struct Case
    {
        const char* what;
        TBox box;
        int createDepth;
        std::vector<int> depths;
    };
    const Case cases[] = {
        {"a point goes to the limit + 1", TBox({10, 10, 10}, {10, 10, 10}), 8, {6}},
        {"a box of size 32", Cube(32, 64), 8, {1}},
        {"a box of size 32 on the centre planes", Cube(0, 32), 8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"nodes are made only down to createDepth", TBox({10, 10, 10}, {10, 10, 10}), 3, {3}},
        {"16..48 is held by all eight depth-1 nodes", Cube(16, 48), 3, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        COctree tree;
        tree.Init(Cube(0, 64));
        CTestObject o(c.box);
        tree.InsertObject(&o, 7, c.createDepth);
        EXPECT_TRUE(o.IsInOctree()) << c.what;
        EXPECT_EQ(HolderDepths(o), c.depths) << c.what;
        // However many nodes hold it, a query over the whole tree returns it once.
        EXPECT_EQ(tree.QueryBox(Cube(0, 64), nullptr, 0).size(), 1u) << c.what;
        EXPECT_EQ(tree.QueryAll(nullptr, 0).size(), 1u) << c.what;
        tree.RemoveObject(&o);
        EXPECT_FALSE(o.IsInOctree());
        EXPECT_TRUE(o.m_BackRefs->empty());
    }
    struct Estimate
    {
        float size;
        int level;
    };
    const Estimate estimates[] = {{0, 5}, {1.5f, 5}, {2, 4}, {16, 1}, {31, 1}, {32, 0}, {64, 0}};
    for (const Estimate& e : estimates)
        EXPECT_EQ(OctreeDepthEstimate(Cube(0, e.size), Cube(0, 64), 5), e.level) << e.size;
    // A flat root axis cannot divide by zero.
    EXPECT_EQ(OctreeDepthEstimate(TBox({1, 1, 0}, {1, 1, 0}), TBox({0, 0, 0}, {64, 64, 0}), 5), 5);
}

TEST(Octree, StaticGeometryReachesDepthFourAndLimitsAreCapped)
{
    CDebugCapture quiet;
    COctree tree;
    tree.Init(Cube(0, 64));
    CTestObject big(Cube(0, 60));
    CTestObject point(TBox({5, 5, 5}, {5, 5, 5}));
    CTestObject deep(TBox({7, 7, 7}, {7, 7, 7}));
    tree.InsertObjectToDepth(&big, 7);
    tree.InsertObjectToDepth(&point, 7);
    tree.InsertObjectToDepth(&deep, 1000); // a silly limit is capped, not followed
    for (int d : HolderDepths(big))
        EXPECT_EQ(d, 4);
    EXPECT_EQ(HolderDepths(point), std::vector<int>{7});
    EXPECT_EQ(HolderDepths(deep), std::vector<int>{OCTREE_MAX_LEVELS});
    tree.RemoveObject(&big);
    tree.RemoveObject(&point);
    tree.RemoveObject(&deep);
    EXPECT_EQ(CountNodes(tree.GetRoot()), 1);
}

TEST(Octree, RemovalPrunesToTheFirstNodeThatStillHoldsSomething)
{
    CDebugCapture quiet;
    COctree tree;
    tree.Init(Cube(0, 64));
    CTestObject a(TBox({1, 1, 1}, {1, 1, 1}));
    CTestObject b(TBox({3, 3, 3}, {3, 3, 3})); // shares a's branch down to depth 3
    CTestObject far(TBox({60, 60, 60}, {60, 60, 60}));
    tree.InsertObject(&a, 7, 8);
    tree.InsertObject(&b, 7, 8);
    tree.InsertObject(&far, 7, 8);
    const int full = CountNodes(tree.GetRoot());
    EXPECT_EQ(full, 1 + 6 + 6 + 2); // root, far's chain of 6, a's chain of 6, b's two nodes below the fork

    tree.RemoveObject(&b);
    EXPECT_EQ(CountNodes(tree.GetRoot()), full - 2);
    tree.RemoveObject(&a);
    EXPECT_EQ(CountNodes(tree.GetRoot()), 7);
    tree.RemoveObject(&far);
    ASSERT_TRUE(tree.HasRoot());
    EXPECT_EQ(CountNodes(tree.GetRoot()), 1);
    EXPECT_FALSE(tree.GetRoot()->IsLeaf()); // the leaf flag is not set again

    // Objects without back-references are found by their box.
    CTestObject noRefs(TBox({9, 9, 9}, {12, 12, 12}), BOUNDED_NO_BACKREFS);
    tree.InsertObject(&noRefs, 7, 3);
    EXPECT_EQ(noRefs.m_BackRefs, nullptr);
    EXPECT_EQ(tree.QueryAll(nullptr, 0).size(), 1u);
    tree.RemoveObject(&noRefs);
    EXPECT_TRUE(tree.QueryAll(nullptr, 0).empty());

    // An object deleted while still in the tree takes itself out.
    auto doomed = std::make_unique<CTestObject>(Cube(20, 21));
    tree.InsertObject(doomed.get(), 7, 3);
    doomed.reset();
    EXPECT_TRUE(tree.QueryAll(nullptr, 0).empty());
}

TEST(Octree, RootStorageMasksAndQueryFlags)
{
    CDebugCapture log;
    COctree tree;
    tree.Init(TBox({0, 0, 0}, {1, 1, 1}));
    CTestObject outside(Cube(5, 6), 0x4000);
    tree.InsertObject(&outside, 7, 3);
    EXPECT_EQ(log.Count("Object added to root\n"), 1);
    EXPECT_EQ(tree.QueryBox(Cube(4, 7), nullptr, 0x4000).size(), 1u);

    CTestObject light(Cube(0.1f, 0.2f), 0x4000 | 0x200);
    tree.InsertObject(&light, 7, 3);
    struct Case
    {
        uint32_t mask;
        size_t count;
    };
    const Case cases[] = {{0, 2}, {0x4000, 2}, {0x4200, 1}, {0x200, 1}, {0x8000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tree.QueryAll(nullptr, c.mask).size(), c.count) << std::hex << c.mask;

    // A given list is appended to, not emptied.
    std::vector<CBoundedObject*> list = {nullptr};
    tree.QueryBox(Cube(0, 10), &list, 0);
    EXPECT_EQ(list.size(), 3u);

    CTestObject q(Cube(0, 0));
    q.m_Flags = 0x2000 | 0x1000 | 0x800;
    q.SetQueryFlags(true, false, true, false, false);
    EXPECT_EQ(q.m_Flags, 0x200u | 0x400u | 0x10000000u);
    q.SetQueryFlags(false, true, false, true, true);
    EXPECT_EQ(q.m_Flags, 0x2000u | 0x1000u | 0x800u);

    tree.RemoveObject(&outside);
    tree.RemoveObject(&light);
}

TEST(Octree, IntersectionQueryKeepsTheNearestAndTheFirstOnTies)
{
    CDebugCapture quiet;
    COctree tree;
    tree.Init(Cube(0, 100));
    CTestSphere a({50, 40, 50}, 2), b({50, 60, 50}, 2), c({50, 20, 50}, 2);
    tree.InsertObject(&a, 7, 3);
    tree.InsertObject(&b, 7, 3);
    tree.InsertObject(&c, 7, 3);
    RayInfo ray({50, 100, 50}, {50, 0, 50});
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(tree.Query(&ray, &hit, 0));
    EXPECT_EQ(hit, &b);
    EXPECT_NEAR(ray.m_Hit.t, 0.38f, 1e-5f);

    // Two candidates hit at the same t: the first one found wins.
    COctree ties;
    ties.Init(Cube(0, 100));
    CTestObject first(TBox({40, 40, 40}, {60, 60, 60}));
    CTestObject second(TBox({40, 40, 40}, {60, 60, 60}));
    ties.InsertObject(&first, 7, 3);
    ties.InsertObject(&second, 7, 3);
    const std::vector<CBoundedObject*> order = ties.QueryBox(Cube(0, 100), nullptr, 0);
    RayInfo through({0, 50, 50}, {100, 50, 50});
    ASSERT_TRUE(ties.Query(&through, &hit, 0));
    EXPECT_EQ(hit, order.front());

    RayInfo miss({0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(tree.Query(&miss, &hit, 0));
    EXPECT_FALSE(miss.m_Hit.IsHit());
    tree.RemoveAll();
    ties.RemoveAll();
}

TEST(Octree, RayMarch)
{
    CDebugCapture quiet;
    COctree tree;
    tree.Init(Cube(0, 64));
    // Along x at y = z = 8: a near box in the cell x < 16 and a far box beyond; a nearer box stored in the root.
    CTestObject nearBox(TBox({10, 6, 6}, {12, 10, 10}));
    CTestObject farBox(TBox({40, 6, 6}, {42, 10, 10}));
    tree.InsertObject(&nearBox, 7, 5);
    tree.InsertObject(&farBox, 7, 5);

    RayInfo ray({1, 8, 8}, {63, 8, 8});
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(tree.QueryRay(&ray, &hit, 0, false, 0.5f));
    EXPECT_EQ(hit, &nearBox);
    EXPECT_NEAR(ray.PointAt(ray.m_Hit.t).x, 10.0f, 1e-4f);

    RayInfo back({63, 8, 8}, {1, 8, 8});
    ASSERT_TRUE(tree.QueryRay(&back, &hit, 0, true, 0.5f));
    EXPECT_EQ(hit, &farBox);

    // Two objects stored in the root (they reach beyond it) are examined in the first cell, before the near box's
    // cell: with nearest the nearer of the two wins, without it the first examined.
    CTestObject rootFar(TBox({11, 0, 0}, {50, 20, 70}));
    CTestObject rootNear(TBox({5, 6, 6}, {6, 10, 70}));
    tree.InsertObject(&rootFar, 7, 5);
    tree.InsertObject(&rootNear, 7, 5);
    ASSERT_EQ(HolderDepths(rootFar), std::vector<int>{0});
    RayInfo again({1, 8, 8}, {63, 8, 8});
    ASSERT_TRUE(tree.QueryRay(&again, &hit, 0, true, 0.5f));
    EXPECT_EQ(hit, &rootNear);
    RayInfo first({1, 8, 8}, {63, 8, 8});
    ASSERT_TRUE(tree.QueryRay(&first, &hit, 0, false, 0.5f));
    EXPECT_EQ(hit, &rootFar);
    // The root's far object ends the march even though the near box, in a later cell, would be nearer.
    RayInfo pastNear({1, 8, 8}, {63, 8, 8});
    tree.RemoveObject(&rootNear);
    ASSERT_TRUE(tree.QueryRay(&pastNear, &hit, 0, true, 0.5f));
    EXPECT_EQ(hit, &rootFar);

    // The exclusion value skips one owner's objects.
    rootFar.m_Owner = &tree;
    tree.SetRayExclusion(&tree);
    RayInfo excluded({1, 8, 8}, {63, 8, 8});
    ASSERT_TRUE(tree.QueryRay(&excluded, &hit, 0, false, 0.5f));
    EXPECT_EQ(hit, &nearBox);
    tree.SetRayExclusion(nullptr);

    // A ray that starts outside the root and misses it answers false without raising the stamp.
    const int32_t stamp = tree.GetQueryStamp();
    RayInfo outside({-10, 100, 8}, {-10, 200, 8});
    EXPECT_FALSE(tree.QueryRay(&outside, &hit, 0, false, 0.5f));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(tree.GetQueryStamp(), stamp);
    // One that starts outside and enters does find things.
    RayInfo entering({-20, 8, 8}, {30, 8, 8});
    EXPECT_TRUE(tree.QueryRay(&entering, &hit, 0, false, 0.5f));
    // One through empty space misses and leaves its record as it was.
    RayInfo empty({1, 50, 50}, {63, 50, 50});
    EXPECT_FALSE(tree.QueryRay(&empty, &hit, 0, true, 0.5f));
    EXPECT_FALSE(empty.m_Hit.IsHit());
    tree.RemoveAll();
}

TEST(Octree, SeededSceneMatchesBruteForce)
{
    CDebugCapture quiet;
    GameSeedRand(2024);
    auto uniform = [](float lo, float hi) { return lo + (hi - lo) * GameRand() / GAME_RAND_MAX; };
    const uint32_t flagChoices[] = {0x200, 0x400, 0x200 | 0x400, 0x4000, 0x8000 | 0x200};
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 600; ++i) {
        const TVector3 p(uniform(1000, 3500), uniform(1000, 3500), uniform(1000, 1400));
        const float s = i % 10 == 0 ? uniform(20, 200) : uniform(0, 8);
        objects.push_back(
            std::make_unique<CTestObject>(TBox(p, p + TVector3(s, s * 0.5f, s)), flagChoices[GameRand() % 5]));
    }

    // Filed before the world's extent is known, everything sits in the root...
    COctree tree;
    tree.Init(TBox({0, 0, 0}, {1, 1, 1}));
    for (auto& o : objects)
        tree.InsertObject(o.get(), 7, 3);
    EXPECT_EQ(tree.GetRoot()->m_Objects.size(), objects.size());
    // ... and after sizing the tree to what it holds they spread over it.
    ASSERT_TRUE(tree.RebuildAroundObjects(1.0f));
    EXPECT_LT(tree.GetRoot()->m_Objects.size(), objects.size() / 10);
    int deepest = 0;
    for (auto& o : objects)
        for (const TOctreeBackRef& ref : *o->m_BackRefs)
            deepest = std::max(deepest, ref.m_Node->GetDepth());
    EXPECT_EQ(deepest, 3);
    EXPECT_EQ(tree.QueryAll(nullptr, 0).size(), objects.size());

    // Remove a fifth of them again, so that pruned branches are queried too.
    std::set<const CBoundedObject*> removed;
    for (size_t i = 0; i < objects.size(); i += 5) {
        tree.RemoveObject(objects[i].get());
        removed.insert(objects[i].get());
    }

    const uint32_t masks[] = {0, 0x200, 0x400, 0x600, 0x4000, 0x8200};
    for (int q = 0; q < 200; ++q) {
        const TVector3 p(uniform(900, 3600), uniform(900, 3600), uniform(900, 1500));
        const TVector3 size(uniform(0, 600), uniform(0, 600), uniform(0, 300));
        const TBox box(p, p + size);
        const uint32_t mask = masks[q % 6];
        std::vector<CBoundedObject*> got = tree.QueryBox(box, nullptr, mask);
        std::set<const CBoundedObject*> gotSet(got.begin(), got.end());
        ASSERT_EQ(gotSet.size(), got.size()) << "an object was returned twice";
        std::set<const CBoundedObject*> want;
        for (auto& o : objects)
            if (!removed.count(o.get()) && (o->m_Flags & mask) == mask && o->m_Box.OverlapsInclusive(box))
                want.insert(o.get());
        ASSERT_EQ(gotSet, want) << "query " << q;
    }

    for (int q = 0; q < 200; ++q) {
        const TVector3 a(uniform(900, 3600), uniform(900, 3600), uniform(900, 1500));
        const TVector3 b(uniform(900, 3600), uniform(900, 3600), uniform(900, 1500));
        const uint32_t mask = masks[q % 6];
        // Brute force: the nearest entry into any matching box.
        float bestT = INTERSECTION_NO_HIT;
        const CBoundedObject* bestObject = nullptr;
        for (auto& o : objects) {
            if (removed.count(o.get()) || (o->m_Flags & mask) != mask)
                continue;
            RayInfo r(a, b);
            if (r.TestBox(o->m_Box) && r.m_Hit.t < bestT) {
                bestT = r.m_Hit.t;
                bestObject = o.get();
            }
        }
        RayInfo viaQuery(a, b);
        CBoundedObject* hit = nullptr;
        const bool found = tree.Query(&viaQuery, &hit, mask);
        ASSERT_EQ(found, bestObject != nullptr) << "query " << q;
        RayInfo marched(a, b);
        CBoundedObject* rayHit = nullptr;
        const bool rayFound = tree.QueryRay(&marched, &rayHit, mask, true, 0.5f);
        ASSERT_EQ(rayFound, bestObject != nullptr) << "ray " << q;
        if (!found)
            continue;
        EXPECT_FLOAT_EQ(viaQuery.m_Hit.t, bestT) << "query " << q;
        // The march stops in the first cell with a hit: never nearer than the true nearest, and a real hit.
        EXPECT_GE(marched.m_Hit.t, bestT) << "ray " << q;
        RayInfo check(a, b);
        ASSERT_TRUE(check.TestBox(rayHit->m_Box));
        EXPECT_FLOAT_EQ(check.m_Hit.t, marched.m_Hit.t);
    }

    tree.RemoveAll();
    for (auto& o : objects)
        EXPECT_FALSE(o->IsInOctree());
}

TEST(BoundedObject, ContactListAndFrameStamps)
{
    TContactNode a, b, loose;
    {
        CDebugCapture quiet;
        COctree tree;
        tree.Init(Cube(0, 64));
        CTestObject o(Cube(10, 12));
        tree.InsertObject(&o, 7, 3);
        o.LinkContact(&a);
        o.LinkContact(&b);
        EXPECT_EQ(o.m_Contacts, &b);
        o.SetFrameStamp(1234);
        EXPECT_EQ(a.m_Stamp, 1234);
        EXPECT_EQ(b.m_Stamp, 1234);
        for (const TOctreeBackRef& ref : *o.m_BackRefs)
            EXPECT_EQ(ref.m_FrameStamp, 1234);
        // Taking one out of the middle of the list keeps the rest linked.
        b.Unlink();
        EXPECT_EQ(o.m_Contacts, &a);
        EXPECT_EQ(a.m_PrevNext, &o.m_Contacts);
        o.LinkContact(&b);
        tree.RemoveObject(&o);
    }
    // The object's destruction unlinked every record without freeing it.
    for (const TContactNode* n : {&a, &b}) {
        EXPECT_EQ(n->m_Next, nullptr);
        EXPECT_EQ(n->m_PrevNext, nullptr);
        EXPECT_EQ(n->m_Stamp, -1);
    }
    loose.Unlink(); // unlinking a record of no list is harmless
    EXPECT_FALSE(loose.IsLinked());

    // Without a root nothing is stored and the tree says so.
    CDebugCapture log;
    COctree empty;
    CTestObject o(Cube(0, 1));
    empty.InsertObject(&o, 7, 3);
    EXPECT_FALSE(o.IsInOctree());
    EXPECT_EQ(log.Count("COctree: no root - object not added\n"), 1);
    EXPECT_TRUE(empty.QueryBox(Cube(0, 1), nullptr, 0).empty());
    RayInfo ray({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(empty.QueryRay(&ray, nullptr, 0, true, 0.5f));
    EXPECT_FALSE(empty.Query(&ray, nullptr, 0));
}

TEST(Octree, RebuildKeepsObjectsFindableAcrossStamps)
{
    // Objects keep the stamps of the queries that saw them; a rebuilt tree must not take an old stamp for a new one.
    CDebugCapture quiet;
    COctree tree;
    tree.Init(Cube(0, 64));
    CTestObject o(Cube(10, 12));
    tree.InsertObject(&o, 7, 3);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(tree.QueryBox(Cube(0, 64), nullptr, 0).size(), 1u);
    tree.Rebuild(Cube(0, 128));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(tree.QueryBox(Cube(0, 64), nullptr, 0).size(), 1u) << "query " << i << " after the rebuild";
    COctree other;
    other.Init(Cube(0, 64));
    tree.RemoveObject(&o);
    other.InsertObject(&o, 7, 3);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(other.QueryAll(nullptr, 0).size(), 1u) << "query " << i << " in the other tree";
    other.RemoveObject(&o);
}
