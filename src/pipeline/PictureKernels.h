#pragma once
// The picture chain's innermost loops, named so that each form can be run and
// compared: `x86` holds the SSE2 (and wider) forms an x86 build uses, `portable`
// plain C++ forms (GCC vector types where they help) that every other processor
// (arm64) uses. Both give the same bytes and values for every input, NaN and
// infinities included: the same IEEE operations in the same order, and integer
// conversions that round half to even like the floating-point unit's default mode.
// The portable forms are compiled on x86 too, so that tests compare the two there.

#include "pipeline/ColorMap.h"
#include "pipeline/PixelTypes.h"
#include "sensor/SimdTarget.h"

#include <cmath>
#include <cstdint>

namespace portable {

// What the processor's double -> int32 conversion gives (cvtsd2si / cvtpd2dq on
// x86): the value rounded in the current rounding mode (half to even by default),
// and INT32_MIN for a value that is not a number or does not fit.
inline int32_t RoundToInt32(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Grey values and colour words of rows 0 .. rows - 1 of one picture column.
void ColourColumn(const double *t, int rows, double lower, double upper, const TColorTable &colors,
                  double *grey, int32_t *color);
// The pixel records of rows 0 .. rows - 1 of grid column x.
void WriteColumn(TPixel *dst, int x, int rows, const double *t, const double *grey, const int32_t *color,
                 double step);
// One line s[0..n-1] (n >= 2) enlarged four times into r[0..4n-1].
void EnlargeLine(const double *s, int n, int dir, int times, double *r);
// The 24-bit bitmap pixels of temperatures t[0..n-1] (3n bytes).
void ColourRow(const double *t, int n, double lower, double upper, const TColorTable &colors, uint8_t *dst);

}  // namespace portable

#if KORVALE_SIMD_X86
namespace x86 {

void ColourColumn(const double *t, int rows, double lower, double upper, const TColorTable &colors,
                  double *grey, int32_t *color);
void WriteColumn(TPixel *dst, int x, int rows, const double *t, const double *grey, const int32_t *color,
                 double step);
void EnlargeLine(const double *s, int n, int dir, int times, double *r);
// At the vectors of `target` (AVX-512 with byte permutes where the processor has them).
void ColourRow(TSimdTarget target, const double *t, int n, double lower, double upper,
               const TColorTable &colors, uint8_t *dst);

}  // namespace x86
#endif
