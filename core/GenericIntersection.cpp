// The query base: empty bounds, no direction, and the sphere-tree walk shared by every kind of query.
#include "core/GenericIntersection.h"

#include "core/SphereTreeNode.h"

#include <utility>
#include <vector>

namespace {

using TTreePair = std::pair<const CSphereTreeNode*, CSphereTreeNode*>;

// One work list reused by every walk, so that walks do not allocate; a walk that runs inside another (a test that
// starts a walk of its own) gets a list of its own instead of corrupting the outer one.
std::vector<TTreePair> s_WorkList;
bool s_WorkListInUse = false;

} // namespace

void GenericIntersection::GetBounds(TBox& out) const { out = TBox(); }

void GenericIntersection::GetDirection(TVector3& out) const { out.Set(0, 0, 0); }

void GenericIntersection::CopyConstruct(const GenericIntersection& other)
{
    m_Kind = other.m_Kind;
    m_Flags = other.m_Flags;
    m_Hit = other.m_Hit;
}

bool GenericIntersection::TestSphereTree(const TSphereTreeQuery& query)
{
    if (query.m_Tree == nullptr)
        return false;

    std::vector<TTreePair> ownList;
    const bool shared = !s_WorkListInUse;
    std::vector<TTreePair>& work = shared ? s_WorkList : ownList;
    if (shared)
        s_WorkListInUse = true;
    work.clear();
    work.emplace_back(query.m_Tree, query.m_WorldTree);

    const uint32_t callerFlags = m_Flags;
    const IntersectionHit incoming = m_Hit;
    IntersectionHit best = incoming;
    bool anyLeaf = false;

    for (size_t i = 0; i < work.size(); ++i) {
        const CSphereTreeNode* own = work[i].first;
        CSphereTreeNode* world = work[i].second;
        TVector3 centre;
        float radius;
        if (world != nullptr) {
            if (world->m_Stamp != query.m_Stamp) {
                world->m_Centre = query.m_Frame ? query.m_Frame->LocalToWorld(own->m_Centre) : own->m_Centre;
                world->m_Stamp = query.m_Stamp;
            }
            centre = world->m_Centre;
            radius = world->m_Radius;
        } else {
            centre = query.m_Frame ? query.m_Frame->LocalToWorld(own->m_Centre) : own->m_Centre;
            radius = own->m_Radius;
        }

        const bool inner = own->m_ChildCount > 0 && own->m_Children != nullptr;
        // Inner nodes only decide whether to descend: a yes-or-no test that computes no hit point.
        m_Flags = inner ? INTERSECT_START_CONTACT : callerFlags;
        m_Hit = best;
        if (!TestSphere(centre, radius))
            continue;
        if (inner) {
            const bool sameShape =
                world != nullptr && world->m_ChildCount == own->m_ChildCount && world->m_Children != nullptr;
            for (int k = 0; k < own->m_ChildCount; ++k)
                work.emplace_back(&own->m_Children[k], sameShape ? &world->m_Children[k] : nullptr);
            continue;
        }
        // The leaf test answered true only for a hit nearer than best.
        anyLeaf = true;
        best = m_Hit;
        if (callerFlags & INTERSECT_FIRST_LEAF)
            break;
    }

    if (shared)
        s_WorkListInUse = false;
    m_Flags = callerFlags;
    m_Hit = anyLeaf ? best : incoming;
    return anyLeaf;
}
