#include "compose/SmoothScale.h"

#include "sensor/SimdTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if KORVALE_SIMD_X86
#include <immintrin.h>
#endif

namespace {

// Per output index along one axis: the source index before it, the one after it (the
// same at the far edge) and the weight (of 256) of the one after it.
struct TAxis {
    std::vector<int32_t> From;
    std::vector<int32_t> To;
    std::vector<uint32_t> Weight;
};

TAxis MakeAxis(int source, int target) {
    TAxis axis;
    axis.From.resize(size_t(target));
    axis.To.resize(size_t(target));
    axis.Weight.resize(size_t(target));
    const double step = double(source) / double(target);
    for (int d = 0; d < target; ++d) {
        const double s = std::clamp((d + 0.5) * step - 0.5, 0.0, double(source - 1));
        int from = int(std::floor(s));
        int weight = int(std::lround((s - from) * 256.0));
        if (weight >= 256) {  // rounds up onto the next pixel
            ++from;
            weight = 0;
        }
        if (from >= source - 1) {
            from = source - 1;
            weight = 0;
        }
        axis.From[size_t(d)] = from;
        axis.To[size_t(d)] = std::min(from + 1, source - 1);
        axis.Weight[size_t(d)] = uint32_t(weight);
    }
    return axis;
}

// An axis kept for the sizes it was made for.
struct TKeptAxis {
    int Source = -1, Target = -1;
    TAxis Axis;
    const TAxis &For(int source, int target) {
        if (source != Source || target != Target) {
            Axis = MakeAxis(source, target);
            Source = source;
            Target = target;
        }
        return Axis;
    }
};

// Two pixels (four 8-bit channels each) mixed, `weight` of 256 from `b`, rounded.
// Each channel's products stay below 2^16 in their own 16-bit lane: no carries between
// lanes.
[[gnu::always_inline]] inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t rb =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// One source row widened to the output's width.
[[gnu::always_inline]] inline void WidenRowBody(const uint32_t *__restrict source, uint32_t *__restrict out,
                                                const TAxis &x, int width) {
    const int32_t *from = x.From.data();
    const int32_t *to = x.To.data();
    const uint32_t *weight = x.Weight.data();
    for (int d = 0; d < width; ++d)
        out[d] = Mix(source[from[d]], source[to[d]], weight[d]);
}

// An output row from two widened rows, byte by byte.
[[gnu::always_inline]] inline void MixRowsBody(const uint8_t *__restrict a, const uint8_t *__restrict b,
                                               uint8_t *__restrict out, size_t bytes, uint32_t weight) {
    const uint16_t keep = uint16_t(256 - weight), take = uint16_t(weight);
    for (size_t k = 0; k < bytes; ++k)
        out[k] = uint8_t((uint16_t(a[k] * keep) + uint16_t(b[k] * take) + 128u) >> 8);
}

void WidenRowPlain(const uint32_t *source, uint32_t *out, const TAxis &x, int width) {
    WidenRowBody(source, out, x, width);
}
void MixRowsPlain(const uint8_t *a, const uint8_t *b, uint8_t *out, size_t bytes, uint32_t weight) {
    MixRowsBody(a, b, out, bytes, weight);
}

#if KORVALE_SIMD_X86
// Widening without gathers. Enlarging, a run of output pixels reads a shorter run of
// source pixels: those are loaded once and each output pixel's two picked from them
// by a permutation. Each channel is then mixed as Mix does, in 16-bit lanes (blue and
// red, then green and alpha), whose sums stay below 2^16: the same bytes. A run whose
// pixels do not fit (shrinking, or the row's last pixels) is left to the plain loop.

// Pixels as 32-bit lanes and as the 16-bit lanes they hold, eight or sixteen at a time.
typedef uint32_t TPixels8 __attribute__((vector_size(32)));
typedef uint16_t THalves8 __attribute__((vector_size(32)));
typedef uint32_t TPixels16 __attribute__((vector_size(64)));
typedef uint16_t THalves16 __attribute__((vector_size(64)));

// Mix of each pixel of `a` and `b` by its `weight`, inlined into the AVX2 and AVX-512
// loops below: blue and red, then green and alpha (shifted down), in 16-bit lanes.
template <class P, class H>
KORVALE_INLINE P MixLanes(P a, P b, P weight) {
    const P low = P{} + 0x00FF00FFu;
    const H take = H(weight | (weight << 16));
    const H keep = 256 - take;
    const H rb = H(a & low) * keep + H(b & low) * take + 128;
    const H ag = H((a >> 8) & low) * keep + H((b >> 8) & low) * take + 128;
    return P(rb >> 8) | (P(ag) & ~low);
}

// GCC 12's AVX-512 headers start the unmasked forms from a deliberately undefined
// register, which -Wmaybe-uninitialized reports once inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Sixteen output pixels from `pixels` (sixteen source pixels from `base` on).
KORVALE_AVX512 inline __m512i MixSixteen(__m512i pixels, const int32_t *from, const int32_t *to,
                                         const uint32_t *weight, int32_t base) {
    const __m512i first = _mm512_set1_epi32(base);
    const __m512i a = _mm512_permutexvar_epi32(_mm512_sub_epi32(_mm512_loadu_si512(from), first), pixels);
    const __m512i b = _mm512_permutexvar_epi32(_mm512_sub_epi32(_mm512_loadu_si512(to), first), pixels);
    return __m512i(
        MixLanes<TPixels16, THalves16>(TPixels16(a), TPixels16(b), TPixels16(_mm512_loadu_si512(weight))));
}

KORVALE_AVX512 void WidenRowAvx512(const uint32_t *source, uint32_t *out, const TAxis &x, int width,
                                   int sourceWidth) {
    const int32_t *from = x.From.data();
    const int32_t *to = x.To.data();
    const uint32_t *weight = x.Weight.data();
    int d = 0;
    for (; d + 16 <= width; d += 16) {
        const int32_t base = from[d];
        if (to[d + 15] - base >= 16 || base + 16 > sourceWidth)
            break;
        const __m512i pixels = _mm512_loadu_si512(source + base);
        _mm512_storeu_si512(out + d, MixSixteen(pixels, from + d, to + d, weight + d, base));
    }
    for (; d < width; ++d)
        out[d] = Mix(source[from[d]], source[to[d]], weight[d]);
}

#pragma GCC diagnostic pop

// Eight at a time for AVX2.
KORVALE_AVX2 inline __m256i MixEight(__m256i pixels, const int32_t *from, const int32_t *to,
                                     const uint32_t *weight, int32_t base) {
    const __m256i first = _mm256_set1_epi32(base);
    const __m256i a = _mm256_permutevar8x32_epi32(
        pixels, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)), first));
    const __m256i b = _mm256_permutevar8x32_epi32(
        pixels, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(to)), first));
    return __m256i(MixLanes<TPixels8, THalves8>(
        TPixels8(a), TPixels8(b), TPixels8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight)))));
}

