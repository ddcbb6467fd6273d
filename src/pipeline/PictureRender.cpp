#include "pipeline/PictureRender.h"

#include "pipeline/Lanes.h"
#include "pipeline/OwedStepRange.h"
#include "pipeline/PictureKernels.h"
#include "pipeline/PipelineBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#if KORVALE_SIMD_X86
#include <immintrin.h>
#endif

namespace {

// Bitmap bytes (blue, green, red, then a 0) of every grey index as one
// little-endian word; index 256 stands for grey values that are not a number and
// gives black.
struct TBgrLookup {
    uint32_t Words[257];
    explicit TBgrLookup(const TColorTable &colors) {
        for (int g = 0; g < 256; ++g) {
            const uint32_t w = colors.Produces ? static_cast<uint32_t>(colors.Words[g]) : 0u;
            Words[g] = (w >> 16 & 255u) | (w & 0xFF00u) | (w & 255u) << 16;
        }
        Words[256] = 0;
    }
};

// The colours of t[0..n-1] into n bitmap pixels. A pixel's colour is that of
// grey index rnd(g), g the grey value as GrayValueOf gives it:
//   g = 0 for t <= lower, 255 for t >= upper, else (t - lower) / range * 255,
// rnd rounding half to even (the floating-point unit's default mode, which the
// conversions to an integer use); a g that is not a number gives index 256,
// black.
//
// The division is the costly part, and only the rounded index is needed here (the
// grey value itself is recomputed exactly when a pixel record is built). So g is
// first estimated without it, as f = (t - lower) * (255 / range) clamped to
// 0 .. 255. Both g and f are t - lower times 255 / range with at most four
// roundings of relative size 2^-53 each, so they differ by less than
// 255 * 8 * 2^-53 < 2.3e-13 (the clamps only move f to a bound that g reaches
// too or rounds to). Rounding f therefore gives rnd(g) unless f lies within
// that distance of a half-integer; where f lies within kNearHalf of one, or is
// not a number, the four pixels are computed the exact way instead. Outside the
// range (t <= lower, t >= upper) f is exactly 0 or 255, like g. The estimate is
// used only when the limits are finite and 255 / range is a normal number.
constexpr double kNearHalf = 1e-9;
// x + kMagic leaves rnd(x) in the low bits of the sum, for 0 <= x < 2^51.
constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52

// The two-lane form estimates f * kFine instead (the same f, scaled exactly), so
// that the rounded sum q = rnd(f * kFine) in the low 32 bits of f * kFine + kMagic
// holds 20 bits of f's fraction: unless those are exactly one half (0x80000),
// f lies at least 2^-21 from a half-integer (q rounds f * kFine by at most 0.5),
// far beyond the estimate's 2.3e-13, and rnd(g) = (q + 0x80000) >> 20. The check is
// then done on 32-bit integers, four pixels at once; a sum whose high word is not
// kMagic's (f not a number) is computed the exact way too.
constexpr double kFine = 1048576.0;  // 2^20

struct TColourRange {
    double Lower, Upper, Range, Scale;
    bool Estimate;
    double FineScale;  // Scale * kFine (exact: a power of two)
    bool FineEstimate;
    TColourRange(double lower, double upper)
        : Lower(lower), Upper(upper), Range(upper - lower), Scale(255.0 / (upper - lower)),
          Estimate(std::isfinite(lower) && std::isfinite(upper) && Range > 0.0 && std::isfinite(Scale) &&
                   Scale >= std::numeric_limits<double>::min()),
          FineScale(Scale * kFine), FineEstimate(Estimate && std::isfinite(FineScale)) {}
};

// The exact index of one temperature, 0 .. 256 (converted with SSE2, or in plain
// C++ where Portable).
template <bool Portable>
inline uint32_t ExactIndex(double v, const TColourRange &r) {
    const double g = v <= r.Lower ? 0.0 : (v >= r.Upper ? 255.0 : (v - r.Lower) / r.Range * 255.0);
    if (std::isnan(g))
        return 256u;
#if KORVALE_SIMD_X86
    if constexpr (!Portable)
        return static_cast<uint32_t>(_mm_cvtsd_si32(_mm_set_sd(g)));
#endif
    return static_cast<uint32_t>(portable::RoundToInt32(g));
}

// Pixels x .. n - 1 one at a time, exactly; the last pixel of the row as three bytes.
template <bool Portable>
inline void ColourTail(const double *t, int x, int n, const TColourRange &r, const TBgrLookup &lookup,
                       uint8_t *dst) {
    for (; x < n; ++x) {
        const uint32_t w = lookup.Words[ExactIndex<Portable>(t[x], r)];
        std::memcpy(dst + 3 * static_cast<size_t>(x), &w, x + 1 < n ? 4 : 3);
    }
}

// Whether the AVX-512 target also permutes bytes (AVX512VBMI).
inline bool HasVbmi(TSimdTarget target) {
#if KORVALE_SIMD_X86
    return target == TSimdTarget::Avx512 && __builtin_cpu_supports("avx512vbmi");
#else
    static_cast<void>(target);
    return false;
#endif
}

}  // namespace

