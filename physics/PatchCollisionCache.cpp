/*
 * Answers intersection queries against curved patches by turning each patch into world-space
 * triangles under a tree of boxes. Lookup returns a patch's entry, calling Build on a miss, and
 * Query then walks that entry's tree. Instances remember slot numbers, but the entry's owner and
 * patch index decide whether a slot still belongs to them. Positions are fixed when an entry is
 * built and Lookup does not compare transforms, so a moved instance needs Forget before its next
 * Lookup.
 */
#include "physics/PatchCollisionCache.h"

#include "core/GenericIntersection.h"
#include "scene/MeshInstance.h"
#include "scene/PatchInstance.h"
#include "scene/PatchMesh.h"

namespace {

// Reused by every build and query (one thread).
std::vector<uint16_t>& NodeStack()
{
    // Build and Query each reset this stack before walking, so neither may start while another
    // walk is still in progress.
    static std::vector<uint16_t> stack;
    return stack;
}

} // namespace

PatchCollisionCache& PatchCollisionCache::Get()
{
    // Never deleted, so the cache stays usable while other static objects are destroyed at exit.
    static PatchCollisionCache* cache = new PatchCollisionCache();
    return *cache;
}

void PatchCollisionCache::Create()
{
    m_Created = true;
    m_Recency.clear();
    for (PatchCollisionEntry& entry : m_Entries) {
        entry.m_Owner = nullptr;
        entry.m_PatchIndex = -1;
        // Each entry keeps its own place in the list, which lets Lookup move it without a search.
        entry.m_LruPosition = m_Recency.insert(m_Recency.end(), &entry);
    }
}

PatchCollisionEntry& PatchCollisionCache::Lookup(CPatchInstance* instance, uint32_t patch)
{
    if (!m_Created)
        Create();
    const size_t patches = instance->m_Mesh ? instance->m_Mesh->GetPatchCount() : 0;
    if (instance->m_CacheSlots.size() < patches)
        instance->m_CacheSlots.resize(patches, PATCH_CACHE_NO_SLOT);
    uint16_t& slot = instance->m_CacheSlots[patch];
    PatchCollisionEntry* entry = nullptr;
    // The slot number is only a hint. If patch 3 was built in slot 5 and patch 9 later took that
    // entry, patch 3 still remembers 5, but the entry's patch index is 9, so this is a miss.
    if (slot != PATCH_CACHE_NO_SLOT && slot < PATCH_CACHE_ENTRIES && m_Entries[slot].m_Owner == instance &&
        m_Entries[slot].m_PatchIndex == int32_t(patch))
        entry = &m_Entries[slot];
    if (entry == nullptr) {
        entry = m_Recency.front();
        entry->Build(instance, patch);
        ++m_Builds;
        slot = uint16_t(entry - m_Entries.data());
    }
    // Hits and misses both end here as most recently used. Splicing relinks the list node without
    // invalidating the stored iterator. A later miss may rebuild the returned entry, so callers
    // should not hold on to it.
    m_Recency.splice(m_Recency.end(), m_Recency, entry->m_LruPosition);
    return *entry;
}

// Slot numbers inside the instance stay as they are; with the owner cleared they no longer match,
// so the next Lookup rebuilds.
void PatchCollisionCache::Forget(const CPatchInstance* instance)
{
    for (PatchCollisionEntry& entry : m_Entries) {
        if (entry.m_Owner == instance) {
            entry.m_Owner = nullptr;
            entry.m_PatchIndex = -1;
        }
    }
}

