// The closest-feature walk. Every handler returns 0 when it moved a feature (the run goes on), 1 when the pair is
// final and apart, -1 when the polyhedra touch or interpenetrate. Planes are compared with zero exactly: the walk
// relies on every point being on exactly one side of each region boundary.
#include "physics/convex/VClip.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One instance serves every run. The names, path and counters last between runs, while codes and
// lambdas are scratch that EdgeFace fills anew on each call.
struct TVClipState
{
    char firstName[80] = "";
    char secondName[80] = "";
    std::string dumpPath = "vclipCrash";
    int32_t dumps = 0;
    int64_t guardedCycles = 0;
    // Per cone node of the face being clipped: how the edge meets that node's plane, and where.
    std::vector<int32_t> codes = std::vector<int32_t>(100);
    std::vector<float> lambdas = std::vector<float>(100);
};

// A function-local static is built on first use, so callers need not care about the order in which
// globals are initialised.
TVClipState& State()
{
    static TVClipState state;
    return state;
}

// s1 holds feature 1 carried into frame 2, and s2 holds feature 2 carried into frame 1. distance
// is written only by a handler that ends the run, so it stays 0 while the walk is moving and on
// the touching exits that do not set it.
struct TRun
{
    FeatureScratch s1;
    FeatureScratch s2;
    float distance = 0.0f;
};

// These casts check nothing; the feature's kind must already be known, as it is from the switch in
// VClipRun or from a test of kind.
const Vertex* AsVertex(const Feature* f) { return static_cast<const Vertex*>(f); }
const Edge* AsEdge(const Feature* f) { return static_cast<const Edge*>(f); }
const Face* AsFace(const Feature* f) { return static_cast<const Face*>(f); }

// The cache is keyed by feature address alone, not by the transform. That holds because a run uses
// one fixed transform with each scratch: t12 with s1 and t21 with s2.
const TVector3& ScratchPoint(FeatureScratch& s, const Vertex* v, const TRigidTransform& t)
{
    if (s.cached != v) {
        s.point = t.Apply(v->coords);
        s.cached = v;
    }
    return s.point;
}

// Shares the cached key with ScratchPoint, so storing an edge drops the vertex held before it and
// the other way round. Code that fills a scratch by hand must set the key together with the
// values.
void ScratchEdge(FeatureScratch& s, const Edge* e, const TRigidTransform& t)
{
    if (s.cached != e) {
        s.tail = t.Apply(e->tail->coords);
        s.head = t.Apply(e->head->coords);
        s.dir = s.head - s.tail;
        s.cached = e;
    }
}

Feature* Mutable(const Feature* f) { return const_cast<Feature*>(f); }

int VertexVertex(TRun& run, Feature*& f1, Feature*& f2, const TRigidTransform& t12, const TRigidTransform& t21,
                 TVector3& cp1, TVector3& cp2)
{
    const Vertex* v1 = AsVertex(f1);
    const Vertex* v2 = AsVertex(f2);
    const TVector3& p2 = ScratchPoint(run.s2, v2, t21);
    // Cone planes are negative outside the vertex's region. The first one violated moves the
    // feature to the neighbour behind that plane; both vertices must pass the other's cone before
    // the pair is final.
    for (const ConeNode& node : v1->cone) {
        if (node.plane->Value(p2) < 0.0f) {
            f1 = node.neighbour;
            return 0;
        }
    }
    const TVector3& p1 = ScratchPoint(run.s1, v1, t12);
    for (const ConeNode& node : v2->cone) {
        if (node.plane->Value(p1) < 0.0f) {
            f2 = node.neighbour;
            return 0;
        }
    }
    cp1 = v1->coords;
    cp2 = v2->coords;
    // p1 is already in frame 2, so the length is taken there, while cp1 and cp2 are each given in
    // their own polyhedron's frame. Length 0 means the two vertices coincide, which counts as
    // touching.
    run.distance = (p1 - v2->coords).Length();
    return run.distance > 0.0f ? 1 : -1;
}

