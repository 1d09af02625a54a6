// Polyhedron tree queries: the cached closest-feature run at every level where the hulls touch.
#include "physics/PolyhedronInfo.h"

#include "core/DebugPrintf.h"
#include "physics/convex/FeaturePairCache.h"
#include "physics/convex/PolyhedronNode.h"
#include "physics/convex/VClip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

TVector3 CPolyhedronInfo::s_ContactPoints[2];
bool CPolyhedronInfo::s_DebugOutput = false;

namespace {

bool HasHull(const CPolyhedronNode* node)
{
    return node->m_Polyhedron && !node->m_Polyhedron->m_Vertices.empty() && !node->m_Polyhedron->m_Faces.empty();
}

TVector3 Normalized(TVector3 v)
{
    v.Normalize();
    return v;
}

// What a hull's touching side covers across the contact normal: the vertices within CONTACT_PATCH_BAND of the
// one nearest the other body (least along towards), projected on the two axes.
struct TSupportRange
{
    float lo[2] = {FLT_MAX, FLT_MAX};
    float hi[2] = {-FLT_MAX, -FLT_MAX};
};

TSupportRange SupportRange(const CPolyhedronNode& node, const COrientation& frame, const TVector3& towards,
                           const TVector3 axes[2])
{
    const auto& vertices = node.m_Polyhedron->m_Vertices;
    auto world = [&](const Vertex& v) { return frame.LocalToWorld(node.m_ToReference.Apply(v.coords)); };
    float nearest = FLT_MAX;
    for (const auto& v : vertices)
        nearest = std::min(nearest, world(*v).Dot(towards));
    TSupportRange range;
    for (const auto& v : vertices) {
        const TVector3 p = world(*v);
        if (!(p.Dot(towards) <= nearest + CONTACT_PATCH_BAND))
            continue;
        for (int i = 0; i < 2; ++i) {
            range.lo[i] = std::min(range.lo[i], p.Dot(axes[i]));
            range.hi[i] = std::max(range.hi[i], p.Dot(axes[i]));
        }
    }
    return range;
}

} // namespace

TVector3 ContactPatchCentre(const CPolyhedronNode& mover, const COrientation& moverFrame, const CPolyhedronNode& other,
                            const COrientation& otherFrame, const TVector3& normal, const TVector3& point)
{
    if (!HasHull(&mover) || !HasHull(&other))
        return point;
    TVector3 axes[2];
    axes[0] = Cross(normal, std::fabs(normal.x) < 0.9f ? TVector3(1, 0, 0) : TVector3(0, 1, 0));
    if (!axes[0].Normalize())
        return point;
    axes[1] = Cross(normal, axes[0]);
    // The mover's side that faces the other body, and the other's side that faces the mover.
    const TSupportRange a = SupportRange(mover, moverFrame, normal, axes);
    const TSupportRange b = SupportRange(other, otherFrame, -normal, axes);
    TVector3 centre = normal * normal.Dot(point);
    for (int i = 0; i < 2; ++i) {
        const float lo = std::max(a.lo[i], b.lo[i]);
        const float hi = std::min(a.hi[i], b.hi[i]);
        centre += axes[i] * (lo <= hi ? 0.5f * (lo + hi) : axes[i].Dot(point));
    }
    return centre;
}

