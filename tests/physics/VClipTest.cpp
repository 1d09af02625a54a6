// Closest features of convex polyhedra: distances against a brute-force measure on random hulls, the contact and
// degenerate cases, the cycle cap and its dump, the feature-pair cache and the polyhedron query of moving bodies.
#include "physics/convex/VClip.h"
#include "physics/PolyhedronInfo.h"
#include "physics/convex/FeaturePairCache.h"
#include "physics/convex/PolyhedronNode.h"
#include "tests/DebugCapture.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

CConvexPolyhedron* HullOf(const std::vector<TVector3>& points)
{
    auto* poly = new CConvexPolyhedron();
    for (size_t i = 0; i < points.size(); ++i)
        poly->AddVertex(points[i], ("p" + std::to_string(i)).c_str());
    EXPECT_EQ(poly->BuildHull(), 0);
    poly->Check();
    return poly;
}

std::vector<TVector3> BoxCorners(TVector3 lo, TVector3 hi)
{
    std::vector<TVector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    return corners;
}

CConvexPolyhedron* UnitCube() { return HullOf(BoxCorners({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})); }

TRigidTransform Translation(TVector3 t)
{
    TRigidTransform out;
    out.translation = t;
    return out;
}

// A rotation about a unit axis through the matrix of a frame turned by angle.
TRigidTransform Rotation(TVector3 axis, float angle, TVector3 t)
{
    COrientation frame;
    axis.Normalize();
    frame.RotateAboutAxis(axis, angle);
    frame.m_Position = t;
    return FrameTransform(frame);
}

struct TPair
{
    PolyhedronRef a, b;
};

float RunFromFirstVertices(const CConvexPolyhedron& a, const CConvexPolyhedron& b, const TRigidTransform& t12,
                           TVector3& cp1, TVector3& cp2, Feature** out1 = nullptr, Feature** out2 = nullptr,
                           int32_t* steps = nullptr)
{
    Feature* f1 = a.m_Vertices.front().get();
    Feature* f2 = b.m_Vertices.front().get();
    const float d = VClipRun(a, b, t12, t12.Inverse(), f1, f2, cp1, cp2, steps);
    if (out1)
        *out1 = f1;
    if (out2)
        *out2 = f2;
    return d;
}

// Brute force: the distance of two disjoint convex polyhedra is reached by a vertex against a face or by two
// edges.
float SegmentDistance(TVector3 p0, TVector3 p1, TVector3 q0, TVector3 q1)
{
    const TVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r);
    float s = 0, t = 0;
    const float c = d1.Dot(r), b = d1.Dot(d2), denom = a * e - b * b;
    s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
    t = (b * s + f) / e;
    if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
    } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).Length();
}

float PointFaceDistance(TVector3 p, const Face& face)
{
    float inside = true;
    float best = FLT_MAX;
    for (const ConeNode& node : face.cone) {
        const Edge* e = static_cast<const Edge*>(node.neighbour);
        if (node.plane->Value(p) < 0)
            inside = false;
        best = std::min(best, SegmentDistance(p, p, e->tail->coords, e->head->coords));
    }
    return inside ? std::fabs(face.plane.Value(p)) : best;
}

float BruteForceDistance(const CConvexPolyhedron& a, const CConvexPolyhedron& b, const TRigidTransform& t12)
{
    float best = FLT_MAX;
    const TRigidTransform t21 = t12.Inverse();
    for (const auto& v : a.m_Vertices)
        for (const auto& f : b.m_Faces)
            best = std::min(best, PointFaceDistance(t12.Apply(v->coords), *f));
    for (const auto& v : b.m_Vertices)
        for (const auto& f : a.m_Faces)
            best = std::min(best, PointFaceDistance(t21.Apply(v->coords), *f));
    for (const auto& e1 : a.m_Edges)
        for (const auto& e2 : b.m_Edges)
            best = std::min(best, SegmentDistance(t12.Apply(e1->tail->coords), t12.Apply(e1->head->coords),
                                                  e2->tail->coords, e2->head->coords));
    return best;
}