// v on side A, e on side B; tab maps A's frame into B's.
int VertexEdge(TRun& run, Feature*& fv, Feature*& fe, FeatureScratch& sa, FeatureScratch& sb,
               const TRigidTransform& tab, const TRigidTransform& tba, TVector3& cpa, TVector3& cpb)
{
    const Vertex* v = AsVertex(fv);
    const Edge* e = AsEdge(fe);
    const TVector3& p = ScratchPoint(sa, v, tab);
    // The planes of an edge are positive outside its region, the reverse of cone planes. Each of
    // the four leads to the end vertex or side face that lies beyond it.
    if (e->tailPlane.Value(p) > 0.0f) {
        fe = e->tail;
        return 0;
    }
    if (e->headPlane.Value(p) > 0.0f) {
        fe = e->head;
        return 0;
    }
    if (e->leftPlane.Value(p) > 0.0f) {
        fe = e->left;
        return 0;
    }
    if (e->rightPlane.Value(p) > 0.0f) {
        fe = e->right;
        return 0;
    }
    // The vertex lies in the edge's region, so now the edge is clipped against the vertex's cone
    // in the vertex's frame. [lo, hi] is the part still inside, as fractions from tail to head,
    // and nlo and nhi are the neighbours whose planes made the cuts.
    ScratchEdge(sb, e, tba);
    float lo = 0.0f, hi = 1.0f;
    Feature* nlo = nullptr;
    Feature* nhi = nullptr;
    bool stopped = false;
    for (const ConeNode& node : v->cone) {
        const float a = node.plane->Value(sb.tail);
        const float b = node.plane->Value(sb.head);
        if (a >= 0.0f && b >= 0.0f)
            continue;
        if (a >= 0.0f) {
            // The values change linearly along the edge, so a = 3 and b = -1 put the crossing at 3
            // / 4 = 0.75, where the edge leaves the region. With a = -1 and b = 3 it enters at
            // 0.25.
            const float l = a / (a - b);
            if (l < hi) {
                nhi = node.neighbour;
                hi = l;
                if (l < lo) {
                    stopped = true;
                    break;
                }
            }
        } else if (b < 0.0f) {
            // The whole edge is beyond this plane. Setting both neighbours to the same feature
            // marks the case, and the test after the loop moves there without looking at slopes.
            nlo = nhi = node.neighbour;
            stopped = true;
            break;
        } else {
            const float l = a / (a - b);
            if (l > lo) {
                nlo = node.neighbour;
                lo = l;
                if (l > hi) {
                    stopped = true;
                    break;
                }
            }
        }
    }
    if (stopped && nlo != nullptr && nlo == nhi) {
        fv = nlo;
        return 0;
    }
    const TVector3& vc = v->coords;
    if (nlo != nullptr) {
        // w runs from the vertex to the entry point, and the sign of dir.Dot(w) is the slope of
        // the distance there. If it is positive, the distance grows on the way in, so the nearest
        // point is back across nlo's plane and the vertex gives way to nlo. A zero w puts the
        // vertex on the edge itself.
        const TVector3 w = sb.tail + sb.dir * lo - vc;
        if (w.IsZero()) {
            cpa = vc;
            cpb = p;
            return -1;
        }
        if (sb.dir.Dot(w) > 0.0f) {
            fv = nlo;
            return 0;
        }
    }
    if (nhi != nullptr) {
        // The same test at the exit, with the sign reversed: a distance still falling at hi means
        // the nearest point lies beyond nhi's plane.
        const TVector3 w = sb.tail + sb.dir * hi - vc;
        if (w.IsZero()) {
            cpa = vc;
            cpb = p;
            return -1;
        }
        if (sb.dir.Dot(w) < 0.0f) {
            fv = nhi;
            return 0;
        }
    }
    cpa = vc;
    // u has unit length, so s is the distance from the tail to the foot of the perpendicular. It
    // needs no clamping, because p has passed the tail and head planes.
    const float s = (p - e->tail->coords).Dot(e->u);
    cpb = e->tail->coords + e->u * s;
    run.distance = (p - cpb).Length();
    return 1;
}

// v on side A, f on side B.
int VertexFace(TRun& run, Feature*& fv, Feature*& ff, FeatureScratch& sa, const TRigidTransform& tab,
               const CConvexPolyhedron& polyB, TVector3& cpa, TVector3& cpb)
{
    const Vertex* v = AsVertex(fv);
    const Face* f = AsFace(ff);
    const TVector3& p = ScratchPoint(sa, v, tab);
    // All side planes are read and the most negative one wins, instead of the first violated: with
    // values -1 and -3 the walk goes to the neighbour behind the -3 plane.
    const ConeNode* worst = nullptr;
    float worstValue = 0.0f;
    for (const ConeNode& node : f->cone) {
        const float value = node.plane->Value(p);
        if (value < worstValue) {
            worstValue = value;
            worst = &node;
        }
    }
    if (worst != nullptr) {
        ff = worst->neighbour;
        return 0;
    }
    const float d = f->plane.Value(p);
    if (d == 0.0f) {
        cpa = v->coords;
        cpb = p;
        return -1;
    }
    // Looks for an edge at v that leads closer to the face's plane from whichever side v is on.
    // With d = 2, a far end at 1.5 qualifies; with d = -2, one at -1.5 does. If none does, v is a
    // local minimum of the distance to the plane.
    for (const ConeNode& node : v->cone) {
        const Edge* e = AsEdge(node.neighbour);
        const Vertex* other = e->tail == v ? e->head : e->tail;
        const float D = f->plane.Value(tab.Apply(other->coords));
        if ((d < 0.0f && D > d) || (d > 0.0f && D < d)) {
            // Both ends are stored under the edge's address before it becomes the feature, so the
            // next ScratchEdge finds them and does not transform them again.
            sa.tail = tab.Apply(e->tail->coords);
            sa.head = tab.Apply(e->head->coords);
            sa.dir = sa.head - sa.tail;
            sa.cached = e;
            fv = node.neighbour;
            return 0;
        }
    }
    // The vertex is over the face, outside it, and no edge descends from it, so by convexity
    // nothing on its polyhedron is lower. The foot of the perpendicular is on the face because the
    // side planes were passed above.
    if (d > 0.0f) {
        run.distance = d;
        cpa = v->coords;
        cpb = p - f->plane.normal * d;
        return 1;
    }
    // A local minimum inside: the face the vertex lies least deep behind decides.
    const Face* best = f;
    float bestValue = d;
    // The largest plane value is wanted. A positive one shows the vertex is outside that face
    // after all, and the walk resumes from it. If all are negative, the largest is the shallowest
    // depth: -0.5 is chosen over -2 and returned as a negative distance.
    for (const auto& g : polyB.m_Faces) {
        const float value = g->plane.Value(p);
        if (value > bestValue) {
            bestValue = value;
            best = g.get();
        }
    }
    if (bestValue > 0.0f) {
        ff = Mutable(best);
        return 0;
    }
    run.distance = bestValue;
    cpa = v->coords;
    cpb = p - best->plane.normal * bestValue;
    // The feature follows the face that gave the depth, so the final pair agrees with the distance
    // and with cpb.
    ff = Mutable(best);
    return -1;
}