TRigidTransform FrameTransform(const COrientation& frame)
{
    TRigidTransform t;
    const TVector3& x = frame.GetXAxis();
    const TVector3& y = frame.GetYAxis();
    const TVector3& z = frame.GetZAxis();
    t.rotation.Set(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    t.translation = frame.m_Position;
    return t;
}

float VClipQuery(CPolyhedronNode* node1, CPolyhedronNode* node2, const TRigidTransform& t, TVector3& cp1, TVector3& cp2,
                 int32_t* steps)
{
    if (node1 == nullptr || node2 == nullptr)
        return FLT_MAX;
    const bool hull1 = HasHull(node1), hull2 = HasHull(node2);
    float d = 0.0f;
    if (hull1 && hull2) {
        FeaturePairEntry& entry = FeaturePairCache::Get().FindOrInsert(node1, node2);
        if (entry.f1 == nullptr || entry.f2 == nullptr) {
            entry.f1 = node1->m_Polyhedron->m_Vertices.front().get();
            entry.f2 = node2->m_Polyhedron->m_Vertices.front().get();
        }
        const TRigidTransform t12 = node2->m_FromReference.Compose(t).Compose(node1->m_ToReference);
        const TRigidTransform t21 = t12.Inverse();
        SetVClipNodeNames(node1->m_Name, node2->m_Name);
        int32_t ran = 0;
        d = VClipRun(*node1->m_Polyhedron, *node2->m_Polyhedron, t12, t21, entry.f1, entry.f2, cp1, cp2, &ran);
        if (steps)
            *steps += ran;
        if (ran > VCLIP_STEP_LIMIT) {
            // A cycle (rounding at a region boundary): the next query starts afresh instead of walking into it
            // again from where it ended.
            entry.f1 = node1->m_Polyhedron->m_Vertices.front().get();
            entry.f2 = node2->m_Polyhedron->m_Vertices.front().get();
        }
        cp1 = node1->m_ToReference.Apply(cp1);
        cp2 = node2->m_ToReference.Apply(cp2);
        if (d > 0.0f || (node1->m_Children.empty() && node2->m_Children.empty()))
            return d;
    } else if ((!hull1 && node1->m_Children.empty()) || (!hull2 && node2->m_Children.empty())) {
        // Nothing to measure on this side: far away.
        return FLT_MAX;
    }
    // The hulls touch (or one side has no hull of its own): split one side, leaves of both in turn.
    float best = FLT_MAX;
    const bool splitSecond = node1->m_Children.empty();
    const auto& children = splitSecond ? node2->m_Children : node1->m_Children;
    for (CPolyhedronNode* child : children) {
        TVector3 p1, p2;
        const float r =
            splitSecond ? VClipQuery(node1, child, t, p1, p2, steps) : VClipQuery(child, node2, t, p1, p2, steps);
        if (r <= 0.0f) {
            if (!hull1 || !hull2) {
                cp1 = p1;
                cp2 = p2;
            }
            return r;
        }
        if (r < best) {
            best = r;
            cp1 = p1;
            cp2 = p2;
        }
    }
    return best;
}

TVector3 FeaturePairNormal(const Feature* f1, const COrientation& frameA, const Feature* f2, const COrientation& frameB)
{
    if (f1 == nullptr || f2 == nullptr)
        return TVector3();
    auto inA = [&](const TVector3& v) { return frameA.LocalToWorldDir(v); };
    auto inB = [&](const TVector3& v) { return frameB.LocalToWorldDir(v); };
    switch (f2->kind) {
    case FEATURE_FACE: return inB(static_cast<const Face*>(f2)->plane.normal);
    case FEATURE_VERTEX:
        if (f1->kind == FEATURE_FACE)
            return -inA(static_cast<const Face*>(f1)->plane.normal);
        return inB(Normalized(static_cast<const Vertex*>(f2)->normal));
    case FEATURE_EDGE: {
        if (f1->kind == FEATURE_VERTEX)
            return inA(Normalized(static_cast<const Vertex*>(f1)->normal));
        if (f1->kind == FEATURE_FACE)
            return -inA(static_cast<const Face*>(f1)->plane.normal);
        const Edge* e1 = static_cast<const Edge*>(f1);
        const Edge* e2 = static_cast<const Edge*>(f2);
        TVector3 s;
        if (e2->left)
            s += inB(e2->left->plane.normal);
        if (e2->right)
            s += inB(e2->right->plane.normal);
        const TVector3 k = Cross(inB(e2->head->coords - e2->tail->coords), inA(e1->head->coords - e1->tail->coords));
        const float ks = k.Dot(s);
        if (ks == 0.0f)
            return Normalized(s);
        return ks > 0.0f ? Normalized(k) : -Normalized(k);
    }
    default: return TVector3();
    }
}

float PolyhedronContactFraction(float d0, float dEnd)
{
    if (!(d0 > 0.0f) || !(dEnd < d0))
        return 0.0f;
    const float t = d0 / (d0 - dEnd);
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void CPolyhedronInfo::GetBounds(TBox& out) const
{
    const TVector3 c = m_EndFrame ? m_EndFrame->m_Position : TVector3();
    out = TBox(c - TVector3(100, 100, 100), c + TVector3(100, 100, 100));
}

void CPolyhedronInfo::GetDirection(TVector3& out) const
{
    out = (m_EndFrame && m_StartFrame) ? m_EndFrame->m_Position - m_StartFrame->m_Position : TVector3();
}

bool CPolyhedronInfo::TestPolyhedron(CPolyhedronNode* other, const COrientation* otherFrame)
{
    s_ContactPoints[0] = s_ContactPoints[1] = TVector3();
    if (m_Node == nullptr || other == nullptr || otherFrame == nullptr || m_EndFrame == nullptr ||
        m_StartFrame == nullptr)
        return false;
    const TRigidTransform toOther = FrameTransform(*otherFrame).Inverse();
    TVector3 p1, p2;
    const float d = VClipQuery(m_Node, other, toOther.Compose(FrameTransform(*m_EndFrame)), p1, p2);
    s_ContactPoints[0] = m_EndFrame->LocalToWorld(p1);
    s_ContactPoints[1] = otherFrame->LocalToWorld(p2);
    if (s_DebugOutput)
        DebugPrintf("Dist: %f\n", double(d));
    // A run that ends in contact without measuring a depth gives 0: still a contact, or bodies would pass into
    // each other whenever the walk ends between two edges.
    if (!(d <= 0.0f))
        return false;
    Feature* f1 = nullptr;
    Feature* f2 = nullptr;
    GetCachedFeaturePair(m_Node, other, f1, f2);
    // From the other body towards this one, as the normals of every other test and the impulses take it.
    TVector3 normal = FeaturePairNormal(f1, *m_EndFrame, f2, *otherFrame);
    TVector3 point = s_ContactPoints[1];
    TVector3 s1, s2;
    const float d0 = VClipQuery(m_Node, other, toOther.Compose(FrameTransform(*m_StartFrame)), s1, s2);
    // Apart at the start, the line between the closest points is the direction the bodies met from: sounder than
    // the features of an overlap, which can belong to any side of it.
    if (d0 > 0.0f && d0 < FLT_MAX) {
        TVector3 apart = m_StartFrame->LocalToWorld(s1) - otherFrame->LocalToWorld(s2);
        if (apart.Normalize())
            normal = apart;
    }
    point = ContactPatchCentre(*m_Node, *m_EndFrame, *other, *otherFrame, normal, point);
    const float t = PolyhedronContactFraction(d0, d);
    // Kept only when nearer than what the record holds, as every test does.
    if (!(t < m_Hit.t))
        return false;
    m_Hit.point = point;
    m_Hit.normal = normal;
    m_Hit.t = t;
    m_Hit.u = m_Hit.v = 0.0f;
    return true;
}
