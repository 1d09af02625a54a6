// The containers the simulation tick uses instead of allocating: borrowed scratch vectors, the fixed deque, the
// recycled and pooled buffers and the ring deque.
#include "core/FixedDeque.h"
#include "core/Random.h"
#include "core/RingDeque.h"
#include "core/ScratchVector.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

TEST(ScratchVector, ComesBackEmptyWithItsCapacityAndNestedScopesGetTheirOwn)
{
    const int* grownData = nullptr;
    size_t grownCapacity = 0;
    {
        TScratchVector<int> list;
        for (int i = 0; i < 100; ++i)
            list->push_back(i);
        grownData = list->data();
        grownCapacity = list->capacity();
    }
    {
        TScratchVector<int> again;
        EXPECT_TRUE(again->empty());
        // The same storage: a tick that borrows a grown list allocates nothing.
        EXPECT_EQ(again->data(), grownData);
        EXPECT_EQ(again->capacity(), grownCapacity);
        again->push_back(7);
        {
            TScratchVector<int> inner;
            EXPECT_NE(&*inner, &*again);
            EXPECT_TRUE(inner->empty());
            inner->assign(50, 1);
        }
        // The nested scope cleared its own list, not this one.
        ASSERT_EQ(again->size(), 1u);
        EXPECT_EQ((*again)[0], 7);
    }
}

TEST(FixedDeque, KeepsTheNewestValuesInOrderAtBothEnds)
{
    struct TCase
    {
        const char* name;
        bool front; // push at the front (newest first) or at the back
        int pushes;
        std::vector<int> expected; // front to back
    };
    const TCase cases[] = {
        {"empty", true, 0, {}},
        {"under capacity at the front", true, 3, {2, 1, 0}},
        {"full at the front", true, 4, {3, 2, 1, 0}},
        {"past capacity at the front drops the back", true, 10, {9, 8, 7, 6}},
        {"under capacity at the back", false, 2, {0, 1}},
        {"past capacity at the back drops the front", false, 9, {5, 6, 7, 8}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedDeque<int, 4> d;
        for (int i = 0; i < c.pushes; ++i) {
            if (c.front)
                d.push_front(i);
            else
                d.push_back(i);
        }
        ASSERT_EQ(d.size(), c.expected.size());
        EXPECT_EQ(d.empty(), c.expected.empty());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(d[i], c.expected[i]) << i;
        if (!c.expected.empty()) {
            EXPECT_EQ(d.front(), c.expected.front());
            EXPECT_EQ(d.back(), c.expected.back());
        }
    }
}

TEST(FixedDeque, PopsFromBothEndsAcrossTheWrap)
{
    TFixedDeque<int, 3> d;
    d.push_back(1);
    d.push_back(2);
    d.pop_front();
    d.push_back(3);
    d.push_back(4); // wraps round the array's end
    EXPECT_TRUE(d.full());
    EXPECT_EQ(d.front(), 2);
    EXPECT_EQ(d.back(), 4);
    d.pop_back();
    d.push_front(9);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], 9);
    EXPECT_EQ(d[1], 2);
    EXPECT_EQ(d[2], 3);
    d.clear();
    EXPECT_TRUE(d.empty());
    d.push_front(5);
    EXPECT_EQ(d.front(), 5);
    EXPECT_EQ(d.back(), 5);
}

namespace {
struct TRecyclerTestUse;
struct TOtherRecyclerTestUse;
} // namespace

TEST(VectorRecycler, HandsAGivenBufferOnWithItsCapacityAndKeepsUsesApart)
{
    using TRecycler = TVectorRecycler<int, TRecyclerTestUse, 2>;
    std::vector<int> departing(100, 7);
    const int* storage = departing.data();
    const size_t capacity = departing.capacity();
    TRecycler::Give(departing);
    EXPECT_EQ(departing.capacity(), 0u) << "the buffer went with the give";

    // Another use never sees it.
    std::vector<int> other;
    TVectorRecycler<int, TOtherRecyclerTestUse, 2>::Take(other);
    EXPECT_EQ(other.capacity(), 0u);

    // An owner that already has a buffer keeps its own.
    std::vector<int> owned;
    owned.reserve(4);
    const int* ownedStorage = owned.data();
    TRecycler::Take(owned);
    EXPECT_EQ(owned.data(), ownedStorage);

    std::vector<int> arriving;
    TRecycler::Take(arriving);
    EXPECT_TRUE(arriving.empty());
    EXPECT_EQ(arriving.data(), storage);
    EXPECT_EQ(arriving.capacity(), capacity);

    // Nothing is left to hand on, and buffers without storage are not kept.
    std::vector<int> none;
    TRecycler::Give(none);
    std::vector<int> late;
    TRecycler::Take(late);
    EXPECT_EQ(late.capacity(), 0u);

    // Past the cap a buffer is freed with its owner rather than kept.
    std::vector<int> a(1), b(1), c(1);
    const int* first = a.data();
    const int* second = b.data();
    TRecycler::Give(a);
    TRecycler::Give(b);
    TRecycler::Give(c);
    EXPECT_EQ(c.size(), 1u) << "a third buffer stays with its owner";
    std::vector<int> x, y, z;
    TRecycler::Take(x);
    TRecycler::Take(y);
    TRecycler::Take(z);
    EXPECT_EQ(x.data(), second);
    EXPECT_EQ(y.data(), first);
    EXPECT_EQ(z.capacity(), 0u);
}

