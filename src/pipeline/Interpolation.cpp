#include "pipeline/Interpolation.h"

#include "pipeline/Lanes.h"
#include "pipeline/OwedStepRange.h"
#include "pipeline/PictureKernels.h"
#include "pipeline/PipelineBuffers.h"
#include "pipeline/SysFun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#if KORVALE_SIMD_X86
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace {

// Local axis of a line: neighbouring samples 4 units apart.
constexpr double kX1 = 4.0;
constexpr double kX2 = 8.0;
constexpr double kX3 = 12.0;

template <int Times>
inline void Coefficients(const double *y, double *c) {
    PolyCoefficients(Times, kX1, kX2, kX3, y, c);
}

// Fills the three gap positions after a sample at position `pos`.
inline void FillGap(const double *c, double *r, int pos) {
    r[pos + 1] = PolyValue(c, 1.0);
    r[pos + 2] = PolyValue(c, 2.0);
    r[pos + 3] = PolyValue(c, 3.0);
}

template <int Times>
void EnlargeLineT(const double *s, int n, int dir, double *r) {
    const int start = dir == 0 ? 2 : 1;
    for (int i = 0; i < n; ++i)
        r[4 * i + start] = s[i];

    double c[4];
    // Gaps after samples 0 .. n - Times - 1: the polynomial through Times samples.
    const int polyEnd = n - Times;
    for (int i = 0; i < polyEnd; ++i) {
        Coefficients<Times>(s + i, c);
        FillGap(c, r, 4 * i + start);
    }
    // The last Times - 1 gaps (all gaps of a shorter line): straight lines.
    for (int i = std::max(polyEnd, 0); i <= n - 2; ++i) {
        Coefficients<2>(s + i, c);
        FillGap(c, r, 4 * i + start);
    }
    // Head: the line through the first two samples, extended backwards.
    Coefficients<2>(s, c);
    if (dir == 0) {
        r[1] = PolyValue(c, -1.0);
        r[0] = PolyValue(c, -2.0);
    } else {
        r[0] = PolyValue(c, -1.0);
    }
    // End: the line through the last two samples, extended forwards.
    Coefficients<2>(s + n - 2, c);
    if (dir == 0) {
        r[4 * n - 1] = PolyValue(c, 5.0);
    } else {
        r[4 * n - 2] = PolyValue(c, 5.0);
        r[4 * n - 1] = PolyValue(c, 6.0);
    }
}

}  // namespace

void EnlargeLine(const double *s, int n, int dir, int times, double *r) {
    if (n < 2)
        throw std::invalid_argument("EnlargeLine: a line needs at least 2 samples, got " + std::to_string(n));
    switch (times) {
    case 3: EnlargeLineT<3>(s, n, dir, r); break;
    case 4: EnlargeLineT<4>(s, n, dir, r); break;
    default: EnlargeLineT<2>(s, n, dir, r); break;
    }
}

TDoubles PolynomialInterpolationArr(const TDoubles &sourceDatas, int32_t dir, int32_t times) {
    TDoubles result(sourceDatas.size() * 4, 0.0);
    EnlargeLine(sourceDatas.data(), static_cast<int>(sourceDatas.size()), dir, times, result.data());
    return result;
}

TPixels PolynomialInterpolation(const TPixels &sourcePixs, int32_t dir, int32_t termsCount) {
    const int columns = static_cast<int>(sourcePixs.size());
    const int rows = columns > 0 ? static_cast<int>(sourcePixs[0].size()) : 0;
    for (const auto &column : sourcePixs)
        if (static_cast<int>(column.size()) != rows)
            throw std::invalid_argument("PolynomialInterpolation: columns of different length");

    TPixels result = MakePixels(4 * columns, 4 * rows);
    TDoubles line;
    TDoubles enlarged;
    // Rows of the source into rows 0 .. rows - 1 of the result.
    line.resize(static_cast<size_t>(columns));
    enlarged.resize(4 * static_cast<size_t>(columns));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            line[c] = sourcePixs[c][r].Temperature;
        try {
            EnlargeLine(line.data(), columns, dir, termsCount, enlarged.data());
        } catch (const std::exception &) {
            continue;  // this line keeps what it had
        }
        for (int c = 0; c < 4 * columns; ++c)
            result[c][r].Temperature = enlarged[c];
    }
    // Every result column from its first `rows` values.
    line.resize(static_cast<size_t>(rows));
    enlarged.resize(4 * static_cast<size_t>(rows));
    for (int c = 0; c < 4 * columns; ++c) {
        for (int r = 0; r < rows; ++r)
            line[r] = result[c][r].Temperature;
        try {
            EnlargeLine(line.data(), rows, dir, termsCount, enlarged.data());
        } catch (const std::exception &) {
            continue;
        }
        for (int r = 0; r < 4 * rows; ++r)
            result[c][r].Temperature = enlarged[r];
    }
    return result;
}

// ---- Flat forms ------------------------------------------------------------

