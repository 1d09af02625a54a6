// Row loops built from the lane types, compiled twice: for any x86-64 and for AVX2, the build picked per call from
// what the processor has. The AVX2 build runs the same operations as three-operand instructions (fewer register
// copies and spills); FMA is left out, so no multiply and add is fused and every lane keeps the other build's bits.
//
// A loop is written as an always-inline lambda handed to RunLanes, which inlines it into both builds:
//     RunLanes([=]() VALMORA_LANE_BODY { ... });
// (capturing by value: the copies stay in registers, where captured references would be loaded again after every
// store the compiler cannot tell apart from them).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(VALMORA_SCALAR_LANES) &&               \
    !defined(__AVX2__)
#define VALMORA_LANE_CLONES 1
#else
#define VALMORA_LANE_CLONES 0
#endif

#define VALMORA_LANE_BODY __attribute__((always_inline))

// Whether this processor runs the AVX2 build.
inline bool WideLanesSupported()
{
#if VALMORA_LANE_CLONES
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
#else
    return false;
#endif
}

// Whether the loops take the AVX2 build: where it is supported, unless a test switched it off to run the other.
inline bool& WideLanesEnabled()
{
    static bool enabled = WideLanesSupported();
    return enabled;
}

#if VALMORA_LANE_CLONES
template <typename Body>
__attribute__((target("avx2"), noinline)) void RunWideLanes(Body body)
{
    body();
}

#endif

template <typename Body>
inline __attribute__((always_inline)) void RunLanes(Body&& body)
{
#if VALMORA_LANE_CLONES
    if (WideLanesEnabled()) {
        RunWideLanes(body);
        return;
    }
#endif
    body();
}