namespace {
struct TRoomTestUse;
struct TRoomCapTestUse;
struct TRoomLongTestUse;

std::vector<int> Counting(size_t n)
{
    std::vector<int> values(n);
    std::iota(values.begin(), values.end(), 0);
    return values;
}
} // namespace

// A crowd that forms somewhere new takes the room an earlier one left, and a list that thins out hands its large
// buffer on; every trade keeps the list's values.
TEST(RoomPool, ListsTradeBuffersAsTheyGrowAndThinOut)
{
    using TPool = TRoomPool<int, TRoomTestUse, 4, 3, 4>;
    std::vector<int> a, b;
    a.reserve(4);
    b.reserve(4);
    const int* aSmall = a.data();
    for (int i = 0; i < 5; ++i) {
        TPool::Reserve(a, a.size() + 1);
        a.push_back(i);
    }
    EXPECT_EQ(a, Counting(5));
    EXPECT_EQ(a.capacity(), 8u) << "the smallest room that fits";
    EXPECT_EQ(TPool::KeptCount(0), 1u) << "the old buffer is kept for the next list";
    const int* aLarge = a.data();

    // Reserving within the room changes nothing.
    TPool::Reserve(a, 8);
    EXPECT_EQ(a.data(), aLarge);

    // Still past half the usual room: no trade.
    a.resize(3);
    TPool::Settle(a);
    EXPECT_EQ(a.data(), aLarge);
    // Thinned out: the list takes the kept small buffer and leaves its large one.
    a.resize(2);
    TPool::Settle(a);
    EXPECT_EQ(a, Counting(2));
    EXPECT_EQ(a.data(), aSmall);
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(TPool::KeptCount(0), 0u);
    EXPECT_EQ(TPool::KeptCount(1), 1u);

    // A list that needs more than twice its room goes straight to the room that fits; its old buffer is kept.
    b.assign({7, 8, 9});
    TPool::Reserve(b, 12);
    EXPECT_EQ(b.capacity(), 16u);
    EXPECT_EQ(b, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(TPool::KeptCount(0), 1u);
    EXPECT_EQ(TPool::KeptCount(1), 1u) << "the large buffer waits for a list that needs its room";
    std::vector<int> c = {1, 2, 3, 4, 5};
    TPool::Reserve(c, 8);
    EXPECT_EQ(c.data(), aLarge) << "the buffer the thinned list left";
    EXPECT_EQ(c, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(RoomPool, KeepsOnlyItsRoomsAndAtMostItsCap)
{
    using TPool = TRoomPool<int, TRoomCapTestUse, 4, 2, 2>;
    // Buffers of other sizes are not kept when traded away.
    std::vector<int> odd = {1, 2, 3};
    odd.shrink_to_fit();
    ASSERT_EQ(odd.capacity(), 3u);
    TPool::Reserve(odd, 4);
    EXPECT_EQ(odd.capacity(), 4u);
    EXPECT_EQ(TPool::KeptCount(0), 0u);
    // At most two of each room; a third is freed.
    std::vector<std::vector<int>> lists(3, std::vector<int>(4, 5));
    for (auto& list : lists) {
        ASSERT_EQ(list.capacity(), 4u);
        TPool::Reserve(list, 5);
        EXPECT_EQ(list.capacity(), 8u);
        EXPECT_EQ(list, (std::vector<int>{5, 5, 5, 5}));
    }
    EXPECT_EQ(TPool::KeptCount(0), 2u);
    // Past the largest room a list grows as a vector does and its buffer is not kept.
    std::vector<int> crowd = Counting(8);
    crowd.shrink_to_fit();
    TPool::Reserve(crowd, 9);
    EXPECT_EQ(crowd.capacity(), 16u);
    EXPECT_EQ(crowd, Counting(8));
    EXPECT_EQ(TPool::KeptCount(1), 0u);
    EXPECT_EQ(TPool::KeptCount(2), 0u) << "no such room";
}

TEST(RoomPool, AListThatSettlesWithoutAKeptBufferKeepsItsOwn)
{
    using TPool = TRoomPool<int, TRoomLongTestUse, 4, 3, 4>;
    std::vector<int> list = Counting(9);
    list.shrink_to_fit();
    TPool::Reserve(list, 10);
    ASSERT_EQ(list.capacity(), 16u);
    list.clear();
    TPool::Settle(list);
    EXPECT_EQ(list.capacity(), 16u);
    EXPECT_TRUE(list.empty());
}

// The ring against std::deque, operation by operation, from a small room so the ring wraps and grows often.
TEST(RingDeque, BehavesAsADequeThroughWrapsAndGrowth)
{
    GameSeedRand(4242);
    TRingDeque<int> ring(5);
    std::deque<int> model;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        const int op = GameRand() % 100;
        std::string what;
        if (op < 30) {
            what = "push_back";
            ring.push_back(next);
            model.push_back(next++);
        } else if (op < 60) {
            what = "push_front";
            ring.push_front(next);
            model.push_front(next++);
        } else if (op < 75) {
            what = "pop_front";
            if (!model.empty()) {
                ring.pop_front();
                model.pop_front();
            }
        } else if (op < 90) {
            what = "pop_back";
            if (!model.empty()) {
                ring.pop_back();
                model.pop_back();
            }
        } else if (op < 94) {
            what = "resize";
            const size_t n = static_cast<size_t>(GameRand() % 12);
            ring.resize(n);
            model.resize(n);
        } else if (op < 97) {
            what = "erase odd";
            const size_t erased = ring.EraseIf([](int v) { return v % 2 != 0; });
            EXPECT_EQ(erased, static_cast<size_t>(std::erase_if(model, [](int v) { return v % 2 != 0; })));
        } else if (op < 99) {
            what = "assign";
            const size_t n = static_cast<size_t>(GameRand() % 9);
            ring.assign(n, next);
            model.assign(n, next++);
        } else {
            what = "clear";
            ring.clear();
            model.clear();
        }
        ASSERT_EQ(ring, model) << "step " << step << " after " << what;
        ASSERT_EQ(ring.empty(), model.empty());
        if (!model.empty()) {
            ASSERT_EQ(ring.front(), model.front());
            ASSERT_EQ(ring.back(), model.back());
        }
        ASSERT_TRUE(std::equal(ring.rbegin(), ring.rend(), model.rbegin(), model.rend())) << "step " << step;
        ASSERT_GE(ring.capacity(), ring.size());
    }
}

// Kept at its usual length a ring never changes its storage; past it, it grows and loses nothing.
TEST(RingDeque, StaysInItsRoomWhileKeptUnderIt)
{
    TRingDeque<std::array<float, 3>> history(6);
    for (int day = 0; day < 100; ++day) {
        while (history.size() >= 6)
            history.pop_front();
        history.push_back({static_cast<float>(day), 0.0f, 0.0f});
        ASSERT_EQ(history.capacity(), 6u) << day;
    }
    EXPECT_EQ(history.front()[0], 94.0f);
    EXPECT_EQ(history.back()[0], 99.0f);

    TRingDeque<int> news(3);
    for (int i = 0; i < 3; ++i)
        news.push_front(i);
    news.push_front(3);
    EXPECT_GE(news.capacity(), 4u);
    EXPECT_EQ(news, (std::vector<int>{3, 2, 1, 0}));
}

TEST(RingDeque, CopiesKeepTheirRoomAndMovesLeaveAnEmptyRing)
{
    TRingDeque<int> a(4);
    a = {1, 2, 3};
    a.pop_front();
    a.push_back(4);
    a.push_back(5); // wraps round the slots' end
    const TRingDeque<int> copy = a;
    EXPECT_EQ(copy, (std::deque<int>{2, 3, 4, 5}));
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(copy, a);
    TRingDeque<int> moved = std::move(a);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): a moved-from ring is empty and usable
    a.push_front(9);
    EXPECT_EQ(a, (std::vector<int>{9}));
    EXPECT_FALSE(moved == a);
    // Written through iterators as a container's are.
    for (int& v : moved)
        v *= 10;
    EXPECT_EQ(moved, (std::vector<int>{20, 30, 40, 50}));
    EXPECT_EQ(moved.end() - moved.begin(), 4);
    EXPECT_EQ(*(moved.begin() + 2), 40);
}