#if KORVALE_SIMD_X86
namespace x86 {
namespace {

// The exact indices of two temperatures (two 32-bit lanes).
inline __m128i ExactIndices(__m128d v, const TColourRange &r) {
    const __m128d v255 = _mm_set1_pd(255.0);
    __m128d g = _mm_mul_pd(_mm_div_pd(_mm_sub_pd(v, _mm_set1_pd(r.Lower)), _mm_set1_pd(r.Range)), v255);
    const __m128d atTop = _mm_cmpge_pd(v, _mm_set1_pd(r.Upper));
    g = _mm_or_pd(_mm_and_pd(atTop, v255), _mm_andnot_pd(atTop, g));
    g = _mm_andnot_pd(_mm_cmple_pd(v, _mm_set1_pd(r.Lower)), g);  // 0.0 at or below the lower limit
    const __m128d nan = _mm_cmpunord_pd(g, g);
    g = _mm_or_pd(_mm_and_pd(nan, _mm_set1_pd(256.0)), _mm_andnot_pd(nan, g));
    return _mm_cvtpd_epi32(g);
}

// Four pixels from four indices (32-bit lanes, each 0 .. 256): four bytes each,
// the fourth overwritten by the next pixel.
inline void StoreFour(__m128i indices, const TBgrLookup &lookup, uint8_t *p) {
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(indices));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(indices, indices)));
    const uint32_t w0 = lookup.Words[static_cast<uint32_t>(lo)];
    const uint32_t w1 = lookup.Words[lo >> 32];
    const uint32_t w2 = lookup.Words[static_cast<uint32_t>(hi)];
    const uint32_t w3 = lookup.Words[hi >> 32];
    std::memcpy(p, &w0, 4);
    std::memcpy(p + 3, &w1, 4);
    std::memcpy(p + 6, &w2, 4);
    std::memcpy(p + 9, &w3, 4);
}

constexpr int kFineBits = 20;               // kFine = 2^kFineBits
constexpr int32_t kMagicHigh = 0x43380000;  // the high word of kMagic + q, 0 <= q < 2^32

KORVALE_INLINE void ColourRow128(const double *t, int n, const TColourRange &r, const TBgrLookup &lookup,
                                 uint8_t *dst) {
    const __m128d lower = _mm_set1_pd(r.Lower);
    const __m128d scale = _mm_set1_pd(r.FineScale);
    const __m128d zero = _mm_setzero_pd();
    const __m128d top = _mm_set1_pd(255.0 * kFine);
    const __m128d magic = _mm_set1_pd(kMagic);
    const __m128i magicHigh = _mm_set1_epi32(kMagicHigh);
    const __m128i fraction = _mm_set1_epi32(static_cast<int32_t>(kFine) - 1);
    const __m128i half = _mm_set1_epi32(static_cast<int32_t>(kFine) / 2);
    int x = 0;
    for (; x + 5 <= n; x += 4) {  // pixels x .. x + 3, none of them the last
        const __m128d v0 = _mm_loadu_pd(t + x);
        const __m128d v1 = _mm_loadu_pd(t + x + 2);
        __m128i indices;
        bool exact = !r.FineEstimate;
        if (r.FineEstimate) {
            // max(0, f) and min(top, f) keep a not-a-number f (the second operand).
            const __m128d y0 = _mm_add_pd(
                _mm_min_pd(top, _mm_max_pd(zero, _mm_mul_pd(_mm_sub_pd(v0, lower), scale))), magic);
            const __m128d y1 = _mm_add_pd(
                _mm_min_pd(top, _mm_max_pd(zero, _mm_mul_pd(_mm_sub_pd(v1, lower), scale))), magic);
            const __m128i low = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castpd_ps(y0), _mm_castpd_ps(y1), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i high = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castpd_ps(y0), _mm_castpd_ps(y1), _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i sure = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(low, fraction), half),
                                                  _mm_cmpeq_epi32(high, magicHigh));
            exact = _mm_movemask_ps(_mm_castsi128_ps(sure)) != 15;
            indices = _mm_srli_epi32(_mm_add_epi32(low, half), kFineBits);
        }
        if (exact)
            indices = _mm_unpacklo_epi64(ExactIndices(v0, r), ExactIndices(v1, r));
        StoreFour(indices, lookup, dst + 3 * static_cast<size_t>(x));
    }
    ColourTail<false>(t, x, n, r, lookup, dst);
}

