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
    // Lanes 0 to 3 and 4 to 7 as four-lane values.
    VALMORA_LANES_INLINE lanes_sse2::TFloat4 Low() const { return {_mm256_castps256_ps128(v)}; }
    VALMORA_LANES_INLINE lanes_sse2::TFloat4 High() const { return {_mm256_extractf128_ps(v, 1)}; }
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

} // namespace lanes_avx2

#pragma GCC pop_options

using TFloat8 = lanes_avx2::TFloat8;
#define VALMORA_LANES_AVX2 1
#else
#define VALMORA_LANES_AVX2 0
#endif
