#include "fusion/Fusion.h"

#include <algorithm>
#include <cstring>

namespace fusion {

namespace {

// out = a + (b - a) * w / 256 per byte, w 0..256 per pixel (three bytes each).
void MixRow(const uint8_t *__restrict a, const uint8_t *__restrict b, const uint16_t *__restrict w,
            uint8_t *__restrict out, int pixels) {
    for (int k = 0; k < 3 * pixels; ++k) {
        const int weight = w[k / 3];
        out[k] = static_cast<uint8_t>((a[k] * (256 - weight) + b[k] * weight + 128) >> 8);
    }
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
    fWeight.resize(static_cast<size_t>(in.width));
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
    const bool above = s.mask == TBlendMask::Above;
    const double t = s.threshold;
    uint16_t *__restrict weight = fWeight.data();
    if (!masked)
        std::fill(fWeight.begin(), fWeight.end(), alpha);
    for (int y = 0; y < in.height; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        if (masked) {
            const double *__restrict temp = in.temperatures + row;
            // NaN (no reading) is neither above nor below: no colour there.
            if (above)
                for (int x = 0; x < w; ++x)
                    weight[x] = temp[x] > t ? alpha : 0;
            else
                for (int x = 0; x < w; ++x)
                    weight[x] = temp[x] < t ? alpha : 0;
        }
        MixRow(in.visible + 3 * row, in.thermal + 3 * row, weight, out + 3 * row, w);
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
    {
        const uint8_t *__restrict v = in.visible;
        uint8_t *__restrict g = fGrey.data();
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t k = 0; k < n; ++k)
            g[k] = static_cast<uint8_t>((77 * v[3 * k] + 150 * v[3 * k + 1] + 29 * v[3 * k + 2] + 128) >> 8);
    }
    // Darkening weight = strength * min(gradient, limit) / limit, at most 3/4 of the
    // colour (192 of 256) so that a colour under an edge still reads as its temperature.
    const int strength = (s.edgeStrengthPercent * 192 + 50) / 100;
    const int limit = s.edgeLimit;
    // Fixed-point strength / limit, rounded up so that a full edge gets the whole strength.
    const int recip = ((strength << 16) + limit - 1) / limit;
    uint16_t *__restrict weight = fWeight.data();
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        std::fill(weight, weight + w, uint16_t{0});
        if (y > 0 && y < h - 1 && w > 2) {
            const uint8_t *__restrict r0 = fGrey.data() + row - w;
            const uint8_t *__restrict r1 = fGrey.data() + row;
            const uint8_t *__restrict r2 = fGrey.data() + row + w;
            for (int x = 1; x < w - 1; ++x) {
                const int gx =
                    (r0[x + 1] - r0[x - 1]) + 2 * (r1[x + 1] - r1[x - 1]) + (r2[x + 1] - r2[x - 1]);
                const int gy = (r2[x - 1] + 2 * r2[x] + r2[x + 1]) - (r0[x - 1] + 2 * r0[x] + r0[x + 1]);
                const int e = std::min((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy), limit);
                weight[x] = static_cast<uint16_t>((e * recip) >> 16);
            }
        }
        // Darken: a mix towards black by the weight.
        const uint8_t *__restrict th = in.thermal + 3 * row;
        uint8_t *__restrict o = out + 3 * row;
        for (int k = 0; k < 3 * w; ++k)
            o[k] = static_cast<uint8_t>((th[k] * (256 - weight[k / 3]) + 128) >> 8);
    }
}

}  // namespace fusion