KORVALE_AVX2 void WidenRowAvx2(const uint32_t *source, uint32_t *out, const TAxis &x, int width,
                               int sourceWidth) {
    const int32_t *from = x.From.data();
    const int32_t *to = x.To.data();
    const uint32_t *weight = x.Weight.data();
    int d = 0;
    for (; d + 8 <= width; d += 8) {
        const int32_t base = from[d];
        if (to[d + 7] - base >= 8 || base + 8 > sourceWidth)
            break;
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + base));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + d),
                            MixEight(pixels, from + d, to + d, weight + d, base));
    }
    for (; d < width; ++d)
        out[d] = Mix(source[from[d]], source[to[d]], weight[d]);
}

// Mixing two rows is plain byte arithmetic the compiler vectorises at each width.
KORVALE_AVX2 void MixRowsAvx2(const uint8_t *a, const uint8_t *b, uint8_t *out, size_t bytes,
                              uint32_t weight) {
    MixRowsBody(a, b, out, bytes, weight);
}
KORVALE_AVX512 void MixRowsAvx512(const uint8_t *a, const uint8_t *b, uint8_t *out, size_t bytes,
                                  uint32_t weight) {
    MixRowsBody(a, b, out, bytes, weight);
}
#endif

// The widest loops the vector width in force (KORVALE_SIMD may lower it) allows.
void WidenRow(const uint32_t *source, uint32_t *out, const TAxis &x, int width, int sourceWidth) {
#if KORVALE_SIMD_X86
    switch (SimdTarget()) {
    case TSimdTarget::Avx512: return WidenRowAvx512(source, out, x, width, sourceWidth);
    case TSimdTarget::Avx2: return WidenRowAvx2(source, out, x, width, sourceWidth);
    default: break;
    }
#endif
    WidenRowPlain(source, out, x, width);
}

