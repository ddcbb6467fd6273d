#include "fusion/Fusion.h"

#include "sensor/SimdTarget.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fusion {

namespace {

// The row loops below are plain loops over bytes with 16-bit arithmetic, which the
// compiler vectorises; each is built twice (AVX2 and the baseline), the machine's own
// chosen when the program loads. Not under ThreadSanitizer: the choice is made by a
// resolver that runs before the sanitizer's runtime is up, and crashes the program.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KORVALE_FUSION_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVALE_FUSION_CLONES
#endif
#define KORVALE_FUSION_INLINE inline __attribute__((always_inline))

// out = a + (b - a) * alpha / 256, per byte (alpha 0..256); 255 * 256 + 128 fits 16 bits.
// out may be b (fused in place).
KORVALE_FUSION_INLINE void MixRowBody(const uint8_t *__restrict a, const uint8_t *b, uint16_t alpha,
                                      uint8_t *out, int bytes) {
    const uint16_t keep = static_cast<uint16_t>(256 - alpha);
    for (int k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(static_cast<uint16_t>(a[k] * keep + b[k] * alpha + 128) >> 8);
}

// The same where mask[k] is set, a[k] elsewhere (mask per byte).
KORVALE_FUSION_INLINE void MixRowMaskedBody(const uint8_t *__restrict a, const uint8_t *b,
                                            const uint8_t *__restrict mask, uint16_t alpha, uint8_t *out,
                                            int bytes) {
    const uint16_t keep = static_cast<uint16_t>(256 - alpha);
    for (int k = 0; k < bytes; ++k) {
        const uint8_t mixed =
            static_cast<uint8_t>(static_cast<uint16_t>(a[k] * keep + b[k] * alpha + 128) >> 8);
        out[k] = mask[k] ? mixed : a[k];
    }
}

KORVALE_FUSION_CLONES
void MixRowNarrow(const uint8_t *__restrict a, const uint8_t *b, uint16_t alpha, uint8_t *out, int bytes) {
    MixRowBody(a, b, alpha, out, bytes);
}
KORVALE_FUSION_CLONES
void MixRowMaskedNarrow(const uint8_t *__restrict a, const uint8_t *b, const uint8_t *__restrict mask,
                        uint16_t alpha, uint8_t *out, int bytes) {
    MixRowMaskedBody(a, b, mask, alpha, out, bytes);
}

#if KORVALE_SIMD_X86
// And at AVX-512's width, where the target in force allows it (the same bytes).
KORVALE_AVX512 void MixRowAvx512(const uint8_t *__restrict a, const uint8_t *b, uint16_t alpha, uint8_t *out,
                                 int bytes) {
    MixRowBody(a, b, alpha, out, bytes);
}
KORVALE_AVX512 void MixRowMaskedAvx512(const uint8_t *__restrict a, const uint8_t *b,
                                       const uint8_t *__restrict mask, uint16_t alpha, uint8_t *out,
                                       int bytes) {
    MixRowMaskedBody(a, b, mask, alpha, out, bytes);
}
#endif

void MixRow(const uint8_t *a, const uint8_t *b, uint16_t alpha, uint8_t *out, int bytes) {
#if KORVALE_SIMD_X86
    if (SimdTarget() >= TSimdTarget::Avx512)
        return MixRowAvx512(a, b, alpha, out, bytes);
#endif
    MixRowNarrow(a, b, alpha, out, bytes);
}

void MixRowMasked(const uint8_t *a, const uint8_t *b, const uint8_t *mask, uint16_t alpha, uint8_t *out,
                  int bytes) {
#if KORVALE_SIMD_X86
    if (SimdTarget() >= TSimdTarget::Avx512)
        return MixRowMaskedAvx512(a, b, mask, alpha, out, bytes);
#endif
    MixRowMaskedNarrow(a, b, mask, alpha, out, bytes);
}

// The mask per byte (every byte of a pixel): whether the pixel's temperature is above
// (or below) the threshold; NaN (no reading) is neither.
KORVALE_FUSION_CLONES
void MaskRow3(const double *__restrict temp, double threshold, bool above, uint8_t *__restrict mask,
              int pixels) {
    if (above)
        for (int x = 0; x < pixels; ++x)
            mask[3 * x] = mask[3 * x + 1] = mask[3 * x + 2] = temp[x] > threshold;
    else
        for (int x = 0; x < pixels; ++x)
            mask[3 * x] = mask[3 * x + 1] = mask[3 * x + 2] = temp[x] < threshold;
}

KORVALE_FUSION_CLONES
void MaskRow4(const double *__restrict temp, double threshold, bool above, uint32_t *__restrict mask,
              int pixels) {
    if (above)
        for (int x = 0; x < pixels; ++x)
            mask[x] = temp[x] > threshold ? 0xFFFFFFFFu : 0u;
    else
        for (int x = 0; x < pixels; ++x)
            mask[x] = temp[x] < threshold ? 0xFFFFFFFFu : 0u;
}

// Luminance, 0..255 (BT.601 weights in 1/256); 65408 fits 16 bits.
inline uint8_t Luminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(77 * r + 150 * g + 29 * b + 128) >> 8);
}

