// Octree: filing objects by size, pruning, box and intersection queries, and the ray march through the cells.
#include "core/Octree.h"

#include "core/BoundedObject.h"
#include "core/DebugPrintf.h"
#include "core/GenericIntersection.h"
#include "core/RayInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Files bounded objects in a tree of cells, as deep as their size warrants, and answers box,
// intersection and ray queries over it. An object that spans cells is entered in several nodes, so
// a query draws a new stamp and marks the objects it has examined, which keeps duplicates out.
// Query builds on QueryBox and the shared result list, while QueryRay walks the cells itself.
// Removal goes by an object's back-references, or by a search around its box when it keeps none. A
// root must exist, through Init or Rebuild, before anything can be stored.
constexpr float REMOVE_SEARCH_MARGIN = 0.1f;
constexpr float RAY_MIN_STEP = 0.0005f;
constexpr float RAY_STEP_ZERO_LENGTH = 0.1f;
constexpr int DEPTH_ESTIMATE_CELL_LIMIT = 16;
constexpr int TO_DEPTH_MIN_DEPTH = 3; // InsertObjectToDepth files below this depth
constexpr int WORLD_INSERT_RESERVED = 7;
constexpr int WORLD_INSERT_CREATE_DEPTH = 3;

// Stamps are numbered across every octree of the program, so that an object or node keeps no stamp that a later
// query could take for its own: not after Init or Rebuild, nor after the object moved to another tree.
uint32_t s_LastQueryStamp = 0;

} // namespace

// Halves the cell size until the object could touch 16 or more cells. For a 10-unit cube in a
// 100-unit root, cells of 50, 25 and 12.5 give 2 per axis, 8 in all; cells of 6.25 give 3 per
// axis, 27 in all, so the result is 3.
int OctreeDepthEstimate(const TBox& objectBox, const TBox& rootBox, int levelLimit)
{
    const TVector3 s = objectBox.Size();
    TVector3 w = rootBox.Size() * 0.5f;
    int level = 0;
    while (level < levelLimit) {
        float cells = 1.0f;
        for (int a = 0; a < 3; ++a) {
            const float wa = w.GetComponent(a);
            // A flat root axis cannot be split further: count it as two cells, like a point.
            float n = wa > 0.0f ? std::ceil(s.GetComponent(a) / wa + 0.001f) + 1.0f : 2.0f;
            // Written as a negated comparison so that NaN is caught along with huge values; the
            // cap keeps the product of three axes finite.
            if (!(n < 1e6f))
                n = 1e6f;
            cells *= n;
        }
        if (cells >= DEPTH_ESTIMATE_CELL_LIMIT)
            break;
        ++level;
        w *= 0.5f;
    }
    return level;
}

COctree::COctree() = default;

COctree::~COctree() { RemoveAll(); }

// Increments before use, so the first stamp is 1 and a new node, whose stamp is 0, does not look
// visited.
void COctree::BeginQuery() { m_QueryStamp = static_cast<int32_t>(++s_LastQueryStamp); }

// Expects the old root to be gone: both callers run RemoveAll first, as the pointer is simply
// overwritten here.
void COctree::MakeRoot(const TBox& bounds)
{
    m_Root = new COctreeNode(bounds, nullptr);
    m_LevelLimit = OCTREE_DEFAULT_LEVEL_LIMIT;
    m_Results.reserve(OCTREE_RESULT_RESERVE);
}

void COctree::Init(const TBox& bounds)
{
    RemoveAll();
    MakeRoot(bounds);
}

// Must run before the object is stored, because Store records a back-reference only when the list
// exists. An existing list is kept with its entries.
void COctree::PrepareBackRefs(CBoundedObject* object)
{
    if (object->m_Flags & BOUNDED_NO_BACKREFS) {
        delete object->m_BackRefs;
        object->m_BackRefs = nullptr;
    } else if (object->m_BackRefs == nullptr) {
        object->m_BackRefs = new std::vector<TOctreeBackRef>();
    }
}

void COctree::InsertObject(CBoundedObject* object, int, int createDepth)
{
    if (object == nullptr)
        return;
    if (m_Root == nullptr) {
        DebugPrintf("COctree: no root - object not added\n");
        return;
    }
    object->m_Flags |= BOUNDED_IN_OCTREE;
    PrepareBackRefs(object);
    // One level deeper than the estimate: the 10-unit cube in a 100-unit root gets 3 + 1 = 4,
    // where cells are 6.25 wide. With the default limit of 5 the target is at most depth 6.
    const int depth = OctreeDepthEstimate(object->m_Box, m_Root->m_Box, m_LevelLimit) + 1;
    if (m_Root->m_Box.Contains(object->m_Box))
        NodeInsert(m_Root, object, depth, createDepth);
    else
        m_Root->Store(object);
}