// E is an edge of one side; s holds the other side's edge in E's frame.
int ClipEdgeByEdgeRegion(Feature*& fe, const FeatureScratch& s, TVector3& q)
{
    // Returns 1 when E may stay, 0 when fe was moved, and -1 on contact, with q the contact point
    // in E's frame. The clipping follows the same scheme as VertexEdge, but here the cuts can come
    // from vertices as well as faces, and each kind needs its own slope test.
    const Edge* e = AsEdge(fe);
    auto at = [&](float l) { return s.tail + s.dir * l; };
    float lo = 0.0f, hi = 1.0f;
    const Feature* nlo = nullptr;
    const Feature* nhi = nullptr;
    const TPlane* endPlanes[2] = {&e->tailPlane, &e->headPlane};
    const Vertex* endVertices[2] = {e->tail, e->head};
    for (int i = 0; i < 2; ++i) {
        // Negating the values makes them non-negative inside, the convention used for cone planes,
        // so the crossing formula a / (a - b) stays the same.
        const float a = -endPlanes[i]->Value(s.tail);
        const float b = -endPlanes[i]->Value(s.head);
        if (a >= 0.0f && b < 0.0f) {
            nhi = endVertices[i];
            hi = a / (a - b);
        } else if (a < 0.0f && b < 0.0f) {
            // The segment is entirely past this end of E, so the end vertex is taken at once.
            fe = Mutable(endVertices[i]);
            return 0;
        } else if (a < 0.0f && b >= 0.0f) {
            nlo = endVertices[i];
            lo = a / (a - b);
        }
    }
    // The cuts made by the end planes alone. They give the points to test when a side plane turns
    // away the whole segment.
    const float loEnds = lo, hiEnds = hi;
    const TPlane* sidePlanes[2] = {&e->leftPlane, &e->rightPlane};
    const Face* sideFaces[2] = {e->left, e->right};
    bool empty = false;
    for (int i = 0; i < 2 && !empty; ++i) {
        const float a = -sidePlanes[i]->Value(s.tail);
        const float b = -sidePlanes[i]->Value(s.head);
        if (a >= 0.0f && b < 0.0f) {
            const float l = a / (a - b);
            if (l < hi) {
                nhi = sideFaces[i];
                hi = l;
                // The exit now comes before the entry, say hi = 0.4 and lo = 0.6, so no point of
                // the segment is inside the region. nlo and nhi then name the two features to
                // choose between.
                if (l < lo)
                    empty = true;
            }
        } else if (a < 0.0f && b < 0.0f) {
            // The whole segment is beyond a side plane, but a side face is not yet the answer:
            // where an end plane also cut the segment, the nearest point may belong to that end
            // vertex. The slope of the distance at each such cut is checked first, and the face is
            // taken only when neither vertex claims the point.
            if (nlo != nullptr && nlo->kind == FEATURE_VERTEX) {
                const TVector3 w = at(loEnds) - AsVertex(nlo)->coords;
                if (w.IsZero()) {
                    q = AsVertex(nlo)->coords;
                    return -1;
                }
                if (s.dir.Dot(w) > 0.0f) {
                    fe = Mutable(nlo);
                    return 0;
                }
            }
            if (nhi != nullptr && nhi->kind == FEATURE_VERTEX) {
                const TVector3 w = at(hiEnds) - AsVertex(nhi)->coords;
                if (w.IsZero()) {
                    q = AsVertex(nhi)->coords;
                    return -1;
                }
                if (s.dir.Dot(w) < 0.0f) {
                    fe = Mutable(nhi);
                    return 0;
                }
            }
            fe = Mutable(sideFaces[i]);
            return 0;
        } else if (a < 0.0f && b >= 0.0f) {
            const float l = a / (a - b);
            if (l > lo) {
                nlo = sideFaces[i];
                lo = l;
                if (l > hi)
                    empty = true;
            }
        }
    }
    if (empty) {
        if (nlo == nullptr || nhi == nullptr)
            return 1;
        if (nlo->kind == FEATURE_VERTEX) {
            const TVector3 w = at(lo) - AsVertex(nlo)->coords;
            if (w.IsZero()) {
                q = AsVertex(nlo)->coords;
                return -1;
            }
            // At the entry cut a distance that does not fall along the segment points back to the
            // vertex; one that falls points onward to the feature behind the exit cut.
            fe = Mutable(s.dir.Dot(w) >= 0.0f ? nlo : nhi);
            return 0;
        }
        if (nhi->kind == FEATURE_FACE) {
            // Both cuts come from side faces, so the slope is read from the height above nlo's
            // plane. With d1 = 4, d2 = 1 and lo = 0.5, dl is 2.5 and falling, so the walk goes on
            // to nhi; if rising it goes to nlo. Below the plane the signs are mirrored.
            const TPlane& plane = AsFace(nlo)->plane;
            const float d1 = plane.Value(s.tail), d2 = plane.Value(s.head);
            const float dl = d1 + (d2 - d1) * lo;
            if (dl == 0.0f) {
                q = at(lo);
                return -1;
            }
            if (dl > 0.0f)
                fe = Mutable(d2 <= d1 ? nhi : nlo);
            else
                fe = Mutable(d1 <= d2 ? nhi : nlo);
            return 0;
        }
        // Only a face at the entry and a vertex at the exit remain here, so the slope is taken at
        // the vertex's cut.
        const TVector3 w = at(hi) - AsVertex(nhi)->coords;
        if (w.IsZero()) {
            q = AsVertex(nhi)->coords;
            return -1;
        }
        fe = Mutable(s.dir.Dot(w) > 0.0f ? nlo : nhi);
        return 0;
    }
    // Part of the segment is inside the region. Each cut is now checked on its own: if the
    // distance does not shrink on the way in from it, the minimum may lie outside and the feature
    // behind the cut takes over.
    if (nlo != nullptr) {
        if (nlo->kind == FEATURE_FACE) {
            const TPlane& plane = AsFace(nlo)->plane;
            const float d1 = plane.Value(s.tail), d2 = plane.Value(s.head);
            const float dlo = d1 + (d2 - d1) * lo;
            // Heights over the face are compared at the two ends of the kept part; without an exit
            // cut the segment's head stands in for hi. Heights of 1 at lo and 3 at hi mean the
            // segment nears the face backwards, so E gives way to it. The rule also covers the
            // underside, where -1 and -3 do the same.
            const float dhi = nhi != nullptr ? d1 + (d2 - d1) * hi : d2;
            if (dlo == 0.0f) {
                q = at(lo);
                return -1;
            }
            if ((dlo > 0.0f && dlo < dhi) || (dlo < 0.0f && dhi < dlo)) {
                fe = Mutable(nlo);
                return 0;
            }
        } else {
            const TVector3 w = at(lo) - AsVertex(nlo)->coords;
            if (w.IsZero()) {
                q = AsVertex(nlo)->coords;
                return -1;
            }
            if (s.dir.Dot(w) > 0.0f) {
                fe = Mutable(nlo);
                return 0;
            }
        }
    }
    if (nhi != nullptr) {
        if (nhi->kind == FEATURE_FACE) {
            const TPlane& plane = AsFace(nhi)->plane;
            const float d1 = plane.Value(s.tail), d2 = plane.Value(s.head);
            const float dhi = d1 + (d2 - d1) * hi;
            // The mirror of the entry test: the height at hi is compared with the one at lo, or
            // with the tail when nothing cut the entry.
            const float dlo = nlo != nullptr ? d1 + (d2 - d1) * lo : d1;
            if (dhi == 0.0f) {
                q = at(hi);
                return -1;
            }
            if ((dhi > 0.0f && dhi < dlo) || (dhi < 0.0f && dlo < dhi)) {
                fe = Mutable(nhi);
                return 0;
            }
        } else {
            const TVector3 w = at(hi) - AsVertex(nhi)->coords;
            if (w.IsZero()) {
                q = AsVertex(nhi)->coords;
                return -1;
            }
            if (s.dir.Dot(w) < 0.0f) {
                fe = Mutable(nhi);
                return 0;
            }
        }
    }
    // No cut pulls the minimum outside, so E stays as the feature for this segment.
    return 1;
}

