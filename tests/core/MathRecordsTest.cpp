// The math records: layouts that file records rely on, vectors, matrices, quaternions, boxes and colours.
#include "core/Box.h"
#include "core/Color.h"
#include "core/MathRecordIO.h"
#include "core/Matrix.h"
#include "core/Matrix4.h"
#include "core/Orientation.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "platform/DebugOutput.h"
#include "tests/DebugCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Absolute tolerance for results that pass through sine, cosine or a square root. Values that must
// come out exactly are compared with EXPECT_EQ or with a tolerance of 0.
constexpr float EPS = 1e-5f;

// Compares per component and not by distance, so a failure names the axis. With eps = 0 the check
// becomes plain equality.
void ExpectVec(const TVector3& v, float x, float y, float z, float eps = EPS)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// The first row is (cos a, sin a, 0), so the row vector (1, 0, 0) turns towards +Y for a positive
// angle. The product test depends on this convention: with the sines swapped, the result would
// turn the other way.
TMatrix RotationZ(float a)
{
    TMatrix m;
    m.Set(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
    return m;
}

} // namespace

TEST(MathRecords, LayoutsAreThePlainFieldOrder)
{
    // The memcpy and memcmp calls in these tests are defined only for trivially copyable types, so
    // this is settled at compile time before any bytes are looked at.
    static_assert(std::is_trivially_copyable_v<TVector3>);
    static_assert(std::is_trivially_copyable_v<TMatrix>);
    static_assert(std::is_trivially_copyable_v<TMatrix4>);
    static_assert(std::is_trivially_copyable_v<COrientation>);
    static_assert(std::is_trivially_copyable_v<TBox>);
    static_assert(std::is_trivially_copyable_v<TColor>);
    static_assert(std::is_trivially_copyable_v<TQuaternion>);

    // The frame is X, Y, Z rows then the position, twelve floats in a row.
    COrientation frame;
    // The components count up from 1 to 12, so a swapped row or field shows up as a wrong value at
    // a known index.
    frame.Set({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    float raw[12];
    std::memcpy(raw, &frame, sizeof(raw));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(raw[i], static_cast<float>(i + 1));

    const TBox box({1, 2, 3}, {4, 5, 6});
    float braw[6];
    // The smaller corner comes first and the larger one second, x before y before z in both.
    std::memcpy(braw, &box, sizeof(braw));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(braw[i], static_cast<float>(i + 1));

    // In memory the colour is the 32-bit value 0xAARRGGBB on a little-endian machine: blue first.
    const TColor c(0x11, 0x22, 0x33, 0x44);
    // The constructor takes red, green, blue, alpha, which is not the memory order: red 0x11 is
    // the first argument but lands in bytes[2]. Only alpha keeps its place at the end.
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(c.ToARGB(), 0x44112233u);
    EXPECT_EQ(TColor::FromARGB(0x44112233u), c);

    // The default constructors set values: a frame starts as the identity and a box as empty, so
    // code may use them without a separate reset.
    EXPECT_TRUE(COrientation().IsIdentity());
    EXPECT_TRUE(TBox().IsEmpty());
}

TEST(MathRecords, FileFieldsAreF32sInFieldOrder)
{
    COrientation frame;
    frame.Set({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    const TBox box({13, 14, 15}, {16, 17, 18});
    CByteWriter w;
    WriteFrame(w, frame);
    WriteBox(w, box);
    WriteVector(w, TVector3{19, 20, 21});
    // Twelve floats for the frame, six for the box and three for the vector make 21, or 84 bytes.
    // This is an ASSERT because the loop below reads that many bytes from the buffer.
    ASSERT_EQ(w.Size(), 21u * 4);
    for (int i = 0; i < 21; ++i) {
        float f;
        // The bytes are copied into a float rather than read through a cast pointer, which would
        // break the aliasing rules and could be misaligned.
        std::memcpy(&f, w.Bytes().data() + 4 * i, 4);
        EXPECT_EQ(f, static_cast<float>(i + 1)) << "field " << i;
    }

    CByteReader r(w.Bytes());
    COrientation frameBack;
    TBox boxBack;
    TVector3 vectorBack;
    ReadFrame(r, frameBack);
    ReadBox(r, boxBack);
    ReadVector(r, vectorBack);
    ASSERT_TRUE(r.IsOk());
    // A bitwise comparison is stricter than comparing floats: the values must survive the trip
    // through the file format without any rounding.
    EXPECT_EQ(std::memcmp(&frameBack, &frame, sizeof frame), 0);
    EXPECT_EQ(std::memcmp(&boxBack, &box, sizeof box), 0);
    ExpectVec(vectorBack, 19, 20, 21, 0.0f);
    // One float short: the reader says so and the last field reads as zero.
    CByteReader cut(w.Bytes().data(), 4 * 5);
    // The box starts filled with 9 so that the 0 in max.z must have been written by the read and
    // is not a leftover. The cut reader begins at the frame's floats, so it delivers min = (1, 2,
    // 3) and max = (4, 5, missing).
    TBox partial({9, 9, 9}, {9, 9, 9});
    ReadBox(cut, partial);
    EXPECT_FALSE(cut.IsOk());
    ExpectVec(partial.max, 4, 5, 0, 0.0f);
}

TEST(MathRecords, VectorNormalizeAndApproxLength)
{
    TVector3 zero;
    // A vector without length has no direction: the call returns false and leaves the zeros alone
    // instead of dividing by zero and spreading NaN.
    EXPECT_FALSE(zero.Normalize());
    ExpectVec(zero, 0, 0, 0, 0);
    TVector3 v(3, 0, 4);
    EXPECT_TRUE(v.Normalize());
    ExpectVec(v, 0.6f, 0, 0.8f);

    struct Case
    {
        TVector3 v;
        float expected;
    };
    // The expected values are the largest magnitude plus a quarter of the other two: (3, 0, 4)
    // gives 4 + 0.75 = 4.75 where the true length is 5, and (2, 2, 2) gives 2 + 0.5 + 0.5 = 3.
    // Signs do not matter, and zero stays zero.
    const Case cases[] = {
        {{1, 1, 0}, 1.25f}, {{3, 0, 4}, 4.75f}, {{-3, 0, -4}, 4.75f}, {{0, 0, 0}, 0.0f}, {{2, 2, 2}, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ApproxLength(c.v), c.expected);

    // Cross may write into one of its operands.
    TVector3 x(1, 0, 0), y(0, 1, 0);
    // The expected z is +1, while the textbook product of (0, 1, 0) and (1, 0, 0) has z = -1.
    // Operand order therefore matters to callers, and swapping it flips the result.
    x.Cross(y, x);
    ExpectVec(x, 0, 0, 1, 0);
    // Indices 0 to 2 are the components; one past them reads as 0 rather than as neighbouring
    // memory.
    EXPECT_EQ(TVector3(1, 2, 3).GetComponent(3), 0.0f);
}

TEST(MathRecords, MatrixOrthonormalize)
{
    {
        CDebugCapture log;
        TMatrix m;
        m.Set(0, 1, 0, 0, 0, 1, 0, 0, 0); // column 0 is zero
        // A zero column cannot be normalised. The caller gets false and a usable identity, never a
        // half-processed matrix, and the message appears once.
        EXPECT_FALSE(m.Orthonormalize());
        EXPECT_EQ(m, TMatrix());
        EXPECT_EQ(log.Count("TMatrix: Error in Orthonormalization! - resetting to identity!\n"), 1);
    }
    {
        // A rotation about Z: columns are unit and orthogonal; the Z column lies on an axis and stays exact.
        CDebugCapture log;
        TMatrix m = RotationZ(0.3f);
        EXPECT_TRUE(m.Orthonormalize());
        TVector3 c0, c1, c2;
        m.GetColumn(c0, 0);
        m.GetColumn(c1, 1);
        m.GetColumn(c2, 2);
        ExpectVec(c2, 0, 0, 1, 0);
        EXPECT_NEAR(c0.Dot(c1), 0.0f, EPS);
        // A unit column such as (0.955, -0.296, 0) has the estimate 0.955 + 0.296 / 4 = 1.029, and
        // dividing by that leaves a length near 0.97. Callers that need exact unit columns cannot
        // rely on this method alone.
        EXPECT_NEAR(c0.Dot(c2), 0.0f, EPS);
        // Only near unit: divided by the estimate, which is at least the true length / 1.5.
        EXPECT_GT(c0.Length(), 0.7f);
        EXPECT_LE(c0.Length(), 1.0f + EPS);
        EXPECT_TRUE(log.Text().empty());
    }
    {
        // The identity stays exactly the identity.
        TMatrix m;
        EXPECT_TRUE(m.Orthonormalize());
        // Exact equality is possible because the estimate for a column lying on an axis is exactly
        // 1, so the division rounds nothing.
        EXPECT_EQ(m, TMatrix());
    }
}

TEST(MathRecords, MatrixScaleKindDeterminantAndProduct)
{
    struct Case
    {
        float sx, sy, sz;
        int kind;
    };
    // Kind 0 is no scale, 1 the same scale on all axes and 2 differing scales. With the tolerance
    // 0.001, 1.0005 still counts as 1 and 2.0005 as equal to 2, while (0.5, 1, 1) is kind 2
    // although two axes are unscaled.
    const Case cases[] = {
        {1, 1, 1, 0}, {1.0005f, 0.9995f, 1, 0}, {2, 2, 2, 1}, {2, 2.0005f, 2, 1}, {1, 2, 1, 2}, {0.5f, 1, 1, 2},
    };
    for (const Case& c : cases) {
        TMatrix m;
        m.Set(c.sx, 0, 0, 0, c.sy, 0, 0, 0, c.sz);
        EXPECT_EQ(m.GetScaleKind(0.001f), c.kind) << c.sx << " " << c.sy << " " << c.sz;
    }
    TMatrix mirror;
    // One negated axis makes the determinant -1, which is what tells a mirror from a rotation,
    // whose determinant is cos² + sin² = 1.
    mirror.Set(1, 0, 0, 0, -1, 0, 0, 0, 1);
    EXPECT_TRUE(mirror.IsMirrored());
    EXPECT_FALSE(RotationZ(1.0f).IsMirrored());
    EXPECT_NEAR(RotationZ(1.0f).Determinant(), 1.0f, EPS);

    // Row vectors: (1, 0, 0) . Rz(a) . Rz(b) = (cos(a + b), sin(a + b), 0).
    TMatrix ab;
    RotationZ(0.25f).Multiply(RotationZ(0.5f), ab);
    TVector3 v;
    ab.Transform({1, 0, 0}, v);
    ExpectVec(v, std::cos(0.75f), std::sin(0.75f), 0);

    TMatrix4 a4, b4, c4;
    // The fourth diagonal element is set as well, so the w row takes part in the scaling. That is
    // why the last element of the product is 2 and not 1.
    a4.SetDiagonal(2.0f);
    b4.SetIdentity();
    b4.SetTranslation({1, 2, 3});
    a4.Multiply(b4, c4);
    // a4's last row (0, 0, 0, 2) picks twice b4's translation row.
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 2};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(c4.m[i], expected[i]) << i;
    // A point through a translation: the row vector (p, 1) picks up row 3.
    TMatrix4 moved;
    // Twice the identity commutes with other matrices, so this order gives the same product:
    // element (3, 0) is 1 * 2 and element (0, 0) is 1 * 2.
    b4.Multiply(a4, moved);
    EXPECT_EQ(moved(3, 0), 2.0f);
    EXPECT_EQ(moved(0, 0), 2.0f);
}

TEST(MathRecords, QuaternionRoundTripAndSlerp)
{
    // Matrices from every branch of FromMatrix: positive trace and each largest diagonal element.
    const float angles[] = {0.0f, 0.7f, 2.5f, 3.1f, -2.9f};
    // The trace is 1 + 2 cos a. It is positive for 0 and 0.7, but at 2.5 it is about -0.60, and it
    // is negative for 3.1 and -2.9 too. There the largest diagonal element is the 1 on the
    // rotation axis, so looping over the three axes reaches each of those branches.
    for (float a : angles) {
        for (int axis = 0; axis < 3; ++axis) {
            COrientation f;
            TVector3 ax(axis == 0, axis == 1, axis == 2);
            f.RotateAboutAxis(ax, a);
            TMatrix m, back;
            f.GetMatrix(m);
            TQuaternion q;
            // The matrices are compared, not the quaternions, because q and -q describe the same
            // rotation and either sign would be a correct answer.
            q.FromMatrix(m).ToMatrix(back);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(back.m[i], m.m[i], 1e-5f) << "angle " << a << " axis " << axis << " element " << i;
        }
    }

    const TQuaternion q(0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f));
    TQuaternion same;
    // Equal end points have an angle of zero between them, where the usual slerp formula divides
    // by sin 0. The input must come back instead of NaN.
    same.Slerp(q, q, 0.3f);
    EXPECT_NEAR(same.z, q.z, EPS);
    EXPECT_NEAR(same.w, q.w, EPS);

    // Negative dot product: blends towards the negated second one (the shorter arc).
    const TQuaternion a(0, 0, 0, 1);
    const TQuaternion b(0, 0, -std::sin(0.5f), -std::cos(0.5f)); // the same rotation as (0, 0, sin, cos)
    TQuaternion half;
    // The dot product is -cos 0.5, about -0.88, so b is negated first. It then stands for a turn
    // of 1 radian about Z, and halfway is 0.5 radian, stored as the half angle 0.25.
    half.Slerp(a, b, 0.5f);
    EXPECT_NEAR(half.w, std::cos(0.25f), EPS);
    EXPECT_NEAR(half.z, std::sin(0.25f), EPS);
}

TEST(MathRecords, BoxOperations)
{
    const TBox a({0, 0, 0}, {1, 1, 1});
    const TBox faceTouch({1, 0, 0}, {2, 1, 1});
    TBox out;
    // Boxes that share only the face x = 1 have an intersection without thickness, which counts as
    // none.
    EXPECT_FALSE(a.Intersect(faceTouch, out));
    EXPECT_TRUE(a.Intersect(TBox({0.5f, 0.5f, 0.5f}, {3, 3, 3}), out));
    EXPECT_EQ(out, TBox({0.5f, 0.5f, 0.5f}, {1, 1, 1}));

    struct OverlapCase
    {
        TBox other;
        bool overlaps;
    };
    // Touching faces are treated by side: a minimum equal to the other's maximum overlaps, the
    // reverse does not. The test is thus not symmetric, and a.Overlaps(b) may differ from
    // b.Overlaps(a) for boxes that just touch. OverlapsInclusive accepts the touching case that
    // Overlaps turns down.
    const OverlapCase cases[] = {
        {TBox({-1, 0, 0}, {0, 1, 1}), true}, // this.min == other.max
        {TBox({1, 0, 0}, {2, 1, 1}), false}, // this.max == other.min
        {TBox({0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}), true},
        {TBox({-2, -2, -2}, {-1, -1, -1}), false},
        {TBox({0, 0, 1}, {1, 1, 2}), false},
    };
    for (const OverlapCase& c : cases)
        EXPECT_EQ(a.Overlaps(c.other), c.overlaps) << c.other.min.x << " " << c.other.min.z;
    EXPECT_TRUE(a.OverlapsInclusive(faceTouch));

    // Containment includes the borders, so a box contains itself, while sticking out by 0.01 on
    // one axis is enough to fail.
    EXPECT_TRUE(a.Contains(a));
    EXPECT_FALSE(a.Contains(TBox({0, 0, 0}, {1, 1, 1.01f})));

    TBox grow;
    // The two points may be any opposite corners: minimum and maximum are taken per axis, so (3,
    // -1, 2) and (1, 4, 0) give (1, -1, 0) to (3, 4, 2).
    grow.FromPoints({3, -1, 2}, {1, 4, 0});
    EXPECT_EQ(grow, TBox({1, -1, 0}, {3, 4, 2}));
    grow.AddPoint({5, 0, -1});
    EXPECT_EQ(grow, TBox({1, -1, -1}, {5, 4, 2}));
    EXPECT_FLOAT_EQ(grow.Volume(), 4 * 5 * 3);
    // Only sides that the other box exceeds move: min.x drops from 1 to 0 and max.y grows from 4
    // to 10, the rest stays.
    grow.Merge(TBox({0, 0, 0}, {1, 10, 1}));
    EXPECT_EQ(grow, TBox({0, -1, -1}, {5, 10, 2}));
    grow.Translate({1, 1, 1});
    EXPECT_EQ(grow, TBox({1, 0, 0}, {6, 11, 3}));

    EXPECT_EQ(a.GetCorner(0), TVector3(0, 0, 0));
    // The corner index is a bit mask in which a set bit picks the maximum: bit 0 for x, bit 1 for
    // y, bit 2 for z. So 5 (101) is (1, 0, 1) and 6 (110) is (0, 1, 1).
    EXPECT_EQ(a.GetCorner(5), TVector3(1, 0, 1));
    EXPECT_EQ(a.GetCorner(6), TVector3(0, 1, 1));
    TBox tri;
    tri.FromTriangle({0, 5, 1}, {2, -1, 0}, {1, 0, 3});
    EXPECT_EQ(tri, TBox({0, -1, 0}, {2, 5, 3}));
    TBox cr;
    cr.FromCenterRadius({1, 2, 3}, 0.5f);
    EXPECT_EQ(cr, TBox({0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}));
}

TEST(MathRecords, ColourConversionAndPacking)
{
    // Channels are clamped to 0..1, scaled by 255 and cut off rather than rounded: 0.5 becomes
    // 127.5 and then 127. Alpha is not passed and comes out opaque.
    const TColor c = MakeColor(1.5f, 0.5f, -0.2f);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 255);
    // A NaN or a huge value must not reach the integer conversion.
    EXPECT_EQ(MakeColor(NAN, 1e30f, -1e30f), TColor(0, 255, 0, 255));

    struct Case
    {
        TColor c;
        uint16_t packed;
    };
    // Each channel keeps its top five bits, red highest. A value of 7 is lost (7 >> 3 = 0), while
    // 8 becomes 1 in each field: 0x0400 + 0x0020 + 0x0001 = 0x0421. Alpha is dropped, so bit 15
    // stays clear even for opaque white.
    const Case cases[] = {
        {TColor(255, 255, 255, 255), 0x7FFF}, {TColor(255, 0, 0, 0), 0x7C00}, {TColor(0, 255, 0, 0), 0x03E0},
        {TColor(0, 0, 255, 0), 0x001F},       {TColor(7, 7, 7, 0), 0x0000},   {TColor(8, 8, 8, 0), 0x0421},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PackRGB555(k.c), k.packed);
}