void PatchCollisionEntry::Build(CPatchInstance* instance, uint32_t patch)
{
    m_Owner = instance;
    m_PatchIndex = int32_t(patch);
    m_Vertices.clear();
    m_Triangles.clear();
    m_Nodes.clear();
    // The entry keeps its owner and patch with no nodes, so Query reports no hit.
    if (instance->m_Mesh == nullptr || patch >= instance->m_Records.size())
        return;
    TPatchRecord record = instance->m_Records[patch];
    // This call has no output buffers; the counts read from the record afterwards size the arrays
    // for the second call.
    instance->Tessellate(record, nullptr, 0, nullptr, 0);
    m_Vertices.resize(record.m_VertexCount);
    m_Triangles.resize(record.m_TriangleCount);
    if (m_Triangles.empty() || m_Vertices.empty())
        return;
    // The strides let indices and parameters land directly inside the structs, so a, b, c and u, v
    // must stay adjacent and in order.
    instance->Tessellate(record, &m_Triangles[0].a, sizeof(TPatchCollisionTriangle), &m_Vertices[0].u,
                         sizeof(TPatchCollisionVertex));
    COrientation world;
    if (instance->m_Instance != nullptr)
        world = instance->m_Instance->GetWorldTransform();
    for (TPatchCollisionVertex& v : m_Vertices)
        v.position = world.LocalToWorld(instance->m_Mesh->Evaluate(patch, v.u, v.v));
    const uint16_t vertexCount = uint16_t(m_Vertices.size());
    for (TPatchCollisionTriangle& t : m_Triangles) {
        // A bad index collapses the triangle onto vertex 0, keeping later vertex reads in range
        // and triangle numbering unchanged.
        if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount)
            t.a = t.b = t.c = 0;
        const TVector3& pa = m_Vertices[t.a].position;
        const TVector3& pb = m_Vertices[t.b].position;
        const TVector3& pc = m_Vertices[t.c].position;
        // The operand order sets the facing: a (0,0,0), b (1,0,0), c (0,1,0) gives (0,0,-1).
        t.normal = Cross(pc - pa, pb - pa);
        t.normal.Normalize();
        t.box.FromTriangle(pa, pb, pc);
    }
    TPatchCollisionNode root;
    root.box = m_Triangles[0].box;
    for (size_t i = 0; i < m_Triangles.size(); ++i) {
        root.box.Merge(m_Triangles[i].box);
        root.items.push_back({uint16_t(i), 1});
    }
    m_Nodes.push_back(std::move(root));
    std::vector<uint16_t>& stack = NodeStack();
    stack.assign(1, 0);
    while (!stack.empty()) {
        const uint16_t index = stack.back();
        stack.pop_back();
        const TBox box = m_Nodes[index].box;
        const TVector3 extent = box.max - box.min;
        const TVector3 centre = box.min + extent * 0.5f;
        TVector3 axis(0, 1, 0);
        // Picks the longest side, with x winning ties and y winning over z: extents (2,5,3) and
        // (1,3,3) both split along y.
        if (extent.y <= extent.x && extent.z <= extent.x)
            axis = {1, 0, 0};
        else if (extent.y < extent.x || extent.y < extent.z)
            axis = {0, 0, 1};
        TPatchCollisionNode children[2];
        size_t counts[2] = {0, 0};
        for (const TPatchCollisionItem& item : m_Nodes[index].items) {
            const TBox& tb = m_Triangles[item.index].box;
            // Each triangle goes to one side by its box centre, so sibling boxes may overlap; a
            // centre exactly in the middle goes to side 1.
            const int side = (tb.Center() - centre).Dot(axis) > 0.0f ? 0 : 1;
            if (counts[side]++ == 0)
                children[side].box = tb;
            else
                children[side].box.Merge(tb);
            children[side].items.push_back(item);
        }
        // A split needs two triangles on both sides, so five divided 4 and 1 stay a leaf. Children
        // are therefore smaller than their parent and the loop ends. The size limit keeps node
        // numbers within 16 bits.
        if (counts[0] >= 2 && counts[1] >= 2 && m_Nodes.size() + 2 < PATCH_CACHE_NO_SLOT) {
            const uint16_t first = uint16_t(m_Nodes.size());
            m_Nodes[index].items = {{first, 0}, {uint16_t(first + 1), 0}};
            m_Nodes.push_back(std::move(children[0]));
            m_Nodes.push_back(std::move(children[1]));
            stack.push_back(first);
            stack.push_back(uint16_t(first + 1));
        }
    }
}

bool PatchCollisionEntry::Query(GenericIntersection& query) const
{
    IntersectionHit best = query.m_Hit;
    // The distance already in the query is discarded, so the result is the nearest hit in this
    // patch alone; comparing it with earlier hits is left to the caller.
    best.t = INTERSECTION_NO_HIT;
    if (m_Nodes.empty()) {
        query.m_Hit = best;
        return false;
    }
    TBox bounds;
    query.GetBounds(bounds);
    std::vector<uint16_t>& stack = NodeStack();
    stack.assign(1, 0);
    while (!stack.empty()) {
        const TPatchCollisionNode& node = m_Nodes[stack.back()];
        stack.pop_back();
        if (!node.box.OverlapsInclusive(bounds))
            continue;
        for (const TPatchCollisionItem& item : node.items) {
            if (item.isTriangle == 0) {
                stack.push_back(item.index);
                continue;
            }
            const TPatchCollisionTriangle& t = m_Triangles[item.index];
            if (!t.box.OverlapsInclusive(bounds))
                continue;
            const TPatchCollisionVertex &a = m_Vertices[t.a], &b = m_Vertices[t.b], &c = m_Vertices[t.c];
            // Puts the nearest distance back before each test, whatever the previous test left in
            // the record.
            query.m_Hit.t = best.t;
            if (query.TestTriangle(a.position, b.position, c.position, t.normal, false) && query.m_Hit.t < best.t) {
                best = query.m_Hit;
                // Both weights are copied first because best.u is overwritten before best.v is
                // computed. With u of 0.25, 0.5 and 0.25 at the corners and b1 0.4, the hit's u is
                // 0.35.
                const float b1 = best.u, b2 = best.v;
                best.u = a.u + b1 * (b.u - a.u) + b2 * (c.u - a.u);
                best.v = a.v + b1 * (b.v - a.v) + b2 * (c.v - a.v);
            }
        }
    }
    query.m_Hit = best;
    return best.t < INTERSECTION_NO_HIT;
}
