// The four-lane type: the SSE2 and the scalar version give the same bits for every operation on a table of
// awkward inputs (signed zeros, denormals, infinities, NaNs, rounding and range edges of the conversions), and the
// scalar version means what the header says (which is all a machine without SSE2 runs).
#include "core/Float4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
const float QNAN = std::numeric_limits<float>::quiet_NaN();
// Differs from QNAN in the sign bit, which matters to the operations that read or change signs.
const float NEG_NAN = -std::numeric_limits<float>::quiet_NaN();
const float DENORMAL_MIN = std::numeric_limits<float>::denorm_min();
// A zero exponent with all 23 mantissa bits set, one step below FLOAT_MIN.
const float DENORMAL_MAX = std::bit_cast<float>(0x007FFFFFu);
const float FLOAT_MIN = std::numeric_limits<float>::min();
const float FLOAT_MAX = std::numeric_limits<float>::max();

// Many values sit next to an edge: 0.49999997 is the last float below 0.5, 2147483520 the last
// below 2^31, and -2147483904 the first below -2^31. The square of 3.0e-20 is about 9e-40, so it
// gives a denormal product.
const std::vector<float> FLOATS = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 1.5f, -1.5f, 2.5f, -2.5f, 0.25f, 255.0f,
    1.0f / 6.0f, 3.0e-20f, DENORMAL_MIN, -DENORMAL_MIN, DENORMAL_MAX, -DENORMAL_MAX, FLOAT_MIN, -FLOAT_MIN, FLOAT_MAX,
    -FLOAT_MAX, INF, -INF, QNAN, NEG_NAN,
    // The pixel rounding's range edge and the int32 range's edges.
    1073741824.0f, -1073741824.0f, 1073741760.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f,
    16777216.0f, 16777218.0f, 1.0e10f, -1.0e10f, 1000.0f, -1150.37f};

const std::vector<int32_t> INTS = {
    0, 1, -1, 2, 16, 17, -17, 255, 8, 4, 123456789, -123456789, 0x00FF00FF, static_cast<int32_t>(0xFF000000u),
    // Past the float mantissa (rounding to nearest, ties to even) and the ends of the range.
    16777216, 16777217, 16777219, -16777217, 33554435, 0x7FFFFFC0, INT32_MAX, INT32_MIN, INT32_MIN + 1};

// Comparing bits tells -0 from +0 and lets a NaN equal itself, neither of which float comparison
// does.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// One operation's four output lanes, as raw bits.
struct TResult
{
    // Names the operation and its inputs. It also shows that two result lists are still in step
    // when they are compared by index.
    std::string what;
    uint32_t lanes[4];
    // Arithmetic on NaNs: which operand's NaN comes out depends on the operand order the compiler picks for a
    // commutative operation, in either version, so only "NaN" is compared there.
    bool arithmetic = false;
};

// Results leave the lane type through Store, so a fault in Store would show under every
// operation's name.
template <typename F4>
void Record(std::vector<TResult>& out, const std::string& what, F4 value, bool arithmetic)
{
    float lanes[4];
    value.Store(lanes);
    TResult r{what, {}, arithmetic};
    for (int k = 0; k < 4; ++k)
        r.lanes[k] = Bits(lanes[k]);
    out.push_back(r);
}

// Integer results are never marked as arithmetic, so they must match exactly even where their bits
// would read as a NaN.
template <typename I4>
void RecordInt(std::vector<TResult>& out, const std::string& what, I4 value)
{
    int32_t lanes[4];
    value.Store(lanes);
    TResult r{what, {}, false};
    for (int k = 0; k < 4; ++k)
        r.lanes[k] = static_cast<uint32_t>(lanes[k]);
    out.push_back(r);
}

// The text is only a label: std::to_string writes six decimals, so DENORMAL_MIN appears as
// 0.000000.
std::string Lanes(const float* v)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        s += (k ? ", " : "(") + std::to_string(v[k]);
    return s + ")";
}