// The largest gap along any separating-axis candidate (face normals and edge pairs): > 0 means apart.
float LargestSeparation(const CConvexPolyhedron& a, const CConvexPolyhedron& b, const TRigidTransform& t12)
{
    std::vector<TVector3> pa, pb;
    for (const auto& v : a.m_Vertices)
        pa.push_back(t12.Apply(v->coords));
    for (const auto& v : b.m_Vertices)
        pb.push_back(v->coords);
    std::vector<TVector3> axes;
    for (const auto& f : a.m_Faces)
        axes.push_back(t12.ApplyRotation(f->plane.normal));
    for (const auto& f : b.m_Faces)
        axes.push_back(f->plane.normal);
    for (const auto& e1 : a.m_Edges)
        for (const auto& e2 : b.m_Edges) {
            TVector3 k = Cross(t12.ApplyRotation(e1->u), e2->u);
            if (k.Normalize())
                axes.push_back(k);
        }
    float best = -FLT_MAX;
    for (const TVector3& axis : axes) {
        float minA = FLT_MAX, maxA = -FLT_MAX, minB = FLT_MAX, maxB = -FLT_MAX;
        for (const TVector3& p : pa)
            minA = std::min(minA, p.Dot(axis)), maxA = std::max(maxA, p.Dot(axis));
        for (const TVector3& p : pb)
            minB = std::min(minB, p.Dot(axis)), maxB = std::max(maxB, p.Dot(axis));
        best = std::max(best, std::max(minB - maxA, minA - maxB));
    }
    return best;
}

struct TRandom
{
    uint32_t seed;
    float Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

CPolyhedronNode* LeafNode(CConvexPolyhedron* poly, const char* name, TVector3 placement = {})
{
    auto* node = new CPolyhedronNode();
    node->m_Polyhedron.Assign(poly);
    node->m_Placement.tx = placement.x;
    node->m_Placement.ty = placement.y;
    node->m_Placement.tz = placement.z;
    node->m_ToReference = Translation(placement);
    node->m_FromReference = node->m_ToReference.Inverse();
    std::snprintf(node->m_Name, sizeof node->m_Name, "%s", name);
    return node;
}

} // namespace

TEST(VClipTest, CubesApartEndOnTheirFacingFaces)
{
    PolyhedronRef a(UnitCube()), b(UnitCube());
    ASSERT_EQ(a->m_Faces.size(), 6u);
    TVector3 cp1, cp2;
    // Cube 2's frame sees cube 1 two units along -x: a gap of 1.
    const float d = RunFromFirstVertices(*a, *b, Translation({-2, 0, 0}), cp1, cp2);
    EXPECT_FLOAT_EQ(d, 1.0f);
    EXPECT_FLOAT_EQ(cp1.x, 0.5f);
    EXPECT_FLOAT_EQ(cp2.x, -0.5f);
}

TEST(VClipTest, RandomHullPairsMatchTheBruteForceDistance)
{
    TRandom random{12345};
    int separated = 0;
    for (int pair = 0; pair < 200; ++pair) {
        auto cloud = [&](int n) {
            std::vector<TVector3> points;
            for (int i = 0; i < n; ++i)
                points.emplace_back(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1));
            return points;
        };
        PolyhedronRef a(HullOf(cloud(6 + pair % 20))), b(HullOf(cloud(6 + (pair * 7) % 30)));
        const TVector3 axis(random.Range(-1, 1), random.Range(-1, 1), random.Range(0.1f, 1));
        const TVector3 offset(random.Range(-4, 4), random.Range(-4, 4), random.Range(-4, 4));
        const TRigidTransform t12 = Rotation(axis, random.Range(0, 6.28f), offset);
        const float expected = BruteForceDistance(*a, *b, t12);
        TVector3 cp1, cp2;
        int32_t steps = 0;
        const float d = RunFromFirstVertices(*a, *b, t12, cp1, cp2, nullptr, nullptr, &steps);
        EXPECT_LT(steps, VCLIP_STEP_LIMIT) << pair;
        if (d > 0.0f) {
            ++separated;
            EXPECT_NEAR(d, expected, 1e-3f * std::max(1.0f, expected)) << pair;
            // The points are on the polyhedra and as far apart as the distance says.
            EXPECT_NEAR((t12.Apply(cp1) - cp2).Length(), d, 1e-3f) << pair;
        } else {
            // Touching or overlapping: no axis separates them.
            EXPECT_LT(LargestSeparation(*a, *b, t12), 1e-4f) << pair << " d " << d;
        }
    }
    EXPECT_GT(separated, 100);
}