int EdgeEdge(TRun& run, Feature*& f1, Feature*& f2, const TRigidTransform& t12, const TRigidTransform& t21,
             TVector3& cp1, TVector3& cp2)
{
    // Edge 1 is clipped against edge 2's region first, then the reverse. Both must return 1 before
    // nearest points are computed; a move by either ends the step so that the new pair goes
    // through the switch again.
    ScratchEdge(run.s1, AsEdge(f1), t12);
    int r = ClipEdgeByEdgeRegion(f2, run.s1, cp2);
    if (r == -1) {
        // The contact point comes back in the frame of the edge that was tested, so the other
        // side's point is the same one carried over by the transform.
        cp1 = t21.Apply(cp2);
        return -1;
    }
    if (r == 0)
        return 0;
    ScratchEdge(run.s2, AsEdge(f2), t21);
    r = ClipEdgeByEdgeRegion(f1, run.s2, cp1);
    if (r == -1) {
        cp2 = t12.Apply(cp1);
        return -1;
    }
    if (r == 0)
        return 0;
    const Edge* e1 = AsEdge(f1);
    const Edge* e2 = AsEdge(f2);
    const TVector3 u2 = t21.ApplyRotation(e2->u);
    const float k = e1->u.Dot(u2);
    // w is the part of u1 at right angles to u2. Projecting the offset between the tails on it and
    // dividing by 1 - k * k gives the nearest point's distance along edge 1 from its tail; for k =
    // 0.6 the divisor is 0.64. Clamping keeps cp1 on the edge.
    const TVector3 w = e1->u - u2 * k;
    float j = (run.s2.tail - e1->tail->coords).Dot(w);
    const float denominator = 1.0f - k * k;
    if (denominator != 0.0f) {
        j /= denominator;
        j = j < 0.0f ? 0.0f : (j > e1->length ? e1->length : j);
        cp1 = e1->tail->coords + e1->u * j;
    } else {
        // Parallel: an end, never a point in between.
        cp1 = j > 0.0f ? e1->head->coords : e1->tail->coords;
    }
    // cp2 is found as the foot of cp1 on edge 2, measured in frame 2, so the two points and the
    // distance stay consistent even after j was clamped.
    const TVector3 q = t12.Apply(cp1);
    const float s = (q - e2->tail->coords).Dot(e2->u);
    cp2 = e2->tail->coords + e2->u * s;
    run.distance = (q - cp2).Length();
    return 1;
}

