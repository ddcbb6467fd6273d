#include "fusion/MapVisible.h"

#include "sensor/SimdTarget.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if KORVALE_SIMD_X86
#include <immintrin.h>
#endif

namespace fusion {

namespace {

// Built twice (AVX2 and the baseline), the machine's own chosen when the program
// loads; not under ThreadSanitizer (see Fusion.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KORVALE_MAP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVALE_MAP_CLONES
#endif
// The bodies shared by both layouts, inlined into each clone.
#define KORVALE_INLINE_MAP inline __attribute__((always_inline))

// One row's samples: for each output pixel the index of its top left source pixel,
// the steps to its right and lower neighbours (0 at the frame's edge), the bilinear
// weights (0..256) and whether the frame covers it (255) or not (0, index 0).
// Arithmetic over arrays only, no loads from the frame, so that it vectorises; u and v
// are the row's first terms per column, ju and jv its own.
KORVALE_MAP_CLONES
void SampleRow(const double *__restrict u, const double *__restrict v, double ju, double jv, int width,
               int height, int32_t *__restrict at, int32_t *__restrict right, int32_t *__restrict down,
               int32_t *__restrict wu, int32_t *__restrict wv, uint8_t *__restrict covered, int n) {
    const double uMax = width - 1.0, vMax = height - 1.0;
    const double uEdge = width - 0.5, vEdge = height - 0.5;
    for (int i = 0; i < n; ++i) {
        const double pu = u[i] + ju;
        const double pv = v[i] + jv;
        // Covered: the point lies within the picture's outer pixel edges.
        // (Bitwise, not short-circuit: no branch, so the loop vectorises.)
        const bool in = (pu >= -0.5) & (pv >= -0.5) & (pu <= uEdge) & (pv <= vEdge);
        const double uc = in ? std::min(std::max(pu, 0.0), uMax) : 0.0;
        const double vc = in ? std::min(std::max(pv, 0.0), vMax) : 0.0;
        const int u0 = std::min(static_cast<int>(uc), width - 1),
                  v0 = std::min(static_cast<int>(vc), height - 1);
        at[i] = v0 * width + u0;
        right[i] = u0 + 1 < width ? 1 : 0;
        down[i] = v0 + 1 < height ? width : 0;
        wu[i] = static_cast<int>((uc - u0) * 256 + 0.5);
        wv[i] = static_cast<int>((vc - v0) * 256 + 0.5);
        covered[i] = in ? 255 : 0;
    }
}

// A pixel of the frame as one word, its bytes B, G, R, 255 from the low one up (the
// window's own pixel layout, so that a word's bytes are the output's channels in
// order), for whole-pixel loads; and a row of them.
inline uint32_t WordAt(const unsigned char *rgb, int x) {
    return uint32_t(rgb[3 * x + 2]) | uint32_t(rgb[3 * x + 1]) << 8 | uint32_t(rgb[3 * x]) << 16 |
           0xFF000000u;
}

void WordRowFrom(const unsigned char *__restrict rgb, uint32_t *__restrict words, int from, int width) {
    for (int x = from; x < width; ++x)
        words[x] = WordAt(rgb, x);
}

#if KORVALE_SIMD_X86
// Four pixels a step, each 16-byte load inside the row (the last pixels as above).
KORVALE_AVX2 int WordRowAvx2(const unsigned char *rgb, uint32_t *words, int width) {
    const __m128i spread = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(words + x),
                         _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
    }
    return x;
}
#endif

// The AVX2 kernels below run where the target in force allows them.
bool WideMapping() {
#if KORVALE_SIMD_X86
    return SimdTarget() >= TSimdTarget::Avx2;
#else
    return false;
#endif
}

void WordRow(const unsigned char *rgb, uint32_t *words, int width) {
    int from = 0;
#if KORVALE_SIMD_X86
    if (WideMapping())
        from = WordRowAvx2(rgb, words, width);
#endif
    WordRowFrom(rgb, words, from, width);
}

// One channel (at bit `shift`) of the bilinear sample, in 1/65536ths rounded.
inline uint32_t Channel(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int shift, uint32_t wu,
                        uint32_t wv) {
    const uint32_t top = ((p00 >> shift) & 255) * (256 - wu) + ((p01 >> shift) & 255) * wu;
    const uint32_t bottom = ((p10 >> shift) & 255) * (256 - wu) + ((p11 >> shift) & 255) * wu;
    return (top * (256 - wv) + bottom * wv + 32768) >> 16;
}

// Where each output byte of a pixel takes its channel from (the bit of a word's
// channel; 24: the fourth byte of B, G, R, 255), per layout.
template <int B>
constexpr int kChannelShift[4] = {B == 4 ? 0 : 16, 8, B == 4 ? 16 : 0, 24};

// One row of the output from its samples: four whole pixels loaded per output pixel.
template <int B>
KORVALE_INLINE_MAP void ReadRowOf(const uint32_t *__restrict words, const int32_t *__restrict at,
                                  const int32_t *__restrict right, const int32_t *__restrict down,
                                  const int32_t *__restrict wus, const int32_t *__restrict wvs,
                                  const uint8_t *__restrict covered, unsigned char *__restrict o, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t k = at[i];
        const uint32_t p00 = words[k], p01 = words[k + right[i]];
        const uint32_t p10 = words[k + down[i]], p11 = words[k + down[i] + right[i]];
        const uint32_t wu = static_cast<uint32_t>(wus[i]), wv = static_cast<uint32_t>(wvs[i]);
        const uint32_t keep = covered[i] ? 255u : 0u;  // black where the frame does not reach
        if constexpr (B == 4) {
            // The pixel's four bytes as one word, stored at once.
            const uint32_t bytes[4] = {Channel(p00, p01, p10, p11, kChannelShift<B>[0], wu, wv) & keep,
                                       Channel(p00, p01, p10, p11, kChannelShift<B>[1], wu, wv) & keep,
                                       Channel(p00, p01, p10, p11, kChannelShift<B>[2], wu, wv) & keep, 255u};
            const uint32_t word = std::endian::native == std::endian::little
                                      ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24
                                      : bytes[3] | bytes[2] << 8 | bytes[1] << 16 | bytes[0] << 24;
            std::memcpy(o + 4 * i, &word, 4);
        } else {
            for (int c = 0; c < 3; ++c)
                o[B * i + c] = static_cast<unsigned char>(
                    Channel(p00, p01, p10, p11, kChannelShift<B>[c], wu, wv) & keep);
        }
    }
}