// Descends into every child the box reaches, so one object can end up in several nodes. Above
// createDepth missing children are made; from there on only existing ones are used.
void COctree::NodeInsert(COctreeNode* node, CBoundedObject* object, int depth, int createDepth)
{
    if (node->GetDepth() >= depth) {
        node->Store(object);
        return;
    }
    const uint32_t m = node->ChildMask(object->m_Box);
    if (node->GetDepth() < createDepth) {
        for (int i = 0; i < 8; ++i)
            if (m & (1u << i))
                node->MakeChild(i);
    } else {
        bool missing = false;
        for (int i = 0; i < 8; ++i)
            if ((m & (1u << i)) && node->m_Children[i] == nullptr)
                missing = true;
        // A box reaches 1, 2, 4 or 8 children, so more than 4 means it straddles all three centre
        // planes and descending would only multiply entries. A missing child also stops the
        // descent, since filing in the remaining ones would leave part of the box uncovered.
        if (std::popcount(m) > 4 || node->IsLeaf() || missing) {
            node->Store(object);
            return;
        }
    }
    for (int i = 0; i < 8; ++i)
        if (m & (1u << i))
            NodeInsert(node->m_Children[i], object, depth, createDepth);
}

void COctree::InsertObjectToDepth(CBoundedObject* object, int levelLimit)
{
    if (object == nullptr)
        return;
    if (m_Root == nullptr) {
        DebugPrintf("COctree: no root - object not added\n");
        return;
    }
    object->m_Flags |= BOUNDED_IN_OCTREE;
    PrepareBackRefs(object);
    const int limit = std::clamp(levelLimit, 0, OCTREE_MAX_LEVELS);
    const int levels = OctreeDepthEstimate(object->m_Box, m_Root->m_Box, limit);
    if (m_Root->m_Box.Contains(object->m_Box))
        NodeInsertToDepth(m_Root, object, levels);
    else
        m_Root->Store(object);
}

// The level count falls by one per step and may go negative, because depth 4 is the minimum. With
// levels 2 it reaches 0 at depth 2, yet the object is stored at depth 4 with levels at -2.
// Children are made on demand all the way.
void COctree::NodeInsertToDepth(COctreeNode* node, CBoundedObject* object, int levels)
{
    const int depth = node->GetDepth();
    if (levels < 1 && depth > TO_DEPTH_MIN_DEPTH) {
        node->Store(object);
        return;
    }
    const uint32_t m = node->ChildMask(object->m_Box);
    if (depth > TO_DEPTH_MIN_DEPTH && std::popcount(m) > 4) {
        node->Store(object);
        return;
    }
    for (int i = 0; i < 8; ++i)
        if (m & (1u << i))
            NodeInsertToDepth(node->MakeChild(i), object, levels - 1);
}

// With back-references the box plays no part, so the object may have moved since it was filed.
// Without them the search follows the object's current box, grown a little to absorb rounding at
// cell borders, and emptied nodes stay in place.
void COctree::RemoveObject(CBoundedObject* object)
{
    if (object == nullptr)
        return;
    if (object->m_BackRefs != nullptr) {
        COctreeNode::RemoveByBackRefs(object);
        return;
    }
    object->m_Flags &= ~BOUNDED_IN_OCTREE;
    if (m_Root == nullptr)
        return;
    TBox grown = object->m_Box;
    grown.Grow(REMOVE_SEARCH_MARGIN);
    RemoveBySearch(m_Root, grown, object);
}

void COctree::RemoveBySearch(COctreeNode* node, const TBox& grown, CBoundedObject* object)
{
    // Runs backwards because RemoveEntryAt moves the last entry into the hole, and that entry has
    // then been checked already. The list is scanned before the box test so that the root also
    // gives up objects lying outside its box.
    for (int i = static_cast<int>(node->m_Objects.size()) - 1; i >= 0; --i)
        if (node->m_Objects[i] == object)
            node->RemoveEntryAt(i);
    if (!node->m_Box.OverlapsInclusive(grown))
        return;
    for (COctreeNode* child : node->m_Children)
        if (child != nullptr && child->m_Box.OverlapsInclusive(grown))
            RemoveBySearch(child, grown, object);
}

void COctree::UpdateObject(CBoundedObject* object, int reserved, int createDepth)
{
    RemoveObject(object);
    InsertObject(object, reserved, createDepth);
}

// A list passed in is appended to, not cleared. The octree's own list is overwritten by the next
// query without a list, by Query and by Rebuild, so a caller that keeps the result longer needs
// its own.
std::vector<CBoundedObject*>& COctree::QueryBox(const TBox& box, std::vector<CBoundedObject*>* list, uint32_t mask)
{
    if (list == nullptr) {
        m_Results.clear();
        list = &m_Results;
    }
    if (m_Root == nullptr)
        return *list;
    BeginQuery();
    QueryNode(m_Root, box, mask, *list);
    return *list;
}