void ColourRowSse2(const double *t, int n, const TColourRange &r, const TBgrLookup &lookup, uint8_t *dst) {
    ColourRow128(t, n, r, lookup, dst);
}

KORVALE_SSE4 void ColourRowSse4(const double *t, int n, const TColourRange &r, const TBgrLookup &lookup,
                                uint8_t *dst) {
    ColourRow128(t, n, r, lookup, dst);
}

// The same four pixels at a time in one AVX register.
KORVALE_AVX2 void ColourRowAvx2(const double *t, int n, const TColourRange &r, const TBgrLookup &lookup,
                                uint8_t *dst) {
    const __m256d lower = _mm256_set1_pd(r.Lower);
    const __m256d scale = _mm256_set1_pd(r.Scale);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d v255 = _mm256_set1_pd(255.0);
    const __m256d magic = _mm256_set1_pd(kMagic);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d nearHalf = _mm256_set1_pd(0.5 - kNearHalf);
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    int x = 0;
    for (; x + 5 <= n; x += 4) {
        const __m256d v = _mm256_loadu_pd(t + x);
        __m128i indices;
        bool exact = !r.Estimate;
        if (r.Estimate) {
            const __m256d f =
                _mm256_min_pd(v255, _mm256_max_pd(zero, _mm256_mul_pd(_mm256_sub_pd(v, lower), scale)));
            const __m256d y = _mm256_add_pd(f, magic);
            const __m256d off = _mm256_andnot_pd(signBit, _mm256_sub_pd(f, _mm256_sub_pd(y, magic)));
            exact = _mm256_movemask_pd(_mm256_cmp_pd(off, nearHalf, _CMP_NLE_UQ)) != 0;
            indices = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(y), lowHalves));
        }
        if (exact)
            indices = _mm_unpacklo_epi64(ExactIndices(_mm256_castpd256_pd128(v), r),
                                         ExactIndices(_mm256_extractf128_pd(v, 1), r));
        StoreFour(indices, lookup, dst + 3 * static_cast<size_t>(x));
    }
    ColourTail<false>(t, x, n, r, lookup, dst);
}

// GCC 12's AVX-512 headers start the unmasked forms from a deliberately
// undefined register, which -Wmaybe-uninitialized reports once inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The estimated indices of the eight temperatures v, each in the low byte of a
// 64-bit lane of y; false where one of them must be computed the exact way.
KORVALE_INLINE KORVALE_AVX512 bool EstimateEight(__m512d v, const TColourRange &r, __m512i &y) {
    const __m512d f = _mm512_min_pd(
        _mm512_set1_pd(255.0),
        _mm512_max_pd(_mm512_setzero_pd(),
                      _mm512_mul_pd(_mm512_sub_pd(v, _mm512_set1_pd(r.Lower)), _mm512_set1_pd(r.Scale))));
    const __m512d magic = _mm512_set1_pd(kMagic);
    const __m512d sum = _mm512_add_pd(f, magic);
    const __m512d off = _mm512_abs_pd(_mm512_sub_pd(f, _mm512_sub_pd(sum, magic)));
    y = _mm512_castpd_si512(sum);
    return _mm512_cmp_pd_mask(off, _mm512_set1_pd(0.5 - kNearHalf), _CMP_NLE_UQ) == 0;
}