KORVALE_MAP_CLONES
void ReadRow3(const uint32_t *__restrict words, const int32_t *__restrict at, const int32_t *__restrict right,
              const int32_t *__restrict down, const int32_t *__restrict wus, const int32_t *__restrict wvs,
              const uint8_t *__restrict covered, unsigned char *__restrict o, int n) {
    ReadRowOf<3>(words, at, right, down, wus, wvs, covered, o, n);
}

KORVALE_MAP_CLONES
void ReadRow4(const uint32_t *__restrict words, const int32_t *__restrict at, const int32_t *__restrict right,
              const int32_t *__restrict down, const int32_t *__restrict wus, const int32_t *__restrict wvs,
              const uint8_t *__restrict covered, unsigned char *__restrict o, int n) {
    ReadRowOf<4>(words, at, right, down, wus, wvs, covered, o, n);
}

// For an alignment that neither turns nor shears (rows of the output lie along rows
// of the frame) the bilinear sample splits: a frame row read across at the columns'
// samples (each channel's top = p00 * (256 - wu) + p01 * wu, kept whole, as ReadRow
// has it before its rounding), then two such rows mixed down. A frame row is read
// across once for the output rows that share it; every byte comes out as ReadRow's.
// (The fourth byte of B, G, R, 255 is 255 * 256 across, so 255 down.)
template <int B>
KORVALE_INLINE_MAP void AcrossRowOf(const unsigned char *__restrict line, const int32_t *__restrict column,
                                    const int32_t *__restrict right, const int32_t *__restrict wus,
                                    uint16_t *__restrict across, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t p0 = WordAt(line, column[i]), p1 = WordAt(line, column[i] + right[i]);
        const uint32_t wu = static_cast<uint32_t>(wus[i]);
        const auto channel = [&](int c) {
            const int shift = kChannelShift<B>[c];
            return ((p0 >> shift) & 255) * (256 - wu) + ((p1 >> shift) & 255) * wu;
        };
        if constexpr (B == 4) {
            // The pixel's four values as one 64-bit word, stored at once.
            const uint64_t values[4] = {channel(0), channel(1), channel(2), 255 * 256};
            const uint64_t word = std::endian::native == std::endian::little
                                      ? values[0] | values[1] << 16 | values[2] << 32 | values[3] << 48
                                      : values[3] | values[2] << 16 | values[1] << 32 | values[0] << 48;
            std::memcpy(across + 4 * i, &word, 8);
        } else {
            for (int c = 0; c < 3; ++c)
                across[B * i + c] = static_cast<uint16_t>(channel(c));
        }
    }
}

