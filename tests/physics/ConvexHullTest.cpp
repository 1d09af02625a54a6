// Hulls of point sets through the incremental builder and through qhull, and the polyhedra built from them.
#include "physics/convex/ConvexHull3D.h"
#include "physics/convex/ConvexPolyhedron.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The three low bits of i choose lo or hi for x, y and z in turn, so corner 5 (binary 101) of the
// default box is (2, 0, 3). Tests that hand the corners and the hull's indices to other code rely
// on this fixed order.
std::vector<TVector3> BoxCorners(TVector3 lo = {0, 0, 0}, TVector3 hi = {2, 1, 3})
{
    std::vector<TVector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    return p;
}

// The mean of the points lies strictly inside their hull whenever they span a volume, which is why
// the tests use it as the inside point. The list must not be empty, since the sum is divided by
// its size.
TVector3 Centroid(const std::vector<TVector3>& p)
{
    TVector3 sum;
    for (const auto& v : p)
        sum += v;
    return sum * (1.0f / float(p.size()));
}

// The hull as a set of outward planes: each triangle's normal direction (rounded) with its offset.
std::set<std::array<int, 4>> Planes(const std::vector<TVector3>& points, const std::vector<THullTriangle>& tris)
{
    std::set<std::array<int, 4>> planes;
    for (const auto& t : tris) {
        // Hull triangles run clockwise seen from outside, so c comes before b in the cross product
        // to make the normal point out. With a = (0,0,0), b = (1,0,0), c = (0,1,0) it gives (0, 0,
        // -1), away from a fourth point at z = 1.
        TVector3 n = Cross(points[t.c] - points[t.a], points[t.b] - points[t.a]);
        n.Normalize();
        const float d = n.Dot(points[t.a]);
        // Rounding to thousandths absorbs float noise, so coplanar triangles fall on one entry of
        // the set. Both triangles of the default box's top give {0, 0, 1000, 3000}, and its twelve
        // triangles leave six planes.
        planes.insert({int(std::lround(n.x * 1000)), int(std::lround(n.y * 1000)), int(std::lround(n.z * 1000)),
                       int(std::lround(d * 1000))});
    }
    return planes;
}

std::set<std::array<int, 4>> Planes(const CConvexPolyhedron& poly)
{
    std::set<std::array<int, 4>> planes;
    for (const auto& f : poly.m_Faces) {
        const TVector3& n = f->plane.normal;
        // The face's plane keeps its offset with the opposite sign to the n.Dot(a) used for
        // triangles, so d is negated here. Without that the two kinds of set could not be
        // compared.
        planes.insert({int(std::lround(n.x * 1000)), int(std::lround(n.y * 1000)), int(std::lround(n.z * 1000)),
                       int(std::lround(-f->plane.d * 1000))});
    }
    return planes;
}

// Every triangle faces away from the inside point and every edge is used by exactly two triangles.
void ExpectClosedAndOutward(const std::vector<TVector3>& p, const std::vector<THullTriangle>& tris,
                            const TVector3& inside, const std::string& what)
{
    std::map<std::pair<int, int>, int> uses;
    for (const auto& t : tris) {
        const TVector3 n = Cross(p[t.c] - p[t.a], p[t.b] - p[t.a]);
        // The comparison is strict, so a triangle without area, whose normal is zero, fails here
        // as well as one that faces inwards.
        EXPECT_GT(n.Dot(p[t.a] - inside), 0.0f) << what;
        // Neighbouring triangles run along their shared edge in opposite directions. Putting the
        // smaller index first makes 2-5 and 5-2 the same key, and the modulo closes the loop from
        // c back to a.
        const int idx[3] = {t.a, t.b, t.c};
        for (int i = 0; i < 3; ++i)
            ++uses[{std::min(idx[i], idx[(i + 1) % 3]), std::max(idx[i], idx[(i + 1) % 3])}];
    }
    // A hole leaves its border edges with a count of 1, and a doubled or overlapping triangle
    // pushes an edge above 2.
    for (const auto& [edge, count] : uses)
        EXPECT_EQ(count, 2) << what << " edge " << edge.first << "-" << edge.second;
}

