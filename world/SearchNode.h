// A node of the guests' searches (the terrain grid's path finder and the route through the facilities): the search
// bookkeeping and the order of the search's priority queue.
#pragma once

#include "core/QueueableObject.h"

#include <cstdint>

class CSearchNode : public CQueueableObject
{
public:
    // True when this node's total cost is strictly below the other's (nodes are only queued with nodes).
    bool Compare(const CQueueableObject* other) const override
    {
        const auto* node = dynamic_cast<const CSearchNode*>(other);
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
};