KORVALE_MAP_CLONES
void AcrossRow3(const unsigned char *__restrict line, const int32_t *__restrict column,
                const int32_t *__restrict right, const int32_t *__restrict wus, uint16_t *__restrict across,
                int n) {
    AcrossRowOf<3>(line, column, right, wus, across, n);
}

KORVALE_MAP_CLONES
void AcrossRow4(const unsigned char *__restrict line, const int32_t *__restrict column,
                const int32_t *__restrict right, const int32_t *__restrict wus, uint16_t *__restrict across,
                int n) {
    AcrossRowOf<4>(line, column, right, wus, across, n);
}

#if KORVALE_SIMD_X86
// The AVX2 kernels load a pixel and its right neighbour as one 64-bit word (no gathers:
// they are slow on many processors). Where a pixel has no right neighbour (the frame's
// last column) its weight across is 0, so the word beside it, of the next row or the
// padding word after the frame, is read but counts for nothing.

// Four pixels' pairs (left, right: B, G, R, 255 each) as 16-bit values per lane,
// left and right channel by channel: pixel 0 | 2 in `even`, 1 | 3 in `odd`.
KORVALE_AVX2 inline void SpreadPairs(const uint32_t *words, const int32_t *k, __m256i &even, __m256i &odd) {
    const auto pair = [words](int32_t at) {
        long long v;
        std::memcpy(&v, words + at, 8);
        return v;
    };
    const __m256i pairs = _mm256_set_epi64x(pair(k[3]), pair(k[2]), pair(k[1]), pair(k[0]));
    // Left's and right's bytes interleaved: B B G G R R 255 255 per pixel.
    const __m256i channelwise =
        _mm256_shuffle_epi8(pairs, _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                                    4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
    const __m256i zero = _mm256_setzero_si256();
    even = _mm256_unpacklo_epi8(channelwise, zero);
    odd = _mm256_unpackhi_epi8(channelwise, zero);
}

// Four pixels' weights as (256 - w, w) pairs of 16-bit values, one per 32-bit lane:
// pixel 0 | 2 in `even`, 1 | 3 in `odd`, each pixel's pair in its four lanes.
KORVALE_AVX2 inline void WeightPairs(const int32_t *w, __m256i &even, __m256i &odd) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
    const __m128i pairs = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), four), _mm_slli_epi32(four, 16));
    const __m256i both = _mm256_castsi128_si256(pairs);
    even = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    odd = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
}

// AcrossRowOf<4>, four pixels a step, read from the frame's RGB bytes: each pixel and
// its right neighbour as one 8-byte load (R G B R G B and two bytes not used); left *
// (256 - w) + right * w per channel (32 bits, at most 255 * 256), the fourth value 255 *
// 256. `line` has 8 readable bytes from each pixel of the row on (the caller pads the
// frame's last row). Returns how many pixels it did, the rest left to the plain loop.
KORVALE_AVX2 int AcrossRow4Avx2(const unsigned char *line, const int32_t *column, const int32_t *wus,
                                uint16_t *across, int n) {
    const auto pair = [line](int32_t at) {
        long long v;
        std::memcpy(&v, line + 3 * static_cast<size_t>(at), 8);
        return v;
    };
    // Left's and right's bytes interleaved per channel: B B G G R R, then 0 0 (the
    // fourth value is set after).
    const __m256i channelwise = _mm256_setr_epi8(2, 5, 1, 4, 0, 3, -1, -1, 10, 13, 9, 12, 8, 11, -1, -1, 2, 5,
                                                 1, 4, 0, 3, -1, -1, 10, 13, 9, 12, 8, 11, -1, -1);
    const __m256i opaque = _mm256_set1_epi64x(static_cast<long long>(uint64_t(255 * 256) << 48));
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int32_t *k = column + i;
        const __m256i pairs = _mm256_set_epi64x(pair(k[3]), pair(k[2]), pair(k[1]), pair(k[0]));
        const __m256i bytes = _mm256_shuffle_epi8(pairs, channelwise);
        __m256i wEven, wOdd;
        WeightPairs(wus + i, wEven, wOdd);
        // 32-bit sums, pixels 0 | 2 and 1 | 3, packed to 16 bits as 0, 1 | 2, 3.
        const __m256i sums = _mm256_packus_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(bytes, zero), wEven),
                                                 _mm256_madd_epi16(_mm256_unpackhi_epi8(bytes, zero), wOdd));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(across + 4 * i), _mm256_or_si256(sums, opaque));
    }
    return i;
}