void MixRows(const uint8_t *a, const uint8_t *b, uint8_t *out, size_t bytes, uint32_t weight) {
#if KORVALE_SIMD_X86
    switch (SimdTarget()) {
    case TSimdTarget::Avx512: return MixRowsAvx512(a, b, out, bytes, weight);
    case TSimdTarget::Avx2: return MixRowsAvx2(a, b, out, bytes, weight);
    default: break;
    }
#endif
    MixRowsPlain(a, b, out, bytes, weight);
}

}  // namespace

QImage ScaleSmooth(const QImage &picture, const QSize &size) {
    if (picture.isNull() || size.isEmpty())
        return {};
    QImage out(size, picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    ScaleSmoothInto(picture, out);
    return out;
}

void ScaleSmoothInto(const QImage &picture, QImage &out) {
    const QSize size = out.size();
    if (picture.isNull() || size.isEmpty()) {
        out = QImage();
        return;
    }
    const bool opaque = !picture.hasAlphaChannel();
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // Taken first: `out` sharing the picture's pixels (or being it) is not detached.
    const QImage source = picture.format() == format ? picture : picture.convertToFormat(format);
    // Opaque pixels are premultiplied pixels as they are (alpha 255): an opaque picture
    // goes into either.
    const bool fits =
        out.format() == format || (opaque && out.format() == QImage::Format_ARGB32_Premultiplied);
    if (!fits || !out.isDetached()) {
        const qreal ratio = out.devicePixelRatio();
        out = QImage(size, format);
        out.setDevicePixelRatio(ratio);
    }
    if (out.isNull())
        return;
    const int sw = source.width(), sh = source.height();
    const int w = size.width(), h = size.height();
    // The axes depend on the sizes only: kept per thread for the next picture.
    thread_local TKeptAxis keptX, keptY;
    const TAxis &x = keptX.For(sw, w);
    const TAxis &y = keptY.For(sh, h);

    // Two widened rows at a time: the pair around the output row (source rows only
    // move down as the output rows do).
    thread_local std::vector<uint32_t> widened;
    widened.resize(size_t(2) * size_t(w));
    uint32_t *pair[2] = {widened.data(), widened.data() + w};
    int have[2] = {-1, -1};
    const auto row = [&](int r) -> const uint8_t * {
        if (have[0] == r)
            return reinterpret_cast<const uint8_t *>(pair[0]);
        if (have[1] == r)
            return reinterpret_cast<const uint8_t *>(pair[1]);
        // The older of the two goes (the lower source row).
        const int slot = have[0] < have[1] ? 0 : 1;
        WidenRow(reinterpret_cast<const uint32_t *>(source.constScanLine(r)), pair[slot], x, w, sw);
        have[slot] = r;
        return reinterpret_cast<const uint8_t *>(pair[slot]);
    };
    const size_t bytes = size_t(w) * 4;
    for (int d = 0; d < h; ++d) {
        const int32_t r0 = y.From[size_t(d)];
        const uint32_t weight = y.Weight[size_t(d)];
        uint8_t *line = out.scanLine(d);
        const uint8_t *a = row(r0);
        if (weight == 0) {
            std::memcpy(line, a, bytes);
            continue;
        }
        const uint8_t *b = row(std::min(r0 + 1, sh - 1));
        if (a == b) {
            std::memcpy(line, a, bytes);
            continue;
        }
        MixRows(a, b, line, bytes, weight);
    }
}