// The exact indices (0 .. 256) of the eight temperatures v.
KORVALE_INLINE KORVALE_AVX512 __m256i ExactEight(__m512d v, const TColourRange &r) {
    const __m128i lo = _mm_unpacklo_epi64(ExactIndices(_mm512_castpd512_pd128(v), r),
                                          ExactIndices(_mm512_extractf64x2_pd(v, 1), r));
    const __m128i hi = _mm_unpacklo_epi64(ExactIndices(_mm512_extractf64x2_pd(v, 2), r),
                                          ExactIndices(_mm512_extractf64x2_pd(v, 3), r));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The indices (0 .. 256) of the eight pixels t[0..7].
KORVALE_INLINE KORVALE_AVX512 __m256i IndicesOfEight(const double *t, const TColourRange &r) {
    const __m512d v = _mm512_loadu_pd(t);
    __m512i y;
    if (r.Estimate && EstimateEight(v, r, y))
        return _mm512_cvtepi64_epi32(y);
    return ExactEight(v, r);
}

// Eight pixels at a time in one AVX-512 register. (Gathering the eight colour
// words with one instruction measured slower than four plain loads twice.)
KORVALE_AVX512 void ColourRowAvx512(const double *t, int x, int n, const TColourRange &r,
                                    const TBgrLookup &lookup, uint8_t *dst) {
    for (; x + 9 <= n; x += 8) {  // pixels x .. x + 7, none of them the last
        const __m256i indices = IndicesOfEight(t + x, r);
        uint8_t *p = dst + 3 * static_cast<size_t>(x);
        StoreFour(_mm256_castsi256_si128(indices), lookup, p);
        StoreFour(_mm256_extracti128_si256(indices, 1), lookup, p + 12);
    }
    ColourTail<false>(t, x, n, r, lookup, dst);
}

// The blue, green and red bytes of grey indices 0 .. 255, each as four 64-byte
// quarters, for byte-permute lookups; and how 64 pixels' planes interleave into
// their 192 bitmap bytes: byte j of each third comes from the plane j % 3 at
// pixel j / 3. Blue and green share one two-table permute (green from the second
// table, index bit 6); red is put in by a masked one-table permute.
struct TBgrPlanes {
    alignas(64) uint8_t Bytes[3][256];
    alignas(64) uint8_t Pattern[3][64];
    uint64_t FromRed[3] = {0, 0, 0};
    // Byte 0 of every 64-bit lane of two registers, then the first 16 and the
    // first 32 bytes of two: 64 index bytes from eight registers in seven permutes.
    alignas(64) uint8_t Merge[3][64] = {};
    explicit TBgrPlanes(const TBgrLookup &lookup) {
        for (int j = 0; j < 16; ++j)
            Merge[0][j] = static_cast<uint8_t>(j < 8 ? 8 * j : 64 + 8 * (j - 8));
        for (int j = 0; j < 32; ++j)
            Merge[1][j] = static_cast<uint8_t>(j < 16 ? j : 64 + j - 16);
        for (int j = 0; j < 64; ++j)
            Merge[2][j] = static_cast<uint8_t>(j < 32 ? j : 64 + j - 32);
        for (int c = 0; c < 3; ++c)
            for (int g = 0; g < 256; ++g)
                Bytes[c][g] = static_cast<uint8_t>(lookup.Words[g] >> (8 * c));
        for (int part = 0; part < 3; ++part)
            for (int j = 0; j < 64; ++j) {
                const int b = 64 * part + j, pixel = b / 3, plane = b % 3;
                Pattern[part][j] = static_cast<uint8_t>(pixel | (plane == 1 ? 64 : 0));
                if (plane == 2)
                    FromRed[part] |= uint64_t{1} << j;
            }
    }
};

#define KORVALE_AVX512VBMI __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx512vbmi")))

// 64 pixels at a time where the processor permutes bytes (AVX512VBMI): the 64
// indices as bytes, each colour plane looked up with two two-table permutes (the
// halves 0 .. 127 and 128 .. 255) and the index's top bit choosing, then the
// three planes interleaved into 192 bitmap bytes. A block with a pixel that is
// not a number (index 256, black) goes the eight-pixel way.
KORVALE_AVX512VBMI void ColourRowAvx512Vbmi(const double *t, int n, const TColourRange &r,
                                            const TBgrLookup &lookup, const TBgrPlanes &planes,
                                            uint8_t *dst) {
    __m512i q[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            q[c][k] = _mm512_load_si512(planes.Bytes[c] + 64 * k);
    __m512i pat[3];
    for (int part = 0; part < 3; ++part)
        pat[part] = _mm512_load_si512(planes.Pattern[part]);
    const __m512i merge8 = _mm512_load_si512(planes.Merge[0]);
    const __m512i merge16 = _mm512_load_si512(planes.Merge[1]);
    const __m512i merge32 = _mm512_load_si512(planes.Merge[2]);
    const __m256i top = _mm256_set1_epi32(255);
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i y[8];
        __m256i exact = _mm256_setzero_si256();  // all exact indices or-ed
        for (int k = 0; k < 8; ++k) {
            const __m512d v = _mm512_loadu_pd(t + x + 8 * k);
            if (!r.Estimate || !EstimateEight(v, r, y[k])) {
                const __m256i e = ExactEight(v, r);
                exact = _mm256_or_si256(exact, e);
                y[k] = _mm512_cvtepu32_epi64(e);
            }
        }
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(exact, top)) != 0) {  // a pixel is black
            ColourRowAvx512(t, x, x + 64 < n ? x + 65 : n, r, lookup, dst);
            continue;
        }
        __m512i m16[4];
        for (int k = 0; k < 4; ++k)
            m16[k] = _mm512_permutex2var_epi8(y[2 * k], merge8, y[2 * k + 1]);
        const __m512i idx =
            _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(m16[0], merge16, m16[1]), merge32,
                                     _mm512_permutex2var_epi8(m16[2], merge16, m16[3]));
        const __mmask64 high = _mm512_movepi8_mask(idx);
        __m512i plane[3];
        for (int c = 0; c < 3; ++c)
            plane[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(q[c][0], idx, q[c][1]),
                                              _mm512_permutex2var_epi8(q[c][2], idx, q[c][3]));
        uint8_t *p = dst + 3 * static_cast<size_t>(x);
        for (int part = 0; part < 3; ++part) {
            const __m512i bg = _mm512_permutex2var_epi8(plane[0], pat[part], plane[1]);
            const __m512i out = _mm512_mask_permutexvar_epi8(bg, planes.FromRed[part], pat[part], plane[2]);
            _mm512_storeu_si512(p + 64 * part, out);
        }
    }
    ColourRowAvx512(t, x, n, r, lookup, dst);
}

