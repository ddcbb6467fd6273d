/*
 * Picks the vector width the kernels run at, once per process, and lets callers read or force it.
 * DetectBest queries the processor once, and BestSimdTarget caches its answer. The target in force
 * lives in a function-local atomic. It is filled on first use from KORVALE_SIMD through
 * ChooseSimdTarget, with any refusal printed to stderr. ForceSimdTarget clamps its argument to the
 * best target and overwrites that atomic, and SimdTarget reads it. Every comparison relies on the
 * enum order Baseline < Sse4 < Avx2 < Avx512.
 */
#include "sensor/SimdTarget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <strings.h>

namespace {

// Ascending order, so AvailableSimdTargets lists baseline first and name matching tries the
// narrowest target first.
constexpr TSimdTarget kAll[] = {TSimdTarget::Baseline, TSimdTarget::Sse4, TSimdTarget::Avx2,
                                TSimdTarget::Avx512};

TSimdTarget DetectBest() {
#if KORVALE_SIMD_X86
    // Also when first asked before the runtime's own start-up has run. The checks
    // include the operating system's support for the wide registers.
    __builtin_cpu_init();
    // AVX-512 counts only when all four subsets are present, the same set that KORVALE_AVX512
    // compiles for.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return TSimdTarget::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return TSimdTarget::Avx2;
    if (__builtin_cpu_supports("sse4.2"))
        return TSimdTarget::Sse4;
#endif
    return TSimdTarget::Baseline;
}

std::atomic<int> &Active() {
    // The lambda runs once, at the first SimdTarget or ForceSimdTarget call, and the language
    // makes that initialisation thread-safe.
    static std::atomic<int> active{[] {
        std::string message;
        const TSimdTarget t = ChooseSimdTarget(std::getenv("KORVALE_SIMD"), BestSimdTarget(), message);
        if (!message.empty())
            std::fprintf(stderr, "%s\n", message.c_str());
        return static_cast<int>(t);
    }()};
    return active;
}

}  // namespace

const char *SimdTargetName(TSimdTarget target) {
    switch (target) {
    case TSimdTarget::Sse4: return "sse4";
    case TSimdTarget::Avx2: return "avx2";
    case TSimdTarget::Avx512: return "avx512";
    default: return "baseline";
    }
}

TSimdTarget BestSimdTarget() {
    static const TSimdTarget best = DetectBest();
    return best;
}

std::vector<TSimdTarget> AvailableSimdTargets() {
    std::vector<TSimdTarget> out;
    for (const TSimdTarget t : kAll)
        if (t <= BestSimdTarget())
            out.push_back(t);
    return out;
}

TSimdTarget ChooseSimdTarget(const char *value, TSimdTarget best, std::string &message) {
    message.clear();
    if (value == nullptr || *value == '\0')
        return best;
    // Matching ignores case, so "AVX2" on a processor whose best is Sse4 yields Sse4 with the
    // "more than this processor runs" message, while "avx3" yields best with the unknown-value
    // message.
    for (const TSimdTarget t : kAll) {
        if (strcasecmp(value, SimdTargetName(t)) != 0)
            continue;
        if (t <= best)
            return t;
        message = std::string("korvale: KORVALE_SIMD=") + value +
                  " is more than this processor runs; using " + SimdTargetName(best);
        return best;
    }
    message = std::string("korvale: KORVALE_SIMD=") + value +
              " is not one of baseline, sse4, avx2, avx512; using " + SimdTargetName(best);
    return best;
}

TSimdTarget SimdTarget() {
    return static_cast<TSimdTarget>(Active().load(std::memory_order_relaxed));
}

TSimdTarget ForceSimdTarget(TSimdTarget target) {
    // Forcing Avx512 where the best is Avx2 puts Avx2 in force and returns it.
    const TSimdTarget t = target <= BestSimdTarget() ? target : BestSimdTarget();
    Active().store(static_cast<int>(t), std::memory_order_relaxed);
    return t;
}