TEST(VClipTest, ContactAndDegenerateCases)
{
    PolyhedronRef a(UnitCube()), b(UnitCube());
    TVector3 cp1, cp2;
    // Interpenetrating by a quarter.
    EXPECT_LE(RunFromFirstVertices(*a, *b, Translation({0.75f, 0.1f, 0.05f}), cp1, cp2), 0.0f);
    // A vertex of cube 1 exactly on cube 2's top face, inside it: touching, distance 0.
    {
        const TRigidTransform t12 = Translation({0.5f, 0.5f, 1.0f});
        Feature* f1 = nullptr;
        for (const auto& v : a->m_Vertices)
            if (v->coords == TVector3(-0.5f, -0.5f, -0.5f))
                f1 = v.get();
        Feature* f2 = nullptr;
        for (const auto& f : b->m_Faces)
            if (f->plane.normal.z > 0.99f)
                f2 = f.get();
        ASSERT_TRUE(f1 && f2);
        EXPECT_EQ(VClipRun(*a, *b, t12, t12.Inverse(), f1, f2, cp1, cp2), 0.0f);
        EXPECT_EQ(cp2, TVector3(0, 0, 0.5f));
    }
    // Parallel vertical edges diagonally apart, started on that edge pair: the point on the first edge is one of
    // its ends, never a point in between.
    {
        auto verticalEdge = [](const CConvexPolyhedron& p, float x, float y) -> Feature* {
            for (const auto& e : p.m_Edges)
                if (e->tail->coords.x == x && e->tail->coords.y == y && e->head->coords.x == x &&
                    e->head->coords.y == y)
                    return e.get();
            return nullptr;
        };
        Feature* f1 = verticalEdge(*a, 0.5f, 0.5f);
        Feature* f2 = verticalEdge(*b, -0.5f, -0.5f);
        ASSERT_TRUE(f1 && f2);
        const TRigidTransform t12 = Translation({-2, -2, 0.3f});
        const float d = VClipRun(*a, *b, t12, t12.Inverse(), f1, f2, cp1, cp2);
        EXPECT_NEAR(d, std::sqrt(2.0f), 1e-5f);
        EXPECT_EQ(f1->kind, FEATURE_EDGE);
        EXPECT_EQ(f2->kind, FEATURE_EDGE);
        EXPECT_EQ(std::fabs(cp1.z), 0.5f);
    }
    // A face-face start is refused and leaves a pair a later run can start from.
    {
        Feature* f1 = a->m_Faces.front().get();
        Feature* f2 = b->m_Faces.front().get();
        const TRigidTransform t12 = Translation({-2, 0, 0});
        EXPECT_EQ(VClipRun(*a, *b, t12, t12.Inverse(), f1, f2, cp1, cp2), FLT_MAX);
        EXPECT_EQ(f1->kind, FEATURE_VERTEX);
        EXPECT_EQ(f2->kind, FEATURE_VERTEX);
        EXPECT_FLOAT_EQ(VClipRun(*a, *b, t12, t12.Inverse(), f1, f2, cp1, cp2), 1.0f);
    }
}