namespace {

// The three values of a gap from the samples y[0..Times-1] on a local axis with
// samples 4 apart, as EnlargeLineT computes them.
template <int Times, class T>
KORVALE_INLINE void GapValues(const T *y, T &v1, T &v2, T &v3) {
    T c[4];
    PolyCoefficientsOf<T>(Times, kX1, kX2, kX3, y, c);
    v1 = PolyValueOf<T>(c, 1.0);
    v2 = PolyValueOf<T>(c, 2.0);
    v3 = PolyValueOf<T>(c, 3.0);
}

// One line s[0..n-1] into r[0..4n-1], two gaps at a time: the samples of gaps i
// and i + 1 are loaded as vectors (lane 0 from s + i, lane 1 from s + i + 1), and
// the sample and gap values are interleaved into place; with SSE2 by unpacking
// registers, else lane by lane.
template <int Times, bool Sse2>
void EnlargeLineVec(const double *s, int n, int dir, double *r) {
    const int start = dir == 0 ? 2 : 1;
    const int polyEnd = n - Times;
    int i = 0;
    for (; i + 2 <= polyEnd; i += 2) {
        double *out = r + 4 * i + start;
#if KORVALE_SIMD_X86
        if constexpr (Sse2) {
            __m128d y[4];
            for (int t = 0; t < Times; ++t)
                y[t] = _mm_loadu_pd(s + i + t);
            __m128d v1, v2, v3;
            GapValues<Times>(y, v1, v2, v3);
            _mm_storeu_pd(out, _mm_unpacklo_pd(y[0], v1));
            _mm_storeu_pd(out + 2, _mm_unpacklo_pd(v2, v3));
            _mm_storeu_pd(out + 4, _mm_unpackhi_pd(y[0], v1));
            _mm_storeu_pd(out + 6, _mm_unpackhi_pd(v2, v3));
            continue;
        }
#endif
        TLanes2 y[4];
        for (int t = 0; t < Times; ++t)
            y[t] = Load<TLanes2>(s + i + t);
        TLanes2 v1, v2, v3;
        GapValues<Times>(y, v1, v2, v3);
        for (int k = 0; k < 2; ++k) {
            out[4 * k] = y[0][k];
            out[4 * k + 1] = v1[k];
            out[4 * k + 2] = v2[k];
            out[4 * k + 3] = v3[k];
        }
    }
    // The rest as EnlargeLineT does it.
    for (int k = i; k < n; ++k)
        r[4 * k + start] = s[k];
    double c[4];
    for (int k = i; k < polyEnd; ++k)
        GapValues<Times>(s + k, r[4 * k + start + 1], r[4 * k + start + 2], r[4 * k + start + 3]);
    for (int k = std::max({polyEnd, i, 0}); k <= n - 2; ++k)
        GapValues<2>(s + k, r[4 * k + start + 1], r[4 * k + start + 2], r[4 * k + start + 3]);
    Coefficients<2>(s, c);
    if (dir == 0) {
        r[1] = PolyValue(c, -1.0);
        r[0] = PolyValue(c, -2.0);
    } else {
        r[0] = PolyValue(c, -1.0);
    }
    Coefficients<2>(s + n - 2, c);
    if (dir == 0) {
        r[4 * n - 1] = PolyValue(c, 5.0);
    } else {
        r[4 * n - 2] = PolyValue(c, 5.0);
        r[4 * n - 1] = PolyValue(c, 6.0);
    }
}

// Lines of `lanes` values, `lanes` apart: line k of a grid stored row by row is
// its row k, and the column pass works on all columns at once, each column one
// lane.
struct TLines {
    const double *base;
    int lanes;
    const double *operator[](int k) const { return base + static_cast<size_t>(k) * lanes; }
};
struct TOutLines {
    double *base;
    size_t stride;  // values from one line's start to the next's
    int mask = ~0;  // a ring of mask + 1 lines: line k is kept in line k & mask
    double *operator[](int k) const { return base + static_cast<size_t>(k & mask) * stride; }
};

// Gap lines 1..3 after line 0 of `y` (the polynomial through Times lines).
template <class V, int Times>
KORVALE_INLINE void GapLines(TLines y, double *o1, double *o2, double *o3) {
    constexpr int kN = kWidth<V>;
    const int lanes = y.lanes;
    int k = 0;
    for (; k + kN <= lanes; k += kN) {
        V v[4];
        for (int t = 0; t < Times; ++t)
            v[t] = Load<V>(y[t] + k);
        V v1, v2, v3;
        GapValues<Times>(v, v1, v2, v3);
        Store(o1 + k, v1);
        Store(o2 + k, v2);
        Store(o3 + k, v3);
    }
    for (; k < lanes; ++k) {
        double v[4];
        for (int t = 0; t < Times; ++t)
            v[t] = y[t][k];
        GapValues<Times>(v, o1[k], o2[k], o3[k]);
    }
}

// Lines at positions x0 (and x1 when `two`) of the straight line through lines
// 0 and 1 of `y`.
template <class V>
KORVALE_INLINE void LinearLines(TLines y, double x0, double *o0, bool two, double x1, double *o1) {
    constexpr int kN = kWidth<V>;
    const int lanes = y.lanes;
    int k = 0;
    for (; k + kN <= lanes; k += kN) {
        const V v[2] = {Load<V>(y[0] + k), Load<V>(y[1] + k)};
        V c[4];
        PolyCoefficientsOf<V>(2, kX1, kX2, kX3, v, c);
        Store(o0 + k, PolyValueOf<V>(c, x0));
        if (two)
            Store(o1 + k, PolyValueOf<V>(c, x1));
    }
    for (; k < lanes; ++k) {
        const double v[2] = {y[0][k], y[1][k]};
        double c[4];
        Coefficients<2>(v, c);
        o0[k] = PolyValue(c, x0);
        if (two)
            o1[k] = PolyValue(c, x1);
    }
}

// EnlargeLineT on every lane: n lines of `src` into 4n lines of `dst`.
template <class V, int Times>
KORVALE_INLINE void EnlargeLines(TLines src, int n, int dir, TOutLines dst, TRowSink *sink) {
    const int start = dir == 0 ? 2 : 1;
    const size_t bytes = sizeof(double) * static_cast<size_t>(src.lanes);
    const int polyEnd = n - Times;
    // Head: lines before the first sample.
    if (dir == 0)
        LinearLines<V>(src, -1.0, dst[1], true, -2.0, dst[0]);
    else
        LinearLines<V>(src, -1.0, dst[0], false, 0.0, nullptr);
    for (int i = 0; i <= n - 2; ++i) {
        const int at = 4 * i + start;
        std::memcpy(dst[at], src[i], bytes);
        const TLines y{src[i], src.lanes};
        if (i < polyEnd)
            GapLines<V, Times>(y, dst[at + 1], dst[at + 2], dst[at + 3]);
        else
            GapLines<V, 2>(y, dst[at + 1], dst[at + 2], dst[at + 3]);
        if (sink)
            sink->RowsDone(i == 0 ? 0 : at, at + 3);
    }
    // The last sample and the lines after it.
    const int last = 4 * (n - 1) + start;
    std::memcpy(dst[last], src[n - 1], bytes);
    const TLines tail{src[n - 2], src.lanes};
    if (dir == 0)
        LinearLines<V>(tail, 5.0, dst[4 * n - 1], false, 0.0, nullptr);
    else
        LinearLines<V>(tail, 5.0, dst[4 * n - 2], true, 6.0, dst[4 * n - 1]);
    if (sink)
        sink->RowsDone(last, 4 * n - 1);
}

template <class V>
KORVALE_INLINE void EnlargeLinesOf(TLines src, int n, int dir, int times, TOutLines dst, TRowSink *sink) {
    switch (times) {
    case 3: EnlargeLines<V, 3>(src, n, dir, dst, sink); break;
    case 4: EnlargeLines<V, 4>(src, n, dir, dst, sink); break;
    default: EnlargeLines<V, 2>(src, n, dir, dst, sink); break;
    }
}

void EnlargeLinesSse2(TLines src, int n, int dir, int times, TOutLines dst, TRowSink *sink) {
    EnlargeLinesOf<TLanes2>(src, n, dir, times, dst, sink);
}

#if KORVALE_SIMD_X86
KORVALE_SSE4 void EnlargeLinesSse4(TLines src, int n, int dir, int times, TOutLines dst, TRowSink *sink) {
    EnlargeLinesOf<TLanes2>(src, n, dir, times, dst, sink);
}

KORVALE_AVX2 void EnlargeLinesAvx2(TLines src, int n, int dir, int times, TOutLines dst, TRowSink *sink) {
    EnlargeLinesOf<TLanes4>(src, n, dir, times, dst, sink);
}

KORVALE_AVX512 void EnlargeLinesAvx512(TLines src, int n, int dir, int times, TOutLines dst, TRowSink *sink) {
    EnlargeLinesOf<TLanes8>(src, n, dir, times, dst, sink);
}
#endif

}  // namespace