#pragma GCC diagnostic pop

// A bitmap row at the vectors of `target`.
void ColourRowAt(TSimdTarget target, bool vbmi, const double *t, int n, const TColourRange &r,
                 const TBgrLookup &lookup, const TBgrPlanes &planes, uint8_t *dst) {
    switch (target) {
    case TSimdTarget::Avx512:
        if (vbmi)
            ColourRowAvx512Vbmi(t, n, r, lookup, planes, dst);
        else
            ColourRowAvx512(t, 0, n, r, lookup, dst);
        break;
    case TSimdTarget::Avx2: ColourRowAvx2(t, n, r, lookup, dst); break;
    case TSimdTarget::Sse4: ColourRowSse4(t, n, r, lookup, dst); break;
    default: ColourRowSse2(t, n, r, lookup, dst); break;
    }
}

}  // namespace

void ColourRow(TSimdTarget target, const double *t, int n, double lower, double upper,
               const TColorTable &colors, uint8_t *dst) {
    const TBgrLookup lookup(colors);
    const TBgrPlanes planes(lookup);
    ColourRowAt(target, HasVbmi(target), t, n, TColourRange(lower, upper), lookup, planes, dst);
}

}  // namespace x86
#endif

namespace portable {
namespace {

// ColourRow128 lane by lane: the estimated indices of four pixels, or their exact
// ones where a pixel lies near a half-integer or is not a number.
void ColourRowOf(const double *t, int n, const TColourRange &r, const TBgrLookup &lookup, uint8_t *dst) {
    const double nearHalf = 0.5 - kNearHalf;
    int x = 0;
    for (; x + 5 <= n; x += 4) {  // pixels x .. x + 3, none of them the last
        uint32_t indices[4];
        bool exact = !r.Estimate;
        if (r.Estimate) {
            for (int k = 0; k < 4; ++k) {
                double f = (t[x + k] - r.Lower) * r.Scale;
                f = 0.0 > f ? 0.0 : f;      // as maxpd(0, f): f when either is not a number
                f = 255.0 < f ? 255.0 : f;  // as minpd(255, f)
                const double y = f + kMagic;
                const double off = std::fabs(f - (y - kMagic));
                if (!(off <= nearHalf))
                    exact = true;
                indices[k] = static_cast<uint32_t>(std::bit_cast<uint64_t>(y));
            }
        }
        if (exact)
            for (int k = 0; k < 4; ++k) {
                const double v = t[x + k];
                double g = (v - r.Lower) / r.Range * 255.0;
                if (v >= r.Upper)
                    g = 255.0;
                if (v <= r.Lower)
                    g = 0.0;
                if (std::isnan(g))
                    g = 256.0;
                indices[k] = static_cast<uint32_t>(RoundToInt32(g));
            }
        uint8_t *p = dst + 3 * static_cast<size_t>(x);
        for (int k = 0; k < 4; ++k)
            std::memcpy(p + 3 * k, &lookup.Words[indices[k]], 4);
    }
    ColourTail<true>(t, x, n, r, lookup, dst);
}

}  // namespace

void ColourRow(const double *t, int n, double lower, double upper, const TColorTable &colors, uint8_t *dst) {
    ColourRowOf(t, n, TColourRange(lower, upper), TBgrLookup(colors), dst);
}

}  // namespace portable