// A closed surface of triangles with V corners has 2V - 4 of them, so a box gives 12 and an
// octahedron 8. Points added inside the box or on its sides must not change its count or its
// planes.
TEST(ConvexHull3DTest, KnownPointSets)
{
    const std::vector<TVector3> box = BoxCorners();
    std::vector<TVector3> withCentre = box;
    withCentre.push_back(Centroid(box));
    std::vector<TVector3> withSides = box;
    // These six points lie exactly in the box's sides. If they were taken as corners the hull
    // would have 14 corners and 24 triangles instead of 12.
    for (const TVector3& m : {TVector3(1, 0.5f, 0), TVector3(1, 0.5f, 3), TVector3(0, 0.5f, 1.5f),
                              TVector3(2, 0.5f, 1.5f), TVector3(1, 0, 1.5f), TVector3(1, 1, 1.5f)})
        withSides.push_back(m);
    // Here the first point is an inside one and each corner's index moves up by one. The hull can
    // therefore be compared with the plain box by planes, but not by indices.
    std::vector<TVector3> centreFirst = {Centroid(box)};
    centreFirst.insert(centreFirst.end(), box.begin(), box.end());
    struct TCase
    {
        const char* what;
        std::vector<TVector3> points;
        size_t triangles;
    } cases[] = {
        {"box corners", box, 12},
        {"corners and centre", withCentre, 12},
        {"corners and side middles", withSides, 12},
        {"centre first", centreFirst, 12},
        {"octahedron", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, 8},
    };
    // The planes of the plain box are worked out once and serve as the reference for all the box
    // cases. The first case below checks that same point set for success, count and closedness.
    const auto boxPlanes = [&] {
        std::vector<THullTriangle> t;
        ConvexHull3D(box.data(), uint32_t(box.size()), t);
        return Planes(box, t);
    }();
    for (const auto& c : cases) {
        std::vector<THullTriangle> tris;
        ASSERT_TRUE(ConvexHull3D(c.points.data(), uint32_t(c.points.size()), tris)) << c.what;
        EXPECT_EQ(tris.size(), c.triangles) << c.what;
        ExpectClosedAndOutward(c.points, tris, Centroid(c.points), c.what);
        // Only the octahedron has a different count, so this picks out the cases that must
        // reproduce the box.
        if (c.triangles == 12) {
            EXPECT_EQ(Planes(c.points, tris), boxPlanes) << c.what;
            // Only corners are used.
            for (const auto& t : tris)
                for (uint16_t i : {t.a, t.b, t.c})
                    EXPECT_LT((c.points[i] - Centroid(box)).Length(), 1.9f) << c.what;
        }
    }
}

// Four points leave nothing to add after the starting tetrahedron, so the result must equal the
// expected list exactly, down to the order of the triangles and the corner each begins with.
TEST(ConvexHull3DTest, TetrahedraOfEitherWindingGiveTheirStartTriangles)
{
    const std::vector<TVector3> positive = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<TVector3> negative = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    // The fourth point lies above the first three here and below them in the other set, so the
    // base is {0, 1, 2} in one and {2, 1, 0} in the other. Either way its normal points away from
    // the fourth point.
    const std::vector<THullTriangle> positiveStart = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {2, 1, 3}};
    const std::vector<THullTriangle> negativeStart = {{2, 1, 0}, {0, 1, 3}, {2, 0, 3}, {1, 2, 3}};
    for (const auto& [points, expected] : {std::pair{positive, positiveStart}, std::pair{negative, negativeStart}}) {
        std::vector<THullTriangle> tris;
        ASSERT_TRUE(ConvexHull3D(points.data(), 4, tris));
        EXPECT_EQ(tris, expected);
        ExpectClosedAndOutward(points, tris, Centroid(points), "tetrahedron");
    }
}

