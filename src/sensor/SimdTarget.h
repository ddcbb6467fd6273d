#pragma once
// The vector width the per-frame kernels run at, chosen once per process at run time.
//
// One binary serves every x86-64 processor: the kernels (the sensor's per-pixel
// temperatures, the picture's interpolation passes, filter and colours) are written
// once as always-inlined templates over a GCC vector type of doubles and compiled
// several times, each copy in a function marked for one instruction set
// (KORVALE_SSE4, KORVALE_AVX2, KORVALE_AVX512); a switch on SimdTarget() picks the
// copy. This is GCC's function multiversioning done by hand rather than Google
// Highway: the kernels were already width-generic vector-extension templates whose
// lanes perform exactly the IEEE operations of the scalar definitions (the results
// must match bit for bit), so each new width is one more instantiation, not a
// rewrite in another vector language; the choice stays in one place that tests,
// tools and benchmarks can force; and the code stays plain GCC/Clang that the
// sanitizers instrument like any other.
//
// On other processors (arm64) the baseline is the only target: there the
// two-lane vectors are NEON registers.
//
// KORVALE_SIMD=baseline|sse4|avx2|avx512 in the environment asks for a lower target;
// an unknown value, or one the processor cannot run, is refused with a message on
// stderr and the best target is used.
//
// AVX-512 includes FMA: code compiled for it must be built with -ffp-contract=off
// (products and sums separately rounded, as in the scalar definitions).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum class TSimdTarget : int { Baseline = 0, Sse4 = 1, Avx2 = 2, Avx512 = 3 };

// "baseline", "sse4", "avx2", "avx512".
const char *SimdTargetName(TSimdTarget target);
// The widest target this processor (and its operating system) runs.
TSimdTarget BestSimdTarget();
// Every target this processor runs, baseline first.
std::vector<TSimdTarget> AvailableSimdTargets();
// The target in force (first call: from KORVALE_SIMD, else the best).
TSimdTarget SimdTarget();
// Puts `target` in force, or the best available when the processor lacks it;
// returns the one now in force. For tests and benchmarks.
TSimdTarget ForceSimdTarget(TSimdTarget target);

// What a value of KORVALE_SIMD selects on a processor whose best target is `best`
// (nullptr or empty: `best`); `message` gets the refusal text for a value that is
// not used as asked, and is emptied otherwise.
TSimdTarget ChooseSimdTarget(const char *value, TSimdTarget best, std::string &message);

#if defined(__x86_64__) || defined(__i386__)
#define KORVALE_SIMD_X86 1
#define KORVALE_SSE4 __attribute__((target("sse4.2")))
#define KORVALE_AVX2 __attribute__((target("avx2")))
#define KORVALE_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))
#else
#define KORVALE_SIMD_X86 0
#endif

// ---- Vectors of doubles -------------------------------------------------------
//
// GCC vector extensions: +, -, *, / and comparisons work element by element with
// the IEEE operations of double, so each lane computes what the scalar code
// computes, whatever the width. Two lanes are SSE2 (or NEON) registers; four and
// eight are used only inside functions compiled for AVX2 / AVX-512, into which the
// always-inlined helpers are inlined, so no wide vector ever crosses a call.

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

#define KORVALE_INLINE [[gnu::always_inline]] inline

// (Concrete types: GCC drops vector_size from an alias template whose size
// depends on a template argument.)
typedef double TLanes2 __attribute__((vector_size(2 * sizeof(double))));
typedef double TLanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double TLanes8 __attribute__((vector_size(8 * sizeof(double))));
typedef int64_t TBits2 __attribute__((vector_size(2 * sizeof(int64_t))));
typedef int64_t TBits4 __attribute__((vector_size(4 * sizeof(int64_t))));
typedef int64_t TBits8 __attribute__((vector_size(8 * sizeof(int64_t))));

template <class V>
constexpr int kWidth = sizeof(V) / sizeof(double);

template <class V>
struct TBitsOfT;
template <>
struct TBitsOfT<TLanes2> {
    using Type = TBits2;
};
template <>
struct TBitsOfT<TLanes4> {
    using Type = TBits4;
};
template <>
struct TBitsOfT<TLanes8> {
    using Type = TBits8;
};
template <class V>
using TBitsOf = typename TBitsOfT<V>::Type;

template <class V>
KORVALE_INLINE V Load(const double *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
KORVALE_INLINE void Store(double *p, V v) {
    std::memcpy(p, &v, sizeof v);
}

template <class V>
KORVALE_INLINE V Broadcast(double x) {
    V v;
    for (int k = 0; k < kWidth<V>; ++k)
        v[k] = x;
    return v;
}

// |v| as std::fabs gives it: the sign bit cleared.
template <class V>
KORVALE_INLINE V Abs(V v) {
    static_assert(sizeof(V) == sizeof(TBitsOf<V>));
    return (V)((TBitsOf<V>)v & ~(TBitsOf<V>)Broadcast<V>(-0.0));
}