std::string Lanes(const int32_t* v)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        s += (k ? ", " : "(") + std::to_string(v[k]);
    return s + ")";
}

// Every operation of one version on the input tables, in a fixed order.
template <typename F4, typename I4>
std::vector<TResult> RunAll()
{
    // The results are later matched by position, so both versions must make the same records in
    // the same order. Nothing here may depend on which version is running.
    std::vector<TResult> out;
    // Every pair of inputs once, four pairs side by side.
    std::vector<float> left, right;
    // The 41 floats give 41 x 41 = 1681 pairs. Three pairs of zeros bring that to 1684, or 421
    // groups of four.
    for (float a : FLOATS)
        for (float b : FLOATS) {
            left.push_back(a);
            right.push_back(b);
        }
    // Load reads four floats at a time, so a list that is not a multiple of four would be read
    // past its end.
    while (left.size() % 4 != 0) {
        left.push_back(0.0f);
        right.push_back(0.0f);
    }
    for (size_t i = 0; i < left.size(); i += 4) {
        const F4 a = F4::Load(&left[i]);
        const F4 b = F4::Load(&right[i]);
        const std::string on = " of " + Lanes(&left[i]) + " and " + Lanes(&right[i]);
        Record(out, "a + b" + on, a + b, true);
        Record(out, "a - b" + on, a - b, true);
        Record(out, "a * b" + on, a * b, true);
        Record(out, "a / b" + on, a / b, true);
        // Min and Max are compared bit for bit even with NaN inputs, because their operand order
        // is fixed: an unordered pair gives b.
        Record(out, "Min" + on, Min(a, b), false);
        Record(out, "Max" + on, Max(a, b), false);
        Record(out, "Less" + on, Less(a, b), false);
        Record(out, "LessOrEqual" + on, LessOrEqual(a, b), false);
        Record(out, "GreaterOrEqual" + on, GreaterOrEqual(a, b), false);
        Record(out, "Equal" + on, Equal(a, b), false);
        Record(out, "And" + on, And(a, b), false);
        Record(out, "AndNot" + on, AndNot(a, b), false);
        Record(out, "Or" + on, Or(a, b), false);
        Record(out, "Xor" + on, Xor(a, b), false);
        Record(out, "Select(Less)" + on, Select(Less(a, b), a, b), false);
        Record(out, "InterleaveLow" + on, InterleaveLow(a, b), false);
        Record(out, "InterleaveHigh" + on, InterleaveHigh(a, b), false);
    }
    std::vector<float> single = FLOATS;
    while (single.size() % 4 != 0)
        single.push_back(1.0f);
    for (size_t i = 0; i < single.size(); i += 4) {
        const F4 a = F4::Load(&single[i]);
        const std::string on = " of " + Lanes(&single[i]);
        Record(out, "Sqrt" + on, Sqrt(a), true);
        Record(out, "Abs" + on, Abs(a), false);
        Record(out, "Negate" + on, Negate(a), false);
        RecordInt(out, "TruncateToInt" + on, TruncateToInt(a));
        RecordInt(out, "AsInt" + on, AsInt(a));
        // SignBits returns one plain integer, spread over four lanes here so that it fits the
        // common record.
        RecordInt(out, "SignBits" + on, I4::Splat(SignBits(a)));
        // The pixel rounding's steps: the truncation, the exact fraction and the half-way masks.
        const F4 fraction = a - ToFloat(TruncateToInt(a));
        Record(out, "fraction" + on, fraction, true);
        Record(out, "fraction >= 0.5" + on, GreaterOrEqual(fraction, F4::Splat(0.5f)), false);
    }
    std::vector<int32_t> ints = INTS;
    while (ints.size() % 4 != 0)
        ints.push_back(0);
    for (size_t i = 0; i < ints.size(); i += 4) {
        const I4 a = I4::Load(&ints[i]);
        const std::string on = " of " + Lanes(&ints[i]);
        Record(out, "ToFloat" + on, ToFloat(a), false);
        // The bits must pass through untouched: -1 becomes the pattern 0xFFFFFFFF, a NaN, and
        // still has to match exactly.
        Record(out, "AsFloat" + on, AsFloat(a), false);
        // The shifts include both ends of the valid range: 0 changes nothing and 31 moves the
        // lowest bit into the sign, so 1 becomes INT32_MIN.
        for (int shift : {0, 1, 8, 16, 31})
            RecordInt(out, "<< " + std::to_string(shift) + on, a << shift);
        // Rebuilding the lanes in reverse shows whether each index reads its own lane. The
        // template keyword is needed because the type of a depends on a template parameter.
        RecordInt(out, "Lanes" + on,
                  I4::Set(a.template Lane<3>(), a.template Lane<2>(), a.template Lane<1>(), a.template Lane<0>()));
        // Unlike the floats, whole groups meet here: 23 values padded to 24 make 6 groups and 36
        // group pairs. A value therefore meets only those that share its lane position.
        for (size_t j = 0; j < ints.size(); j += 4) {
            const I4 b = I4::Load(&ints[j]);
            const std::string pair = on + " and " + Lanes(&ints[j]);
            RecordInt(out, "a + b" + pair, a + b);
            RecordInt(out, "a - b" + pair, a - b);
            RecordInt(out, "And" + pair, And(a, b));
            RecordInt(out, "AndNot" + pair, AndNot(a, b));
            RecordInt(out, "Or" + pair, Or(a, b));
            RecordInt(out, "Equal" + pair, Equal(a, b));
            RecordInt(out, "Greater" + pair, Greater(a, b));
            RecordInt(out, "Select(Greater)" + pair, Select(Greater(a, b), a, b));
            RecordInt(out, "InterleaveLow" + pair, InterleaveLow(a, b));
            RecordInt(out, "InterleaveHigh" + pair, InterleaveHigh(a, b));
        }
    }
    // Construction, the transpose and the partial loads and stores (into a buffer whose other lanes must keep
    // their sentinel).
    Record(out, "Zero", F4::Zero(), false);
    Record(out, "Splat", F4::Splat(-2.5f), false);
    Record(out, "Set", F4::Set(1.0f, -0.0f, DENORMAL_MIN, QNAN), false);
    RecordInt(out, "Set", I4::Set(1, -2, INT32_MIN, INT32_MAX));
    RecordInt(out, "Splat", I4::Splat(-7));
    RecordInt(out, "Zero", I4::Zero());
    // The array holds just two integers, so LoadLow2 may not read a full four lanes.
    const int32_t pair[2] = {0x12345678, -5};
    RecordInt(out, "LoadLow2", I4::LoadLow2(pair));
    F4 t[4] = {F4::Set(0, 1, 2, 3), F4::Set(4, 5, 6, 7), F4::Set(8, 9, 10, 11), F4::Set(12, 13, 14, 15)};
    // Works in place, so the rows are recorded afterwards from the same array; the first goes from
    // (0, 1, 2, 3) to (0, 4, 8, 12).
    Transpose(t[0], t[1], t[2], t[3]);
    for (const F4& row : t)
        Record(out, "Transpose", row, false);
    const F4 value = F4::Set(1.0f, 2.0f, 3.0f, 4.0f);
    // The store starts one float into the buffer, leaving sentinels on both sides, and all six
    // floats are recorded in two parts. Store3 should thus give -9, 1, 2, 3 and then -9, -9. Since
    // buffer and buffer + 1 cannot both lie on a 16-byte boundary, Load and Store must accept
    // unaligned addresses.
    auto stored = [&](const std::string& what, auto store) {
        float buffer[6] = {-9.0f, -9.0f, -9.0f, -9.0f, -9.0f, -9.0f};
        store(buffer + 1);
        Record(out, what, F4::Load(buffer), false);
        Record(out, what, F4::Set(buffer[4], buffer[5], 0.0f, 0.0f), false);
    };
    stored("Store", [&](float* p) { value.Store(p); });
    stored("StoreLow2", [&](float* p) { value.StoreLow2(p); });
    stored("StoreHigh2", [&](float* p) { value.StoreHigh2(p); });
    stored("Store3", [&](float* p) { value.Store3(p); });
    const I4 ivalue = I4::Set(1, 2, 3, 4);
    for (int which = 0; which < 3; ++which) {
        int32_t buffer[6] = {-9, -9, -9, -9, -9, -9};
        if (which == 0)
            ivalue.Store(buffer + 1);
        else if (which == 1)
            ivalue.StoreLow2(buffer + 1);
        else
            ivalue.StoreHigh2(buffer + 1);
        RecordInt(out, "int store " + std::to_string(which), I4::Load(buffer));
        RecordInt(out, "int store " + std::to_string(which), I4::Set(buffer[4], buffer[5], 0, 0));
    }
    return out;
}

