// Four float lanes (and four int32 lanes) for the terrain's row pipelines: an SSE2 version and a scalar version
// of exactly the same operations, each giving the same bits lane by lane.
//
// The game code uses TFloat4 and TInt4, which are the SSE2 version where the compiler targets SSE2 and the scalar
// version elsewhere or when VALMORA_SCALAR_LANES is defined (a test build runs the terrain tests that way). Both
// versions are always declared where SSE2 exists, so a test can hold them side by side. Include this from .cpp
// files only: the scalar test build recompiles the sources that include it, and an inline use in a header would
// stay SSE2 in every other object file.
//
// Every operation is one IEEE operation per lane (or a pure bit operation), so a lane gives what the same scalar
// expression gives. Min and Max keep the SSE2 order: Min(a, b) is a < b ? a : b (so std::min(a, b) is Min(b, a),
// also for equal and unordered values) and Max(a, b) is a > b ? a : b. A comparison gives a mask lane of all ones
// or all zeros.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define VALMORA_LANES_INLINE inline __attribute__((always_inline))

// Operations built from the ones above, the same in both versions.
#define VALMORA_LANES_DERIVED_OPERATIONS                                                                               \
    /* mask ? a : b per lane, for masks from the comparisons. */                                                       \
    VALMORA_LANES_INLINE TFloat4 Select(TFloat4 mask, TFloat4 a, TFloat4 b)                                            \
    {                                                                                                                  \
        return Or(And(mask, a), AndNot(mask, b));                                                                      \
    }                                                                                                                  \
    VALMORA_LANES_INLINE TInt4 Select(TInt4 mask, TInt4 a, TInt4 b) { return Or(And(mask, a), AndNot(mask, b)); }      \
    VALMORA_LANES_INLINE TFloat4 Abs(TFloat4 a) { return AndNot(TFloat4::Splat(-0.0f), a); }                           \
    VALMORA_LANES_INLINE TFloat4 Negate(TFloat4 a) { return Xor(a, TFloat4::Splat(-0.0f)); }

namespace lanes_scalar {

struct TInt4;

// Scalar lanes: lane k is v[k].
struct TFloat4
{
    float v[4];

    static VALMORA_LANES_INLINE TFloat4 Zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static VALMORA_LANES_INLINE TFloat4 Splat(float f) { return {{f, f, f, f}}; }
    static VALMORA_LANES_INLINE TFloat4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    static VALMORA_LANES_INLINE TFloat4 Load(const float* p)
    {
        TFloat4 r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    VALMORA_LANES_INLINE void Store(float* p) const { std::memcpy(p, v, sizeof v); }
    // Lanes 0 and 1 to p[0..1]; lanes 2 and 3 to p[0..1]; lanes 0 to 2 to p[0..2].
    VALMORA_LANES_INLINE void StoreLow2(float* p) const { std::memcpy(p, v, 2 * sizeof(float)); }
    VALMORA_LANES_INLINE void StoreHigh2(float* p) const { std::memcpy(p, v + 2, 2 * sizeof(float)); }
    VALMORA_LANES_INLINE void Store3(float* p) const { std::memcpy(p, v, 3 * sizeof(float)); }
};

struct TInt4
{
    int32_t v[4];

