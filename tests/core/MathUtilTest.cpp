// The free geometric helpers and random draws.
#include "core/MathUtil.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Angles and closest points are compared with this tolerance, while clamped values and the
// fallback results for degenerate input must match exactly.
constexpr float EPS = 1e-5f;

void ExpectVec(const TVector3& v, float x, float y, float z, float eps = EPS)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

} // namespace

TEST(MathUtil, ClampAndBetween)
{
    struct Case
    {
        float v, lo, hi, expected;
    };
    // The bounds themselves are allowed values. NaN fails every comparison, and the result for it
    // has to be the lower bound, so it cannot travel further through the callers.
    const Case cases[] = {{-1, 0, 1, 0}, {2, 0, 1, 1}, {0.5f, 0, 1, 0.5f}, {NAN, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampFloat(c.v, c.lo, c.hi), c.expected) << c.v;
    // The two bounds may come in either order, here 3 before 1, and both belong to the range.
    EXPECT_TRUE(IsBetween(2, 3, 1));
    EXPECT_TRUE(IsBetween(3, 3, 1));
    EXPECT_FALSE(IsBetween(0.5f, 3, 1));
    // The plane is a normal with an offset that is added: 3 * 1 + (-1) = 2.
    EXPECT_FLOAT_EQ(PlaneDistance({1, 2, 3}, TVector4(0, 0, 1, -1)), 2.0f);
}

TEST(MathUtil, LinesSegmentsAndAngles)
{
    const TVector3 a(0, 0, 0), b(10, 0, 0);
    // The parameter is not limited to 0..1: x = 15 on a line of length 10 gives 1.5, and the
    // sideways offset of 3 drops out.
    EXPECT_FLOAT_EQ(LineParameter(a, b, {15, 3, 0}), 1.5f);
    // Two equal points define no line. The result is 0 instead of the NaN that 0 / 0 would give.
    EXPECT_EQ(LineParameter(a, a, {15, 3, 0}), 0.0f);
    // The dot product is divided by the squared length of the first vector: 6 / 4 = 1.5. A zero
    // first vector gives 0.
    EXPECT_FLOAT_EQ(ProjectionRatio({2, 0, 0}, {3, 1, 0}), 1.5f);
    EXPECT_EQ(ProjectionRatio({0, 0, 0}, {3, 1, 0}), 0.0f);

    struct Case
    {
        TVector3 p;
        TVector3 onLine, onSegment;
    };
    const Case cases[] = {
        {{-5, 2, 0}, {-5, 0, 0}, {0, 0, 0}},
        {{4, -3, 1}, {4, 0, 0}, {4, 0, 0}},
        {{12, 0, 9}, {12, 0, 0}, {10, 0, 0}},
    };
    // Both functions project the point onto the same line, but only the segment version stops at
    // the ends: x = -5 becomes 0 and x = 12 becomes 10. Between the ends they agree.
    for (const Case& c : cases) {
        TVector3 out;
        ClosestPointOnLine(out, a, b, c.p);
        ExpectVec(out, c.onLine.x, c.onLine.y, c.onLine.z);
        ClosestPointOnSegment(out, a, b, c.p);
        ExpectVec(out, c.onSegment.x, c.onSegment.y, c.onSegment.z);
    }
    TVector2 o2;
    ClosestPointOnSegment2D(o2, {0, 0}, {4, 0}, {2, 5});
    EXPECT_EQ(o2, TVector2(2, 0));
    ClosestPointOnSegment2D(o2, {0, 0}, {4, 0}, {9, 5});
    EXPECT_EQ(o2, TVector2(4, 0));

    // The vectors need not be unit length, and the angle is in radians from 0 to pi. A zero vector
    // has no angle and yields 0.
    EXPECT_NEAR(AngleBetween({1, 0, 0}, {0, 3, 0}), 1.5707963f, EPS);
    EXPECT_NEAR(AngleBetween({1, 0, 0}, {-2, 0, 0}), 3.1415927f, EPS);
    EXPECT_EQ(AngleBetween({0, 0, 0}, {1, 0, 0}), 0.0f);
    // Nearly parallel vectors whose normalised dot product rounds above 1 still give a number.
    EXPECT_FALSE(std::isnan(AngleBetween({1, 1e-4f, 0}, {1, 1e-4f, 0})));

    TVector3 pp;
    // The arguments are three corner points, not edge vectors: (1, 1, 1) + 0.5 * (2, 0, 0) + 0.25
    // * (0, 4, 0) = (2, 2, 1).
    ParallelogramPoint(pp, {0.5f, 0.25f}, {1, 1, 1}, {3, 1, 1}, {1, 5, 1});
    ExpectVec(pp, 2, 2, 1);
}

TEST(MathUtil, PointInTriangleAndWinding)
{
    const TVector3 q0(0, 0, 0), q1(4, 0, 0), q2(0, 4, 0), up(0, 0, 1);
    struct Case
    {
        TVector3 p;
        bool inside;
    };
    const Case cases[] = {
        {{1, 1, 0}, true}, {{1, 1, 50}, true}, {{2, 2, 0}, true}, // on the hypotenuse
        {{0, 0, 0}, true}, {{3, 3, 0}, false}, {{-1, 1, 0}, false}, {{1, -0.1f, 0}, false},
    };
    // The height along the normal is ignored, so the point at z = 50 is inside, and edges and
    // corners belong to the triangle. Each point is tried with both windings, since callers need
    // not order the corners to match the normal.
    for (const Case& c : cases) {
        EXPECT_EQ(PointInTriangle(c.p, q0, q1, q2, up), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(PointInTriangle(c.p, q0, q2, q1, up), c.inside) << "other winding " << c.p.x << "," << c.p.y;
    }
    // Up and then right is clockwise with y pointing up. Points on one line have no winding and
    // count as not clockwise.
    EXPECT_TRUE(IsClockwise2D(0, 0, 0, 1, 1, 0));
    EXPECT_FALSE(IsClockwise2D(0, 0, 1, 0, 0, 1));
    EXPECT_FALSE(IsClockwise2D(0, 0, 1, 1, 2, 2));
}

TEST(MathUtil, SegmentsCross2D)
{
    struct Case
    {
        TVector2 p0, p1, q0, q1;
        bool crosses;
        float s, t;
    };
    // s runs along p and t along q. Both are reported even on a miss: in the second case the lines
    // meet at x = 3, which is 1.5 times the first segment. Only parallel lines have no such point
    // and set both to MATH_NO_HIT.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, true, 0.5f, 0.5f},
        {{0, 0}, {2, 0}, {3, -1}, {3, 1}, false, 1.5f, 0.5f},
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true, 0.5f, 0.5f},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, MATH_NO_HIT, MATH_NO_HIT}, // parallel
    };
    for (const Case& c : cases) {
        TVector2 out;
        float s = 0, t = 0;
        EXPECT_EQ(SegmentsCross2D(c.p0, c.p1, c.q0, c.q1, out, s, t), c.crosses);
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

TEST(MathUtil, SegmentSphereEntry)
{
    struct Case
    {
        TVector3 start, end, centre;
        float radius, expected;
    };
    // The result is the fraction of the segment at which the sphere is entered: from x = -5 to -1
    // is 4 of 10, hence 0.4. In the third case the entry would be at x = 7, fraction 1.4, and it
    // is held at 1. So 1.0 alone does not prove that the segment reaches the sphere.
    const Case cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1, 0.4f},
        {{0, 0, 0}, {5, 0, 0}, {0.5f, 0, 0}, 1, 0.0f},     // starts inside
        {{0, 0, 0}, {5, 0, 0}, {8, 0, 0}, 1, 1.0f},        // beyond the end, on the line
        {{0, 0, 0}, {5, 0, 0}, {2, 3, 0}, 1, MATH_NO_HIT}, // off the line
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1.5f}, 1, 0.0f},     // a point inside
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 3}, 1, MATH_NO_HIT}, // a point outside
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SegmentSphereEntry(c.start, c.end, c.centre, c.radius), c.expected, 1e-6f);
}