#if defined(__SSE2__)
TEST(Float4, TheSse2AndTheScalarVersionGiveTheSameBits)
{
    const std::vector<TResult> sse2 = RunAll<lanes_sse2::TFloat4, lanes_sse2::TInt4>();
    const std::vector<TResult> scalar = RunAll<lanes_scalar::TFloat4, lanes_scalar::TInt4>();
    ASSERT_EQ(sse2.size(), scalar.size());
    int32_t failures = 0;
    // The limit keeps a broad mismatch readable. It is tested once per result, so the last one can
    // still report all its lanes: 19 failures may become 23.
    for (size_t i = 0; i < sse2.size() && failures < 20; ++i) {
        // If the labels part, the lists are out of step and later comparisons mean nothing, so the
        // test stops.
        ASSERT_EQ(sse2[i].what, scalar[i].what);
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = sse2[i].lanes[k];
            const uint32_t b = scalar[i].lanes[k];
            // Every result is viewed as a float here, integers included, but two NaNs are excused
            // only where the record is marked as arithmetic.
            const bool bothNan = std::isnan(std::bit_cast<float>(a)) && std::isnan(std::bit_cast<float>(b));
            if (a == b || (sse2[i].arithmetic && bothNan))
                continue;
            ADD_FAILURE() << sse2[i].what << ", lane " << k << ": SSE2 0x" << std::hex << a << ", scalar 0x" << b;
            ++failures;
        }
    }
}
#endif