void COctree::QueryNode(COctreeNode* node, const TBox& box, uint32_t mask, std::vector<CBoundedObject*>& out)
{
    node->m_QueryStamp = m_QueryStamp;
    for (CBoundedObject* object : node->m_Objects) {
        if ((object->m_Flags & mask) != mask || object->m_QueryStamp == m_QueryStamp)
            continue;
        // Stamped before the box test, so an object filed in several cells is tested once even
        // when it is rejected.
        object->m_QueryStamp = m_QueryStamp;
        if (object->m_Box.OverlapsInclusive(box))
            out.push_back(object);
    }
    // ChildMask compares with the centre planes alone, so a box beyond this node still selects
    // children; the test on each object's own box keeps the result exact.
    const uint32_t m = node->ChildMask(box);
    for (int i = 0; i < 8; ++i)
        if ((m & (1u << i)) && node->m_Children[i] != nullptr)
            QueryNode(node->m_Children[i], box, mask, out);
}

std::vector<CBoundedObject*>& COctree::QueryAll(std::vector<CBoundedObject*>* list, uint32_t mask)
{
    if (list == nullptr) {
        m_Results.clear();
        list = &m_Results;
    }
    if (m_Root == nullptr)
        return *list;
    BeginQuery();
    CollectNode(m_Root, mask, *list);
    return *list;
}

// Visits every existing node without a box test; the object stamps alone keep an object with
// several entries from being listed more than once.
void COctree::CollectNode(COctreeNode* node, uint32_t mask, std::vector<CBoundedObject*>& out)
{
    node->m_QueryStamp = m_QueryStamp;
    for (CBoundedObject* object : node->m_Objects) {
        if ((object->m_Flags & mask) != mask || object->m_QueryStamp == m_QueryStamp)
            continue;
        object->m_QueryStamp = m_QueryStamp;
        out.push_back(object);
    }
    for (COctreeNode* child : node->m_Children)
        if (child != nullptr)
            CollectNode(child, mask, out);
}

// Gathers candidates by bounds, then runs the exact test on each with a fresh hit record, so one
// candidate's result cannot influence the next. At equal t the earlier candidate stays. On a miss
// out is not written, unlike in QueryRay, which sets it to null first.
bool COctree::Query(GenericIntersection* query, CBoundedObject** out, uint32_t mask)
{
    if (m_Root == nullptr || query == nullptr)
        return false;
    TBox bounds;
    query->GetBounds(bounds);
    QueryBox(bounds, nullptr, mask);

    const IntersectionHit incoming = query->m_Hit;
    IntersectionHit best;
    CBoundedObject* bestObject = nullptr;
    // By index: a test that breaks the no-nesting rule and refills the list must not leave a dangling iterator.
    for (size_t i = 0; i < m_Results.size(); ++i) {
        CBoundedObject* candidate = m_Results[i];
        query->m_Hit = IntersectionHit();
        if (candidate->TestIntersection(query) && query->m_Hit.t < best.t) {
            best = query->m_Hit;
            bestObject = candidate;
        }
    }
    if (bestObject == nullptr) {
        query->m_Hit = incoming;
        return false;
    }
    query->m_Hit = best;
    if (out != nullptr)
        *out = bestObject;
    return true;
}

