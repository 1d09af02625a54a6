// Beam bundles: every primitive test goes through FindNearest.
#include "core/BeamArrayInfo.h"

#include <algorithm>

// Tests many beams against one primitive at a time. Each primitive test puts the shape in a
// visitor on the stack and hands it, with the shape's box, to one shared search, which leaves the
// winning record in the array's own m_Hit. Beams and boxes are matched by index, so both must be
// filled after resizing and before a test.
void BeamArrayInfo::Resize(int n)
{
    const size_t count = static_cast<size_t>(std::max(n, 0));
    m_Beams.resize(count);
    m_Boxes.resize(count);
}

void BeamArrayInfo::GetBounds(TBox& out) const
{
    if (m_Boxes.empty()) {
        out = TBox();
        return;
    }
    // The first box seeds the union; starting from a zero box would pull the origin into the
    // bounds.
    out = m_Boxes[0];
    for (size_t i = 1; i < m_Boxes.size(); ++i)
        out.Merge(m_Boxes[i]);
}

void BeamArrayInfo::GetDirection(TVector3& out) const
{
    if (m_Beams.empty())
        out.Set(0, 0, 0);
    else
        m_Beams[0].GetDirection(out);
}

bool BeamArrayInfo::TestBox(const TBox& box)
{
    BeamBoxIntersector v(box);
    return FindNearest(v, box);
}

bool BeamArrayInfo::TestTriangle(const TVector3& q0, const TVector3& q1, const TVector3& q2, const TVector3& normal,
                                 bool, const TBox* box)
{
    // Declared at function level because box may point at it until the search ends.
    TBox own;
    if (box == nullptr)
        box = &own.FromTriangle(q0, q1, q2);
    BeamPolyIntersector v(q0, q1, q2, normal);
    return FindNearest(v, *box);
}

bool BeamArrayInfo::TestTriangle2Sided(const TVector3& q0, const TVector3& q1, const TVector3& q2,
                                       const TVector3& normal, bool, const TBox* box)
{
    TBox own;
    if (box == nullptr)
        box = &own.FromTriangle(q0, q1, q2);
    BeamPoly2SidedIntersector v(q0, q1, q2, normal);
    return FindNearest(v, *box);
}

bool BeamArrayInfo::TestSphere(const TVector3& centre, float radius)
{
    TBox box;
    box.FromCenterRadius(centre, radius);
    BeamSphereIntersector v(centre, radius);
    return FindNearest(v, box);
}

bool BeamArrayInfo::TestPolyhedron(CPolyhedronNode*, const COrientation*) { return false; }

bool BeamArrayInfo::FindNearest(BeamIntersectedObject& visitor, const TBox& primitiveBox)
{
    bool touched = false;
    bool recorded = false;
    IntersectionHit best = m_Hit;
    // The primitive's box is not grown by a beam radius, so m_Boxes must already include it or
    // side contacts are skipped.
    const size_t n = std::min(m_Beams.size(), m_Boxes.size());
    for (size_t i = 0; i < n; ++i) {
        if (!m_Boxes[i].OverlapsInclusive(primitiveBox))
            continue;
        BeamInfo& beam = m_Beams[i];
        beam.m_Flags = m_Flags & ~INTERSECT_SHARED_INSTANCE;
        // Each beam must beat the nearest hit so far; a strictly nearer one wins.
        beam.m_Hit = best;
        if (!visitor.Intersect(beam))
            continue;
        touched = true;
        // A beam can report contact without improving the record, so contact and record are
        // tracked apart. With hits at 0.6, 0.4 and 0.4, the second beam's record stays.
        if (beam.m_Hit.t < best.t) {
            best = beam.m_Hit;
            recorded = true;
        }
    }
    if (recorded)
        m_Hit = best;
    return touched;
}