// The edge-face boundary search steps along the face's ring towards an end of the ring's edge G.
const ConeNode* Towards(const ConeNode* current, const Face* f, const Edge* g, bool towardsHead)
{
    // The ring follows an edge from tail to head when the face is on its left, so next lies at the
    // head there and at the tail when the face is on the right.
    const bool left = g->left == f;
    return (towardsHead == left) ? current->next : current->prev;
}

// e on side A, f on side B.
int EdgeFace(TRun& run, Feature*& fe, Feature*& ff, FeatureScratch& sa, const TRigidTransform& tab, TVector3& cpa,
             TVector3& cpb)
{
    // First clips the edge against the prism over the face. If some part is inside, the heights
    // over the face decide between contact, an end vertex and a ring edge. If none is, a search
    // around the ring finds the boundary edge or vertex that is nearest.
    const Edge* e = AsEdge(fe);
    const Face* f = AsFace(ff);
    ScratchEdge(sa, e, tab);
    const TVector3 t = sa.tail, h = sa.head, dir = sa.dir;
    TVClipState& state = State();
    if (state.codes.size() < size_t(f->vertexCount)) {
        state.codes.resize(size_t(f->vertexCount));
        state.lambdas.resize(size_t(f->vertexCount));
    }
    // Codes: 0 the edge is wholly inside this plane, 1 wholly outside, 2 it enters, 3 it leaves.
    // lambdas is written only for 2 and 3 and must not be read for the others. Both arrays are
    // kept because the ring search reads them again.
    int32_t* codes = state.codes.data();
    float* lambdas = state.lambdas.data();
    float lo = 0.0f, hi = 1.0f;
    const ConeNode* nlo = nullptr;
    const ConeNode* nhi = nullptr;
    const ConeNode* x = nullptr;
    for (const ConeNode& node : f->cone) {
        const float a = node.plane->Value(t);
        const float b = node.plane->Value(h);
        const size_t i = size_t(node.index);
        if (i >= state.codes.size())
            continue;
        if (a < 0.0f && b < 0.0f) {
            codes[i] = 1;
            // Any plane with the whole edge beyond it rules out the prism; the last one found
            // becomes the start of the ring search.
            x = &node;
        } else if (a < 0.0f) {
            codes[i] = 2;
            const float l = a / (a - b);
            lambdas[i] = l;
            if (l > lo) {
                lo = l;
                nlo = &node;
            }
        } else if (b < 0.0f) {
            codes[i] = 3;
            const float l = a / (a - b);
            lambdas[i] = l;
            if (l < hi) {
                hi = l;
                nhi = &node;
            }
        } else {
            codes[i] = 0;
        }
    }
    const TVector3& n = f->plane.normal;
    if (x == nullptr && lo <= hi) {
        const float d1 = f->plane.Value(t), d2 = f->plane.Value(h);
        // Heights over the face at the two ends of the clipped part, using the edge's own end
        // where nothing cut it. They vary linearly, so d1 = 4, d2 = 0 and lo = 0.25 give dlo = 3.
        const float dlo = nlo != nullptr ? d1 + (d2 - d1) * lo : d1;
        const float dhi = nhi != nullptr ? d1 + (d2 - d1) * hi : d2;
        // The height changes sign within the part over the face, so the edge goes through it. The
        // distance reported is the height of the end on the inner side, zero or negative, and cpb
        // is that end moved along the normal onto the plane.
        if (dlo > 0.0f && dhi <= 0.0f) {
            run.distance = dhi;
            cpa = e->tail->coords + e->u * (hi * e->length);
            cpb = t + dir * hi - n * dhi;
            return -1;
        }
        if (dlo <= 0.0f && dhi >= 0.0f) {
            run.distance = dlo;
            cpa = e->tail->coords + e->u * (lo * e->length);
            cpb = t + dir * lo - n * dlo;
            return -1;
        }
        // Both heights are on one side, so the nearer end of the clipped part is the better place
        // to look. If the edge's own end is there, its vertex becomes the feature; if a plane cut
        // it, the face gives way to the ring edge behind that plane.
        if ((dlo > 0.0f && d2 < d1) || (dlo < 0.0f && d1 < d2) || dlo == 0.0f) {
            if (nhi == nullptr) {
                // The transformed end is already known, so it is stored with the vertex as its key
                // for the next handler to reuse.
                sa.point = h;
                sa.cached = e->head;
                fe = e->head;
            } else {
                ff = nhi->neighbour;
            }
        } else if (nlo == nullptr) {
            sa.point = t;
            sa.cached = e->tail;
            fe = e->tail;
        } else {
            ff = nlo->neighbour;
        }
        return 0;
    }
    if (x == nullptr)
        x = (lo + hi <= 1.0f) ? nhi : nlo;
    if (x == nullptr)
        return 1;

    // From here the edge is clipped against the region of one ring edge at a time, stepping
    // towards whichever end is nearer. found records that some region was met; from is the node
    // just left, so that from and current share the vertex chosen if the search stops between
    // them.
    bool found = false;
    const ConeNode* from = x;
    const ConeNode* current = x;
    // A ring is walked at most twice around.
    for (int32_t guard = 0; guard <= 2 * f->vertexCount + 2; ++guard) {
        const Edge* g = AsEdge(current->neighbour);
        const int32_t code = codes[size_t(current->index)];
        // The edge is wholly inside this plane, so the region beyond it has nothing to offer and
        // the search has gone one step too far.
        if (code == 0)
            break;
        float ilo = 0.0f, ihi = 1.0f;
        // Only the part outside the ring plane counts. An edge that enters at 0.3 is outside on
        // [0, 0.3], one that leaves at 0.3 on [0.3, 1], and code 1 keeps the whole edge.
        if (code == 2)
            ihi = lambdas[size_t(current->index)];
        else if (code == 3)
            ilo = lambdas[size_t(current->index)];
        const Vertex* vlo = nullptr;
        const Vertex* vhi = nullptr;
        int step = 0; // 0 none, 1 towards the tail, 2 towards the head
        bool emptied = false;
        {
            // Signs are turned so that non-negative is inside, as in ClipEdgeByEdgeRegion. Being
            // wholly past the tail plane, or having nothing left after the cut, sends the search
            // towards the tail.
            const float a = -g->tailPlane.Value(t), b = -g->tailPlane.Value(h);
            if (a < 0.0f && b < 0.0f) {
                step = 1;
            } else if (a < 0.0f) {
                const float l = a / (a - b);
                if (l >= ilo) {
                    vlo = g->tail;
                    ilo = l;
                    if (l >= ihi) {
                        emptied = true;
                        step = 1;
                    }
                }
            } else if (b < 0.0f) {
                const float l = a / (a - b);
                if (l < ihi) {
                    vhi = g->tail;
                    ihi = l;
                    if (l <= ilo) {
                        emptied = true;
                        step = 1;
                    }
                }
            }
        }
        if (step == 0) {
            // Tested only when the tail plane did not decide, with the interval it left.
            const float a = -g->headPlane.Value(t), b = -g->headPlane.Value(h);
            if (a < 0.0f && b < 0.0f) {
                step = 2;
            } else if (a < 0.0f) {
                const float l = a / (a - b);
                if (l > ilo) {
                    vlo = g->head;
                    ilo = l;
                    if (l > ihi) {
                        emptied = true;
                        step = 2;
                    }
                }
            } else if (b < 0.0f) {
                const float l = a / (a - b);
                if (l < ihi) {
                    vhi = g->head;
                    ihi = l;
                    if (l < ilo) {
                        emptied = true;
                        step = 2;
                    }
                }
            }
        }
        if (step == 0) {
            found = true;
            // Part of the edge is in this region. A cut made by an end vertex is checked for slope
            // as in VertexEdge, and the search steps to that vertex if the minimum lies past it.
            // Cuts made by the ring plane leave vlo and vhi null and are not checked. With neither
            // end pulling, the ring edge replaces the face.
            if (vlo != nullptr && dir.Dot(t + dir * ilo - vlo->coords) > 0.0f) {
                step = vlo == g->head ? 2 : 1;
            } else if (vhi == nullptr || dir.Dot(t + dir * ihi - vhi->coords) >= 0.0f) {
                ff = current->neighbour;
                return 0;
            } else {
                step = vhi == g->head ? 2 : 1;
            }
        } else if (emptied && found) {
            // The region just met sent the search here, yet nothing is left in this one, so the
            // nearest feature is the vertex between the two.
            break;
        }
        const ConeNode* next = Towards(current, f, g, step == 2);
        // Stepping back would repeat the node just left: each of the two edges points at the
        // other, so their shared vertex is the answer.
        if (next == from)
            break;
        from = current;
        current = next;
    }
    const Edge* g = AsEdge(current->neighbour);
    const bool left = g->left == f;
    // Picks the end of the current edge that touches from, by the same ring direction as in
    // Towards: the next node is at the head when the face is on the left.
    if (from == current->next)
        ff = left ? g->head : g->tail;
    else
        ff = left ? g->tail : g->head;
    return 0;
}

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The nearest points of segments p0-p1 and q0-q1 (one frame).
void NearestOnSegments(const TVector3& p0, const TVector3& p1, const TVector3& q0, const TVector3& q1, TVector3& cp,
                       TVector3& cq)
{
    // s comes from the two infinite lines, is clamped, and t follows from it. If t falls outside 0
    // to 1, it is clamped and s is worked out again for that end. For (0,0,0)-(2,0,0) and
    // (3,1,0)-(3,5,0), s goes from 1.5 to 1 and t from -0.25 to 0, giving (2,0,0) and (3,1,0).
    // Zero-length segments are handled apart to avoid dividing by zero.
    const TVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r);
    float s = 0.0f, t = 0.0f;
    if (a <= 0.0f && e <= 0.0f) {
        // Two points.
    } else if (a <= 0.0f) {
        t = Clamp01(f / e);
    } else {
        const float c = d1.Dot(r);
        if (e <= 0.0f) {
            s = Clamp01(-c / a);
        } else {
            const float b = d1.Dot(d2);
            const float denominator = a * e - b * b;
            // Parallel segments have no single answer, so s starts at 0 and the clamping of t
            // corrects it where needed.
            s = denominator > 0.0f ? Clamp01((b * f - c * e) / denominator) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / a);
            }
        }
    }
    cp = p0 + d1 * s;
    cq = q0 + d2 * t;
}

