// A node of the guests' searches (the terrain grid's path finder and the route through the facilities): the search
// bookkeeping and the order of the search's priority queue.
#pragma once

#include "core/QueueableObject.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>

class CSearchNode : public CQueueableObject
{
public:
    // True when this node's total cost is strictly below the other's (nodes are only queued with nodes).
    bool Compare(const CQueueableObject* other) const override
    {
        const CSearchNode* node = AsSearchNode(other);
        return node && m_TotalCost < node->m_TotalCost;
    }
    float GetTotalCost() const { return m_TotalCost; }
    void SetTotalCost(float cost) { m_TotalCost = cost; }

    float m_CostSoFar = 0.0f;
    float m_Estimate = 0.0f;
    // Cost so far + estimate: the queue's priority.
    float m_TotalCost = 0.0f;
    // The search that last closed this node; a node is closed by writing the stamp, never by clearing a pass.
    int32_t m_SearchStamp = 0;
    // The grid search's parent: the pool index of the node it was reached from, -1 for the start.
    int32_t m_Parent = 0;
    // The route search's parent: the element it was reached from (null for the start). A separate field because
    // the grid search keeps indices and a pointer does not fit its 32-bit field.
    CSearchNode* m_ParentNode = nullptr;

private:
    // The other object as a node, null when it is none. A search compares its nodes many times, and the nodes are
    // of a few classes: each class the full cast finds to be a node is remembered (the cast of one of its objects
    // then needs no search of the class tree), and any other object still goes through the full cast.
    static const CSearchNode* AsSearchNode(const CQueueableObject* other)
    {
        if (!other)
            return nullptr;
        static std::atomic<const std::type_info*> known[KNOWN_NODE_CLASSES] = {};
        const std::type_info* type = &typeid(*other);
        for (auto& k : known) {
            const std::type_info* seen = k.load(std::memory_order_relaxed);
            if (seen == type)
                return static_cast<const CSearchNode*>(other);
            if (!seen)
                break;
        }
        const auto* node = dynamic_cast<const CSearchNode*>(other);
        // Remembered only where the plain cast gives the same node.
        if (node && node == static_cast<const CSearchNode*>(other))
            for (auto& k : known) {
                const std::type_info* expected = nullptr;
                if (k.compare_exchange_strong(expected, type, std::memory_order_relaxed) || expected == type)
                    break;
            }
        return node;
    }
    static constexpr int32_t KNOWN_NODE_CLASSES = 16;
};