bool COctree::QueryRay(RayInfo* ray, CBoundedObject** out, uint32_t mask, bool nearest, float margin)
{
    if (out != nullptr)
        *out = nullptr;
    if (m_Root == nullptr || ray == nullptr)
        return false;

    const TVector3 start = ray->m_Start;
    const TVector3 end = ray->m_End;
    const TVector3 d = end - start;
    const float length = d.Length();
    // The step is a fraction of the segment, like tau. A margin of 0.01 on a length of 100 gives
    // 0.0001, which is raised to 0.0005 so that the march keeps advancing; a zero length would
    // otherwise divide by zero.
    const float step = length == 0.0f ? RAY_STEP_ZERO_LENGTH : std::max(margin / length, RAY_MIN_STEP);
    const IntersectionHit incoming = ray->m_Hit;

    float tau = 0.0f;
    if (!m_Root->m_Box.ContainsPoint(start)) {
        ray->m_Hit = IntersectionHit();
        if (!ray->TestBox(m_Root->m_Box)) {
            ray->m_Hit = incoming;
            return false;
        }
        // Starts just past the point where the ray enters the root, so that the containment test
        // below finds the point inside.
        tau = ray->m_Hit.t + step;
    }
    BeginQuery();

    IntersectionHit bestHit;
    int32_t bestKind = ray->m_Kind;
    uint32_t bestFlags = ray->m_Flags;
    CBoundedObject* bestObject = nullptr;
    COctreeNode* node = m_Root;

    while (tau <= 1.0f) {
        // Climbs from the last cell to the nearest ancestor holding the new point, then descends
        // again from there. Running out of parents means the ray has left the root.
        const TVector3 p = start + d * tau;
        while (node != nullptr && !node->m_Box.ContainsPoint(p))
            node = node->m_Parent;
        if (node == nullptr)
            break;

        for (;;) {
            // Ancestors shared by successive cells are examined once per ray. An object is tested
            // against the whole ray, not the part inside the cell, so its later entries can be
            // skipped as well.
            if (node->m_QueryStamp != m_QueryStamp) {
                node->m_QueryStamp = m_QueryStamp;
                for (size_t i = 0; i < node->m_Objects.size(); ++i) {
                    CBoundedObject* object = node->m_Objects[i];
                    if ((object->m_Flags & mask) != mask || object->m_QueryStamp == m_QueryStamp)
                        continue;
                    object->m_QueryStamp = m_QueryStamp;
                    if (m_RayExclusion != nullptr && object->m_Owner == m_RayExclusion)
                        continue;
                    ray->m_Hit = IntersectionHit();
                    if (!ray->TestBox(object->m_Box))
                        continue;
                    // The box test writes to the hit record too, so the record is reset before the
                    // exact test.
                    ray->m_Hit = IntersectionHit();
                    if (!object->TestIntersection(ray))
                        continue;
                    if (!nearest) {
                        if (out != nullptr)
                            *out = object;
                        return true;
                    }
                    if (ray->m_Hit.t < bestHit.t) {
                        // Kind and flags are saved with the hit because later tests run on the
                        // same ray object and may change them.
                        bestHit = ray->m_Hit;
                        bestKind = ray->m_Kind;
                        bestFlags = ray->m_Flags;
                        bestObject = object;
                    }
                }
            }
            COctreeNode* child = node->m_Children[node->ChildIndexOf(p)];
            if (child == nullptr)
                break;
            node = child;
        }
        if (bestObject != nullptr)
            break;

        // Leave the cell the point is in: the node itself for a leaf, else its missing child.
        const TBox cell = node->IsLeaf() ? node->m_Box : node->ChildBox(node->ChildIndexOf(p));
        // The rest of the segment lies in a cell already examined: nothing further can be found.
        if (cell.ContainsPoint(end))
            break;
        RayInfo exitRay(p, end);
        if (!exitRay.TestBox(cell))
            break;
        // The exit ray's t is a fraction of the stretch from p to the end, so it is scaled back to
        // the whole segment: tau 0.2 and t 0.25 give 0.2 + 0.8 * 0.25 = 0.4. The added step
        // carries the point across the cell border.
        tau = tau + (1.0f - tau) * exitRay.m_Hit.t + step;
    }

    if (bestObject == nullptr) {
        ray->m_Hit = incoming;
        return false;
    }
    ray->m_Kind = bestKind;
    ray->m_Flags = bestFlags;
    ray->m_Hit = bestHit;
    if (out != nullptr)
        *out = bestObject;
    return true;
}

// Back-references point at nodes, so they are emptied before the nodes are deleted. The objects
// are gathered in a local list, which leaves m_Results untouched for Rebuild.
void COctree::RemoveAll()
{
    if (m_Root == nullptr)
        return;
    std::vector<CBoundedObject*> all;
    QueryAll(&all, 0);
    for (CBoundedObject* object : all) {
        if (object->m_BackRefs != nullptr)
            object->m_BackRefs->clear();
        object->m_Flags &= ~BOUNDED_IN_OCTREE;
    }
    delete m_Root;
    m_Root = nullptr;
}

void COctree::Rebuild(const TBox& bounds)
{
    m_Results.clear();
    if (m_Root != nullptr)
        QueryAll(&m_Results, 0);
    // RemoveAll collects into a list of its own, so m_Results keeps the objects to store again.
    RemoveAll();
    MakeRoot(bounds);
    // Every object is filed by the InsertObject rule here, including those first stored with
    // InsertObjectToDepth.
    for (size_t i = 0; i < m_Results.size(); ++i)
        InsertObject(m_Results[i], WORLD_INSERT_RESERVED, WORLD_INSERT_CREATE_DEPTH);
}

bool COctree::GetContentBounds(TBox& out)
{
    std::vector<CBoundedObject*> all;
    QueryAll(&all, 0);
    if (all.empty())
        return false;
    // Starts from a real box, so no default box enters the union. The boxes are read as they are
    // now, not as they were when the objects were filed.
    out = all[0]->m_Box;
    for (size_t i = 1; i < all.size(); ++i)
        out.Merge(all[i]->m_Box);
    return true;
}

bool COctree::RebuildAroundObjects(float margin)
{
    TBox bounds;
    if (!GetContentBounds(bounds))
        return false;
    bounds.Grow(margin);
    Rebuild(bounds);
    return true;
}