namespace {

template <bool Sse2>
void EnlargeLineOf(const double *s, int n, int dir, int times, double *r) {
    switch (times) {
    case 3: EnlargeLineVec<3, Sse2>(s, n, dir, r); break;
    case 4: EnlargeLineVec<4, Sse2>(s, n, dir, r); break;
    default: EnlargeLineVec<2, Sse2>(s, n, dir, r); break;
    }
}

}  // namespace

#if KORVALE_SIMD_X86
void x86::EnlargeLine(const double *s, int n, int dir, int times, double *r) {
    EnlargeLineOf<true>(s, n, dir, times, r);
}
#endif

void portable::EnlargeLine(const double *s, int n, int dir, int times, double *r) {
    EnlargeLineOf<false>(s, n, dir, times, r);
}

void EnlargeRowsFlat(const double *src, int columns, int rows, int dir, int times, double *dst) {
    if (columns < 2)
        throw std::invalid_argument("EnlargeRowsFlat: a row needs at least 2 samples, got " +
                                    std::to_string(columns));
    for (int r = 0; r < rows; ++r) {
        const double *s = src + static_cast<size_t>(r) * columns;
        double *d = dst + static_cast<size_t>(r) * 4 * columns;
#if KORVALE_SIMD_X86
        x86::EnlargeLine(s, columns, dir, times, d);
#else
        portable::EnlargeLine(s, columns, dir, times, d);
#endif
    }
}

namespace {

// The column pass's dispatch, for every form of its result.
void EnlargeLinesAt(TLines in, int rows, int dir, int times, TOutLines out, TRowSink *sink) {
    if (rows < 2)
        throw std::invalid_argument("EnlargeColumnsFlat: a column needs at least 2 samples, got " +
                                    std::to_string(rows));
    switch (SimdTarget()) {
#if KORVALE_SIMD_X86
    case TSimdTarget::Avx512: EnlargeLinesAvx512(in, rows, dir, times, out, sink); break;
    case TSimdTarget::Avx2: EnlargeLinesAvx2(in, rows, dir, times, out, sink); break;
    case TSimdTarget::Sse4: EnlargeLinesSse4(in, rows, dir, times, out, sink); break;
#endif
    default: EnlargeLinesSse2(in, rows, dir, times, out, sink); break;
    }
}

}  // namespace

void EnlargeColumnsFlat(const double *src, int columns, int rows, int dir, int times, double *dst,
                        TRowSink *sink) {
    EnlargeColumnsInto(src, columns, rows, dir, times, dst, static_cast<size_t>(columns), sink);
}

void EnlargeColumnsInto(const double *src, int columns, int rows, int dir, int times, double *dst,
                        size_t dstStride, TRowSink *sink) {
    if (dstStride < static_cast<size_t>(std::max(columns, 0)))
        throw std::invalid_argument("EnlargeColumnsInto: result rows overlap");
    EnlargeLinesAt(TLines{src, columns}, rows, dir, times, TOutLines{dst, dstStride}, sink);
}

void EnlargeColumnsRing(const double *src, int columns, int rows, int dir, int times, double *ring,
                        TRowSink &sink) {
    EnlargeLinesAt(TLines{src, columns}, rows, dir, times,
                   TOutLines{ring, static_cast<size_t>(std::max(columns, 0)), kRingRows - 1}, &sink);
}

void EnlargeGridFlat(const double *src, int columns, int rows, int dir, int times, double *dst,
                     std::vector<double> &work) {
    work.resize(4 * static_cast<size_t>(columns) * static_cast<size_t>(rows));
    EnlargeRowsFlat(src, columns, rows, dir, times, work.data());
    EnlargeColumnsFlat(work.data(), 4 * columns, rows, dir, times, dst);
}

// ---- Smoothing filter -----------------------------------------------------