    static VALMORA_LANES_INLINE TInt4 Zero() { return {{0, 0, 0, 0}}; }
    static VALMORA_LANES_INLINE TInt4 Splat(int32_t i) { return {{i, i, i, i}}; }
    static VALMORA_LANES_INLINE TInt4 Set(int32_t a, int32_t b, int32_t c, int32_t d) { return {{a, b, c, d}}; }
    // Sixteen bytes from p; eight bytes from p into lanes 0 and 1 (lanes 2 and 3 zero).
    static VALMORA_LANES_INLINE TInt4 Load(const void* p)
    {
        TInt4 r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static VALMORA_LANES_INLINE TInt4 LoadLow2(const void* p)
    {
        TInt4 r = Zero();
        std::memcpy(r.v, p, 2 * sizeof(int32_t));
        return r;
    }
    VALMORA_LANES_INLINE void Store(void* p) const { std::memcpy(p, v, sizeof v); }
    VALMORA_LANES_INLINE void StoreLow2(void* p) const { std::memcpy(p, v, 2 * sizeof(int32_t)); }
    VALMORA_LANES_INLINE void StoreHigh2(void* p) const { std::memcpy(p, v + 2, 2 * sizeof(int32_t)); }
    template <int LANE>
    VALMORA_LANES_INLINE int32_t Lane() const
    {
        static_assert(LANE >= 0 && LANE < 4);
        return v[LANE];
    }
};

namespace detail {

VALMORA_LANES_INLINE uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
VALMORA_LANES_INLINE float Float(uint32_t u) { return std::bit_cast<float>(u); }
VALMORA_LANES_INLINE uint32_t Mask(bool b) { return b ? 0xFFFFFFFFu : 0u; }

template <typename Op>
VALMORA_LANES_INLINE TFloat4 Each(TFloat4 a, TFloat4 b, Op op)
{
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
template <typename Op>
VALMORA_LANES_INLINE TFloat4 EachBits(TFloat4 a, TFloat4 b, Op op)
{
    return Each(a, b, [&](float x, float y) { return Float(op(Bits(x), Bits(y))); });
}
template <typename Op>
VALMORA_LANES_INLINE TInt4 Each(TInt4 a, TInt4 b, Op op)
{
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
// Integer lanes wrap as the vector unit's do.
template <typename Op>
VALMORA_LANES_INLINE TInt4 EachUnsigned(TInt4 a, TInt4 b, Op op)
{
    return Each(a, b, [&](int32_t x, int32_t y) {
        return static_cast<int32_t>(op(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    });
}

} // namespace detail

VALMORA_LANES_INLINE TFloat4 operator+(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x + y; });
}
VALMORA_LANES_INLINE TFloat4 operator-(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x - y; });
}
VALMORA_LANES_INLINE TFloat4 operator*(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x * y; });
}
VALMORA_LANES_INLINE TFloat4 operator/(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x / y; });
}
VALMORA_LANES_INLINE TFloat4 Sqrt(TFloat4 a)
{
    return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}};
}
VALMORA_LANES_INLINE TFloat4 Min(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x < y ? x : y; });
}
VALMORA_LANES_INLINE TFloat4 Max(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return x > y ? x : y; });
}

VALMORA_LANES_INLINE TFloat4 Less(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return detail::Float(detail::Mask(x < y)); });
}
VALMORA_LANES_INLINE TFloat4 LessOrEqual(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return detail::Float(detail::Mask(x <= y)); });
}
VALMORA_LANES_INLINE TFloat4 GreaterOrEqual(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return detail::Float(detail::Mask(x >= y)); });
}
VALMORA_LANES_INLINE TFloat4 Equal(TFloat4 a, TFloat4 b)
{
    return detail::Each(a, b, [](float x, float y) { return detail::Float(detail::Mask(x == y)); });
}

VALMORA_LANES_INLINE TFloat4 And(TFloat4 a, TFloat4 b)
{
    return detail::EachBits(a, b, [](uint32_t x, uint32_t y) { return x & y; });
}
// ~mask & a.
VALMORA_LANES_INLINE TFloat4 AndNot(TFloat4 mask, TFloat4 a)
{
    return detail::EachBits(mask, a, [](uint32_t x, uint32_t y) { return ~x & y; });
}
VALMORA_LANES_INLINE TFloat4 Or(TFloat4 a, TFloat4 b)
{
    return detail::EachBits(a, b, [](uint32_t x, uint32_t y) { return x | y; });
}
VALMORA_LANES_INLINE TFloat4 Xor(TFloat4 a, TFloat4 b)
{
    return detail::EachBits(a, b, [](uint32_t x, uint32_t y) { return x ^ y; });
}
// Bit k is lane k's sign bit.
VALMORA_LANES_INLINE int32_t SignBits(TFloat4 a)
{
    int32_t bits = 0;
    for (int k = 0; k < 4; ++k)
        bits |= static_cast<int32_t>(detail::Bits(a.v[k]) >> 31) << k;
    return bits;
}

