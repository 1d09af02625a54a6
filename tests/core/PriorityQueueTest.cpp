// The priority queue: order, heap indices, updates in both directions.
#include "core/PriorityQueue.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Lower cost first, as the route searches order their nodes.
class CCostNode : public CQueueableObject
{
public:
    // The default cost lets a vector create many nodes at once, which get their costs later.
    explicit CCostNode(float cost = 0.0f) : m_Cost(cost) {}
    // True means that this node leaves the queue before the other. Equal costs give false both
    // ways, so their order is open. The cast is unchecked: every object in the queue must be a
    // CCostNode.
    bool Compare(const CQueueableObject* other) const override
    {
        return m_Cost < static_cast<const CCostNode*>(other)->m_Cost;
    }
    // Changing the cost of a queued node does not move it; Update must follow before the queue is
    // used again.
    float m_Cost;
};

// Counts the nodes whose index is not negative; -1 marks a node outside the queue. The order
// itself is proved by the pops.
void ExpectHeapValid(const std::vector<CCostNode>& nodes, int size)
{
    int inQueue = 0;
    for (const CCostNode& n : nodes)
        if (n.m_HeapIndex >= 0)
            ++inQueue;
    EXPECT_EQ(inQueue, size);
}

} // namespace

TEST(PriorityQueue, PopsInCostOrderAndClearsIndices)
{
    std::vector<CCostNode> nodes = {CCostNode(5), CCostNode(3), CCostNode(8), CCostNode(1)};
    CPriorityQueue q;
    EXPECT_EQ(q.Pop(), nullptr);
    for (CCostNode& n : nodes)
        q.Push(&n);
    ExpectHeapValid(nodes, 4);
    const float expected[] = {1, 3, 5, 8};
    for (float cost : expected) {
        CQueueableObject* o = q.Pop();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(static_cast<CCostNode*>(o)->m_Cost, cost);
        EXPECT_EQ(o->m_HeapIndex, -1);
    }
    EXPECT_EQ(q.Pop(), nullptr);
}

TEST(PriorityQueue, UpdateMovesUpAndDown)
{
    // The queue holds pointers into this vector, so all nodes are added before the first Push;
    // later growth could move them.
    std::vector<CCostNode> nodes;
    for (int i = 0; i < 15; ++i)
        nodes.emplace_back(static_cast<float>(10 + i));
    CPriorityQueue q;
    for (CCostNode& n : nodes)
        q.Push(&n);
    // The last pushed sits at a leaf; lowering it below the root brings it to the root.
    CCostNode& deep = nodes[14];
    // With 15 entries the heap has four full levels: 0, 1 to 2, 3 to 6, and the leaves 7 to 14.
    ASSERT_GE(deep.m_HeapIndex, 7);
    deep.m_Cost = 1;
    q.Update(&deep);
    EXPECT_EQ(deep.m_HeapIndex, 0);
    EXPECT_EQ(q.Top(), &deep);
    // Raising the root above all others sinks it to a leaf.
    deep.m_Cost = 100;
    q.Update(&deep);
    EXPECT_GE(deep.m_HeapIndex, 7);
    EXPECT_EQ(static_cast<CCostNode*>(q.Top())->m_Cost, 10);

    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
    for (const CCostNode& n : nodes)
        EXPECT_EQ(n.m_HeapIndex, -1);
}

TEST(PriorityQueue, RandomUpdatesKeepTheOrder)
{
    GameSeedRand(99);
    std::vector<CCostNode> nodes(200);
    CPriorityQueue q;
    for (CCostNode& n : nodes) {
        n.m_Cost = static_cast<float>(GameRand() % 1000);
        q.Push(&n);
    }
    for (int round = 0; round < 500; ++round) {
        CCostNode& n = nodes[GameRand() % nodes.size()];
        n.m_Cost = static_cast<float>(GameRand() % 1000);
        q.Update(&n);
    }
    std::vector<float> popped;
    while (CQueueableObject* o = q.Pop())
        popped.push_back(static_cast<CCostNode*>(o)->m_Cost);
    // Comparing the sizes first catches a lost node, which a sorted result alone would not show.
    ASSERT_EQ(popped.size(), nodes.size());
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    for (const CCostNode& n : nodes)
        EXPECT_EQ(n.m_HeapIndex, -1);
}