TEST(ConvexHull3DTest, DegenerateSetsFailAndLeaveTheListAlone)
{
    std::vector<TVector3> equal(10, TVector3(1, 2, 3));
    std::vector<TVector3> line, plane;
    // The line follows the direction (1, 2, -1) from the origin. The plane is a grid four points
    // wide at z = 5, so point 9 is (1, 2, 5). Both have enough points but no volume.
    for (int i = 0; i < 10; ++i) {
        line.push_back({float(i), float(2 * i), -float(i)});
        plane.push_back({float(i % 4), float(i / 4), 5});
    }
    struct TCase
    {
        const char* what;
        std::vector<TVector3> points;
    } cases[] = {
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"ten equal", equal},
        {"ten on a line", line},
        {"ten in a plane", plane},
        {"none", {}},
    };
    for (const auto& c : cases) {
        // The list starts with a marker triangle, so a builder that cleared it or left partial
        // results in it before failing would be noticed.
        std::vector<THullTriangle> tris = {{7, 8, 9}};
        EXPECT_FALSE(ConvexHull3D(c.points.data(), uint32_t(c.points.size()), tris)) << c.what;
        EXPECT_EQ(tris, (std::vector<THullTriangle>{{7, 8, 9}})) << c.what;
    }
    std::vector<TVector3> tooMany(CONVEX_HULL_MAX_POINTS + 1, TVector3());
    std::vector<THullTriangle> tris;
    EXPECT_FALSE(ConvexHull3D(tooMany.data(), uint32_t(tooMany.size()), tris));
}

TEST(ConvexHull3DTest, RandomCloudsAgreeWithQhull)
{
    // Both paths on the same clouds: the same set of outward planes (qhull merges coplanar triangles, so the
    // comparison is by plane).
    uint32_t seed = 12345;
    auto next = [&] {
        // The unsigned arithmetic wraps around by definition, and with the fixed seed each run
        // sees the same clouds. Bits 16 to 30 give 0 to 32767, which is then mapped to the range
        // -0.5 to 0.5.
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f - 0.5f;
    };
    for (int cloud = 0; cloud < 5; ++cloud) {
        std::vector<TVector3> points;
        // The clouds hold 40, 70, 100, 130 and 160 points. The braces evaluate the three calls
        // from left to right, so the coordinates are drawn in x, y, z order with any compiler.
        for (int i = 0; i < 40 + 30 * cloud; ++i)
            points.push_back({next(), next(), next()});
        std::vector<THullTriangle> tris;
        ASSERT_TRUE(ConvexHull3D(points.data(), uint32_t(points.size()), tris));
        ExpectClosedAndOutward(points, tris, Centroid(points), "cloud");
        CConvexPolyhedron poly;
        for (const auto& p : points)
            poly.AddVertex(p, "");
        ASSERT_EQ(poly.BuildHull(), 0);
        EXPECT_EQ(Planes(points, tris), Planes(poly)) << "cloud " << cloud;
        // BuildHull keeps only the vertices on the hull, so their number must match the distinct
        // corners that the other builder's triangles refer to.
        std::set<int> used;
        for (const auto& t : tris)
            used.insert({t.a, t.b, t.c});
        EXPECT_EQ(poly.m_Vertices.size(), used.size());
        EXPECT_EQ(poly.Check(), 0);
    }
}