// Tests the side planes only; the height of p above or below the face plays no part, and a point
// exactly on a boundary is inside.
bool InsideFacePrism(const Face* f, const TVector3& p)
{
    for (const ConeNode& node : f->cone)
        if (node.plane->Value(p) < 0.0f)
            return false;
    return true;
}

// The distance of a pair measured directly, as if it were final: Euclidean for vertices and edges, the signed
// plane distance where a face is involved (the face's side only counts a point inside its prism). False when the
// pair cannot be measured so (a face-face pair, or nothing of the other feature over the face).
bool MeasurePair(const Feature* f1, const Feature* f2, const TRigidTransform& t12, const TRigidTransform& t21,
                 float& distance, TVector3& cp1, TVector3& cp2)
{
    // A vertex becomes a segment of zero length, so one routine measures vertex and edge pairs
    // alike.
    auto ends = [&](const Feature* f, const TRigidTransform& t, TVector3& a, TVector3& b) {
        if (f->kind == FEATURE_VERTEX) {
            a = b = t.Apply(AsVertex(f)->coords);
        } else {
            a = t.Apply(AsEdge(f)->tail->coords);
            b = t.Apply(AsEdge(f)->head->coords);
        }
    };
    const TRigidTransform identity;
    if (f1->kind != FEATURE_FACE && f2->kind != FEATURE_FACE) {
        // Both in frame 2.
        TVector3 a0, a1, b0, b1, q1, q2;
        ends(f1, t12, a0, a1);
        ends(f2, identity, b0, b1);
        NearestOnSegments(a0, a1, b0, b1, q1, q2);
        distance = (q1 - q2).Length();
        cp1 = t21.Apply(q1);
        cp2 = q2;
        return true;
    }
    if (f1->kind == FEATURE_FACE && f2->kind == FEATURE_FACE)
        return false;
    // The face can be on either side. Working in its frame and choosing transforms and output
    // points by faceSecond lets the same loop serve both orders.
    const bool faceSecond = f2->kind == FEATURE_FACE;
    const Face* face = AsFace(faceSecond ? f2 : f1);
    const Feature* other = faceSecond ? f1 : f2;
    const TRigidTransform& toFace = faceSecond ? t12 : t21;
    const TRigidTransform& fromFace = faceSecond ? t21 : t12;
    TVector3 a, b;
    ends(other, toFace, a, b);
    bool found = false;
    // Only the ends of the other feature are tried, and only those over the face. The smaller
    // signed height wins, so -1 is preferred to 2.
    for (const TVector3& p : {a, b}) {
        if (!InsideFacePrism(face, p))
            continue;
        const float d = face->plane.Value(p);
        if (!found || d < distance) {
            found = true;
            distance = d;
            const TVector3 onFace = p - face->plane.normal * d;
            (faceSecond ? cp1 : cp2) = fromFace.Apply(p);
            (faceSecond ? cp2 : cp1) = onFace;
        }
    }
    return found;
}