TEST(VClipTest, TriangulatedSidesEndWithinTheCap)
{
    // Flat sides split into two triangles each: the coplanar neighbours a hull build would merge.
    auto* poly = new CConvexPolyhedron();
    for (const TVector3& p : BoxCorners({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}))
        poly->AddVertex(p, "c");
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        Vertex* t1[3] = {poly->m_Vertices[size_t(q[0])].get(), poly->m_Vertices[size_t(q[1])].get(),
                         poly->m_Vertices[size_t(q[2])].get()};
        Vertex* t2[3] = {poly->m_Vertices[size_t(q[0])].get(), poly->m_Vertices[size_t(q[2])].get(),
                         poly->m_Vertices[size_t(q[3])].get()};
        poly->AddFace("t", t1, 3, false);
        poly->AddFace("t", t2, 3, false);
    }
    PolyhedronRef a(poly), b(UnitCube());
    CScratchDir dir("vclip_coplanar");
    SetVClipDumpPath(dir.Path() + "/vclipCrash");
    TRandom random{99};
    for (int i = 0; i < 100; ++i) {
        const TRigidTransform t12 = Rotation({random.Range(-1, 1), random.Range(-1, 1), 1}, random.Range(0, 6.28f),
                                             {random.Range(-3, 3), random.Range(-3, 3), random.Range(-3, 3)});
        TVector3 cp1, cp2;
        int32_t steps = 0;
        const float d = RunFromFirstVertices(*a, *b, t12, cp1, cp2, nullptr, nullptr, &steps);
        EXPECT_LE(steps, VCLIP_STEP_LIMIT + 1);
        EXPECT_TRUE(std::isfinite(d));
    }
    SetVClipDumpPath("vclipCrash");
}

TEST(VClipTest, ACycleIsCutAtTheCapAndDumpedABoundedNumberOfTimes)
{
    // A ring of vertices longer than the cycle window: each vertex's cone always sends the walk to its edge and
    // each edge always sends it on to its head, the next vertex round the ring.
    constexpr int RING = VCLIP_CYCLE_WINDOW;
    auto* poly = new CConvexPolyhedron();
    std::vector<Vertex*> ring;
    for (int i = 0; i < RING; ++i)
        ring.push_back(poly->AddVertex({float(i), 0, 0}, ("r" + std::to_string(i)).c_str()));
    // A plane whose value is always -1 (never passed towards an edge's tail, always left towards a vertex's edge)
    // and one always +1 (always passed towards the head).
    TPlane negative{{0, 0, 0}, -1.0f}, positive{{0, 0, 0}, 1.0f};
    for (int i = 0; i < RING; ++i) {
        auto edge = std::make_unique<Edge>();
        edge->tail = ring[size_t(i)];
        edge->head = ring[size_t((i + 1) % RING)];
        edge->length = 1;
        edge->u = {1, 0, 0};
        edge->tailPlane = negative;
        edge->headPlane = positive;
        ring[size_t(i)]->cone.push_back({&negative, edge.get()});
        poly->m_Edges.push_back(std::move(edge));
    }
    PolyhedronRef a(poly), b(new CConvexPolyhedron());
    b->AddVertex({5, 5, 5}, "far");

    CScratchDir dir("vclip_cycle");
    const std::string path = dir.Path() + "/vclipCrash";
    SetVClipDumpPath(path);
    SetVClipNodeNames("first", "second");
    auto blocks = [&] {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (size_t at = text.find(" ***** \n"); at != std::string::npos; at = text.find(" ***** \n", at + 1))
            ++n;
        return std::make_pair(n, text);
    };
    for (int run = 1; run <= VCLIP_DUMP_LIMIT + 3; ++run) {
        TVector3 cp1, cp2;
        int32_t steps = 0;
        const float d = RunFromFirstVertices(*a, *b, TRigidTransform(), cp1, cp2, nullptr, nullptr, &steps);
        EXPECT_EQ(steps, VCLIP_STEP_LIMIT + 1);
        // The pair it stopped at is measured: far apart, not the 0 that would read as a contact.
        EXPECT_GT(d, 5.0f);
        EXPECT_EQ(blocks().first, std::min(run, VCLIP_DUMP_LIMIT)) << run;
    }
    const std::string text = blocks().second;
    EXPECT_EQ(text.rfind("(first,second)\n", 0), 0u);
    EXPECT_NE(text.find("\nX12\n[+1 +0 +0]\n"), std::string::npos);
    EXPECT_EQ(GetVClipDumpCount(), VCLIP_DUMP_LIMIT);
    SetVClipDumpPath("vclipCrash");
}