KORVALE_FUSION_CLONES
void GreyRow3(const uint8_t *__restrict rgb, uint8_t *__restrict grey, int pixels) {
    for (int x = 0; x < pixels; ++x)
        grey[x] = Luminance(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

// The same from B, G, R, 255 pixels.
KORVALE_FUSION_CLONES
void GreyRow4(const uint8_t *__restrict bgrx, uint8_t *__restrict grey, int pixels) {
    for (int x = 0; x < pixels; ++x)
        grey[x] = Luminance(bgrx[4 * x + 2], bgrx[4 * x + 1], bgrx[4 * x]);
}

// One row's column sums for the 3 x 3 Sobel gradient of the grey rows above (r0), at
// (r1) and below (r2).
KORVALE_FUSION_CLONES
void ColumnSums(const uint8_t *__restrict r0, const uint8_t *__restrict r1, const uint8_t *__restrict r2,
                int16_t *__restrict smooth, int16_t *__restrict diff, int pixels) {
    for (int x = 0; x < pixels; ++x) {
        smooth[x] = static_cast<int16_t>(r0[x] + 2 * r1[x] + r2[x]);
        diff[x] = static_cast<int16_t>(r2[x] - r0[x]);
    }
}

// The darkening weight of pixel x from the column sums: the Sobel gradient
// |Gx| + |Gy|, min(gradient, limit) << shift, times recip, high 16 bits (recip and
// shift chosen so that a full edge gives the strength).
inline uint8_t EdgeWeight(const int16_t *smooth, const int16_t *diff, int x, int16_t limit, int shift,
                          uint16_t recip) {
    const int16_t gx = static_cast<int16_t>(smooth[x + 1] - smooth[x - 1]);
    const int16_t gy = static_cast<int16_t>(diff[x - 1] + 2 * diff[x] + diff[x + 1]);
    int16_t e = static_cast<int16_t>((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
    e = e < limit ? e : limit;
    const uint16_t scaled = static_cast<uint16_t>(e << shift);
    return static_cast<uint8_t>((static_cast<uint32_t>(scaled) * recip) >> 16);
}

// One row's darkening weight per byte (0 in the first and last pixel).
KORVALE_FUSION_CLONES
void EdgeRow3(const int16_t *__restrict smooth, const int16_t *__restrict diff, int16_t limit, int shift,
              uint16_t recip, uint8_t *__restrict weight, int pixels) {
    weight[0] = weight[1] = weight[2] = 0;
    for (int x = 1; x < pixels - 1; ++x) {
        const uint8_t w = EdgeWeight(smooth, diff, x, limit, shift, recip);
        weight[3 * x] = weight[3 * x + 1] = weight[3 * x + 2] = w;
    }
    weight[3 * (pixels - 1)] = weight[3 * (pixels - 1) + 1] = weight[3 * (pixels - 1) + 2] = 0;
}

// The same per word of B, G, R, 255 pixels: the fourth byte's weight is 0, so it
// stays 255.
KORVALE_FUSION_CLONES
void EdgeRow4(const int16_t *__restrict smooth, const int16_t *__restrict diff, int16_t limit, int shift,
              uint16_t recip, uint32_t *__restrict weight, int pixels) {
    constexpr uint32_t kColours = std::endian::native == std::endian::little ? 0x00010101u : 0x01010100u;
    weight[0] = 0;
    for (int x = 1; x < pixels - 1; ++x)
        weight[x] = EdgeWeight(smooth, diff, x, limit, shift, recip) * kColours;
    weight[pixels - 1] = 0;
}

// out = th * (256 - weight) / 256 per byte; out may be th (in place).
KORVALE_FUSION_CLONES
void DarkenRow(const uint8_t *th, const uint8_t *__restrict weight, uint8_t *out, int bytes) {
    for (int k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(static_cast<uint16_t>(th[k] * (256 - weight[k]) + 128) >> 8);
}

size_t RowBytes(const TFusionInput &in) {
    return in.rowBytes > 0 ? static_cast<size_t>(in.rowBytes)
                           : static_cast<size_t>(in.width) * BytesPerPixel(in.layout);
}

void CopyRows(const uint8_t *from, size_t fromBytes, uint8_t *to, size_t toBytes, size_t bytes, int rows) {
    if (fromBytes == bytes && toBytes == bytes) {
        std::memcpy(to, from, bytes * rows);
        return;
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(to + y * toBytes, from + y * fromBytes, bytes);
}

}  // namespace

bool TFuser::Fuse(const TFusionInput &in, const TFusionSettings &s, uint8_t *out, std::string *error) {
    auto fail = [&](const char *message) {
        if (error)
            *error = message;
        return false;
    };
    if (!in.thermal || in.width < 1 || in.height < 1 || !out)
        return fail("fusion needs a thermal picture of at least one pixel");
    if (in.layout != TPixelLayout::Rgb24 && in.layout != TPixelLayout::Bgrx32)
        return fail("unknown pixel layout");
    if (s.opacityPercent < 0 || s.opacityPercent > 100)
        return fail("the opacity must be 0 to 100 %");
    if (s.edgeStrengthPercent < 0 || s.edgeStrengthPercent > 100)
        return fail("the edge strength must be 0 to 100 %");
    if (s.edgeLimit < 1 || s.edgeLimit > 2040)
        return fail("the edge limit must be 1 to 2040");
    if (s.mode > TFusionMode::Edges || s.mode < TFusionMode::Thermal)
        return fail("unknown fusion mode");
    const size_t packed = static_cast<size_t>(in.width) * BytesPerPixel(in.layout);
    if (in.rowBytes != 0 && (in.rowBytes < 0 || static_cast<size_t>(in.rowBytes) < packed))
        return fail("a row of the thermal picture is shorter than its pixels");
    if (!in.visible || s.mode == TFusionMode::Thermal) {
        if (out != in.thermal)
            CopyRows(in.thermal, RowBytes(in), out, RowBytes(in), packed, in.height);
        return true;
    }
    // One row's mask or weights, per byte; words, so that a 32-bit pixel's are one.
    fRow.resize(static_cast<size_t>(in.width));
    switch (s.mode) {
    case TFusionMode::Visible: CopyRows(in.visible, packed, out, RowBytes(in), packed, in.height); break;
    case TFusionMode::Blend: Blend(in, s, out); break;
    case TFusionMode::PictureInPicture: PictureInPicture(in, s, out); break;
    case TFusionMode::Edges: Edges(in, s, out); break;
    case TFusionMode::Thermal: break;
    }
    return true;
}

void TFuser::Blend(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width;
    const int bpp = BytesPerPixel(in.layout);
    const size_t rowBytes = RowBytes(in);
    const uint16_t alpha = static_cast<uint16_t>((s.opacityPercent * 256 + 50) / 100);
    const bool masked = s.mask != TBlendMask::Everywhere && in.temperatures;
    uint8_t *mask = reinterpret_cast<uint8_t *>(fRow.data());
    for (int y = 0; y < in.height; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint8_t *visible = in.visible + row * bpp;
        const size_t at = y * rowBytes;
        if (masked) {
            const bool above = s.mask == TBlendMask::Above;
            if (bpp == 4)
                MaskRow4(in.temperatures + row, s.threshold, above, fRow.data(), w);
            else
                MaskRow3(in.temperatures + row, s.threshold, above, mask, w);
            MixRowMasked(visible, in.thermal + at, mask, alpha, out + at, bpp * w);
        } else {
            MixRow(visible, in.thermal + at, alpha, out + at, bpp * w);
        }
    }
}

void TFuser::PictureInPicture(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width, h = in.height;
    const int bpp = BytesPerPixel(in.layout);
    const size_t packed = static_cast<size_t>(w) * bpp, rowBytes = RowBytes(in);
    const uint8_t *outer = s.thermalInset ? in.visible : in.thermal;
    const uint8_t *inner = s.thermalInset ? in.thermal : in.visible;
    size_t outerBytes = s.thermalInset ? packed : rowBytes;
    size_t innerBytes = s.thermalInset ? rowBytes : packed;
    if (inner == out) {
        // In place with the thermal picture inset: it is read after the visible one
        // has covered it.
        fInner.resize(packed * h);
        CopyRows(inner, innerBytes, fInner.data(), packed, packed, h);
        inner = fInner.data();
        innerBytes = packed;
    }
    if (outer != out)
        CopyRows(outer, outerBytes, out, rowBytes, packed, h);
    const int x0 = std::max(0, s.inset.x), y0 = std::max(0, s.inset.y);
    const int x1 = std::min(w, s.inset.x + s.inset.width), y1 = std::min(h, s.inset.y + s.inset.height);
    if (s.inset.width < 1 || s.inset.height < 1 || x0 >= x1 || y0 >= y1)
        return;
    // The whole inner picture scaled into the inset (nearest pixel); a clipped inset
    // shows the part of it that stays inside the output.
    fColumns.resize(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
        fColumns[x - x0] =
            static_cast<int>((static_cast<int64_t>(2 * (x - s.inset.x) + 1) * w) / (2 * s.inset.width));
    for (int y = y0; y < y1; ++y) {
        const int sy =
            static_cast<int>((static_cast<int64_t>(2 * (y - s.inset.y) + 1) * h) / (2 * s.inset.height));
        const uint8_t *src = inner + static_cast<size_t>(sy) * innerBytes;
        uint8_t *dst = out + static_cast<size_t>(y) * rowBytes;
        for (int x = x0; x < x1; ++x)
            std::memcpy(dst + bpp * x, src + bpp * fColumns[x - x0], bpp);
    }
}

void TFuser::Edges(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width, h = in.height;
    const int bpp = BytesPerPixel(in.layout);
    fGrey.resize(static_cast<size_t>(w) * h);
    fSmooth.resize(static_cast<size_t>(w));
    fDiff.resize(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uint8_t *px = in.visible + static_cast<size_t>(y) * w * bpp;
        uint8_t *grey = fGrey.data() + static_cast<size_t>(y) * w;
        if (bpp == 4)
            GreyRow4(px, grey, w);
        else
            GreyRow3(px, grey, w);
    }
    // Darkening weight = strength * min(gradient, limit) / limit, at most 3/4 of the
    // colour (192 of 256) so that a colour under an edge still reads as its temperature.
    // In 16 bits: the limited gradient shifted up to just below 2^15, times a
    // reciprocal rounded up (so a full edge gets the whole strength), high half.
    const int strength = (s.edgeStrengthPercent * 192 + 50) / 100;
    int shift = 0;
    while ((s.edgeLimit << (shift + 1)) < 32768)
        ++shift;
    const int64_t top = static_cast<int64_t>(s.edgeLimit) << shift;
    const uint16_t recip = static_cast<uint16_t>(((static_cast<int64_t>(strength) << 16) + top - 1) / top);
    const int16_t limit = static_cast<int16_t>(s.edgeLimit);
    uint8_t *weight = reinterpret_cast<uint8_t *>(fRow.data());
    const size_t rowBytes = RowBytes(in);
    for (int y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * rowBytes;
        if (y > 0 && y < h - 1 && w > 2) {
            const uint8_t *grey = fGrey.data() + static_cast<size_t>(y) * w;
            ColumnSums(grey - w, grey, grey + w, fSmooth.data(), fDiff.data(), w);
            if (bpp == 4)
                EdgeRow4(fSmooth.data(), fDiff.data(), limit, shift, recip, fRow.data(), w);
            else
                EdgeRow3(fSmooth.data(), fDiff.data(), limit, shift, recip, weight, w);
        } else {
            std::fill(fRow.begin(), fRow.end(), 0u);
        }
        DarkenRow(in.thermal + at, weight, out + at, bpp * w);
    }
}

}  // namespace fusion