void WriteTransform(FILE* file, const TRigidTransform& t)
{
    for (int row = 0; row < 3; ++row)
        std::fprintf(file, "[%+g %+g %+g]\n", double(t.rotation(row, 0)), double(t.rotation(row, 1)),
                     double(t.rotation(row, 2)));
    std::fprintf(file, "(%+g %+g %+g)", double(t.translation.x), double(t.translation.y), double(t.translation.z));
}

// Writes 48 bytes: nine rotation values in storage order, then the translation, in the machine's
// own byte order. This keeps the exact floats, which the rounded text form loses.
void WriteRawTransform(FILE* file, const TRigidTransform& t)
{
    float values[12];
    for (int i = 0; i < 9; ++i)
        values[i] = t.rotation.m[i];
    values[9] = t.translation.x;
    values[10] = t.translation.y;
    values[11] = t.translation.z;
    unsigned char bytes[48];
    std::memcpy(bytes, values, sizeof bytes);
    for (unsigned char byte : bytes)
        std::fputc(byte, file);
}

void WriteCycleDump(const Feature* f1, const Feature* f2, const TRigidTransform& t12, const TRigidTransform& t21)
{
    TVClipState& state = State();
    // Only dumps whose file could be opened count towards the limit. The message on stderr below
    // is printed in either case.
    if (state.dumps < VCLIP_DUMP_LIMIT) {
        if (FILE* file = std::fopen(state.dumpPath.c_str(), "a")) {
            ++state.dumps;
            std::fprintf(file, "(%s,%s)\n", state.firstName, state.secondName);
            std::fprintf(file, "%s\n", f1->GetName());
            std::fprintf(file, "%s\n*", f2->GetName());
            WriteRawTransform(file, t12);
            WriteRawTransform(file, t21);
            std::fprintf(file, "\nX12\n");
            WriteTransform(file, t12);
            std::fprintf(file, "\n\nX21\n");
            WriteTransform(file, t21);
            std::fprintf(file, "\n\n ***** \n");
            std::fclose(file);
        }
    }
    std::fputs("vclip cycle detected! \a\n", stderr);
    std::fflush(stderr);
}

} // namespace

// A null name is stored as empty, and a name longer than 79 characters is cut to fit. The text is
// copied, so the caller's strings need not outlive the call.
void SetVClipNodeNames(const char* first, const char* second)
{
    TVClipState& state = State();
    std::snprintf(state.firstName, sizeof state.firstName, "%s", first ? first : "");
    std::snprintf(state.secondName, sizeof state.secondName, "%s", second ? second : "");
}

void SetVClipDumpPath(const std::string& path)
{
    State().dumpPath = path;
    // A new path starts with the full allowance of dumps.
    State().dumps = 0;
}

int32_t GetVClipDumpCount() { return State().dumps; }

int64_t GetVClipGuardedCycles() { return State().guardedCycles; }