// a0 b0 a1 b1 and a2 b2 a3 b3.
VALMORA_LANES_INLINE TFloat4 InterleaveLow(TFloat4 a, TFloat4 b) { return {{a.v[0], b.v[0], a.v[1], b.v[1]}}; }
VALMORA_LANES_INLINE TFloat4 InterleaveHigh(TFloat4 a, TFloat4 b) { return {{a.v[2], b.v[2], a.v[3], b.v[3]}}; }
// Rows to columns: afterwards a holds the old lanes 0 of a, b, c and d, and so on.
VALMORA_LANES_INLINE void Transpose(TFloat4& a, TFloat4& b, TFloat4& c, TFloat4& d)
{
    const TFloat4 r[4] = {a, b, c, d};
    TFloat4* out[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        *out[i] = {{r[0].v[i], r[1].v[i], r[2].v[i], r[3].v[i]}};
}

// Truncation towards zero; NaN and values outside the int32 range give INT32_MIN, as the vector unit's does.
VALMORA_LANES_INLINE TInt4 TruncateToInt(TFloat4 a)
{
    TInt4 r;
    for (int k = 0; k < 4; ++k) {
        const float f = a.v[k];
        r.v[k] = f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
    }
    return r;
}
// Rounded to nearest, ties to even.
VALMORA_LANES_INLINE TFloat4 ToFloat(TInt4 a)
{
    return {{static_cast<float>(a.v[0]), static_cast<float>(a.v[1]), static_cast<float>(a.v[2]),
             static_cast<float>(a.v[3])}};
}
// The same bits seen as the other type.
VALMORA_LANES_INLINE TInt4 AsInt(TFloat4 a)
{
    TInt4 r;
    std::memcpy(r.v, a.v, sizeof r.v);
    return r;
}
VALMORA_LANES_INLINE TFloat4 AsFloat(TInt4 a)
{
    TFloat4 r;
    std::memcpy(r.v, a.v, sizeof r.v);
    return r;
}

VALMORA_LANES_INLINE TInt4 operator+(TInt4 a, TInt4 b)
{
    return detail::EachUnsigned(a, b, [](uint32_t x, uint32_t y) { return x + y; });
}
VALMORA_LANES_INLINE TInt4 operator-(TInt4 a, TInt4 b)
{
    return detail::EachUnsigned(a, b, [](uint32_t x, uint32_t y) { return x - y; });
}
// Shifts of 32 or more give 0.
VALMORA_LANES_INLINE TInt4 operator<<(TInt4 a, int count)
{
    return detail::EachUnsigned(a, a, [&](uint32_t x, uint32_t) { return count < 32 ? x << count : 0u; });
}
VALMORA_LANES_INLINE TInt4 And(TInt4 a, TInt4 b)
{
    return detail::Each(a, b, [](int32_t x, int32_t y) { return x & y; });
}
VALMORA_LANES_INLINE TInt4 AndNot(TInt4 mask, TInt4 a)
{
    return detail::Each(mask, a, [](int32_t x, int32_t y) { return ~x & y; });
}
VALMORA_LANES_INLINE TInt4 Or(TInt4 a, TInt4 b)
{
    return detail::Each(a, b, [](int32_t x, int32_t y) { return x | y; });
}
VALMORA_LANES_INLINE TInt4 Equal(TInt4 a, TInt4 b)
{
    return detail::Each(a, b, [](int32_t x, int32_t y) { return x == y ? -1 : 0; });
}
VALMORA_LANES_INLINE TInt4 Greater(TInt4 a, TInt4 b)
{
    return detail::Each(a, b, [](int32_t x, int32_t y) { return x > y ? -1 : 0; });
}
VALMORA_LANES_INLINE TInt4 InterleaveLow(TInt4 a, TInt4 b) { return {{a.v[0], b.v[0], a.v[1], b.v[1]}}; }
VALMORA_LANES_INLINE TInt4 InterleaveHigh(TInt4 a, TInt4 b) { return {{a.v[2], b.v[2], a.v[3], b.v[3]}}; }

VALMORA_LANES_DERIVED_OPERATIONS

} // namespace lanes_scalar

#if defined(__SSE2__)
namespace lanes_sse2 {

// One SSE register each; every function is the one instruction (or the fixed few) its scalar twin describes.
struct TFloat4
{
    __m128 v;

    static VALMORA_LANES_INLINE TFloat4 Zero() { return {_mm_setzero_ps()}; }
    static VALMORA_LANES_INLINE TFloat4 Splat(float f) { return {_mm_set1_ps(f)}; }
    static VALMORA_LANES_INLINE TFloat4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    static VALMORA_LANES_INLINE TFloat4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    VALMORA_LANES_INLINE void Store(float* p) const { _mm_storeu_ps(p, v); }
    VALMORA_LANES_INLINE void StoreLow2(float* p) const { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
    VALMORA_LANES_INLINE void StoreHigh2(float* p) const { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }
    VALMORA_LANES_INLINE void Store3(float* p) const
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
    }
};

struct TInt4
{
    __m128i v;

