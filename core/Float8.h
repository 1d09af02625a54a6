// Eight float lanes for the AVX2 build of the terrain's row loops (core/LaneClones.h): the same operations as
// TFloat4 (core/Float4.h), one IEEE operation per lane, so lane k of an eight-lane step gives the bits lane k % 4
// of the matching four-lane step gives. Compiled for AVX2 only: use it only in functions defined between
// `#pragma GCC push_options` / `#pragma GCC target("avx2")` and the matching pop, called when WideLanesEnabled().
// Include it from .cpp files only.
#pragma once

#include "core/Float4.h"
#include "core/LaneClones.h"

#if VALMORA_LANE_CLONES && VALMORA_LANES_SSE2
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace lanes_avx2 {

struct TFloat8
{
    __m256 v;

    static VALMORA_LANES_INLINE TFloat8 Zero() { return {_mm256_setzero_ps()}; }
    static VALMORA_LANES_INLINE TFloat8 Splat(float f) { return {_mm256_set1_ps(f)}; }
    static VALMORA_LANES_INLINE TFloat8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static VALMORA_LANES_INLINE TFloat8 Set(float a, float b, float c, float d, float e, float f, float g, float h)
    {
        return {_mm256_setr_ps(a, b, c, d, e, f, g, h)};
    }
    VALMORA_LANES_INLINE void Store(float* p) const { _mm256_storeu_ps(p, v); }
    // Lanes 0 to 3 and 4 to 7 as four-lane values.
    VALMORA_LANES_INLINE lanes_sse2::TFloat4 Low() const { return {_mm256_castps256_ps128(v)}; }
    VALMORA_LANES_INLINE lanes_sse2::TFloat4 High() const { return {_mm256_extractf128_ps(v, 1)}; }
};

struct TInt8
{
    __m256i v;

    static VALMORA_LANES_INLINE TInt8 Zero() { return {_mm256_setzero_si256()}; }
    static VALMORA_LANES_INLINE TInt8 Splat(int32_t i) { return {_mm256_set1_epi32(i)}; }
    VALMORA_LANES_INLINE void Store(void* p) const { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    VALMORA_LANES_INLINE lanes_sse2::TInt4 Low() const { return {_mm256_castsi256_si128(v)}; }
    VALMORA_LANES_INLINE lanes_sse2::TInt4 High() const { return {_mm256_extracti128_si256(v, 1)}; }
};

VALMORA_LANES_INLINE TFloat8 operator+(TFloat8 a, TFloat8 b) { return {_mm256_add_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 operator-(TFloat8 a, TFloat8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 operator*(TFloat8 a, TFloat8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 operator/(TFloat8 a, TFloat8 b) { return {_mm256_div_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 Sqrt(TFloat8 a) { return {_mm256_sqrt_ps(a.v)}; }
// The SSE order, as in TFloat4: Min(a, b) is a < b ? a : b, Max(a, b) is a > b ? a : b.
VALMORA_LANES_INLINE TFloat8 Min(TFloat8 a, TFloat8 b) { return {_mm256_min_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 Max(TFloat8 a, TFloat8 b) { return {_mm256_max_ps(a.v, b.v)}; }
// The predicate of _mm_cmpeq_ps: ordered, quiet.
VALMORA_LANES_INLINE TFloat8 Equal(TFloat8 a, TFloat8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
VALMORA_LANES_INLINE TFloat8 And(TFloat8 a, TFloat8 b) { return {_mm256_and_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 AndNot(TFloat8 mask, TFloat8 a) { return {_mm256_andnot_ps(mask.v, a.v)}; }
VALMORA_LANES_INLINE TFloat8 Or(TFloat8 a, TFloat8 b) { return {_mm256_or_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 Select(TFloat8 mask, TFloat8 a, TFloat8 b) { return Or(And(mask, a), AndNot(mask, b)); }
// The predicates of _mm_cmplt_ps, _mm_cmple_ps and _mm_cmpge_ps (ordered: false where either lane is NaN).
VALMORA_LANES_INLINE TFloat8 Less(TFloat8 a, TFloat8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
VALMORA_LANES_INLINE TFloat8 LessOrEqual(TFloat8 a, TFloat8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
VALMORA_LANES_INLINE TFloat8 GreaterOrEqual(TFloat8 a, TFloat8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
VALMORA_LANES_INLINE TFloat8 Xor(TFloat8 a, TFloat8 b) { return {_mm256_xor_ps(a.v, b.v)}; }
VALMORA_LANES_INLINE TFloat8 Abs(TFloat8 a) { return AndNot(TFloat8::Splat(-0.0f), a); }
VALMORA_LANES_INLINE TFloat8 Negate(TFloat8 a) { return Xor(a, TFloat8::Splat(-0.0f)); }
VALMORA_LANES_INLINE int32_t SignBits(TFloat8 a) { return _mm256_movemask_ps(a.v); }
// Transpose of TFloat4 within each half: the first four lanes of a to d are transposed as four-lane values, and so
// are the last four (lanes 0 to 3 of the results come from lanes 0 to 3 of a to d, lanes 4 to 7 from lanes 4 to 7).
VALMORA_LANES_INLINE void TransposeHalves(TFloat8& a, TFloat8& b, TFloat8& c, TFloat8& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a.v, b.v);
    const __m256 t1 = _mm256_unpacklo_ps(c.v, d.v);
    const __m256 t2 = _mm256_unpackhi_ps(a.v, b.v);
    const __m256 t3 = _mm256_unpackhi_ps(c.v, d.v);
    a.v = _mm256_shuffle_ps(t0, t1, 0x44);
    b.v = _mm256_shuffle_ps(t0, t1, 0xEE);
    c.v = _mm256_shuffle_ps(t2, t3, 0x44);
    d.v = _mm256_shuffle_ps(t2, t3, 0xEE);
}

VALMORA_LANES_INLINE TInt8 TruncateToInt(TFloat8 a) { return {_mm256_cvttps_epi32(a.v)}; }
VALMORA_LANES_INLINE TFloat8 ToFloat(TInt8 a) { return {_mm256_cvtepi32_ps(a.v)}; }
VALMORA_LANES_INLINE TInt8 AsInt(TFloat8 a) { return {_mm256_castps_si256(a.v)}; }
VALMORA_LANES_INLINE TFloat8 AsFloat(TInt8 a) { return {_mm256_castsi256_ps(a.v)}; }

VALMORA_LANES_INLINE TInt8 operator+(TInt8 a, TInt8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 operator-(TInt8 a, TInt8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 operator<<(TInt8 a, int count) { return {_mm256_slli_epi32(a.v, count)}; }
VALMORA_LANES_INLINE TInt8 And(TInt8 a, TInt8 b) { return {_mm256_and_si256(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 AndNot(TInt8 mask, TInt8 a) { return {_mm256_andnot_si256(mask.v, a.v)}; }
VALMORA_LANES_INLINE TInt8 Or(TInt8 a, TInt8 b) { return {_mm256_or_si256(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 Greater(TInt8 a, TInt8 b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 Select(TInt8 mask, TInt8 a, TInt8 b) { return Or(And(mask, a), AndNot(mask, b)); }
// Interleave of TInt4 within each half (lanes 0, 1 and 4, 5 for the low one; 2, 3 and 6, 7 for the high one).
VALMORA_LANES_INLINE TInt8 InterleaveLowHalves(TInt8 a, TInt8 b) { return {_mm256_unpacklo_epi32(a.v, b.v)}; }
VALMORA_LANES_INLINE TInt8 InterleaveHighHalves(TInt8 a, TInt8 b) { return {_mm256_unpackhi_epi32(a.v, b.v)}; }

} // namespace lanes_avx2

#pragma GCC pop_options

using TFloat8 = lanes_avx2::TFloat8;
using TInt8 = lanes_avx2::TInt8;
#define VALMORA_LANES_AVX2 1
#else
#define VALMORA_LANES_AVX2 0
#endif
