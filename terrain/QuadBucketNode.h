// A node of the terrain quad tree: internal nodes merge the boxes of up to four children; the leaves are the cells.
#pragma once

#include "core/Box.h"

#include <cstdint>
#include <vector>

class CQuadBucket;
class CViewVolume;
class GenericIntersection;

// The box generation: advanced before every independent change of cell boxes, so that a batch of changes
// recomputes each ancestor once.
int32_t GetBoxGeneration();
int32_t AdvanceBoxGeneration();
// How many internal-node boxes have been merged since program start (the cost that the generation saves).
uint64_t GetBoxMergeCount();

class CQuadBucketNode
{
public:
    CQuadBucketNode() = default;
    CQuadBucketNode(const CQuadBucketNode&) = delete;
    CQuadBucketNode& operator=(const CQuadBucketNode&) = delete;
    // Deletes the children that have children of their own (the leaves belong to the cell array).
    virtual ~CQuadBucketNode();
    // Nearest hit of the query in this subtree, written into the query's hit record (which keeps only nearer
    // hits). True when this subtree gave a hit nearer than the record held.
    virtual bool IntersectRay(GenericIntersection& query);

    // Climbs while the node's generation differs from generation, recomputing internal boxes.
    void PropagateBox(int32_t generation);
    void CollectLeaves(std::vector<CQuadBucket*>& out);
    // Every leaf whose box is not outside the volume; wholly inside subtrees are collected without further tests.
    void CollectVisible(const CViewVolume& volume, std::vector<CQuadBucket*>& out);
    bool IsLeaf() const { return m_Children.empty(); }
    // Merges the children's boxes into this node's box.
    void MergeChildBoxes();
    // Every internal box of the subtree from its children, bottom up (after every leaf box changed).
    void RecomputeSubtreeBoxes(int32_t generation);
    // The same, except that a node already stamped with generation is taken as done with its subtree (a caller
    // that merged the lowest internal nodes while their cells were in cache finishes the tree here).
    void RecomputeStaleSubtreeBoxes(int32_t generation);

    CQuadBucketNode* m_Parent = nullptr;
    std::vector<CQuadBucketNode*> m_Children;
    TBox m_Box;
    int32_t m_BoxGeneration = 0;
};

// After a batch of leaf boxes changed: recomputes every ancestor of them once, lower levels first, under a new
// generation (a climb per leaf would merge an ancestor before all of its children are final).
void RecomputeAncestorBoxes(CQuadBucketNode* const* leaves, size_t count);

// Builds the tree over width x height cells stored row by row and returns the root (the cell itself for 1 x 1;
// null for an empty grid).
CQuadBucketNode* BuildQuadHierarchy(CQuadBucket* cells, int32_t width, int32_t height);