namespace {

// Window bounds along one axis for position i of `count`, half size h: centred on
// i and shrunk near the edges (half size min(h, i, count - 1 - i)).
inline void WindowBounds(int64_t i, int64_t h, int64_t count, int64_t &first, int64_t &last) {
    first = i - h;
    last = i + h;
    if (first < 0) {
        first = 0;
        last = std::min(2 * i, count - 1);
    }
    if (last > count - 1) {
        last = count - 1;
        first = std::max(2 * i - (count - 1), int64_t{0});
    }
}

constexpr double kE = 2.71828183;
constexpr double kTwoPi = 6.28318;

double FilterWeight(int32_t meth, int32_t pixCount, int dm, int dn, double sigma) {
    switch (meth) {
    case 1: return static_cast<double>(static_cast<int64_t>(pixCount) - std::abs(dm + dn));
    case 2: {
        const double s2 = sigma * sigma;
        return std::pow(kE, -static_cast<double>(dn * dn + dm * dm) / 2.0 / s2) / kTwoPi / s2;
    }
    default: return 1.0;  // plain average, also for a method the window cannot name
    }
}

[[noreturn]] void NoWeight() {
    throw std::domain_error("PixsFilter: filter window without weight");
}

// Each weight stored this many times in a row, so that a vector of weights is one
// load.
constexpr int kSplat = 8;

// Vectors of floats as wide as a vector of doubles, for the approximate step sums.
typedef float TFloats4 __attribute__((vector_size(16)));
typedef int32_t TInts4 __attribute__((vector_size(16)));
template <class V>
struct TFloatsOfT {  // (the step sums stay exact with wider vectors)
    using Type = TFloats4;
    using Bits = TInts4;
};
template <>
struct TFloatsOfT<TLanes2> {
    using Type = TFloats4;
    using Bits = TInts4;
};

template <class F>
KORVALE_INLINE F LoadFloats(const float *p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How a filter run sums each pixel's steps: exactly, in floats within a proven
// bound, or not at all (nobody reads them).
enum class TStepSums { Exact, Approx, None };

// One row of the filter where the windows have the full width.
struct TFilterRow {
    const double *in;
    size_t stride;  // columns
    int i;          // the row
    int64_t h;      // half window size
    int64_t firstRow, lastRow;
    const double *splat;  // the weight table, each weight kSplat times
    int hr, tableColumns, hc;
    double total;   // the weight total of every window in this row
    bool blend;     // every window in this row is cut (fewer than pixCount^2 samples)
    double *out;    // the filtered grid
    double *steps;  // step sums of this row, by column (exact form)
    // The approximate form: the grid as floats (each value less a common base) and
    // this row's step sums summed in floats, by column.
    const float *in32;
    float *approx;
};

// Pixels j .. j + Q*N - 1 of the row: the same weights, and their samples lie
// next to each other in a row, so they are summed at once, each lane in the
// order of the one-pixel form (window rows outer, columns inner, sums from 0).
// With Approx the step sums are summed in floats, twice as many at once (Q even);
// with None they are not summed at all. The filtered values are the same each way.
template <class V, int Q, TStepSums Steps>
KORVALE_INLINE void FilterLanes(const TFilterRow &r, int j) {
    constexpr bool Approx = Steps == TStepSums::Approx;
    constexpr bool Exact = Steps == TStepSums::Exact;
    constexpr int kN = kWidth<V>;
    using F = typename TFloatsOfT<V>::Type;
    using FBits = typename TFloatsOfT<V>::Bits;
    constexpr int kP = Approx ? Q / 2 : 1;  // float vectors
    static_assert(!Approx || Q % 2 == 0);
    const double *centreAt = r.in + r.i * r.stride + j;
    V centre[Q], sum[Q], step[Q];
    for (int q = 0; q < Q; ++q) {
        if constexpr (Exact)
            centre[q] = Load<V>(centreAt + kN * q);  // (else loaded after the sums: fewer live registers)
        sum[q] = V{};
        step[q] = V{};
    }
    F fcentre[kP], fstep[kP];
    FBits magnitude;
    if constexpr (Approx) {
        for (int p = 0; p < kP; ++p) {
            fcentre[p] = LoadFloats<F>(r.in32 + r.i * r.stride + j + 2 * kN * p);
            fstep[p] = F{};
        }
        magnitude = FBits{} + 0x7FFFFFFF;
    }
    const int64_t width = 2 * r.h + 1;
    for (int64_t m = r.firstRow; m <= r.lastRow; ++m) {
        const double *wrow =
            r.splat + kSplat * (static_cast<size_t>(m - r.i + r.hr) * r.tableColumns + (r.hc - r.h));
        const double *row = r.in + m * r.stride + (j - r.h);
        const float *row32 = Approx ? r.in32 + m * r.stride + (j - r.h) : nullptr;
#pragma GCC unroll 1
        for (int64_t t = 0; t < width; ++t) {
            const V w = Load<V>(wrow + kSplat * t);
            for (int q = 0; q < Q; ++q) {
                const V v = Load<V>(row + t + kN * q);
                sum[q] = sum[q] + w * v;
                if constexpr (Exact)
                    step[q] = step[q] + Abs(v - centre[q]);
            }
            if constexpr (Approx)
                for (int p = 0; p < kP; ++p) {
                    const F v = LoadFloats<F>(row32 + t + 2 * kN * p);
                    fstep[p] = fstep[p] + (F)((FBits)(v - fcentre[p]) & magnitude);
                }
        }
    }
    for (int q = 0; q < Q; ++q) {
        if constexpr (!Exact)
            centre[q] = Load<V>(centreAt + kN * q);
        V t = sum[q] / Splat<V>(r.total);
        if (r.blend)
            t = (Splat<V>(3.0) * centre[q] + t) / Splat<V>(4.0);
        Store(r.out + r.i * r.stride + j + kN * q, t);
        if constexpr (Exact)
            Store(r.steps + j + kN * q, step[q]);
    }
    if constexpr (Approx)
        for (int p = 0; p < kP; ++p)
            std::memcpy(r.approx + j + 2 * kN * p, &fstep[p], sizeof(F));
}

// Pixels j .. end - 1 of the row (full-width windows) as far as whole vectors
// reach; returns where it stopped.
template <class V, int Q, TStepSums Steps>
KORVALE_INLINE int FilterInteriorOf(const TFilterRow &r, int j, int end) {
    constexpr int kN = kWidth<V>;
    for (; j + Q * kN <= end; j += Q * kN)
        FilterLanes<V, Q, Steps>(r, j);
    constexpr int kRest = Steps == TStepSums::Approx ? 2 : 1;
    for (; j + kRest * kN <= end; j += kRest * kN)
        FilterLanes<V, kRest, Steps>(r, j);
    return j;
}

#if KORVALE_SIMD_X86
// FilterLanes<TLanes2, 4, true> in SSE2 intrinsics, eight pixels: one tap per
// turn, with the twelve live registers it needs (the compiler's own unrolling of
// the template spilled accumulators to the stack, each tap then waiting on a
// store and a load). The same operations in the same order.
KORVALE_INLINE void FilterEightApprox128(const TFilterRow &r, int j) {
    const size_t at = r.i * r.stride + j;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    __m128 f0 = _mm_setzero_ps(), f1 = f0;
    const __m128 c0 = _mm_loadu_ps(r.in32 + at), c1 = _mm_loadu_ps(r.in32 + at + 4);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const int64_t width = 2 * r.h + 1;
    for (int64_t m = r.firstRow; m <= r.lastRow; ++m) {
        const double *w =
            r.splat + kSplat * (static_cast<size_t>(m - r.i + r.hr) * r.tableColumns + (r.hc - r.h));
        const double *v = r.in + m * r.stride + (j - r.h);
        const float *v32 = r.in32 + m * r.stride + (j - r.h);
        const double *wEnd = w + kSplat * width;
#pragma GCC unroll 1
        for (; w != wEnd; w += kSplat, ++v, ++v32) {
            // (Hides from the compiler that this turn's samples are the last turn's
            // shifted by one: reusing them took more register copies than loads.)
            __asm__("" : "+r"(v), "+r"(v32));
            const __m128d weight = _mm_load_pd(w);
            s0 = _mm_add_pd(s0, _mm_mul_pd(weight, _mm_loadu_pd(v)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(weight, _mm_loadu_pd(v + 2)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(weight, _mm_loadu_pd(v + 4)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(weight, _mm_loadu_pd(v + 6)));
            f0 = _mm_add_ps(f0, _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(v32), c0), magnitude));
            f1 = _mm_add_ps(f1, _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(v32 + 4), c1), magnitude));
        }
    }
    const __m128d total = _mm_set1_pd(r.total);
    const __m128d sums[4] = {s0, s1, s2, s3};
    for (int q = 0; q < 4; ++q) {
        __m128d t = _mm_div_pd(sums[q], total);
        if (r.blend)
            t = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(3.0), _mm_loadu_pd(r.in + at + 2 * q)), t),
                           _mm_set1_pd(4.0));
        _mm_storeu_pd(r.out + at + 2 * q, t);
    }
    _mm_storeu_ps(r.approx + j, f0);
    _mm_storeu_ps(r.approx + j + 4, f1);
}

