#include "fusion/Fusion.h"

#include <algorithm>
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

// out = a + (b - a) * alpha / 256, per byte (alpha 0..256); 255 * 256 + 128 fits 16 bits.
KORVALE_FUSION_CLONES
void MixRow(const uint8_t *__restrict a, const uint8_t *__restrict b, uint16_t alpha, uint8_t *__restrict out,
            int bytes) {
    const uint16_t keep = static_cast<uint16_t>(256 - alpha);
    for (int k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(static_cast<uint16_t>(a[k] * keep + b[k] * alpha + 128) >> 8);
}

// The same where mask[k] is set, a[k] elsewhere (mask per byte).
KORVALE_FUSION_CLONES
void MixRowMasked(const uint8_t *__restrict a, const uint8_t *__restrict b, const uint8_t *__restrict mask,
                  uint16_t alpha, uint8_t *__restrict out, int bytes) {
    const uint16_t keep = static_cast<uint16_t>(256 - alpha);
    for (int k = 0; k < bytes; ++k) {
        const uint8_t mixed =
            static_cast<uint8_t>(static_cast<uint16_t>(a[k] * keep + b[k] * alpha + 128) >> 8);
        out[k] = mask[k] ? mixed : a[k];
    }
}

// mask per byte (three per pixel): whether the pixel's temperature is above (or
// below) the threshold; NaN (no reading) is neither.
KORVALE_FUSION_CLONES
void MaskRow(const double *__restrict temp, double threshold, bool above, uint8_t *__restrict mask,
             int pixels) {
    if (above)
        for (int x = 0; x < pixels; ++x)
            mask[3 * x] = mask[3 * x + 1] = mask[3 * x + 2] = temp[x] > threshold;
    else
        for (int x = 0; x < pixels; ++x)
            mask[3 * x] = mask[3 * x + 1] = mask[3 * x + 2] = temp[x] < threshold;
}

// Luminance of RGB24 pixels, 0..255 (BT.601 weights in 1/256); 65408 fits 16 bits.
KORVALE_FUSION_CLONES
void GreyRow(const uint8_t *__restrict rgb, uint8_t *__restrict grey, int pixels) {
    for (int x = 0; x < pixels; ++x)
        grey[x] = static_cast<uint8_t>(
            static_cast<uint16_t>(77 * rgb[3 * x] + 150 * rgb[3 * x + 1] + 29 * rgb[3 * x + 2] + 128) >> 8);
}

// One row's darkening weight per byte from the 3 x 3 Sobel gradient |Gx| + |Gy| of the
// grey rows above (r0), at (r1) and below (r2), computed separably (the column sums
// first): min(gradient, limit) << shift, times recip, high 16 bits (recip and shift
// chosen so that a full edge gives the strength). smooth and diff: scratch, pixels each.
KORVALE_FUSION_CLONES
void EdgeRow(const uint8_t *__restrict r0, const uint8_t *__restrict r1, const uint8_t *__restrict r2,
             int16_t limit, int shift, uint16_t recip, int16_t *__restrict smooth, int16_t *__restrict diff,
             uint8_t *__restrict weight, int pixels) {
    for (int x = 0; x < pixels; ++x) {
        smooth[x] = static_cast<int16_t>(r0[x] + 2 * r1[x] + r2[x]);
        diff[x] = static_cast<int16_t>(r2[x] - r0[x]);
    }
    weight[0] = weight[1] = weight[2] = 0;
    for (int x = 1; x < pixels - 1; ++x) {
        const int16_t gx = static_cast<int16_t>(smooth[x + 1] - smooth[x - 1]);
        const int16_t gy = static_cast<int16_t>(diff[x - 1] + 2 * diff[x] + diff[x + 1]);
        int16_t e = static_cast<int16_t>((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
        e = e < limit ? e : limit;
        const uint16_t scaled = static_cast<uint16_t>(e << shift);
        const uint8_t w = static_cast<uint8_t>((static_cast<uint32_t>(scaled) * recip) >> 16);
        weight[3 * x] = weight[3 * x + 1] = weight[3 * x + 2] = w;
    }
    weight[3 * (pixels - 1)] = weight[3 * (pixels - 1) + 1] = weight[3 * (pixels - 1) + 2] = 0;
}

// out = th * (256 - weight) / 256 per byte.
KORVALE_FUSION_CLONES
void DarkenRow(const uint8_t *__restrict th, const uint8_t *__restrict weight, uint8_t *__restrict out,
               int bytes) {
    for (int k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(static_cast<uint16_t>(th[k] * (256 - weight[k]) + 128) >> 8);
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
    if (s.opacityPercent < 0 || s.opacityPercent > 100)
        return fail("the opacity must be 0 to 100 %");
    if (s.edgeStrengthPercent < 0 || s.edgeStrengthPercent > 100)
        return fail("the edge strength must be 0 to 100 %");
    if (s.edgeLimit < 1 || s.edgeLimit > 2040)
        return fail("the edge limit must be 1 to 2040");
    if (s.mode > TFusionMode::Edges || s.mode < TFusionMode::Thermal)
        return fail("unknown fusion mode");
    const size_t bytes = static_cast<size_t>(in.width) * in.height * 3;
    if (!in.visible || s.mode == TFusionMode::Thermal) {
        std::memcpy(out, in.thermal, bytes);
        return true;
    }
    fBytes.resize(static_cast<size_t>(in.width) * 3);
    switch (s.mode) {
    case TFusionMode::Visible: std::memcpy(out, in.visible, bytes); break;
    case TFusionMode::Blend: Blend(in, s, out); break;
    case TFusionMode::PictureInPicture: PictureInPicture(in, s, out); break;
    case TFusionMode::Edges: Edges(in, s, out); break;
    case TFusionMode::Thermal: break;
    }
    return true;
}

void TFuser::Blend(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width;
    const uint16_t alpha = static_cast<uint16_t>((s.opacityPercent * 256 + 50) / 100);
    const bool masked = s.mask != TBlendMask::Everywhere && in.temperatures;
    for (int y = 0; y < in.height; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        if (masked) {
            MaskRow(in.temperatures + row, s.threshold, s.mask == TBlendMask::Above, fBytes.data(), w);
            MixRowMasked(in.visible + 3 * row, in.thermal + 3 * row, fBytes.data(), alpha, out + 3 * row,
                         3 * w);
        } else {
            MixRow(in.visible + 3 * row, in.thermal + 3 * row, alpha, out + 3 * row, 3 * w);
        }
    }
}

void TFuser::PictureInPicture(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width, h = in.height;
    const uint8_t *outer = s.thermalInset ? in.visible : in.thermal;
    const uint8_t *inner = s.thermalInset ? in.thermal : in.visible;
    std::memcpy(out, outer, static_cast<size_t>(w) * h * 3);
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
        const uint8_t *src = inner + static_cast<size_t>(sy) * w * 3;
        uint8_t *dst = out + static_cast<size_t>(y) * w * 3;
        for (int x = x0; x < x1; ++x) {
            const int sx = fColumns[x - x0];
            dst[3 * x] = src[3 * sx];
            dst[3 * x + 1] = src[3 * sx + 1];
            dst[3 * x + 2] = src[3 * sx + 2];
        }
    }
}

void TFuser::Edges(const TFusionInput &in, const TFusionSettings &s, uint8_t *out) {
    const int w = in.width, h = in.height;
    fGrey.resize(static_cast<size_t>(w) * h);
    fSmooth.resize(static_cast<size_t>(w));
    fDiff.resize(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y)
        GreyRow(in.visible + static_cast<size_t>(y) * w * 3, fGrey.data() + static_cast<size_t>(y) * w, w);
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
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        if (y > 0 && y < h - 1 && w > 2)
            EdgeRow(fGrey.data() + row - w, fGrey.data() + row, fGrey.data() + row + w,
                    static_cast<int16_t>(s.edgeLimit), shift, recip, fSmooth.data(), fDiff.data(),
                    fBytes.data(), w);
        else
            std::fill(fBytes.begin(), fBytes.begin() + 3 * w, uint8_t{0});
        DarkenRow(in.thermal + 3 * row, fBytes.data(), out + 3 * row, 3 * w);
    }
}

}  // namespace fusion