// f1 and f2 are both the starting pair and the result, so a caller can pass them in again. Each
// turn runs one handler, then ends on a final result, on the step limit or on a repeated pair. cp1
// and cp2 are in the frames of their own polyhedra.
float VClipRun(const CConvexPolyhedron& poly1, const CConvexPolyhedron& poly2, const TRigidTransform& t12,
               const TRigidTransform& t21, Feature*& f1, Feature*& f2, TVector3& cp1, TVector3& cp2, int32_t* steps)
{
    TRun run;
    // The last pairs held, newest at recent[(held - 1) % window]: a walk that comes back to one of them is going
    // round (rounding at a region boundary makes each step undo the one before). The pairs of such a cycle are
    // about equally near, so the run ends at the nearest of them, measured directly.
    Feature* recent[VCLIP_CYCLE_WINDOW][2];
    // Counts every pair remembered, not just those still kept; the remainder by the window size
    // gives the slot, so the oldest pair is overwritten once the window is full.
    int32_t held = 0;
    auto remember = [&] {
        recent[held % VCLIP_CYCLE_WINDOW][0] = f1;
        recent[held % VCLIP_CYCLE_WINDOW][1] = f2;
        ++held;
    };
    // The starting pair goes in too, so that a walk returning to it is noticed.
    remember();
    for (int32_t counter = 0;; ++counter) {
        int r = 0;
        // The first kind times 4 plus the second gives one case per pair: edge (1) and face (2)
        // make 6, face and edge 9. The mirrored cases swap features, scratches, transforms and
        // output points together; swapping only some would mix the frames.
        switch (f1->kind * 4 + f2->kind) {
        case 0: r = VertexVertex(run, f1, f2, t12, t21, cp1, cp2); break;
        case 1: r = VertexEdge(run, f1, f2, run.s1, run.s2, t12, t21, cp1, cp2); break;
        case 2: r = VertexFace(run, f1, f2, run.s1, t12, poly2, cp1, cp2); break;
        case 4: r = VertexEdge(run, f2, f1, run.s2, run.s1, t21, t12, cp2, cp1); break;
        case 5: r = EdgeEdge(run, f1, f2, t12, t21, cp1, cp2); break;
        case 6: r = EdgeFace(run, f1, f2, run.s1, t12, cp1, cp2); break;
        case 8: r = VertexFace(run, f2, f1, run.s2, t21, poly1, cp2, cp1); break;
        case 9: r = EdgeFace(run, f2, f1, run.s2, t21, cp2, cp1); break;
        default:
            // No handler makes a face-face pair; a caller that starts with one gets a clean restart next time.
            std::fputs("\ninvalid feature pair combination in vclip\n", stderr);
            std::fflush(stderr);
            if (!poly1.m_Vertices.empty() && !poly2.m_Vertices.empty()) {
                f1 = poly1.m_Vertices.front().get();
                f2 = poly2.m_Vertices.front().get();
            }
            if (steps)
                *steps = counter;
            return FLT_MAX;
        }
        // The last resort for a walk the window does not catch, such as a cycle with more pairs
        // than it holds.
        if (counter == VCLIP_STEP_LIMIT) {
            WriteCycleDump(f1, f2, t12, t21);
            if (steps)
                *steps = counter + 1;
            // The distance of the pair it holds rather than the 0 of a run that measured nothing, which a caller
            // would take for a contact.
            float d;
            TVector3 p1, p2;
            if (MeasurePair(f1, f2, t12, t21, d, p1, p2)) {
                cp1 = p1;
                cp2 = p2;
                return d;
            }
            return run.distance;
        }
        if (r != 0) {
            if (steps)
                *steps = counter + 1;
            return run.distance;
        }
        const int32_t window = held < VCLIP_CYCLE_WINDOW ? held : VCLIP_CYCLE_WINDOW;
        int32_t age = 0;
        // Searches from the newest pair back, so age is the shortest repeat. After A, B and then A
        // again, k = 1 finds B and k = 2 finds A, giving a cycle of two pairs. Since k is at most
        // held, the index stays non-negative.
        for (int32_t k = 1; k <= window && age == 0; ++k) {
            Feature* const* pair = recent[(held - k) % VCLIP_CYCLE_WINDOW];
            if (pair[0] == f1 && pair[1] == f2)
                age = k;
        }
        // A pair not seen lately is real progress, so it is remembered and the walk goes on.
        if (age == 0) {
            remember();
            continue;
        }
        // The cycle is the last age pairs.
        bool measured = false;
        float best = 0.0f;
        Feature* bestPair[2] = {f1, f2};
        for (int32_t k = 1; k <= age; ++k) {
            Feature* const* pair = recent[(held - k) % VCLIP_CYCLE_WINDOW];
            float d;
            TVector3 p1, p2;
            // Distances are signed, so a penetrating pair is preferred to one that is apart. The
            // points are stored together with the distance they belong to.
            if (MeasurePair(pair[0], pair[1], t12, t21, d, p1, p2) && (!measured || d < best)) {
                measured = true;
                best = d;
                bestPair[0] = pair[0];
                bestPair[1] = pair[1];
                cp1 = p1;
                cp2 = p2;
            }
        }
        ++State().guardedCycles;
        if (steps)
            *steps = counter + 1;
        if (!measured)
            return run.distance;
        // The walk may have stopped on another pair of the cycle, so the features are set to the
        // one measured as nearest, matching the points and the distance returned.
        f1 = bestPair[0];
        f2 = bestPair[1];
        return best;
    }
}