// FilterLanes<TLanes2, 8, None> the same way, sixteen pixels: eight sums in flight
// and a weight, no spills.
KORVALE_INLINE void FilterSixteen128(const TFilterRow &r, int j) {
    const size_t at = r.i * r.stride + j;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    const int64_t width = 2 * r.h + 1;
    for (int64_t m = r.firstRow; m <= r.lastRow; ++m) {
        const double *w =
            r.splat + kSplat * (static_cast<size_t>(m - r.i + r.hr) * r.tableColumns + (r.hc - r.h));
        const double *v = r.in + m * r.stride + (j - r.h);
        const double *wEnd = w + kSplat * width;
#pragma GCC unroll 1
        for (; w != wEnd; w += kSplat, ++v) {
            __asm__("" : "+r"(v));
            const __m128d weight = _mm_load_pd(w);
            s0 = _mm_add_pd(s0, _mm_mul_pd(weight, _mm_loadu_pd(v)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(weight, _mm_loadu_pd(v + 2)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(weight, _mm_loadu_pd(v + 4)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(weight, _mm_loadu_pd(v + 6)));
            s4 = _mm_add_pd(s4, _mm_mul_pd(weight, _mm_loadu_pd(v + 8)));
            s5 = _mm_add_pd(s5, _mm_mul_pd(weight, _mm_loadu_pd(v + 10)));
            s6 = _mm_add_pd(s6, _mm_mul_pd(weight, _mm_loadu_pd(v + 12)));
            s7 = _mm_add_pd(s7, _mm_mul_pd(weight, _mm_loadu_pd(v + 14)));
        }
    }
    const __m128d total = _mm_set1_pd(r.total);
    const __m128d sums[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (int q = 0; q < 8; ++q) {
        __m128d t = _mm_div_pd(sums[q], total);
        if (r.blend)
            t = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(3.0), _mm_loadu_pd(r.in + at + 2 * q)), t),
                           _mm_set1_pd(4.0));
        _mm_storeu_pd(r.out + at + 2 * q, t);
    }
}

KORVALE_INLINE int FilterInteriorNone128(const TFilterRow &r, int j, int end) {
    for (; j + 16 <= end; j += 16)
        FilterSixteen128(r, j);
    return FilterInteriorOf<TLanes2, 4, TStepSums::None>(r, j, end);
}

KORVALE_INLINE int FilterInteriorApprox128(const TFilterRow &r, int j, int end) {
    for (; j + 8 <= end; j += 8)
        FilterEightApprox128(r, j);
    return FilterInteriorOf<TLanes2, 2, TStepSums::Approx>(r, j, end);
}
#endif

// Without step sums twice the pixels at once: each sum waits on the last tap's
// addition, and eight of them in flight keep the adder busy.
template <TStepSums Steps>
constexpr int kFilterGroup = Steps == TStepSums::None ? 8 : 4;

template <TStepSums Steps>
int FilterInteriorSse2(const TFilterRow &r, int j, int end) {
#if KORVALE_SIMD_X86
    if constexpr (Steps == TStepSums::Approx)
        return FilterInteriorApprox128(r, j, end);
    if constexpr (Steps == TStepSums::None)
        return FilterInteriorNone128(r, j, end);
#endif
    return FilterInteriorOf<TLanes2, kFilterGroup<Steps>, Steps>(r, j, end);
}

#if KORVALE_SIMD_X86
template <TStepSums Steps>
KORVALE_SSE4 int FilterInteriorSse4(const TFilterRow &r, int j, int end) {
    if constexpr (Steps == TStepSums::Approx)
        return FilterInteriorApprox128(r, j, end);
    if constexpr (Steps == TStepSums::None)
        return FilterInteriorNone128(r, j, end);
    return FilterInteriorOf<TLanes2, kFilterGroup<Steps>, Steps>(r, j, end);
}

template <TStepSums Steps>
KORVALE_AVX2 int FilterInteriorAvx2(const TFilterRow &r, int j, int end) {
    return FilterInteriorOf<TLanes4, kFilterGroup<Steps>, Steps>(r, j, end);
}

// Four lanes here too, with AVX-512's 32 registers: the window's samples are
// loaded at every column offset, and eight-lane loads then split a cache line each
// time (measured slower than four lanes on an AVX-512 processor).
template <TStepSums Steps>
KORVALE_AVX512 int FilterInteriorAvx512(const TFilterRow &r, int j, int end) {
    return FilterInteriorOf<TLanes4, kFilterGroup<Steps>, Steps>(r, j, end);
}
#endif

// Approx: on the 128-bit targets only (ApproxStepsPay).
template <TStepSums Steps>
int FilterInterior(const TFilterRow &r, int j, int end) {
#if KORVALE_SIMD_X86
    if constexpr (Steps == TStepSums::Approx)
        return SimdTarget() == TSimdTarget::Sse4 ? FilterInteriorSse4<Steps>(r, j, end)
                                                 : FilterInteriorSse2<Steps>(r, j, end);
#endif
    switch (SimdTarget()) {
#if KORVALE_SIMD_X86
    case TSimdTarget::Avx512: return FilterInteriorAvx512<Steps>(r, j, end);
    case TSimdTarget::Avx2: return FilterInteriorAvx2<Steps>(r, j, end);
    case TSimdTarget::Sse4: return FilterInteriorSse4<Steps>(r, j, end);
#endif
    default: return FilterInteriorSse2<Steps>(r, j, end);
    }
}

// Whether the step sums summed in floats are worth it: with two-lane vectors they
// halve the step's share of the filter's additions; with four and more lanes the
// exact sums measured faster.
bool ApproxStepsPay() {
#if KORVALE_SIMD_X86
    return SimdTarget() == TSimdTarget::Baseline || SimdTarget() == TSimdTarget::Sse4;
#else
    return false;
#endif
}

// How far a step sum summed in floats (FilterLanes with Approx) can lie from the
// one summed exactly. Every value v goes in as a = float(v - Base); |v - Base| <=
// Reach for all of them. With u = 2^-24 (a float's rounding), n the most samples a
// window holds and d = v - c for a sample v and its window's centre c:
//   |a_v - (v - Base)| <= delta = 1.1 u Reach + 2^-150 (double, then float rounding),
//   a term |a_v - a_c| rounded to float lies within 2 delta + u (|d| + 2 delta) of |d|,
//   the float sum A of n terms within 1.001 n u of their sum, and the exact double
//   sum S within (n + 1) 2^-53 of the sum of the |d|.
// Together |A - S| <= 1.004 (n + 1) u A + 2.23 n u Reach + 2.02 n 2^-150, which
// Of(A) = 4 n u (A + Reach) + 2^-100 exceeds (n <= 2^14). The values must be finite
// and within 2^100 of each other, so that no float overflows.
struct TApproxBound {
    double Base = 0.0;
    double Reach = 0.0;
    double Factor = 0.0;  // 4 n u

    bool Prepare(const double *in, size_t count, int64_t h, int columns, int rows) {
        // Two lanes at a time; a value that is not a number is counted apart (the
        // comparisons pass over it), an infinite one makes hi - lo unusable below.
        TLanes2 lo2 = Splat<TLanes2>(in[0]), hi2 = lo2;
        TBits2 nan{};
        size_t k = 0;
        for (; k + 2 <= count; k += 2) {
            const TLanes2 v = Load<TLanes2>(in + k);
            lo2 = v < lo2 ? v : lo2;
            hi2 = v > hi2 ? v : hi2;
            nan |= v != v;
        }
        double lo = std::min(lo2[0], lo2[1]), hi = std::max(hi2[0], hi2[1]);
        bool finite = (nan[0] | nan[1]) == 0;
        for (; k < count; ++k) {
            finite = finite && in[k] == in[k];
            lo = std::min(lo, in[k]);
            hi = std::max(hi, in[k]);
        }
        const double side = 2.0 * static_cast<double>(h) + 1.0;
        const double terms =
            std::min(side, static_cast<double>(rows)) * std::min(side, static_cast<double>(columns));
        if (!finite || !(hi - lo <= 0x1p100) || terms > 16384.0)
            return false;
        Base = 0.5 * lo + 0.5 * hi;
        Reach = std::max(hi - Base, Base - lo) * (1.0 + 0x1p-40);
        Factor = terms * 0x1p-22;
        return true;
    }

    double Of(double approx) const { return Factor * (approx + Reach) + 0x1p-100; }
};

// Column j of the filter in rows h .. rows - 1 - h (full-height windows), without step
// sums: four rows at a time, each lane summed as TGridFilter::Run's one-pixel form
// sums it (window rows outer, columns inner, from 0), so the same bits. The column's
// window is cut by the grid's side, so each value is blended with its centre.
void FilterEdgeColumn(const double *in, size_t stride, int rows, int columns, int64_t h, int hr, int hc,
                      int tableColumns, const double *weights, int64_t fullCount, int j, double *out) {
    int64_t firstCol, lastCol;
    WindowBounds(j, h, columns, firstCol, lastCol);
    const auto weightAt = [&](int64_t dm, int64_t n) {
        return weights[static_cast<size_t>(dm + hr) * tableColumns + (n - j + hc)];
    };
    double total = 0.0;
    for (int64_t dm = -h; dm <= h; ++dm)
        for (int64_t n = firstCol; n <= lastCol; ++n)
            total += weightAt(dm, n);
    if (total == 0.0)
        NoWeight();
    const bool blend = (2 * h + 1) * (lastCol - firstCol + 1) < fullCount;
    const auto finish = [&](int i, double sum) {
        const double centre = in[i * stride + j];
        double t = sum / total;
        if (blend)
            t = (3.0 * centre + t) / 4.0;
        out[i * stride + j] = t;
    };
    const int end = static_cast<int>(rows - h);
    int i = static_cast<int>(h);
    for (; i + 4 <= end; i += 4) {
        TLanes2 s0{}, s1{};
        for (int64_t dm = -h; dm <= h; ++dm) {
            const double *r = in + (i + dm) * static_cast<int64_t>(stride);
            for (int64_t n = firstCol; n <= lastCol; ++n) {
                const TLanes2 w = Splat<TLanes2>(weightAt(dm, n));
                const TLanes2 v0 = {r[n], r[stride + n]};
                const TLanes2 v1 = {r[2 * stride + n], r[3 * stride + n]};
                s0 = s0 + w * v0;
                s1 = s1 + w * v1;
            }
        }
        finish(i, s0[0]);
        finish(i + 1, s0[1]);
        finish(i + 2, s1[0]);
        finish(i + 3, s1[1]);
    }
    for (; i < end; ++i) {
        double sum = 0.0;
        for (int64_t dm = -h; dm <= h; ++dm) {
            const double *r = in + (i + dm) * static_cast<int64_t>(stride);
            for (int64_t n = firstCol; n <= lastCol; ++n)
                sum += weightAt(dm, n) * r[n];
        }
        finish(i, sum);
    }
}

// The range of step sums that the row-order rule (TGridFilter::Run's exact form:
// a stored 0 counts as unset) gives: the largest sum, and the smallest after the
// last 0 (0 when the last pixel's sum is 0), from sums s[k] each known within b[k]
// (0: exact). Pixels come in row order (Add); a sum whose bound reaches 0 is made
// exact at once, so that only exact sums are 0. Range then makes exact only the
// pixels whose bounds leave open whether they hold the smallest or the largest.
class TApproxRange {
public:
    TApproxRange(double *s, double *b) : fS(s), fB(b) {}

    template <class Exact>
    void Add(size_t k, double step, double bound, const Exact &exact) {
        if (bound > 0.0 && step - bound <= 0.0) {
            step = exact(k);
            bound = 0.0;
        }
        fS[k] = step;
        fB[k] = bound;
        if (bound == 0.0 && step == 0.0) {
            fAfter = k + 1;
            fMinUpper = kInf;
        } else {
            fMinUpper = std::min(fMinUpper, step + bound);
        }
        fMaxLower = std::max(fMaxLower, step - bound);
    }

    template <class Exact>
    TStepRange Range(size_t count, const Exact &exact) {
        TStepRange range;
        double least = kInf;
        for (size_t k = 0; k < count; ++k) {
            double step = fS[k];
            const double bound = fB[k];
            if (bound > 0.0) {
                const bool maybeLeast = k >= fAfter && step - bound <= fMinUpper;
                if (!maybeLeast && step + bound < fMaxLower)
                    continue;
                step = exact(k);
            }
            range.MaxStep = std::max(range.MaxStep, step);
            if (k >= fAfter)
                least = std::min(least, step);
        }
        if (fAfter < count)
            range.MinStep = least;
        return range;
    }

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    double *fS, *fB;
    size_t fAfter = 0;  // the first pixel after the last 0
    double fMinUpper = kInf;
    double fMaxLower = -kInf;
};

}  // namespace