// Points on the unit sphere from a linear congruential sequence, all on the hull (the benchmark's hulls).
CConvexPolyhedron* SphereHull(int n, uint32_t seed)
{
    auto* poly = new CConvexPolyhedron();
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < n; ++i) {
        TVector3 p(next(), next(), next());
        if (!p.Normalize())
            p = {1, 0, 0};
        poly->AddVertex(p, ("v" + std::to_string(i)).c_str());
    }
    poly->BuildHull();
    return poly;
}

Feature* FeatureNamed(const CConvexPolyhedron& poly, const std::string& name)
{
    for (const auto& v : poly.m_Vertices)
        if (name == v->GetName())
            return v.get();
    for (const auto& e : poly.m_Edges)
        if (name == e->GetName())
            return e.get();
    for (const auto& f : poly.m_Faces)
        if (name == f->GetName())
            return f.get();
    return nullptr;
}

TEST(VClipTest, AWalkThatComesBackToAPairEndsThereAtTheNearestPairOfTheCycle)
{
    // Two 200-vertex hulls whose frames were turned a little at a time until their rotations had shrunk by about
    // 0.1% (a transform that is no longer rigid, so the two sides' views of the pair disagree): from these warm
    // starts the walk went round four pairs until the step limit. Recorded from the benchmark's queries.
    PolyhedronRef a(SphereHull(200, 7)), b(SphereHull(200, 11));
    struct TCase
    {
        const char *first, *second;
        float rotation[9];
        TVector3 translation;
    } cases[] = {
        {"v6",
         "v189:v17",
         {-0x1.31755p-2f, 0x1.e878eap-1f, 0x0p+0f, 0x1.745a0cp-2f, 0x1.d1b032p-4f, 0x1.d8d7d8p-1f, 0x1.c31d64p-1f,
          0x1.1a18ecp-2f, -0x1.86495p-2f},
         {-0x1.4p+1f, 0x1.7cfa4p-7f, 0x1.29058ap-2f}},
        {"f0",
         "v17",
         {0x1.fbc8fp-1f, 0x1.b232ecp-4f, 0x0p+0f, 0x1.36b874p-4f, -0x1.6b6146p-1f, 0x1.612aap-1f, 0x1.2b8042p-4f,
          -0x1.5e425p-1f, -0x1.6e6578p-1f},
         {-0x1.4p+1f, 0x1.90d5b8p-6f, 0x1.4b04fcp-3f}},
        {"v195:v193",
         "v189",
         {-0x1.594a54p-4f, 0x1.fcbd3p-1f, 0x0p+0f, 0x1.15a1dap-1f, 0x1.78de36p-5f, -0x1.a90628p-1f, -0x1.a65128p-1f,
          -0x1.1ea25ap-4f, -0x1.17696ep-1f},
         {-0x1.4p+1f, -0x1.37bf86p-4f, 0x1.2fbd4cp-2f}},
    };
    for (const TCase& c : cases) {
        TRigidTransform t12;
        for (int i = 0; i < 9; ++i)
            t12.rotation.m[i] = c.rotation[i];
        t12.translation = c.translation;
        Feature* f1 = FeatureNamed(*a, c.first);
        Feature* f2 = FeatureNamed(*b, c.second);
        ASSERT_TRUE(f1 && f2) << c.first << " " << c.second;
        const int64_t cyclesBefore = GetVClipGuardedCycles();
        const int32_t dumpsBefore = GetVClipDumpCount();
        TVector3 cp1, cp2;
        int32_t steps = 0;
        const float d = VClipRun(*a, *b, t12, t12.Inverse(), f1, f2, cp1, cp2, &steps);
        // Caught when it came back to a pair, long before the step limit, without a dump.
        EXPECT_EQ(GetVClipGuardedCycles(), cyclesBefore + 1) << c.first;
        EXPECT_LE(steps, VCLIP_CYCLE_WINDOW + 1) << c.first;
        EXPECT_EQ(GetVClipDumpCount(), dumpsBefore);
        // Apart (the spheres are 2.5 apart), at the distance its two points are apart, near the true one. The
        // transform is not rigid, so the brute force measure is only good to its shrinkage.
        EXPECT_GT(d, 0.4f) << c.first;
        EXPECT_NEAR((t12.Apply(cp1) - cp2).Length(), d, 0.005f) << c.first;
        EXPECT_NEAR(d, BruteForceDistance(*a, *b, t12), 0.01f) << c.first;
        // The same pair under the rigid transform the frames should have had: no cycle, the exact distance.
        TRigidTransform rigid = t12;
        TVector3 x = t12.rotation.GetRow(0), y = t12.rotation.GetRow(1);
        ASSERT_TRUE(x.Normalize());
        y = y - x * x.Dot(y);
        ASSERT_TRUE(y.Normalize());
        rigid.rotation.SetRow(0, x);
        rigid.rotation.SetRow(1, y);
        rigid.rotation.SetRow(2, Cross(x, y));
        Feature* g1 = FeatureNamed(*a, c.first);
        Feature* g2 = FeatureNamed(*b, c.second);
        const float exact = VClipRun(*a, *b, rigid, rigid.Inverse(), g1, g2, cp1, cp2, &steps);
        EXPECT_EQ(GetVClipGuardedCycles(), cyclesBefore + 1) << c.first;
        EXPECT_NEAR(exact, BruteForceDistance(*a, *b, rigid), 1e-4f) << c.first;
        EXPECT_NEAR((rigid.Apply(cp1) - cp2).Length(), exact, 1e-4f) << c.first;
    }
}

