// The containers the simulation tick uses instead of allocating: borrowed scratch vectors and the fixed deque.
#include "core/FixedDeque.h"
#include "core/ScratchVector.h"

#include <gtest/gtest.h>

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