// Twelve triangles share 12 * 3 / 2 = 18 edges: the cube's own 12 and one diagonal on each of its
// six sides. The faces on both sides of a diagonal are coplanar, and Check reports such a flat
// edge as not convex.
TEST(ConvexPolyhedronTest, CubeOfTrianglesReportsItsDiagonals)
{
    const std::vector<TVector3> box = BoxCorners({0, 0, 0}, {1, 1, 1});
    std::vector<THullTriangle> tris;
    ASSERT_TRUE(ConvexHull3D(box.data(), 8, tris));
    CConvexPolyhedron poly;
    // The pointers are kept in the order of the points, so the hull's indices can be used on them
    // directly.
    std::vector<Vertex*> vertices;
    for (const auto& p : box)
        vertices.push_back(poly.AddVertex(p, "foo"));
    for (const auto& t : tris) {
        // The hull's triangles run clockwise from outside; a face wants its corners anticlockwise.
        Vertex* corners[3] = {vertices[t.a], vertices[t.c], vertices[t.b]};
        poly.AddFace("bar", corners, 3, false);
    }
    EXPECT_EQ(poly.m_Vertices.size(), 8u);
    EXPECT_EQ(poly.m_Edges.size(), 18u);
    EXPECT_EQ(poly.m_Faces.size(), 12u);
    // The right side is set once a second face uses the edge. A null here would mean that two
    // neighbours did not find their common edge.
    for (const auto& e : poly.m_Edges)
        EXPECT_NE(e->right, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(poly.Check(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // The literal begins with the escape for the bell character, followed by the word nonconvex.
    // Each search resumes one character after the last match, so the loop counts the reports.
    for (size_t at = err.find("\anonconvex edge:  "); at != std::string::npos;
         at = err.find("\anonconvex edge:  ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u) << err;
    EXPECT_NE(err.find(" tail=foo head=foo left=bar rght=bar angle="), std::string::npos) << err;
}

// Coplanar triangles are merged here, so the cube comes out with 6 squares and 12 edges, and 8 -
// 12 + 6 = 2 as for any closed convex solid.
TEST(ConvexPolyhedronTest, QhullCubeHasSquareFacesFacingOut)
{
    CConvexPolyhedron poly;
    for (const auto& p : BoxCorners({-1, -1, -1}, {1, 1, 1}))
        poly.AddVertex(p, "c");
    ASSERT_EQ(poly.BuildHull(), 0);
    EXPECT_EQ(poly.m_Vertices.size(), 8u);
    EXPECT_EQ(poly.m_Faces.size(), 6u);
    EXPECT_EQ(poly.m_Edges.size(), 12u);
    for (size_t i = 0; i < poly.m_Faces.size(); ++i) {
        const Face& f = *poly.m_Faces[i];
        // BuildHull names the faces by their place in the list, from f0 on.
        EXPECT_EQ(std::string(f.name), "f" + std::to_string(i));
        EXPECT_EQ(f.vertexCount, 4);
        // The centre lies on the inside of every face.
        EXPECT_LT(f.plane.Value(TVector3()), 0.0f) << f.name;
        // A face's cone holds one node for each of its sides, while a vertex's cone, checked
        // below, holds one for each edge that meets there.
        EXPECT_EQ(f.cone.size(), 4u);
    }
    for (const auto& v : poly.m_Vertices)
        EXPECT_EQ(v->cone.size(), 3u);
    EXPECT_EQ(poly.Check(), 0);
    for (const auto& v : poly.m_Vertices)
        EXPECT_NEAR(v->normal.Length(), 1.0f, 1e-5f);
}

TEST(ConvexPolyhedronTest, HullDropsInsidePointsAndKeepsTheOrder)
{
    CConvexPolyhedron poly;
    // The inside points stand between the corners, so dropping them must close gaps in the middle
    // of the list without reordering the rest. Both have positive coordinates with a sum below 1,
    // which puts them inside the tetrahedron.
    const char* names[] = {"a", "in1", "b", "c", "in2", "d"};
    const TVector3 points[] = {{0, 0, 0}, {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 0.1f}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        poly.AddVertex(points[i], names[i]);
    ASSERT_EQ(poly.BuildHull(), 0);
    std::vector<std::string> kept;
    for (const auto& v : poly.m_Vertices)
        kept.push_back(v->name);
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(poly.m_Faces.size(), 4u);
    EXPECT_EQ(poly.Check(), 0);
}

TEST(ConvexPolyhedronTest, QhullFailuresAreReportedAndReturned)
{
    struct TCase
    {
        const char* what;
        std::vector<TVector3> points;
    } cases[] = {
        {"coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5f, 0.3f, 0}}},
        {"too few", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const auto& c : cases) {
        CConvexPolyhedron poly;
        for (const auto& p : c.points)
            poly.AddVertex(p, "p");
        testing::internal::CaptureStderr();
        EXPECT_EQ(poly.BuildHull(), 1) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the text up to the exit code is compared, so the number itself is left open. The
        // polyhedron was given no name, and none appears in the message.
        EXPECT_NE(err.find("error building convex hull of Polyhedron \a\nexitcode: "), std::string::npos)
            << c.what << ": " << err;
        // After a failure the vertices are all still there and no half-built faces remain.
        EXPECT_EQ(poly.m_Vertices.size(), c.points.size()) << c.what;
        EXPECT_TRUE(poly.m_Faces.empty()) << c.what;
    }
    // The failure leaves qhull able to build the next hull.
    CConvexPolyhedron cube;
    for (const auto& p : BoxCorners())
        cube.AddVertex(p, "c");
    EXPECT_EQ(cube.BuildHull(), 0);
}

TEST(ConvexPolyhedronTest, FacesAndEdgesOfATetrahedron)
{
    CConvexPolyhedron poly;
    Vertex* a = poly.AddVertex({0, 0, 0}, "a");
    Vertex* b = poly.AddVertex({1, 0, 0}, "b");
    Vertex* c = poly.AddVertex({0, 1, 0}, "c");
    Vertex* d = poly.AddVertex({0, 0, 1}, "d");
    // Anticlockwise seen from outside, except the last, given the other way round with reversed set.
    Vertex* f0[] = {a, c, b};
    Vertex* f1[] = {a, b, d};
    Vertex* f2[] = {a, d, c};
    poly.AddFace("f0", f0, 3, false);
    poly.AddFace("f1", f1, 3, false);
    poly.AddFace("f2", f2, 3, false);
    // In this order (c - d) x (b - d) is (-1, -1, -1), which points into the solid, so the
    // reversed flag has to turn it round.
    Vertex* f3r[] = {d, c, b};
    poly.AddFace("f3", f3r, 3, true);
    EXPECT_EQ(poly.m_Edges.size(), 6u);
    for (const auto& e : poly.m_Edges)
        EXPECT_NE(e->right, nullptr) << e->GetName();
    for (const auto& v : poly.m_Vertices)
        EXPECT_EQ(v->cone.size(), 3u);
    for (const auto& f : poly.m_Faces) {
        int index = 0;
        // The nodes must come in index order from 0. Each node's next is followed, the last one's
        // too, so the links have to hold all the way round.
        for (const ConeNode& node : f->cone) {
            EXPECT_EQ(node.index, index++);
            EXPECT_EQ(node.next->prev, &node);
        }
        EXPECT_LT(f->plane.Value({0.1f, 0.1f, 0.1f}), 0.0f) << f->name;
    }
    // The reversed face's normal is negated from its given order's and points out as the others do.
    const Face& reversed = *poly.m_Faces[3];
    // The outward unit normal is (1, 1, 1) / sqrt(3), and its product with (1, 1, 1) is 3 /
    // sqrt(3) = sqrt(3). A normal left unturned would give the same size with a minus sign.
    EXPECT_NEAR(reversed.plane.normal.Dot(TVector3(1, 1, 1)), std::sqrt(3.0f), 1e-5f);
    EXPECT_EQ(poly.Check(), 0);
    // An edge's name is its tail's and head's joined by a colon.
    EXPECT_EQ(std::string(poly.m_Edges[0]->GetName()), "a:c");
}

} // namespace