TStepRange TGridFilter::Run(const double *in, int columns, int rows, int32_t pixCount, int32_t meth,
                            double sigma, double *out, double *steps) {
    return RunAs(in, columns, rows, pixCount, meth, sigma, out, steps, true);
}

void TGridFilter::RunWithoutSteps(const double *in, int columns, int rows, int32_t pixCount, int32_t meth,
                                  double sigma, double *out) {
    RunAs(in, columns, rows, pixCount, meth, sigma, out, nullptr, false);
}

TStepRange TGridFilter::RunAs(const double *in, int columns, int rows, int32_t pixCount, int32_t meth,
                              double sigma, double *out, double *steps, bool wantRange) {
    if (columns < 0 || rows < 0)
        throw std::invalid_argument("PixsFilter: negative grid size");
    if (columns == 0 || rows == 0)
        return {};
    const int64_t h = (static_cast<int64_t>(pixCount) - 1) / 2;  // truncates towards zero
    const int64_t fullCount = static_cast<int64_t>(pixCount) * pixCount;

    // Weights by offset; a window never reaches further than the grid.
    const int hr = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(h, rows - 1)));
    const int hc = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(h, columns - 1)));
    const int tableColumns = 2 * hc + 1;
    const size_t tableSize = static_cast<size_t>(2 * hr + 1) * tableColumns;
    fWeights.resize(tableSize);
    fSplat.resize(kSplat * tableSize);
    for (int dm = -hr; dm <= hr; ++dm)
        for (int dn = -hc; dn <= hc; ++dn) {
            const double w = FilterWeight(meth, pixCount, dm, dn, sigma);
            if (!std::isfinite(w))
                throw std::domain_error("PixsFilter: filter weight is not a finite number");
            const size_t at = static_cast<size_t>(dm + hr) * tableColumns + (dn + hc);
            fWeights[at] = w;
            for (int k = 0; k < kSplat; ++k)
                fSplat[kSplat * at + k] = w;
        }
    if (h < 0)
        NoWeight();  // every window is empty
    fSteps.resize(static_cast<size_t>(columns));
    const size_t stride = static_cast<size_t>(columns);

    // One pixel, summed in window order: rows outer, columns inner.
    auto filterOne = [&](int i, int j, int64_t firstRow, int64_t lastRow) {
        int64_t firstCol, lastCol;
        WindowBounds(j, h, columns, firstCol, lastCol);
        const double centre = in[i * stride + j];
        double sum = 0.0, total = 0.0, step = 0.0;
        for (int64_t m = firstRow; m <= lastRow; ++m) {
            const double *wrow = fWeights.data() + static_cast<size_t>(m - i + hr) * tableColumns;
            const double *row = in + m * stride;
            for (int64_t n = firstCol; n <= lastCol; ++n) {
                const double v = row[n];
                const double w = wrow[n - j + hc];
                sum += w * v;
                total += w;
                step += std::fabs(v - centre);
            }
        }
        const int64_t count = (lastRow - firstRow + 1) * (lastCol - firstCol + 1);
        if (total == 0.0)
            NoWeight();
        double t = sum / total;
        if (count < fullCount)
            t = (3.0 * centre + t) / 4.0;
        out[i * stride + j] = t;
        fSteps[j] = step;
    };

    // Columns h .. columns - 1 - h have windows of the full width.
    const int64_t firstFull = h;
    const int64_t lastFull = columns - 1 - h;
    const size_t count = stride * static_cast<size_t>(rows);

    // Without the step sums themselves only their range is wanted: the full-width
    // windows then sum their steps in floats, twice as many at once, each within a
    // proven bound of the exact sum (TApproxBound), and afterwards only the pixels
    // whose bound leaves open whether they hold the smallest or the largest sum are
    // summed again exactly. The range is the one the exact sums give, bit for bit.
    TApproxBound bound;
    const bool noSteps = !steps && !wantRange;
    const bool approx = !steps && wantRange && firstFull <= lastFull && h > 0 && ApproxStepsPay() &&
                        bound.Prepare(in, count, h, columns, rows);
    if (approx) {
        fIn32.resize(count);
        for (size_t k = 0; k < count; ++k)
            fIn32[k] = static_cast<float>(in[k] - bound.Base);
        fApprox.resize(stride);
        fAllSteps.resize(count);
        fBounds.resize(count);
    }
    // The exact step sum of pixel k, summed as filterOne sums it.
    const auto exactStep = [&](size_t k) {
        const int64_t i = static_cast<int64_t>(k / stride), j = static_cast<int64_t>(k % stride);
        int64_t firstRow, lastRow, firstCol, lastCol;
        WindowBounds(i, h, rows, firstRow, lastRow);
        WindowBounds(j, h, columns, firstCol, lastCol);
        const double centre = in[k];
        double step = 0.0;
        for (int64_t m = firstRow; m <= lastRow; ++m) {
            const double *row = in + m * stride;
            for (int64_t n = firstCol; n <= lastCol; ++n)
                step += std::fabs(row[n] - centre);
        }
        return step;
    };
    TApproxRange approxRange(fAllSteps.data(), fBounds.data());

    // Without steps, the columns whose windows the grid's sides cut (which the
    // full-width vectors leave) are summed down the rows instead, four rows of a column
    // at once (FilterEdgeColumn), in the rows whose windows have their full height.
    const bool edgeColumns = noSteps && firstFull <= lastFull && h > 0 && rows > 2 * h;
    const auto edgeColumnRow = [&](int i) { return edgeColumns && i >= h && i < rows - h; };

    TStepRange range;
    for (int i = 0; i < rows; ++i) {
        int64_t firstRow, lastRow;
        WindowBounds(i, h, rows, firstRow, lastRow);
        const bool inColumns = edgeColumnRow(i);
        int j = 0;
        int approxEnd = 0;  // the row's pixels firstFull .. approxEnd - 1 hold sums in floats
        if (firstFull <= lastFull) {
            for (; j < firstFull; ++j)
                if (!inColumns)
                    filterOne(i, j, firstRow, lastRow);
            // The weight total of a full-width window in this row, summed as
            // filterOne sums it.
            double total = 0.0;
            for (int64_t m = firstRow; m <= lastRow; ++m) {
                const double *wrow = fWeights.data() + static_cast<size_t>(m - i + hr) * tableColumns;
                for (int64_t dn = -h; dn <= h; ++dn)
                    total += wrow[dn + hc];
            }
            if (total == 0.0)
                NoWeight();
            const bool blend = (lastRow - firstRow + 1) * (2 * h + 1) < fullCount;
            const TFilterRow row{in,
                                 stride,
                                 i,
                                 h,
                                 firstRow,
                                 lastRow,
                                 fSplat.data(),
                                 hr,
                                 tableColumns,
                                 hc,
                                 total,
                                 blend,
                                 out,
                                 fSteps.data(),
                                 approx ? fIn32.data() : nullptr,
                                 approx ? fApprox.data() : nullptr};
            const int end = static_cast<int>(lastFull) + 1;
            const int first = j;
            if (approx) {
                j = FilterInterior<TStepSums::Approx>(row, j, end);
                approxEnd = j;
                for (int k = first; k < j; ++k)
                    fSteps[k] = fApprox[k];
            } else if (noSteps) {
                j = FilterInterior<TStepSums::None>(row, j, end);
            } else {
                j = FilterInterior<TStepSums::Exact>(row, j, end);
            }
            for (; j < end; ++j)
                filterOne(i, j, firstRow, lastRow);
        }
        for (; j < columns; ++j)
            if (!inColumns)
                filterOne(i, j, firstRow, lastRow);

        if (approx) {
            const size_t at = i * stride;
            for (int k = 0; k < columns; ++k)
                approxRange.Add(at + k, fSteps[k],
                                k >= firstFull && k < approxEnd ? bound.Of(fSteps[k]) : 0.0, exactStep);
            continue;
        }
        if (noSteps)
            continue;
        // The range of step sums, pixel by pixel in row order; a stored 0 counts as unset.
        for (int k = 0; k < columns; ++k) {
            const double step = fSteps[k];
            if (range.MinStep == 0.0)
                range.MinStep = step;
            if (range.MaxStep == 0.0)
                range.MaxStep = step;
            if (step < range.MinStep)
                range.MinStep = step;
            if (step > range.MaxStep)
                range.MaxStep = step;
        }
        if (steps)
            std::memcpy(steps + i * stride, fSteps.data(), sizeof(double) * stride);
    }
    if (edgeColumns) {
        for (int j = 0; j < columns; ++j)
            if (j < firstFull || j > lastFull)
                FilterEdgeColumn(in, stride, rows, columns, h, hr, hc, tableColumns, fWeights.data(),
                                 fullCount, j, out);
    }
    return approx ? approxRange.Range(count, exactStep) : range;
}