    static VALMORA_LANES_INLINE TInt4 Zero() { return {_mm_setzero_si128()}; }
    static VALMORA_LANES_INLINE TInt4 Splat(int32_t i) { return {_mm_set1_epi32(i)}; }
    static VALMORA_LANES_INLINE TInt4 Set(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        return {_mm_setr_epi32(a, b, c, d)};
    }
    static VALMORA_LANES_INLINE TInt4 Load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
    static VALMORA_LANES_INLINE TInt4 LoadLow2(const void* p)
    {
        return {_mm_loadl_epi64(static_cast<const __m128i*>(p))};
    }
    VALMORA_LANES_INLINE void Store(void* p) const { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    VALMORA_LANES_INLINE void StoreLow2(void* p) const { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    VALMORA_LANES_INLINE void StoreHigh2(void* p) const
    {
        _mm_storel_epi64(static_cast<__m128i*>(p), _mm_srli_si128(v, 8));
    }
    template <int LANE>
    VALMORA_LANES_INLINE int32_t Lane() const
    {
        static_assert(LANE >= 0 && LANE < 4);
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, LANE));
    }
};

VALMORA_LANES_INLINE TFloat4 operator+(TFloat4 a, TFloat4 b) { return {_mm_add_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 operator-(TFloat4 a, TFloat4 b) { return {_mm_sub_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 operator*(TFloat4 a, TFloat4 b) { return {_mm_mul_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 operator/(TFloat4 a, TFloat4 b) { return {_mm_div_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 Sqrt(TFloat4 a) { return {_mm_sqrt_ps(a.v)}; }
VALMORA_LANES_INLINE TFloat4 Min(TFloat4 a, TFloat4 b) { return {_mm_min_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 Max(TFloat4 a, TFloat4 b) { return {_mm_max_ps(a.v, b.v)}; }

VALMORA_LANES_INLINE TFloat4 Less(TFloat4 a, TFloat4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 LessOrEqual(TFloat4 a, TFloat4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 GreaterOrEqual(TFloat4 a, TFloat4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 Equal(TFloat4 a, TFloat4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }

VALMORA_LANES_INLINE TFloat4 And(TFloat4 a, TFloat4 b) { return {_mm_and_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 AndNot(TFloat4 mask, TFloat4 a) { return {_mm_andnot_ps(mask.v, a.v)}; }
VALMORA_LANES_INLINE TFloat4 Or(TFloat4 a, TFloat4 b) { return {_mm_or_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 Xor(TFloat4 a, TFloat4 b) { return {_mm_xor_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE int32_t SignBits(TFloat4 a) { return _mm_movemask_ps(a.v); }

VALMORA_LANES_INLINE TFloat4 InterleaveLow(TFloat4 a, TFloat4 b) { return {_mm_unpacklo_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat4 InterleaveHigh(TFloat4 a, TFloat4 b) { return {_mm_unpackhi_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE void Transpose(TFloat4& a, TFloat4& b, TFloat4& c, TFloat4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

VALMORA_LANES_INLINE TInt4 TruncateToInt(TFloat4 a) { return {_mm_cvttps_epi32(a.v)}; }
VALMORA_LANES_INLINE TFloat4 ToFloat(TInt4 a) { return {_mm_cvtepi32_ps(a.v)}; }
VALMORA_LANES_INLINE TInt4 AsInt(TFloat4 a) { return {_mm_castps_si128(a.v)}; }
VALMORA_LANES_INLINE TFloat4 AsFloat(TInt4 a) { return {_mm_castsi128_ps(a.v)}; }

VALMORA_LANES_INLINE TInt4 operator+(TInt4 a, TInt4 b) { return {_mm_add_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 operator-(TInt4 a, TInt4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 operator<<(TInt4 a, int count) { return {_mm_slli_epi32(a.v, count)}; }
VALMORA_LANES_INLINE TInt4 And(TInt4 a, TInt4 b) { return {_mm_and_si128(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 AndNot(TInt4 mask, TInt4 a) { return {_mm_andnot_si128(mask.v, a.v)}; }
VALMORA_LANES_INLINE TInt4 Or(TInt4 a, TInt4 b) { return {_mm_or_si128(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 Equal(TInt4 a, TInt4 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 Greater(TInt4 a, TInt4 b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 InterleaveLow(TInt4 a, TInt4 b) { return {_mm_unpacklo_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt4 InterleaveHigh(TInt4 a, TInt4 b) { return {_mm_unpackhi_epi32(a.v, b.v)}; }

VALMORA_LANES_DERIVED_OPERATIONS

} // namespace lanes_sse2
#endif

#if defined(__SSE2__) && !defined(VALMORA_SCALAR_LANES)
#define VALMORA_LANES_SSE2 1
namespace lanes = lanes_sse2;
#else
#define VALMORA_LANES_SSE2 0
namespace lanes = lanes_scalar;
#endif

using TFloat4 = lanes::TFloat4;
using TInt4 = lanes::TInt4;