using S4 = lanes_scalar::TFloat4;
using SI4 = lanes_scalar::TInt4;

// Reads the scalar type's array directly, so the tests below check that version without going
// through Store.
float Lane(S4 v, int k) { return v.v[k]; }

TEST(Float4, MinAndMaxKeepTheVectorOperandOrder)
{
    struct TCase
    {
        float a, b, min, max;
    };
    // Min(a, b) is a < b ? a : b: unordered and equal pairs give b.
    const TCase cases[] = {{1.0f, 2.0f, 1.0f, 2.0f},    {2.0f, 1.0f, 1.0f, 2.0f},
                           {QNAN, 1.0f, 1.0f, 1.0f},    {-0.0f, 0.0f, 0.0f, 0.0f},
                           {0.0f, -0.0f, -0.0f, -0.0f}, {-INF, DENORMAL_MIN, -INF, DENORMAL_MIN}};
    for (const TCase& c : cases) {
        // Bits are compared because the zero cases differ only in sign: -0 < +0 is false, so
        // Min(-0, +0) gives b, which is +0.
        EXPECT_EQ(Bits(Lane(Min(S4::Splat(c.a), S4::Splat(c.b)), 0)), Bits(c.min)) << c.a << ", " << c.b;
        EXPECT_EQ(Bits(Lane(Max(S4::Splat(c.a), S4::Splat(c.b)), 0)), Bits(c.max)) << c.a << ", " << c.b;
    }
    // With the NaN as second operand the comparison is false again, so b, the NaN, comes out. In
    // the table it stood first and was dropped.
    EXPECT_TRUE(std::isnan(Lane(Min(S4::Splat(1.0f), S4::Splat(QNAN)), 0)));
    EXPECT_TRUE(std::isnan(Lane(Max(S4::Splat(1.0f), S4::Splat(QNAN)), 0)));
}

