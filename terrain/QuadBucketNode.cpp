// The terrain quad tree: building, box propagation and leaf collection.
#include "terrain/QuadBucketNode.h"

#include "core/DebugPrintf.h"
#include "core/Float4.h"
#include "core/GenericIntersection.h"
#include "core/ViewVolume.h"
#include "terrain/QuadBucket.h"

#include <algorithm>
#include <utility>

namespace {
int32_t g_BoxGeneration = 0;
uint64_t g_BoxMerges = 0;
} // namespace

int32_t GetBoxGeneration() { return g_BoxGeneration; }
int32_t AdvanceBoxGeneration() { return ++g_BoxGeneration; }
uint64_t GetBoxMergeCount() { return g_BoxMerges; }

CQuadBucketNode::~CQuadBucketNode()
{
    for (CQuadBucketNode* child : m_Children)
        if (!child->m_Children.empty())
            delete child;
}

void CQuadBucketNode::MergeChildBoxes()
{
    if (m_Children.empty())
        return;
    // Four lanes at a time: the minimum corner and, from the box's third float on, the maximum one (lanes 1 to 3).
    // std::min(box, b) is Min(b, box) and std::max(box, b) is Max(b, box), lane for lane, unordered values too.
    static_assert(sizeof(TBox) == 6 * sizeof(float));
    CQuadBucketNode* const* children = m_Children.data();
    const size_t count = m_Children.size();
    const TBox& first = children[0]->m_Box;
    TFloat4 low = TFloat4::Load(&first.min.x);
    TFloat4 high = TFloat4::Load(&first.min.z);
    auto merge = [&](size_t i) {
        const TBox& b = children[i]->m_Box;
        low = Min(TFloat4::Load(&b.min.x), low);
        high = Max(TFloat4::Load(&b.min.z), high);
    };
    // Most nodes have four children: those straight through, in the same order as the loop.
    if (count == 4) {
        merge(1);
        merge(2);
        merge(3);
    } else {
        for (size_t i = 1; i < count; ++i)
            merge(i);
    }
    // The maximum first: its lane 0 lands on min.z, which the minimum then overwrites.
    high.Store(&m_Box.min.z);
    low.Store3(&m_Box.min.x);
    ++g_BoxMerges;
}

void CQuadBucketNode::RecomputeSubtreeBoxes(int32_t generation)
{
    m_BoxGeneration = generation;
    if (m_Children.empty())
        return;
    // Leaves keep their stamps: every later change advances the generation before it climbs from a leaf.
    for (CQuadBucketNode* child : m_Children)
        if (!child->m_Children.empty())
            child->RecomputeSubtreeBoxes(generation);
    MergeChildBoxes();
}

void CQuadBucketNode::RecomputeStaleSubtreeBoxes(int32_t generation)
{
    if (m_BoxGeneration == generation)
        return;
    m_BoxGeneration = generation;
    if (m_Children.empty())
        return;
    for (CQuadBucketNode* child : m_Children)
        if (!child->m_Children.empty())
            child->RecomputeStaleSubtreeBoxes(generation);
    MergeChildBoxes();
}

void CQuadBucketNode::PropagateBox(int32_t generation)
{
    for (CQuadBucketNode* node = this; node && node->m_BoxGeneration != generation; node = node->m_Parent) {
        node->m_BoxGeneration = generation;
        node->MergeChildBoxes();
    }
}

void CQuadBucketNode::CollectLeaves(std::vector<CQuadBucket*>& out)
{
    if (m_Children.empty()) {
        out.push_back(static_cast<CQuadBucket*>(this));
        return;
    }
    for (CQuadBucketNode* child : m_Children)
        child->CollectLeaves(out);
}

void RecomputeAncestorBoxes(CQuadBucketNode* const* leaves, size_t count)
{
    const int32_t generation = AdvanceBoxGeneration();
    std::vector<std::pair<int32_t, CQuadBucketNode*>> ancestors;
    for (size_t i = 0; i < count; ++i) {
        CQuadBucketNode* leaf = leaves[i];
        leaf->m_BoxGeneration = generation;
        // Every leaf is on level 0, so the climb's length is the node's level.
        int32_t level = 1;
        for (CQuadBucketNode* node = leaf->m_Parent; node && node->m_BoxGeneration != generation;
             node = node->m_Parent, ++level) {
            node->m_BoxGeneration = generation;
            ancestors.emplace_back(level, node);
        }
    }
    std::stable_sort(ancestors.begin(), ancestors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [level, node] : ancestors)
        node->MergeChildBoxes();
}

bool CQuadBucketNode::IntersectRay(GenericIntersection& query)
{
    // The box test only prunes: its entry point must not stand in the record as a hit.
    const IntersectionHit kept = query.m_Hit;
    const bool inBox = query.TestBox(m_Box);
    query.m_Hit = kept;
    if (!inBox)
        return false;
    bool found = false;
    for (CQuadBucketNode* child : m_Children)
        found |= child->IntersectRay(query);
    return found;
}

void CQuadBucketNode::CollectVisible(const CViewVolume& volume, std::vector<CQuadBucket*>& out)
{
    const int side = volume.TestBox(m_Box);
    if (side < 0)
        return;
    if (m_Children.empty()) {
        out.push_back(static_cast<CQuadBucket*>(this));
        return;
    }
    if (side > 0) {
        CollectLeaves(out);
        return;
    }
    for (CQuadBucketNode* child : m_Children)
        child->CollectVisible(volume, out);
}

CQuadBucketNode* BuildQuadHierarchy(CQuadBucket* cells, int32_t width, int32_t height)
{
    if (!cells || width <= 0 || height <= 0)
        return nullptr;
    std::vector<CQuadBucketNode*> level;
    level.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t i = 0; i < width * height; ++i)
        level.push_back(&cells[i]);
    const int32_t leaves = width * height;
    int32_t created = 0;
    while (width > 1 || height > 1) {
        const int32_t newWidth = (width + 1) / 2;
        const int32_t newHeight = (height + 1) / 2;
        std::vector<CQuadBucketNode*> next;
        next.reserve(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight));
        for (int32_t i = 0; i < newHeight; ++i) {
            for (int32_t j = 0; j < newWidth; ++j) {
                auto* node = new CQuadBucketNode();
                ++created;
                const int32_t rows[4] = {2 * i, 2 * i, 2 * i + 1, 2 * i + 1};
                const int32_t cols[4] = {2 * j, 2 * j + 1, 2 * j, 2 * j + 1};
                for (int k = 0; k < 4; ++k) {
                    if (cols[k] >= width || rows[k] >= height)
                        continue;
                    CQuadBucketNode* child = level[static_cast<size_t>(rows[k] * width + cols[k])];
                    child->m_Parent = node;
                    node->m_Children.push_back(child);
                }
                node->MergeChildBoxes();
                next.push_back(node);
            }
        }
        level.swap(next);
        width = newWidth;
        height = newHeight;
    }
    DebugPrintf("Quad Heirarchy Built! %d starting leaf nodes, %d new internal nodes\n", leaves, created);
    return level[0];
}