// The step-by-step form: every pixel on its own, from a copy of the grid.
void PixsFilter(TPixels &pixs, int32_t pixCount, int32_t meth, double sigma) {
    const int columns = static_cast<int>(pixs.size());
    const int rows = columns > 0 ? static_cast<int>(pixs[0].size()) : 0;
    for (const auto &column : pixs)
        if (static_cast<int>(column.size()) != rows)
            throw std::invalid_argument("PixsFilter: columns of different length");
    const int64_t h = (static_cast<int64_t>(pixCount) - 1) / 2;  // truncates towards zero
    const int64_t fullCount = static_cast<int64_t>(pixCount) * pixCount;
    // Every weight a window inside the grid can use, checked before anything changes.
    const int hr = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(h, rows - 1)));
    const int hc = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(h, columns - 1)));
    for (int dm = -hr; dm <= hr; ++dm)
        for (int dn = -hc; dn <= hc; ++dn)
            if (!std::isfinite(FilterWeight(meth, pixCount, dm, dn, sigma)))
                throw std::domain_error("PixsFilter: filter weight is not a finite number");

    const TPixels copy = pixs;
    TPixels result = pixs;
    double minSteps = 0.0, maxSteps = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            int64_t firstRow, lastRow, firstCol, lastCol;
            WindowBounds(i, h, rows, firstRow, lastRow);
            WindowBounds(j, h, columns, firstCol, lastCol);
            const double centre = copy[j][i].Temperature;
            double sum = 0.0, total = 0.0, step = 0.0;
            int64_t count = 0;
            for (int64_t m = firstRow; m <= lastRow; ++m)
                for (int64_t n = firstCol; n <= lastCol; ++n) {
                    const double v = copy[n][m].Temperature;
                    const double w =
                        FilterWeight(meth, pixCount, static_cast<int>(m - i), static_cast<int>(n - j), sigma);
                    sum += w * v;
                    total += w;
                    step += std::fabs(v - centre);
                    ++count;
                }
            if (total == 0.0)
                NoWeight();
            double t = sum / total;
            if (count < fullCount)
                t = (3.0 * centre + t) / 4.0;
            result[j][i].Temperature = t;
            result[j][i].TemperatureStep = step;
            // A stored 0 counts as unset.
            if (minSteps == 0.0)
                minSteps = step;
            if (maxSteps == 0.0)
                maxSteps = step;
            if (step < minSteps)
                minSteps = step;
            if (step > maxSteps)
                maxSteps = step;
        }
    pixs.swap(result);
    SetStepRange(minSteps, maxSteps);
}