TEST(MathUtil, RandomDraws)
{
    GameSeedRand(77);
    const int before = GameRand();
    // Seeding again with the same value replays the sequence. If the empty range had used up a
    // draw, the next number would differ from the first one, and recorded sequences would shift.
    GameSeedRand(77);
    EXPECT_EQ(RandomRange(5, 5), 5.0);
    EXPECT_EQ(GameRand(), before); // nothing was drawn

    GameSeedRand(3);
    for (int i = 0; i < 2000; ++i) {
        // The upper bound is left out and the results are whole numbers, so -3 to 4 yields -3 up
        // to 3. RandomSymmetric, by contrast, may return both of its limits.
        const double r = RandomRange(-3, 4);
        ASSERT_GE(r, -3.0);
        ASSERT_LT(r, 4.0);
        ASSERT_EQ(r, std::floor(r));
        const double s = RandomSymmetric(2.5);
        ASSERT_GE(s, -2.5);
        ASSERT_LE(s, 2.5);
        TVector3 d;
        RandomDirection(d);
        ASSERT_NEAR(d.Length(), 1.0f, 1e-5f);
    }
    // The draws follow the generator exactly: parity of the first draw, magnitude from the second.
    GameSeedRand(1); // 41, 18467, ...
    // The first draw, 41, is odd and makes the result positive; the second supplies the size,
    // about 0.56. Swapping the two draws would change the outcome for a given seed.
    EXPECT_DOUBLE_EQ(RandomSymmetric(1.0), 18467.0 / 32767.0);
    GameSeedRand(1);
    EXPECT_DOUBLE_EQ(RandomRange(10, 20), 10 + 41 % 10);
    EXPECT_EQ(RandomRange(0, 2000000000) >= 0, true);
}
