// Frames: turning, pointing, mappings between spaces, orthonormalisation and blending.
#include "core/Orientation.h"
#include "core/MathUtil.h"
#include "platform/DebugOutput.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The default tolerance suits results of one or two operations; checks on frames built from
// several turns pass 1e-4f instead.
constexpr float EPS = 1e-5f;
constexpr float PI = 3.14159265f;

void ExpectVec(const TVector3& v, float x, float y, float z, float eps = EPS)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Z is not tested on its own for right angles: once it equals X x Y, it stands square to both. The
// cross product also fixes the handedness, since a mirrored frame has unit axes at right angles
// too but would give -Z here.
void ExpectOrthonormal(const COrientation& f)
{
    EXPECT_NEAR(f.m_XAxis.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(f.m_YAxis.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(f.m_ZAxis.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(f.m_XAxis.Dot(f.m_YAxis), 0.0f, 1e-4f);
    // Right-handed: Z = X x Y.
    const TVector3 z = Cross(f.m_XAxis, f.m_YAxis);
    ExpectVec(z, f.m_ZAxis.x, f.m_ZAxis.y, f.m_ZAxis.z, 1e-4f);
}

// Three turns about different axes and a position off the origin, so that a swapped axis, a wrong
// sign or a dropped translation shows up in the results. Turns do not commute, so their order is
// part of the fixture.
COrientation SomeFrame()
{
    COrientation f;
    f.RotateAboutZ(0.7f);
    f.RotateAboutY(-0.3f);
    f.RotateAboutX(1.1f);
    f.m_Position.Set(5, -2, 10);
    return f;
}

} // namespace

TEST(Orientation, RotationsAboutOwnAxes)
{
    struct Case
    {
        int axis;
        float angle;
        TVector3 x, y, z;
    };
    // The turned axis keeps its direction and the other two move by a quarter turn. The sense is
    // opposite to RotateAboutAxis: RotateAboutZ(PI / 2) takes X to (0, -1, 0), while
    // RotateAboutAxis about (0, 0, 1) by the same angle takes it to (0, 1, 0).
    const Case cases[] = {
        {2, PI / 2, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {1, PI / 2, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {0, PI / 2, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        COrientation f;
        f.m_Position.Set(1, 2, 3);
        if (c.axis == 0)
            f.RotateAboutX(c.angle);
        else if (c.axis == 1)
            f.RotateAboutY(c.angle);
        else
            f.RotateAboutZ(c.angle);
        ExpectVec(f.m_XAxis, c.x.x, c.x.y, c.x.z);
        ExpectVec(f.m_YAxis, c.y.x, c.y.y, c.y.z);
        ExpectVec(f.m_ZAxis, c.z.x, c.z.y, c.z.z);
        EXPECT_EQ(f.m_Position, TVector3(1, 2, 3));
    }

    // RotateAboutAxis turns vectors by the angle about the axis, right-handed.
    COrientation g;
    g.RotateAboutAxis({0, 0, 1}, PI / 2);
    ExpectVec(g.m_XAxis, 0, 1, 0);
    COrientation h;
    TVector3 axis(1, 1, 1);
    axis.Normalize();
    h.RotateAboutAxis(axis, 2 * PI / 3); // a third of a turn about the diagonal cycles the axes
    ExpectVec(h.m_XAxis, 0, 1, 0);
    ExpectVec(h.m_YAxis, 0, 0, 1);
    // The zero axis takes the special rows (1, 0, 0), (0, k, 0), (0, 0, k).
    TMatrix m;
    // cos(PI / 3) is 0.5, which is the k expected at (1, 1).
    COrientation::AxisRotationMatrix(m, {0, 0, 0}, PI / 3);
    EXPECT_FLOAT_EQ(m(0, 0), 1.0f);
    EXPECT_NEAR(m(1, 1), 0.5f, EPS);
    EXPECT_EQ(m(1, 2), 0.0f);
}

TEST(Orientation, PointAt)
{
    COrientation level;
    // The direction has length sqrt(125) = 11.18034, so X is (10, 0, 5) / 11.18034. Y stays
    // upright and Z = X x Y gives (-0.447214, 0, 0.894427).
    level.PointAt({10, 0, 5}, true);
    ExpectVec(level.m_XAxis, 0.894427f, 0, 0.447214f);
    ExpectVec(level.m_YAxis, 0, 1, 0);
    ExpectVec(level.m_ZAxis, -0.447214f, 0, 0.894427f);

    const COrientation start = SomeFrame();
    for (bool keepLevel : {true, false}) {
        COrientation self = start;
        // A target at the frame's own position gives no direction to turn to, so the frame must
        // come back unchanged in both modes.
        self.PointAt(start.m_Position, keepLevel);
        EXPECT_EQ(self, start) << keepLevel;
    }

    // Without keepLevel the smallest turn brings X onto the direction; the frame stays orthonormal.
    const TVector3 targets[] = {{10, 3, -2}, {-4, 0, 0}, {0, 0, 7}, {1, 1e-3f, 0}};
    // X x target is zero for (-4, 0, 0) and only 0.001 long for the last target, where an axis to
    // turn about is hardest to find.
    for (const TVector3& target : targets) {
        COrientation f;
        f.PointAt(target, false);
        TVector3 d = target;
        d.Normalize();
        ExpectVec(f.m_XAxis, d.x, d.y, d.z, 1e-4f);
        ExpectOrthonormal(f);
    }
    // Straight behind: a half turn about Z, not a collapsed frame.
    COrientation behind;
    behind.PointAt({-3, 0, 0}, false);
    ExpectVec(behind.m_XAxis, -1, 0, 0);
    // Any half turn about an axis square to X would bring X to -X; the unchanged Z pins down which
    // one is taken.
    ExpectVec(behind.m_ZAxis, 0, 0, 1);
}

TEST(Orientation, MappingsAreInversesAndComposeMatchesMatrices)
{
    const COrientation f = SomeFrame();
    const TVector3 p(3, -7, 2);
    // The round trips tie each mapping to its inverse only; the TransformPoint4 comparison at the
    // end ties LocalToWorld to the matrix.
    ExpectVec(f.LocalToWorld(f.WorldToLocal(p)), p.x, p.y, p.z, 1e-4f);
    ExpectVec(f.LocalToWorldDir(f.WorldToLocalDir(p)), p.x, p.y, p.z, 1e-4f);

    COrientation child;
    child.RotateAboutZ(0.4f);
    child.m_Position.Set(1, 2, 3);
    COrientation world, back;
    // Compose takes the child from the space of f into the world, and Relative must undo exactly
    // that.
    f.Compose(world, child);
    f.Relative(back, world);
    EXPECT_TRUE(back.IsNear(child, 1e-4f, 1e-4f));

    // Compose agrees with the 4 x 4 product child . frame of row vectors.
    TMatrix4 mc, mf, prod, mw;
    // This also fills mf, which the point check at the end uses again.
    child.ToMatrix4(mc).Multiply(f.ToMatrix4(mf), prod);
    world.ToMatrix4(mw);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(prod.m[i], mw.m[i], 1e-4f) << i;
    // The x of world's position cannot be zero: the child's offset is about 3.74 long and f stands
    // at x = 5. A zero at (0, 3) therefore shows that the translation is not in the last column.
    EXPECT_EQ(mw(0, 3), 0.0f);
    EXPECT_EQ(mw(3, 3), 1.0f);
    COrientation fromM;
    fromM.FromMatrix4(mw);
    EXPECT_EQ(fromM, world);

    TMatrix axes;
    COrientation viaFree;
    ComposeFrames(f, child.GetMatrix(axes), child.m_Position, viaFree);
    EXPECT_EQ(viaFree, world);

    const TVector3 q = TransformPoint4(p, mf);
    const TVector3 expect = f.LocalToWorld(p);
    ExpectVec(q, expect.x, expect.y, expect.z, 1e-4f);
}

TEST(Orientation, IsNearAndIdentity)
{
    COrientation a;
    EXPECT_TRUE(a.IsIdentity());
    COrientation b;
    b.m_Position.Set(0.3f, 0.4f, 0); // 0.5 away
    EXPECT_FALSE(b.IsIdentity());
    // The position limit is inclusive, 0.5 against 0.5. The next check fails at 0.49 despite its
    // wide axis tolerance, so both limits must hold.
    EXPECT_TRUE(a.IsNear(b, 0.5f, 0.0f));
    EXPECT_FALSE(a.IsNear(b, 0.49f, 1.0f));
    COrientation c;
    c.m_ZAxis.Set(0, 0.1f, 1);
    // The positions are equal, so a position limit of zero passes, and the 0.1 by which Z differs
    // is judged by the second limit alone.
    EXPECT_TRUE(a.IsNear(c, 0.0f, 0.1f));
    EXPECT_FALSE(a.IsNear(c, 0.0f, 0.09f));
}

TEST(Orientation, Orthonormalize)
{
    COrientation f = SomeFrame();
    // X gets a wrong length and Y a wrong direction, while Z is left as it was.
    f.m_XAxis *= 3.0f;
    f.m_YAxis += TVector3(0.1f, 0.2f, 0.0f);
    const TVector3 position = f.m_Position;
    EXPECT_TRUE(f.Orthonormalize());
    ExpectOrthonormal(f);
    EXPECT_EQ(f.m_Position, position);

    // The capture has to exist before the failing call, or the message could not be counted.
    CDebugCapture log;
    COrientation bad;
    bad.m_XAxis.Set(0, 0, 1); // X along Z: Y = Z x X collapses
    bad.m_Position.Set(4, 5, 6);
    EXPECT_FALSE(bad.Orthonormalize());
    // A failed call resets the axes only; the position survives.
    EXPECT_EQ(bad.m_XAxis, TVector3(1, 0, 0));
    EXPECT_EQ(bad.m_ZAxis, TVector3(0, 0, 1));
    EXPECT_EQ(bad.m_Position, TVector3(4, 5, 6));
    EXPECT_EQ(log.Count("COrientation: Error in Orthonormalization! - resetting to identity!\n"), 1);
}

TEST(Orientation, InterpolateFramesAndMatrices)
{
    COrientation a, b;
    b.RotateAboutZ(1.0f);
    b.m_Position.Set(10, 0, -4);
    COrientation mid;
    mid.Interpolate(a, b, 0.5f);
    COrientation expect;
    expect.RotateAboutZ(0.5f);
    expect.m_Position.Set(5, 0, -2);
    EXPECT_TRUE(mid.IsNear(expect, 1e-5f, 1e-5f));
    // The turn is about Z, which stays put, while X and Y each move by 0.5, so the largest angle
    // is 0.5.
    EXPECT_NEAR(MaxAxisAngle(a, mid), 0.5f, 1e-4f);

    TMatrix4 ma, mb, out;
    a.ToMatrix4(ma);
    b.ToMatrix4(mb);
    InterpolateMatrix4(out, ma, mb, 0.5f);
    TMatrix4 want;
    expect.ToMatrix4(want);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out.m[i], want.m[i], 1e-5f) << i;
    InterpolateRotation4(out, ma, mb, 0.5f);
    // Only the rotation is blended here. The translation comes whole from the second matrix, (10,
    // 0, -4), and must replace the (5, 0, -2) left in out by the call before.
    EXPECT_EQ(out.GetTranslation(), b.m_Position);
    EXPECT_NEAR(out(0, 0), want(0, 0), 1e-5f);
    EXPECT_EQ(out(3, 3), 1.0f);
}