// Four pixels' channels down from their values across (32 bits) and their weights
// pairs (256 - w in the low 16 bits, w in the high): (top * (256 - w) + bottom * w +
// 32768) >> 16, below 2^31 before the shift.
KORVALE_AVX2 inline __m256i DownFour(__m256i top, __m256i bottom, __m256i pairs) {
    const __m256i sum =
        _mm256_add_epi32(_mm256_mullo_epi32(top, _mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF))),
                         _mm256_mullo_epi32(bottom, _mm256_srli_epi32(pairs, 16)));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// ReadRowOf<4>, four pixels a step (the top and the bottom pairs across, then down);
// returns how many pixels it did, the rest left to the plain loop.
KORVALE_AVX2 int ReadRow4Avx2(const uint32_t *words, const int32_t *at, const int32_t *down,
                              const int32_t *wus, const int32_t *wvs, const uint8_t *covered,
                              unsigned char *o, int n) {
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        int32_t below[4];
        for (int q = 0; q < 4; ++q)
            below[q] = at[i + q] + down[i + q];
        __m256i topEven, topOdd, bottomEven, bottomOdd, wEven, wOdd, vEven, vOdd;
        SpreadPairs(words, at + i, topEven, topOdd);
        SpreadPairs(words, below, bottomEven, bottomOdd);
        WeightPairs(wus + i, wEven, wOdd);
        WeightPairs(wvs + i, vEven, vOdd);
        const __m256i even =
            DownFour(_mm256_madd_epi16(topEven, wEven), _mm256_madd_epi16(bottomEven, wEven), vEven);
        const __m256i odd =
            DownFour(_mm256_madd_epi16(topOdd, wOdd), _mm256_madd_epi16(bottomOdd, wOdd), vOdd);
        // Bytes of pixels 0, 1 | 2, 3 (each half twice), gathered into the low half.
        const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(even, odd), _mm256_setzero_si256());
        const __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
        // Black where not covered (the fourth byte stays 255).
        int32_t four;
        std::memcpy(&four, covered + i, 4);
        const __m128i bare = _mm_cmpeq_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)), _mm_setzero_si128());
        const __m128i kept = _mm_andnot_si128(bare, bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 4 * i),
                         _mm_or_si128(kept, _mm256_castsi256_si128(opaque)));
    }
    return i;
}
#endif

KORVALE_INLINE_MAP void DownRowBody(const uint16_t *__restrict top, const uint16_t *__restrict bottom,
                                    uint32_t wv, const uint8_t *__restrict keep, unsigned char *__restrict o,
                                    int bytes) {
    for (int k = 0; k < bytes; ++k)
        o[k] = static_cast<unsigned char>(((top[k] * (256 - wv) + bottom[k] * wv + 32768) >> 16) & keep[k]);
}

KORVALE_MAP_CLONES
void DownRowNarrow(const uint16_t *__restrict top, const uint16_t *__restrict bottom, uint32_t wv,
                   const uint8_t *__restrict keep, unsigned char *__restrict o, int bytes) {
    DownRowBody(top, bottom, wv, keep, o, bytes);
}

#if KORVALE_SIMD_X86
KORVALE_AVX512 void DownRowAvx512(const uint16_t *__restrict top, const uint16_t *__restrict bottom,
                                  uint32_t wv, const uint8_t *__restrict keep, unsigned char *__restrict o,
                                  int bytes) {
    DownRowBody(top, bottom, wv, keep, o, bytes);
}
#endif

void DownRow(const uint16_t *top, const uint16_t *bottom, uint32_t wv, const uint8_t *keep, unsigned char *o,
             int bytes) {
#if KORVALE_SIMD_X86
    if (SimdTarget() >= TSimdTarget::Avx512)
        return DownRowAvx512(top, bottom, wv, keep, o, bytes);
#endif
    DownRowNarrow(top, bottom, wv, keep, o, bytes);
}

// What a mapping's samples depend on: the frame point of output pixel (0, 0), the
// steps per output column and row, and the sizes.
struct TSampleKey {
    double originU, originV, iu, iv, ju, jv;
    int width, height, outWidth, outHeight;
    bool operator==(const TSampleKey &) const = default;
};

struct TKeptSamples {
    bool valid = false;
    TSampleKey key{};
    std::vector<int32_t> ints;
    std::vector<uint8_t> inside;
};