TEST(FeaturePairCacheTest, QueriesResumeFromTheCachedPairAndPairsAreOrdered)
{
    CPolyhedronNode* a = LeafNode(UnitCube(), "a");
    CPolyhedronNode* b = LeafNode(UnitCube(), "b");
    TVector3 cp1, cp2;
    int32_t first = 0, second = 0;
    const TRigidTransform t = Translation({3, 0.2f, 0.1f});
    EXPECT_FLOAT_EQ(VClipQuery(a, b, t, cp1, cp2, &first), 2.0f);
    EXPECT_FLOAT_EQ(VClipQuery(a, b, t, cp1, cp2, &second), 2.0f);
    EXPECT_GT(first, 1);
    EXPECT_EQ(second, 1);
    FeaturePairCache& cache = FeaturePairCache::Get();
    EXPECT_NE(cache.Find(a, b), nullptr);
    EXPECT_EQ(cache.Find(b, a), nullptr);
    VClipQuery(b, a, t.Inverse(), cp1, cp2);
    ASSERT_NE(cache.Find(b, a), nullptr);
    EXPECT_NE(cache.Find(b, a), cache.Find(a, b));
    // A destroyed node takes its entries with it.
    DestroyPolyhedronTree(a);
    EXPECT_EQ(cache.Find(a, b), nullptr);
    EXPECT_EQ(cache.Find(b, a), nullptr);
    DestroyPolyhedronTree(b);
}

TEST(FeaturePairCacheTest, GrowsThroughThePrimesAndKeepsEveryPair)
{
    FeaturePairCache cache(3000);
    EXPECT_EQ(cache.GetBucketCount(), 3079u);
    EXPECT_EQ(FeaturePairCache::PrimeAtLeast(1), 53u);
    EXPECT_EQ(FeaturePairCache::PrimeAtLeast(6152), 12289u);
    EXPECT_EQ(FeaturePairCache::PrimeAtLeast(size_t(1) << 40), 4294967291u);
    std::vector<CPolyhedronNode> nodes(3080);
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        cache.FindOrInsert(&nodes[i], &nodes[i + 1]).f1 = reinterpret_cast<Feature*>(i + 1);
    EXPECT_EQ(cache.GetBucketCount(), 3079u);
    cache.FindOrInsert(&nodes[0], &nodes[0]);
    EXPECT_EQ(cache.GetCount(), 3080u);
    EXPECT_EQ(cache.GetBucketCount(), 6151u);
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const FeaturePairEntry* e = cache.Find(&nodes[i], &nodes[i + 1]);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->f1, reinterpret_cast<Feature*>(i + 1));
    }
    cache.Forget(&nodes[1]);
    EXPECT_EQ(cache.GetCount(), 3078u);
    EXPECT_EQ(cache.Find(&nodes[0], &nodes[1]), nullptr);
    EXPECT_NE(cache.Find(&nodes[2], &nodes[3]), nullptr);
}