TEST(Float4, ConversionsTruncateAndRoundToNearestEven)
{
    struct TCase
    {
        float in;
        int32_t truncated;
    };
    // NaN and values outside the int32 range give INT32_MIN.
    const TCase cases[] = {{2.5f, 2},
                           {-2.5f, -2},
                           {0.49999997f, 0},
                           {-0.7f, 0},
                           {DENORMAL_MIN, 0},
                           {-0.0f, 0},
                           {2147483520.0f, 2147483520},
                           {-2147483648.0f, INT32_MIN},
                           {2147483648.0f, INT32_MIN},
                           {-2147483904.0f, INT32_MIN},
                           {INF, INT32_MIN},
                           {QNAN, INT32_MIN}};
    for (const TCase& c : cases)
        EXPECT_EQ(TruncateToInt(S4::Splat(c.in)).v[0], c.truncated) << c.in;
    struct TBack
    {
        int32_t in;
        float out;
    };
    // 16777217 lies midway between 16777216 and 16777218 and goes to the even mantissa, 16777216;
    // 16777219 goes up to 16777220 by the same rule. Near the top, 0x7FFFFFC0 is midway between
    // 2147483520 and 2147483648 and rounds up, while 0x7FFFFFBF is one less and rounds down.
    const TBack back[] = {{16777217, 16777216.0f},    {16777219, 16777220.0f},     {-16777217, -16777216.0f},
                          {INT32_MAX, 2147483648.0f}, {0x7FFFFFBF, 2147483520.0f}, {0x7FFFFFC0, 2147483648.0f},
                          {INT32_MIN, -2147483648.0f}};
    for (const TBack& c : back)
        EXPECT_EQ(Lane(ToFloat(SI4::Splat(c.in)), 0), c.out) << c.in;
}

TEST(Float4, MasksSelectAndSignBits)
{
    const S4 a = S4::Set(1.0f, -2.0f, QNAN, -0.0f);
    const S4 b = S4::Set(2.0f, -3.0f, 0.0f, 0.0f);
    const S4 less = Less(a, b);
    // Only 1 < 2 holds. -2 < -3 is false, a comparison with NaN is false, and -0 is not less than
    // +0.
    const uint32_t expected[4] = {0xFFFFFFFFu, 0u, 0u, 0u};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Bits(Lane(less, k)), expected[k]) << k;
    EXPECT_EQ(Bits(Lane(Equal(a, b), 3)), 0xFFFFFFFFu); // -0 == +0
    const S4 chosen = Select(less, a, b);
    EXPECT_EQ(Lane(chosen, 0), 1.0f);
    // Lane 1 of the mask is clear, so the value comes from b.
    EXPECT_EQ(Lane(chosen, 1), -3.0f);
    // Lane k supplies bit k: lanes 1 and 3 hold -2 and -0, while the NaN in lane 2 has a clear
    // sign.
    EXPECT_EQ(SignBits(a), 0b1010);
    // A set mask lane is all ones, sign included, so SignBits turns a comparison into a four-bit
    // number.
    EXPECT_EQ(SignBits(less), 0b0001);
    EXPECT_EQ(Bits(Lane(Abs(a), 3)), 0u);
    EXPECT_EQ(Lane(Negate(a), 1), 2.0f);
}

} // namespace