constexpr size_t kMaxKeptSamples = 640 * 480;

}  // namespace

void MapVisibleToThermal(const unsigned char *rgb, int width, int height, int rowBytes, const TAlignment &a,
                         unsigned char *out, int outWidth, int outHeight, unsigned char *covered,
                         TPixelLayout layout) {
    const int bpp = BytesPerPixel(layout);
    // An uncovered row: black pixels (0, 0, 0, and 255 in the fourth byte).
    const auto blackRow = [&](unsigned char *row) {
        std::fill_n(row, static_cast<size_t>(bpp) * std::max(0, outWidth), static_cast<unsigned char>(0));
        if (bpp == 4)
            for (int i = 0; i < outWidth; ++i)
                row[4 * i + 3] = 255;
    };
    // Output pixel (i, j) -> sensor point -> the alignment's visible point -> this
    // frame's visible point; all affine, so: frame = origin + i * stepI + j * stepJ.
    const double fx = static_cast<double>(width) / a.visibleWidth;
    const double fy = static_cast<double>(height) / a.visibleHeight;
    auto frameAt = [&](double i, double j) {
        const TPoint v =
            SensorToVisible(a, {(i + 0.5) * kSensorWidth / outWidth, (j + 0.5) * kSensorHeight / outHeight});
        // Visible coordinates put a pixel's centre at +0.5; sampling works on centres.
        return TPoint{v.x * fx - 0.5, v.y * fy - 0.5};
    };
    const TPoint origin = frameAt(0, 0);
    const TPoint atI = frameAt(1, 0), atJ = frameAt(0, 1);
    const double iu = atI.x - origin.x, iv = atI.y - origin.y;
    const double ju = atJ.x - origin.x, jv = atJ.y - origin.y;
    // Each row's coordinates (origin + i * stepI, then + j * stepJ, in that order for the
    // same roundings at every size); then the frame read with them.
    const size_t n = static_cast<size_t>(std::max(0, outWidth));
    thread_local std::vector<uint32_t> words;
    thread_local std::vector<double> us, vs;
    thread_local std::vector<int32_t> ints;
    thread_local std::vector<uint8_t> inside;
    us.resize(n);
    vs.resize(n);
    ints.resize(5 * n);
    inside.resize(n);
    for (size_t i = 0; i < n; ++i) {
        us[i] = origin.x + static_cast<int>(i) * iu;
        vs[i] = origin.y + static_cast<int>(i) * iv;
    }
    int32_t *at = ints.data(), *right = at + n, *down = right + n, *wu = down + n, *wv = wu + n;
    if (iv == 0.0 && ju == 0.0 && width > 0 && height > 0 && n > 0) {
        // Rows along rows: the points of a column share u, those of a row share v
        // (origin.y + i * 0 is origin.y, u + j * 0 is u), so each is sampled once,
        // as SampleRow samples them.
        thread_local std::vector<uint8_t> keep;  // per byte: 255 where the column is covered
        keep.resize(bpp * n);
        for (size_t i = 0; i < n; ++i) {
            const double pu = us[i];
            const bool in = (pu >= -0.5) & (pu <= width - 0.5);
            const double uc = in ? std::min(std::max(pu, 0.0), width - 1.0) : 0.0;
            const int u0 = std::min(static_cast<int>(uc), width - 1);
            at[i] = u0;
            right[i] = u0 + 1 < width ? 1 : 0;
            wu[i] = static_cast<int>((uc - u0) * 256 + 0.5);
            inside[i] = in ? 255 : 0;
            keep[bpp * i] = keep[bpp * i + 1] = keep[bpp * i + 2] = inside[i];
            if (bpp == 4)
                keep[bpp * i + 3] = 255;
        }
        thread_local std::vector<unsigned char> lastRow;
        // Two frame rows read across, each tagged with its row.
        thread_local std::vector<uint16_t> slots[2];
        int tags[2] = {-1, -1};
        const auto across = [&](int v, int other) -> const uint16_t * {
            for (int k = 0; k < 2; ++k)
                if (tags[k] == v)
                    return slots[k].data();
            const int k = tags[0] == other ? 1 : 0;
            slots[k].resize(bpp * n);
            const unsigned char *line = rgb + static_cast<size_t>(v) * rowBytes;
            if (v == height - 1) {
                // The last row padded: the pair loads read 8 bytes from its last pixel on.
                lastRow.assign(line, line + 3 * static_cast<size_t>(width));
                lastRow.resize(lastRow.size() + 8);
                line = lastRow.data();
            }
            if (bpp == 4) {
                int done = 0;
#if KORVALE_SIMD_X86
                if (WideMapping())
                    done = AcrossRow4Avx2(line, at, wu, slots[k].data(), outWidth);
#endif
                AcrossRow4(line, at + done, right + done, wu + done, slots[k].data() + 4 * done,
                           outWidth - done);
            } else
                AcrossRow3(line, at, right, wu, slots[k].data(), outWidth);
            tags[k] = v;
            return slots[k].data();
        };
        const double vEdge = height - 0.5, vMax = height - 1.0;
        for (int j = 0; j < outHeight; ++j) {
            const double pv = vs[0] + j * jv;
            unsigned char *row = out + static_cast<size_t>(j) * outWidth * bpp;
            const bool in = (pv >= -0.5) & (pv <= vEdge);
            if (!in) {
                blackRow(row);
                if (covered)
                    std::fill_n(covered + static_cast<size_t>(j) * outWidth, n,
                                static_cast<unsigned char>(0));
                continue;
            }
            const double vc = std::min(std::max(pv, 0.0), vMax);
            const int v0 = std::min(static_cast<int>(vc), height - 1);
            const int v1 = v0 + 1 < height ? v0 + 1 : v0;
            const uint32_t weight = static_cast<uint32_t>(static_cast<int>((vc - v0) * 256 + 0.5));
            const uint16_t *top = across(v0, v1);
            const uint16_t *bottom = across(v1, v0);
            DownRow(top, bottom, weight, keep.data(), row, bpp * outWidth);
            if (covered)
                std::copy_n(inside.begin(), n, covered + static_cast<size_t>(j) * outWidth);
        }
        return;
    }
    // The frame as words. One word more than the frame: the pair loads' last right
    // neighbour (weight 0).
    words.resize(static_cast<size_t>(width) * height + 1);
    words.back() = 0xFF000000u;
    for (int y = 0; y < height; ++y)
        WordRow(rgb + static_cast<size_t>(y) * rowBytes, words.data() + static_cast<size_t>(y) * width,
                width);
    // The samples depend on the alignment and the sizes only: the frames of a camera
    // at one alignment share them, worked out for the first and kept (up to a 640 x 480
    // output, 21 bytes a pixel). Each row: at, right, down, wu, wv, then its coverage.
    const TSampleKey key{origin.x, origin.y, iu, iv, ju, jv, width, height, outWidth, outHeight};
    thread_local TKeptSamples kept;
    const bool keep = static_cast<size_t>(outWidth) * outHeight <= kMaxKeptSamples;
    const size_t rowInts = 5 * n;
    if (keep && !(kept.valid && kept.key == key)) {
        kept.valid = false;
        kept.ints.resize(rowInts * outHeight);
        kept.inside.resize(n * outHeight);
        for (int j = 0; j < outHeight; ++j) {
            int32_t *r = kept.ints.data() + rowInts * j;
            SampleRow(us.data(), vs.data(), j * ju, j * jv, width, height, r, r + n, r + 2 * n, r + 3 * n,
                      r + 4 * n, kept.inside.data() + n * j, outWidth);
        }
        kept.key = key;
        kept.valid = true;
    }
    for (int j = 0; j < outHeight; ++j) {
        const uint8_t *rowInside = inside.data();
        if (keep) {
            at = kept.ints.data() + rowInts * j;
            right = at + n;
            down = right + n;
            wu = down + n;
            wv = wu + n;
            rowInside = kept.inside.data() + n * j;
        } else {
            SampleRow(us.data(), vs.data(), j * ju, j * jv, width, height, at, right, down, wu, wv,
                      inside.data(), outWidth);
        }
        unsigned char *row = out + static_cast<size_t>(j) * outWidth * bpp;
        if (bpp == 4) {
            int done = 0;
#if KORVALE_SIMD_X86
            if (WideMapping())
                done = ReadRow4Avx2(words.data(), at, down, wu, wv, rowInside, row, outWidth);
#endif
            ReadRow4(words.data(), at + done, right + done, down + done, wu + done, wv + done,
                     rowInside + done, row + 4 * done, outWidth - done);
        } else
            ReadRow3(words.data(), at, right, down, wu, wv, rowInside, row, outWidth);
        if (covered)
            std::copy_n(rowInside, n, covered + static_cast<size_t>(j) * outWidth);
    }
}

}  // namespace fusion