namespace {

// Colours the bitmap rows of the picture as the second pass finishes them.
class TBitmapRows final : public TRowSink {
public:
    // Row y of the picture's temperatures is row y & ringMask of picture.Temps.
    TBitmapRows(const TPictureValues &picture, TBitmap24 &bmp, int ringMask = ~0)
        : fPicture(picture), fBmp(bmp), fRingMask(ringMask), fLookup(picture.Colors),
#if KORVALE_SIMD_X86
          fPlanes(fLookup),
#endif
          fRange(picture.LowerLimit, picture.UpperLimit),
          fBlack(picture.TemperatureStep || !picture.Colors.Produces), fTarget(SimdTarget()),
          fVbmi(HasVbmi(fTarget)) {
    }

    void RowsDone(int first, int last) override {
        const int end = std::min(last, fBmp.Height() - 1);
        const int width = fBmp.Width();
        for (int y = first; y <= end; ++y) {
            uint8_t *row = fBmp.ScanLine(y);
            if (fBlack) {
                std::memset(row, 0, 3 * static_cast<size_t>(width));  // no colours given: colour word 0
            } else {
                const double *t = fPicture.Temps.data() + static_cast<size_t>(y & fRingMask) * fPicture.Width;
#if KORVALE_SIMD_X86
                x86::ColourRowAt(fTarget, fVbmi, t, width, fRange, fLookup, fPlanes, row);
#else
                portable::ColourRowOf(t, width, fRange, fLookup, row);
#endif
            }
        }
    }

private:
    const TPictureValues &fPicture;
    TBitmap24 &fBmp;
    const int fRingMask;
    const TBgrLookup fLookup;
#if KORVALE_SIMD_X86
    const x86::TBgrPlanes fPlanes;
#endif
    const TColourRange fRange;
    const bool fBlack;
    const TSimdTarget fTarget;
    [[maybe_unused]] const bool fVbmi;  // (x86 only)
};

}  // namespace

bool TPictureRenderer::Render(const TPixels &origin, const TPictureSettings &settings,
                              TPictureValues &picture, TBitmap24 &bmp) {
    return RenderAs(origin, settings, picture, bmp, true);
}

bool TPictureRenderer::DrawBitmap(const TPixels &origin, const TPictureSettings &settings, TBitmap24 &bmp) {
    return RenderAs(origin, settings, fBand, bmp, false);
}