TEST(FeaturePairCacheTest, CompoundTreesDescendWhereTheHullsOverlap)
{
    // Two cubes 4 apart under one hull; a small cube in the gap touches the hull but neither child.
    CPolyhedronNode* compound = LeafNode(nullptr, "compound");
    compound->m_Children.push_back(LeafNode(UnitCube(), "left", {-2, 0, 0}));
    compound->m_Children.push_back(LeafNode(UnitCube(), "right", {2, 0, 0}));
    ASSERT_EQ(compound->BuildCompoundHull(), 0);
    CPolyhedronNode* small = LeafNode(HullOf(BoxCorners({-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f})), "small");
    TVector3 cp1, cp2;
    // The small cube at x = 0.5: 0.8 from the right cube, 1.8 from the left one.
    const float d = VClipQuery(small, compound, Translation({0.5f, 0, 0}), cp1, cp2);
    EXPECT_NEAR(d, 0.8f, 1e-5f);
    EXPECT_NEAR(cp2.x, 1.5f, 1e-5f);
    EXPECT_NEAR(cp1.x, 0.2f, 1e-5f);
    // A hull without faces is no reason to stop: the query goes down to the children.
    compound->m_Polyhedron.Assign(new CConvexPolyhedron());
    EXPECT_NEAR(VClipQuery(small, compound, Translation({0.5f, 0, 0}), cp1, cp2), 0.8f, 1e-5f);
    // An empty leaf is far away.
    CPolyhedronNode* empty = LeafNode(new CConvexPolyhedron(), "empty");
    EXPECT_EQ(VClipQuery(small, empty, TRigidTransform(), cp1, cp2), FLT_MAX);
    DestroyPolyhedronTree(compound);
    DestroyPolyhedronTree(small);
    DestroyPolyhedronTree(empty);
}

TEST(PolyhedronInfoTest, MovingHullsReportNormalFractionAndTheDistanceLineOnlyWhenAsked)
{
    CPolyhedronNode* mover = LeafNode(UnitCube(), "mover");
    CPolyhedronNode* ground = LeafNode(UnitCube(), "ground");
    COrientation groundFrame, start, end;
    start.m_Position = {0.1f, 0.05f, 2.0f};
    end.m_Position = {0.1f, 0.05f, 0.8f};
    CPolyhedronInfo query;
    query.m_Node = mover;
    query.m_StartFrame = &start;
    query.m_EndFrame = &end;
    // Apart at the end of the move: nothing is written.
    {
        COrientation high = end;
        high.m_Position.z = 1.5f;
        query.m_EndFrame = &high;
        query.m_Hit.point = {7, 7, 7};
        EXPECT_FALSE(query.TestPolyhedron(ground, &groundFrame));
        EXPECT_EQ(query.m_Hit.point, TVector3(7, 7, 7));
        EXPECT_FALSE(query.m_Hit.IsHit());
        query.m_EndFrame = &end;
    }
    CDebugCapture capture;
    query.ResetHit();
    ASSERT_TRUE(query.TestPolyhedron(ground, &groundFrame));
    EXPECT_EQ(capture.Count("Dist:"), 0);
    // From the ground up towards the mover; the gap of 1 closes at 1 / 1.2 of the way to an overlap of 0.2.
    EXPECT_NEAR(query.m_Hit.normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(query.m_Hit.t, 1.0f / 1.2f, 1e-4f);
    EXPECT_NEAR(query.m_Hit.point.z, 0.5f, 1e-5f);
    CPolyhedronInfo::s_DebugOutput = true;
    query.ResetHit();
    query.TestPolyhedron(ground, &groundFrame);
    CPolyhedronInfo::s_DebugOutput = false;
    EXPECT_EQ(capture.Count("Dist: "), 1);
    EXPECT_EQ(PolyhedronContactFraction(-0.1f, -0.5f), 0.0f);
    EXPECT_EQ(PolyhedronContactFraction(1.0f, -1.0f), 0.5f);
    DestroyPolyhedronTree(mover);
    DestroyPolyhedronTree(ground);
}