bool TPictureRenderer::RenderAs(const TPixels &origin, const TPictureSettings &settings,
                                TPictureValues &picture, TBitmap24 &bmp, bool keepValues) {
    const int columns = static_cast<int>(origin.size());
    const int rows = columns > 0 ? static_cast<int>(origin[0].size()) : 0;
    if (columns < 2 || rows < 2)
        throw std::invalid_argument("Picture: the sensor grid needs at least 2 x 2 pixels");
    for (const auto &column : origin)
        if (static_cast<int>(column.size()) != rows)
            throw std::invalid_argument("Picture: sensor grid columns of different length");

    // First pass (Dir 0) into the intermediate grid, then the optional filter.
    fOrigin.resize(static_cast<size_t>(columns) * rows);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            fOrigin[static_cast<size_t>(r) * columns + c] = origin[c][r].Temperature;
    const int midColumns = 4 * columns;
    const int midRows = 4 * rows;
    fMid.resize(static_cast<size_t>(midColumns) * midRows);
    EnlargeGridFlat(fOrigin.data(), columns, rows, 0, settings.PointsFirst, fMid.data(), fWork);
    const double *mid = fMid.data();
    if (settings.Filter) {
        fFiltered.resize(fMid.size());
        if (settings.TemperatureStep) {
            const TStepRange range =
                fFilter.Run(mid, midColumns, midRows, settings.FilterPixsCount, settings.FilterMethod,
                            settings.GaussSigma, fFiltered.data(), nullptr);
            SetStepRange(range.MinStep, range.MaxStep);
        } else {
            // Nobody reads this run's step sums now: the filter skips them (more than
            // half its work) and the grid is kept, should the range be read later.
            fFilter.RunWithoutSteps(mid, midColumns, midRows, settings.FilterPixsCount, settings.FilterMethod,
                                    settings.GaussSigma, fFiltered.data());
            TOwedStepRange &owed = owedStepRange;
            fMid.swap(owed.Grid);
            owed.Columns = midColumns;
            owed.Rows = midRows;
            owed.PixCount = settings.FilterPixsCount;
            owed.Meth = settings.FilterMethod;
            owed.Sigma = settings.GaussSigma;
            owed.Owed = true;
        }
        mid = fFiltered.data();
    }

    // Second pass (Dir 1): the rows of the intermediate grid, then all picture
    // columns at once, row by row; each finished band of rows is coloured into the
    // bitmap while it is still in the cache.
    const int picColumns = 4 * midColumns;
    const int picRows = 4 * midRows;
    picture.Width = picColumns;
    picture.Height = picRows;
    picture.Temps.resize(static_cast<size_t>(picColumns) * (keepValues ? picRows : kRingRows));
    picture.LowerLimit = settings.LowerLimit;
    picture.UpperLimit = settings.UpperLimit;
    picture.Colors = settings.Colors;
    picture.TemperatureStep = settings.TemperatureStep;
    picture.StepValue = 0.0;
    if (settings.TemperatureStep) {
        // Every new pixel's step is 0, so all get the same value.
        SettleStepRange();
        const double q = (0.0 - minStep) / (maxStep - minStep);
        picture.StepValue = std::isfinite(q) ? q : 0.0;
    }

    const bool toBitmap = picColumns >= bmp.Width() && picRows >= bmp.Height();
    if (!keepValues && !toBitmap)
        return false;
    fWork.resize(static_cast<size_t>(picColumns) * midRows);
    EnlargeRowsFlat(mid, midColumns, midRows, 1, settings.PointsSecond, fWork.data());
    if (!keepValues) {
        // Each band of rows is coloured while it is in the ring, and nothing else is
        // kept of it: no 1.5 MB of temperatures written to be read once.
        TBitmapRows bitmapRows(picture, bmp, kRingRows - 1);
        EnlargeColumnsRing(fWork.data(), picColumns, midRows, 1, settings.PointsSecond, picture.Temps.data(),
                           bitmapRows);
        return true;
    }
    TBitmapRows bitmapRows(picture, bmp);
    EnlargeColumnsFlat(fWork.data(), picColumns, midRows, 1, settings.PointsSecond, picture.Temps.data(),
                       toBitmap ? &bitmapRows : nullptr);
    return toBitmap;
}

bool TPictureRenderer::Render(const TPixels &origin, const TPictureSettings &settings, TPixels &grid,
                              TBitmap24 &bmp) {
    const bool toBitmap = Render(origin, settings, fValues, bmp);
    fValues.FillGrid(grid);
    return toBitmap;
}
